#pragma once
// Reading what command-line tools print (pdftotext, pdffonts, zbarimg), for tests that check
// artefacts with real tools.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// APath in single quotes for a shell command (paths of the tests' own folders).
std::string Quoted(const std::filesystem::path& APath);
// The output's lines, without their line ends.
std::vector<std::string> OutputLines(const std::string& AOutput);
// The blank-separated words of a line.
std::vector<std::string> Tokens(const std::string& ALine);
// XML text with its five entities decoded.
std::string XmlText(std::string AText);
// The number in AName="..." of an XML element; raises std::runtime_error when it has none.
double NumberAttribute(std::string_view AElement, const std::string& AName);

}  // namespace testsupport
