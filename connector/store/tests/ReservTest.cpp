// Fiscal numbers reserved for offline checks: storing, taking, state changes, look-ups, clean-up.

#include <gmock/gmock.h>

#include <set>
#include <thread>

#include "common/Encoding.h"
#include "common/Messages.h"
#include "common/Numbers.h"
#include "connector/store/DbQuery.h"
#include "connector/store/TDBConnect.h"
#include "connector/store/tests/StoreTestEnv.h"

using namespace rivonex::store;
using namespace common;

namespace {

using namespace TDBConnect;

// Two register numbers let each test check that work on one register leaves the other alone.
constexpr const char* kFP = "4000000001";
constexpr const char* kFP2 = "4000000002";

// For example, NumberList(100, 3) gives "[100,101,102]".
std::string NumberList(int AFirst, int ACount) {
  std::string Json = "[";
  for (int I = 0; I < ACount; ++I) Json += (I ? "," : "") + std::to_string(AFirst + I);
  return Json + "]";
}

class StoreReserv : public StoreDbFixture {
 protected:
  // Reads the STATE of one reserved number of a register.
  int64_t State(const std::string& ANum, const std::string& AFPNum = kFP) {
    return DbSelectInt("SELECT STATE FROM E_RESERV_NUM WHERE FP_NUM = ?1 AND NUM = ?2", {AFPNum, ANum});
  }
  // A number used by an offline check: state 2 with its parameter list, used at AUseDate.
  void UsedNumber(const std::string& ANum, TTypeOperation AType, int64_t AUseDate, const TParamList& AParams) {
    // Inserts a row directly in state 2 with CREATE_DATE 0. TYPE is the operation as an integer,
    // and DATA is the parameter text in Base64.
    DbExecute(
        "INSERT INTO E_RESERV_NUM (FP_NUM, NUM, CREATE_DATE, USE_DATE, TYPE, DATA, STATE) VALUES (?1, ?2, 0, ?3, ?4, "
        "?5, 2)",
        {kFP, ANum, AUseDate, int64_t{AType}, Base64Text(AParams.Text())});
  }
};

TEST_F(StoreReserv, SaveReservNumStoresNewNumbersAndKeepsKnownOnes) {
  // Numbers may come as JSON strings or plain numbers. Later, 1002 stays in progress, unlisted
  // free 1001 and 1003 go, and 1004 is added, leaving 2 rows. Text that is not a list is ignored,
  // and "[]" removes nothing.
  SaveReservNum(kFP, R"(["1001","1002",1003])");
  EXPECT_EQ(GetCountOffId(kFP), 3);
  ChangeStateForOffId(kFP, "1002", "", soProgress, toNone);
  SaveReservNum(kFP, "[1002,1004]");
  EXPECT_EQ(State("1002"), soProgress);  // already stored: the row is kept as it was
  EXPECT_EQ(CountRows("E_RESERV_NUM", "NUM = '1004'"), 1);
  for (const char* NotAList : {"", "{}", "1001", "not json"}) SaveReservNum(kFP, NotAList);
  SaveReservNum(kFP, "[]");
  EXPECT_EQ(CountRows("E_RESERV_NUM"), 2);
}

TEST_F(StoreReserv, SaveReservNumForgetsUnlistedNumbersThatAreNotInUse) {
  SaveReservNum(kFP, NumberList(1, 5));
  SaveReservNum(kFP2, NumberList(1, 2));
  ChangeStateForOffId(kFP, "2", "", soProgress, toNone);
  ChangeStateForOffId(kFP, "3", "ZGF0YQ==", soUse, toSale);
  ChangeStateForOffId(kFP, "4", "", soFree, toNone);
  // Free numbers missing from the new list (1 and 4) are dropped, and numbers in progress or used
  // (2 and 3) stay. 5 is kept and 6 is added, while kFP2's two rows are untouched.
  SaveReservNum(kFP, "[5,6]");
  std::set<std::string> Left;
  for (const TDbRow& Row : DbSelect("SELECT NUM FROM E_RESERV_NUM WHERE FP_NUM = ?1", {kFP}))
    Left.insert(Row.Text("NUM"));
  EXPECT_EQ(Left, (std::set<std::string>{"2", "3", "5", "6"}));
  EXPECT_EQ(CountRows("E_RESERV_NUM", "FP_NUM = '4000000002'"), 2);
}

TEST_F(StoreReserv, TheLastFiveNumbersAreKeptForGoingOffline) {
  struct TCase {
    int Free;
    bool IncludeReserv;
    bool Gets;
  };
  // An ordinary request needs more than five free numbers, so 6 succeeds and 5 is refused. Asking
  // for the reserve lets 5 succeed, and 0 is refused either way.
  const TCase Cases[] = {{6, false, true}, {5, false, false}, {5, true, true}, {0, false, false}, {0, true, false}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::to_string(Case.Free) + (Case.IncludeReserv ? " with reserve" : " ordinary"));
    ClearOffChecks(kFP);
    if (Case.Free) SaveReservNum(kFP, NumberList(100, Case.Free));
    const TRefusable<std::string> Taken = GetOfflineId(kFP, Case.IncludeReserv);
    if (Case.Gets) {
      ASSERT_TRUE(std::holds_alternative<std::string>(Taken));
      const std::string& Num = std::get<std::string>(Taken);
      ASSERT_FALSE(Num.empty());
      // The taken number moves to soProgress, and its USE_DATE is stamped with the current time.
      EXPECT_EQ(State(Num), soProgress);
      EXPECT_GE(DbSelectInt("SELECT USE_DATE FROM E_RESERV_NUM WHERE NUM = ?1", {Num}), NowUnix() - 60);
      EXPECT_EQ(GetCountOffId(kFP), Case.Free - 1);
    } else {
      ASSERT_TRUE(std::holds_alternative<TRefusal>(Taken));
      EXPECT_EQ(std::get<TRefusal>(Taken), (TRefusal{"Відсутні офлайн номера", tmError}));
      EXPECT_EQ(GetCountOffId(kFP), Case.Free);
    }
  }
}

