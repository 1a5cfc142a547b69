// Named settings per register with the "ALL" fallback, and the register parameters built on them.

#include <gmock/gmock.h>

#include "common/Encoding.h"
#include "common/Numbers.h"
#include "connector/store/DbQuery.h"
#include "connector/store/TDBConnect.h"
#include "connector/store/TParam.h"
#include "connector/store/tests/StoreTestEnv.h"

using namespace rivonex::store;
using namespace common;

namespace {

using namespace TDBConnect;

constexpr const char* kFP = "4000000001";

class StoreSettings : public StoreDbFixture {
 protected:
  // Reads the raw VALUE column, which holds base64, bypassing GetSetting's decoding.
  std::string StoredValue(const std::string& AFPNum, const std::string& AName) {
    return DbSelectText("SELECT VALUE FROM E_SETTING WHERE FP_NUM = ?1 AND NAME = ?2", {AFPNum, AName});
  }
};

TEST_F(StoreSettings, GetSettingFallsBackToAllUnlessOnlyTheRegisterIsAsked) {
  struct TCase {
    const char* Name;
    const char* Own;  // null: no row of the register
    const char* All;  // null: no "ALL" row
    bool OnlyByFpNum;
    std::string Expected;
  };
  // The default is returned as given: not base64, so decoding it would raise.
  const std::string Default = "@default@";
  // An own row wins even when empty; with OnlyByFpNum true the "ALL" row is ignored and the
  // default comes back.
  const TCase Cases[] = {
      {"both", "own", "all", false, "own"},
      {"only all", nullptr, "all", false, "all"},
      {"only all, own only", nullptr, "all", true, Default},
      {"neither", nullptr, nullptr, false, Default},
      {"own empty", "", "all", false, ""},
  };
  // Each case uses its own name as the setting name, so rows saved by earlier cases do not affect
  // later ones.
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    if (Case.Own) SaveSetting(kFP, Case.Name, Case.Own);
    if (Case.All) SaveSetting(kAllFPNum, Case.Name, Case.All);
    EXPECT_EQ(GetSetting(kFP, Case.Name, Default, Case.OnlyByFpNum), Case.Expected);
  }
}

TEST_F(StoreSettings, SaveSettingReplacesTheValueAndStoresItAsBase64) {
  const std::string Value = "Рядок 1\r\nрядок 2 = 'x'";
  // Saving a name again replaces its row rather than adding one, and a value with CRLF and quotes
  // comes back unchanged through base64.
  SaveSetting(kFP, "NOTE", "first");
  SaveSetting(kFP, "NOTE", Value);
  EXPECT_EQ(CountRows("E_SETTING"), 1);
  EXPECT_EQ(StoredValue(kFP, "NOTE"), Base64Text(Value));
  EXPECT_EQ(GetSetting(kFP, "NOTE", "", true), Value);
}

// Only registers with a nonempty schedule are listed, as "register=time" lines joined by CRLF in
// register order; an empty schedule is left out.
TEST_F(StoreSettings, RegistersWithAScheduledZReport) {
  TParam::SetTimeScheduleZ("4000000002", "9:05");
  TParam::SetTimeScheduleZ(kFP, "21:30");
  TParam::SetTimeScheduleZ("4000000003", "");
  const TParamList List = GetListFPWithAutoZ();
  EXPECT_EQ(List.Text(), "4000000001=21:30\r\n4000000002=9:05");
  // ClearSettings removes the register's rows, its schedule included.
  ClearSettings(kFP);
  EXPECT_EQ(GetListFPWithAutoZ().Text(), "4000000002=9:05");
}

// Only a stored "1" reads true: a register's own "true" reads false and, as its own row, also
// hides the "ALL" value "1"; the setters write "1" or "0".
TEST_F(StoreSettings, FlagsAreTrueOnlyForOneAndFallBackToAll) {
  struct TFlag {
    const char* Name;
    bool (*Get)(const std::string&);
    void (*Set)(const std::string&, bool);
  };
  const TFlag Flags[] = {
      {"IGN_CHECK_SUM", TParam::GetIgnCheckSum, TParam::SetIgnCheckSum},
      {"IGN_OF_DEADLINE", TParam::GetIgnOffDeadline, TParam::SetIgnOffDeadline},
      {"BLOCK_KASSA", TParam::GetBlockKassa, TParam::SetBlockKassa},
      {"save_cash_in_box", TParam::GetSaveCashInBox, TParam::SetSaveCashInBox},
  };
  for (const TFlag& Flag : Flags) {
    SCOPED_TRACE(Flag.Name);
    EXPECT_FALSE(Flag.Get(kFP));
    SaveSetting(kAllFPNum, Flag.Name, "1");
    EXPECT_TRUE(Flag.Get(kFP));
    SaveSetting(kFP, Flag.Name, "true");
    EXPECT_FALSE(Flag.Get(kFP));
    Flag.Set(kFP, true);
    EXPECT_EQ(StoredValue(kFP, Flag.Name), Base64Text("1"));
    EXPECT_TRUE(Flag.Get(kFP));
    Flag.Set(kFP, false);
    EXPECT_EQ(StoredValue(kFP, Flag.Name), Base64Text("0"));
    EXPECT_FALSE(Flag.Get(kFP));
  }
}

