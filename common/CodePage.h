#pragma once
// The system's OEM code page (CP866) and UTF-8. Devices that speak CP866 send one byte a character;
// every other text of the programs is UTF-8, so texts are converted where they cross that line.

#include <string>
#include <string_view>

namespace common {

// Every CP866 byte has a character, so this never fails and OemToUtf8(Utf8ToOem(x)) == x for any
// text made of CP866's characters.
std::string OemToUtf8(std::string_view AText);
// One byte a character; a character CP866 lacks (Ukrainian "І", "Ґ", ...) and every invalid UTF-8
// sequence become "?".
std::string Utf8ToOem(std::string_view AText);

}  // namespace common
