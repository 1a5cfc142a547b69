#pragma once
// Base64, digests and identifiers.

#include <string>
#include <string_view>
#include <vector>

namespace common {

// Base64 (standard alphabet, padded) of the bytes, on one line.
std::string Base64Text(std::string_view ABytes);
// Decodes standard or URL-safe base64, padded or not, ignoring line breaks and blanks;
// raises EConvertError on any other character.
std::string Base64Decode(std::string_view AText);
void Base64ToFile(std::string_view AText, const std::string& AFileName);
// The decoded text split into lines (CR LF or LF).
std::vector<std::string> Base64ToLines(std::string_view AText);

std::string Md5Hex(std::string_view AText);
std::string Sha256Hex(std::string_view AText);

// A new random GUID text in braces, upper-case hex: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
std::string NewGuidText();

}  // namespace common
