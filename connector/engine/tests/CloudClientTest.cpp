/*
 * Tests the engine's cloud client end to end through TZelkor::SendCommandPost against the sandbox
 * server that TCloudTest provides. A test may first queue scripted answers with FControl.AddFault,
 * each keyed by path with a status, a body and an optional delay. It then sends one command and
 * inspects the returned status and answer, the request the sandbox recorded (LastRequest, a JSON
 * object with method, path, query, form, headers and body) and the log text. The cases cover the
 * time-out setting, form and header building, choosing GET or POST, placing and replacing tokens,
 * logging refusals and successes, masking secrets, ignoring proxies and cancelling.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "connector/engine/CloudTask.h"
#include "connector/engine/TZelkor.h"
#include "connector/engine/tests/CloudTestFixture.h"

using namespace rivonex::engine;
using namespace common;
using namespace rivonex::store;
using namespace sandbox;

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::Pair;

namespace {

using TPairs = std::vector<std::pair<std::string, std::string>>;

TPairs PairsOf(const TJsonValue& APairs) {
  TPairs Result;
  // Each recorded item is a two-element array of name and value; keeping the order lets the tests
  // check the sequence and any duplicates.
  for (const TJsonValue& Item : APairs.Items()) Result.emplace_back(Item.Items()[0].Text(), Item.Items()[1].Text());
  return Result;
}

std::map<std::string, std::string> HeadersOf(const TJsonValue& ARequest) {
  std::map<std::string, std::string> Result;
  // Headers are keyed by their recorded names; reading a missing one with [] later yields an empty
  // text, which is how the tests see that no authorization header was sent.
  for (const auto& [Name, Value] : Member(ARequest, "headers").Members()) Result[Name] = Value.Text();
  return Result;
}

TParamList GetParams(const std::string& AToken) {
  // DEV_COMMAND " get ", in lower case and with spaces around it, still makes the call a GET, as
  // the GET test expects.
  return {{"num_fiscal", "4000123"}, {"api_token", AToken}, {"DEV_COMMAND", " get "}, {"DEV_URL", "tax_objects/4000123"}};
}

// A scripted 422 answer for check/sale whose body the client must hand back unchanged.
constexpr const char* kSaleFault422 =
    R"({"path":"check/sale","status":422,"body":{"message":"Невірні дані","errors":{"sum":["must be positive"]}}})";

}  // namespace

class TEngineCloudClientTest : public TCloudTest {};

TEST_F(TEngineCloudClientTest, TimeOutSettingBoundsTheWaitAndBothTransportTimeOuts) {
  struct TCase {
    const char* Setting;  // nullptr: TIME_OUT absent
    int ExpectedMs;
  };
  // With TIME_OUT absent the client uses 28000 ms. The setting is read in seconds, so "3" gives
  // 3000 ms, and the same value bounds both the caller's wait and the HTTP request.
  for (const TCase& Case : {TCase{nullptr, 28000}, TCase{"3", 3000}}) {
    if (Case.Setting) TParam::WriteConfig("TIME_OUT", Case.Setting);
    const TCloudTask Task = FEngine.Cloud().MakeTask("shift/ping", {{"api_token", "tok"}});
    EXPECT_EQ(Task.TimeOut, Case.ExpectedMs);  // the caller's wait
    EXPECT_EQ(CloudHttpRequest(Task).TimeoutMs, Case.ExpectedMs);  // connection and answer time-outs
  }
}

TEST_F(TEngineCloudClientTest, PostSendsEveryLineAsFormFieldAndTheExactHeaders) {
  TParam::WriteConfig("APP_ID", "APP-7");
  const TParamList Params{{"num_fiscal", "4000123"},
                          {"api_token", "caller-token"},
                          {"developer-id", "DEV-1"},
                          {"1s-driver-ver", "8.3.22"},
                          {"quedrin-ver", "  "},
                          {"total_sum", "12.50"},
                          {"products[0][name]", "Хліб & масло"},
                          {"comment", "line one\\nline two"},
                          {"DEV_COMMAND", "POST"},
                          {"DEV_URL", "check/sale"}};
  std::string Answer;
  // The sandbox only answers 200 with an ORDERNUM when it accepts the sale, so the non-empty field
  // shows the form arrived complete.
  ASSERT_EQ(TZelkor::SendCommandPost("check/sale", Params, Answer), 200) << Answer;
  EXPECT_FALSE(JsonField(Answer, "ORDERNUM").empty()) << Answer;

  const TJsonValue Request = LastRequest();
  EXPECT_EQ(MemberText(Request, "method"), "POST");
  EXPECT_EQ(MemberText(Request, "path"), "check/sale");
  EXPECT_EQ(MemberText(Request, "query"), "");
  // The form keeps the caller's line order, keeps the blank quedrin-ver value, and turns the two
  // characters backslash and n in the comment into a real line break.
  EXPECT_THAT(PairsOf(Member(Request, "form")),
              ElementsAre(Pair("num_fiscal", "4000123"), Pair("api_token", "caller-token"), Pair("developer-id", "DEV-1"),
                          Pair("1s-driver-ver", "8.3.22"), Pair("quedrin-ver", "  "), Pair("total_sum", "12.50"),
                          Pair("products[0][name]", "Хліб & масло"), Pair("comment", "line one\nline two"),
                          Pair("DEV_COMMAND", "POST"), Pair("DEV_URL", "check/sale")));
  std::map<std::string, std::string> Headers = HeadersOf(Request);
  // host and content-length change from run to run, so they are removed after checking that each
  // was sent once. The rest must match exactly: the caller's developer-id is prefixed with "RV:",
  // the blank quedrin-ver sends no header, and the token goes only in the form.
  EXPECT_EQ(Headers.erase("host"), 1u);
  EXPECT_EQ(Headers.erase("content-length"), 1u);
  EXPECT_EQ(Headers, (std::map<std::string, std::string>{{"accept", "application/json"},
                                                         {"content-type", "application/x-www-form-urlencoded"},
                                                         {"user-agent", "Rivonex"},
                                                         {"rivonex-ver", kTestIdentity.Version},
                                                         {"app-id", "APP-7"},
                                                         {"developer-id", "RV:DEV-1"},
                                                         {"rv-session-id", kTestIdentity.SessionId},
                                                         {"1s-driver-ver", "8.3.22"}}));
}

TEST_F(TEngineCloudClientTest, DeveloperIdWithoutCallerValueIsRivonexAndTheTokenFieldIsAdded) {
  std::string Answer;
  // With no token the sandbox answers 401, yet the request still shows how the form is completed.
  ASSERT_EQ(TZelkor::SendCommandPost("shift/ping", {{"num_fiscal", "4000123"}, {"skip_tax_server", "1"}}, Answer), 401);
  // No token at all: the form still carries the (empty) api_token field, as the service expects it.
  const TJsonValue Request = LastRequest();
  EXPECT_THAT(PairsOf(Member(Request, "form")),
              ElementsAre(Pair("num_fiscal", "4000123"), Pair("skip_tax_server", "1"), Pair("api_token", "")));
  EXPECT_EQ(HeadersOf(Request)["developer-id"], "Rivonex");
}

TEST_F(TEngineCloudClientTest, GetCarriesAPlainTokenInTheQueryAndABearerTokenInTheHeader) {
  struct TCase {
    std::string Token;
    std::string RawQuery;
    std::string Authorization;
  };
  // A plain token is percent-encoded into the query (+ / = become %2B %2F %3D). A token starting
  // with "Bearer " goes to the authorization header instead and leaves the query empty.
  for (const TCase& Case : {TCase{"plain+tok/=", "api_token=plain%2Btok%2F%3D", ""},
                            TCase{"Bearer abc.def", "", "Bearer abc.def"}}) {
    SCOPED_TRACE(Case.Token);
    std::string Answer;
    ASSERT_EQ(TZelkor::SendCommandPost("tax_objects/4000123", GetParams(Case.Token), Answer), 200) << Answer;
    const TJsonValue Request = LastRequest();
    EXPECT_EQ(MemberText(Request, "method"), "GET");
    EXPECT_EQ(MemberText(Request, "path"), "tax_objects/4000123");
    EXPECT_EQ(MemberText(Request, "query"), Case.RawQuery);
    EXPECT_EQ(MemberText(Request, "body"), "");
    EXPECT_EQ(HeadersOf(Request)["authorization"], Case.Authorization);
  }
}

TEST_F(TEngineCloudClientTest, ReplacedTokenIsSentInQueryFormFieldAndHeaderAlike) {
  // The replacements are registered with the engine, which looks them up before sending, wherever
  // the token travels.
  FEngine.TokenReplacements().Add("old-token", "new-token");
  FEngine.TokenReplacements().Add("Bearer old", "Bearer new");
  struct TCase {
    std::string Method;
    TParamList Params;
    const char* Where;  // "query", "form" or "header"
    std::string Expected;
  };
  const std::vector<TCase> Cases{
      {"tax_objects/4000123", GetParams("old-token"), "query", "new-token"},
      {"shift/ping", {{"num_fiscal", "4000123"}, {"api_token", "old-token"}}, "form", "new-token"},
      {"tax_objects/4000123", GetParams("Bearer old"), "header", "Bearer new"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Where);
    std::string Answer;
    ASSERT_EQ(TZelkor::SendCommandPost(Case.Method, Case.Params, Answer), 200) << Answer;
    const TJsonValue Request = LastRequest();
    const std::string Where = Case.Where;
    // In the query the first field is api_token. In the form it is the second, after num_fiscal,
    // in the order the parameters were given.
    const std::string Sent = Where == "header" ? HeadersOf(Request)["authorization"]
                             : Where == "query" ? PairsOf(Member(Request, "query_fields")).at(0).second
                                                : PairsOf(Member(Request, "form")).at(1).second;
    EXPECT_EQ(Sent, Case.Expected);
    // The raw query and body are checked as well, so the old token appears nowhere in what was
    // sent.
    EXPECT_THAT(MemberText(Request, "query") + MemberText(Request, "body"), Not(HasSubstr("old")));
  }
}

TEST_F(TEngineCloudClientTest, RefusalIsReturnedUnchangedAndItsMessageAndErrorsAreLogged) {
  FControl.AddFault(kSaleFault422);
  std::string Answer;
  EXPECT_EQ(TZelkor::SendCommandPost("check/sale", {{"num_fiscal", "4000123"}, {"api_token", "tok"}}, Answer), 422);
  EXPECT_EQ(Answer, R"({"message":"Невірні дані","errors":{"sum":["must be positive"]}})");
  // the message and the errors on one line of the log, their line break escaped
  EXPECT_THAT(LogText(),
              HasSubstr("ERROR_4000123:422_RESPONSE(check/sale): Невірні дані\\r\\n{\"sum\":[\"must be positive\"]}\r\n"));
}

TEST_F(TEngineCloudClientTest, SuccessLogsTheExchangeInOrder) {
  const TParamList Params{{"num_fiscal", "4000123"}, {"api_token", "tok"},         {"action_type", "Z_SALE"},
                          {"local_number", "17"},   {"offline_id", "OFF-1"},      {"total_sum", "1.00"}};
  // The sandbox would refuse an offline number it never reserved; only the log matters here.
  FControl.AddFault(R"({"path":"check/sale","status":200,"body":{"ORDERNUM":"1000000001"}})");
  std::string Answer;
  ASSERT_EQ(TZelkor::SendCommandPost("check/sale", Params, Answer), 200);
  const std::string Log = LogText();
  // The lines must appear in this order. The timing line is matched only up to its varying number,
  // and the response line names action_type, local_number and offline_id after the path.
  const std::vector<std::string> Expected{
      "DEBUG_4000123:Передача команди Post\r\n", "DEBUG_4000123:Timeout Canceled: False\r\n",
      "DEBUG_4000123:Час на виконання команди Post: ",
      "DEBUG_4000123:200_RESPONSE(check/sale,Z_SALE,17,OFF-1): " + Answer + "\r\n"};
  size_t Position = 0;
  for (const std::string& Line : Expected) {
    // Each search starts where the previous match ended, which is what enforces the order.
    const size_t Found = Log.find(Line, Position);
    ASSERT_NE(Found, std::string::npos) << "missing or out of order: " << Line << "\nlog:\n" << Log;
    Position = Found + Line.size();
  }
  const size_t Elapsed = Log.find("Час на виконання команди Post: ");
  EXPECT_THAT(Log.substr(Elapsed, Log.find('\r', Elapsed) - Elapsed),
              ::testing::MatchesRegex("Час на виконання команди Post: [0-9]+ сек\\. [0-9]{1,3} мс\\."));
  EXPECT_THAT(Log, Not(HasSubstr("_RESPONSE(check/sale):")));  // no error line for 200
}

TEST_F(TEngineCloudClientTest, AnswerLaterThanTheTimeOutIsNeverSeen) {
  // TIME_OUT of 1 second against an answer delayed 2500 ms: the client gives up first and answers
  // 500 with a WARNING-typed message instead of the late ORDERNUM.
  TParam::WriteConfig("TIME_OUT", "1");
  FControl.AddFault(R"({"path":"check/sale","delay_ms":2500,"status":200,"body":{"ORDERNUM":"LATE"}})");
  std::string Answer;
  EXPECT_EQ(TZelkor::SendCommandPost("check/sale", {{"num_fiscal", "4000123"}, {"api_token", "tok"}}, Answer), 500);
  const std::string Text = "FN_check/saleError receiving data: (12002) The operation timed out";
  EXPECT_EQ(Answer, "{\"message\":\"" + Text + "\",\"type\":\"WARNING\"}");
  EXPECT_THAT(LogText(), HasSubstr("WARNING_4000123:" + Text + "\r\n"));
}

TEST_F(TEngineCloudClientTest, RefusedConnectionAnswers500AndLogsTheTaskTrail) {
  int ClosedPort = 0;
  {
    // A sandbox started and destroyed inside this block leaves a port that nothing listens on, so
    // API_HOST points at a refused connection.
    const TSandboxServer Gone{TSandboxOptions{}};
    ClosedPort = Gone.Port();
  }
  TParam::WriteConfig("API_HOST", "http://127.0.0.1:" + std::to_string(ClosedPort));
  std::string Answer;
  EXPECT_EQ(TZelkor::SendCommandPost("shift/ping", {{"num_fiscal", "4000123"}, {"api_token", "tok"}}, Answer), 500);
  // The refused connection is reported with the same message text as a time-out, and the log
  // records the task's trail as written.
  EXPECT_EQ(JsonField(Answer, "message"), "FN_shift/pingError receiving data: (12002) The operation timed out");
  EXPECT_THAT(LogText(), HasSubstr("ERROR_4000123:TaskException - 0; 1; 3; 4; 7: "));
}

TEST_F(TEngineCloudClientTest, TokensNeverReachTheLogInTheClear) {
  // The scripted answer holds a token so that the logged answer has to be masked as well as the
  // request.
  FControl.AddFault(R"({"path":"authenticate","status":200,"body":{"token":"SECRET-ANSWER-TOKEN"}})");
  std::string Answer;
  TZelkor::SendCommandPost("authenticate", {{"api_token", "SECRET-PLAIN-TOKEN"}, {"password", "SECRET-PASSWORD"}},
                           Answer);
  TZelkor::SendCommandPost("tax_objects/1", GetParams("SECRET-PLAIN-TOKEN"), Answer);
  TZelkor::SendCommandPost("tax_objects/1", GetParams("Bearer SECRET-BEARER-TOKEN"), Answer);
  const std::string Log = LogText();
  ASSERT_THAT(Log, HasSubstr("200_RESPONSE(authenticate"));  // the answer holding a token was logged, masked
  for (const char* Secret : {"SECRET-ANSWER-TOKEN", "SECRET-PLAIN-TOKEN", "SECRET-BEARER-TOKEN", "SECRET-PASSWORD"})
    EXPECT_THAT(Log, Not(HasSubstr(Secret)));
}

TEST_F(TEngineCloudClientTest, EnvironmentProxyIsNotUsed) {
  int ClosedPort = 0;
  {
    const TSandboxServer Gone{TSandboxOptions{}};
    ClosedPort = Gone.Port();
  }
  const std::string DeadProxy = "http://127.0.0.1:" + std::to_string(ClosedPort);
  // Every common proxy variable points at the dead port, and no_proxy is unset so nothing exempts
  // the local host; a 200 shows the request went straight to the sandbox.
  for (const char* Name : {"http_proxy", "HTTPS_PROXY", "ALL_PROXY"}) setenv(Name, DeadProxy.c_str(), 1);
  for (const char* Name : {"no_proxy", "NO_PROXY"}) unsetenv(Name);
  std::string Answer;
  const int Status = TZelkor::SendCommandPost("tax_objects/4000123", GetParams("tok"), Answer);
  // The variables are removed before the expectation, so a failed check does not leave the dead
  // proxy set for later tests.
  for (const char* Name : {"http_proxy", "HTTPS_PROXY", "ALL_PROXY"}) unsetenv(Name);
  EXPECT_EQ(Status, 200) << Answer;
}

TEST_F(TEngineCloudClientTest, CancellingEndsAWaitingCallAtOnceAndTheTransferSoonAfter) {
  // The answer is delayed 30 s and cancelling starts after 500 ms, so finishing within 5 s shows
  // that cancelling ended the wait.
  FControl.AddFault(R"({"path":"shift/ping","delay_ms":30000,"status":200,"body":{}})");
  const auto Started = std::chrono::steady_clock::now();
  std::thread Canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    FEngine.CancelCloudCalls();
  });
  std::string Answer;
  const int Status = TZelkor::SendCommandPost("shift/ping", {{"num_fiscal", "4000123"}, {"api_token", "tok"}}, Answer);
  const auto Waited = std::chrono::steady_clock::now() - Started;
  Canceller.join();
  EXPECT_EQ(Status, 500);
  EXPECT_EQ(Answer, R"({"message":"Rivonex зупиняється...","type":"INFO"})");
  EXPECT_LT(Waited, std::chrono::seconds(5));
  EXPECT_THAT(LogText(), HasSubstr("WARNING_4000123:Команду Post скасовано: Rivonex зупиняється...\r\n"));
  // The task's transfer was aborted: the pool has nothing left to wait for.
  FEngine.Shutdown();
  EXPECT_LT(std::chrono::steady_clock::now() - Started, std::chrono::seconds(5));
  EXPECT_THAT(LogText(), HasSubstr("ERROR_4000123:TaskException - 0; 1; 3; 4; 7: the request was cancelled"));

  // Once cancelled, nothing more is sent, artefact downloads included.
  const size_t Sent = FControl.Requests().Items().size();
  EXPECT_EQ(TZelkor::SendCommandPost("shift/ping", {{"num_fiscal", "4000123"}, {"api_token", "tok"}}, Answer), 500);
  EXPECT_EQ(Answer, R"({"message":"Rivonex зупиняється...","type":"INFO"})");
  EXPECT_THROW(FEngine.Cloud().Download("checks/x/qr", {{"api_token", "tok"}}), EHttpCancelled);
  EXPECT_EQ(FControl.Requests().Items().size(), Sent);
}
