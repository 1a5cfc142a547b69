// Operations of the current shift: recording, duplicate detection, cash in the box and totals.

#include <gmock/gmock.h>

#include "common/CloudAnswer.h"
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

// Every request built below carries this register number, so all operations of a test land on one
// register and lookups by it see them all.
constexpr const char* kFP = "4000000001";

// A sale or return with a cash and a card payment (a zero amount leaves the payment out).
TParamList Sale(const std::string& ALocal, const std::string& AAction, const std::string& ATotal, double ACash,
                double ACard = 0) {
  TParamList Params{{"num_fiscal", kFP},
                    {"api_token", "tok"},
                    {"local_number", ALocal},
                    {"action_type", AAction},
                    {"total_sum", ATotal}};
  // Index advances only for a payment that is kept, so a card-only sale numbers its card payment
  // payments[0] and the list has no gap.
  int Index = 0;
  for (const auto& [Name, Code, Sum] : {std::tuple{"Готівка", "0", ACash}, std::tuple{"Картка", "1", ACard}}) {
    if (Sum == 0) continue;
    const std::string Prefix = "payments[" + std::to_string(Index++) + "]";
    Params.Add(Prefix + "[name]", Name);
    Params.Add(Prefix + "[code]", Code);
    // std::to_string writes six decimals, so a cash payment of 100 is sent as "100.000000".
    Params.Add(Prefix + "[sum]", std::to_string(Sum));
  }
  return Params;
}

TParamList Service(const std::string& ALocal, const std::string& AAction, const std::string& ASum) {
  return TParamList{
      {"num_fiscal", kFP}, {"api_token", "tok"}, {"local_number", ALocal}, {"action_type", AAction}, {"sum", ASum}};
}

using StoreSales = StoreDbFixture;

// Table of CashDelta results: a return negates the cash part, a card part never counts, and
// service output and withdrawal count as cash leaving the box.
TEST(StoreCashDelta, CashPartOfEachOperation) {
  // Twelve cash payments of 1 each, yet 11 is expected, because CashDelta reads payments[0] to
  // payments[10] only.
  TParamList ManyPayments{{"action_type", "Z_SALE"}};
  for (int I = 0; I < 12; ++I) {
    const std::string Prefix = "payments[" + std::to_string(I) + "]";
    ManyPayments.Add(Prefix + "[name]", "Готівка");
    ManyPayments.Add(Prefix + "[code]", "0");
    ManyPayments.Add(Prefix + "[sum]", "1");
  }
  // The card payment is skipped, "10,5" with a decimal comma counts as 10.5, and the blank name at
  // index 2 ends the list, so the 1000 at index 3 never counts.
  const TParamList StopsAtEmptyName{
      {"action_type", "Z_SALE"},    {"payments[0][name]", "Картка"},  {"payments[0][code]", "1"},
      {"payments[0][sum]", "50"},   {"payments[1][name]", "Готівка"}, {"payments[1][code]", "0"},
      {"payments[1][sum]", "10,5"}, {"payments[2][name]", " "},       {"payments[2][code]", "0"},
      {"payments[2][sum]", "99"},   {"payments[3][name]", "Готівка"}, {"payments[3][code]", "0"},
      {"payments[3][sum]", "1000"}};
  // Only a code of exactly "0" marks cash; "00" gives 0 even though the name is the cash one.
  const TParamList CodeNotExactlyZero{{"action_type", "Z_SALE"},
                                      {"payments[0][name]", "Готівка"},
                                      {"payments[0][code]", "00"},
                                      {"payments[0][sum]", "5"}};
  struct TCase {
    const char* Name;
    TParamList Params;
    TTypeOperation Type;
    double Expected;
  };
  // Action types match regardless of case ("service_input", "return"), and a shift opening moves
  // no cash even with a sum of 30.
  const TCase Cases[] = {
      {"sale, cash 100 and card 50", Sale("1", "Z_SALE", "150", 100, 50), toSale, 100},
      {"return, cash 100 and card 50", Sale("1", "return", "150", 100, 50), toSale, -100},
      {"card only", Sale("1", "Z_SALE", "150", 0, 150), toSale, 0},
      {"payments end at the first empty name", StopsAtEmptyName, toSale, 10.5},
      {"at most 11 payments", ManyPayments, toSale, 11},
      {"cash code is exactly 0", CodeNotExactlyZero, toSale, 0},
      {"service input", Service("1", "service_input", "20.5"), toServiceInOut, 20.5},
      {"service output", Service("1", "SERVICE_OUTPUT", "20.5"), toServiceInOut, -20.5},
      {"cash withdrawal", Service("1", "CASH_WITHDRAWAL", "30"), toCashWithdrawal, -30},
      {"shift opening", Service("1", "OPEN_SHIFT", "30"), toSession, 0},
  };
  for (const TCase& Case : Cases) EXPECT_DOUBLE_EQ(CashDelta(Case.Params, Case.Type), Case.Expected) << Case.Name;
}

