/*
 * Exercises the engine's cloud download against the fiscal sandbox. Each test first issues a real
 * receipt through a direct HTTP sale, then downloads its JSON, QR or PDF through FEngine. The
 * tests check the request the sandbox recorded, success only on status 200, the TIME_OUT setting
 * cutting off a delayed answer, a transport error on a closed port, and cancellation from another
 * thread. FSandbox, FEngine and FControl come from the TCloudTest fixture, so the sandbox's faults
 * and recorded requests are shared with the engine under test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "common/HttpClient.h"
#include "connector/engine/tests/CloudTestFixture.h"

using namespace rivonex::engine;
using namespace common;
using namespace sandbox;

namespace {

// Issues a receipt in the sandbox and returns its id.
std::string IssueReceipt(const std::string& ABaseUrl) {
  // Goes around the engine with a plain form-encoded POST so the receipt exists before any
  // download is tried. A non-200 status throws with the response body, which fails the test with
  // the sandbox's reason; otherwise the receipt's "id" member is returned.
  THttpRequest Request;
  Request.Method = "POST";
  Request.Url = ABaseUrl + "/api/v2/check/sale";
  Request.Headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  Request.Body = FormUrlEncode({{"api_token", "tok"}, {"num_fiscal", "4000123"}, {"total_sum", "5.00"}});
  const THttpResponse Response = HttpPerform(Request);
  if (Response.Status != 200) throw std::runtime_error("sale failed: " + Response.Body);
  return JsonField(Response.Body, "id");
}

}  // namespace

class TEngineDownloadTest : public TCloudTest {};

TEST_F(TEngineDownloadTest, SendsTheIdentificationHeadersAndPlacesTheToken) {
  const std::string Method = "checks/" + IssueReceipt(FSandbox.BaseUrl()) + "/json";
  struct TCase {
    const char* Name;
    TParamList List;
    std::string Query;
    std::map<std::string, std::string> Expected;  // besides the headers every download sends
  };
  // In the bearer case, the token travels in an authorization header, the query stays empty, and
  // developer-id gets the "RV:" prefix. In the plain case, the token goes into the query
  // form-encoded, so the space in "pl ain" becomes "+", and developer-id falls back to "Rivonex".
  const std::vector<TCase> Cases{
      {"bearer", {{"api_token", "Bearer abc"}, {"developer-id", "DEV-1"}}, "",
       {{"authorization", "Bearer abc"}, {"developer-id", "RV:DEV-1"}}},
      {"plain", {{"api_token", "pl ain"}}, "api_token=pl+ain", {{"developer-id", "Rivonex"}}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::optional<std::string> Body = FEngine.Cloud().Download(Method, Case.List);
    ASSERT_TRUE(Body);
    EXPECT_FALSE(JsonField(*Body, "ORDERNUM").empty()) << *Body;

    // LastRequest is the sandbox's record of the download just made, so the checks below see what
    // actually went over the wire.
    const TJsonValue Request = LastRequest();
    EXPECT_EQ(MemberText(Request, "method"), "GET");
    EXPECT_EQ(MemberText(Request, "body"), "");
    EXPECT_EQ(MemberText(Request, "query"), Case.Query);
    std::map<std::string, std::string> Headers;
    for (const auto& [Name, Value] : Member(Request, "headers").Members()) Headers[Name] = Value.Text();
    // The host header carries the sandbox's port, which changes from run to run, so it is dropped
    // before the exact comparison.
    Headers.erase("host");
    std::map<std::string, std::string> Expected = Case.Expected;
    // std::map::insert never overwrites an existing key. The comparison below is exact, so any
    // extra or missing header fails the case.
    Expected.insert({{"user-agent", "Rivonex"},
                     {"rv-session-id", kTestIdentity.SessionId},
                     {"rivonex-ver", kTestIdentity.Version},
                     {"accept", "application/octet-stream"}});
    EXPECT_EQ(Headers, Expected);
  }
}

// An unknown id makes the sandbox answer with a status other than 200, and Download reports that
// as an empty optional rather than an exception.
TEST_F(TEngineDownloadTest, OnlyStatus200Succeeds) {
  const std::string Id = IssueReceipt(FSandbox.BaseUrl());
  const TParamList List{{"api_token", "Bearer abc"}};
  const std::optional<std::string> Png = FEngine.Cloud().Download("checks/" + Id + "/qr", List);
  ASSERT_TRUE(Png);
  // The body is raw bytes; its first eight are compared with the PNG file signature.
  EXPECT_EQ(Png->substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_FALSE(FEngine.Cloud().Download("checks/unknown/qr", List));
}

TEST_F(TEngineDownloadTest, AHungDownloadEndsAfterTheTimeOutSetting) {
  const std::string Id = IssueReceipt(FSandbox.BaseUrl());
  TParam::WriteConfig("TIME_OUT", "1");
  // The fault holds the PDF path back for 5000 ms, once. With TIME_OUT at 1, the download must
  // give up first and raise a transport error.
  FControl.AddFault(R"({"path":"checks/)" + Id + R"(/pdf","delay_ms":5000,"times":1})");
  EXPECT_THROW(FEngine.Cloud().Download("checks/" + Id + "/pdf", {{"api_token", "Bearer abc"}}), EHttpTransportError);
}

TEST_F(TEngineDownloadTest, TransportFailureRaises) {
  int ClosedPort = 0;
  {
    // The server is built and destroyed inside this block, so its port is left with nothing
    // listening.
    const TSandboxServer Gone{TSandboxOptions{}};
    ClosedPort = Gone.Port();
  }
  TParam::WriteConfig("API_HOST", "http://127.0.0.1:" + std::to_string(ClosedPort));
  EXPECT_THROW(FEngine.Cloud().Download("checks/x/qr", {{"api_token", "t"}}), EHttpTransportError);
}

TEST_F(TEngineDownloadTest, CancellingAbortsADownloadInProgress) {
  const std::string Id = IssueReceipt(FSandbox.BaseUrl());
  // A 30000 ms delay keeps the download hung. The thread cancels it after 500 ms, and the
  // elapsed-time check of under 5 s shows the cancel, not the delay, ended the call.
  FControl.AddFault(R"({"path":"checks/)" + Id + R"(/pdf","delay_ms":30000,"times":1})");
  const auto Started = std::chrono::steady_clock::now();
  std::thread Canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    FEngine.CancelCloudCalls();
  });
  EXPECT_THROW(FEngine.Cloud().Download("checks/" + Id + "/pdf", {{"api_token", "Bearer abc"}}), EHttpCancelled);
  // The thread captures FEngine by reference, so it is joined before the test and the fixture can
  // end.
  Canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - Started, std::chrono::seconds(5));
}
