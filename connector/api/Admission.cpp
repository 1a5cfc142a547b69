/*
 * Keys every call by the trimmed register number. The one-request-at-a-time guard is delegated to
 * the busy table, while the time of each register's last long-offline warning is kept here under
 * FLock.
 */
#include "connector/api/Admission.h"

#include "common/Numbers.h"

namespace rivonex::api {

using namespace common;

namespace {

// The register a number names: blanks around it do not make another register.
std::string RegisterKey(std::string_view AFPNum) { return std::string(Trim(AFPNum)); }

}  // namespace

bool TAdmission::TryAdmit(const std::string& AFPNum, TDateTime ANow) {
  return FPRequestList.TryMark(RegisterKey(AFPNum), ANow);
}

void TAdmission::Release(const std::string& AFPNum) { FPRequestList.Unmark(RegisterKey(AFPNum)); }

std::optional<int64_t> TAdmission::LongOfflineWarning(const std::string& AFPNum, std::optional<TDateTime> AOfflineStart,
                                                      TDateTime ANow) {
  // A shift offline from 08:00 first earns a warning at 22:00 (840 minutes, returning 14 hours),
  // which is recorded; the next comes at 12:00 the following day.
  if (!AOfflineStart || MinutesBetween(*AOfflineStart, ANow) < kLongOfflineMinutes) return std::nullopt;
  std::lock_guard Guard(FLock);
  auto [It, Inserted] = FWarningOfflineMode.try_emplace(RegisterKey(AFPNum), ANow);
  if (!Inserted) {
    if (MinutesBetween(It->second, ANow) < kLongOfflineMinutes) return std::nullopt;
    It->second = ANow;
  }
  return HoursBetween(*AOfflineStart, ANow);
}

}  // namespace rivonex::api
