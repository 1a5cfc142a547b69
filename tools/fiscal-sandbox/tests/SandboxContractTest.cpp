// The sandbox answers the cloud service's contract statefully: documents, cash, shifts, offline
// sessions, the ping's members, and the service's refusals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>

#include "common/DateTime.h"
#include "common/Numbers.h"
#include "common/ProcessContext.h"
#include "tools/fiscal-sandbox/tests/SandboxTestFixture.h"

using namespace sandbox;
using namespace common;

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

// Every service request carries this token and register 4000, the register that RegisterState
// looks up.
const TFieldList kRegister{{"api_token", "tok"}, {"num_fiscal", "4000"}};

// Appends AMore after the token and fiscal number, so the register fields always come first.
TFieldList Fields(const TFieldList& AMore) {
  TFieldList Fields = kRegister;
  Fields.insert(Fields.end(), AMore.begin(), AMore.end());
  return Fields;
}

// A one-product sale or return paid whole with one payment form ("0": cash).
TFieldList SaleFields(const std::string& ASum, const std::string& APaymentCode = "0", const std::string& AType = "Z_SALE",
                      const TFieldList& AMore = {}) {
  // The single product's price and cost, the total and the payment all equal ASum, so the sale is
  // paid in full. Only payment code "0" (cash) moves the cash in the box; the name just labels the
  // form.
  TFieldList Sale = Fields({{"action_type", AType},
                            {"total_sum", ASum},
                            {"products[0][name]", "Кава"},
                            {"products[0][amount]", "1"},
                            {"products[0][price]", ASum},
                            {"products[0][cost]", ASum},
                            {"payments[0][code]", APaymentCode},
                            {"payments[0][name]", APaymentCode == "0" ? "Готівка" : "Картка"},
                            {"payments[0][sum]", ASum}});
  Sale.insert(Sale.end(), AMore.begin(), AMore.end());
  return Sale;
}

TFieldList ShiftFields(const std::string& AActionType) { return Fields({{"action_type", AActionType}}); }

// Gives local time in the day-first form the offline requests use in their "date" field.
std::string DateTimeText(int64_t AUnix) { return FormatDateTime("dd.mm.yyyy hh:nn:ss", UnixToLocal(AUnix)); }

struct TCall {
  std::string Path;
  TFieldList Form;
};

class TSandboxContractTest : public TSandboxTest {
protected:
  // The answer of a request that must succeed.
  TJsonValue Ok(const std::string& APath, const TFieldList& AForm) const {
    // Throws on any status but 200, so a failed setup step stops the test and shows the service's
    // body.
    const THttpResponse Response = Post(APath, AForm);
    if (Response.Status != 200) throw std::runtime_error(APath + " answered " + std::to_string(Response.Status) + ": " + Response.Body);
    return JsonOf(Response);
  }
  TJsonValue Ping() const { return Ok("shift/ping", kRegister); }
  // Reads the register through the control API's list, not the service's own answers.
  TJsonValue RegisterState() const {
    const TJsonValue Registers = FControl.Registers();
    for (const TJsonValue& Register : Registers.Items())
      if (TextAt(Register, {"num_fiscal"}) == "4000") return Register;
    throw std::runtime_error("the sandbox knows no register 4000");
  }
  // The reserved numbers the service hands out for the register.
  std::vector<std::string> Reserve(int ACount) const {
    std::vector<std::string> Numbers;
    // The answer is a bare JSON array of numbers, taken here as texts in the order given.
    const TJsonValue Answer = Ok("shift/get-reserved-checks", Fields({{"count", std::to_string(ACount)}}));
    for (const TJsonValue& Number : Answer.Items())
      Numbers.push_back(Number.ValueText());
    return Numbers;
  }
};

}  // namespace

