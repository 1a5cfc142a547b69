/*
 * Reads typed, optional members of control-API JSON objects. Each reader treats absent and null
 * alike, then checks the JSON kind and converts.
 */
#include "tools/fiscal-sandbox/SandboxMembers.h"

#include <stdexcept>

#include "common/Numbers.h"

namespace sandbox {

using namespace common;

namespace {

// A member given as null counts as absent, so {"times": null} lets ParseFault fall back to its
// default of 1.
const TJsonValue* Present(const TJsonValue& AObject, std::string_view AName) {
  const TJsonValue* Value = AObject.Find(AName);
  return Value && !Value->IsNull() ? Value : nullptr;
}

}  // namespace

std::optional<int> IntMember(const TJsonValue& AObject, std::string_view AName) {
  const TJsonValue* Value = Present(AObject, AName);
  if (!Value) return std::nullopt;
  if (!Value->IsNumber()) throw std::invalid_argument(std::string(AName) + " must be a number");
  try {
    return static_cast<int>(TextToInt(Value->Text()));
  } catch (const EConvertError&) {
    throw std::invalid_argument(std::string(AName) + " must be a whole number");
  }
}

std::optional<bool> BoolMember(const TJsonValue& AObject, std::string_view AName) {
  const TJsonValue* Value = Present(AObject, AName);
  if (!Value) return std::nullopt;
  if (!Value->IsBool()) throw std::invalid_argument(std::string(AName) + " must be true or false");
  return Value->AsBool();
}

std::optional<std::string> TextMember(const TJsonValue& AObject, std::string_view AName) {
  const TJsonValue* Value = Present(AObject, AName);
  if (!Value) return std::nullopt;
  if (!Value->IsString()) throw std::invalid_argument(std::string(AName) + " must be a string");
  return Value->Text();
}

}  // namespace sandbox
