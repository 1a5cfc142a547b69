#pragma once
#include <string>
#include <string_view>

namespace common {

// Hides bulky payloads and secrets before a message reaches the log:
// - JSON members "pdf", "text_print", "qr", "logotype" with a value of more than a few characters;
// - JSON members and name=value parameters holding tokens, authorisation headers and passwords,
//   and any "Bearer " token.
std::string MaskLogMessage(std::string_view AMessage);

}  // namespace common
