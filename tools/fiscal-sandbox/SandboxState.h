#pragma once
// The sandbox's fiscal world: registers with their shifts and cash, the fiscal number counter and
// the issued receipts. Every operation is atomic under one lock; with a state file, every change
// is written through to it so a restarted sandbox continues where it stopped.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/Json.h"

namespace sandbox {

using common::TJsonValue;

struct TSaleLine {
  std::string Name;
  std::string Amount;
  std::string Price;
  std::string Cost;
};

struct TSalePayment {
  std::string Code;
  std::string Name;
  std::string Sum;
};

// A sale as the client sent it, money kept as the texts it wrote.
struct TSaleDraft {
  std::string FiscalNum;
  std::string LocalNumber;
  std::string ActionType;
  std::string TotalSum;
  std::vector<TSaleLine> Products;
  std::vector<TSalePayment> Payments;
};

struct TReceipt {
  std::string Id;
  std::string OrderNum;
  int64_t IssuedUnix = 0;
  std::string CashInBox;  // the register's cash after this receipt
  TSaleDraft Sale;
};

struct TRegister {
  std::string FiscalNum;
  bool ShiftOpen = false;
  int64_t ShiftOpenedUnix = 0;
  int64_t NextZNumber = 1;
  double CashInBox = 0;
};

// A shift opening or Z report as issued.
struct TShiftEvent {
  std::string OrderNum;
  int64_t IssuedUnix = 0;
  TRegister Register;  // after the event
};

class TSandboxState {
public:
  // Loads AStateFile when it exists; an empty path keeps the state in memory only.
  explicit TSandboxState(std::filesystem::path AStateFile = {});

  // Issues the next fiscal number for the sale; a register without an open shift gets one first.
  TReceipt IssueSale(const TSaleDraft& ADraft);
  // Empty when the register's shift is already open.
  std::optional<TShiftEvent> OpenShift(const std::string& AFiscalNum);
  // Empty when the register has no open shift.
  std::optional<TShiftEvent> CloseShift(const std::string& AFiscalNum);

  std::optional<TReceipt> FindReceipt(const std::string& AId) const;
  // A register never seen reads as a new one with a closed shift.
  TRegister Register(const std::string& AFiscalNum) const;
  std::vector<TRegister> Registers() const;

  void Reset();

private:
  TRegister& RegisterLocked(const std::string& AFiscalNum);
  std::string NextOrderNumLocked();
  void SaveLocked() const;
  void Load();

  const std::filesystem::path FStateFile;
  mutable std::mutex FLock;
  std::map<std::string, TRegister> FRegisters;
  std::map<std::string, TReceipt> FReceipts;  // by id
  int64_t FNextOrderNum = 0;
};

// The receipt as the service answers it (issue answer and checks/<id>/json).
TJsonValue ReceiptJson(const TReceipt& AReceipt);
// Money as the service writes it: two decimals, ".".
std::string MoneyText(double AValue);

}  // namespace sandbox
