#pragma once
// The system's OEM (CP866) and ANSI (Windows-1251) code pages and UTF-8. Devices that speak CP866
// and vendor libraries that speak Windows-1251 send one byte a character; every other text of the
// programs is UTF-8, so texts are converted where they cross that line.

#include <string>
#include <string_view>

namespace common {

// Every CP866 byte has a character, so this never fails and OemToUtf8(Utf8ToOem(x)) == x for any
// text made of CP866's characters.
std::string OemToUtf8(std::string_view AText);
// One byte a character; a character CP866 lacks (Ukrainian "І", "Ґ", ...) and every invalid UTF-8
// sequence become "?".
std::string Utf8ToOem(std::string_view AText);

// The one byte Windows-1251 leaves without a character (0x98) becomes "?"; every other byte has
// one, and AnsiToUtf8(Utf8ToAnsi(x)) == x for any text made of Windows-1251's characters.
std::string AnsiToUtf8(std::string_view AText);
// One byte a character; a character Windows-1251 lacks and every invalid UTF-8 sequence become "?".
std::string Utf8ToAnsi(std::string_view AText);

}  // namespace common