// Eight threads drain 40 free numbers until refused. Exactly 35 are taken with no duplicate, and
// the last five stay free.
TEST_F(StoreReserv, ConcurrentOfflineChecksNeverShareANumber) {
  constexpr int kFree = 40;
  constexpr int kThreads = 8;
  SaveReservNum(kFP, NumberList(1, kFree));
  std::vector<std::vector<std::string>> Taken(kThreads);
  {
    std::vector<std::jthread> Threads;
    for (int T = 0; T < kThreads; ++T)
      Threads.emplace_back([&Taken, T] {
        // Each thread keeps taking until GetOfflineId returns a refusal.
        for (TRefusable<std::string> Num; std::holds_alternative<std::string>(Num = GetOfflineId(kFP, false));)
          Taken[T].push_back(std::get<std::string>(Num));
      });
  }
  std::multiset<std::string> All;
  for (const auto& Numbers : Taken) All.insert(Numbers.begin(), Numbers.end());
  EXPECT_EQ(All.size(), std::set<std::string>(All.begin(), All.end()).size()) << "a number was taken twice";
  EXPECT_EQ(All.size(), size_t{kFree - 5});
  EXPECT_EQ(GetCountOffId(kFP), 5);
}

TEST_F(StoreReserv, ChangeStateStampsUseDateOnlyWhenTakingOrUsing) {
  SaveReservNum(kFP, "[1,2]");
  ChangeStateForOffId(kFP, "1", "", soProgress, toNone);
  Sql("UPDATE E_RESERV_NUM SET USE_DATE = 1000");
  // Going back to soFree leaves USE_DATE at 1000. The later soUse stamps the current time, and the
  // second soUse with toNone leaves TYPE at toSale.
  ChangeStateForOffId(kFP, "1", "", soFree, toNone);
  TDbRow Row = GetDataByTable("E_RESERV_NUM", kFP)[0];
  EXPECT_EQ(Row.Int("USE_DATE"), 1000);
  EXPECT_EQ(Row.Int("TYPE"), toNone);
  ChangeStateForOffId(kFP, "1", "ZGF0YQ==", soUse, toSale);
  ChangeStateForOffId(kFP, "1", "ZGF0YQ==", soUse, toNone);
  Row = GetDataByTable("E_RESERV_NUM", kFP)[0];
  EXPECT_GE(Row.Int("USE_DATE"), NowUnix() - 60);
  EXPECT_EQ(Row.Int("TYPE"), toSale);
  EXPECT_EQ(Row.Text("DATA"), "ZGF0YQ==");
  EXPECT_EQ(Row.Int("STATE"), soUse);
}

