// The one-day periodic report added up from the Z reports archived in a real zelkor.db.

#include <gmock/gmock.h>

#include "common/Encoding.h"
#include "common/Errors.h"
#include "connector/engine/Reports.h"
#include "connector/engine/tests/ReportsTestEnv.h"

using namespace rivonex::engine;
using namespace rivonex::engine::testing;
using namespace rivonex::store;
using namespace common;

namespace {

using namespace TDBConnect;

// Every archived report and every query in these tests uses this one date, so each report covers a
// single day and the answer's from_date and to_date both echo it.
constexpr const char* kDate = "02.03.2026";

// Fills the archive through ReportsFixture's helpers one shift at a time, then asks
// ArchivedZReport for the day; kFP names the register in every call.
class ArchivedReport : public ReportsFixture {
protected:
  // Closes the shift as the Z report does: its data goes to the archive and its operations go.
  void CloseShift() {
    // ZReportData answers with the report text or a refusal; ASSERT_TRUE here returns only from
    // CloseShift, so after a refusal the test goes on with nothing archived for that shift.
    const TRefusable<std::string> Data = ZReportData(kFP);
    ASSERT_TRUE(std::holds_alternative<std::string>(Data));
    AddZReportToArchive(kFP, kDate, Base64Text(std::get<std::string>(Data)));
    // Clearing after archiving keeps each shift's report to its own operations; without it the
    // second report would count the first shift's sale and service input again.
    ClearSales(kFP);
  }

