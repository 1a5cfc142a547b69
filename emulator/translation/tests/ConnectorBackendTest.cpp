// The connector translation against a connector's API on loopback: the requests it posts, what it
// makes of the answers, its caches and LAST_NUM_CHECK, and what it logs and prints.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "common/Encoding.h"
#include "common/Errors.h"
#include "common/Numbers.h"
#include "common/ProcessContext.h"
#include "emulator/translation/ConnectorClient.h"
#include "emulator/translation/TConnectorBackend.h"
#include "emulator/translation/tests/Records.h"
#include "emulator/translation/tests/TranslationFakes.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace quedrin;
using namespace quedrintest;
using namespace std::chrono_literals;
using common::Base64Text;

// This is the token the fixture configures; TearDown checks that it appears in no trace line.
const std::string kToken = "secret-token-1";
// These are the fields every request body starts with, in this order, matching the fixture's
// settings.
const std::string kCommon = R"("num_fiscal":4000123456,"api_token":"secret-token-1","print_width":32,"no_pdf":true)";
// The common fields of a document that Quedrin numbers while LAST_NUM_CHECK is 7.
const std::string kDocument = kCommon + R"(,"open_shift":true,"local_number":8)";

// Each quoted token is replaced with "***", so the expected trace lines can be built from the
// request bodies the connector received.
std::string Masked(std::string AText) {
  const std::string Quoted = "\"" + kToken + "\"";
  for (std::size_t At = AText.find(Quoted); At != std::string::npos; At = AText.find(Quoted, At))
    AText.replace(At, Quoted.size(), "\"***\"");
  return AText;
}

// Receipts travel base64-encoded; the recording printer shows them decoded, as the "view"/"print"
// events show.
std::string Receipt(const std::string& AText) { return Base64Text(AText); }

class ConnectorBackend : public ::testing::Test {
 protected:
  ConnectorBackend() {
    FSettings.SetServer(FConnector.Server());
    FSettings.SetApiToken(kToken);
    FSettings.SetFpNum(4000123456);
    FSettings.SetPrintWidth(32);
    // With LAST_NUM_CHECK at 7, the first counted document is 8, which is the local_number in
    // kDocument.
    FSettings.SetLastNumCheck(7);
  }

  // The API token reaches no trace line in the clear, whatever the test did.
  void TearDown() override {
    // This runs after every test and checks each trace line, including those of refused or failing
    // operations.
    for (const std::string& Line : FHooks.Trace()) EXPECT_EQ(Line.find(kToken), std::string::npos) << Line;
  }

  // This is the AIndex-th request in the order the fake connector received it; at() throws when
  // there are fewer.
  std::string Body(std::size_t AIndex) const { return FConnector.Requests().at(AIndex).FBody; }
  // When the shift started, as the connector's X report writes it, AAgo before now.
  std::string StartedAgo(std::chrono::minutes AAgo) const { return common::DateTimeText(FClock.Now() - AAgo); }

  testsupport::TTempDir FDir;
  TFakeConnector FConnector;
  TSettings FSettings{FDir.Path()};
  TRecordingHooks FHooks;
  TRecordingPrinter FPrinter{FHooks};
  // The fixed clock is installed through the context scope, so the backend's Now() and StartedAgo
  // use the same time. Members are built in declaration order, so the directory, connector,
  // settings, hooks and context all exist before the backend.
  testsupport::TTestClock FClock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 14} + 10h};
  common::TProcessContext FContext{FClock, nullptr};
  common::TContextScope FContextScope{FContext};
  TConnectorBackend FBackend{FSettings, FPrinter, {"1.0.0.1", false}};
};

// --- the connector's address and Quedrin's identity ---

TEST(DeveloperId, IsTheProgramsOwnInAnyLetterCaseElseMarkedAsQuedrins) {
  // The program's name in any letter case maps to its canonical form; anything else, including an
  // empty id or a longer name, gets the "QD:" prefix.
  const std::pair<const char*, const char*> Cases[] = {{"Quedrin", "Quedrin"},      {"quedrin", "Quedrin"},
                                                       {"QUEDRIN", "Quedrin"},      {"Dev42", "QD:Dev42"},
                                                       {"Quedrin2", "QD:Quedrin2"}, {"", "QD:"}};
  for (const auto& [DevId, Header] : Cases) EXPECT_EQ(DeveloperId(DevId), Header) << DevId;
}

