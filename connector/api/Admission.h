#pragma once
// Per-register admission of requests: one request per register at a time, and the spaced
// warning about an offline shift that has lasted too long. A register is its number without the
// blanks around it (" 4000" and "4000" are one register). Safe for concurrent use.

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "common/BusyTable.h"
#include "common/DateTime.h"

namespace rivonex::api {

using common::TDateTime;

class TAdmission {
public:
  // A register's earlier request blocks a new one for this long at most.
  static constexpr int64_t kBusySeconds = 60;
  // Age of an offline shift that earns a warning, and the spacing of the warnings.
  static constexpr int64_t kLongOfflineMinutes = 840;

  // Records ANow for the register unless a request for it began less than 60 whole seconds ago.
  bool TryAdmit(const std::string& AFPNum, TDateTime ANow);
  void Release(const std::string& AFPNum);

  // Whole hours of the offline shift when a warning is due now (and records it), else nothing.
  std::optional<int64_t> LongOfflineWarning(const std::string& AFPNum, std::optional<TDateTime> AOfflineStart,
                                            TDateTime ANow);

private:
  common::TBusyTable FPRequestList{std::chrono::seconds(kBusySeconds)};
  std::mutex FLock;  // FWarningOfflineMode
  std::map<std::string, TDateTime> FWarningOfflineMode;
};

}  // namespace rivonex::api
