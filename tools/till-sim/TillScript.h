#pragma once
// What a till simulator session sends: commands with their data, and link checks.

#include <string>
#include <string_view>
#include <vector>

namespace tillsim {

struct TTillStep {
  bool FLinkCheck = false;  // "@link": the link-check pair instead of a command
  std::string FCommand;     // 4 characters
  std::string FData;        // UTF-8, as written
};

// "NAME" or "NAME DATA" (NAME: the 4-character command; DATA: everything after the one blank that
// follows it, blanks included), or "@link". Raises std::invalid_argument for anything else.
TTillStep ParseStep(std::string_view ALine);
// One step per line (LF or CR LF); blank lines and lines beginning with "#" are skipped. Raises
// std::invalid_argument naming the line that is not a step.
std::vector<TTillStep> ParseScript(std::string_view AText);

}  // namespace tillsim
