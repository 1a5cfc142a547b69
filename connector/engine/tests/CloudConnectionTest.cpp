// The cloud client over HTTPS: kept-alive connections shared by every caller and the certificates
// it trusts (the system's and CA_FILE).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "common/HttpClient.h"
#include "connector/engine/TZelkor.h"
#include "connector/engine/tests/CloudTestFixture.h"
#include "tests/support/TestCertificate.h"

using namespace rivonex::engine;
using namespace common;
using namespace sandbox;
using testsupport::MakeSelfSignedCertificate;
using testsupport::TTestCertificate;

namespace {

const TParamList kPing{{"num_fiscal", "4000123"}, {"api_token", "tok"}};

}  // namespace

// The fixture's cloud is replaced by a sandbox serving HTTPS with a self-signed certificate.
class TEngineCloudConnectionTest : public TCloudTest {
protected:
  TEngineCloudConnectionTest() { TParam::WriteConfig("API_HOST", FHttps.BaseUrl()); }

  // The kept-alive connections the client's requests came over, in order.
  std::vector<std::string> Connections() const {
    std::vector<std::string> Result;
    const TJsonValue Requests = FHttpsControl.Requests();
    for (const TJsonValue& Request : Requests.Items()) Result.push_back(MemberText(Request, "connection"));
    return Result;
  }

  const TTestCertificate FCertificate = MakeSelfSignedCertificate(FDir.Path(), "cloud");
  const TTestCertificate FStranger = MakeSelfSignedCertificate(FDir.Path(), "stranger");
  TSandboxServer FHttps{TSandboxOptions{.Tls = {FCertificate.CertificateFile, FCertificate.KeyFile}}};
  TSandboxControl FHttpsControl{FHttps.BaseUrl(), FCertificate.CertificateFile.string()};
};

TEST_F(TEngineCloudConnectionTest, CallsFromAnyThreadOneAfterAnotherReuseOneVerifiedConnection) {
  TParam::WriteConfig("CA_FILE", FCertificate.CertificateFile.string());
  std::string Answer;
  ASSERT_EQ(TZelkor::SendCommandPost("check/sale", {{"num_fiscal", "4000123"}, {"api_token", "tok"}, {"total_sum", "2.00"}},
                                     Answer),
            200)
      << Answer;
  const std::string ReceiptId = JsonField(Answer, "id");
  for (int I = 0; I < 3; ++I) EXPECT_EQ(TZelkor::SendCommandPost("shift/ping", kPing, Answer), 200) << Answer;
  for (int I = 0; I < 3; ++I)
    std::thread([&] { EXPECT_EQ(TZelkor::SendCommandPost("shift/ping", kPing, Answer), 200) << Answer; }).join();
  const std::optional<std::string> Pdf = FEngine.Cloud().Download("checks/" + ReceiptId + "/pdf", {{"api_token", "tok"}});
  ASSERT_TRUE(Pdf);
  EXPECT_THAT(*Pdf, ::testing::StartsWith("%PDF-"));

  const std::vector<std::string> Used = Connections();
  ASSERT_EQ(Used.size(), 8u);
  EXPECT_NE(Used.front(), "");
  EXPECT_EQ(std::set<std::string>(Used.begin(), Used.end()).size(), 1u) << ::testing::PrintToString(Used);
}

TEST_F(TEngineCloudConnectionTest, ACertificateNotTrustedIsRefusedWhateverWasTrustedBefore) {
  struct TCase {
    const char* Name;
    std::string CaFile;
    bool Trusted;
  };
  for (const TCase& Case : {TCase{"its own certificate", FCertificate.CertificateFile.string(), true},
                            TCase{"another certificate", FStranger.CertificateFile.string(), false},
                            TCase{"the system's store only", "", false},
                            TCase{"a file that is not there", (FDir.Path() / "none.crt").string(), false},
                            TCase{"its own again", FCertificate.CertificateFile.string(), true}}) {
    SCOPED_TRACE(Case.Name);
    TParam::WriteConfig("CA_FILE", Case.CaFile);
    FHttpsControl.Reset();
    std::string Answer;
    const int Status = TZelkor::SendCommandPost("shift/ping", kPing, Answer);
    if (Case.Trusted) {
      EXPECT_EQ(Status, 200) << Answer;
      EXPECT_EQ(Connections().size(), 1u);
    } else {
      EXPECT_EQ(Status, 500);
      EXPECT_EQ(JsonField(Answer, "message"), "FN_shift/pingError receiving data: (12002) The operation timed out");
      EXPECT_TRUE(Connections().empty());  // nothing reached the service
      EXPECT_THROW(FEngine.Cloud().Download("checks/x/pdf", {{"api_token", "tok"}}), EHttpTransportError);
    }
  }
}
