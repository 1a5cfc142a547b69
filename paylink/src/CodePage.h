#pragma once
// The system's ANSI (Windows-1251) and OEM (CP866) code pages. Both are single-byte, so a
// conversion keeps the length; a character the target lacks becomes '?'.

#include <string>
#include <string_view>

namespace paylink {

std::string AnsiToOem(std::string_view AText);
std::string OemToAnsi(std::string_view AText);

}  // namespace paylink
