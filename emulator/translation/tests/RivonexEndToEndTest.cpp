// Quedrin's backend driving the real rivonex program, with the fiscal sandbox as its cloud: what
// Rivonex takes from Quedrin's requests (as the sandbox records what it passed on), what Quedrin
// makes of Rivonex's answers and refusals, and what it prints.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/Errors.h"
#include "common/Json.h"
#include "connector/app/tests/RivonexUnderTest.h"
#include "emulator/translation/TConnectorBackend.h"
#include "emulator/translation/tests/Records.h"
#include "emulator/translation/tests/TranslationFakes.h"
#include "tools/fiscal-sandbox/SandboxControl.h"

namespace {

using namespace quedrin;
using namespace quedrintest;
using common::TJsonValue;

using TFields = std::vector<std::pair<std::string, std::string>>;

// The register's fiscal number for every test here; the fixture hands it to SetFpNum as a number
// through std::stoll.
constexpr const char* kRegister = "4000";

// True when APart occurs anywhere in AText; used for loose checks on printed receipts and trace
// lines.
bool Holds(const std::string& AText, const std::string& APart) { return AText.find(APart) != std::string::npos; }

// A long-record item whose cost equals its price, so Rivonex gets amount 1 with price and cost
// 5.07 (507 kopecks); ACommand sets the record's command, and "BFIS" turns it into a return.
TLongItem Milk(const std::string& ACommand = "FISC") {
  TLongItem Item;
  Item.FCommand = ACommand;
  Item.FName1 = "Молоко свеже";
  Item.FCost = 507;
  Item.FPrice = 507;
  Item.FTaxFields[0] = "002000";
  return Item;
}

// Two loaves of a bread whose name carries its codes, with two VAT letters.
TShortItem Bread() {
  TShortItem Item;
  // The cloud request shows how this name splits: the first ten digits go to uktzed, the digits
  // left before "#" go to bar_code "123", and "Хлеб" becomes the name.
  Item.FName1 = "4820000000123#Хлеб";
  Item.FCost = 1000;
  Item.FPrice = 500;
  // Quantity 2 at price 500 gives the cost 1000, which Rivonex checks as price times amount (see
  // the refused sale below).
  Item.FQuantity = "000002";
  Item.FTaxLetters = "АВ";
  return Item;
}

// Each test gets a fresh rivonex process with its sandbox, a temporary settings folder, and a
// backend that records what it prints and traces.
class QuedrinOverRivonex : public ::testing::Test {
 protected:
  QuedrinOverRivonex() {
    // The backend talks to the rivonex process on its loopback port; with OpenSessionX on, the
    // first X report opens the shift.
    FSettings.SetServer("http://127.0.0.1:" + std::to_string(FRivonex.Port()) + "/");
    FSettings.SetApiToken("tok");
    FSettings.SetFpNum(std::stoll(kRegister));
    FSettings.SetPrintWidth(32);
    FSettings.SetOpenSessionX(true);
  }

  // The requests Rivonex passed on to the cloud for APath, oldest first.
  std::vector<TJsonValue> CloudRequests(const std::string& APath) const {
    // Every call re-reads all requests the sandbox has recorded, so counts taken later in a test
    // include requests made since; each recorded request must carry a "path".
    std::vector<TJsonValue> Found;
    const TJsonValue All = FControl.Requests();
    for (const TJsonValue& Request : All.Items())
      if (Request.Find("path")->Text() == APath) Found.push_back(Request);
    return Found;
  }

  // The form fields of a cloud request from the field AFirst to the field ALast (Rivonex adds its
  // own around those it takes from the request).
  static TFields FormBetween(const TJsonValue& ARequest, const std::string& AFirst, const std::string& ALast) {
    // Form fields are [name, value] pairs in the order sent. Fields are skipped until AFirst, then
    // kept up to and including ALast. If AFirst is absent the result is empty; if ALast is absent
    // it runs to the end of the form.
    TFields Fields;
    for (const TJsonValue& Field : ARequest.Find("form")->Items()) {
      const std::string& Name = Field.Items()[0].Text();
      if (Fields.empty() && Name != AFirst) continue;
      Fields.emplace_back(Name, Field.Items()[1].Text());
      if (Name == ALast) break;
    }
    return Fields;
  }
  // The value of the first field named AName, or empty when the form lacks it, so an empty value
  // and a missing field read the same.
  static std::string FormField(const TJsonValue& ARequest, const std::string& AName) {
    const TFields Fields = FormBetween(ARequest, AName, AName);
    return Fields.empty() ? std::string() : Fields[0].second;
  }