TEST_F(ConnectorBackend, PostsJsonToTheServerAndPathWithQuedrinsIdentity) {
  FSettings.SetDevId("Dev42");
  // A server address with a path prefix keeps it, and the request path follows it.
  FSettings.SetServer(FConnector.Server() + "api/v2/");
  FBackend.LastCheckNumber(FHooks);
  ASSERT_EQ(FConnector.Requests().size(), 1u);
  const TReceivedRequest Request = FConnector.Requests().at(0);
  EXPECT_EQ(Request.FPath, "api/v2/shift/lastCheck");
  EXPECT_EQ(Request.Header("Content-Type"), "application/json");
  EXPECT_EQ(Request.Header("Accept"), "application/json");
  EXPECT_EQ(Request.Header("User-Agent"), "Quedrin");
  EXPECT_EQ(Request.Header("developer-id"), "QD:Dev42");
  EXPECT_EQ(Request.Header("quedrin-ver"), "1.0.0.1");
  // A number-only query sends the common fields and "text_print":false.
  EXPECT_EQ(Request.FBody, "{" + kCommon + R"(,"text_print":false})");
  // Each post shows up as one WRK{ … } pair of events; nothing is printed.
  EXPECT_EQ(FHooks.Events(), (std::vector<std::string>{"WRK{", "}"}));
}

TEST_F(ConnectorBackend, AConnectorThatDoesNotAnswerRaisesOnceTheKeepAliveStopped) {
  // Nothing listens on a free loopback port, so the transport error propagates instead of becoming
  // an outcome, and the event pair still closes.
  FSettings.SetServer("http://127.0.0.1:" + std::to_string(testsupport::FreeLoopbackPort()) + "/");
  EXPECT_THROW(FBackend.LastCheckNumber(FHooks), common::EHttpTransportError);
  EXPECT_EQ(FHooks.Events(), (std::vector<std::string>{"WRK{", "}"}));
  const std::vector<std::string> Records = {LongRecord({}), FixedPaymentRecord(2500, 0, 0, 0, 0, 2500)};
  // A sale that cannot reach the connector also raises, and it is not counted.
  EXPECT_THROW(FBackend.RegisterSale(FHooks, Records, "COMP", "", false), common::EHttpTransportError);
  EXPECT_EQ(FSettings.LastNumCheck(), 7);
}

// --- the figures of the status answers ---

TEST_F(ConnectorBackend, TheLastCheckNumberIsAskedForOnceUntilTheCacheIsReset) {
  FConnector.Answer("shift/lastCheck", 200, R"({"local_number":41,"text_print":null})");
  TLastCheckNumber Last = FBackend.LastCheckNumber(FHooks);
  EXPECT_EQ(Last.FNumber, 41);
  EXPECT_FALSE(Last.FConnectorFailed);
  EXPECT_TRUE(FHooks.Traced("TRACE: GetLastNum (json): " + Masked(Body(0))));
  // The second call is served from the cache, so no new request is made.
  EXPECT_EQ(FBackend.LastCheckNumber(FHooks).FNumber, 41);
  EXPECT_EQ(FConnector.Requests().size(), 1u);

  FBackend.ResetCache();
  // After the reset the query goes out again; the 500 answer gives number 0, the failure flag, and
  // the shared "Report (error)" trace label.
  FConnector.Answer("shift/lastCheck", 500, R"({"message":"down"})");
  Last = FBackend.LastCheckNumber(FHooks);
  EXPECT_EQ(Last.FNumber, 0);
  EXPECT_TRUE(Last.FConnectorFailed);
  EXPECT_TRUE(FHooks.Traced(R"(ERROR: Report (error): {"message":"down"})"));
  EXPECT_EQ(FConnector.Requests().size(), 2u);
}

TEST_F(ConnectorBackend, TheXReportIsAskedForOncePerCall) {
  // Numbers and strings in the answer come back as text alike: 100 reads "100".
  FConnector.Answer("shift/xReport", 200, R"({"service_input":100,"service_output":"25.5","cash_in_box":874.5})");
  TCashFigures Cash = FBackend.CashFigures(FHooks);
  EXPECT_EQ(Cash.FServiceInput, "100");
  EXPECT_EQ(Cash.FServiceOutput, "25.5");
  EXPECT_EQ(Cash.FCashInBox, "874.5");
  ASSERT_EQ(FConnector.Paths(), std::vector<std::string>{"shift/xReport"});
  EXPECT_EQ(Body(0), "{" + kCommon + "}");
  EXPECT_TRUE(FHooks.Traced("TRACE: GetDataFromXReport (json): " + Masked(Body(0))));
  FBackend.CashFigures(FHooks);
  // Each call builds its own X report, so nothing is reused across calls.
  EXPECT_EQ(FConnector.Requests().size(), 2u) << "the next call asks again";
}

