// The X report and the Z report data over a real zelkor.db: sales, returns, service checks,
// payment forms, taxes, the checks list, the register's offline state, and the failures.

#include <gmock/gmock.h>

#include <chrono>

#include "common/Encoding.h"
#include "common/Messages.h"
#include "common/Numbers.h"
#include "common/ProcessContext.h"
#include "common/Text.h"
#include "connector/engine/Reports.h"
#include "connector/engine/tests/ReportsTestEnv.h"
#include "connector/store/TParam.h"

using namespace rivonex::engine;
using namespace rivonex::engine::testing;
using namespace rivonex::store;
using namespace common;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using namespace TDBConnect;

// The totals of a side with no checks, expected for both real and ret of an empty shift.
const char* const kEmptyTotals =
    R"({"sum":0,"total_currency_commission":0,"orders_count":0,"total_currency_cost":0,"round_sum_up":0,)"
    R"("round_sum_down":0,"markup":0,"discount":0,"pay_form":null,"tax":null})";

std::string Answer(const TRefusable<std::string>& AResult) {
  // A refusal becomes prefixed text, so EXPECT_EQ on the text shows it instead of failing inside
  // std::get.
  if (const TRefusal* Refusal = std::get_if<TRefusal>(&AResult)) return "refused: " + Refusal->Message;
  return std::get<std::string>(AResult);
}

TJsonValue AnswerJson(const TRefusable<std::string>& AResult) {
  const std::optional<TJsonValue> Json = ParseJson(Answer(AResult));
  // A non-JSON answer, including a refusal's text, throws with the answer in the message.
  if (!Json) throw std::runtime_error("no JSON answer: " + Answer(AResult));
  return *Json;
}

std::vector<std::string> MemberNames(const TJsonValue& AObject) {
  std::vector<std::string> Names;
  for (const auto& [Name, Value] : AObject.Members()) Names.push_back(Name);
  return Names;
}

std::string Member(const TJsonValue& AObject, const char* AName) {
  const TJsonValue* Value = AObject.Find(AName);
  // A missing member yields "absent", so the comparison fails readably instead of through a null
  // pointer.
  return Value ? WriteJson(*Value) : "absent";
}

TParamList XReportParams(const std::string& AIncludeChecks = "") {
  // In the tests below, "true" and "1" bring in checks_list, while "false" and an empty value
  // leave it out.
  return TParamList{{"num_fiscal", kFP}, {"api_token", "tok"}, {"include_checks", AIncludeChecks}};
}

class Reports : public ReportsFixture {
protected:
  // A shift of three sales (one with seven payments), a return, a service input and output and a
  // cash withdrawal, each recorded a minute after the one before; the shift opened at
  // FOpenedAt. The register carries 120.50 over from the previous shift.
  void RecordShift() {
    // Taken before any Record call advances the clock, so it matches the shift's opening time as
    // the report gives it.
    FOpenedAt = DateTimeText(Now());
    AddSale(RecordedAnswer("Z0", "0"), ServiceParams("0", "OPEN_SHIFT", ""), toSession);
    // The first sale has a -5 discount on the Б product, and the second a markup of 3. The last
    // arguments, "0.02" and "-0.03", come out as round_sum_up 0.02 and round_sum_down 0.03 in the
    // real totals.
    TParamList First = SaleParams("1", "Z_SALE", "150.00", {{"120", "А", "20", "", "5", "Д"}, {"35", "Б", "7", "-5"}},
                                  {{"0", "Готівка", "100", ""}, {"1", "Картка", "50", ""}}, "0.02");
    // Cash provided 200 with 100 remaining. The checks list shows both, while cash in box counts
    // only the 100 sum.
    First.Add("payments[0][sum_provided]", "200");
    First.Add("payments[0][sum_remains]", "100");
    Record(RecordedAnswer("F1", "1", "10:00:01"), First, toSale);
    Record(RecordedAnswer("F2", "2", "10:00:02"),
           SaleParams("2", "Z_SALE", "63", {{"60", "А", "20", "3"}}, {{"0", "Готівка", "63", ""}}, "-0.03"), toSale);
    Record(RecordedAnswer("F3", "7", "10:00:03"),
           SaleParams("7", "Z_SALE", "7", {{"7", "", "0"}},
                      std::vector<TTestPayment>(7, TTestPayment{"0", "Готівка", "1", ""})),
           toSale);
    Record(RecordedAnswer("R1", "3", "10:00:04"),
           SaleParams("3", "RETURN", "30", {{"30", "Б", "7"}}, {{"0", "Готівка", "30", ""}}), toSale);
    Record(RecordedAnswer("S1", "4", "10:00:05"), ServiceParams("4", "SERVICE_INPUT", "200"), toServiceInOut);
    Record(RecordedAnswer("S2", "5", "10:00:06"), ServiceParams("5", "SERVICE_OUTPUT", "50.5"), toServiceInOut);
    Record(RecordedAnswer("W1", "6", "10:00:07"), ServiceParams("6", "CASH_WITHDRAWAL", "10"), toCashWithdrawal);
    // Both the flag and the amount are needed for the 120.5 to count, as
    // CashCarriedOverOnlyWhenTheRegisterKeepsIt shows.
    TParam::SetSaveCashInBox(kFP, true);
    TParam::SetSumCashInBox(kFP, 120.5);
  }