  // Two shifts of the day: a sale and a service input; a sale, a return and a service output.
  void ArchiveTwoShifts() {
    AddSale(RecordedAnswer("F1", "1"), SaleParams("1", "Z_SALE", "100", {{"100"}}, {kCash100}), toSale);
    AddSale(RecordedAnswer("S1", "2"), ServiceParams("2", "SERVICE_INPUT", "50"), toServiceInOut);
    CloseShift();
    // Worked sums for the expected report: real sum 100 + 80 = 180 over 2 orders, cash 100 + 60 =
    // 160 and card 20; the return is 10 in cash over 1 order; service input 50, service output 5.
    AddSale(RecordedAnswer("F2", "3"),
            SaleParams("3", "Z_SALE", "80", {{"80"}}, {{"0", "Готівка", "60", ""}, {"1", "Картка", "20", ""}}), toSale);
    AddSale(RecordedAnswer("R1", "4"), SaleParams("4", "RETURN", "10", {{"10"}}, {{"0", "Готівка", "10", ""}}), toSale);
    AddSale(RecordedAnswer("S2", "5"), ServiceParams("5", "SERVICE_OUTPUT", "5"), toServiceInOut);
    CloseShift();
  }
};

// With nothing archived for the date the answer is the bare object {} and no xreport parameter is
// written back.
TEST_F(ArchivedReport, NothingArchivedForTheDate) {
  TParamList Params{{"num_fiscal", kFP}};
  EXPECT_EQ(ArchivedZReport(kFP, kDate, Params), "{}");
  EXPECT_EQ(Params.Value("xreport"), "");
}

// The tax figures are the 20 % contained in each turnover: 180 × 20 / 120 = 30 for sales and 10 ×
// 20 / 120 ≈ 1.67 for the return. Service input is only the first shift's 50, service output only
// the second shift's 5.
TEST_F(ArchivedReport, TheDaysReportsAddUp) {
  ArchiveTwoShifts();
  TParamList Params{{"num_fiscal", kFP}};
  const std::string Answer = ArchivedZReport(kFP, kDate, Params);
  const std::string Report =
      R"({"real":{"sum":180,"orders_count":2,"round_sum_up":0,"round_sum_down":0,"markup":0,"discount":0,)"
      R"("pay_form":[{"pay_form_code":0,"pay_form_name":"Готівка","pay_form_payment_method":"","sum":160},)"
      R"({"pay_form_code":1,"pay_form_name":"Картка","pay_form_payment_method":"електронний платіжний засіб","sum":20}],)"
      R"("tax":[{"name":"ПДВ А","letter":"А","excise_letter":null,"prc":20,"excise_turnover":180,"turnover":180,)"
      R"("sum":30,"excise_prc":0,"excise_sum":0}]},)"
      R"("ret":{"sum":10,"orders_count":1,"round_sum_up":0,"round_sum_down":0,"markup":0,"discount":0,)"
      R"("pay_form":[{"pay_form_code":0,"pay_form_name":"Готівка","pay_form_payment_method":"","sum":10}],)"
      R"("tax":[{"name":"ПДВ А","letter":"А","excise_letter":null,"prc":20,"excise_turnover":10,"turnover":10,)"
      R"("sum":1.67,"excise_prc":0,"excise_sum":0}]},)"
      // The cash in the box of the later shift: 60 - 10 - 5.
      R"("service_input":50,"service_output":5,"cash_in_box":45)";
  // Without the register's organisation data the report does not render: its text is empty.
  EXPECT_EQ(Answer, Report + R"(,"text_print":"","pdf":null,"from_date":"02.03.2026","to_date":"02.03.2026",)"
                             R"("checks_list":[],"is_offline":true})");
  // The xreport parameter carries, in Base64, only the summed figures, closed right after
  // cash_in_box, without text_print, pdf, the dates, the checks list or is_offline.
  EXPECT_EQ(Base64Decode(Params.Value("xreport")), Report + "}");
}

TEST_F(ArchivedReport, ThePeriodicReportAlwaysCarriesItsTextAndAPdfUnlessAskedNot) {
  ArchiveTwoShifts();
  // The TAX_OBJECTS setting supplies the organisation data the rendering needs. Across the three
  // cases no_text_print still leaves the periodic report's text in place, while no_pdf set to 1
  // makes pdf null.
  SaveSetting(kFP, "TAX_OBJECTS", R"({"data":{"num_fiscal":"4000000001","org_name":"ТОВ Тест"}})");
  struct TCase {
    TParamList Options;
    bool Pdf;
  };
  for (const TCase& C : {TCase{{}, true}, TCase{{{"no_text_print", "true"}}, true}, TCase{{{"no_pdf", "1"}}, false}}) {
    TParamList Params = C.Options;
    const std::optional<TJsonValue> Answer = ParseJson(ArchivedZReport(kFP, kDate, Params));
    ASSERT_TRUE(Answer);
    EXPECT_NE(Base64Decode(Answer->Find("text_print")->Text()).find("ПЕРІОДИЧНИЙ ЗВІТ"), std::string::npos);
    EXPECT_EQ(Answer->Find("pdf")->IsNull(), !C.Pdf);
    if (C.Pdf) {
      EXPECT_EQ(Base64Decode(Answer->Find("pdf")->Text()).substr(0, 5), "%PDF-");
    }
  }
}

TEST_F(ArchivedReport, ExtendedJoinsTheChecksListsInArchiveOrder) {
  ArchiveTwoShifts();
  // With extended set, checks_list joins each archived report's own list in the order the reports
  // were archived: the first shift's sale and service input, then the second shift's three
  // operations.
  TParamList Params{{"num_fiscal", kFP}, {"extended", "true"}};
  const std::optional<TJsonValue> Answer = ParseJson(ArchivedZReport(kFP, kDate, Params));
  ASSERT_TRUE(Answer);
  std::vector<std::string> OrderNums;
  for (const TJsonValue& Check : Answer->Find("checks_list")->Items())
    OrderNums.push_back(Check.Find("order_num")->Text());
  EXPECT_EQ(OrderNums, (std::vector<std::string>{"F1", "S1", "F2", "R1", "S2"}));
}

TEST_F(ArchivedReport, ReportsThatAreNoObjectsAreSkipped) {
  // Only JSON objects count, so the plain text and the array are skipped. service_input adds 7.5
  // and the text "2.5" to give 10, and the null cash_in_box leaves 30. With no sales, real keeps
  // zero sums and null pay_form and tax.
  AddZReportToArchive(kFP, kDate, Base64Text(R"({"service_input":7.5,"cash_in_box":30})"));
  AddZReportToArchive(kFP, kDate, Base64Text("no report"));
  AddZReportToArchive(kFP, kDate, Base64Text("[1,2]"));
  // A report without cash in the box leaves the figure read before.
  AddZReportToArchive(kFP, kDate, Base64Text(R"({"service_input":"2.5","cash_in_box":null})"));
  TParamList Params;
  const std::optional<TJsonValue> Answer = ParseJson(ArchivedZReport(kFP, kDate, Params));
  ASSERT_TRUE(Answer);
  EXPECT_EQ(WriteJson(*Answer->Find("service_input")), "10");
  EXPECT_EQ(WriteJson(*Answer->Find("cash_in_box")), "30");
  EXPECT_EQ(WriteJson(*Answer->Find("real")),
            R"({"sum":0,"orders_count":0,"round_sum_up":0,"round_sum_down":0,"markup":0,"discount":0,)"
            R"("pay_form":null,"tax":null})");
}

TEST_F(ArchivedReport, ArchivedNumbersThatDoNotConvertRaise) {
  // A numeric field whose text does not convert raises EConvertError; it is not skipped the way a
  // report that is no object is.
  AddZReportToArchive(kFP, kDate, Base64Text(R"({"service_output":"five"})"));
  TParamList Params;
  EXPECT_THROW(ArchivedZReport(kFP, kDate, Params), EConvertError);
}

}  // namespace