TEST_F(ConnectorBackend, ARefusedXReportReadsEmptyAfterAWarning) {
  // A refused report does not raise: it is asked for once, logged as a warning, and every figure
  // reads empty.
  FConnector.Answer("shift/xReport", 503, "busy");
  const TCashFigures Cash = FBackend.CashFigures(FHooks);
  EXPECT_EQ(Cash.FServiceInput + Cash.FServiceOutput + Cash.FCashInBox, "");
  EXPECT_EQ(FConnector.Requests().size(), 1u);
  EXPECT_TRUE(FHooks.Traced("WARNING: GetDataFromXReport (warning): busy"));
}

TEST_F(ConnectorBackend, ShiftTotalsAreCachedOnceTheXReportGaveThem) {
  // The sales total is cached; the null returns sum reads empty and stays uncached.
  FConnector.Answer("shift/xReport", 200, R"({"real":{"sum":1234.5},"ret":{"sum":null}})");
  TShiftTotals Totals = FBackend.ShiftTotals(FHooks);
  EXPECT_EQ(Totals.FSales, "1234.5");
  EXPECT_EQ(Totals.FReturns, "");
  EXPECT_EQ(FConnector.Requests().size(), 1u);

  // The new sales sum of 1 is ignored because the old total is cached, while "7.50" fills the
  // returns cache as 7.5.
  FConnector.Answer("shift/xReport", 200, R"({"real":{"sum":1},"ret":{"sum":"7.50"}})");
  Totals = FBackend.ShiftTotals(FHooks);
  EXPECT_EQ(Totals.FSales, "1234.5") << "cached";
  EXPECT_EQ(Totals.FReturns, "7.5");
  EXPECT_EQ(FConnector.Requests().size(), 2u) << "asked for the returns still unknown";
  // With both totals cached, no X report is asked for.
  FBackend.ShiftTotals(FHooks);
  EXPECT_EQ(FConnector.Requests().size(), 2u);

  FBackend.ResetCache();
  // After the reset, the sales total is read from the last answer again.
  EXPECT_EQ(FBackend.ShiftTotals(FHooks).FSales, "1");
}

TEST_F(ConnectorBackend, TheShiftIsClosedOnlyWhileItsStartIsUnknownAndTheXReportSaysSo) {
  // A false shift_state with no start reads as closed.
  FConnector.Answer("shift/xReport", 200, R"({"shift_state":false,"OPEN_SESSION_TIME":null})");
  EXPECT_TRUE(FBackend.ShiftClosed(FHooks));
  FConnector.Answer("shift/xReport", 200, R"({"shift_state":true,"OPEN_SESSION_TIME":")" + StartedAgo(1h) + "\"}");
  EXPECT_FALSE(FBackend.ShiftClosed(FHooks));
  // CheckShiftAge reads the start from the newer answer and caches it.
  ASSERT_TRUE(FBackend.CheckShiftAge(FHooks));
  ASSERT_TRUE(FBackend.ShiftStartKnown());
  FConnector.Forget();
  // With the start known, the shift counts as open without any request.
  EXPECT_FALSE(FBackend.ShiftClosed(FHooks));
  EXPECT_TRUE(FConnector.Requests().empty());
}

TEST_F(ConnectorBackend, TheShiftAgeCountsFromTheStartTheXReportGaveByTheClock) {
  FConnector.Answer("shift/xReport", 200, R"({"OPEN_SESSION_TIME":null})");
  // A null start passes and stays unknown, so the next check asks again.
  EXPECT_TRUE(FBackend.CheckShiftAge(FHooks)) << "an unknown start passes";
  EXPECT_FALSE(FBackend.ShiftStartKnown());

  // At 23 h 59 min the shift passes; the start is cached and traced in the same text form the
  // report used.
  const std::string Start = StartedAgo(23h + 59min);
  FConnector.Answer("shift/xReport", 200, R"({"OPEN_SESSION_TIME":")" + Start + "\"}");
  EXPECT_TRUE(FBackend.CheckShiftAge(FHooks));
  EXPECT_TRUE(FBackend.ShiftStartKnown());
  EXPECT_TRUE(FHooks.Traced("INFO: Зміна (початок): " + Start));
  // One minute later 24 whole hours have passed, and the cached start is judged without a new
  // request.
  FClock.Advance(1min);
  EXPECT_FALSE(FBackend.CheckShiftAge(FHooks)) << "24 hours";
  EXPECT_EQ(FConnector.Requests().size(), 2u) << "the start is known";

  EXPECT_EQ(FBackend.RunReport(FHooks, TReportKind::rkZ, "", ""), TOutcome::ocDone);
  EXPECT_FALSE(FBackend.ShiftStartKnown()) << "the Z report forgets it";
}