  void Record(const std::string& AAnswer, const TParamList& AParams, TTypeOperation AType) {
    // Advancing before each AddSale gives every record a later time than the one before.
    FClock.Advance(std::chrono::minutes(1));
    AddSale(AAnswer, AParams, AType);
  }

  std::string FOpenedAt;
};

TEST_F(Reports, XReportOfAnEmptyShift) {
  TParamList Params = XReportParams();
  const std::string Text = Answer(XReportAnswer(Params));
  EXPECT_EQ(Text, std::string(R"({"real":)") + kEmptyTotals + R"(,"ret":)" + kEmptyTotals +
                      R"(,"service_input":0,"service_output":0,"cash_withdrawal":0,"cash_in_box":0,)"
                      R"("cash_in_box_start":0,"last_fiscal_check":{},"count_free_off_check":0,"count_off_check":0,)"
                      R"("shift_state":false,"is_offline":false,"full_name":"","start_offline_time":null,)"
                      R"("OPEN_SESSION_TIME":null,"text_print":null,"pdf":null})");
  // The print forms get the report without its own print members.
  TJsonValue Printed = AnswerJson(Text);
  // Drops the last two members, text_print and pdf, to match what the print forms received.
  Printed.Members().resize(Printed.Members().size() - 2);
  // XReportAnswer leaves the report it printed from in Params, base64 under "xreport".
  EXPECT_EQ(Base64Decode(Params.Value("xreport")), WriteJson(Printed));
  // The log line is the fiscal number after DEBUG_, then X and the whole answer.
  EXPECT_THAT(LogText(), HasSubstr("DEBUG_" + std::string(kFP) + ":X" + Text));
}

