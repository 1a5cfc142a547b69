/*
 * Tests the payment API end to end: a TApiService on a free port in front of a
 * TTerminalController, driven over loopback HTTP with httplib or a raw connection. The fixture
 * starts either the real driver table, whose virtual terminal returns fixed approval data, or a
 * TScriptedDevice. The scripted device can fail with a text or block on latches, so concurrent
 * requests can be observed. Settings and the clock come from the test context, which puts the
 * AppId, the AUTH value and the busy window's time under test control.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <future>
#include <latch>

#include "common/Errors.h"
#include "payment/api/ApiRoute.h"
#include "payment/api/TApiService.h"
#include "payment/controller/TTerminalController.h"
#include "payment/drivers/DriverTable.h"
#include "payment/tests/support/PaymentTestContext.h"
#include "tests/support/RawConnection.h"

namespace {

using payment::TTerminalController;
using payment::api::TApiService;

// The installation identifier SetUp stores; every request meant to pass sends it percent-encoded.
constexpr const char* kGuid = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
// The fixed start of an approved answer from the virtual terminal, up to the sum field; tests
// append sum and action_type.
constexpr const char* kVirtualApproval =
    R"({"rrn":"rrn_11111","auth_code":"987654321","epz":"4578 XXXX XXXX 7478","card_type":"VISA",)"
    R"("terminal_id":"1122334455","merchant_id":"45FA478",)";

// Builds the JSON message body by plain concatenation, so texts containing quotes must be given
// already escaped, as in the cases below.
std::string Message(const std::string& AText) { return R"({"message":")" + AText + R"("})"; }

// A terminal whose operations fail with a text, or wait until the test lets them finish.
class TScriptedDevice final : public payment::TPosDevice {
public:
  // When not empty, Sale, Refund and GetSerialNum throw EOperationError with this text.
  std::string FailWith;
  // Counted down when an operation begins, so the test knows the request has reached the device.
  std::latch* Started = nullptr;
  // Waited on before the operation finishes, which keeps the request, and its busy mark, open
  // until the test counts it down.
  std::latch* Release = nullptr;

  void Sale(double) override { Run(); }
  void Refund(double, const std::string& ARRN) override {
    Run();
    // Set after Run, so the answer shows which rrn reached the device.
    FLastRRN = "refund of " + ARRN;
  }
  std::string GetSerialNum() override {
    if (!FailWith.empty()) throw common::EOperationError(FailWith);
    return "Pelko A80";
  }

private:
  void Run() {
    if (Started) Started->count_down();
    if (Release) Release->wait();
    if (!FailWith.empty()) throw common::EOperationError(FailWith);
    FLastRRN = "000123";
    FLastAuthCode = "A1";
  }
};

class PaymentApi : public ::testing::Test {
protected:
  paymenttest::TPaymentTestContext FContext;
  TScriptedDevice* FDevice = nullptr;
  std::unique_ptr<TTerminalController> FController;
  std::unique_ptr<TApiService> FService;

  void SetUp() override { FContext.Settings().SetAppId(kGuid); }
  void Start(int ATerminal = payment::kVirtualTerminal) {
    FController = std::make_unique<TTerminalController>(ATerminal, payment::CreateDriver);
    // Port 0 lets the service pick a free port, read back through Port().
    FService = std::make_unique<TApiService>(0, *FController);
  }
  void StartScripted() {
    // The factory keeps a pointer to the device it makes so tests can script it.
    FController = std::make_unique<TTerminalController>(0, [this](int) {
      auto Made = std::make_unique<TScriptedDevice>();
      FDevice = Made.get();
      return std::unique_ptr<payment::IPosDevice>(std::move(Made));
    });
    FService = std::make_unique<TApiService>(0, *FController);
  }
  httplib::Client Client() const {
    httplib::Client Made("127.0.0.1", FService->Port());
    // A 20-second read timeout leaves room for requests held on the latches.
    Made.set_read_timeout(20, 0);
    return Made;
  }
  // Status and body of one request.
  std::pair<int, std::string> Ask(const std::string& AMethod, const std::string& ATarget, const std::string& ABody = "",
                                   const httplib::Headers& AHeaders = {},
                                   const std::string& AContentType = "application/json") {
    httplib::Request Request;
    Request.method = AMethod;
    Request.path = ATarget;
    Request.headers = AHeaders;
    Request.body = ABody;
    // Content-Type is set only when there is a body: JSON unless AContentType says otherwise.
    if (!ABody.empty()) Request.set_header("Content-Type", AContentType);
    auto Result = Client().send(Request);
    // A failed exchange returns status 0, so the comparison fails and shows the httplib error
    // text.
    if (!Result) return {0, "no answer: " + httplib::to_string(Result.error())};
    return {Result->status, Result->body};
  }
  std::string PayQuery(const std::string& ASum, const std::string& AAction) const {
    // kGuid is percent-encoded because its braces are not allowed raw in a query.
    return std::string("guid=") + httplib::detail::encode_query_param(kGuid) + "&sum=" + ASum + "&action_type=" + AAction;
  }
};

TEST(PaymentApiRoute, TheRouteDropsOneSlashAtEachEndAndTheFirstPrefix) {
  // Each pair traces ApiRoute. The query is cut first. "//" loses its leading slash, and the
  // remaining "/" is too short to lose a trailing one. "/x/api/v1/api/v1/pay" loses only the first
  // "api/v1/".
  for (const auto& [Target, Route] : {std::pair{"/api/v1/pay", "pay"}, {"/pay", "pay"}, {"/API/V1/PAY/", "PAY"},
                                      {"/api/v1/pay/%7Bx%7D?sum=1", "pay/%7Bx%7D"}, {"/", ""}, {"//", "/"},
                                      {"/x/api/v1/api/v1/pay", "x/api/v1/pay"}, {"", ""}})
    EXPECT_EQ(payment::api::ApiRoute(Target), Route) << Target;
  EXPECT_EQ(payment::api::TestRouteIdentifier("PAY/%7Bab%20c%7D"), "{ab c}");
  // Only the first "pay/" is removed, even inside "lastpay/", which leaves "last" followed by "x".
  EXPECT_EQ(payment::api::TestRouteIdentifier("lastpay/x"), "lastx");
}

TEST_F(PaymentApi, APaymentOrRefundOnTheVirtualTerminalAnswersItsResultWhateverTheRoutesSpelling) {
  Start();
  const std::string Approved = std::string(kVirtualApproval);
  // Lower-case "pay" and mixed-case "Return" are accepted; the answer carries the upper-case
  // action and the sum as parsed, so "12.50" becomes 12.5.
  EXPECT_EQ(Ask("POST", "/api/v1/pay?" + PayQuery("12.50", "pay")),
            std::pair(200, Approved + R"("sum":12.5,"action_type":"PAY"})"));
  EXPECT_EQ(Ask("POST", "/pay?" + PayQuery("100", "Return") + "&rrn=42"),
            std::pair(200, Approved + R"("sum":100,"action_type":"RETURN"})"));
  // A comma separator is read too: "0,75" gives 0.75.
  EXPECT_EQ(Ask("POST", "/API/V1/PAY/?" + PayQuery("0,75", "PAY")),
            std::pair(200, Approved + R"("sum":0.75,"action_type":"PAY"})"));
  // A JSON body or a form body carries the same parameters.
  EXPECT_EQ(Ask("POST", "/api/v1/pay", std::string(R"({"guid":")") + kGuid + R"(","sum":12.5,"action_type":"PAY"})"),
            std::pair(200, Approved + R"("sum":12.5,"action_type":"PAY"})"));
  EXPECT_EQ(Ask("POST", "/api/v1/pay", PayQuery("3.10", "RETURN"), {}, "application/x-www-form-urlencoded"),
            std::pair(200, Approved + R"("sum":3.1,"action_type":"RETURN"})"));
  // lastpay repeats the last result.
  EXPECT_EQ(Ask("POST", "/api/v1/lastpay?guid=" + httplib::detail::encode_query_param(kGuid)),
            std::pair(200, Approved + R"("sum":3.1,"action_type":"RETURN"})"));
  EXPECT_EQ(Ask("GET", "/api/v1/pay/" + httplib::detail::encode_query_param(kGuid)),
            std::pair(200, Message("TEST OK (123456789)")));
}

TEST_F(PaymentApi, RefusalsOfTheRoutesAndParameters) {
  Start();
  struct TCase {
    const char* Method;
    std::string Target;
    std::string Body;
    int Status;
    std::string Answer;
  };
  const std::string Guid = httplib::detail::encode_query_param(kGuid);
  // A sum of only spaces counts as missing. A missing action_type leaves an empty name in the
  // message. A missing or different guid is refused before anything else. A second sum in the
  // query is accepted, while a JSON body repeating a query sum is refused as a duplicate.
  const TCase Cases[] = {
      {"POST", "/api/v1/pay?guid=" + Guid + "&action_type=PAY", "", 400, Message(R"(Відсутнє поле \"sum\")")},
      {"POST", "/api/v1/pay?guid=" + Guid + "&sum=%20&action_type=PAY", "", 400, Message(R"(Відсутнє поле \"sum\")")},
      {"POST", "/api/v1/pay?" + PayQuery("1", "SELL"), "", 400, Message(R"(Invalid \"action_type\": SELL)")},
      {"POST", "/api/v1/pay?guid=" + Guid + "&sum=1", "", 400, Message(R"(Invalid \"action_type\": )")},
      {"POST", "/api/v1/pay?guid=%7Bother%7D&sum=1&action_type=PAY", "", 400, Message("Invalid guid")},
      {"POST", "/api/v1/pay?sum=1&action_type=PAY", "", 400, Message("Invalid guid")},
      {"POST", "/api/v1/lastpay", "", 400, Message("Invalid guid")},
      {"GET", "/api/v1/pay/" + std::string("%7Bother%7D"), "", 400, Message("Invalid guid")},
      {"POST", "/api/v1/status", "", 400, Message("statusNot Allowed")},
      {"GET", "/api/v1/status", "", 400, Message("status Not Allowed")},
      {"DELETE", "/api/v1/pay", "", 405, Message("Method Not Allowed")},
      {"PUT", "/anything", "", 405, Message("Method Not Allowed")},
      {"OPTIONS", "/api/v1/pay", "", 200, ""},
      {"POST", "/api/v1/pay?" + PayQuery("abc", "PAY"), "", 400,
       Message("IdHTTPServer1CommandGet: 'abc' is not a valid floating point value")},
      {"POST", "/api/v1/pay?" + PayQuery("12345678901234567890123", "PAY") + "&sum=1", "", 200, ""},
      {"POST", "/api/v1/pay?" + PayQuery("1", "PAY"), R"({"sum":2})", 400,
       Message(R"(IdHTTPServer1CommandGet: Присутній дублікат поля \"sum\")")},
      // Text that is no JSON adds nothing.
      {"POST", "/api/v1/pay?" + PayQuery("5", "PAY"), "not json {", 200, ""},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Method) + " " + Case.Target);
    const auto [Status, Body] = Ask(Case.Method, Case.Target, Case.Body);
    EXPECT_EQ(Status, Case.Status);
    // For successful POSTs only the fixed start is compared, since the sum varies; every other
    // case compares the whole body, and OPTIONS gives an empty one.
    if (Case.Status == 200 && Case.Answer.empty() && std::string(Case.Method) == "POST")
      EXPECT_TRUE(Body.starts_with(kVirtualApproval)) << Body;
    else
      EXPECT_EQ(Body, Case.Answer);
  }
}

TEST_F(PaymentApi, AnErrorInsideARequestLeavesTheServiceFreeForTheNextOne) {
  Start();
  // An unreadable sum and a JSON array body both throw inside the request; the 200 after them
  // shows the busy mark was released.
  EXPECT_EQ(Ask("POST", "/api/v1/pay?" + PayQuery("1.2.3", "PAY")).first, 400);
  EXPECT_EQ(Ask("POST", "/api/v1/pay?" + PayQuery("1", "PAY"), "[1,2]").first, 400);
  const auto [Status, Body] = Ask("POST", "/api/v1/pay?" + PayQuery("9.99", "PAY"));
  EXPECT_EQ(Status, 200) << Body;
  EXPECT_NE(Body.find(R"("sum":9.99)"), std::string::npos);
}

TEST_F(PaymentApi, LastpayBeforeAnyPaymentAnswersEmptyValues) {
  Start();
  // With no operation yet, Last() gives empty texts and a sum of 0.
  EXPECT_EQ(Ask("POST", "/api/v1/lastpay", std::string(R"({"guid":")") + kGuid + "\"}"),
            std::pair(200, std::string(R"({"rrn":"","auth_code":"","epz":"","card_type":"","terminal_id":"",)"
                                       R"("merchant_id":"","sum":0,"action_type":""})")));
}

TEST_F(PaymentApi, EveryAnswerIsUtf8JsonWithOpenCorsHeaders) {
  Start();
  // Raw requests reach an empty answer, the method catch-all and a guid refusal; each answer must
  // still carry the JSON content type and the CORS headers.
  for (const std::string Request : {"OPTIONS /api/v1/pay HTTP/1.1\r\nHost: x\r\n\r\n",
                                    "DELETE /x HTTP/1.1\r\nHost: x\r\n\r\n",
                                    "POST /api/v1/pay HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n"}) {
    testsupport::TRawConnection Connection(FService->Port());
    ASSERT_TRUE(Connection.Send(Request));
    const std::string Answer = Connection.ReadAnswer();
    EXPECT_NE(Answer.find("\r\nContent-Type: application/json; charset=utf-8\r\n"), std::string::npos) << Answer;
    EXPECT_NE(Answer.find("\r\nAccess-Control-Allow-Origin: *\r\n"), std::string::npos) << Answer;
    EXPECT_NE(Answer.find("\r\nAccess-Control-Allow-Headers: *\r\n"), std::string::npos) << Answer;
  }
}

TEST_F(PaymentApi, WithAnAuthorisationValueOnlyRequestsThatCarryItAreServed) {
  // Appending AUTH to the settings file makes every following request need "Bearer s3cret".
  std::ofstream(FContext.Settings().FileName(), std::ios::app) << "AUTH=Bearer s3cret\n";
  Start();
  const std::string Pay = "/api/v1/pay?" + PayQuery("1", "PAY");
  const std::string Unauthorized = Message("Unauthorized");
  EXPECT_EQ(Ask("POST", Pay), std::pair(401, Unauthorized));
  // OPTIONS is refused too, because authorisation is checked before a route is looked up.
  EXPECT_EQ(Ask("OPTIONS", "/api/v1/pay"), std::pair(401, Unauthorized));
  EXPECT_EQ(Ask("POST", Pay, "", {{"Authorization", "Bearer wrong"}}), std::pair(401, Unauthorized));
  // Lower-case "bearer" fails the scheme check, so the answer is 401 before the value is compared.
  EXPECT_EQ(Ask("POST", Pay, "", {{"Authorization", "bearer s3cret"}}), std::pair(401, Unauthorized));
  // A body cannot bring the value: it is read only after the check.
  EXPECT_EQ(Ask("POST", Pay, R"({"auth":"Bearer s3cret"})"), std::pair(401, Unauthorized));
  EXPECT_EQ(Ask("POST", Pay, "", {{"Authorization", "Bearer s3cret"}}).first, 200);
  EXPECT_EQ(Ask("OPTIONS", "/x", "", {{"Authorization", "Bearer s3cret"}}), std::pair(200, std::string()));
  // An auth query parameter comes before the header.
  EXPECT_EQ(Ask("POST", Pay + "&auth=Bearer%20s3cret", "", {{"Authorization", "Bearer wrong"}}).first, 200);
  EXPECT_EQ(Ask("POST", Pay + "&auth=wrong", "", {{"Authorization", "Bearer s3cret"}}).first, 401);
  // Masked logging must keep the secret out of every log line.
  for (const std::string& Line : FContext.Lines()) EXPECT_EQ(Line.find("s3cret"), std::string::npos) << Line;
}

TEST_F(PaymentApi, AHeaderOfAnUnknownSchemeIsRefusedBeforeTheRequestIsHandled) {
  Start();
  const std::string Pay = "/api/v1/pay?" + PayQuery("1", "PAY");
  EXPECT_EQ(Ask("POST", Pay, "", {{"Authorization", "Token abc"}}), std::pair(401, Message("Unauthorized")));
  // Basic passes the scheme check, and Bearer with any value passes because no AUTH is set in this
  // test.
  EXPECT_EQ(Ask("POST", Pay, "", {{"Authorization", "Basic dTpw"}}).first, 200);
  EXPECT_EQ(Ask("POST", Pay, "", {{"Authorization", "Bearer abc"}}).first, 200);
}

TEST_F(PaymentApi, AnIdentifierIsBusyWhileItsRequestRunsAndForNinetySecondsAtMost) {
  StartScripted();
  std::latch Started(1), Release(1);
  FDevice->Started = &Started;
  FDevice->Release = &Release;
  // The first payment blocks on Release inside the device, holding the identifier.
  auto First = std::async(std::launch::async, [&] { return Ask("POST", "/api/v1/pay?" + PayQuery("10", "PAY")); });
  // Waiting on Started makes sure the first request holds the mark before the others are sent.
  Started.wait();
  const std::pair Busy(400, Message(std::string("Виконується попередній запит для ") + R"({6F9619FF-8B86-D011-B42D-00C04FC964FF})"));
  EXPECT_EQ(Ask("POST", "/api/v1/pay?" + PayQuery("10", "PAY")), Busy);
  EXPECT_EQ(Ask("POST", "/api/v1/lastpay?guid=" + httplib::detail::encode_query_param(kGuid)), Busy);
  EXPECT_EQ(Ask("GET", "/pay/" + httplib::detail::encode_query_param(kGuid)), Busy);
  // A missing sum is refused before the busy check.
  EXPECT_EQ(Ask("POST", "/api/v1/pay?guid=" + httplib::detail::encode_query_param(kGuid)).second,
            Message(R"(Відсутнє поле \"sum\")"));
  // The test clock moves 89 seconds, still inside the 90-second window, so the identifier stays
  // busy.
  FContext.Clock().Advance(std::chrono::seconds(89));
  EXPECT_EQ(Ask("POST", "/api/v1/pay?" + PayQuery("10", "PAY")), Busy);
  // At 90 seconds the old mark no longer blocks; the new request reaches the controller, which
  // refuses because the first command is still running.
  FContext.Clock().Advance(std::chrono::seconds(1));
  // After 90 seconds the request is admitted, and the terminal itself refuses a second command.
  EXPECT_EQ(Ask("POST", "/api/v1/pay?" + PayQuery("10", "PAY")),
            std::pair(400, Message("Термінал виконує попередню команду.")));
  Release.count_down();
  EXPECT_EQ(First.get().first, 200);
  // Clearing the latches lets later operations finish at once.
  FDevice->Started = FDevice->Release = nullptr;
  // "%20%2042" decodes to two spaces and 42, which reach the device untrimmed, so the rrn reads
  // "refund of" followed by three spaces and 42.
  EXPECT_EQ(Ask("POST", "/api/v1/pay?" + PayQuery("10", "RETURN") + "&rrn=%20%2042").second,
            R"({"rrn":"refund of   42","auth_code":"A1","epz":"","card_type":"","terminal_id":"","merchant_id":"",)"
            R"("sum":10,"action_type":"RETURN"})");
}

TEST_F(PaymentApi, ATerminalFailureIsAnsweredWithItsTextAndLogged) {
  StartScripted();
  FDevice->FailWith = "Error Pay(Purchase): Операцію скасовано";
  EXPECT_EQ(Ask("POST", "/api/v1/pay?" + PayQuery("10", "PAY")),
            std::pair(400, Message("Error Pay(Purchase): Операцію скасовано")));
  // Here the device's error comes back as an exception, so the connection test's answer carries
  // the prefix Handle adds.
  EXPECT_EQ(Ask("GET", "/api/v1/pay/" + httplib::detail::encode_query_param(kGuid)),
            std::pair(400, Message("IdHTTPServer1CommandGet: Error Pay(Purchase): Операцію скасовано")));
  FDevice->FailWith.clear();
  EXPECT_EQ(Ask("GET", "/api/v1/pay/" + httplib::detail::encode_query_param(kGuid)),
            std::pair(200, Message("TEST OK (Pelko A80)")));
  // The logged request joins the parameters with "; " and shows the guid decoded.
  EXPECT_TRUE(FContext.Logged("Request(POST): guid=" + std::string(kGuid) + "; sum=10; action_type=PAY"));
  EXPECT_TRUE(FContext.Logged(R"(Responce(400): {"message":"Error Pay(Purchase): Операцію скасовано"})"));
}

TEST_F(PaymentApi, AControllerThatIsNotConnectedAnswersSo) {
  Start(6);
  EXPECT_EQ(Ask("POST", "/api/v1/pay?" + PayQuery("10", "PAY")), std::pair(400, Message("Terminal not connected")));
}

TEST_F(PaymentApi, ABodyOfMegabytesIsRefusedWithAMessage) {
  Start();
  // A 2 MB body exceeds the 64 KB limit and is refused by the HTTP layer with 413 and the message
  // from RefusalAnswer.
  const auto [Status, Body] = Ask("POST", "/api/v1/pay?" + PayQuery("1", "PAY"), std::string(2 * 1024 * 1024, ' '));
  EXPECT_EQ(Status, 413);
  EXPECT_EQ(Body, Message("Тіло запиту більше за 64 КБ"));
  // The refusal leaves the service able to serve the next request.
  EXPECT_EQ(Ask("POST", "/api/v1/pay?" + PayQuery("1", "PAY")).first, 200);
}

}  // namespace
