#pragma once
// Enumerations and records shared by the fiscal engine, the store, the reports and the log.
// The numeric values are stored in the database and must not change.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "common/DateTime.h"

namespace common {

enum TTypeOperation : int {
  toNone = 0,
  toServiceInOut = 1,
  toSale = 2,
  toSession = 3,
  toReserved = 4,
  toSend = 5,
  toMode = 6,
  toXReport = 7,
  toObject = 8,
  toZReportPer = 9,
  toCashWithdrawal = 10,
};

enum TStateOffCheck : int { soNone = 0, soProgress = 1, soUse = 2, soFree = 3 };

enum TTypeMessage : int { tmTrace = 0, tmDebug = 1, tmInfo = 2, tmWarning = 3, tmError = 4 };

// "TRACE" .. "ERROR", and "UNKNOWN" for any other value.
const char* TypeMessageText(TTypeMessage AType);

struct TPayment {
  int32_t Code = 0;
  std::string Name;
  std::string Method;
  double Sum = 0;
};

struct TTax {
  std::string LetterTax;
  std::string NameTax;
  double PrcTax = 0;
  double TurnTax = 0;
  double SumTax = 0;
  std::string LetterExc;
  std::string NameExc;
  double PrcExc = 0;
  double TurnExc = 0;
  double SumExc = 0;
};

using TPaymentTotals = std::map<std::string, TPayment>;
using TTaxTotals = std::map<std::string, TTax>;

// A check as the offline and reprint code sees it.
struct TReservCheck {
  std::string OffID;
  TTypeOperation TypeOperation = toNone;
  std::string ActionType;
  int64_t NumCheck = 0;
  double Sum = 0;
  TDateTime UseDate{};
  std::string Token;
  std::string NumFp;
  std::optional<bool> IsOffline;
};

}  // namespace common