// The row keeps the answer and the full request base64-encoded, the local number as an integer,
// and only the cash part (100 of the 150 total here) in SUM_CASH.
TEST_F(StoreSales, AddSaleRecordsTheOperation) {
  const TParamList Params = Sale("12", "Z_SALE", "150", 100, 50);
  AddSale(R"({"ORDERNUM":"A1"})", Params, toSale);
  const TDbRows Rows = GetSaleChecks(kFP, true);
  ASSERT_EQ(Rows.size(), 1u);
  const TDbRow& Row = Rows[0];
  EXPECT_EQ(Row.Text("API_TOKEN"), "tok");
  EXPECT_EQ(Row.Text("ANSWER"), Base64Text(R"({"ORDERNUM":"A1"})"));
  EXPECT_EQ(Row.Text("DATA"), Base64Text(Params.Text()));
  EXPECT_EQ(Row.Int("LOCAL_NUMBER"), 12);
  EXPECT_DOUBLE_EQ(Row.Float("SUM_CASH"), 100);
  EXPECT_EQ(Row.Int("Type"), toSale);
  EXPECT_EQ(Row.Text("ACTION_TYPE"), "Z_SALE");
  // DATE is the record time in Unix seconds; a minute of slack keeps a slow run from failing.
  EXPECT_GE(Row.Int("DATE"), NowUnix() - 60);

  // A second sale with local number 12 on the same register is refused by the unique key on
  // LOCAL_NUMBER, FP_NUM and Type.
  EXPECT_THROW(AddSale("{}", Sale("12", "Z_SALE", "1", 1), toSale), std::exception);
  AddSale("{}", Service("12", "OPEN_SHIFT", ""), toSession);
  // The shift opening also carries local number 12, but it is stored under Type 3 with
  // LOCAL_NUMBER 0, so it does not clash with the sale.
  EXPECT_EQ(DbSelectInt("SELECT LOCAL_NUMBER FROM E_SALE WHERE Type = 3"), 0);
  EXPECT_EQ(GetSaleChecks(kFP, false).size(), 1u);
  EXPECT_EQ(GetCountCheckForCurrrentSession(kFP), 2);
}

// AddLocalNumber journals a request under a GUID; CompleteOperation writes the E_SALE row and
// deletes that journal entry together, or does neither.
TEST_F(StoreSales, CompletingAnOperationRecordsItAndDropsItsJournalEntryOrDoesNeither) {
  const TParamList First = Sale("7", "Z_SALE", "10", 10);
  AddLocalNumber(First, "{A}");
  CompleteOperation(R"({"ORDERNUM":"A7"})", First, toSale, "{A}");
  EXPECT_EQ(CountRows("E_SALE", "LOCAL_NUMBER = 7"), 1);
  EXPECT_EQ(CountRows("E_LOCAL_NUMBER"), 0);

  // The same local number again: the record is refused, so the journal entry stays for recovery.
  AddLocalNumber(First, "{B}");
  EXPECT_THROW(CompleteOperation("{}", First, toSale, "{B}"), std::exception);
  EXPECT_EQ(CountRows("E_SALE"), 1);
  EXPECT_EQ(CountRows("E_LOCAL_NUMBER", "GUID = '{B}'"), 1);

  // Nothing to record (an operation that is no check), only the journal entry to drop.
  CompleteOperation("{}", First, toNone, "{B}");
  // toNone records no row even though First's number 7 is already stored, so no duplicate error
  // arises and only the journal entry goes.
  EXPECT_EQ(CountRows("E_SALE"), 1);
  EXPECT_EQ(CountRows("E_LOCAL_NUMBER"), 0);
}

