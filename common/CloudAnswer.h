#pragma once
// Reading fields of the cloud service's JSON answers.

#include <string>
#include <string_view>

#include "common/Json.h"

namespace common {

// The value exists and its text is not "null" in any letter case.
bool IsJsonValueSet(const TJsonValue* AValue);
// The member at a dotted path ("data.settings.save_cash_in_box"), or null when any step is absent.
const TJsonValue* FindPath(const TJsonValue& ARoot, std::string_view APath);
// Its text when set (IsJsonValueSet), else empty.
std::string PathText(const TJsonValue& ARoot, std::string_view APath);
// The text of a top-level member when set, else empty (also for unparsable text).
std::string JsonField(std::string_view AJsonText, std::string_view AName);
bool JsonCodeIs(std::string_view AJsonText, std::string_view ACode);
// The answer's "message" (and CR LF + its "errors" as JSON), or the raw answer text.
std::string ServerErrorText(std::string_view AAnswerText);
// The "sub" member of the token's payload (the user identifier), or empty.
std::string TokenSubject(std::string_view AToken);

}  // namespace common