TEST_F(StoreReserv, ClearOffIdDropsAbandonedAndFinishedNumbers) {
  const int64_t Current = NowUnix();
  SaveReservNum(kFP, NumberList(1, 6));
  SaveReservNum(kFP2, "[1]");
  // Of the rows in state 1, only the one idle over 300 seconds is dropped. A NULL USE_DATE or 100
  // seconds idle is kept, state 2 is kept however old, and state 3 is dropped. kFP2's matching row
  // is untouched.
  DbExecute("UPDATE E_RESERV_NUM SET STATE = 1, USE_DATE = ?1 WHERE NUM = '1'", {Current - 301});  // both registers
  DbExecute("UPDATE E_RESERV_NUM SET STATE = 1, USE_DATE = ?1 WHERE NUM = '2'", {Current - 100});
  Sql("UPDATE E_RESERV_NUM SET STATE = 1, USE_DATE = NULL WHERE NUM = '3'");
  DbExecute("UPDATE E_RESERV_NUM SET STATE = 2, USE_DATE = ?1 WHERE NUM = '4'", {Current - 9999});
  Sql("UPDATE E_RESERV_NUM SET STATE = 3 WHERE NUM = '5'");
  ClearOffId(kFP);
  std::set<std::string> Left;
  for (const TDbRow& Row : GetDataByTable("E_RESERV_NUM", kFP)) Left.insert(Row.Text("NUM"));
  EXPECT_EQ(Left, (std::set<std::string>{"2", "3", "4", "6"}));
  EXPECT_EQ(GetDataByTable("E_RESERV_NUM", kFP2).size(), 1u);
}

TEST_F(StoreReserv, FirstAndLastUndeliveredChecks) {
  TReservCheck Check;
  Check.OffID = "stale";
  // With no rows the call returns false and still resets the stale fields of Check.
  EXPECT_FALSE(GetFirstLastOffCheck(true, kFP, Check));
  EXPECT_EQ(Check.OffID, "");
  EXPECT_FALSE(Check.IsOffline.has_value());

  UsedNumber("501", toSale, 2000,
             TParamList{{"api_token", "tok"},
                        {"num_fiscal", kFP},
                        {"action_type", "Z_SALE"},
                        {"local_number", "17"},
                        {"total_sum", "150,50"}});
  UsedNumber("502", toServiceInOut, 3000,
             TParamList{{"action_type", "SERVICE_INPUT"}, {"sum", "20"}, {"local_number", "18"}});
  UsedNumber("503", toSend, 3000, TParamList{{"api_token", "tok"}, {"action_type", "SMS"}});
  UsedNumber("504", toSale, 1000, TParamList{});
  // 504 has the earliest date but state 3, so it is left out of every look-up below.
  Sql("UPDATE E_RESERV_NUM SET STATE = 3 WHERE NUM = '504'");

  // The earliest state-2 row is 501 at 2000, and its fields come from the decoded parameters.
  // "150,50" reads as 150.5.
  ASSERT_TRUE(GetFirstLastOffCheck(true, kFP, Check));
  EXPECT_EQ(Check.OffID, "501");
  EXPECT_EQ(Check.TypeOperation, toSale);
  EXPECT_EQ(Check.IsOffline, true);
  EXPECT_EQ(Check.UseDate, UnixToLocal(2000));
  EXPECT_EQ(Check.Token, "tok");
  EXPECT_EQ(Check.NumFp, kFP);
  EXPECT_EQ(Check.ActionType, "Z_SALE");
  EXPECT_EQ(Check.NumCheck, 17);
  EXPECT_DOUBLE_EQ(Check.Sum, 150.5);

  ASSERT_TRUE(GetFirstLastOffCheck(false, kFP, Check));
  // 502 and 503 share date 3000, and the higher ID wins. NumCheck is 0 because 503's parameters
  // have no local_number.
  EXPECT_EQ(Check.OffID, "-1");  // sending to the customer, the latest by ID among equal dates
  EXPECT_EQ(Check.TypeOperation, toSend);
  EXPECT_EQ(Check.NumCheck, 0);

  EXPECT_EQ(GetCountOffChecks(kFP), 3);
  std::vector<std::string> Order;
  for (const TDbRow& Row : GetOffChecks(kFP, false)) Order.push_back(Row.Text("NUM"));
  EXPECT_EQ(Order, (std::vector<std::string>{"501", "502", "503"}));
  // A toMode row appears only when the flag is true, which returns it alone.
  UsedNumber("505", toMode, 500, TParamList{});
  const TDbRows GoOffline = GetOffChecks(kFP, true);
  ASSERT_EQ(GoOffline.size(), 1u);
  EXPECT_EQ(GoOffline[0].Text("NUM"), "505");
}