// ExistsCheck looks a record up by register, local number and operation type, then compares action
// type and sum: a match returns the stored answer, and a difference returns a warning conflict.
TEST_F(StoreSales, ExistsCheckTellsDuplicatesFromConflicts) {
  AddSale(R"({"ORDERNUM":"A1"})", Sale("5", "Z_SALE", "150.00", 150), toSale);
  AddSale(R"({"ORDERNUM":"S1"})", Service("6", "SERVICE_INPUT", "20"), toServiceInOut);
  struct TCase {
    const char* Name;
    TParamList Params;
    TTypeOperation Type;
    bool Found;
    bool Duplicate;  // answered with the stored answer and DUPLICATE=1
    std::string Answer;  // the stored answer, or the conflict's message JSON
  };
  // "150.0000005" against the stored "150.00" differs by 5e-7 and still counts as the same sum,
  // while "150.01" does not; "20,00" equals 20; a service check reusing sale number 5 is not
  // found, since the type is part of the lookup.
  const TCase Cases[] = {
      {"same sale, sum within tolerance", Sale("5", "z_sale", "150.0000005", 150), toSale, true, true,
       R"({"ORDERNUM":"A1"})"},
      {"same sale, other sum", Sale("5", "Z_SALE", "150.01", 150), toSale, true, false,
       MakeMessageJson("Чек з локальним номером \"5\" вже існує. Сума відрізняється", tmWarning)},
      {"return with a sale's number", Sale("5", "RETURN", "150", 150), toSale, true, false,
       MakeMessageJson("Чек з локальним номером \"5\" вже існує. Відрізняється тип (повернення/реалізація)",
                       tmWarning)},
      {"new sale", Sale("7", "Z_SALE", "150", 150), toSale, false, false, ""},
      {"same service check", Service("6", "SERVICE_INPUT", "20,00"), toServiceInOut, true, true,
       R"({"ORDERNUM":"S1"})"},
      {"service check, other sum", Service("6", "SERVICE_INPUT", "21"), toServiceInOut, true, false,
       MakeMessageJson("Службовий чек з локальним номером \"6\" вже існує. Сума відрізняється", tmWarning)},
      {"service check with a sale's number", Service("5", "SERVICE_INPUT", "150"), toServiceInOut, false, false, ""},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TParamList Params = Case.Params;
    Params.Add("DUPLICATE", "0");  // whatever came with the request must not hide the verdict
    const std::optional<TRecordedCheck> Found = ExistsCheck(Params, Case.Type);
    ASSERT_EQ(Found.has_value(), Case.Found);
    if (Found) {
      // A conflict is present exactly when the record is no plain duplicate, and its message
      // wrapped by MakeMessageJson must equal the case's warning JSON.
      EXPECT_EQ(Found->Conflict.has_value(), !Case.Duplicate);
      EXPECT_EQ(Found->Conflict ? MakeMessageJson(*Found->Conflict) : Found->Answer, Case.Answer);
    }
    EXPECT_EQ(Params.Value("DUPLICATE"), Case.Duplicate ? "1" : "0");
  }
  // The same sale on another register is not found, so the register number is part of the lookup.
  TParamList OtherRegister = Sale("5", "Z_SALE", "150", 150);
  OtherRegister.Set("num_fiscal", "4000000002");
  EXPECT_FALSE(ExistsCheck(OtherRegister, toSale));
}