// --- service input and output ---

TEST_F(ConnectorBackend, ServiceInputIsRegisteredCountedAndPrinted) {
  // The X report for the shift-age check is posted first, with the fake's default answer, then the
  // service document.
  FConnector.Answer("check/service", 200, R"({"text_print":")" + Receipt("SERVICE\r\n") + "\"}");
  EXPECT_EQ(FBackend.RunCashInOut(FHooks, "I0000012345"), TOutcome::ocDone);
  EXPECT_EQ(FConnector.Paths(), (std::vector<std::string>{"shift/xReport", "check/service"}));
  // The amount "0000012345" is sent as 123.45, after the document fields that carry local number
  // 8.
  EXPECT_EQ(Body(1), "{" + kDocument + R"(,"action_type":"SERVICE_INPUT","sum":123.45})");
  // The decimal separator in this trace follows the user's setting, not the JSON's '.'.
  EXPECT_TRUE(FHooks.Traced(std::string("INFO: Опис команди: Внесення (123") + common::UserDecimalSeparator() + "45)"));
  EXPECT_TRUE(FHooks.Traced("TRACE: CAIO (json): " + Masked(Body(1))));
  // There are two scope pairs, one per post, then the receipt is viewed and printed without a QR
  // code.
  EXPECT_EQ(FHooks.Events(),
            (std::vector<std::string>{"WRK{", "}", "WRK{", "}", "view SERVICE\r\n", "PRN{", "print SERVICE\r\n", "}"}));
  EXPECT_EQ(FSettings.LastNumCheck(), 8);
  // The count is cached, so the number is known without asking.
  EXPECT_EQ(FBackend.LastCheckNumber(FHooks).FNumber, 8);
  EXPECT_EQ(FConnector.Requests().size(), 2u) << "the number is known";
}

TEST_F(ConnectorBackend, ServiceOutputNeedsTheCashInTheBox) {
  // 499.99 is short of 500.00, so nothing is posted after the X report.
  FConnector.Answer("shift/xReport", 200, R"({"cash_in_box":"499.99"})");
  EXPECT_EQ(FBackend.RunCashInOut(FHooks, "O0000050000"), TOutcome::ocNotEnoughCash);
  EXPECT_EQ(FConnector.Paths(), std::vector<std::string>{"shift/xReport"});

  // A box holding exactly the amount covers it.
  FConnector.Answer("shift/xReport", 200, R"({"cash_in_box":500})");
  EXPECT_EQ(FBackend.RunCashInOut(FHooks, "O0000050000"), TOutcome::ocDone);
  EXPECT_EQ(FConnector.Paths(), (std::vector<std::string>{"shift/xReport", "shift/xReport", "check/service"}));
  EXPECT_EQ(Body(2), "{" + kDocument + R"(,"action_type":"SERVICE_OUTPUT","sum":500})");
  EXPECT_TRUE(
      FHooks.Traced(std::string("INFO: Опис команди: Винесення (500") + common::UserDecimalSeparator() + "00)"));
}

TEST_F(ConnectorBackend, ServiceInputAndOutputRefusals) {
  // Ten characters are one too few: refused and logged before any request.
  EXPECT_EQ(FBackend.RunCashInOut(FHooks, "I000000100"), TOutcome::ocBadData);
  EXPECT_TRUE(FHooks.Traced("ERROR: Некоректні дані: I000000100"));
  EXPECT_TRUE(FConnector.Requests().empty());
  // A letter inside the amount raises while the digits are read.
  EXPECT_THROW(FBackend.RunCashInOut(FHooks, "I00000x2345"), common::EConvertError);

  // A shift started 25 hours ago is refused after the X report, before the service post.
  FConnector.Answer("shift/xReport", 200, R"({"OPEN_SESSION_TIME":")" + StartedAgo(25h) + "\"}");
  EXPECT_EQ(FBackend.RunCashInOut(FHooks, "I0000012345"), TOutcome::ocShiftTooOld);
  EXPECT_EQ(FConnector.Paths(), std::vector<std::string>{"shift/xReport"});
  // The Z report forgets the old start, so the next case is not refused for age.
  FBackend.RunReport(FHooks, TReportKind::rkZ, "", "");

  FConnector.Forget();
  // An empty X report gives neither a start nor cash, so the checks pass; the 400 refusal then
  // leaves the count at 7.
  FConnector.Answer("shift/xReport", 200, "{}");
  FConnector.Answer("check/service", 400, R"({"message":"Зміна закрита"})");
  EXPECT_EQ(FBackend.RunCashInOut(FHooks, "I0000012345"), TOutcome::ocConnectorFailed);
  EXPECT_TRUE(FHooks.Traced(R"(ERROR: GetCaio (error): {"message":"Зміна закрита"})"));
  EXPECT_EQ(FSettings.LastNumCheck(), 7);
}