TEST_F(StoreReserv, OrderDateTimeOfANumber) {
  UsedNumber("777", toServiceInOut, 1700000000, TParamList{});
  TReservCheck Check;
  // A number not found (778) resets Check.
  GetOderDateTime(kFP, "777", Check);
  EXPECT_EQ(Check.OffID, "777");
  EXPECT_EQ(Check.NumFp, kFP);
  EXPECT_EQ(Check.IsOffline, true);
  EXPECT_EQ(Check.UseDate, UnixToLocal(1700000000));
  EXPECT_EQ(Check.TypeOperation, toServiceInOut);
  GetOderDateTime(kFP, "778", Check);
  EXPECT_EQ(Check.OffID, "");
  EXPECT_FALSE(Check.IsOffline.has_value());
}

TEST_F(StoreReserv, OfflineSalesBetweenLocalDates) {
  const TDateTime Used = ParseLocalDateTime("15.03.2026 23:30:00");
  UsedNumber("1", toSale, LocalToUnix(Used), TParamList{});
  UsedNumber("2", toSend, LocalToUnix(ParseLocalDateTime("20.03.2026 10:00:00")), TParamList{});
  struct TCase {
    const char* From;
    const char* To;
    bool Expected;
  };
  // A date-only bound covers the whole day, so a sale at 23:30 matches that day. The toSend row
  // does not count as a sale, and a bound not in day.month.year form throws.
  const TCase Cases[] = {
      {"15.03.2026", "15.03.2026", true},
      {"14.03.2026 00:00:00", "15.03.2026 00:00:00", true},
      {"16.03.2026", "31.03.2026", false},
      {"01.03.2026", "14.03.2026", false},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(ExistsOffSale(kFP, Case.From, Case.To), Case.Expected) << Case.From << " - " << Case.To;
  EXPECT_THROW(ExistsOffSale(kFP, "2026-03-15", "15.03.2026"), EConvertError);
}

TEST_F(StoreReserv, RecoverFindsTheOfflineCheckOfALocalNumber) {
  const int64_t Used = LocalToUnix(ParseLocalDateTime("05.01.2026 08:09:10"));
  UsedNumber("900", toSale, Used, TParamList{{"local_number", "41"}});
  UsedNumber("901", toSale, Used, TParamList{{"local_number", "42"}});
  // A match needs the local number, the operation type and the exact use date. A different type,
  // one second later, or an unknown number all miss, and a match returns the reserved number as
  // OrderNum.
  EXPECT_FALSE(ExistsOffCheksForRecover(kFP, "42", toServiceInOut, Used));
  EXPECT_FALSE(ExistsOffCheksForRecover(kFP, "42", toSale, Used + 1));
  EXPECT_FALSE(ExistsOffCheksForRecover(kFP, "43", toSale, 0));
  const std::optional<TRecoveredCheck> Found = ExistsOffCheksForRecover(kFP, "42", toSale, Used);
  ASSERT_TRUE(Found);
  EXPECT_EQ(Found->LocalNumber, "42");
  EXPECT_EQ(Found->OrderNum, "901");
  EXPECT_EQ(DateTimeText(Found->UseDate), "05.01.2026 08:09:10");
}

}  // namespace
