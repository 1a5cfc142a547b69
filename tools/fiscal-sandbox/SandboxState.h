#pragma once
// The sandbox's fiscal world: registers with their shifts, cash, mode and reserved offline
// numbers, the fiscal number counter and every document issued. Every operation is atomic under
// one lock; a refused one raises ERefusal and changes nothing. With a state file, every change is
// written through to it so a restarted sandbox continues where it stopped.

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

struct TCheckLine {
  std::string Name;
  std::string Amount;
  std::string Price;
  std::string Cost;
};

struct TCheckPayment {
  std::string Code;
  std::string Name;
  std::string Sum;
};

// A document as the client asked for it, money kept as the texts it wrote. ActionType names the
// kind: Z_SALE or RETURN (sales, with products and payments), SERVICE_INPUT or SERVICE_OUTPUT
// (one payment: the form and the sum), CASH_WITHDRAWAL (one payment), OPEN_SHIFT or Z_REPORT,
// TO_OFFLINE or TO_ONLINE (mode switches).
struct TCheckDraft {
  std::string FiscalNum;
  std::string LocalNumber;
  std::string ActionType;
  std::string TotalSum;
  std::vector<TCheckLine> Products;
  std::vector<TCheckPayment> Payments;
  // A document issued offline and delivered now: its reserved number and when it was issued.
  std::string OfflineId;
  int64_t OfflineUnix = 0;
};

struct TReceipt {
  std::string Id;
  std::string OrderNum;
  int64_t IssuedUnix = 0;
  std::string CashInBox;  // the register's cash after this document
  int64_t ZNumber = 0;    // a shift document: the number of the Z report that closes (or closed) the shift
  TCheckDraft Check;

  bool IsOffline() const { return !Check.OfflineId.empty(); }
};

struct TRegister {
  explicit TRegister(std::string AFiscalNum = {}) : FiscalNum(std::move(AFiscalNum)) {}

  std::string FiscalNum;
  bool ShiftOpen = false;
  int64_t ShiftOpenedUnix = 0;
  int64_t NextZNumber = 1;
  double CashInBox = 0;
  double CashInBoxStart = 0;  // at the opening of the current shift
  bool Offline = false;
  int64_t OfflineSinceUnix = 0;
  bool Blocked = false;
  bool SaveCashInBox = false;  // the cash stays in the box across a Z report; else the Z report empties it
  std::vector<std::string> Reserved;   // offline numbers reserved and not used yet, oldest first
  std::vector<std::string> Documents;  // ids of its documents, oldest first
};

// What the control API may change of a register; unset members stay as they are.
struct TRegisterChange {
  std::optional<bool> Blocked;
  std::optional<bool> SaveCashInBox;
};

// Everything the state holds, as one value (what the state file keeps).
struct TSandboxWorld {
  std::map<std::string, TRegister> Registers;
  std::map<std::string, TReceipt> Receipts;  // by id
  int64_t NextOrderNum = 0;
};

class TSandboxState {
public:
  // Loads AStateFile when it exists; an empty path keeps the state in memory only.
  explicit TSandboxState(std::filesystem::path AStateFile = {});

  // Issues a document at ANowUnix (the service's time), or at the time of an offline document.
  // A money document on a closed shift opens the shift first (a document of its own). Refusals:
  // a register in offline mode takes only offline documents and TO_ONLINE (409), a register
  // online takes offline documents only with TO_OFFLINE (409); an offline number must be reserved
  // for the register (422) and not used yet (rv_005); OPEN_SHIFT on an open shift, Z_REPORT on a
  // closed one, TO_ONLINE online, TO_OFFLINE offline; cash going out beyond the cash in the box.
  TReceipt Issue(const TCheckDraft& ADraft, int64_t ANowUnix);
  // The register's reserved offline numbers, topped up to ACount (1 to 2000) with new ones; 409
  // while it is in offline mode.
  std::vector<std::string> Reserve(const std::string& AFiscalNum, int ACount);
  // The register's latest document, or its latest one with that local number; empty when none.
  std::optional<TReceipt> LastDocument(const std::string& AFiscalNum, const std::string& ALocalNumber) const;
  // Takes back the register's last document when it is the money document AOrderNum (and has
  // ALocalNumber when that is given), with its cash. rv_004 when the register has no such
  // document, 409 when it is not the last or no money document, 422 when the local number differs.
  void DeleteLastCheck(const std::string& AFiscalNum, const std::string& AOrderNum, const std::string& ALocalNumber);
  // The register's Z reports issued from AFromUnix to AToUnix inclusive, oldest first.
  std::vector<TReceipt> ZReports(const std::string& AFiscalNum, int64_t AFromUnix, int64_t AToUnix) const;

  // A document by its id or its fiscal number.
  std::optional<TReceipt> FindReceipt(const std::string& AIdOrOrderNum) const;
  // A register never seen reads as a new one with a closed shift.
  TRegister Register(const std::string& AFiscalNum) const;
  std::vector<TRegister> Registers() const;
  void Change(const std::string& AFiscalNum, const TRegisterChange& AChange);

  void Reset();

private:
  TRegister& RegisterLocked(const std::string& AFiscalNum);
  std::string NextOrderNumLocked();
  TReceipt& AddDocumentLocked(TRegister& ARegister, const TCheckDraft& ADraft, const std::string& AOrderNum,
                              int64_t AIssuedUnix, int64_t AZNumber);
  void SaveLocked() const;

  const std::filesystem::path FStateFile;
  mutable std::mutex FLock;
  TSandboxWorld FWorld;
};

// The document as the service answers it (issue answer, last check and checks/<id>/json).
TJsonValue ReceiptJson(const TReceipt& AReceipt);
// Money as the service writes it: two decimals, ".".
std::string MoneyText(double AValue);
// What a money document does to the cash in the box: cash payments of a sale, minus those of a
// return, the sum of a service input, minus the sum of a service output or cash withdrawal; 0
// for every other document. Raises common::EConvertError on a sum that is no number.
double CashDelta(const TCheckDraft& ADraft);
bool IsMoneyDocument(const std::string& AActionType);

// A register as the state file and the control API show it.
TJsonValue RegisterJson(const TRegister& ARegister);
// The state file's JSON and back; WorldFromJson raises std::runtime_error on a malformed state.
TJsonValue WorldJson(const TSandboxWorld& AWorld);
TSandboxWorld WorldFromJson(const TJsonValue& AJson);

}  // namespace sandbox
