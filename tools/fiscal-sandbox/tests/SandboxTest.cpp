/*
 * Exercises the sandbox over real HTTP through the TSandboxTest fixture: each test issues API
 * calls, scripts behaviour through the control client (faults, outage, reset), then checks
 * answers, the recorded request log and persisted state. Form-text and fault parsing are checked
 * directly, without a server. Some tests replace FServer, and FControl with it, by servers built
 * with other options in the middle of the test. The receipt test also needs the zbarimg and
 * pdftotext commands to decode the QR image and the PDF.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "common/Encoding.h"
#include "tools/fiscal-sandbox/SandboxFaults.h"
#include "tools/fiscal-sandbox/tests/SandboxTestFixture.h"

using namespace sandbox;
using namespace common;

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;
using ::testing::StartsWith;

namespace {

// Binary mode keeps PNG and PDF bytes unchanged, and the temporary stream closes at the end of the
// statement, so the file is complete before a command reads it.
void WriteFile(const std::filesystem::path& APath, const std::string& ABytes) {
  std::ofstream(APath, std::ios::binary) << ABytes;
}

}  // namespace

TEST(TSandboxFormTest, DecodesFormAndQueryText) {
  // A plus sign becomes a space, escapes decode in either case into UTF-8 bytes, a name without
  // '=' gets an empty value, an invalid escape stays literal and an empty name is kept; pairs keep
  // input order.
  EXPECT_THAT(ParseFormText("a=1&b=x+y%21&empty=&bare&%D0%A5=%d0%b1&bad=%zz&=v"),
              ElementsAre(Pair("a", "1"), Pair("b", "x y!"), Pair("empty", ""), Pair("bare", ""), Pair("Х", "б"),
                          Pair("bad", "%zz"), Pair("", "v")));
  EXPECT_TRUE(ParseFormText("").empty());
}

TEST(TSandboxFaultTest, RefusesMalformedFaults) {
  // A non-object, a missing or empty path, status 42, times 0, a negative delay and a delay given
  // as a string must each throw.
  for (const char* Text : {"[]", "{}", R"({"path":""})", R"({"path":"x","status":42})", R"({"path":"x","times":0})",
                           R"({"path":"x","delay_ms":-1})", R"({"path":"x","delay_ms":"5"})"}) {
    SCOPED_TRACE(Text);
    EXPECT_THROW(ParseFault(Text), std::invalid_argument);
  }
  // A body given as a JSON object is kept as its compact text, and times defaults to 1.
  const TFault Fault = ParseFault(R"({"path":"check/sale","status":422,"body":{"message":"m"}})");
  EXPECT_EQ(Fault.Body, R"({"message":"m"})");
  EXPECT_EQ(Fault.Times, 1);
}

TEST_F(TSandboxTest, SaleIssuesAFiscalNumberAndItsArtefactsDecode) {
  const std::string Answer = Sale();
  const std::string Id = JsonField(Answer, "id");
  const std::string OrderNum = JsonField(Answer, "ORDERNUM");
  ASSERT_FALSE(Id.empty());
  ASSERT_FALSE(OrderNum.empty());
  // local_number echoes the form, and cash_in_box is the 25.00 cash payment of this first sale.
  EXPECT_EQ(JsonField(Answer, "local_number"), "17");
  EXPECT_EQ(JsonField(Answer, "cash_in_box"), "25.00");

  // The stored receipt is the issue answer without its printable forms.
  const TJsonValue Issued = JsonOf({200, Answer, ""});
  const TJsonValue Stored = JsonOf(Call("GET", "checks/" + Id + "/json?api_token=tok"));
  ASSERT_FALSE(Stored.Members().empty());
  // Every stored member must equal the same-named member of the issue answer; members found only
  // in the answer are not checked.
  for (const auto& [Name, Value] : Stored.Members()) EXPECT_EQ(TextAt(Issued, {Name}), Value.ValueText()) << Name;

  const THttpResponse Text = Call("GET", "checks/" + Id + "/text?api_token=tok");
  EXPECT_THAT(Text.Body, HasSubstr("Хліб житній"));
  EXPECT_THAT(Text.Body, HasSubstr(OrderNum));
  // text_print is the Base64 of exactly the text receipt.
  EXPECT_EQ(Base64Decode(JsonField(Answer, "text_print")), Text.Body);
  EXPECT_THAT(Base64Decode(JsonField(Answer, "pdf")), StartsWith("%PDF-"));
  EXPECT_EQ(Base64Decode(JsonField(Answer, "qr")), Call("GET", "checks/" + Id + "/qr?api_token=tok").Body);

  // The same QR is fetched with the token in a Bearer header instead of the query.
  const THttpResponse Qr = Call("GET", "checks/" + Id + "/qr", {}, {{"authorization", "Bearer tok"}});
  EXPECT_EQ(Qr.ContentType, "image/png");
  WriteFile(FDir.Path() / "qr.png", Qr.Body);
  const std::string QrText = testsupport::CommandOutput("zbarimg --raw -q " + (FDir.Path() / "qr.png").string() + " 2>/dev/null");
  EXPECT_THAT(QrText, StartsWith("https://cabinet.tax.gov.ua/cashregs/check/?date="));
  // The decoded link carries the fiscal number, the sum and register number 4000123.
  EXPECT_THAT(QrText, HasSubstr("&id=" + OrderNum + "&sm=25.00&fn=4000123"));

  const THttpResponse Pdf = Call("GET", "checks/" + Id + "/pdf?api_token=tok");
  EXPECT_EQ(Pdf.ContentType, "application/pdf");
  WriteFile(FDir.Path() / "r.pdf", Pdf.Body);
  const std::string PdfText = testsupport::CommandOutput("pdftotext -q " + (FDir.Path() / "r.pdf").string() + " -");
  EXPECT_THAT(PdfText, HasSubstr("Хліб житній"));
  EXPECT_THAT(PdfText, HasSubstr(OrderNum));
}

TEST_F(TSandboxTest, FiscalNumbersAndCashFollowTheShift) {
  const std::string First = Sale();
  const std::string Second = Sale();
  EXPECT_NE(JsonField(First, "ORDERNUM"), JsonField(Second, "ORDERNUM"));
  // Cash adds up over the shift: 25.00 + 25.00 = 50.00.
  EXPECT_EQ(JsonField(Second, "cash_in_box"), "50.00");

  const TFieldList Ping{{"api_token", "tok"}, {"num_fiscal", "4000123"}};
  EXPECT_EQ(JsonField(Call("POST", "shift/ping", Ping).Body, "shift_state"), "true");
  // Opening a shift that is already open is refused with 400 and a message.
  const THttpResponse Reopen = Call("POST", "shift", {{"api_token", "tok"}, {"num_fiscal", "4000123"}, {"action_type", "OPEN_SHIFT"}});
  EXPECT_EQ(Reopen.Status, 400);
  EXPECT_EQ(JsonField(Reopen.Body, "message"), "ДПС зміна вже відкрита");
  // The Z report closes the shift, gets its own fiscal number and moves next_z_number to 2, after
  // which ping reports the shift closed.
  const THttpResponse Z = Call("POST", "shift", {{"api_token", "tok"}, {"num_fiscal", "4000123"}, {"action_type", "Z_REPORT"}});
  EXPECT_EQ(Z.Status, 200);
  EXPECT_FALSE(JsonField(Z.Body, "ORDERNUM").empty());
  EXPECT_EQ(JsonField(Z.Body, "next_z_number"), "2");
  EXPECT_EQ(JsonField(Call("POST", "shift/ping", Ping).Body, "shift_state"), "false");

  const TJsonValue TaxObjects = JsonOf(Call("GET", "tax_objects/4000123?api_token=tok"));
  EXPECT_EQ(TextAt(TaxObjects, {"data", "next_z_number"}), "2");
  EXPECT_EQ(TextAt(TaxObjects, {"data", "shift"}), "");
}

TEST_F(TSandboxTest, TokenMayComeAsFieldQueryOrBearerHeaderAndIsRequired) {
  struct TCase {
    const char* Name;
    std::string Method;
    std::string Path;
    TFieldList Form;
    std::vector<std::pair<std::string, std::string>> Headers;
    long Status;
  };
  // A token is accepted from the form, the query or a Bearer header; none, or an empty one, gets
  // 401 with a message.
  const std::vector<TCase> Cases{
      {"form", "POST", "shift/ping", {{"num_fiscal", "1"}, {"api_token", "t"}}, {}, 200},
      {"query", "GET", "tax_objects/1?api_token=t", {}, {}, 200},
      {"header", "GET", "tax_objects/1", {}, {{"authorization", "Bearer t"}}, 200},
      {"none", "GET", "tax_objects/1", {}, {}, 401},
      {"empty", "POST", "shift/ping", {{"num_fiscal", "1"}, {"api_token", ""}}, {}, 401},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const THttpResponse Response = Call(Case.Method, Case.Path, Case.Form, Case.Headers);
    EXPECT_EQ(Response.Status, Case.Status) << Response.Body;
    if (Case.Status == 401) {
      EXPECT_FALSE(JsonField(Response.Body, "message").empty());
    }
  }
}

TEST_F(TSandboxTest, ScriptedFaultAppliesItsNumberOfTimesThenTheSandboxAnswersAgain) {
  // With times 2 the fault answers its status and body as JSON for two sales, then stops applying.
  FControl.AddFault(R"({"path":"check/sale","status":503,"body":{"message":"busy","code":"rv_005"},"times":2})");
  for (int I = 0; I < 2; ++I) {
    const THttpResponse Response = Call("POST", "check/sale", kSale);
    EXPECT_EQ(Response.Status, 503);
    EXPECT_EQ(Response.Body, R"({"message":"busy","code":"rv_005"})");
    EXPECT_EQ(Response.ContentType, "application/json");
  }
  // The third sale reaches normal handling again.
  EXPECT_EQ(Call("POST", "check/sale", kSale).Status, 200);
}

TEST_F(TSandboxTest, DelayOnlyFaultDelaysTheOwnAnswer) {
  // A fault with only a delay holds the request, then lets the normal answer through.
  FControl.AddFault(R"({"path":"shift/ping","delay_ms":300})");
  const auto Started = std::chrono::steady_clock::now();
  const THttpResponse Response = Call("POST", "shift/ping", {{"api_token", "t"}, {"num_fiscal", "1"}});
  EXPECT_GE(std::chrono::steady_clock::now() - Started, std::chrono::milliseconds(300));
  EXPECT_EQ(Response.Status, 200);
  EXPECT_FALSE(JsonField(Response.Body, "SERVER_TIME").empty());
}

// During an outage the service answers nothing (the caller's request times out) and what was
// sent takes no effect; afterwards it answers again, and a request still held gets 503.
TEST_F(TSandboxTest, AnOutageAnswersNothingAndChangesNothingUntilItEnds) {
  FControl.SetOutage(true);
  THttpRequest Impatient;
  Impatient.Method = "POST";
  Impatient.Url = FServer->BaseUrl() + "/api/v2/check/sale";
  Impatient.Body = "api_token=tok&num_fiscal=4000123&local_number=17&total_sum=25.00";
  Impatient.TimeoutMs = 300;
  // During the outage the request times out instead of being refused.
  EXPECT_THROW(HttpPerform(Impatient), EHttpTransportError);
  // The control API still answers, and the timed-out sale was not recorded.
  EXPECT_EQ(FControl.Requests().Items().size(), 0u) << "the control API answers during the outage";
  // A request with a long timeout is held by the outage; once the outage ends it gets 503 instead
  // of being served.
  std::thread Held([&] {
    THttpRequest Patient = Impatient;
    Patient.TimeoutMs = 10000;
    EXPECT_EQ(HttpPerform(Patient).Status, 503);
  });
  // The pause gives the held request time to reach the server before the outage ends.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  FControl.SetOutage(false);
  Held.join();
  const THttpResponse Sale = Call("POST", "check/sale", kSale);
  EXPECT_EQ(Sale.Status, 200);
  EXPECT_EQ(FControl.Requests().Items().size(), 1u) << "only the sale after the outage arrived";
  // shift/lastCheck returns the post-outage sale's fiscal number, so the held and timed-out sales
  // issued none.
  EXPECT_EQ(JsonField(Sale.Body, "ORDERNUM"), JsonField(Call("POST", "shift/lastCheck", kSale).Body, "ORDERNUM"));
}

TEST_F(TSandboxTest, LatencyHoldsEveryApiAnswerButNotTheControlApi) {
  // Replacing FServer destroys the default server, so FControl is rebuilt for the new base URL.
  FServer = std::make_unique<TSandboxServer>(TSandboxOptions{.LatencyMs = 1500});
  FControl = TSandboxControl(FServer->BaseUrl());
  THttpRequest Impatient;
  Impatient.Url = FServer->BaseUrl() + "/api/v2/tax_objects/1?api_token=t";
  Impatient.TimeoutMs = 300;
  EXPECT_THROW(HttpPerform(Impatient), EHttpTransportError);
  // The request is recorded while its answer is still held, and the control API replies without
  // the added latency.
  EXPECT_EQ(FControl.Requests().Items().size(), 1u);  // received, and the control API answers at once
  // The 10-second timeout of Call outlasts the 1500 ms latency.
  EXPECT_EQ(Call("GET", "tax_objects/1?api_token=t").Status, 200);
}

TEST_F(TSandboxTest, RecordsEveryRequestAsSentAndResetForgetsEverything) {
  Call("POST", "check/sale", kSale, {{"developer-id", "DEV"}});
  Call("GET", "checks/x/json?api_token=a%2Bb&x=1");
  const TJsonValue Requests = FControl.Requests();
  ASSERT_EQ(Requests.Items().size(), 2u);
  const TJsonValue& Post = Requests.Items()[0];
  EXPECT_EQ(Post.Find("method")->Text(), "POST");
  EXPECT_EQ(Post.Find("path")->Text(), "check/sale");
  EXPECT_EQ(Post.Find("headers")->Find("developer-id")->Text(), "DEV");
  // Only headers the client sent are recorded, so REMOTE_ADDR is absent.
  EXPECT_EQ(Post.Find("headers")->Find("REMOTE_ADDR"), nullptr);
  // The form is recorded as an ordered list of decoded [name, value] pairs.
  ASSERT_EQ(Post.Find("form")->Items().size(), kSale.size());
  for (size_t I = 0; I < kSale.size(); ++I) {
    EXPECT_EQ(Post.Find("form")->Items()[I].Items()[0].Text(), kSale[I].first);
    EXPECT_EQ(Post.Find("form")->Items()[I].Items()[1].Text(), kSale[I].second);
  }
  const TJsonValue& Get = Requests.Items()[1];
  EXPECT_EQ(Get.Find("path")->Text(), "checks/x/json");
  EXPECT_NE(Get.Find("connection")->ValueText(), Post.Find("connection")->ValueText());  // each call its own
  // The raw query stays encoded while query_fields is decoded: "a%2Bb" becomes "a+b".
  EXPECT_EQ(Get.Find("query")->Text(), "api_token=a%2Bb&x=1");
  EXPECT_EQ(Get.Find("query_fields")->Items()[0].Items()[1].Text(), "a+b");

  const std::string Id = JsonField(Sale(), "id");
  // A fault with times -1 is cleared by Reset along with the request log and stored receipts.
  FControl.AddFault(R"({"path":"shift/ping","status":500,"times":-1})");
  FControl.Reset();
  EXPECT_TRUE(FControl.Requests().Items().empty());
  EXPECT_EQ(Call("POST", "shift/ping", {{"api_token", "t"}, {"num_fiscal", "1"}}).Status, 200);
  EXPECT_EQ(Call("GET", "checks/" + Id + "/json?api_token=t").Status, 404);
}

TEST_F(TSandboxTest, StateFileCarriesReceiptsAndNumbersAcrossRestarts) {
  const std::filesystem::path StateFile = FDir.Path() / "state.json";
  FServer = std::make_unique<TSandboxServer>(TSandboxOptions{.StateFile = StateFile});
  const std::string First = Sale();
  const std::string Stored = Call("GET", "checks/" + JsonField(First, "id") + "/json?api_token=t").Body;
  // The first server is destroyed and a new one reads the same file, so the receipt must come back
  // byte for byte.
  FServer = std::make_unique<TSandboxServer>(TSandboxOptions{.StateFile = StateFile});
  EXPECT_EQ(Call("GET", "checks/" + JsonField(First, "id") + "/json?api_token=t").Body, Stored);
  const std::string Second = Sale();
  // Fiscal numbers keep growing across the restart, and cash reaching 50.00 shows the shift's cash
  // was persisted too.
  EXPECT_GT(std::stoll(JsonField(Second, "ORDERNUM")), std::stoll(JsonField(First, "ORDERNUM")));
  EXPECT_EQ(JsonField(Second, "cash_in_box"), "50.00");
}
