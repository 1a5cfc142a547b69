/*
 * Builds a register's receipt header from its TAX_OBJECTS setting: the setting is parsed as JSON,
 * the object in its data whose num_fiscal is the register is found, and its members are read, each
 * through PrintableValue.
 */
#include "connector/render/OrgHead.h"

#include "common/CloudAnswer.h"
#include "common/Json.h"
#include "connector/render/TextLines.h"
#include "connector/store/TDBConnect.h"

namespace rivonex::render {

using namespace common;
namespace TDBConnect = store::TDBConnect;

namespace {

// data may be a single object or an array of them; in an array the first match wins, and any other
// shape gives null.
const TJsonValue* RegisterObject(const TJsonValue& AData, const std::string& AFPNum) {
  const auto IsRegister = [&](const TJsonValue& AObject) {
    const TJsonValue* Number = AObject.IsObject() ? AObject.Find("num_fiscal") : nullptr;
    return Number && Number->ValueText() == AFPNum;
  };
  if (AData.IsObject()) return IsRegister(AData) ? &AData : nullptr;
  if (!AData.IsArray()) return nullptr;
  for (const TJsonValue& Object : AData.Items())
    if (IsRegister(Object)) return &Object;
  return nullptr;
}

std::string Member(const TJsonValue& AObject, std::string_view AName) {
  const TJsonValue* Value = AObject.Find(AName);
  // A missing member becomes an empty string.
  return Value ? PrintableValue(Value->ValueText()) : std::string();
}

// Only an array qualifies; its entries are joined with kLineEnd, and there is no line end after
// the last.
std::string AdvertisingLines(const TJsonValue& AObject) {
  const TJsonValue* Lines = AObject.Find("advertising");
  if (!Lines || !Lines->IsArray()) return {};
  std::string Text;
  for (size_t I = 0; I < Lines->Items().size(); ++I) {
    if (I > 0) Text += kLineEnd;
    Text += PrintableValue(Lines->Items()[I].ValueText());
  }
  return Text;
}

}  // namespace

std::optional<THead> LoadOrgHead(const std::string& AFPNum) {
  const std::optional<TJsonValue> Root = ParseJson(TDBConnect::GetSetting(AFPNum, "TAX_OBJECTS", "", true));
  // A setting that is not valid JSON, or whose root is not an object, gives no header.
  const TJsonValue* Data = Root && Root->IsObject() ? Root->Find("data") : nullptr;
  const TJsonValue* Register = Data ? RegisterObject(*Data, AFPNum) : nullptr;
  if (!Register) return std::nullopt;
  return THead{Member(*Register, "ipn"),     Member(*Register, "tin"),     Member(*Register, "org_name"),
               Member(*Register, "name"),    Member(*Register, "address"), AdvertisingLines(*Register)};
}

}  // namespace rivonex::render