TEST_F(Reports, XReportOfAShift) {
  RecordShift();
  TParamList Params = XReportParams("true");
  const TJsonValue Report = AnswerJson(XReportAnswer(Params));
  // checks_list sits before last_fiscal_check here because "true" asked for it.
  EXPECT_EQ(MemberNames(Report),
            (std::vector<std::string>{"real", "ret", "service_input", "service_output", "cash_withdrawal",
                                      "cash_in_box", "cash_in_box_start", "checks_list", "last_fiscal_check",
                                      "count_free_off_check", "count_off_check", "shift_state", "is_offline",
                                      "full_name", "start_offline_time", "OPEN_SESSION_TIME", "text_print", "pdf"}));
  // The sum is 150+63+7 = 220, and cash is 100+63+7 = 170. Letter А turnover is 120 + (60+3) =
  // 183, and its tax is 19.05 + 63*20/120 = 29.55. Letter Б turnover is 35-5 = 30, and its tax is
  // 30*7/107 = 1.96.
  EXPECT_EQ(
      Member(Report, "real"),
      R"({"sum":220,"total_currency_commission":0,"orders_count":3,"total_currency_cost":0,"round_sum_up":0.02,)"
      R"("round_sum_down":0.03,"markup":3,"discount":5,)"
      R"("pay_form":[{"pay_form_code":0,"pay_form_name":"Готівка","pay_form_payment_method":"","sum":170},)"
      R"({"pay_form_code":1,"pay_form_name":"Картка","pay_form_payment_method":"електронний платіжний засіб","sum":50}],)"
      R"("tax":[{"name":"БЕЗ ПДВ","letter":"","excise_letter":null,"prc":0,"excise_turnover":0,"turnover":7,)"
      R"("sum":0,"excise_prc":0,"excise_sum":0},)"
      R"({"name":"ПДВ А","letter":"А","excise_letter":"Д","prc":20,"excise_turnover":120,"turnover":183,)"
      R"("sum":29.55,"excise_prc":5,"excise_sum":5.71},)"
      R"({"name":"ПДВ Б","letter":"Б","excise_letter":null,"prc":7,"excise_turnover":0,"turnover":30,)"
      R"("sum":1.96,"excise_prc":0,"excise_sum":0}]})");
  EXPECT_EQ(Member(Report, "ret"),
            R"({"sum":30,"total_currency_commission":0,"orders_count":1,"total_currency_cost":0,"round_sum_up":0,)"
            R"("round_sum_down":0,"markup":0,"discount":0,)"
            R"("pay_form":[{"pay_form_code":0,"pay_form_name":"Готівка","pay_form_payment_method":"","sum":30}],)"
            R"("tax":[{"name":"ПДВ Б","letter":"Б","excise_letter":null,"prc":7,"excise_turnover":0,"turnover":30,)"
            R"("sum":1.96,"excise_prc":0,"excise_sum":0}]})");
  EXPECT_EQ(Member(Report, "service_input"), "200");
  EXPECT_EQ(Member(Report, "service_output"), "50.5");
  EXPECT_EQ(Member(Report, "cash_withdrawal"), "10");
  // 100 + 63 + 7 - 30 + 200 - 50.5 - 10 in the shift, and 120.5 carried over.
  EXPECT_EQ(Member(Report, "cash_in_box"), "400");
  EXPECT_EQ(Member(Report, "cash_in_box_start"), "120.5");
  // The last fiscal check is the return, not the later service checks or the withdrawal.
  EXPECT_EQ(Member(Report, "last_fiscal_check"),
            R"({"type":"RETURN","order_num":"R1","datetime":"02.03.2026 10:00:04","local_number":"3","sum":30,)"
            R"("tax":[{"letter":"Б","excise_letter":null,"excise_prc":0,"excise_sum":0,"prc":7,"excise_turnover":0,)"
            R"("turnover":30,"sum":1.96}]})");
  EXPECT_EQ(Member(Report, "shift_state"), "true");
  EXPECT_EQ(Member(Report, "OPEN_SESSION_TIME"), "\"" + FOpenedAt + "\"");
}

// With the register's organisation data the X report renders itself: the text at the receipt's
// width, the PDF from the text at the PDF's width.
TEST_F(Reports, XReportCarriesItsPrintFormsAsAsked) {
  RecordShift();
  // Without this setting, text_print and pdf stay null, as in the empty-shift test.
  SaveSetting(kFP, "TAX_OBJECTS", R"({"data":[{"num_fiscal":"4000000001","org_name":"ТОВ Тест"}]})");
  struct TCase {
    TParamList Options;
    bool Text, Pdf;
  };
  // no_text_print drops only the text, and the PDF is still made; no_pdf drops only the PDF. The
  // text is 32 characters wide unless print_width asks for 40.
  for (const TCase& C : {TCase{{{"print_width", "40"}}, true, true}, TCase{{{"no_text_print", "1"}}, false, true},
                         TCase{{{"no_pdf", "true"}}, true, false}}) {
    TParamList Params = XReportParams();
    for (const common::TParamLine& Line : C.Options.Lines()) Params.Add(Line.Name, Line.Value);
    const TJsonValue Report = AnswerJson(XReportAnswer(Params));
    EXPECT_EQ(Report.Find("text_print")->IsNull(), !C.Text);
    EXPECT_EQ(Report.Find("pdf")->IsNull(), !C.Pdf);
    if (C.Text) {
      const std::string Text = Base64Decode(Report.Find("text_print")->Text());
      const size_t Width = Params.Value("print_width").empty() ? 32 : 40;
      // The width is counted in UTF-8 characters, not bytes, because the text holds Cyrillic
      // letters.
      EXPECT_EQ(Utf8Length(Text.substr(0, Text.find("\r\n"))), Width) << "the first line is as wide as the receipt";
      EXPECT_THAT(Text, HasSubstr("X ЗВІТ"));
      EXPECT_THAT(Text, HasSubstr("Загальна сума"));
    }
    if (C.Pdf) {
      EXPECT_EQ(Base64Decode(Report.Find("pdf")->Text()).substr(0, 5), "%PDF-");
    }
  }
}

