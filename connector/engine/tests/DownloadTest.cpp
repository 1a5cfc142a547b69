#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "common/Download.h"
#include "common/HttpClient.h"
#include "connector/engine/tests/CloudTestFixture.h"

using namespace rivonex::engine;
using namespace common;
using namespace sandbox;

namespace {

// Issues a receipt in the sandbox and returns its id.
std::string IssueReceipt(const std::string& ABaseUrl) {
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

TEST_F(TEngineDownloadTest, SendsTheIdentificationHeadersAndTheBearerTokenOnlyWithAList) {
  const std::string Url = FSandbox.BaseUrl() + "/api/v2/checks/" + IssueReceipt(FSandbox.BaseUrl()) + "/json";
  const TParamList Bearer{{"api_token", "Bearer abc"}, {"developer-id", "DEV-1"}};
  const TParamList Plain{{"api_token", "plain"}};
  struct TCase {
    const char* Name;
    const TParamList* List;
    std::string Query;
    std::map<std::string, std::string> Expected;  // besides the headers every download sends
  };
  const std::vector<TCase> Cases{
      {"bearer", &Bearer, "", {{"authorization", "Bearer abc"}, {"developer-id", "RV:DEV-1"}}},
      {"plain", &Plain, "?api_token=plain", {{"developer-id", "Rivonex"}}},
      {"no list", nullptr, "?api_token=plain", {}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::string Body;
    ASSERT_TRUE(DownloadToStream(Url + Case.Query, Case.List, kTestIdentity, Body));
    EXPECT_FALSE(JsonField(Body, "ORDERNUM").empty()) << Body;

    const TJsonValue Request = LastRequest();
    std::map<std::string, std::string> Headers;
    for (const auto& [Name, Value] : Member(Request, "headers").Members()) Headers[Name] = Value.Text();
    Headers.erase("host");
    std::map<std::string, std::string> Expected = Case.Expected;
    Expected.insert({{"user-agent", "Rivonex"},
                     {"rv-session-id", kTestIdentity.SessionId},
                     {"rivonex-ver", kTestIdentity.Version},
                     {"accept", "application/octet-stream"}});
    EXPECT_EQ(Headers, Expected);
  }
}

TEST_F(TEngineDownloadTest, OnlyStatus200Succeeds) {
  const std::string Id = IssueReceipt(FSandbox.BaseUrl());
  const TParamList List{{"api_token", "Bearer abc"}};
  std::string Body = "stale";
  EXPECT_TRUE(DownloadToStream(FSandbox.BaseUrl() + "/api/v2/checks/" + Id + "/qr", &List, kTestIdentity, Body));
  EXPECT_EQ(Body.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_FALSE(DownloadToStream(FSandbox.BaseUrl() + "/api/v2/checks/unknown/qr", &List, kTestIdentity, Body));
  EXPECT_EQ(Body, "");
}

TEST_F(TEngineDownloadTest, TransportFailureRaises) {
  int ClosedPort = 0;
  {
    const TSandboxServer Gone{TSandboxOptions{}};
    ClosedPort = Gone.Port();
  }
  std::string Body;
  EXPECT_THROW(DownloadToStream("http://127.0.0.1:" + std::to_string(ClosedPort) + "/x", nullptr, kTestIdentity, Body),
               EHttpTransportError);
}