TEST_F(TSandboxContractTest, MoneyDocumentsMoveTheCashAndTheRegisterKeepsItAcrossAZReportWhenItSavesIt) {
  // Set before the shift opens, so the first Z report already keeps the cash.
  FControl.ChangeRegister(R"({"num_fiscal":"4000","save_cash_in_box":true})");
  const TJsonValue Opening = Ok("shift", ShiftFields("OPEN_SHIFT"));
  EXPECT_EQ(TextAt(Opening, {"cash_in_box"}), "0.00");
  EXPECT_EQ(TextAt(Opening, {"next_z_number"}), "1");

  struct TStep {
    const char* Name;
    TCall Call;
    std::string Type;
    std::string CashInBox;
  };
  // Expected cash after each step: 0 + 100 = 100.00, + 25 = 125.00, − 5 = 120.00; the card sale
  // leaves 120.00; − 20 = 100.00; − 30.5 = 69.50. A lower-case "service_output" still answers as
  // SERVICE_OUTPUT, and "20" is written back as money with two decimals.
  const std::vector<TStep> Steps{
      {"service input", {"check/service", Fields({{"action_type", "SERVICE_INPUT"}, {"sum", "100.00"}})}, "SERVICE_INPUT", "100.00"},
      {"cash sale", {"check/sale", SaleFields("25.00")}, "Z_SALE", "125.00"},
      {"cash return", {"check/sale", SaleFields("5.00", "0", "RETURN")}, "RETURN", "120.00"},
      {"card sale", {"check/sale", SaleFields("40.00", "1")}, "Z_SALE", "120.00"},
      {"cash withdrawal",
       {"check/cash-withdrawal", Fields({{"action_type", "CASH_WITHDRAWAL"}, {"sum", "20"}, {"name", "Картка 4111"}})},
       "CASH_WITHDRAWAL",
       "100.00"},
      {"service output", {"check/service", Fields({{"action_type", "service_output"}, {"sum", "30.5"}})}, "SERVICE_OUTPUT", "69.50"},
  };
  // Starts with the opening's number, so a later document that reused it would also be caught.
  std::set<std::string> OrderNums{TextAt(Opening, {"ORDERNUM"})};
  for (const TStep& Step : Steps) {
    SCOPED_TRACE(Step.Name);
    const TJsonValue Answer = Ok(Step.Call.Path, Step.Call.Form);
    EXPECT_EQ(TextAt(Answer, {"type"}), Step.Type);
    EXPECT_EQ(TextAt(Answer, {"cash_in_box"}), Step.CashInBox);
    EXPECT_TRUE(OrderNums.insert(TextAt(Answer, {"ORDERNUM"})).second) << "a fiscal number given twice";
    // Each new document becomes the register's last check.
    EXPECT_EQ(TextAt(Ok("shift/lastCheck", kRegister), {"ORDERNUM"}), TextAt(Answer, {"ORDERNUM"}));
  }

  // The Z report keeps the 69.50 and moves next_z_number to 2. Reopening then starts the shift
  // from that cash, which the tax object shows as cash_in_box_start.
  const TJsonValue Z = Ok("shift", ShiftFields("Z_REPORT"));
  EXPECT_EQ(TextAt(Z, {"cash_in_box"}), "69.50");
  EXPECT_EQ(TextAt(Z, {"next_z_number"}), "2");
  EXPECT_EQ(TextAt(Ping(), {"shift_state"}), "false");
  const TJsonValue Reopened = Ok("shift", ShiftFields("OPEN_SHIFT"));
  EXPECT_EQ(TextAt(Reopened, {"cash_in_box"}), "69.50");
  EXPECT_EQ(TextAt(Reopened, {"next_z_number"}), "2");
  const TJsonValue TaxObject = JsonOf(Call("GET", "tax_objects/4000?api_token=tok"));
  EXPECT_EQ(TextAt(TaxObject, {"data", "shift", "totals", "cash_in_box_start"}), "69.50");
  EXPECT_EQ(TextAt(TaxObject, {"data", "settings", "save_cash_in_box"}), "true");
  EXPECT_EQ(TextAt(TaxObject, {"data", "next_z_number"}), "2");

  // A register that does not keep its cash starts the next shift with an empty box.
  FControl.ChangeRegister(R"({"num_fiscal":"4000","save_cash_in_box":false})");
  // With saving off, the Z report itself empties the box, so the next opening starts from 0.00.
  EXPECT_EQ(TextAt(Ok("shift", ShiftFields("Z_REPORT")), {"cash_in_box"}), "0.00");
  EXPECT_EQ(TextAt(Ok("shift", ShiftFields("OPEN_SHIFT")), {"cash_in_box"}), "0.00");
}