TEST_F(Reports, ChecksListOfTheShift) {
  RecordShift();
  TParamList Params = XReportParams("1");
  const TJsonValue Report = AnswerJson(XReportAnswer(Params));
  const TJsonValue* Checks = Report.Find("checks_list");
  ASSERT_TRUE(Checks && Checks->IsArray());
  std::vector<std::string> Types;
  for (const TJsonValue& Check : Checks->Items()) Types.push_back(Check.Find("type")->Text());
  // The list follows recording order, and the shift-opening record does not appear in it.
  EXPECT_EQ(Types, (std::vector<std::string>{"Z_SALE", "Z_SALE", "Z_SALE", "RETURN", "SERVICE_INPUT", "SERVICE_OUTPUT",
                                             "CASH_WITHDRAWAL"}));
  // Each payment's provided and remaining amounts are listed as recorded. The card's method stays
  // empty here, unlike in the pay_form totals.
  EXPECT_EQ(
      WriteJson(Checks->Items()[0]),
      R"({"type":"Z_SALE","order_num":"F1","datetime":"02.03.2026 10:00:01","local_number":"1","sum":150,)"
      R"("tax":[{"letter":"А","excise_letter":"Д","excise_prc":5,"excise_sum":5.71,"prc":20,"excise_turnover":120,)"
      R"("turnover":120,"sum":19.05},)"
      R"({"letter":"Б","excise_letter":null,"excise_prc":0,"excise_sum":0,"prc":7,"excise_turnover":0,)"
      R"("turnover":30,"sum":1.96}],)"
      R"("payments":[{"code":0,"name":"Готівка","payment_method":"","sum_remains":100,"sum_provided":200,"sum":100},)"
      R"({"code":1,"name":"Картка","payment_method":"","sum_remains":0,"sum_provided":0,"sum":50}]})");
  // The sale recorded with seven payments lists only five.
  EXPECT_EQ(Checks->Items()[2].Find("payments")->Items().size(), 5u);
  // Service checks and withdrawals carry neither taxes nor payments.
  EXPECT_EQ(WriteJson(Checks->Items()[5]),
            R"({"type":"SERVICE_OUTPUT","order_num":"S2","datetime":"02.03.2026 10:00:06","local_number":"5",)"
            R"("sum":50.5})");
  EXPECT_EQ(WriteJson(Checks->Items()[6]),
            R"({"type":"CASH_WITHDRAWAL","order_num":"W1","datetime":"02.03.2026 10:00:07","local_number":"6",)"
            R"("sum":10})");

  TParamList WithoutChecks = XReportParams("false");
  EXPECT_EQ(AnswerJson(XReportAnswer(WithoutChecks)).Find("checks_list"), nullptr);
}