// --- reports ---

struct TReportCase {
  // The label doubles as the receipt text the fake answers with.
  const char* FWhat;
  TReportKind FKind;
  std::string FFrom, FTo;
  std::string FPath;
  std::string FBody;
};

TEST_F(ConnectorBackend, ReportsArePostedShownAndPrinted) {
  // The X report sends only the common fields, the Z report adds its action_type, and the period
  // report adds "from" and "to" as given.
  const std::vector<TReportCase> Cases = {
      {"X report", TReportKind::rkX, "", "", "shift/xReport", "{" + kCommon + "}"},
      {"Z report", TReportKind::rkZ, "", "", "shift", "{" + kCommon + R"(,"action_type":"Z_REPORT"})"},
      {"period report", TReportKind::rkPeriod, "01.02.2026", "28.02.2026", "shift/zReport/period",
       "{" + kCommon + R"(,"from":"01.02.2026","to":"28.02.2026"})"},
  };
  for (const TReportCase& Case : Cases) {
    FConnector.Forget();
    FHooks.Clear();
    // Even with qr_data in the answer, a report prints without a QR code.
    FConnector.Answer(Case.FPath, 200,
                      R"({"text_print":")" + Receipt(Case.FWhat) + R"(","qr_data":"not for reports"})");
    EXPECT_EQ(FBackend.RunReport(FHooks, Case.FKind, Case.FFrom, Case.FTo), TOutcome::ocDone) << Case.FWhat;
    ASSERT_EQ(FConnector.Paths(), std::vector<std::string>{Case.FPath}) << Case.FWhat;
    EXPECT_EQ(Body(0), Case.FBody) << Case.FWhat;
    EXPECT_TRUE(FHooks.Traced("TRACE: Report (json): " + Masked(Case.FBody))) << Case.FWhat;
    const std::string Text = Case.FWhat;
    EXPECT_EQ(FHooks.Events(), (std::vector<std::string>{"WRK{", "}", "view " + Text, "PRN{", "print " + Text, "}"}));
  }

  FConnector.Answer("shift", 400, R"({"message":"Z failed"})");
  EXPECT_EQ(FBackend.RunReport(FHooks, TReportKind::rkZ, "", ""), TOutcome::ocConnectorFailed);
  EXPECT_TRUE(FHooks.Traced(R"(ERROR: Report (error): {"message":"Z failed"})"));
}

TEST_F(ConnectorBackend, AnXReportOpensAClosedShiftFirstWhenSetTo) {
  const std::string Opening = "{" + kCommon + R"(,"action_type":"OPEN_SHIFT"})";
  // With OPEN_SESSION_X off, a closed shift is not opened and only the X report is posted.
  FConnector.Answer("shift/xReport", 200, R"({"shift_state":false})");
  EXPECT_EQ(FBackend.RunReport(FHooks, TReportKind::rkX, "", ""), TOutcome::ocDone);
  EXPECT_EQ(FConnector.Paths(), std::vector<std::string>{"shift/xReport"}) << "OPEN_SESSION_X is off";

  FSettings.SetOpenSessionX(true);
  FConnector.Forget();
  // With the setting on, the closed shift from the first X report is opened first; the refusal is
  // only logged and the X report still goes out.
  FConnector.Answer("shift", 500, "no shift");
  EXPECT_EQ(FBackend.RunReport(FHooks, TReportKind::rkX, "", ""), TOutcome::ocDone);
  EXPECT_EQ(FConnector.Paths(), (std::vector<std::string>{"shift/xReport", "shift", "shift/xReport"}));
  EXPECT_EQ(Body(0), "{" + kCommon + "}");
  EXPECT_EQ(Body(1), Opening);
  EXPECT_EQ(Body(2), Opening) << "the X report goes with the opening's request";
  EXPECT_TRUE(FHooks.Traced("ERROR: Report: OPEN_SHIFT (error): no shift"));

  FConnector.Forget();
  // An open shift needs no opening, so a plain X report follows the check.
  FConnector.Answer("shift/xReport", 200, R"({"shift_state":true})");
  EXPECT_EQ(FBackend.RunReport(FHooks, TReportKind::rkX, "", ""), TOutcome::ocDone);
  EXPECT_EQ(FConnector.Paths(), (std::vector<std::string>{"shift/xReport", "shift/xReport"}));
  EXPECT_EQ(Body(1), "{" + kCommon + "}");
}

