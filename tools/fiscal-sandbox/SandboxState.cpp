#include "common/ProcessContext.h"
#include "tools/fiscal-sandbox/SandboxState.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/DateTime.h"
#include "common/Encoding.h"
#include "common/Numbers.h"
#include "common/ParamList.h"

namespace sandbox {

using namespace common;

namespace {

// Fiscal numbers look like the service's: ten digits, unique across registers.
constexpr int64_t kFirstOrderNum = 1000000001;

// A receipt identifier in the service's style: a lower-case UUID without braces.
std::string NewReceiptId() {
  const std::string Guid = NewGuidText();
  return LowerAscii(Guid.substr(1, Guid.size() - 2));
}

TJsonValue Str(const std::string& AText) { return TJsonValue::String(AText); }
std::string TextOf(const TJsonValue& AObject, std::string_view AName) {
  const TJsonValue* Value = AObject.Find(AName);
  return Value ? Value->ValueText() : std::string();
}
int64_t IntOf(const TJsonValue& AObject, std::string_view AName) {
  const std::string Text = TextOf(AObject, AName);
  return Text.empty() ? 0 : TextToInt(Text);
}

double CashPaid(const TSaleDraft& ADraft) {
  double Sum = 0;
  for (const TSalePayment& Payment : ADraft.Payments)
    if (Trim(Payment.Code) == "0") Sum = RoundMoney(Sum + TextToFloat(Payment.Sum));
  return SameTextAscii(ADraft.ActionType, "RETURN") ? -Sum : Sum;
}

TJsonValue SaleJson(const TSaleDraft& ADraft) {
  TJsonValue Products = TJsonValue::Array();
  for (const TSaleLine& Line : ADraft.Products)
    Products.Push(TJsonValue::Object()
                      .Add("name", Str(Line.Name))
                      .Add("amount", Str(Line.Amount))
                      .Add("price", Str(Line.Price))
                      .Add("cost", Str(Line.Cost)));
  TJsonValue Payments = TJsonValue::Array();
  for (const TSalePayment& Payment : ADraft.Payments)
    Payments.Push(
        TJsonValue::Object().Add("code", Str(Payment.Code)).Add("name", Str(Payment.Name)).Add("sum", Str(Payment.Sum)));
  return TJsonValue::Object()
      .Add("num_fiscal", Str(ADraft.FiscalNum))
      .Add("local_number", Str(ADraft.LocalNumber))
      .Add("action_type", Str(ADraft.ActionType))
      .Add("total_sum", Str(ADraft.TotalSum))
      .Add("products", std::move(Products))
      .Add("payments", std::move(Payments));
}

TSaleDraft SaleFromJson(const TJsonValue& AJson) {
  TSaleDraft Draft{TextOf(AJson, "num_fiscal"), TextOf(AJson, "local_number"), TextOf(AJson, "action_type"),
                   TextOf(AJson, "total_sum"), {}, {}};
  if (const TJsonValue* Products = AJson.Find("products"))
    for (const TJsonValue& Line : Products->Items())
      Draft.Products.push_back({TextOf(Line, "name"), TextOf(Line, "amount"), TextOf(Line, "price"), TextOf(Line, "cost")});
  if (const TJsonValue* Payments = AJson.Find("payments"))
    for (const TJsonValue& Payment : Payments->Items())
      Draft.Payments.push_back({TextOf(Payment, "code"), TextOf(Payment, "name"), TextOf(Payment, "sum")});
  return Draft;
}

}  // namespace

std::string MoneyText(double AValue) {
  char Text[64];
  std::snprintf(Text, sizeof Text, "%.2f", RoundMoney(AValue));
  return Text;
}

TJsonValue ReceiptJson(const TReceipt& AReceipt) {
  const TDateTime Issued = UnixToLocal(AReceipt.IssuedUnix);
  return TJsonValue::Object()
      .Add("id", Str(AReceipt.Id))
      .Add("ORDERNUM", Str(AReceipt.OrderNum))
      .Add("ORDERDATE", Str(FormatDateTime("yyyy-mm-dd", Issued)))
      .Add("ORDERTIME", Str(FormatDateTime("hh:nn:ss", Issued)))
      .Add("num_fiscal", Str(AReceipt.Sale.FiscalNum))
      .Add("local_number", Str(AReceipt.Sale.LocalNumber))
      .Add("type", Str(AReceipt.Sale.ActionType.empty() ? "SALE" : AReceipt.Sale.ActionType))
      .Add("sum", Str(AReceipt.Sale.TotalSum))
      .Add("cash_in_box", Str(AReceipt.CashInBox))
      .Add("is_offline", TJsonValue::Bool(false));
}

TSandboxState::TSandboxState(std::filesystem::path AStateFile) : FStateFile(std::move(AStateFile)) {
  FNextOrderNum = kFirstOrderNum;
  if (!FStateFile.empty() && std::filesystem::exists(FStateFile)) Load();
}

TReceipt TSandboxState::IssueSale(const TSaleDraft& ADraft) {
  const double Cash = CashPaid(ADraft);  // may raise on a malformed sum, before anything changes
  std::lock_guard Guard(FLock);
  TRegister& Register = RegisterLocked(ADraft.FiscalNum);
  const int64_t IssuedUnix = NowUnix();
  if (!Register.ShiftOpen) {
    NextOrderNumLocked();  // the implicit shift opening takes a fiscal number of its own
    Register.ShiftOpen = true;
    Register.ShiftOpenedUnix = IssuedUnix;
  }
  Register.CashInBox = RoundMoney(Register.CashInBox + Cash);
  TReceipt Receipt{NewReceiptId(), NextOrderNumLocked(), IssuedUnix, MoneyText(Register.CashInBox), ADraft};
  FReceipts.emplace(Receipt.Id, Receipt);
  SaveLocked();
  return Receipt;
}

std::optional<TShiftEvent> TSandboxState::OpenShift(const std::string& AFiscalNum) {
  std::lock_guard Guard(FLock);
  TRegister& Register = RegisterLocked(AFiscalNum);
  if (Register.ShiftOpen) return std::nullopt;
  TShiftEvent Event{NextOrderNumLocked(), NowUnix(), {}};
  Register.ShiftOpen = true;
  Register.ShiftOpenedUnix = Event.IssuedUnix;
  Event.Register = Register;
  SaveLocked();
  return Event;
}

std::optional<TShiftEvent> TSandboxState::CloseShift(const std::string& AFiscalNum) {
  std::lock_guard Guard(FLock);
  TRegister& Register = RegisterLocked(AFiscalNum);
  if (!Register.ShiftOpen) return std::nullopt;
  TShiftEvent Event{NextOrderNumLocked(), NowUnix(), {}};
  Register.ShiftOpen = false;
  Register.ShiftOpenedUnix = 0;
  ++Register.NextZNumber;
  Event.Register = Register;
  SaveLocked();
  return Event;
}

std::optional<TReceipt> TSandboxState::FindReceipt(const std::string& AId) const {
  std::lock_guard Guard(FLock);
  const auto It = FReceipts.find(AId);
  if (It == FReceipts.end()) return std::nullopt;
  return It->second;
}

TRegister TSandboxState::Register(const std::string& AFiscalNum) const {
  std::lock_guard Guard(FLock);
  const auto It = FRegisters.find(AFiscalNum);
  return It == FRegisters.end() ? TRegister{AFiscalNum} : It->second;
}

std::vector<TRegister> TSandboxState::Registers() const {
  std::lock_guard Guard(FLock);
  std::vector<TRegister> Result;
  for (const auto& [Name, Register] : FRegisters) Result.push_back(Register);
  return Result;
}

void TSandboxState::Reset() {
  std::lock_guard Guard(FLock);
  FRegisters.clear();
  FReceipts.clear();
  FNextOrderNum = kFirstOrderNum;
  SaveLocked();
}

TRegister& TSandboxState::RegisterLocked(const std::string& AFiscalNum) {
  return FRegisters.try_emplace(AFiscalNum, TRegister{AFiscalNum}).first->second;
}

std::string TSandboxState::NextOrderNumLocked() { return std::to_string(FNextOrderNum++); }

void TSandboxState::SaveLocked() const {
  if (FStateFile.empty()) return;
  TJsonValue Registers = TJsonValue::Array();
  for (const auto& [Name, R] : FRegisters)
    Registers.Push(TJsonValue::Object()
                       .Add("num_fiscal", Str(R.FiscalNum))
                       .Add("shift_open", TJsonValue::Bool(R.ShiftOpen))
                       .Add("shift_opened", TJsonValue::Number(R.ShiftOpenedUnix))
                       .Add("next_z_number", TJsonValue::Number(R.NextZNumber))
                       .Add("cash_in_box", TJsonValue::Number(MoneyText(R.CashInBox))));
  TJsonValue Receipts = TJsonValue::Array();
  for (const auto& [Id, Receipt] : FReceipts)
    Receipts.Push(TJsonValue::Object()
                      .Add("id", Str(Receipt.Id))
                      .Add("ORDERNUM", Str(Receipt.OrderNum))
                      .Add("issued", TJsonValue::Number(Receipt.IssuedUnix))
                      .Add("cash_in_box", Str(Receipt.CashInBox))
                      .Add("sale", SaleJson(Receipt.Sale)));
  const TJsonValue State = TJsonValue::Object()
                               .Add("next_order_num", TJsonValue::Number(FNextOrderNum))
                               .Add("registers", std::move(Registers))
                               .Add("receipts", std::move(Receipts));
  // Written beside the file and renamed over it, so a crash never leaves half a state.
  const std::filesystem::path Temporary = FStateFile.string() + ".tmp";
  {
    std::ofstream File(Temporary, std::ios::binary | std::ios::trunc);
    File << WriteJson(State);
    if (!File.flush()) throw std::runtime_error("cannot write " + Temporary.string());
  }
  std::filesystem::rename(Temporary, FStateFile);
}

void TSandboxState::Load() {
  std::ifstream File(FStateFile, std::ios::binary);
  std::stringstream Text;
  Text << File.rdbuf();
  const std::optional<TJsonValue> State = ParseJson(Text.str());
  if (!State || !State->IsObject()) throw std::runtime_error("the state file " + FStateFile.string() + " is not valid");
  FNextOrderNum = std::max(IntOf(*State, "next_order_num"), kFirstOrderNum);
  if (const TJsonValue* Registers = State->Find("registers"))
    for (const TJsonValue& R : Registers->Items()) {
      const TJsonValue* Open = R.Find("shift_open");
      TRegister Register{TextOf(R, "num_fiscal"), Open && Open->AsBool(), IntOf(R, "shift_opened"),
                         IntOf(R, "next_z_number"), TextToFloat(TextOf(R, "cash_in_box"))};
      FRegisters.emplace(Register.FiscalNum, Register);
    }
  if (const TJsonValue* Receipts = State->Find("receipts"))
    for (const TJsonValue& R : Receipts->Items()) {
      const TJsonValue* Sale = R.Find("sale");
      TReceipt Receipt{TextOf(R, "id"), TextOf(R, "ORDERNUM"), IntOf(R, "issued"), TextOf(R, "cash_in_box"),
                       Sale ? SaleFromJson(*Sale) : TSaleDraft{}};
      FReceipts.emplace(Receipt.Id, Receipt);
    }
}

}  // namespace sandbox
