#include "common/JsonParams.h"

#include "common/Messages.h"

namespace common {

namespace {

std::string ReplaceAll(std::string AText, std::string_view AFrom, std::string_view ATo) {
  for (size_t Pos = AText.find(AFrom); Pos != std::string::npos; Pos = AText.find(AFrom, Pos + ATo.size()))
    AText.replace(Pos, AFrom.size(), ATo);
  return AText;
}

void AppendField(const std::string& AName, const TJsonValue& AValue, TParamList& AList) {
  CheckDuplicateField(AName, AList);
  AList.Add(AName, JsonValueToText(AValue));
}

}  // namespace

std::string SingleLineText(std::string_view AText) {
  return ReplaceAll(ReplaceAll(std::string(AText), "\r\n", "\\n"), "\n", "\\n");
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
      for (const auto& [Member, MemberValue] : Value.Members()) AppendField(Name + "[" + Member + "]", MemberValue, AList);
    } else {
      AppendField(Name, Value, AList);
    }
  }
}

void JsonToParams(std::string_view ABody, TParamList& AList) {
  const std::optional<TJsonValue> Root = ParseJson(ABody);
  if (!Root) return;
  if (!Root->IsObject()) throw EOperationError("Тіло запиту має бути об'єктом JSON");
  FlattenJsonObject(*Root, "", AList);
}

}  // namespace common