// --- sales and returns ---

std::vector<std::string> MilkAndBread(const std::string& APayment) {
  // The milk is a long item record with one tax field set; the bread is a short one whose name
  // field holds the codes before '#', which come out as separate product fields in kMilkAndBread.
  TLongItem Milk;
  Milk.FName1 = "Молоко свеже";
  Milk.FCost = 507;
  Milk.FPrice = 507;
  Milk.FTaxFields[0] = "002000";
  TShortItem Bread;
  Bread.FName1 = "4820000000123#Хлеб";
  Bread.FCost = 500;
  Bread.FPrice = 500;
  return {LongRecord(Milk), ShortRecord(Bread), APayment};
}

// These are the products as ProductJson writes them, with kopecks as money (507 gives 5.07) and
// the fields in this order.
const std::string kMilkAndBread =
    R"("products":[{"name":"Молоко свеже","amount":1,"price":5.07,"cost":5.07,"sum_discount":0,"letters":"А","tax_prc":20},)"
    R"({"bar_code":"123","uktzed":"4820000000","name":"Хлеб","amount":1,"price":5,"cost":5,"sum_discount":0,"letters":"А","tax_prc":20}])";

TEST_F(ConnectorBackend, ASaleIsRegisteredCountedAddedToTheTotalsAndPrintedWithItsQrCode) {
  // The sales total is cached at 100 first so the sale is seen adding to it.
  FConnector.Answer("shift/xReport", 200, R"({"real":{"sum":100},"ret":{"sum":0}})");
  ASSERT_EQ(FBackend.ShiftTotals(FHooks).FSales, "100");
  FConnector.Forget();
  FHooks.Clear();
  FConnector.Answer("check/sale", 200, R"({"text_print":")" + Receipt("CHECK\r\n") + R"(","qr_data":"https://qr"})");

  // With cash rounding on, the total of 10.07 rounds to 10.10 (round_sum 0.03), and the 20
  // provided leaves 9.90 in sum_remains. The footer is passed through as given.
  const TSaleResult Sale = FBackend.RegisterSale(FHooks, MilkAndBread(FixedPaymentRecord(1007, 0, 0, 0, 0, 2000)),
                                                 "COMP", "Дякуємо\\nЗавітайте ще", true);
  EXPECT_EQ(Sale.FOutcome, TOutcome::ocDone);
  EXPECT_EQ(Sale.FCheckNumber, 8);
  EXPECT_EQ(Sale.FTotalKopecks, 1007) << "the payment record's total";
  ASSERT_EQ(FConnector.Paths(), std::vector<std::string>{"check/sale"});
  const std::string Expected =
      "{" + kDocument + R"(,"action_type":"Z_SALE","footer":"Дякуємо\\nЗавітайте ще",)" + kMilkAndBread +
      R"(,"total_sum":10.1,"round_sum":0.03,)" +
      R"("payments":[{"code":0,"name":"ГОТІВКА","sum_provided":20,"sum":10.1,"sum_remains":9.9}]})";
  EXPECT_EQ(Body(0), Expected);
  EXPECT_TRUE(FHooks.Traced("TRACE: Sale (json): " + Masked(Expected)));
  // Only a sale prints with its QR data.
  EXPECT_EQ(FHooks.Events(),
            (std::vector<std::string>{"WRK{", "}", "view CHECK\r\n", "PRN{", "print CHECK\r\n qr https://qr", "}"}));
  EXPECT_EQ(FSettings.LastNumCheck(), 8);
  // The cached total becomes 100 + 10.1, and neither the total nor the number needs a request.
  EXPECT_EQ(FBackend.ShiftTotals(FHooks).FSales, "110.1");
  EXPECT_EQ(FBackend.LastCheckNumber(FHooks).FNumber, 8);
  EXPECT_EQ(FConnector.Requests().size(), 1u) << "totals and number known";
}

TEST_F(ConnectorBackend, ACashReturnNeedsTheCashInTheBox) {
  std::vector<std::string> Records = MilkAndBread(FixedPaymentRecord(0, 1007, 0, 0, 0, 1007));
  // Swapping the item commands makes the first item read as a return item.
  Records[0].replace(0, 4, "BFIS");
  Records[1].replace(0, 4, "BFCD");
  // 10.06 in the box does not cover 10.07, so only the X report was posted.
  FConnector.Answer("shift/xReport", 200, R"({"cash_in_box":"10.06"})");
  EXPECT_EQ(FBackend.RegisterSale(FHooks, Records, "COMP", "", false).FOutcome, TOutcome::ocNotEnoughCash);
  EXPECT_EQ(FConnector.Paths(), std::vector<std::string>{"shift/xReport"});

  // The returns sum fills the cache through ShiftTotals; the return then asks for its own X
  // report, the third in the list.
  FConnector.Answer("shift/xReport", 200, R"({"cash_in_box":"10.07","ret":{"sum":"1"}})");
  EXPECT_EQ(FBackend.ShiftTotals(FHooks).FReturns, "1");
  const TSaleResult Return = FBackend.RegisterSale(FHooks, Records, "COMP", "", false);
  EXPECT_EQ(Return.FOutcome, TOutcome::ocDone);
  EXPECT_EQ(Return.FTotalKopecks, 1007);
  ASSERT_EQ(FConnector.Paths(),
            (std::vector<std::string>{"shift/xReport", "shift/xReport", "shift/xReport", "check/sale"}));
  // Without cash rounding, the return is sent at its exact total with round_sum 0.
  EXPECT_EQ(Body(3),
            "{" + kDocument + R"(,"action_type":"RETURN","footer":"",)" + kMilkAndBread +
                R"(,"total_sum":10.07,"round_sum":0,)" +
                R"("payments":[{"code":0,"name":"ГОТІВКА","sum_provided":10.07,"sum":10.07,"sum_remains":0}]})");
  // The cached returns total becomes 1 + 10.07.
  EXPECT_EQ(FBackend.ShiftTotals(FHooks).FReturns, "11.07");

  FConnector.Forget();
  // This payment record pays nothing in cash, so no X report is asked for.
  Records.back() = FixedPaymentRecord(0, 1007, 0, 0, 1007, 0);
  EXPECT_EQ(FBackend.RegisterSale(FHooks, Records, "COMP", "", false).FOutcome, TOutcome::ocDone);
  EXPECT_EQ(FConnector.Paths(), std::vector<std::string>{"check/sale"}) << "no cash paid out, no cash check";
}

TEST_F(ConnectorBackend, SaleRefusals) {
  const std::vector<std::string> Records = MilkAndBread(FixedPaymentRecord(1007, 0, 0, 0, 0, 1007));
  // The lower-case command does not match the last record, so the sale is out of order and nothing
  // is posted.
  EXPECT_EQ(FBackend.RegisterSale(FHooks, Records, "comp", "", false).FOutcome, TOutcome::ocOutOfOrder);
  std::vector<std::string> Malformed = Records;
  // Past the four command letters, this character lies in the cost field, so drafting raises
  // before any request.
  Malformed[0][4 + 13] = '-';  // in the cost
  EXPECT_THROW(FBackend.RegisterSale(FHooks, Malformed, "COMP", "", false), common::EConvertError);
  EXPECT_TRUE(FConnector.Requests().empty());

  // A 422 refusal is logged, not counted, and nothing is printed.
  FConnector.Answer("check/sale", 422, R"({"message":"Присутній дублікат поля"})");
  EXPECT_EQ(FBackend.RegisterSale(FHooks, Records, "COMP", "", false).FOutcome, TOutcome::ocConnectorFailed);
  EXPECT_TRUE(FHooks.Traced(R"(ERROR: Sale (error): {"message":"Присутній дублікат поля"})"));
  EXPECT_EQ(FSettings.LastNumCheck(), 7);
  EXPECT_TRUE(FHooks.Events() == (std::vector<std::string>{"WRK{", "}"}));
}

// --- the copy of the last receipt ---

TEST_F(ConnectorBackend, TheLastReceiptIsPrintedAgainAndItsNumberCarriedForward) {
  // Number 8 is one past LAST_NUM_CHECK 7, so it is carried forward and cached.
  FConnector.Answer("shift/lastCheck", 200, R"({"local_number":8,"text_print":")" + Receipt("COPY") + "\"}");
  FBackend.PrintLastCheck(FHooks);
  // Asking for the copy sends "text_print":true.
  EXPECT_EQ(Body(0), "{" + kCommon + R"(,"text_print":true})");
  EXPECT_EQ(FHooks.Events(), (std::vector<std::string>{"WRK{", "}", "view COPY", "PRN{", "print COPY", "}"}));
  EXPECT_EQ(FSettings.LastNumCheck(), 8) << "the number after Quedrin's last";
  EXPECT_EQ(FBackend.LastCheckNumber(FHooks).FNumber, 8);
  EXPECT_EQ(FConnector.Requests().size(), 1u);

  // With LAST_NUM_CHECK at 3, the answer's 8 is not the next number (4), so the setting stays; the
  // receipt is still fetched because the copy always asks.
  FSettings.SetLastNumCheck(3);
  FBackend.PrintLastCheck(FHooks);
  EXPECT_EQ(FSettings.LastNumCheck(), 3) << "not the number after Quedrin's last";
  EXPECT_EQ(FConnector.Requests().size(), 2u) << "the receipt is always asked for";

  // A null number or a null receipt prints nothing, leaving only the scope's event pair.
  for (const std::string& Answer : {R"({"local_number":null,"text_print":")" + Receipt("COPY") + "\"}",
                                    std::string(R"({"local_number":9,"text_print":null})")}) {
    FHooks.Clear();
    FConnector.Answer("shift/lastCheck", 200, Answer);
    FBackend.PrintLastCheck(FHooks);
    EXPECT_EQ(FHooks.Events(), (std::vector<std::string>{"WRK{", "}"})) << Answer;
  }
  // A failed copy is logged under the shared "Report (error)" label and nothing is printed.
  FConnector.Answer("shift/lastCheck", 500, "later");
  FBackend.PrintLastCheck(FHooks);
  EXPECT_TRUE(FHooks.Traced("ERROR: Report (error): later"));
}