// Running total of the cash parts: -100, then +100.1 (the 30 on card ignored) to 0.1, +20.5 and
// +0.7 to 21.3, -5.25 to 16.05, -10 to 6.05.
TEST_F(StoreSales, CashInTheBoxAndServiceTotals) {
  AddSale("{}", Sale("1", "RETURN", "100", 100), toSale);
  EXPECT_DOUBLE_EQ(CurrentSumInBox(kFP), -100);
  AddSale("{}", Sale("2", "Z_SALE", "130.10", 100.1, 30), toSale);
  AddSale("{}", Service("3", "SERVICE_INPUT", "20.5"), toServiceInOut);
  AddSale("{}", Service("4", "SERVICE_INPUT", "0.7"), toServiceInOut);
  AddSale("{}", Service("5", "SERVICE_OUTPUT", "5.25"), toServiceInOut);
  AddSale("{}", Service("6", "CASH_WITHDRAWAL", "10"), toCashWithdrawal);
  EXPECT_DOUBLE_EQ(CurrentSumInBox(kFP), 6.05);
  EXPECT_DOUBLE_EQ(CurrentSumInBox("4000000002"), 0);
  // GetSumService adds the "sum" fields of one action type without sign: inputs 20.5 + 0.7 = 21.2,
  // and output and withdrawal come back positive.
  EXPECT_DOUBLE_EQ(GetSumService(kFP, "SERVICE_INPUT"), 21.2);
  EXPECT_DOUBLE_EQ(GetSumService(kFP, "SERVICE_OUTPUT"), 5.25);
  EXPECT_DOUBLE_EQ(GetSumService(kFP, "CASH_WITHDRAWAL"), 10);
  // After ClearSales drops the register's rows the total is 0, so an empty set sums to zero.
  ClearSales(kFP);
  EXPECT_DOUBLE_EQ(GetSumService(kFP, "SERVICE_INPUT"), 0);
}

// GetSumCheck sums the totals of the sales with one action type and counts them; it also splits
// round_sum into a rounding-up total and a rounding-down total, both given as positive numbers.
TEST_F(StoreSales, SumCheckCountsTheSalesOfOneActionType) {
  TParamList First = Sale("1", "Z_SALE", "100", 100);
  First.Add("round_sum", "0.02");
  TParamList Second = Sale("2", "Z_SALE", "50.5", 50.5);
  Second.Add("round_sum", "-0.03");
  AddSale("{}", First, toSale);
  AddSale("{}", Second, toSale);
  AddSale("{}", Sale("3", "RETURN", "30", 30), toSale);
  AddSale("{}", Sale("4", "Z_SALE", "7", 7), toSale);
  Sql("UPDATE E_SALE SET ACTION_TYPE = NULL WHERE LOCAL_NUMBER = 4");  // recorded before ACTION_TYPE existed
  AddSale("{}", Service("5", "SERVICE_INPUT", "20"), toServiceInOut);

  std::vector<std::string> Seen;
  int Count = -1;
  double RoundUp = -1, RoundDown = -1;
  const double Sum = GetSumCheck(
      kFP, "Z_SALE", [&](const TParamList& ASale) { Seen.push_back(ASale.Value("local_number")); }, Count, RoundUp,
      RoundDown);
  // 100 + 50.5 + 7 = 157.5: the row with a NULL action type counts as Z_SALE, while the return and
  // the service input do not.
  EXPECT_DOUBLE_EQ(Sum, 157.5);
  EXPECT_EQ(Count, 3);
  EXPECT_DOUBLE_EQ(RoundUp, 0.02);
  EXPECT_DOUBLE_EQ(RoundDown, 0.03);
  EXPECT_EQ(Seen, (std::vector<std::string>{"1", "2", "4"}));

  Seen.clear();
  EXPECT_DOUBLE_EQ(GetSumCheck(
                       kFP, "RETURN", [&](const TParamList& ASale) { Seen.push_back(ASale.Value("local_number")); },
                       Count, RoundUp, RoundDown),
                   30);
  EXPECT_EQ(Count, 1);
  // The rounding outputs are recomputed on each call; had the first call's 0.02 and 0.03 carried
  // over, they would add up to 0.05, not 0.
  EXPECT_DOUBLE_EQ(RoundUp + RoundDown, 0);
  EXPECT_EQ(Seen, (std::vector<std::string>{"3"}));
}

