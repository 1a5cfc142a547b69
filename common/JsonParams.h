#pragma once
// Turning a request's query, form body or JSON body into request parameters (JSON members with
// bracket-path names).

#include <string>
#include <string_view>

#include "common/Json.h"
#include "common/ParamList.h"

namespace common {

// name=value pairs of a query string or form body, in order, percent- and plus-decoded, each
// value made valid UTF-8 and one line (SingleLineText).
void AddQueryParams(std::string_view AQueryText, TParamList& AList);

// Adds the members of a JSON object body to the list. Text that is not valid JSON adds nothing;
// valid JSON that is not an object, or that repeats a filled parameter, raises EOperationError.
// The body is taken over and freed once parsed, so a large one is never held three times.
void JsonToParams(std::string ABody, TParamList& AList);
void FlattenJsonObject(const TJsonValue& AObject, const std::string& APrefix, TParamList& AList);
// Raises "Присутній дублікат поля ..." when the list already holds a non-empty value of that name.
void CheckDuplicateField(std::string_view AName, const TParamList& AList);
// The text as one parameter line's value: each backslash written as two, then each CR LF or LF
// written as backslash + "n" (a lone CR stays). MultiLineText reads it back.
std::string SingleLineText(std::string_view AText);
// Reads SingleLineText's form left to right: backslash + backslash is one backslash, backslash +
// "n" a line feed (so a CR LF comes back as LF); any other backslash, or one at the end, is kept.
// Values stored before backslashes were doubled read back as they always did, except where they
// held two backslashes in a row: those now read as one.
std::string MultiLineText(std::string_view AText);
// A JSON value as one parameter line's value (see the list's single-line rule).
std::string JsonValueToText(const TJsonValue& AValue);

}  // namespace common