// --- working without the connector ---

TEST_F(ConnectorBackend, WithSendingOffNothingIsPostedAndDocumentsAreStillCounted) {
  // The offline backend shares the fixture's settings and printer but never calls the connector.
  TConnectorBackend Offline(FSettings, FPrinter, {"1.0.0.1", true});
  // The number comes straight from LAST_NUM_CHECK.
  EXPECT_EQ(Offline.LastCheckNumber(FHooks).FNumber, 7);
  EXPECT_FALSE(Offline.ShiftClosed(FHooks));
  EXPECT_EQ(Offline.ShiftTotals(FHooks).FSales, "");
  const TCashFigures Cash = Offline.CashFigures(FHooks);
  // The three cash figures are each "0".
  EXPECT_EQ(Cash.FServiceInput + Cash.FServiceOutput + Cash.FCashInBox, "000");
  EXPECT_TRUE(Offline.CheckShiftAge(FHooks));
  EXPECT_EQ(Offline.RunReport(FHooks, TReportKind::rkZ, "", ""), TOutcome::ocDone);
  // Offline, the output passes the cash check and is counted as 8, while the Z report is not
  // counted.
  EXPECT_EQ(Offline.RunCashInOut(FHooks, "O0000050000"), TOutcome::ocDone);
  EXPECT_EQ(FSettings.LastNumCheck(), 8);
  const TSaleResult Sale =
      Offline.RegisterSale(FHooks, MilkAndBread(FixedPaymentRecord(1007, 0, 0, 0, 0, 2000)), "COMP", "", true);
  EXPECT_EQ(Sale.FOutcome, TOutcome::ocDone);
  EXPECT_EQ(Sale.FCheckNumber, 9);
  EXPECT_EQ(FSettings.LastNumCheck(), 9);
  EXPECT_EQ(Offline.LastCheckNumber(FHooks).FNumber, 9);
  Offline.PrintLastCheck(FHooks);
  // No request and no event at all: offline operations open no scope pair and print nothing.
  EXPECT_TRUE(FConnector.Requests().empty());
  EXPECT_TRUE(FHooks.Events().empty());
  // The sale's request is still built and traced offline, with the token masked and local number
  // 9.
  EXPECT_TRUE(FHooks.Traced(
      R"(TRACE: Sale (json): {"num_fiscal":4000123456,"api_token":"***","print_width":32,"no_pdf":true,"open_shift":true,"local_number":9,"action_type":"Z_SALE","footer":"",)" +
      kMilkAndBread +
      R"(,"total_sum":10.1,"round_sum":0.03,"payments":[{"code":0,"name":"ГОТІВКА","sum_provided":20,"sum":10.1,"sum_remains":9.9}]})"));
}

}  // namespace
