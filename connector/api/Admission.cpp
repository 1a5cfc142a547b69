#include "connector/api/Admission.h"

namespace rivonex::api {

using namespace common;

bool TAdmission::TryAdmit(const std::string& AFPNum, TDateTime ANow) {
  std::lock_guard Guard(FLock);
  auto [It, Inserted] = FPRequestList.try_emplace(AFPNum, ANow);
  if (!Inserted) {
    if (SecondsBetween(It->second, ANow) < kBusySeconds) return false;
    It->second = ANow;
  }
  return true;
}

void TAdmission::Release(const std::string& AFPNum) {
  std::lock_guard Guard(FLock);
  FPRequestList.erase(AFPNum);
}

std::optional<int64_t> TAdmission::LongOfflineWarning(const std::string& AFPNum, std::optional<TDateTime> AOfflineStart,
                                                      TDateTime ANow) {
  if (!AOfflineStart || MinutesBetween(*AOfflineStart, ANow) < kLongOfflineMinutes) return std::nullopt;
  std::lock_guard Guard(FLock);
  auto [It, Inserted] = FWarningOfflineMode.try_emplace(AFPNum, ANow);
  if (!Inserted) {
    if (MinutesBetween(It->second, ANow) < kLongOfflineMinutes) return std::nullopt;
    It->second = ANow;
  }
  return HoursBetween(*AOfflineStart, ANow);
}

}  // namespace rivonex::api