TEST_F(Reports, XReportShowsTheRegistersOfflineStateAndCashier) {
  // The certificate end set for this token shows as cert_end, and each reserved number counts as
  // one free offline check.
  AddUpdateToken("tok", kFP, UnixToLocal(1790000000), false);
  UpdateFullName("Петренко Олена", "tok");
  SaveReservNum(kFP, R"(["101","102","103"])");
  TParamList Params = XReportParams();
  TJsonValue Report = AnswerJson(XReportAnswer(Params));
  EXPECT_EQ(Member(Report, "cert_end"), "\"" + DateTimeText(UnixToLocal(1790000000)) + "\"");
  EXPECT_EQ(Member(Report, "full_name"), R"("Петренко Олена")");
  EXPECT_EQ(Member(Report, "count_free_off_check"), "3");
  EXPECT_EQ(Member(Report, "is_offline"), "false");

  // An offline check not yet delivered makes the register offline.
  ChangeStateForOffId(kFP, "103", "", soUse, toSale);
  Report = AnswerJson(XReportAnswer(Params));
  EXPECT_EQ(Member(Report, "count_free_off_check"), "2");
  EXPECT_EQ(Member(Report, "count_off_check"), "1");
  EXPECT_EQ(Member(Report, "is_offline"), "true");
  EXPECT_EQ(Member(Report, "start_offline_time"), "null");

  // So does an offline session that began, with nothing undelivered.
  ChangeStateForOffId(kFP, "103", "", soFree, toNone);
  const TDateTime WentOffline = ParseLocalDateTime("01.03.2026 22:15:00");
  TParam::SetStartOfflineSession(kFP, WentOffline);
  Report = AnswerJson(XReportAnswer(Params));
  EXPECT_EQ(Member(Report, "count_off_check"), "0");
  EXPECT_EQ(Member(Report, "is_offline"), "true");
  EXPECT_EQ(Member(Report, "start_offline_time"), R"("01.03.2026 22:15:00")");

  // With another token, cert_end is absent and full_name is empty.
  TParamList OtherToken{{"num_fiscal", kFP}, {"api_token", "other"}};
  Report = AnswerJson(XReportAnswer(OtherToken));
  EXPECT_EQ(Report.Find("cert_end"), nullptr);
  EXPECT_EQ(Member(Report, "full_name"), R"("")");
}

TEST_F(Reports, ZReportData) {
  RecordShift();
  // The Z data has only the totals members, without the offline, cashier and print members, and it
  // lists the checks without being asked.
  TJsonValue Data = AnswerJson(ZReportData(kFP));
  EXPECT_EQ(MemberNames(Data),
            (std::vector<std::string>{"real", "ret", "service_input", "service_output", "cash_withdrawal",
                                      "cash_in_box", "cash_in_box_start", "checks_list", "last_fiscal_check"}));
  EXPECT_EQ(Data.Find("checks_list")->Items().size(), 7u);
  EXPECT_EQ(Member(Data, "cash_in_box"), "400");

  // Once a last Z number is stored, a "number" member appears before last_fiscal_check. 4294967302
  // lies beyond the 32-bit unsigned range and is written in full.
  TParam::SetLastNumZ(kFP, 4294967302);
  const std::string Text = Answer(ZReportData(kFP));
  Data = AnswerJson(Text);
  EXPECT_EQ(MemberNames(Data), (std::vector<std::string>{"real", "ret", "service_input", "service_output",
                                                         "cash_withdrawal", "cash_in_box", "cash_in_box_start",
                                                         "checks_list", "number", "last_fiscal_check"}));
  EXPECT_EQ(Member(Data, "number"), "4294967302");
  EXPECT_THAT(LogText(), HasSubstr("DEBUG_" + std::string(kFP) + ":Z" + Text));
}

TEST_F(Reports, CashCarriedOverOnlyWhenTheRegisterKeepsIt) {
  // Without the carry-over flag, the stored 50 is ignored: cash in box is the shift's 100 and the
  // start is 0. With the flag set, the 50 is added, giving 150.
  Record(RecordedAnswer("F1", "1"), SaleParams("1", "Z_SALE", "100", {{"100"}}, {kCash100}), toSale);
  TParam::SetSumCashInBox(kFP, 50);
  TParamList Params = XReportParams();
  TJsonValue Report = AnswerJson(XReportAnswer(Params));
  EXPECT_EQ(Member(Report, "cash_in_box"), "100");
  EXPECT_EQ(Member(Report, "cash_in_box_start"), "0");
  TParam::SetSaveCashInBox(kFP, true);
  Report = AnswerJson(XReportAnswer(Params));
  EXPECT_EQ(Member(Report, "cash_in_box"), "150");
  EXPECT_EQ(Member(Report, "cash_in_box_start"), "50");
}

