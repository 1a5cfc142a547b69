#pragma once
// The suite's JSON value: object members keep their order and numbers keep the exact text they
// were written with, so an answer can be passed on or re-emitted without changing a byte of it.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace common {

enum class TJsonKind { jkNull, jkBool, jkNumber, jkString, jkArray, jkObject };

class TJsonValue {
public:
  using TMember = std::pair<std::string, TJsonValue>;

  TJsonValue() = default;
  static TJsonValue Bool(bool AValue);
  static TJsonValue Number(std::string ANumberText);
  static TJsonValue Number(long long AValue);
  static TJsonValue String(std::string AText);
  static TJsonValue Array();
  static TJsonValue Object();

  TJsonKind Kind() const { return FKind; }
  bool IsNull() const { return FKind == TJsonKind::jkNull; }
  bool IsObject() const { return FKind == TJsonKind::jkObject; }
  bool IsArray() const { return FKind == TJsonKind::jkArray; }
  bool IsString() const { return FKind == TJsonKind::jkString; }
  bool IsNumber() const { return FKind == TJsonKind::jkNumber; }
  bool IsBool() const { return FKind == TJsonKind::jkBool; }

  bool AsBool() const { return FBool; }
  // The string's text or the number's text as written; empty for other kinds.
  const std::string& Text() const { return FText; }
  // Scalar text: strings and numbers as stored, booleans "true"/"false", null empty,
  // objects and arrays their JSON text.
  std::string ValueText() const;

  const std::vector<TJsonValue>& Items() const { return FItems; }
  std::vector<TJsonValue>& Items() { return FItems; }
  const std::vector<TMember>& Members() const { return FMembers; }
  std::vector<TMember>& Members() { return FMembers; }

  // First member of that exact name, or null when absent (or when this is no object).
  const TJsonValue* Find(std::string_view AName) const;
  TJsonValue* Find(std::string_view AName);
  // Appends a member (an object keeps duplicates as written) and returns this object.
  TJsonValue& Add(std::string AName, TJsonValue AValue);
  // Replaces the first member of that name, or appends it.
  TJsonValue& Set(std::string_view AName, TJsonValue AValue);
  TJsonValue& Push(TJsonValue AValue);

private:
  TJsonKind FKind = TJsonKind::jkNull;
  bool FBool = false;
  std::string FText;
  std::vector<TJsonValue> FItems;
  std::vector<TMember> FMembers;
};

// Deepest nesting of arrays and objects the reader accepts; deeper texts are refused as invalid.
inline constexpr int kJsonMaxDepth = 256;

// Parses UTF-8 JSON text (encoding validated); empty result when the text is not valid JSON.
std::optional<TJsonValue> ParseJson(std::string_view AText);
// The same for a text the caller gives up: it is decoded where it stands (no second copy of its
// strings while parsing) and left overwritten. Text after a NUL byte is not read.
std::optional<TJsonValue> ParseJsonInPlace(std::string& AText);

enum class TJsonEscape { jeUtf8, jeAscii };
// Compact JSON text. jeUtf8 writes characters beyond ASCII as they are; jeAscii as \u escapes.
std::string WriteJson(const TJsonValue& AValue, TJsonEscape AEscape = TJsonEscape::jeUtf8);

}  // namespace common