  // A missing header reads as empty; the request itself must have a "headers" object.
  static std::string Header(const TJsonValue& ARequest, const std::string& AName) {
    const TJsonValue* Value = ARequest.Find("headers")->Find(AName);
    return Value ? Value->Text() : std::string();
  }

  // The last receipt printed ("print ..." event), or empty.
  std::string LastPrint() const {
    // Walks the events from newest to oldest and strips the "print " prefix, so the text may still
    // end with " qr <data>".
    for (auto Event = FHooks.Events().rbegin(); Event != FHooks.Events().rend(); ++Event)
      if (Event->starts_with("print ")) return Event->substr(6);
    return {};
  }

  // Members are built in declaration order: FControl needs FRivonex's sandbox, FSettings needs
  // FDir, FPrinter writes into FHooks, and FBackend needs FSettings and FPrinter, so reordering
  // these declarations breaks construction.
  testsupport::TRivonexUnderTest FRivonex;
  sandbox::TSandboxControl FControl{FRivonex.Sandbox().BaseUrl()};
  testsupport::TTempDir FDir;
  TSettings FSettings{FDir.Path()};
  TRecordingHooks FHooks;
  TRecordingPrinter FPrinter{FHooks};
  TConnectorBackend FBackend{FSettings, FPrinter, {"1.0.0.1", false}};
};

TEST_F(QuedrinOverRivonex, AShiftFromTheOpeningXReportToTheZReport) {
  // The X report opens the closed shift first.
  ASSERT_EQ(FBackend.RunReport(FHooks, TReportKind::rkX, "", ""), TOutcome::ocDone);
  // Exactly one shift request, the X report's shift opening, which carries Quedrin's version and
  // developer id in its headers.
  ASSERT_EQ(CloudRequests("shift").size(), 1u);
  EXPECT_EQ(FormField(CloudRequests("shift")[0], "action_type"), "OPEN_SHIFT");
  EXPECT_EQ(Header(CloudRequests("shift")[0], "quedrin-ver"), "1.0.0.1");
  EXPECT_EQ(Header(CloudRequests("shift")[0], "developer-id"), "RV:Quedrin");
  EXPECT_TRUE(Holds(LastPrint(), "X ЗВІТ")) << LastPrint();
  EXPECT_TRUE(Holds(LastPrint(), "відкрита")) << LastPrint();

  // Service input: the shift start becomes known on the way.
  ASSERT_EQ(FBackend.RunCashInOut(FHooks, "I0000100000"), TOutcome::ocDone);
  EXPECT_TRUE(FBackend.ShiftStartKnown());
  // local_number 1: the service input is the first numbered check, and LastNumCheck follows it.
  ASSERT_EQ(CloudRequests("check/service").size(), 1u);
  EXPECT_EQ(FormBetween(CloudRequests("check/service")[0], "local_number", "sum"),
            (TFields{{"local_number", "1"}, {"action_type", "SERVICE_INPUT"}, {"sum", "1000"}}));
  EXPECT_TRUE(Holds(LastPrint(), "СЛУЖБОВЕ ВНЕСЕННЯ")) << LastPrint();
  EXPECT_EQ(FSettings.LastNumCheck(), 1);

  // A sale paid by card and in cash, rounded; the bread's second VAT letter is left out, which
  // Rivonex would refuse as a repeated field.
  const TSaleResult Sale = FBackend.RegisterSale(
      FHooks, {LongRecord(Milk()), ShortRecord(Bread()), FixedPaymentRecord(1507, 0, 0, 0, 500, 2000)}, "COMP",
      "Дякуємо", true);
  // On failure the backend's trace is printed, which shows Rivonex's refusal.
  ASSERT_EQ(Sale.FOutcome, TOutcome::ocDone) << ::testing::PrintToString(FHooks.Trace());
  // Numbered 2, after the service input's 1. The items add to 5.07 + 10 = 15.07, sent as total_sum
  // 15.1 with round_sum 0.03; the card pays 5 and cash pays 10.1 of the 20 given, leaving 9.9
  // change.
  EXPECT_EQ(Sale.FCheckNumber, 2);
  EXPECT_EQ(Sale.FTotalKopecks, 1507);
  ASSERT_EQ(CloudRequests("check/sale").size(), 1u);
  EXPECT_EQ(FormBetween(CloudRequests("check/sale")[0], "local_number", "payments[1][sum_remains]"),
            (TFields{{"local_number", "2"},
                     {"action_type", "Z_SALE"},
                     {"footer", "Дякуємо"},
                     {"products[0][name]", "Молоко свеже"},
                     {"products[0][amount]", "1"},
                     {"products[0][price]", "5.07"},
                     {"products[0][cost]", "5.07"},
                     {"products[0][sum_discount]", "0"},
                     {"products[0][letters]", "А"},
                     {"products[0][tax_prc]", "20"},
                     {"products[1][bar_code]", "123"},
                     {"products[1][uktzed]", "4820000000"},
                     {"products[1][name]", "Хлеб"},
                     {"products[1][amount]", "2"},
                     {"products[1][price]", "5"},
                     {"products[1][cost]", "10"},
                     {"products[1][sum_discount]", "0"},
                     {"products[1][letters]", "А"},
                     {"products[1][tax_prc]", "20"},
                     {"total_sum", "15.1"},
                     {"round_sum", "0.03"},
                     {"payments[0][code]", "1"},
                     {"payments[0][name]", "БЕЗГОТІВКОВА"},
                     {"payments[0][sum_provided]", "5"},
                     {"payments[0][sum]", "5"},
                     {"payments[0][sum_remains]", "0"},
                     {"payments[1][code]", "0"},
                     {"payments[1][name]", "ГОТІВКА"},
                     {"payments[1][sum_provided]", "20"},
                     {"payments[1][sum]", "10.1"},
                     {"payments[1][sum_remains]", "9.9"}}));
  EXPECT_TRUE(Holds(LastPrint(), "Хлеб")) << LastPrint();
  // The sale's receipt is printed with QR data that points at the tax service's check page.
  EXPECT_TRUE(Holds(LastPrint(), " qr https://cabinet.tax.gov.ua/cashregs/check/?")) << LastPrint();
  EXPECT_EQ(FSettings.LastNumCheck(), 2);

  const TShiftTotals Totals = FBackend.ShiftTotals(FHooks);
  // Shift sales hold the rounded total, 15.1.
  EXPECT_EQ(Totals.FSales, "15.1");
  EXPECT_EQ(Totals.FReturns, "0");
  const TCashFigures Cash = FBackend.CashFigures(FHooks);
  EXPECT_EQ(Cash.FServiceInput, "1000");
  EXPECT_EQ(Cash.FServiceOutput, "0");
  // Cash in the box is the 1000 from the service input plus the 10.1 cash part of the sale.
  EXPECT_EQ(Cash.FCashInBox, "1010.1");

  // A cash return, rounded up to what the cash pays out.
  const TSaleResult Return = FBackend.RegisterSale(
      FHooks, {LongRecord(Milk("BFIS")), FixedPaymentRecord(0, 507, 0, 0, 0, 510)}, "COMP", "", true);
  ASSERT_EQ(Return.FOutcome, TOutcome::ocDone) << ::testing::PrintToString(FHooks.Trace());
  // The return takes the next number, 3; its 5.07 is sent as total_sum 5.1 with round_sum 0.03 and
  // is paid wholly in cash.
  EXPECT_EQ(Return.FCheckNumber, 3);
  ASSERT_EQ(CloudRequests("check/sale").size(), 2u);
  EXPECT_EQ(FormField(CloudRequests("check/sale")[1], "action_type"), "RETURN");
  EXPECT_EQ(FormBetween(CloudRequests("check/sale")[1], "total_sum", "payments[0][sum_remains]"),
            (TFields{{"total_sum", "5.1"},
                     {"round_sum", "0.03"},
                     {"payments[0][code]", "0"},
                     {"payments[0][name]", "ГОТІВКА"},
                     {"payments[0][sum_provided]", "5.1"},
                     {"payments[0][sum]", "5.1"},
                     {"payments[0][sum_remains]", "0"}}));
  // The shift's returns now hold this return's 5.1.
  EXPECT_EQ(FBackend.ShiftTotals(FHooks).FReturns, "5.1");
  // Kept to compare with the copy that is printed next.
  const std::string Returned = LastPrint();

  // The copy of the last receipt is the return's.
  FHooks.Clear();
  // Clearing the events first leaves LastPrint only the copy.
  FBackend.PrintLastCheck(FHooks);
  // The copy matches the original text up to " qr ", so it is printed without QR data, and no new
  // check number is used.
  EXPECT_EQ(LastPrint(), Returned.substr(0, Returned.find(" qr ")));
  EXPECT_EQ(FSettings.LastNumCheck(), 3);
  EXPECT_EQ(FBackend.LastCheckNumber(FHooks).FNumber, 3);

  // The Z report closes the shift, after which the backend no longer knows a shift start.
  ASSERT_EQ(FBackend.RunReport(FHooks, TReportKind::rkZ, "", ""), TOutcome::ocDone);
  EXPECT_FALSE(FBackend.ShiftStartKnown());
  ASSERT_EQ(CloudRequests("shift").size(), 2u);
  EXPECT_EQ(FormField(CloudRequests("shift")[1], "action_type"), "Z_REPORT");

  // No shift is open now: Rivonex refuses a second Z report.
  EXPECT_EQ(FBackend.RunReport(FHooks, TReportKind::rkZ, "", ""), TOutcome::ocConnectorFailed);
  // Rivonex's refusal body reaches the trace as an ERROR line.
  EXPECT_TRUE(FHooks.Traced(R"(ERROR: Report (error): {"message":"Відсутня відкрита зміна","type":"ERROR"})"));
  // No trace line carries the API token as a JSON field.
  for (const std::string& Line : FHooks.Trace()) EXPECT_FALSE(Holds(Line, R"("api_token":"tok")")) << Line;
}

// Rivonex rejects the check itself, so nothing reaches the cloud's check/sale and the check
// counter stays at 0.
TEST_F(QuedrinOverRivonex, ASaleRivonexRefusesIsReportedAndNotCounted) {
  ASSERT_EQ(FBackend.RunReport(FHooks, TReportKind::rkX, "", ""), TOutcome::ocDone);
  TLongItem Overpriced = Milk();
  Overpriced.FCost = 1000;  // not its price times its amount
  const TSaleResult Sale = FBackend.RegisterSale(
      FHooks, {LongRecord(Overpriced), FixedPaymentRecord(1000, 0, 0, 0, 0, 1000)}, "COMP", "", false);
  EXPECT_EQ(Sale.FOutcome, TOutcome::ocConnectorFailed);
  // The refusal is the last trace line, and its message names the price * amount rule.
  const std::string Refusal = FHooks.Trace().back();
  EXPECT_TRUE(Refusal.starts_with(R"(ERROR: Sale (error): {"message":")")) << Refusal;
  EXPECT_TRUE(Holds(Refusal, "price * amount")) << Refusal;
  EXPECT_TRUE(CloudRequests("check/sale").empty());
  EXPECT_EQ(FSettings.LastNumCheck(), 0);
}

// With the process gone, each call throws the transport error instead of returning an outcome.
TEST_F(QuedrinOverRivonex, ARivonexThatIsDownRaisesTheTransportError) {
  FRivonex.Kill();
  EXPECT_THROW(FBackend.LastCheckNumber(FHooks), common::EHttpTransportError);
  EXPECT_THROW(
      FBackend.RegisterSale(FHooks, {LongRecord(Milk()), FixedPaymentRecord(507, 0, 0, 0, 507, 0)}, "COMP", "", false),
      common::EHttpTransportError);
  // Each call opened a connector keep-alive span and closed it, even though its work threw.
  EXPECT_EQ(FHooks.Events(), (std::vector<std::string>{"WRK{", "}", "WRK{", "}"}));
  EXPECT_EQ(FSettings.LastNumCheck(), 0);
}

}  // namespace