TEST_F(Reports, RecordsThatDoNotReadRefuseTheReport) {
  const TTestPayment BadCode{"card", "Картка", "10", ""};
  struct TCase {
    const char* Name;
    std::string Answer;
    TParamList Params;
    TTypeOperation Type;
    std::string IncludeChecks;
    std::string Refusal;
    std::string Cause;  // logged at ERROR where it happened; empty when the report logs the refusal
  };
  // Each case records one unreadable check alone and expects a refusal at error level. When the
  // fault arises while adding sales or reading the last check, the cause is logged at ERROR and
  // the refusal is not logged under X. In the listing case, the refusal text is the conversion
  // message itself, and it is logged under X.
  const TCase Cases[] = {
      {"sale with a payment code that is no integer", RecordedAnswer("F1", "1"),
       SaleParams("1", "Z_SALE", "10", {{"10"}}, {BadCode}), toSale, "", "Не вдалося сформувати дані по реалізації",
       "AddSale: 'card' is not a valid integer value"},
      {"return with a payment code that is no integer", RecordedAnswer("F1", "1"),
       SaleParams("1", "RETURN", "10", {{"10"}}, {BadCode}), toSale, "", "Не вдалося сформувати дані по поверненням",
       "AddSale: 'card' is not a valid integer value"},
      {"last sale answered without a date", R"({"ORDERNUM":"F1"})",
       SaleParams("1", "Z_SALE", "10", {{"10"}}, {kCash100}), toSale, "", "Не вдалося отримати останній чек",
       "GetLastCheck(X): ' ' is not a valid date and time"},
      {"listed service check answered without a date", "not json", ServiceParams("1", "SERVICE_INPUT", "5"),
       toServiceInOut, "true", "' ' is not a valid date and time", ""},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Clearing the register's sales first keeps each case's single record apart from the one
    // before.
    ClearSales(kFP);
    AddSale(Case.Answer, Case.Params, Case.Type);
    TParamList Params = XReportParams(Case.IncludeChecks);
    const TRefusable<std::string> Result = XReportAnswer(Params);
    ASSERT_TRUE(std::holds_alternative<TRefusal>(Result)) << Answer(Result);
    EXPECT_EQ(std::get<TRefusal>(Result), (TRefusal{Case.Refusal, tmError}));
    const std::string Log = LogText();
    const std::string Logged = "DEBUG_" + std::string(kFP) + ":X" + MakeMessageJson(Case.Refusal, tmError);
    if (Case.Cause.empty()) {
      EXPECT_THAT(Log, HasSubstr(Logged));
    } else {
      EXPECT_THAT(Log, HasSubstr("ERROR_" + std::string(kFP) + ":" + Case.Cause));
      EXPECT_THAT(Log, Not(HasSubstr(Logged)));
    }
  }
}

TEST_F(Reports, OtherRegistersDoNotCount) {
  TParamList Other = SaleParams("1", "Z_SALE", "100", {{"100"}}, {kCash100});
  // The sale is recorded under another fiscal number, so the report for kFP shows empty totals, an
  // empty list, an empty last check and no open shift.
  Other.Set("num_fiscal", "4000000002");
  Record(RecordedAnswer("F1", "1"), Other, toSale);
  TParamList Params = XReportParams("1");
  const TJsonValue Report = AnswerJson(XReportAnswer(Params));
  EXPECT_EQ(Member(Report, "real"), kEmptyTotals);
  EXPECT_EQ(Member(Report, "checks_list"), "[]");
  EXPECT_EQ(Member(Report, "last_fiscal_check"), "{}");
  EXPECT_EQ(Member(Report, "shift_state"), "false");
}

}  // namespace
