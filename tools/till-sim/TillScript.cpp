/*
 * Turns script text and single arguments into till steps. ParseScript splits the text into lines
 * and passes each real line to ParseStep, adding the line number to any error it raises.
 */
#include "tools/till-sim/TillScript.h"

#include <algorithm>
#include <stdexcept>

#include "common/Numbers.h"
#include "common/Text.h"

namespace tillsim {

TTillStep ParseStep(std::string_view ALine) {
  if (ALine == "@link") return TTillStep{true, {}, {}};
  // The command is ASCII; a byte above 7F would belong to a longer character.
  const bool AsciiName =
      ALine.size() >= 4 && std::all_of(ALine.begin(), ALine.begin() + 4, [](char C) { return C > ' ' && C < 0x7F; });
  if (!AsciiName || (ALine.size() > 4 && ALine[4] != ' '))
    throw std::invalid_argument("not a command: \"" + std::string(ALine) + "\" (NAME or NAME DATA, NAME of 4 letters)");
  // Data starts after the one blank: "FISC a b" gives data "a b", and "SYNC " gives empty data.
  return TTillStep{false, std::string(ALine.substr(0, 4)), std::string(ALine.size() > 5 ? ALine.substr(5) : "")};
}

std::vector<TTillStep> ParseScript(std::string_view AText) {
  std::vector<TTillStep> Steps;
  int Number = 0;
  // Empty parts are kept so that Number counts every line of the file, including skipped ones.
  for (std::string_view Line : common::TTextParts(AText, '\n', common::TEmptyParts::epKeep)) {
    ++Number;
    if (Line.ends_with('\r')) Line.remove_suffix(1);
    if (common::Trim(Line).empty() || Line.starts_with('#')) continue;
    try {
      Steps.push_back(ParseStep(Line));
    } catch (const std::invalid_argument& E) {
      throw std::invalid_argument("line " + std::to_string(Number) + ": " + E.what());
    }
  }
  return Steps;
}

}  // namespace tillsim
