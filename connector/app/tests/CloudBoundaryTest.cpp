// What a till can make the real rivonex program send to the cloud service, and how it stops while
// cloud calls are running: the program on loopback with the fiscal sandbox as its cloud.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/CloudAnswer.h"
#include "common/Json.h"
#include "connector/app/tests/RivonexUnderTest.h"
#include "tests/support/RawConnection.h"
#include "tools/fiscal-sandbox/SandboxControl.h"

using namespace testsupport;
using namespace std::chrono_literals;
using common::JsonField;
using common::ParseJson;
using common::TJsonValue;
using common::WriteJson;

namespace {

// The exact body each request cut off by the shutdown gets. It is compared as a whole string, so
// the member order must match: message first, then type.
const std::string kStopping = R"({"message":"Rivonex зупиняється...","type":"INFO"})";

// Builds the expected message body with WriteJson. Quotes and backslashes in AText then come out
// escaped the same way as in the program's answer, and the two can be compared byte for byte.
std::string Message(const std::string& AText, const std::string& AType) {
  return WriteJson(TJsonValue::Object().Add("message", TJsonValue::String(AText)).Add("type", TJsonValue::String(AType)));
}

// Status code and body of one answer, as split by AnswerStatus and AnswerBody.
struct TRawAnswer {
  int Status = 0;
  std::string Body;
};

// Sends one request with exactly these bytes in its target and header values (a client library
// would encode or refuse some of them) and reads the answer.
TRawAnswer RawRequest(int APort, const std::string& AMethod, const std::string& ATarget,
                      const std::vector<std::pair<std::string, std::string>>& AHeaders = {},
                      const std::string& ABody = "") {
  // Each request is written by hand, with Connection: close. Content-Length is always sent, so a
  // GET with no body still carries "Content-Length: 0".
  std::string Text = AMethod + " " + ATarget + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  for (const auto& [Name, Value] : AHeaders) Text += Name + ": " + Value + "\r\n";
  Text += "Content-Length: " + std::to_string(ABody.size()) + "\r\n\r\n" + ABody;
  TRawConnection Connection(APort);
  Connection.Send(Text);
  // 40 s is longer than the slow cloud answers (3 s) and the 17 s stopping phase that the later
  // tests wait through.
  const std::string Answer = Connection.ReadAnswer(40s);
  return {AnswerStatus(Answer), AnswerBody(Answer)};
}


// Waits until the sandbox has recorded ACount API requests.
bool WaitForCloudRequests(const sandbox::TSandboxControl& AControl, size_t ACount) {
  // Asks the sandbox for its request list every 20 ms. After 10 s it returns false, so callers
  // fail an assertion instead of hanging.
  const auto Deadline = std::chrono::steady_clock::now() + 10s;
  while (AControl.Requests().Items().size() < ACount) {
    if (std::chrono::steady_clock::now() > Deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// A missing member gives an empty string, so a request sent with no body and one sent with an
// empty body compare the same.
std::string MemberText(const TJsonValue& AObject, std::string_view AName) {
  const TJsonValue* Value = AObject.Find(AName);
  return Value ? Value->ValueText() : std::string();
}

// Each test gets a fresh program and sandbox. FControl is declared after FRivonex and is built
// from its sandbox's URL, so the two declarations must stay in this order.
class RivonexCloudBoundary : public ::testing::Test {
protected:
  TRivonexUnderTest FRivonex;
  sandbox::TSandboxControl FControl{FRivonex.Sandbox().BaseUrl()};
};

}  // namespace

// Checks that a receipt id holding separators, encoded bytes or blanks, or one that is empty or
// too long, gets a 400 answer. No such request reaches the cloud.
TEST_F(RivonexCloudBoundary, RefusesAnythingButAReceiptIdInChecksPathsAndNeverCallsTheCloud) {
  // Issuing the receipt leaves exactly one recorded request at the sandbox. If a traversal to
  // sandbox/reset got through, the count checked afterwards would change.
  const std::string Id = FControl.IssueReceipt();
  // The sandbox has recorded the sale; a reset of the sandbox would wipe that record out.
  ASSERT_EQ(FControl.Requests().Items().size(), 1u);

  // ShownId is the id as the error message shows it: percent-decoded, with control bytes written
  // as \xNN and long ids cut short.
  struct TCase {
    std::string Method;
    std::string Target;  // as sent on the wire
    std::string ShownId;
  };
  // A 65-character id is shown whole. A 300-character id is shown as its first 80 characters
  // followed by "...".
  const std::string Long(65, 'a');
  const std::string Huge(300, 'b');
  for (const TCase& C : {
           // %00 decodes to a NUL byte, which the message shows as \x00. The POST cases also carry
           // a register number in their body, and they must still be refused.
           TCase{"POST", "/checks/..%2F..%2Fsandbox%2Freset%00/json?api_token=tok", "../../sandbox/reset\\x00"},
           TCase{"POST", "/api/v2/checks/..%2F..%2Fsandbox%2Freset/qr?api_token=tok", "../../sandbox/reset"},
           TCase{"GET", "/checks/x%2F..%2F..%2Fshift%2Fping/pdf?api_token=tok", "x/../../shift/ping"},
           TCase{"GET", "/checks/a%20b/text?api_token=tok", "a b"},
           TCase{"GET", "/checks/a.b/json?api_token=tok", "a.b"},
           TCase{"GET", "/checks/a%3Fb%23c/json?api_token=tok", "a?b#c"},
           TCase{"GET", "/checks/%D1%97/json?api_token=tok", "ї"},
           TCase{"GET", "/checks/abc%22%7D%09x%7F%1B%5Bm/json?api_token=tok", "abc\"}\\x09x\\x7F\\x1B[m"},
           TCase{"GET", "/checks//json?api_token=tok", ""},
           TCase{"GET", "/CHECKS/json?api_token=tok", ""},
           TCase{"GET", "/checks/" + Long + "/json?api_token=tok", Long},
           TCase{"GET", "/checks/" + Huge + "/qr?api_token=tok", std::string(80, 'b') + "..."},
       }) {
    // Failures inside the loop report the target of the case that failed.
    SCOPED_TRACE(C.Target);
    const TRawAnswer Answer = RawRequest(FRivonex.Port(), C.Method, C.Target, {{"Content-Type", "application/json"}},
                                         C.Method == "POST" ? R"({"num_fiscal":"4000"})" : "");
    EXPECT_EQ(Answer.Status, 400);
    // Quotes and backslashes in ShownId go through Message's escaping. The expected body is
    // therefore the same JSON text the program writes for that id.
    EXPECT_EQ(Answer.Body, Message("Некоректний ідентифікатор чека \"" + C.ShownId + "\"", "ERROR"));
    // The answer must stay valid JSON even when the id holds quotes, braces or control bytes.
    EXPECT_TRUE(ParseJson(Answer.Body));
  }
  // Only the sale remains at the sandbox, with path "check/sale". That shows no refused id made a
  // cloud call.
  const TJsonValue Requests = FControl.Requests();
  ASSERT_EQ(Requests.Items().size(), 1u) << "a refused id reached the cloud: " << WriteJson(Requests);
  EXPECT_EQ(MemberText(Requests.Items()[0], "path"), "check/sale");
  // A good id still goes through.
  EXPECT_EQ(RawRequest(FRivonex.Port(), "GET", "/checks/" + Id + "/json?api_token=tok").Status, 200);

  // The log shows the caller's control characters, never writes them.
  ASSERT_TRUE(FRivonex.WaitForLog("ПОЧАТОК checks/abc\"}\\x09x\\x7F\\x1B[m/json"));
  // The log shows the caller's NUL byte in the same \x00 form as the answer does.
  ASSERT_TRUE(FRivonex.WaitForLog("ПОЧАТОК checks/../../sandbox/reset\\x00/json"));
  const std::string Log = FRivonex.LogText();
  // No raw NUL, TAB, DEL or ESC byte may appear anywhere in the log. The failure message prints
  // the byte as a number.
  for (const char Control : {'\0', '\t', '\x7F', '\x1B'}) EXPECT_EQ(Log.find(Control), std::string::npos) << int(Control);
}

// Checks that a receipt read is sent to the cloud as a GET with no body. This holds whatever
// method, content type or body the till used.
TEST_F(RivonexCloudBoundary, ReadsReceiptsWithGetAndNoBodyWhateverTheCallersMethod) {
  const std::string Receipt = FControl.IssueReceipt();
  const size_t Before = FControl.Requests().Items().size();

  struct TCase {
    std::string Method;
    std::string Target;
    std::string ContentType;
    std::string Body;
    // Form is the last path segment expected at the cloud: json or pdf.
    std::string Form;
  };
  // Both prefixes, /checks/ and /api/v2/checks/, lead to the same cloud path "checks/ID/form".
  const std::string Json = "/checks/" + Receipt + "/json?api_token=tok";
  const std::string Pdf = "/api/v2/checks/" + Receipt + "/pdf?api_token=tok";
  const std::vector<TCase> Cases{
      {"POST", Json, "application/json", R"({"num_fiscal":"4000","total_sum":"1.00"})", "json"},
      {"POST", Json, "application/x-www-form-urlencoded", "num_fiscal=4000&x=1", "json"},
      {"PUT", Json, "application/json", R"({"x":1})", "json"},
      {"DELETE", Json, "", "", "json"},
      // The connector's own lines cannot be given by the caller.
      {"POST", Json + "&DEV_URL=..%2F..%2Fsandbox%2Freset&DEV_COMMAND=POST", "application/json", R"({"x":1})", "json"},
      {"POST", Pdf, "application/json", R"({"num_fiscal":"4000"})", "pdf"},
      {"PATCH", Pdf, "application/x-www-form-urlencoded", "a=1", "pdf"},
  };
  for (size_t I = 0; I < Cases.size(); ++I) {
    const TCase& C = Cases[I];
    SCOPED_TRACE(C.Method + " " + C.Target);
    std::vector<std::pair<std::string, std::string>> Headers;
    if (!C.ContentType.empty()) Headers.emplace_back("Content-Type", C.ContentType);
    const TRawAnswer Answer = RawRequest(FRivonex.Port(), C.Method, C.Target, Headers, C.Body);
    EXPECT_EQ(Answer.Status, 200) << Answer.Body;
    const TJsonValue Requests = FControl.Requests();
    ASSERT_EQ(Requests.Items().size(), Before + I + 1);
    const TJsonValue& Sent = Requests.Items().back();
    EXPECT_EQ(MemberText(Sent, "method"), "GET");
    EXPECT_EQ(MemberText(Sent, "path"), "checks/" + Receipt + "/" + C.Form);
    // Only api_token=tok is passed on. DEV_URL and DEV_COMMAND from the fifth case are dropped,
    // not forwarded.
    EXPECT_EQ(MemberText(Sent, "query"), "api_token=tok");
    EXPECT_EQ(MemberText(Sent, "body"), "");
  }
}

// Checks that a value holding a control character is refused in every form it can arrive in. Such
// values become headers of the cloud request.
TEST_F(RivonexCloudBoundary, RefusesControlCharactersInTheValuesThatBecomeCloudHeaders) {
  const std::string Id = FControl.IssueReceipt();
  const size_t Before = FControl.Requests().Items().size();
  const std::string Path = "/checks/" + Id + "/json";
  enum class TForm { fHeader, fQuery, fForm, fJson };
  struct TValue {
    std::string Raw;      // the value itself
    std::string Encoded;  // as a query or form value
    std::string InJson;   // as a JSON string's content
  };
  // DEL needs no escape in a JSON string, so its InJson form holds the raw byte.
  const std::vector<TValue> Values{
      {"t\rx", "t%0Dx", "t\\rx"},
      {"t\nx", "t%0Ax", "t\\nx"},
      {"t\r\nx", "t%0D%0Ax", "t\\r\\nx"},
      {std::string("t\0x", 3), "t%00x", "t\\u0000x"},
      {"t\tx", "t%09x", "t\\tx"},
      {"t\x7Fx", "t%7Fx", "t\x7Fx"},
      {"t\x1Bx", "t%1Bx", "t\\u001bx"},
  };
  int Refused = 0;
  for (const std::string Name : {"api_token", "developer-id", "1s-driver-ver", "quedrin-ver"}) {
    for (const TForm Form : {TForm::fHeader, TForm::fQuery, TForm::fForm, TForm::fJson}) {
      for (const TValue& Value : Values) {
        std::string Target = Path;
        std::string Method = "GET";
        std::string Body;
        std::vector<std::pair<std::string, std::string>> Headers;
        // When api_token itself is the value under test, no second token is added.
        const std::string Token = Name == "api_token" ? "" : "api_token=tok";
        switch (Form) {
          // Three of the seven values are skipped in header form: \n, \r\n and NUL. So only four
          // values go out as headers for each name.
          case TForm::fHeader:
            // A header cannot hold a line feed (it ends the header line), nor NUL, on the wire.
            if (Value.Raw.find_first_of(std::string("\n\0", 2)) != std::string::npos) continue;
            // The token goes in as an authorization header with "Bearer ". The other names are
            // sent under their own header name.
            Headers.emplace_back(Name == "api_token" ? "authorization" : Name, "Bearer " + Value.Raw);
            Target += "?" + Token;
            break;
          case TForm::fQuery:
            Target += "?" + Name + "=" + Value.Encoded + (Token.empty() ? "" : "&" + Token);
            break;
          case TForm::fForm:
            Method = "POST";
            Headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
            Body = Name + "=" + Value.Encoded + (Token.empty() ? "" : "&" + Token);
            break;
          case TForm::fJson:
            Method = "POST";
            Target += "?" + Token;
            Headers.emplace_back("Content-Type", "application/json");
            Body = "{\"" + Name + "\":\"" + Value.InJson + "\"}";
            break;
        }
        SCOPED_TRACE(Name + " form " + std::to_string(int(Form)) + " value " + Value.Encoded);
        const TRawAnswer Answer = RawRequest(FRivonex.Port(), Method, Target, Headers, Body);
        // A header holding a control character other than TAB is not valid HTTP: the server
        // refuses the request before the intake sees it.
        const bool MalformedHeader = Form == TForm::fHeader && Value.Raw != "t\tx";
        EXPECT_EQ(Answer.Status, 400);
        EXPECT_EQ(Answer.Body, MalformedHeader
                                   ? Message("Некоректний HTTP-запит", "ERROR")
                                   : Message("Параметр \"" + Name + "\" містить недопустимі керуючі символи", "ERROR"));
        ++Refused;
      }
    }
  }
  // 4 names × 4 forms × 7 values = 112. Minus 4 names × 3 skipped header values = 12, that leaves
  // 100 refusals.
  EXPECT_EQ(Refused, 4 * 4 * 7 - 4 * 3);
  const TJsonValue Requests = FControl.Requests();
  EXPECT_EQ(Requests.Items().size(), Before) << "a refused value reached the cloud: " << WriteJson(Requests);

  // Clean values of every form still go through, and into the cloud's headers as they came.
  const TRawAnswer Clean =
      RawRequest(FRivonex.Port(), "POST", Path + "?1s-driver-ver=8.3", {{"developer-id", "dev-1"}, {"Content-Type", "application/json"}},
                 R"({"api_token":"tok","quedrin-ver":"2.0"})");
  // Each value here arrives by a different route: the token and quedrin-ver in the JSON body,
  // developer-id as a header, 1s-driver-ver in the query. All four must be accepted.
  EXPECT_EQ(Clean.Status, 200) << Clean.Body;
  ASSERT_EQ(FControl.Requests().Items().size(), Before + 1);
  const std::string Sent = WriteJson(FControl.Requests().Items().back());
  // developer-id reaches the cloud with the prefix "RV:" added.
  EXPECT_NE(Sent.find(R"("developer-id":"RV:dev-1")"), std::string::npos) << Sent;
  EXPECT_NE(Sent.find(R"("1s-driver-ver":"8.3")"), std::string::npos) << Sent;
  EXPECT_NE(Sent.find(R"("quedrin-ver":"2.0")"), std::string::npos) << Sent;
}

// Checks that the register lock is keyed by the number without its blanks. The warning, though,
// shows the number exactly as the later request sent it.
TEST_F(RivonexCloudBoundary, HoldsARegisterWhoseNumberComesWithBlanks) {
  const std::string Id = FControl.IssueReceipt();
  const size_t Before = FControl.Requests().Items().size();
  // The sandbox delays this receipt's json answer by 3 s, so the first request keeps register 4000
  // busy.
  FControl.AddFault(R"({"path":"checks/)" + Id + R"(/json","delay_ms":3000,"status":200,"body":{"id":")" + Id + R"("}})");
  auto First = std::async(std::launch::async, [&] {
    return RawRequest(FRivonex.Port(), "GET", "/checks/" + Id + "/json?num_fiscal=%204000&api_token=tok");
  });
  // The later requests are sent only after the first has reached the cloud, so the register is
  // surely held when they arrive.
  ASSERT_TRUE(WaitForCloudRequests(FControl, Before + 1));

  // " 4000" (%20 decoded) holds the lock, and a plain "4000" is refused as busy.
  const TRawAnswer Second = RawRequest(FRivonex.Port(), "GET", "/checks/" + Id + "/json?num_fiscal=4000&api_token=tok");
  EXPECT_EQ(Second.Status, 400);
  EXPECT_EQ(Second.Body,
            Message("Виконується попередній запит для \"4000\". Повторіть запит через 5-30 секунд.", "WARNING"));
  // "4000\t " on the shift route is refused too. Its warning echoes the tab and space.
  const TRawAnswer Third = RawRequest(FRivonex.Port(), "POST", "/shift", {{"Content-Type", "application/json"}},
                                      R"({"num_fiscal":"4000\t "})");
  EXPECT_EQ(Third.Status, 400);
  EXPECT_EQ(Third.Body,
            Message("Виконується попередній запит для \"4000\t \". Повторіть запит через 5-30 секунд.", "WARNING"));

  const TRawAnswer FirstAnswer = First.get();
  EXPECT_EQ(FirstAnswer.Status, 200);
  EXPECT_EQ(JsonField(FirstAnswer.Body, "id"), Id);
  // Only the first request reached the cloud. The two refused ones made no call.
  EXPECT_EQ(FControl.Requests().Items().size(), Before + 1);
  // Released with the first request's end, whatever blanks the next one brings.
  const TRawAnswer After = RawRequest(FRivonex.Port(), "GET", "/nowhere?num_fiscal=4000%20");
  EXPECT_EQ(After.Body, Message("Відсутній метод \"nowhere\"", "ERROR"));
}

TEST_F(RivonexCloudBoundary, StopsWithinTwentyFiveSecondsWhileTheCloudIsSlow) {
  const std::string Id = FControl.IssueReceipt();
  const size_t Before = FControl.Requests().Items().size();
  // Both cloud answers are delayed for 60 s, far beyond the 25 s bound. Only the shutdown can end
  // these requests in time.
  for (const char* Form : {"json", "pdf"})
    FControl.AddFault(R"({"path":"checks/)" + Id + "/" + Form + R"(","delay_ms":60000,"status":200,"body":{}})");
  // Registers 1 and 2 are different, so the lock from the previous test does not stop either
  // request.
  auto Json = std::async(std::launch::async, [&] {
    return RawRequest(FRivonex.Port(), "GET", "/checks/" + Id + "/json?num_fiscal=1&api_token=tok");
  });
  auto Pdf = std::async(std::launch::async, [&] {
    return RawRequest(FRivonex.Port(), "GET", "/checks/" + Id + "/pdf?num_fiscal=2&api_token=tok");
  });
  // Both requests must be waiting at the cloud before SIGTERM is sent.
  ASSERT_TRUE(WaitForCloudRequests(FControl, Before + 2)) << "both requests wait for the cloud";

  // Elapsed time is measured from the signal, and it covers both answers and the process exit.
  const auto Started = std::chrono::steady_clock::now();
  FRivonex.Program().Signal(SIGTERM);
  const TRawAnswer JsonAnswer = Json.get();
  const TRawAnswer PdfAnswer = Pdf.get();
  // Waits up to 60 s for the process and returns its exit status, which must be 0.
  const int Status = FRivonex.Program().Wait(60s);
  const auto Elapsed = std::chrono::steady_clock::now() - Started;

  EXPECT_EQ(JsonAnswer.Status, 400);
  EXPECT_EQ(JsonAnswer.Body, kStopping);
  EXPECT_EQ(PdfAnswer.Status, 400);
  EXPECT_EQ(PdfAnswer.Body, kStopping);
  EXPECT_EQ(Status, 0) << FRivonex.Program().StdErr();
  // The shut-down's bound (17 s of stopping answers, then 5 s of drain), not a benchmark.
  EXPECT_LT(Elapsed, 25s) << std::chrono::duration_cast<std::chrono::milliseconds>(Elapsed).count() << " ms";
  // A stop in under 17 s would mean the phase that answers with kStopping was skipped.
  EXPECT_GE(Elapsed, 17s) << "the stopping phase was cut short";
  const std::string Log = FRivonex.LogText();
  // The log records the cancelled Get command and the final stop line.
  EXPECT_NE(Log.find("WARNING_1:Команду Get скасовано: Rivonex зупиняється..."), std::string::npos) << Log;
  EXPECT_NE(Log.find("DEBUG_:STOP RIVONEX"), std::string::npos);
}
