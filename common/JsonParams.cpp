/*
 * Turns a request's JSON body or query text into parameter-list entries, each value on one line.
 * JsonToParams parses the body and hands the root object to FlattenJsonObject, which builds
 * bracket-path names and adds values through AppendField. Only those JSON fields get the duplicate
 * check; AddQueryParams adds every pair as it comes.
 */
#include "common/JsonParams.h"

#include "common/HttpClient.h"
#include "common/Messages.h"
#include "common/Text.h"
#include "common/Utf8.h"

namespace common {

namespace {

// A name already filled, for example from the query, raises rather than being added twice. A null
// member added earlier as empty text does not count as filled.
void AppendField(const std::string& AName, const TJsonValue& AValue, TParamList& AList) {
  CheckDuplicateField(AName, AList);
  AList.Add(AName, JsonValueToText(AValue));
}

}  // namespace

std::string SingleLineText(std::string_view AText) {
  std::string Result;
  Result.reserve(AText.size());
  for (size_t I = 0; I < AText.size(); ++I) {
    if (AText[I] == '\r' && I + 1 < AText.size() && AText[I + 1] == '\n') ++I;  // CR LF goes as LF does
    if (AText[I] == '\\')
      Result += "\\\\";
    else if (AText[I] == '\n')
      Result += "\\n";
    else
      Result += AText[I];
  }
  return Result;
}

std::string MultiLineText(std::string_view AText) {
  std::string Result;
  Result.reserve(AText.size());
  for (size_t I = 0; I < AText.size(); ++I) {
    const char Next = I + 1 < AText.size() ? AText[I + 1] : '\0';
    // Pairs are taken left to right, so the stored text backslash, backslash, n reads as one
    // backslash followed by a plain n, never as a line feed.
    if (AText[I] == '\\' && (Next == '\\' || Next == 'n')) {
      Result += Next == 'n' ? '\n' : '\\';
      ++I;
    } else {
      Result += AText[I];
    }
  }
  return Result;
}

void CheckDuplicateField(std::string_view AName, const TParamList& AList) {
  if (!AList.Value(AName).empty())
    throw EOperationError("Присутній дублікат поля \"" + std::string(AName) + "\"");
}

std::string JsonValueToText(const TJsonValue& AValue) {
  switch (AValue.Kind()) {
    case TJsonKind::jkNumber: return AValue.Text();
    case TJsonKind::jkBool: return AValue.AsBool() ? "1" : "0";
    case TJsonKind::jkString: return SingleLineText(AValue.Text());
    default: return {};
  }
}

void FlattenJsonObject(const TJsonValue& AObject, const std::string& APrefix, TParamList& AList) {
  for (const auto& [Key, Value] : AObject.Members()) {
    // Example: prefix user and key tags give user[tags], and that array's second item is named
    // user[tags][1].
    const std::string Name = APrefix.empty() ? Key : APrefix + "[" + Key + "]";
    if (Value.IsArray()) {
      for (size_t I = 0; I < Value.Items().size(); ++I) {
        const TJsonValue& Item = Value.Items()[I];
        const std::string ItemName = Name + "[" + std::to_string(I) + "]";
        if (Item.IsString() || Item.IsNumber())
          AppendField(ItemName, Item, AList);
        else if (Item.IsObject())
          FlattenJsonObject(Item, ItemName, AList);
        else
          throw EOperationError("Непідтримуване значення елемента масиву \"" + ItemName + "\"");
      }
    } else if (Value.IsObject()) {
      // Only one level deep: members of a nested object are added as they stand, so a deeper
      // object, array or null among them becomes an empty value.
      for (const auto& [Member, MemberValue] : Value.Members()) AppendField(Name + "[" + Member + "]", MemberValue, AList);
    } else {
      AppendField(Name, Value, AList);
    }
  }
}

void JsonToParams(std::string ABody, TParamList& AList) {
  const std::optional<TJsonValue> Root = ParseJsonInPlace(ABody);
  // Swapping with an empty string releases the overwritten body's buffer now, before the list is
  // built; clear would keep its capacity.
  std::string().swap(ABody);
  if (!Root) return;
  if (!Root->IsObject()) throw EOperationError("Тіло запиту має бути об'єктом JSON");
  FlattenJsonObject(*Root, "", AList);
}

void AddQueryParams(std::string_view AQueryText, TParamList& AList) {
  // A pair without = takes the whole pair as its name and an empty value; only values are made one
  // line.
  for (std::string_view Pair : TTextParts(AQueryText, '&')) {
    const size_t Eq = Pair.find('=');
    const std::string Name = ToValidUtf8(UrlDecode(Pair.substr(0, Eq)));
    const std::string Value = Eq == std::string_view::npos ? "" : ToValidUtf8(UrlDecode(Pair.substr(Eq + 1)));
    AList.Add(Name, SingleLineText(Value));
  }
}

}  // namespace common
