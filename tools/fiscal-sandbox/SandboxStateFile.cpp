// The sandbox's state as the JSON of its state file.
#include <algorithm>
#include <stdexcept>

#include "common/Numbers.h"
#include "tools/fiscal-sandbox/SandboxState.h"

namespace sandbox {

using namespace common;

namespace {

// These wrappers turn values into JSON for the writers below. Int widens the 64-bit value to long
// long before handing it to TJsonValue::Number.
TJsonValue Str(const std::string& AText) { return TJsonValue::String(AText); }
TJsonValue Bool(bool AValue) { return TJsonValue::Bool(AValue); }
TJsonValue Int(int64_t AValue) { return TJsonValue::Number(static_cast<long long>(AValue)); }

// Keeps the items in the vector's order. This matters for Reserved and Documents, which are oldest
// first.
TJsonValue Strings(const std::vector<std::string>& AItems) {
  TJsonValue Array = TJsonValue::Array();
  for (const std::string& Item : AItems) Array.Push(Str(Item));
  return Array;
}

// An absent member reads as an empty text. A state file that lacks a member still loads, and that
// member takes its default.
std::string TextOf(const TJsonValue& AObject, std::string_view AName) {
  const TJsonValue* Value = AObject.Find(AName);
  return Value ? Value->ValueText() : std::string();
}
// An absent or empty member reads as 0. Any other text goes through TextToInt, and its
// EConvertError on a non-number reaches the catch in WorldFromJson.
int64_t IntOf(const TJsonValue& AObject, std::string_view AName) {
  const std::string Text = TextOf(AObject, AName);
  return Text.empty() ? 0 : TextToInt(Text);
}
// Only a JSON boolean true reads as true. A missing member, the string "true" or the number 1 all
// read as false.
bool BoolOf(const TJsonValue& AObject, std::string_view AName) {
  const TJsonValue* Value = AObject.Find(AName);
  return Value && Value->IsBool() && Value->AsBool();
}
// The items of an array member; none when it is absent.
const std::vector<TJsonValue>& ItemsOf(const TJsonValue& AObject, std::string_view AName) {
  // The empty vector is static, so the reference returned for an absent or non-array member stays
  // valid after the call.
  static const std::vector<TJsonValue> kNone;
  const TJsonValue* Value = AObject.Find(AName);
  return Value && Value->IsArray() ? Value->Items() : kNone;
}
// Each item is taken through ValueText, whatever JSON type it has.
std::vector<std::string> StringsOf(const TJsonValue& AObject, std::string_view AName) {
  std::vector<std::string> Result;
  for (const TJsonValue& Item : ItemsOf(AObject, AName)) Result.push_back(Item.ValueText());
  return Result;
}

// Money and counts in the check stay strings, exactly as the client wrote them; offline_issued
// alone is a number. CheckFromJson reads these same member names back, so renaming one here means
// renaming it there too.
TJsonValue CheckJson(const TCheckDraft& ACheck) {
  TJsonValue Products = TJsonValue::Array();
  for (const TCheckLine& Line : ACheck.Products)
    Products.Push(TJsonValue::Object()
                      .Add("name", Str(Line.Name))
                      .Add("amount", Str(Line.Amount))
                      .Add("price", Str(Line.Price))
                      .Add("cost", Str(Line.Cost)));
  TJsonValue Payments = TJsonValue::Array();
  for (const TCheckPayment& Payment : ACheck.Payments)
    Payments.Push(
        TJsonValue::Object().Add("code", Str(Payment.Code)).Add("name", Str(Payment.Name)).Add("sum", Str(Payment.Sum)));
  return TJsonValue::Object()
      .Add("num_fiscal", Str(ACheck.FiscalNum))
      .Add("local_number", Str(ACheck.LocalNumber))
      .Add("action_type", Str(ACheck.ActionType))
      .Add("total_sum", Str(ACheck.TotalSum))
      .Add("products", std::move(Products))
      .Add("payments", std::move(Payments))
      .Add("offline_id", Str(ACheck.OfflineId))
      .Add("offline_issued", Int(ACheck.OfflineUnix));
}

TCheckDraft CheckFromJson(const TJsonValue& AJson) {
  // The braces follow TCheckDraft's member order: FiscalNum, LocalNumber, ActionType, TotalSum,
  // Products, Payments, OfflineId, OfflineUnix. Reordering that struct would move values into the
  // wrong members without any compile error.
  TCheckDraft Check{TextOf(AJson, "num_fiscal"), TextOf(AJson, "local_number"), TextOf(AJson, "action_type"),
                    TextOf(AJson, "total_sum"), {}, {}, TextOf(AJson, "offline_id"), IntOf(AJson, "offline_issued")};
  for (const TJsonValue& Line : ItemsOf(AJson, "products"))
    Check.Products.push_back({TextOf(Line, "name"), TextOf(Line, "amount"), TextOf(Line, "price"), TextOf(Line, "cost")});
  for (const TJsonValue& Payment : ItemsOf(AJson, "payments"))
    Check.Payments.push_back({TextOf(Payment, "code"), TextOf(Payment, "name"), TextOf(Payment, "sum")});
  return Check;
}

TRegister RegisterFromJson(const TJsonValue& AJson) {
  TRegister Register{TextOf(AJson, "num_fiscal")};
  Register.ShiftOpen = BoolOf(AJson, "shift_open");
  Register.ShiftOpenedUnix = IntOf(AJson, "shift_opened");
  // Keeps the next Z number at least 1. A missing member reads as 0, and 0 or a negative value
  // becomes 1, the TRegister default.
  Register.NextZNumber = std::max<int64_t>(IntOf(AJson, "next_z_number"), 1);
  // Reads back the two-decimal text that RegisterJson writes; for example, 69.50 reads as 69.5.
  Register.CashInBox = TextToFloat(TextOf(AJson, "cash_in_box"));
  Register.CashInBoxStart = TextToFloat(TextOf(AJson, "cash_in_box_start"));
  Register.Offline = BoolOf(AJson, "offline");
  Register.OfflineSinceUnix = IntOf(AJson, "offline_since");
  Register.Blocked = BoolOf(AJson, "blocked");
  Register.SaveCashInBox = BoolOf(AJson, "save_cash_in_box");
  Register.Reserved = StringsOf(AJson, "reserved");
  Register.Documents = StringsOf(AJson, "documents");
  return Register;
}

}  // namespace

// Cash is written as a JSON number built from MoneyText's two-decimal text, while times and
// counters are integers. The control API shows registers through this function as well.
TJsonValue RegisterJson(const TRegister& ARegister) {
  return TJsonValue::Object()
      .Add("num_fiscal", Str(ARegister.FiscalNum))
      .Add("shift_open", Bool(ARegister.ShiftOpen))
      .Add("shift_opened", Int(ARegister.ShiftOpenedUnix))
      .Add("next_z_number", Int(ARegister.NextZNumber))
      .Add("cash_in_box", TJsonValue::Number(MoneyText(ARegister.CashInBox)))
      .Add("cash_in_box_start", TJsonValue::Number(MoneyText(ARegister.CashInBoxStart)))
      .Add("offline", Bool(ARegister.Offline))
      .Add("offline_since", Int(ARegister.OfflineSinceUnix))
      .Add("blocked", Bool(ARegister.Blocked))
      .Add("save_cash_in_box", Bool(ARegister.SaveCashInBox))
      .Add("reserved", Strings(ARegister.Reserved))
      .Add("documents", Strings(ARegister.Documents));
}

TJsonValue WorldJson(const TSandboxWorld& AWorld) {
  TJsonValue Registers = TJsonValue::Array();
  // Both maps are walked in key order, fiscal number and id, so the same world always writes the
  // same text. A receipt's cash_in_box stays a string, unlike the register's number.
  for (const auto& [Name, Register] : AWorld.Registers) Registers.Push(RegisterJson(Register));
  TJsonValue Receipts = TJsonValue::Array();
  for (const auto& [Id, Receipt] : AWorld.Receipts)
    Receipts.Push(TJsonValue::Object()
                      .Add("id", Str(Receipt.Id))
                      .Add("ORDERNUM", Str(Receipt.OrderNum))
                      .Add("issued", Int(Receipt.IssuedUnix))
                      .Add("cash_in_box", Str(Receipt.CashInBox))
                      .Add("z_number", Int(Receipt.ZNumber))
                      .Add("check", CheckJson(Receipt.Check)));
  return TJsonValue::Object()
      .Add("next_order_num", Int(AWorld.NextOrderNum))
      .Add("registers", std::move(Registers))
      .Add("receipts", std::move(Receipts));
}

TSandboxWorld WorldFromJson(const TJsonValue& AJson) {
  TSandboxWorld World;
  try {
    World.NextOrderNum = IntOf(AJson, "next_order_num");
    // Receipts are read before registers so that every document id a register names can be checked
    // against them. One dangling id fails the whole load.
    for (const TJsonValue& Item : ItemsOf(AJson, "receipts")) {
      const TJsonValue* Check = Item.Find("check");
      TReceipt Receipt{TextOf(Item, "id"), TextOf(Item, "ORDERNUM"), IntOf(Item, "issued"), TextOf(Item, "cash_in_box"),
                       IntOf(Item, "z_number"), Check ? CheckFromJson(*Check) : TCheckDraft{}};
      // emplace keeps the first receipt with a given id and drops any later duplicate. The same
      // holds for registers with the same fiscal number below.
      World.Receipts.emplace(Receipt.Id, std::move(Receipt));
    }
    for (const TJsonValue& Item : ItemsOf(AJson, "registers")) {
      TRegister Register = RegisterFromJson(Item);
      for (const std::string& Id : Register.Documents)
        if (!World.Receipts.contains(Id)) throw std::runtime_error("the register " + Register.FiscalNum + " names no document " + Id);
      World.Registers.emplace(Register.FiscalNum, std::move(Register));
    }
  } catch (const EConvertError& E) {
    throw std::runtime_error(std::string("a state value is no number: ") + E.what());
  }
  return World;
}

}  // namespace sandbox
