#pragma once
#include <string>
#include <string_view>

namespace common {

// Hides bulky payloads and secrets before a message reaches the log. Names match without regard
// to ASCII letter case.
// - Payload JSON members "pdf", "text_print", "qr", "logotype": a string value longer than a few
//   characters becomes "<Дані приховані для відображення>".
// - Secrets become "***". A secret's name is one that CONTAINS token, password, passwd, secret or
//   authorization (access_token, API_TOKEN, Client-Secret, user[password] ...). Every form a line
//   holds them in is covered: JSON members "name": value with any spacing, whatever the value (a
//   string's whole content up to its real closing quote, escapes included; an object or array
//   whole; a number, true, false or null); name=value in parameter lists, query strings and form
//   bodies (to a line break, "&" or the end); "Name: value" heading a line, as HTTP headers are
//   written (to the end of the line); and any "Bearer <credential>" or "Basic <credential>", the
//   scheme in any letter case, after any white space, written as it is or as a JSON string escape
//   such as \t (the credential runs to white space, a quote, "&" or the end).
//   Masking errs on the side of hiding: a log line such as "AddUpdateToken: <error>" reads as a
//   header and loses its text.
std::string MaskLogMessage(std::string_view AMessage);

// A secret's name as MaskLogMessage tells it: it contains token, password, passwd, secret or
// authorization, in any letter case (and is at most 256 characters long).
bool IsSecretName(std::string_view AName);

// Appends AText with every control character escaped, so that one message is always one line of
// a log file: CR, LF and TAB as \r, \n and \t, the other C0 controls and DEL as \xNN (hex, upper
// case), the C1 controls (U+0080 to U+009F) and the Unicode line breaks U+2028 and U+2029 as
// \uNNNN. A backslash itself is written as it is.
void AppendLogEscaped(std::string& ALine, std::string_view AText);

}  // namespace common
