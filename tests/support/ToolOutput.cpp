/*
 * Small string helpers for parsing what command-line tools print in tests: quoting paths for a
 * shell, splitting output into lines and words, decoding XML entities, and reading a numeric
 * attribute.
 */
#include "tests/support/ToolOutput.h"

#include <sstream>
#include <stdexcept>
#include <utility>

namespace testsupport {

std::string Quoted(const std::filesystem::path& APath) { return "'" + APath.string() + "'"; }

std::vector<std::string> OutputLines(const std::string& AOutput) {
  std::vector<std::string> Lines;
  std::istringstream Stream(AOutput);
  for (std::string Line; std::getline(Stream, Line);) Lines.push_back(Line);
  return Lines;
}

std::vector<std::string> Tokens(const std::string& ALine) {
  std::vector<std::string> Tokens;
  std::istringstream Stream(ALine);
  for (std::string Token; Stream >> Token;) Tokens.push_back(Token);
  return Tokens;
}

std::string XmlText(std::string AText) {
  static const std::pair<std::string, std::string> kEntities[] = {
      {"&quot;", "\""}, {"&apos;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
  for (const auto& [Entity, Character] : kEntities)
    for (size_t At; (At = AText.find(Entity)) != std::string::npos;) AText.replace(At, Entity.size(), Character);
  return AText;
}

double NumberAttribute(std::string_view AElement, const std::string& AName) {
  const std::string Opening = " " + AName + "=\"";
  const size_t Start = AElement.find(Opening);
  if (Start == std::string_view::npos) throw std::runtime_error("no " + AName + " in " + std::string(AElement));
  // The leading space keeps "x=" from matching inside "ax=". stod reads the number and stops at
  // the closing quote, so ' w="12.5"' gives 12.5. It raises std::invalid_argument when no number
  // follows.
  return std::stod(std::string(AElement.substr(Start + Opening.size())));
}

}  // namespace testsupport
