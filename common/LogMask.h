#pragma once
#include <string>
#include <string_view>

namespace common {

// Hides bulky payloads and secrets before a message reaches the log. Names match without regard
// to ASCII letter case.
// - Payload JSON members "pdf", "text_print", "qr", "logotype": a string value longer than a few
//   characters becomes "<Дані приховані для відображення>".
// - Secrets (api_token, authorization, password, token) become "***" in every form a line holds
//   them: JSON members "name": value with any spacing (the whole string up to its real closing
//   quote, escapes included, or the number); name=value in parameter lists, query strings and form
//   bodies (to a line break, "&" or the end; x_token= is another name); "Name: value" heading a
//   line, as HTTP headers are written (to the end of the line); and any "Bearer <token>".
std::string MaskLogMessage(std::string_view AMessage);

}  // namespace common