TEST_F(TSandboxContractTest, RefusesWhatTheRegistersStateForbidsAndChangesNothing) {
  struct TCase {
    const char* Name;
    std::vector<TCall> Before;         // each must succeed
    std::string Control;               // a register change, or settings when it has no num_fiscal
    TCall Request;
    long Status;
    std::string Code;                  // the answer's code, empty: none
    std::string Message;               // a part of the answer's message
    std::vector<std::string> Errors;   // the failing fields of a 422
  };
  const TCall Open{"shift", ShiftFields("OPEN_SHIFT")};
  // After a reset, reserving hands out numbers from 1000000001. With the Reserve call of three run
  // first, GoOffline uses the first reserved number and OfflineSale the second. Without the
  // Reserve call, the same number is unreserved, giving a 422.
  const TCall GoOffline{"shift/switch-online",
                        Fields({{"action_type", "TO_OFFLINE"}, {"offline_id", "1000000001"}, {"date", DateTimeText(NowUnix())}})};
  const TCall Reserve{"shift/get-reserved-checks", Fields({{"count", "3"}})};
  const TFieldList OfflineSale = SaleFields("10.00", "0", "Z_SALE", {{"offline_id", "1000000002"}, {"date", DateTimeText(NowUnix())}});
  // In the deletion case, the first sale on a closed shift opens the shift as a document of its
  // own. The numbers therefore run 1000000001 (opening), 1000000002 (1.00 sale), 1000000003 (2.00
  // sale), so 1000000002 is not the last document.
  const std::vector<TCase> Cases{
      {"Z report on a closed shift", {}, "", {"shift", ShiftFields("Z_REPORT")}, 400, "-15", "Зміна не відкрита", {}},
      {"second opening", {Open}, "", Open, 400, "-2", "ДПС зміна вже відкрита", {}},
      {"service output beyond the box",
       {{"check/service", Fields({{"action_type", "SERVICE_INPUT"}, {"sum", "10"}})}},
       "",
       {"check/service", Fields({{"action_type", "SERVICE_OUTPUT"}, {"sum", "10.01"}})},
       400, "", "Недостатньо коштів", {}},
      {"cash return from an empty box", {}, "", {"check/sale", SaleFields("5.00", "0", "RETURN")}, 400, "", "Недостатньо коштів", {}},
      {"blocked register sells", {}, R"({"num_fiscal":"4000","blocked":true})", {"check/sale", SaleFields("1.00")}, 403,
       "rv_006", "Касу заблоковано", {}},
      {"blocked register pings", {}, R"({"num_fiscal":"4000","blocked":true})", {"shift/ping", kRegister}, 403, "rv_006",
       "Касу заблоковано", {}},
      {"ended certificate signs", {}, R"({"cert_days":0})", Open, 403, "rv_002", "КЕП", {}},
      {"online sale in offline mode", {Reserve, GoOffline}, "", {"check/sale", SaleFields("1.00")}, 409, "", "офлайн", {}},
      {"reserving in offline mode", {Reserve, GoOffline}, "", Reserve, 409, "", "офлайн", {}},
      {"back online while online", {}, "", {"shift/switch-online", Fields({{"action_type", "TO_ONLINE"}})}, 409, "", "онлайн", {}},
      {"offline sale while online", {Reserve}, "", {"check/sale", OfflineSale}, 409, "", "офлайн", {}},
      {"offline number not reserved", {}, "", GoOffline, 422, "", "", {"offline_id"}},
      {"offline number delivered twice", {Reserve, GoOffline, {"check/sale", OfflineSale}}, "", {"check/sale", OfflineSale},
       400, "rv_005", "", {}},
      {"last check of an unknown local number", {{"check/sale", SaleFields("1.00", "0", "Z_SALE", {{"local_number", "1"}})}},
       "", {"shift/lastCheck", Fields({{"local_number", "2"}})}, 404, "rv_004", "", {}},
      {"deleting a check that is not the last",
       {{"check/sale", SaleFields("1.00")}, {"check/sale", SaleFields("2.00")}},
       "",
       {"shift/delLastCheck", Fields({{"order_num", "1000000002"}})},
       409, "", "останній", {}},
      {"unknown action type", {}, "", {"shift", ShiftFields("X_REPORT")}, 422, "", "", {"action_type"}},
      {"negative service sum", {}, "", {"check/service", Fields({{"action_type", "SERVICE_INPUT"}, {"sum", "-1"}})}, 422, "", "",
       {"sum"}},
      {"no such day", {}, "", {"shift/zReport/period", Fields({{"from", "31.02.2024"}, {"to", "01.03.2024"}})}, 422, "", "",
       {"from"}},
      {"period ends before it starts", {}, "", {"shift/zReport/period", Fields({{"from", "02.03.2024"}, {"to", "01.03.2024"}})},
       422, "", "", {"to"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Each case starts from an empty world with default settings, so numbers, shifts and faults do
    // not leak between cases.
    FControl.Reset();
    for (const TCall& Step : Case.Before) Ok(Step.Path, Step.Form);
    if (!Case.Control.empty()) {
      // Only a control text naming num_fiscal changes a register; "cert_days" goes to the
      // settings.
      if (Case.Control.find("num_fiscal") != std::string::npos) FControl.ChangeRegister(Case.Control);
      else FControl.ChangeSettings(Case.Control);
    }
    // Taken after the setup and the control change, so the final comparison shows that the refused
    // request alone changed no register.
    const TJsonValue Before = FControl.Registers();
    const THttpResponse Response = Post(Case.Request.Path, Case.Request.Form);
    EXPECT_EQ(Response.Status, Case.Status) << Response.Body;
    const TJsonValue Answer = JsonOf(Response);
    // An absent code reads as an empty text, which matches cases with no code.
    EXPECT_EQ(TextAt(Answer, {"code"}), Case.Code);
    EXPECT_THAT(TextAt(Answer, {"message"}), HasSubstr(Case.Message));
    for (const std::string& Field : Case.Errors) EXPECT_FALSE(TextAt(Answer, {"errors", Field}).empty()) << Field;
    EXPECT_EQ(WriteJson(FControl.Registers()), WriteJson(Before));
  }
}

TEST_F(TSandboxContractTest, ScriptedRefusalsAnswerWithTheServicesStatusMessageAndCode) {
  struct TCase {
    std::string Name;
    long Status;
    // Compared as written JSON, so the string "rv_002" and the number -2 cannot be confused.
    std::string CodeJson;  // the code member as JSON text, "" when absent
    std::string Message;
  };
  for (const TCase& Case : {
           TCase{"rv_002", 403, R"("rv_002")", "Закінчився строк дії КЕП"},
           TCase{"rv_004", 404, R"("rv_004")", "Документ не знайдено"},
           TCase{"rv_005", 400, R"("rv_005")", "Документ з цим номером вже зареєстровано"},
           TCase{"rv_006", 403, R"("rv_006")", "Касу заблоковано"},
           TCase{"rv_007", 403, R"("rv_007")", "Підпис даного типу документу заборонено"},
           TCase{"shift_on_other_register", 400, "-2", "ДПС цим підписом відкрита зміна на іншому ПРРО"},
           TCase{"one_signer", 400, "-2", "ДПС у зміні може бути лише один підписант"},
           TCase{"shift_already_open", 400, "-2", "ДПС зміна вже відкрита"},
           TCase{"shift_closed", 400, "-15", "Зміна не відкрита"},
           TCase{"not_enough_cash", 400, "", "Недостатньо коштів у касі"},
           TCase{"update_required", 400, "", "Потрібно оновити Rivonex"},
           TCase{"unauthorised", 401, "", "Невірний токен доступу"},
           TCase{"unavailable", 503, "", "Сервіс тимчасово недоступний"},
       }) {
    SCOPED_TRACE(Case.Name);
    // Each fault is spent on the one request it answers. Otherwise the first fault would answer
    // every later case, and the plain sale after the loop would not get 200.
    FControl.AddFault(R"({"path":"check/sale","refusal":")" + Case.Name + R"("})");
    const THttpResponse Response = Post("check/sale", SaleFields("1.00"));
    EXPECT_EQ(Response.Status, Case.Status);
    const TJsonValue Answer = JsonOf(Response);
    EXPECT_EQ(TextAt(Answer, {"message"}), Case.Message);
    const TJsonValue* Code = Answer.Find("code");
    EXPECT_EQ(Code ? WriteJson(*Code) : "", Case.CodeJson);
  }
  EXPECT_EQ(Post("check/sale", SaleFields("1.00")).Status, 200);
  // The control API refuses an unknown refusal name and a status other than the refusal's own;
  // TSandboxControl raises both as std::runtime_error.
  EXPECT_THROW(FControl.AddFault(R"({"path":"check/sale","refusal":"rv_999"})"), std::runtime_error);
  EXPECT_THROW(FControl.AddFault(R"({"path":"check/sale","refusal":"rv_006","status":500})"), std::runtime_error);
}

TEST_F(TSandboxContractTest, OfflineSessionUsesReservedNumbersAtTheirOwnTimeAndTopsThemUpOnline) {
  const std::vector<std::string> Numbers = Reserve(3);
  ASSERT_EQ(Numbers.size(), 3u);
  EXPECT_EQ(Reserve(3), Numbers);  // a full stock stays as it is

  // Set an hour back, so the documents' own times are clearly apart from the service's clock. The
  // switch is dated one second before the sale.
  const int64_t Started = NowUnix() - 3600;
  const TJsonValue Switch = Ok("shift/switch-online", Fields({{"action_type", "TO_OFFLINE"},
                                                              {"offline_id", Numbers[0]},
                                                              {"date", DateTimeText(Started - 1)}}));
  // An offline document takes its reserved number as its fiscal number.
  EXPECT_EQ(TextAt(Switch, {"ORDERNUM"}), Numbers[0]);
  EXPECT_EQ(TextAt(Ping(), {"is_offline"}), "true");

  const TJsonValue Sale =
      Ok("check/sale", SaleFields("10.00", "0", "Z_SALE", {{"offline_id", Numbers[1]}, {"date", DateTimeText(Started)}}));
  EXPECT_EQ(TextAt(Sale, {"ORDERNUM"}), Numbers[1]);
  EXPECT_EQ(TextAt(Sale, {"is_offline"}), "true");
  // The date and time come from the "date" the client sent, not from the moment of delivery.
  EXPECT_EQ(TextAt(Sale, {"ORDERDATE"}) + " " + TextAt(Sale, {"ORDERTIME"}),
            FormatDateTime("yyyy-mm-dd hh:nn:ss", UnixToLocal(Started)));
  // Of three reserved numbers, two have been used, so one remains.
  EXPECT_EQ(TextAt(RegisterState(), {"reserved"}), R"([")" + Numbers[2] + R"("])");

  const TJsonValue Online = Ok("shift/switch-online", Fields({{"action_type", "TO_ONLINE"}}));
  // TO_ONLINE takes a fresh number from the counter, not one of the reserved ones.
  EXPECT_THAT(Numbers, Not(Contains(TextAt(Online, {"ORDERNUM"}))));
  EXPECT_EQ(TextAt(Ping(), {"is_offline"}), "false");
  const std::vector<std::string> ToppedUp = Reserve(3);
  ASSERT_EQ(ToppedUp.size(), 3u);
  // Topping up keeps the oldest unused number first and adds two new ones. The set size proves all
  // three differ.
  EXPECT_EQ(ToppedUp[0], Numbers[2]);
  EXPECT_EQ(std::set<std::string>(ToppedUp.begin(), ToppedUp.end()).size(), 3u);
}

TEST_F(TSandboxContractTest, LastCheckByLocalNumberAndTheDeletionOfTheLastOneWithItsCash) {
  const TJsonValue First = Ok("check/sale", SaleFields("10.00", "0", "Z_SALE", {{"local_number", "1"}}));
  const TJsonValue Second = Ok("check/sale", SaleFields("5.00", "0", "Z_SALE", {{"local_number", "2"}}));
  const TJsonValue Last = Ok("shift/lastCheck", kRegister);
  EXPECT_EQ(TextAt(Last, {"ORDERNUM"}), TextAt(Second, {"ORDERNUM"}));
  EXPECT_EQ(TextAt(Last, {"type"}), "Z_SALE");
  // The last check repeats the sale's total and its local number.
  EXPECT_EQ(TextAt(Last, {"sum"}), "5.00");
  EXPECT_EQ(TextAt(Last, {"local_number"}), "2");
  EXPECT_EQ(TextAt(Ok("shift/lastCheck", Fields({{"local_number", "1"}})), {"ORDERNUM"}), TextAt(First, {"ORDERNUM"}));

  const THttpResponse WrongLocal =
      Post("shift/delLastCheck", Fields({{"order_num", TextAt(Second, {"ORDERNUM"})}, {"local_number", "1"}}));
  // The local number does not match the document. The successful deletion that follows shows that
  // the refusal removed nothing.
  EXPECT_EQ(WrongLocal.Status, 422);
  Ok("shift/delLastCheck", Fields({{"order_num", TextAt(Second, {"ORDERNUM"})}, {"local_number", "2"}}));
  EXPECT_EQ(TextAt(Ok("shift/lastCheck", kRegister), {"ORDERNUM"}), TextAt(First, {"ORDERNUM"}));
  // The deleted sale's cash is taken back: 10 + 5 − 5 = 10.00.
  EXPECT_EQ(TextAt(RegisterState(), {"cash_in_box"}), "10.00");
  // The document can no longer be fetched or deleted; both requests answer 404.
  EXPECT_EQ(Call("GET", "checks/" + TextAt(Second, {"id"}) + "/json?api_token=tok").Status, 404);
  EXPECT_EQ(Post("shift/delLastCheck", Fields({{"order_num", TextAt(Second, {"ORDERNUM"})}})).Status, 404);
}

TEST_F(TSandboxContractTest, PingTellsTheClockCertificateUserAndHowTheConnectorWorks) {
  const TJsonValue Default = Ping();
  // By default the ping has no log_host member, an empty shift time while the shift is closed, and
  // ping_retry 5.
  EXPECT_EQ(Default.Find("log_host"), nullptr);
  EXPECT_EQ(TextAt(Default, {"OPEN_SESSION_TIME"}), "");
  EXPECT_EQ(TextAt(Default, {"ping_retry"}), "5");

  // clock_offset_s of −90 puts SERVER_TIME 90 s behind local time. cert_days of 3 ends the
  // certificate three days from that service clock, so both checks below allow 89 to 95 s for the
  // offset plus the request's own time.
  FControl.ChangeSettings(R"({"clock_offset_s":-90,"cert_days":3,"ping_retry":10,"log_host":"10.0.0.5:7001",)"
                          R"("ignore_off_deadline":true,"cashier":"Іваненко Марія"})");
  Ok("shift", ShiftFields("OPEN_SHIFT"));
  const TJsonValue Answer = Ping();
  const TDateTime LocalNow = Now();
  const int64_t ServerBehind = SecondsBetween(ParseLocalDateTime(TextAt(Answer, {"SERVER_TIME"})), LocalNow);
  EXPECT_GE(ServerBehind, 89);
  EXPECT_LE(ServerBehind, 95);
  const int64_t CertificateLeft =
      SecondsBetween(LocalNow, ParseLocalDateTime(TextAt(Answer, {"user_signature", "cert_end_data"})));
  EXPECT_GE(CertificateLeft, 3 * 24 * 3600 - 95);
  EXPECT_LE(CertificateLeft, 3 * 24 * 3600 - 89);
  EXPECT_EQ(TextAt(Answer, {"user_signature", "full_name"}), "Іваненко Марія");
  EXPECT_EQ(TextAt(Answer, {"ping_retry"}), "10");
  EXPECT_EQ(TextAt(Answer, {"log_host"}), "10.0.0.5:7001");
  EXPECT_EQ(TextAt(Answer, {"ignore_off_deadline"}), "true");
  EXPECT_EQ(TextAt(Answer, {"shift_state"}), "true");
  // The shift opened by the service's clock, moments before the ping.
  const int64_t ShiftAge = SecondsBetween(ParseLocalDateTime(TextAt(Answer, {"OPEN_SESSION_TIME"})),
                                          ParseLocalDateTime(TextAt(Answer, {"SERVER_TIME"})));
  EXPECT_GE(ShiftAge, 0);
  EXPECT_LE(ShiftAge, 5);

  // The user is the token's: the same token shows the same user, another token another one.
  EXPECT_EQ(TextAt(Ping(), {"user_signature", "user_id"}), TextAt(Answer, {"user_signature", "user_id"}));
  const TJsonValue Other = Ok("shift/ping", {{"api_token", "other"}, {"num_fiscal", "4000"}});
  EXPECT_NE(TextAt(Other, {"user_signature", "user_id"}), TextAt(Answer, {"user_signature", "user_id"}));

  FControl.Reset();
  // Reset also restores the default settings, so log_host is absent again.
  EXPECT_EQ(Ping().Find("log_host"), nullptr);
}

TEST_F(TSandboxContractTest, AuthenticateGivesABearerTokenOfTheUserAndItsCertificateEnd) {
  // The email's letter case does not matter, and any password is accepted, but a missing password
  // gives a 422.
  const TJsonValue Answer = Ok("authenticate", {{"email", "Kasa@Shop.ua"}, {"password", "secret"}});
  const std::string Token = TextAt(Answer, {"token"});
  EXPECT_THAT(Token, StartsWith("Bearer "));
  EXPECT_EQ(TokenSubject(Token), TextAt(Answer, {"user", "id"}));
  EXPECT_NO_THROW(ParseLocalDateTime(TextAt(Answer, {"user", "signature", "cert_end_data"})));
  EXPECT_EQ(TokenSubject(TextAt(Ok("authenticate", {{"email", "kasa@shop.ua"}, {"password", "x"}}), {"token"})),
            TokenSubject(Token));
  EXPECT_NE(TokenSubject(TextAt(Ok("authenticate", {{"email", "other@shop.ua"}, {"password", "x"}}), {"token"})),
            TokenSubject(Token));
  // The token works as the cashier's: the ping reports its user.
  const THttpResponse Ping = Call("POST", "shift/ping", {{"num_fiscal", "4000"}}, {{"authorization", Token}});
  EXPECT_EQ(TextAt(JsonOf(Ping), {"user_signature", "user_id"}), TokenSubject(Token));

  const THttpResponse NoPassword = Post("authenticate", {{"email", "kasa@shop.ua"}});
  EXPECT_EQ(NoPassword.Status, 422);
  EXPECT_FALSE(TextAt(JsonOf(NoPassword), {"errors", "password"}).empty());
}

TEST_F(TSandboxContractTest, SendToCustomerFindsTheReceiptByIdOrFiscalNumber) {
  const TJsonValue Sale = Ok("check/sale", SaleFields("3.00"));
  struct TCase {
    const char* Name;
    std::string Channel, Recipient, CheckNumber;
    long Status;
  };
  // Channel names are matched regardless of case. A Viber recipient must be a phone number.
  // Whether the receipt is found by id or by fiscal number, the answer carries the sale's fiscal
  // number.
  for (const TCase& Case : {TCase{"by id", "EMAIL", "buyer@example.com", TextAt(Sale, {"id"}), 200},
                            TCase{"by fiscal number", "viber", "+380501234567", TextAt(Sale, {"ORDERNUM"}), 200},
                            TCase{"unknown receipt", "SMS", "0501234567", "404404", 404},
                            TCase{"letters as a phone", "VIBER", "buyer", TextAt(Sale, {"id"}), 422},
                            TCase{"unknown channel", "FAX", "0501234567", TextAt(Sale, {"id"}), 422}}) {
    SCOPED_TRACE(Case.Name);
    const THttpResponse Response = Post("check/send-to-customer", Fields({{"action_type", Case.Channel},
                                                                          {"recipient", Case.Recipient},
                                                                          {"check_number", Case.CheckNumber}}));
    EXPECT_EQ(Response.Status, Case.Status) << Response.Body;
    if (Case.Status == 200) {
      EXPECT_EQ(TextAt(JsonOf(Response), {"ORDERNUM"}), TextAt(Sale, {"ORDERNUM"}));
    }
  }
}

TEST_F(TSandboxContractTest, PeriodReportListsTheZReportsOfItsDays) {
  // Two shifts are opened and closed today, giving Z reports 1 and 2.
  for (int I = 0; I < 2; ++I) {
    Ok("shift", ShiftFields("OPEN_SHIFT"));
    Ok("shift", ShiftFields("Z_REPORT"));
  }
  const std::string Today = FormatDateTime("dd.mm.yyyy", Now());
  // The period is given in whole days, inclusive at both ends, so from and to set to today cover
  // both reports.
  const TJsonValue Period = Ok("shift/zReport/period", Fields({{"from", Today}, {"to", Today}}));
  EXPECT_EQ(TextAt(Period, {"count"}), "2");
  ASSERT_EQ(Period.Find("z_reports")->Items().size(), 2u);
  EXPECT_EQ(TextAt(Period.Find("z_reports")->Items()[0], {"z_number"}), "1");
  EXPECT_EQ(TextAt(Period.Find("z_reports")->Items()[1], {"z_number"}), "2");
  EXPECT_EQ(TextAt(Ok("shift/zReport/period", Fields({{"from", "01.01.2001"}, {"to", "31.12.2001"}})), {"count"}), "0");
  // A request without num_fiscal still finds both reports; register 4000 is the only register with
  // any here.
  EXPECT_EQ(TextAt(Ok("shift/zReport/period", {{"api_token", "tok"}, {"from", Today}, {"to", Today}}), {"count"}), "2");
}

TEST_F(TSandboxContractTest, TaxObjectsOfOneRegisterAsAnObjectAndOfAllAsAnArray) {
  Ok("shift", ShiftFields("OPEN_SHIFT"));
  // Opening a shift makes 5000 known, so two registers exist.
  Ok("shift", {{"api_token", "tok"}, {"num_fiscal", "5000"}, {"action_type", "OPEN_SHIFT"}});
  const TJsonValue One = JsonOf(Call("GET", "tax_objects/5000?api_token=tok"));
  ASSERT_TRUE(One.Find("data") && One.Find("data")->IsObject());
  EXPECT_EQ(TextAt(One, {"data", "num_fiscal"}), "5000");
  // Settings are at their defaults after the fixture starts, which sets the cashier name.
  EXPECT_EQ(TextAt(One, {"data", "shift", "cashier", "full_name"}), "Касир Пісочниці");
  const TJsonValue All = JsonOf(Call("GET", "tax_objects?api_token=tok"));
  ASSERT_TRUE(All.Find("data") && All.Find("data")->IsArray());
  EXPECT_EQ(All.Find("data")->Items().size(), 2u);
}

TEST_F(TSandboxContractTest, StateFileKeepsTheModeTheReservedNumbersAndTheDocuments) {
  const std::filesystem::path StateFile = FDir.Path() / "state.json";
  // Replaces the fixture's server with one that writes through to the file. FControl must then
  // follow the new base URL, because the port is picked anew.
  FServer = std::make_unique<TSandboxServer>(TSandboxOptions{.StateFile = StateFile});
  FControl = TSandboxControl(FServer->BaseUrl());
  Ok("check/sale", SaleFields("7.00"));
  const std::vector<std::string> Numbers = Reserve(2);
  Ok("shift/switch-online", Fields({{"action_type", "TO_OFFLINE"}, {"offline_id", Numbers[0]}, {"date", DateTimeText(NowUnix())}}));
  FControl.ChangeRegister(R"({"num_fiscal":"4000","blocked":true})");
  // The snapshot includes the offline mode, the one remaining reserved number and the blocked
  // flag.
  const std::string Before = WriteJson(FControl.Registers());

  // The new server is built before the old one is released, so it reads the file as the old server
  // last wrote it.
  FServer = std::make_unique<TSandboxServer>(TSandboxOptions{.StateFile = StateFile});
  FControl = TSandboxControl(FServer->BaseUrl());
  EXPECT_EQ(WriteJson(FControl.Registers()), Before);
  EXPECT_EQ(Post("shift/ping", kRegister).Status, 403);
  FControl.ChangeRegister(R"({"num_fiscal":"4000","blocked":false})");
  // After unblocking, the register is still in offline mode, and its last document is the switch,
  // which the file kept.
  EXPECT_EQ(TextAt(Ping(), {"is_offline"}), "true");
  EXPECT_EQ(TextAt(Ok("shift/lastCheck", kRegister), {"type"}), "TO_OFFLINE");
}
