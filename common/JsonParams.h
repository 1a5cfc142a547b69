#pragma once
// Turning a JSON request body into request parameters with bracket-path names.

#include <string>
#include <string_view>

#include "common/Json.h"
#include "common/ParamList.h"

namespace common {

// Adds the members of a JSON object body to the list. Text that is not valid JSON adds nothing;
// valid JSON that is not an object, or that repeats a filled parameter, raises EOperationError.
void JsonToParams(std::string_view ABody, TParamList& AList);
void FlattenJsonObject(const TJsonValue& AObject, const std::string& APrefix, TParamList& AList);
// Raises "Присутній дублікат поля ..." when the list already holds a non-empty value of that name.
void CheckDuplicateField(std::string_view AName, const TParamList& AList);
// The text with every CR LF, then every LF, written as the two characters backslash and n.
std::string SingleLineText(std::string_view AText);
// A JSON value as one parameter line's value (see the list's single-line rule).
std::string JsonValueToText(const TJsonValue& AValue);

}  // namespace common