// GetLocalLastCheck picks the non-shift record with the latest DATE and unpacks its stored answer
// into Check, Text and Pdf.
TEST_F(StoreSales, LocalLastCheckIsTheLatestNonShiftOperation) {
  TReservCheck Check;
  std::string Text = "x", Pdf = "x";
  EXPECT_FALSE(GetLocalLastCheck(kFP, Check, Text, Pdf));

  AddSale(R"({"ORDERNUM":"OLD"})", Sale("1", "Z_SALE", "1", 1), toSale);
  AddSale(R"({"ORDERNUM":"B7","ORDERDATE":"2026-02-03","ORDERTIME":"10:11:12","is_offline":true,)"
          R"("text_print":"dGV4dA==","pdf":null})",
          Sale("2", "RETURN", "99.90", 99.9), toSale);
  AddSale("{}", Service("0", "Z_REPORT", ""), toSession);
  // The Z report's DATE of 2000 is the latest, yet it is skipped as a shift record.
  Sql("UPDATE E_SALE SET DATE = 1000 WHERE LOCAL_NUMBER = 1; UPDATE E_SALE SET DATE = 900 WHERE LOCAL_NUMBER = 2;"
      "UPDATE E_SALE SET DATE = 2000 WHERE Type = 3");
  // Equal dates: the later record wins.
  Sql("UPDATE E_SALE SET DATE = 1000 WHERE LOCAL_NUMBER = 2");

  ASSERT_TRUE(GetLocalLastCheck(kFP, Check, Text, Pdf));
  // OffID comes from ORDERNUM, UseDate from ORDERDATE and ORDERTIME joined, and NumCheck from the
  // local number; Sum is positive although this is a return.
  EXPECT_EQ(Check.OffID, "B7");
  EXPECT_EQ(Check.IsOffline, true);
  EXPECT_EQ(Check.UseDate, ParseIsoDateTime("2026-02-03 10:11:12"));
  EXPECT_EQ(Check.TypeOperation, toSale);
  EXPECT_EQ(Check.ActionType, "RETURN");
  EXPECT_EQ(Check.NumCheck, 2);
  EXPECT_DOUBLE_EQ(Check.Sum, 99.9);
  EXPECT_EQ(Text, "dGV4dA==");
  EXPECT_EQ(Pdf, "");

  const TDbRows Last = LastSaleCheck(kFP);
  ASSERT_EQ(Last.size(), 1u);
  EXPECT_EQ(JsonField(Base64Decode(Last[0].Text("ANSWER")), "ORDERNUM"), "B7");
}

TEST_F(StoreSales, FirstAndLastOperationOfTheShift) {
  TDateTime Date{};
  EXPECT_FALSE(GetFirstLastCheckForCurrrentSession(true, kFP, Date));
  AddSale("{}", Service("0", "OPEN_SHIFT", ""), toSession);
  TParamList Later = Sale("1", "Z_SALE", "1", 1);
  Later.Set("api_token", "later-token");
  AddSale("{}", Later, toSale);
  Sql("UPDATE E_SALE SET DATE = 5000 WHERE Type = 3; UPDATE E_SALE SET DATE = 7000 WHERE Type = 2");
  ASSERT_TRUE(GetFirstLastCheckForCurrrentSession(true, kFP, Date));
  EXPECT_EQ(Date, UnixToLocal(5000));
  ASSERT_TRUE(GetFirstLastCheckForCurrrentSession(false, kFP, Date));
  EXPECT_EQ(Date, UnixToLocal(7000));
  // The token comes from the latest record, the sale, not from the shift opening made with "tok".
  EXPECT_EQ(GetTokenLastUserByFP(kFP), "later-token");
}

}  // namespace
