// Per-register parameters and the settings common to all registers, kept in E_SETTING.

#include <algorithm>

#include "common/Numbers.h"
#include "common/ParamList.h"
#include "connector/store/TDBConnect.h"
#include "connector/store/TParam.h"

namespace rivonex::store {

using namespace common;

namespace TParam {

namespace {

// Used both when no row exists and when the stored name is empty (see GetAppName).
constexpr const char* kDefaultAppName = "<Belvakt>";
// Upper bound for GetCountOffCheck; a stored 5000 reads as 2000.
constexpr int kMaxCountOffCheck = 2000;

// Register row, else the "ALL" row, else the default.
std::string ReadShared(const std::string& AFPNum, const std::string& AName, const std::string& ADefault) {
  return TDBConnect::GetSetting(AFPNum, AName, ADefault, false);
}
// Register row only.
std::string ReadOwn(const std::string& AFPNum, const std::string& AName, const std::string& ADefault) {
  return TDBConnect::GetSetting(AFPNum, AName, ADefault, true);
}
void Write(const std::string& AFPNum, const std::string& AName, const std::string& AValue) {
  TDBConnect::SaveSetting(AFPNum, AName, AValue);
}

// Only the exact text "1" is true. A register without its own row takes the value of the "ALL"
// row, and a missing value reads "0", which is false.
bool ReadFlag(const std::string& AFPNum, const std::string& AName) { return ReadShared(AFPNum, AName, "0") == "1"; }
// Writes "1" or "0", the only spellings ReadFlag distinguishes, under the register number as
// given.
void WriteFlag(const std::string& AFPNum, const std::string& AName, bool AValue) {
  Write(AFPNum, AName, AValue ? "1" : "0");
}

}  // namespace

std::string GetAppName(const std::string& AFPNum) {
  const std::string Name = ReadShared(AFPNum, "APP_NAME", kDefaultAppName);
  // ReadShared already returns the default when no row exists; this check also replaces a stored
  // empty name.
  return Name.empty() ? kDefaultAppName : Name;
}
void SetAppName(const std::string& AFPNum, const std::string& AValue) { Write(AFPNum, "APP_NAME", AValue); }

bool GetIgnCheckSum(const std::string& AFPNum) { return ReadFlag(AFPNum, "IGN_CHECK_SUM"); }
void SetIgnCheckSum(const std::string& AFPNum, bool AValue) { WriteFlag(AFPNum, "IGN_CHECK_SUM", AValue); }

bool GetIgnOffDeadline(const std::string& AFPNum) { return ReadFlag(AFPNum, "IGN_OF_DEADLINE"); }
void SetIgnOffDeadline(const std::string& AFPNum, bool AValue) { WriteFlag(AFPNum, "IGN_OF_DEADLINE", AValue); }

bool GetBlockKassa(const std::string& AFPNum) { return ReadFlag(AFPNum, "BLOCK_KASSA"); }
void SetBlockKassa(const std::string& AFPNum, bool AValue) { WriteFlag(AFPNum, "BLOCK_KASSA", AValue); }

bool GetSaveCashInBox(const std::string& AFPNum) { return ReadFlag(AFPNum, "save_cash_in_box"); }
void SetSaveCashInBox(const std::string& AFPNum, bool AValue) { WriteFlag(AFPNum, "save_cash_in_box", AValue); }

// The cash sum is read from the register's own row with no "ALL" fallback, and written with two
// decimals by FormatFixed2.
double GetSumCashInBox(const std::string& AFPNum) { return TextToFloat(ReadOwn(AFPNum, "sum_cash_in_box", "0")); }
void SetSumCashInBox(const std::string& AFPNum, double AValue) {
  Write(AFPNum, "sum_cash_in_box", FormatFixed2(AValue));
}

// The Z number is read from the register's own row only; text that will not convert makes
// TextToInt throw to the caller.
int64_t GetLastNumZ(const std::string& AFPNum) { return TextToInt(ReadOwn(AFPNum, "last_z_num", "0")); }
void SetLastNumZ(const std::string& AFPNum, int64_t AValue) { Write(AFPNum, "last_z_num", std::to_string(AValue)); }

std::string GetTimeScheduleZ(const std::string& AFPNum) { return ReadOwn(AFPNum, "schedule_time_z", ""); }
void SetTimeScheduleZ(const std::string& AFPNum, const std::string& AValue) {
  Write(AFPNum, "schedule_time_z", AValue);
}

std::optional<TDateTime> GetStartOfflineSession(const std::string& AFPNum) {
  const std::string Text = ReadOwn(AFPNum, "START_OFFLINE_SESSION", "");
  // Empty text means no offline session. SetStartOfflineSession writes an empty string for
  // nullopt, so clearing round-trips to nullopt.
  if (Text.empty()) return std::nullopt;
  return ParseLocalDateTime(Text);
}
void SetStartOfflineSession(const std::string& AFPNum, std::optional<TDateTime> AValue) {
  Write(AFPNum, "START_OFFLINE_SESSION", AValue ? DateTimeText(*AValue) : std::string());
}

int GetCountOffCheck(const std::string& AFPNum) {
  // This reads through the "ALL" fallback with a default of 600, then caps the result at
  // kMaxCountOffCheck. There is no lower bound.
  return static_cast<int>(
      std::min<long long>(TextToInt(ReadShared(AFPNum, "offline_codes_count", "600")), kMaxCountOffCheck));
}
void SetCountOffCheck(const std::string& AFPNum, int AValue) {
  Write(AFPNum, "offline_codes_count", std::to_string(AValue));
}

bool GetOffModePriority() {
  // Read only from the "ALL" row with no default row lookup. The value is true only for "true" in
  // any letter case.
  return SameTextAscii(ReadOwn(TDBConnect::kAllFPNum, "OFF_MODE_PRIORITY", "false"), "true");
}
void SetOffModePriority(bool AValue) { Write(TDBConnect::kAllFPNum, "OFF_MODE_PRIORITY", AValue ? "true" : "false"); }

// Writes TEST=test on the "ALL" row.
void SetTest() { Write(TDBConnect::kAllFPNum, "TEST", "test"); }

}  // namespace TParam

}  // namespace rivonex::store