// The default is 600, an "ALL" value of 800 applies, 5000 is capped at 2000, and a value that is
// not a number raises EConvertError.
TEST_F(StoreSettings, CountOffCheckIsCappedAndFallsBackToAll) {
  EXPECT_EQ(TParam::GetCountOffCheck(kFP), 600);
  SaveSetting(kAllFPNum, "offline_codes_count", "800");
  EXPECT_EQ(TParam::GetCountOffCheck(kFP), 800);
  TParam::SetCountOffCheck(kFP, 5000);
  EXPECT_EQ(TParam::GetCountOffCheck(kFP), 2000);
  SaveSetting(kFP, "offline_codes_count", "many");
  EXPECT_THROW(TParam::GetCountOffCheck(kFP), EConvertError);
}

// The default applies both when nothing is stored and when the register's value is empty; that
// empty own row also hides the "ALL" name.
TEST_F(StoreSettings, AppNameHasItsDefaultAlsoWhenStoredEmpty) {
  EXPECT_EQ(TParam::GetAppName(kFP), "<Belvakt>");
  TParam::SetAppName(kAllFPNum, "Хмарна каса");
  EXPECT_EQ(TParam::GetAppName(kFP), "Хмарна каса");
  TParam::SetAppName(kFP, "");
  EXPECT_EQ(TParam::GetAppName(kFP), "<Belvakt>");
}

// The "ALL" value 99 is ignored; the value is written with two decimals by FormatFixed2, and a
// decimal comma is read too.
TEST_F(StoreSettings, SumCashInBoxIsTwoDecimalsOfTheRegisterOnly) {
  SaveSetting(kAllFPNum, "sum_cash_in_box", "99");
  EXPECT_EQ(TParam::GetSumCashInBox(kFP), 0);
  TParam::SetSumCashInBox(kFP, 1234.5);
  EXPECT_EQ(GetSetting(kFP, "sum_cash_in_box", "", true), FormatFixed2(1234.5));
  EXPECT_DOUBLE_EQ(TParam::GetSumCashInBox(kFP), 1234.5);
  SaveSetting(kFP, "sum_cash_in_box", "7,25");
  EXPECT_DOUBLE_EQ(TParam::GetSumCashInBox(kFP), 7.25);
}

// This value is register-only too; 9000000000 exceeds 32 bits and still round-trips, so it is
// stored as a 64-bit value.
TEST_F(StoreSettings, LastNumZIsARegisterInteger) {
  SaveSetting(kAllFPNum, "last_z_num", "5");
  EXPECT_EQ(TParam::GetLastNumZ(kFP), 0);
  TParam::SetLastNumZ(kFP, 9000000000LL);
  EXPECT_EQ(TParam::GetLastNumZ(kFP), 9000000000LL);
  SaveSetting(kFP, "last_z_num", "x");
  EXPECT_THROW(TParam::GetLastNumZ(kFP), EConvertError);
}

// The start is stored as "dd.mm.yyyy hh:mm:ss"; clearing writes an empty value (the row stays, so
// "?" is not returned), which reads back as no value.
TEST_F(StoreSettings, StartOfflineSessionRoundTripsAndClearsToNull) {
  EXPECT_FALSE(TParam::GetStartOfflineSession(kFP).has_value());
  const TDateTime Start = ParseLocalDateTime("03.02.2026 07:08:09");
  TParam::SetStartOfflineSession(kFP, Start);
  EXPECT_EQ(GetSetting(kFP, "START_OFFLINE_SESSION", "", true), "03.02.2026 07:08:09");
  EXPECT_EQ(TParam::GetStartOfflineSession(kFP), Start);
  TParam::SetStartOfflineSession(kFP, std::nullopt);
  EXPECT_EQ(GetSetting(kFP, "START_OFFLINE_SESSION", "?", true), "");
  EXPECT_FALSE(TParam::GetStartOfflineSession(kFP).has_value());
}

// These settings take no register argument and use the "ALL" row; this flag is written as "true"
// and read without regard to case, unlike the "1" flags.
TEST_F(StoreSettings, CommonSettingsLiveInTheAllRow) {
  EXPECT_FALSE(TParam::GetOffModePriority());
  TParam::SetOffModePriority(true);
  EXPECT_EQ(GetSetting(kAllFPNum, "OFF_MODE_PRIORITY", "", true), "true");
  EXPECT_TRUE(TParam::GetOffModePriority());
  SaveSetting(kAllFPNum, "OFF_MODE_PRIORITY", "TRUE");
  EXPECT_TRUE(TParam::GetOffModePriority());
  TParam::SetOffModePriority(false);
  EXPECT_FALSE(TParam::GetOffModePriority());
  TParam::SetTest();
  EXPECT_EQ(GetSetting(kAllFPNum, "TEST", "", true), "test");
}

}  // namespace
