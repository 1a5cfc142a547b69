/*
 * Keeps the sandbox's fiscal world: registers by fiscal number and issued receipts by id. The
 * world is guarded by FLock and, when a file is set, written to it after each change. Issue checks
 * a draft against the register's mode, reserved numbers, shift and cash on a copy of the register.
 * It stores the copy back only once no refusal can come, and a money document on a closed shift
 * first gets an automatic OPEN_SHIFT. One counter supplies order numbers both for online documents
 * and for offline reservations. The remaining methods read, reserve, delete the last check, change
 * flags or reset, each under the lock.
 */
#include "tools/fiscal-sandbox/SandboxState.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/DateTime.h"
#include "common/Encoding.h"
#include "common/Numbers.h"
#include "common/ParamList.h"
#include "tools/fiscal-sandbox/SandboxRefusals.h"

namespace sandbox {

using namespace common;

namespace {

// Fiscal numbers look like the service's: ten digits, unique across registers and shared by
// online documents and reserved offline numbers.
constexpr int64_t kFirstOrderNum = 1000000001;
// This is the largest count one Reserve call accepts.
constexpr int kMaxReserved = 2000;
// A withdrawal may leave the box this far below zero, so floating-point error on an exact balance
// does not refuse it.
constexpr double kMoneyTolerance = 0.000001;

// A receipt identifier in the service's style: a lower-case UUID without braces.
std::string NewReceiptId() {
  const std::string Guid = NewGuidText();
  // substr(1, size - 2) removes exactly one character at each end of the GUID text.
  return LowerAscii(Guid.substr(1, Guid.size() - 2));
}

TJsonValue Str(const std::string& AText) { return TJsonValue::String(AText); }

double CashPaid(const TCheckDraft& ADraft) {
  double Sum = 0;
  // Only payments whose trimmed code is "0" count as cash. For example, code "0" for 100.00 plus
  // code "1" for 50.00 gives 100.00.
  for (const TCheckPayment& Payment : ADraft.Payments)
    if (Trim(Payment.Code) == "0") Sum = RoundMoney(Sum + TextToFloat(Payment.Sum));
  return Sum;
}

bool IsShiftDocument(const std::string& AActionType) { return AActionType == "OPEN_SHIFT" || AActionType == "Z_REPORT"; }
bool IsModeSwitch(const std::string& AActionType) { return AActionType == "TO_OFFLINE" || AActionType == "TO_ONLINE"; }

bool Contains(const std::vector<std::string>& AList, const std::string& AItem) {
  return std::find(AList.begin(), AList.end(), AItem) != AList.end();
}

// The refusals that the register's mode and reserved numbers give ADraft.
void CheckMode(const TRegister& ARegister, const TCheckDraft& ADraft, bool AOrderNumIssued) {
  const std::string& Type = ADraft.ActionType;
  const bool OfflineDocument = !ADraft.OfflineId.empty();
  // A mode switch must go against the current mode; TO_OFFLINE must carry an offline id and
  // TO_ONLINE must not. Every other document carries an offline id exactly when the register is
  // offline.
  if (Type == "TO_OFFLINE") {
    if (ARegister.Offline) throw Conflict("Каса вже працює в офлайн режимі");
    if (!OfflineDocument) throw InvalidData("offline_id", "Поле offline_id обов'язкове.");
  } else if (Type == "TO_ONLINE") {
    if (!ARegister.Offline) throw Conflict("Каса вже працює в онлайн режимі");
    if (OfflineDocument) throw InvalidData("offline_id", "Перехід в онлайн не має офлайн номера.");
  } else if (ARegister.Offline && !OfflineDocument) {
    throw Conflict("Каса працює в офлайн режимі");
  } else if (!ARegister.Offline && OfflineDocument) {
    throw Conflict("Каса не працює в офлайн режимі");
  }
  // An unreserved offline id is refused as already registered when some receipt already bears that
  // order number, as on a resend. Otherwise it is refused as invalid data.
  if (OfflineDocument && !Contains(ARegister.Reserved, ADraft.OfflineId)) {
    if (AOrderNumIssued) throw Refusal(TRefusalKind::rkAlreadyRegistered);
    throw InvalidData("offline_id", "Номер " + ADraft.OfflineId + " не зарезервовано для цієї каси.");
  }
}

}  // namespace

std::string MoneyText(double AValue) {
  char Text[64];
  // The value is rounded first and then printed with two decimals: 12.3 gives "12.30".
  std::snprintf(Text, sizeof Text, "%.2f", RoundMoney(AValue));
  return Text;
}

bool IsMoneyDocument(const std::string& AActionType) {
  return AActionType == "Z_SALE" || AActionType == "RETURN" || AActionType == "SERVICE_INPUT" ||
         AActionType == "SERVICE_OUTPUT" || AActionType == "CASH_WITHDRAWAL";
}

// Gives the signed change to the cash in the box. A sale adds its code-"0" cash and a return
// subtracts it. Service input adds total_sum, while service output and withdrawal subtract it.
// Shift documents and mode switches give 0.
double CashDelta(const TCheckDraft& ADraft) {
  const std::string& Type = ADraft.ActionType;
  if (Type == "Z_SALE") return CashPaid(ADraft);
  if (Type == "RETURN") return -CashPaid(ADraft);
  if (Type == "SERVICE_INPUT") return TextToFloat(ADraft.TotalSum);
  if (Type == "SERVICE_OUTPUT" || Type == "CASH_WITHDRAWAL") return -TextToFloat(ADraft.TotalSum);
  return 0;
}

TJsonValue ReceiptJson(const TReceipt& AReceipt) {
  const TDateTime Issued = UnixToLocal(AReceipt.IssuedUnix);
  const TCheckDraft& Check = AReceipt.Check;
  TJsonValue Json = TJsonValue::Object()
                        .Add("id", Str(AReceipt.Id))
                        .Add("ORDERNUM", Str(AReceipt.OrderNum))
                        .Add("ORDERDATE", Str(FormatDateTime("yyyy-mm-dd", Issued)))
                        .Add("ORDERTIME", Str(FormatDateTime("hh:nn:ss", Issued)))
                        .Add("num_fiscal", Str(Check.FiscalNum))
                        .Add("local_number", Check.LocalNumber.empty() ? TJsonValue() : Str(Check.LocalNumber))
                        .Add("type", Str(Check.ActionType))
                        .Add("sum", TJsonValue::Number(Check.TotalSum.empty() ? "0.00" : Check.TotalSum))
                        .Add("cash_in_box", TJsonValue::Number(AReceipt.CashInBox));
  // After OPEN_SHIFT the next Z report is the shift's own number. After a Z_REPORT numbered 4, the
  // next is 5.
  if (Check.ActionType == "OPEN_SHIFT") Json.Add("next_z_number", TJsonValue::Number(AReceipt.ZNumber));
  if (Check.ActionType == "Z_REPORT") Json.Add("next_z_number", TJsonValue::Number(AReceipt.ZNumber + 1));
  return Json.Add("is_offline", TJsonValue::Bool(AReceipt.IsOffline()));
}

TSandboxState::TSandboxState(std::filesystem::path AStateFile) : FStateFile(std::move(AStateFile)) {
  FWorld.NextOrderNum = kFirstOrderNum;
  // With no file set, or a file that does not exist yet, the world starts empty at kFirstOrderNum.
  if (FStateFile.empty() || !std::filesystem::exists(FStateFile)) return;
  std::ifstream File(FStateFile, std::ios::binary);
  std::stringstream Text;
  Text << File.rdbuf();
  const std::optional<TJsonValue> State = ParseJson(Text.str());
  if (!State || !State->IsObject()) throw std::runtime_error("the state file " + FStateFile.string() + " is not valid");
  FWorld = WorldFromJson(*State);
  // This keeps the counter at or above kFirstOrderNum even when the file holds a lower value or
  // none.
  FWorld.NextOrderNum = std::max(FWorld.NextOrderNum, kFirstOrderNum);
}

TReceipt TSandboxState::Issue(const TCheckDraft& ADraft, int64_t ANowUnix) {
  const std::string& Type = ADraft.ActionType;
  // The type is checked before the lock is taken, so an unknown type touches nothing.
  if (!IsMoneyDocument(Type) && !IsShiftDocument(Type) && !IsModeSwitch(Type))
    throw InvalidData("action_type", "Невідомий action_type.");
  const double Delta = CashDelta(ADraft);  // raises on a malformed sum, before anything changes
  std::lock_guard Guard(FLock);
  // The register is changed as a copy and put back whole once nothing can refuse any more.
  const auto Known = FWorld.Registers.find(ADraft.FiscalNum);
  // An unknown fiscal number gets a fresh register, which enters the world only at the end.
  TRegister Register = Known == FWorld.Registers.end() ? TRegister{ADraft.FiscalNum} : Known->second;
  // This tells a resend of an already issued offline number apart from a number that was never
  // reserved; CheckMode uses it to pick the refusal.
  const bool OrderNumIssued = !ADraft.OfflineId.empty() &&
                              std::any_of(FWorld.Receipts.begin(), FWorld.Receipts.end(),
                                          [&](const auto& AItem) { return AItem.second.OrderNum == ADraft.OfflineId; });
  CheckMode(Register, ADraft, OrderNumIssued);
  if (Type == "OPEN_SHIFT" && Register.ShiftOpen) throw Refusal(TRefusalKind::rkShiftAlreadyOpen);
  if (Type == "Z_REPORT" && !Register.ShiftOpen) throw Refusal(TRefusalKind::rkShiftClosed);
  // Only a shortfall beyond the tolerance is refused. With 100.00 in the box, a withdrawal of
  // 100.00 passes and one of 100.01 is refused.
  if (Delta < 0 && Register.CashInBox + Delta < -kMoneyTolerance) throw Refusal(TRefusalKind::rkNotEnoughCash);

  // An offline document keeps its own time when it carries one. Online documents, and offline ones
  // with time 0, take ANowUnix.
  const int64_t IssuedUnix = ADraft.OfflineId.empty() || ADraft.OfflineUnix == 0 ? ANowUnix : ADraft.OfflineUnix;
  // The used offline number stops being reserved, so it cannot be used a second time.
  std::erase(Register.Reserved, ADraft.OfflineId);
  // A money document on a closed shift opens one implicitly. An OPEN_SHIFT receipt with a fresh
  // counter number, the same time and the current Z number is added before the document itself.
  if (IsMoneyDocument(Type) && !Register.ShiftOpen) {
    Register.ShiftOpen = true;
    Register.ShiftOpenedUnix = IssuedUnix;
    Register.CashInBoxStart = Register.CashInBox;
    const TCheckDraft Opening{ADraft.FiscalNum, {}, "OPEN_SHIFT", "0.00", {}, {}, {}, 0};
    AddDocumentLocked(Register, Opening, NextOrderNumLocked(), IssuedUnix, Register.NextZNumber);
  }
  int64_t ZNumber = 0;
  if (Type == "OPEN_SHIFT") {
    Register.ShiftOpen = true;
    Register.ShiftOpenedUnix = IssuedUnix;
    Register.CashInBoxStart = Register.CashInBox;
    ZNumber = Register.NextZNumber;
  } else if (Type == "Z_REPORT") {
    Register.ShiftOpen = false;
    Register.ShiftOpenedUnix = 0;
    // The report takes the current Z number, and the next shift gets one more.
    ZNumber = Register.NextZNumber++;
    // Without save_cash_in_box the box is emptied, so the Z report receipt added below shows 0.00.
    if (!Register.SaveCashInBox) Register.CashInBox = 0;
  } else if (Type == "TO_OFFLINE") {
    Register.Offline = true;
    Register.OfflineSinceUnix = IssuedUnix;
  } else if (Type == "TO_ONLINE") {
    Register.Offline = false;
    Register.OfflineSinceUnix = 0;
  } else {
    // Only money documents reach this branch; the cash change is applied before the receipt is
    // made, so the receipt shows the new balance.
    Register.CashInBox = RoundMoney(Register.CashInBox + Delta);
  }
  // Online documents take the next counter number; offline ones use their reserved number.
  const std::string OrderNum = ADraft.OfflineId.empty() ? NextOrderNumLocked() : ADraft.OfflineId;
  TReceipt Receipt = AddDocumentLocked(Register, ADraft, OrderNum, IssuedUnix, ZNumber);
  // Nothing after this point can refuse, so the changed copy replaces the stored register whole
  // before the save.
  FWorld.Registers[Register.FiscalNum] = std::move(Register);
  SaveLocked();
  return Receipt;
}

std::vector<std::string> TSandboxState::Reserve(const std::string& AFiscalNum, int ACount) {
  // ACount is the total to hold after the call, not the number of new ones. A register holding 5
  // and asked for 8 gets 3 new numbers; asked for 3, it gets none and all 5 come back.
  if (ACount < 1 || ACount > kMaxReserved)
    throw InvalidData("count", "Кількість має бути від 1 до " + std::to_string(kMaxReserved) + ".");
  std::lock_guard Guard(FLock);
  TRegister& Register = RegisterLocked(AFiscalNum);
  if (Register.Offline) throw Conflict("Каса працює в офлайн режимі");
  while (Register.Reserved.size() < size_t(ACount)) Register.Reserved.push_back(NextOrderNumLocked());
  SaveLocked();
  return Register.Reserved;
}

std::optional<TReceipt> TSandboxState::LastDocument(const std::string& AFiscalNum,
                                                    const std::string& ALocalNumber) const {
  std::lock_guard Guard(FLock);
  const auto It = FWorld.Registers.find(AFiscalNum);
  if (It == FWorld.Registers.end()) return std::nullopt;
  const std::vector<std::string>& Documents = It->second.Documents;
  // The search runs newest first, so an empty local number returns the register's last document of
  // any type.
  for (auto Id = Documents.rbegin(); Id != Documents.rend(); ++Id) {
    const TReceipt& Receipt = FWorld.Receipts.at(*Id);
    if (ALocalNumber.empty() || Receipt.Check.LocalNumber == ALocalNumber) return Receipt;
  }
  return std::nullopt;
}

void TSandboxState::DeleteLastCheck(const std::string& AFiscalNum, const std::string& AOrderNum,
                                    const std::string& ALocalNumber) {
  std::lock_guard Guard(FLock);
  const auto It = FWorld.Registers.find(AFiscalNum);
  if (It == FWorld.Registers.end()) throw Refusal(TRefusalKind::rkNotFound);
  TRegister& Register = It->second;
  const auto IsWanted = [&](const std::string& AId) { return FWorld.Receipts.at(AId).OrderNum == AOrderNum; };
  // An order number not on this register is refused as not found. One that is on the register but
  // is not its last document is a conflict.
  if (std::none_of(Register.Documents.begin(), Register.Documents.end(), IsWanted))
    throw Refusal(TRefusalKind::rkNotFound);
  const TReceipt& Last = FWorld.Receipts.at(Register.Documents.back());
  if (Last.OrderNum != AOrderNum) throw Conflict("Видалити можна лише останній документ каси");
  if (!IsMoneyDocument(Last.Check.ActionType)) throw Conflict("Видалити можна лише чек");
  if (!ALocalNumber.empty() && Last.Check.LocalNumber != ALocalNumber)
    throw InvalidData("local_number", "Локальний номер не збігається з номером чека.");
  // The check's cash effect is undone: deleting a sale with 30.00 in cash takes 30.00 back out of
  // the box.
  Register.CashInBox = RoundMoney(Register.CashInBox - CashDelta(Last.Check));
  // Last refers into Receipts, so it must not be used after this erase.
  FWorld.Receipts.erase(Last.Id);
  Register.Documents.pop_back();
  SaveLocked();
}

std::vector<TReceipt> TSandboxState::ZReports(const std::string& AFiscalNum, int64_t AFromUnix, int64_t AToUnix) const {
  std::lock_guard Guard(FLock);
  std::vector<TReceipt> Result;
  const auto It = FWorld.Registers.find(AFiscalNum);
  if (It == FWorld.Registers.end()) return Result;
  for (const std::string& Id : It->second.Documents) {
    const TReceipt& Receipt = FWorld.Receipts.at(Id);
    // Both ends of the range are inclusive, and results keep the register's document order.
    if (Receipt.Check.ActionType == "Z_REPORT" && Receipt.IssuedUnix >= AFromUnix && Receipt.IssuedUnix <= AToUnix)
      Result.push_back(Receipt);
  }
  return Result;
}

std::optional<TReceipt> TSandboxState::FindReceipt(const std::string& AIdOrOrderNum) const {
  std::lock_guard Guard(FLock);
  // The id is looked up first. Failing that, a linear scan returns the first receipt whose order
  // number matches, in the map's order.
  const auto It = FWorld.Receipts.find(AIdOrOrderNum);
  if (It != FWorld.Receipts.end()) return It->second;
  for (const auto& [Id, Receipt] : FWorld.Receipts)
    if (Receipt.OrderNum == AIdOrOrderNum) return Receipt;
  return std::nullopt;
}

TRegister TSandboxState::Register(const std::string& AFiscalNum) const {
  std::lock_guard Guard(FLock);
  const auto It = FWorld.Registers.find(AFiscalNum);
  // An unknown register comes back as a fresh default without being added to the world.
  return It == FWorld.Registers.end() ? TRegister{AFiscalNum} : It->second;
}

std::vector<TRegister> TSandboxState::Registers() const {
  std::lock_guard Guard(FLock);
  std::vector<TRegister> Result;
  for (const auto& [Name, Register] : FWorld.Registers) Result.push_back(Register);
  return Result;
}

void TSandboxState::Change(const std::string& AFiscalNum, const TRegisterChange& AChange) {
  std::lock_guard Guard(FLock);
  // An unknown register is created, so its flags can be set before its first document.
  TRegister& Register = RegisterLocked(AFiscalNum);
  if (AChange.Blocked) Register.Blocked = *AChange.Blocked;
  if (AChange.SaveCashInBox) Register.SaveCashInBox = *AChange.SaveCashInBox;
  SaveLocked();
}

void TSandboxState::Reset() {
  std::lock_guard Guard(FLock);
  FWorld = {};
  // The counter restarts, so order numbers after a reset repeat those issued before it.
  FWorld.NextOrderNum = kFirstOrderNum;
  SaveLocked();
}

TRegister& TSandboxState::RegisterLocked(const std::string& AFiscalNum) {
  // Inserts a default register only when none exists; the caller must hold FLock.
  return FWorld.Registers.try_emplace(AFiscalNum, TRegister{AFiscalNum}).first->second;
}

// Returns the current counter and then advances it: 1000000001 first, then 1000000002.
std::string TSandboxState::NextOrderNumLocked() { return std::to_string(FWorld.NextOrderNum++); }

TReceipt& TSandboxState::AddDocumentLocked(TRegister& ARegister, const TCheckDraft& ADraft, const std::string& AOrderNum,
                                           int64_t AIssuedUnix, int64_t AZNumber) {
  // The receipt records the box as it stands at this moment, which is why callers change CashInBox
  // before adding the document.
  TReceipt Receipt{NewReceiptId(), AOrderNum, AIssuedUnix, MoneyText(ARegister.CashInBox), AZNumber, ADraft};
  ARegister.Documents.push_back(Receipt.Id);
  return FWorld.Receipts.emplace(Receipt.Id, std::move(Receipt)).first->second;
}

void TSandboxState::SaveLocked() const {
  if (FStateFile.empty()) return;
  // Written beside the file and renamed over it, so a crash never leaves half a state.
  const std::filesystem::path Temporary = FStateFile.string() + ".tmp";
  {
    std::ofstream File(Temporary, std::ios::binary | std::ios::trunc);
    File << WriteJson(WorldJson(FWorld));
    // A failed flush raises before the rename, so the previous state file stays in place.
    if (!File.flush()) throw std::runtime_error("cannot write " + Temporary.string());
  }
  std::filesystem::rename(Temporary, FStateFile);
}

}  // namespace sandbox
