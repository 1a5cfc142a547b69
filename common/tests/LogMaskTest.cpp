#include <gtest/gtest.h>

#include "common/Clock.h"
#include "common/Log.h"
#include "common/LogMask.h"
#include "tests/support/TestSupport.h"

using namespace common;

namespace {
const std::string kHidden = "<Дані приховані для відображення>";

// Secret is the text that must not survive (empty when the line holds nothing to hide); Out is
// the whole expected line, so text around a secret is checked to stay as it was.
struct TMaskCase {
  std::string In, Secret, Out;
};

void ExpectMasked(const TMaskCase& ACase) {
  const std::string Masked = MaskLogMessage(ACase.In);
  EXPECT_EQ(Masked, ACase.Out) << ACase.In;
  if (!ACase.Secret.empty()) {
    EXPECT_EQ(Masked.find(ACase.Secret), std::string::npos) << ACase.In;
  }
}
}  // namespace

TEST(LogMask, HidesLongPayloadMembersOnly) {
  const std::string Long(2000, 'A');
  struct TCase {
    std::string In, Out;
  };
  for (const TCase& C : {
           TCase{R"({"pdf":"0123456789","x":1})", R"({"pdf":"0123456789","x":1})"},
           TCase{R"({"pdf":")" + Long + R"(","tail":"kept"})", R"({"pdf":")" + kHidden + R"(","tail":"kept"})"},
           TCase{R"({"qr":")" + Long + R"(","b":{"qr":")" + Long + R"("}})",
                 R"({"qr":")" + kHidden + R"(","b":{"qr":")" + kHidden + R"("}})"},
           TCase{R"({"text_print":")" + Long + R"(","logotype":")" + Long + R"("})",
                 R"({"text_print":")" + kHidden + R"(","logotype":")" + kHidden + R"("})"},
           // 17 characters of value: the distance from the key's quote to the value's end is exactly 24 > 20
           TCase{R"({"qr":"12345678901234567"})", R"({"qr":")" + kHidden + R"("})"},
           TCase{R"({"qr":"1234567890123"})", R"({"qr":"1234567890123"})"},
           TCase{R"({"pdf":"unterminated)", R"({"pdf":"unterminated)"},
       })
    EXPECT_EQ(MaskLogMessage(C.In), C.Out);
}

TEST(LogMask, HidesSecretsInEveryShape) {
  struct TCase {
    std::string In, Out;
  };
  for (const TCase& C : {
           TCase{"Вхідні дані: num_fiscal=1\r\napi_token=abc123\r\npassword=p@ss\r\nx=1",
                 "Вхідні дані: num_fiscal=1\r\napi_token=***\r\npassword=***\r\nx=1"},
           TCase{"api_token=Bearer eyJ.payload.sig", "api_token=***"},
           TCase{R"(200_RESPONSE(authenticate,,,): {"token":"t0k3n","user":{"name":"Іван"}})",
                 R"(200_RESPONSE(authenticate,,,): {"token":"***","user":{"name":"Іван"}})"},
           TCase{R"({"password" : "secret", "authorization": "Bearer zz"})",
                 R"({"password" : "***", "authorization": "***"})"},
           TCase{"GET https://h/api/v2/x?api_token=abc&y=2", "GET https://h/api/v2/x?api_token=***&y=2"},
           TCase{"header Bearer abc.def.ghi sent", "header Bearer *** sent"},
           TCase{"my_token=stays; tokens are fine", "my_token=stays; tokens are fine"},
       })
    EXPECT_EQ(MaskLogMessage(C.In), C.Out);
}

TEST(LogMask, HidesSecretJsonMembersWhateverTheCaseSpacingAndEscapes) {
  for (const TMaskCase& C : {
           TMaskCase{R"({"Token":"t0k3n","user":"Іван"})", "t0k3n", R"({"Token":"***","user":"Іван"})"},
           TMaskCase{"{\"API_TOKEN\" :\t\"abc\"}", "abc", "{\"API_TOKEN\" :\t\"***\"}"},
           TMaskCase{"{\"AuthoriZation\":\r\n  \"Bearer zz\",\r\n\"x\":1}", "zz",
                     "{\"AuthoriZation\":\r\n  \"***\",\r\n\"x\":1}"},
           // an escaped quote does not end the value; an escaped backslash does not escape the real end
           TMaskCase{R"({"token":"ab\"LEAKED","n":"v"})", "LEAKED", R"({"token":"***","n":"v"})"},
           TMaskCase{R"({"Password":"p\\","n":"\\"})", R"(p\\)", R"({"Password":"***","n":"\\"})"},
           TMaskCase{R"({"password":"\"q\"\\\"","token":"w"} tail)", "q", R"({"password":"***","token":"***"} tail)"},
           TMaskCase{R"({"TOKEN":-123456.5e3,"n":7})", "123456", R"({"TOKEN":***,"n":7})"},
           TMaskCase{R"(x "token": 987)", "987", R"(x "token": ***)"},
           // a line cut inside the value still hides what is there
           TMaskCase{R"({"token":"abcdef)", "abcdef", R"({"token":"***)"},
           // unbalanced quotes in the text before the JSON do not shift the reading
           TMaskCase{R"(Помилка "x: {"token":"sec","n":"1"})", "sec", R"(Помилка "x: {"token":"***","n":"1"})"},
           TMaskCase{R"({"token":"","z":true,"token2":"seen","my_token":"seen"})", "",
                     R"({"token":"","z":true,"token2":"seen","my_token":"seen"})"},
           TMaskCase{R"({"note":"token","say":"\"token\": no","password":null})", "",
                     R"({"note":"token","say":"\"token\": no","password":null})"},
       })
    ExpectMasked(C);
}

TEST(LogMask, HidesPayloadMembersWhateverTheCaseAndEscapes) {
  const std::string Long(300, 'A');
  for (const TMaskCase& C : {
           TMaskCase{R"({"PDF":")" + Long + R"(","x":1})", Long, R"({"PDF":")" + kHidden + R"(","x":1})"},
           TMaskCase{R"({"Qr" : ")" + Long + R"("})", Long, R"({"Qr" : ")" + kHidden + R"("})"},
           TMaskCase{R"({"logotype":"ab\"TAIL)" + Long + R"(","n":"v"})", "TAIL",
                     R"({"logotype":")" + kHidden + R"(","n":"v"})"},
           // the limit counts the compact member whatever the spacing or the case
           TMaskCase{R"({"QR" : "1234567890123"})", "", R"({"QR" : "1234567890123"})"},
           TMaskCase{R"({"Text_Print":"1234567"})", "1234567", R"({"Text_Print":")" + kHidden + R"("})"},
           TMaskCase{R"({"PDF":12345678901234567890})", "", R"({"PDF":12345678901234567890})"},
       })
    ExpectMasked(C);
}

TEST(LogMask, HidesSecretFormAndQueryValues) {
  for (const TMaskCase& C : {
           TMaskCase{"GET https://h/api/v2/x?API_TOKEN=abc&y=2", "abc", "GET https://h/api/v2/x?API_TOKEN=***&y=2"},
           TMaskCase{"a=1&Password=p%40ss&b=2", "p%40ss", "a=1&Password=***&b=2"},
           TMaskCase{"x_token=seen&ToKeN=hidden", "hidden", "x_token=seen&ToKeN=***"},
           TMaskCase{"grant=1&authorization=Bearer%20abc", "abc", "grant=1&authorization=***"},
           TMaskCase{"token-id=seen&my-password=seen&token=", "", "token-id=seen&my-password=seen&token="},
       })
    ExpectMasked(C);
}

TEST(LogMask, HidesSecretParameterListLines) {
  for (const TMaskCase& C : {
           TMaskCase{"Вхідні дані: num_fiscal=1\r\nAPI_TOKEN=abc123\r\nPassWord=p@ss word\r\nx=1", "abc123",
                     "Вхідні дані: num_fiscal=1\r\nAPI_TOKEN=***\r\nPassWord=***\r\nx=1"},
           TMaskCase{"token=first\r\nmy_token=seen\r\nTOKEN=second", "second",
                     "token=***\r\nmy_token=seen\r\nTOKEN=***"},
           TMaskCase{"Token=lf-only\nname=Хліб", "lf-only", "Token=***\nname=Хліб"},
           TMaskCase{"Вхідні дані:\r\napi_token=Bearer eyJ.payload.sig\r\n", "eyJ",
                     "Вхідні дані:\r\napi_token=***\r\n"},
       })
    ExpectMasked(C);
}

TEST(LogMask, HidesSecretHeaderValues) {
  for (const TMaskCase& C : {
           TMaskCase{"Authorization: Bearer abc", "abc", "Authorization: ***"},
           TMaskCase{"authorization: abc", "abc", "authorization: ***"},
           TMaskCase{"POST /api/v2/x HTTP/1.1\r\nAUTHORIZATION:opaque value\r\nHost: h", "opaque",
                     "POST /api/v2/x HTTP/1.1\r\nAUTHORIZATION:***\r\nHost: h"},
           TMaskCase{"Host: h\r\nToken:   t1\r\nX-Token: seen\r\nPassword:\r\n", "t1",
                     "Host: h\r\nToken:   ***\r\nX-Token: seen\r\nPassword:\r\n"},
       })
    ExpectMasked(C);
}

TEST(LogMask, HidesBearerTokensInAnyCase) {
  for (const TMaskCase& C : {
           TMaskCase{"header Bearer abc.def.ghi sent", "abc.def", "header Bearer *** sent"},
           TMaskCase{"bearer abc", "abc", "bearer ***"},
           TMaskCase{"x?h=BEARER abc&y=1", "abc", "x?h=BEARER ***&y=1"},
           TMaskCase{R"({"h":"BeArEr abc.def"})", "abc", R"({"h":"BeArEr ***"})"},
           TMaskCase{"prefix\r\nsent with Bearer  two-spaces\r\nnext", "two-spaces",
                     "prefix\r\nsent with Bearer  ***\r\nnext"},
       })
    ExpectMasked(C);
}

TEST(LogMask, KeepsSecretsOutOfTheLogFile) {
  const testsupport::TTempDir Temp;
  TSystemClock Clock;
  TLoggerThread Writer(Clock, Temp.Path() / "logs");
  Writer.Log("1", R"({"Token":"JSON_SECRET\"JSON_TAIL","n":1})", tmDebug);
  Writer.Log("1", "GET https://h/x?Api_Token=QUERY_SECRET&y=2", tmInfo);
  Writer.Log("1", "Вхідні дані: a=1\r\nPASSWORD=LIST_SECRET\r\nb=2", tmInfo);
  Writer.Log("1", "POST /x\r\nauthorization: HEADER_SECRET", tmWarning);
  Writer.Log("1", "sent BEARER BEARER_SECRET", tmError);
  Writer.Flush();
  const std::string Text = testsupport::ReadFileText(Writer.FileName());
  for (const char* Secret :
       {"JSON_SECRET", "JSON_TAIL", "QUERY_SECRET", "LIST_SECRET", "HEADER_SECRET", "BEARER_SECRET"})
    EXPECT_EQ(Text.find(Secret), std::string::npos) << Secret;
  for (const char* Kept : {R"({"Token":"***","n":1})", "?Api_Token=***&y=2", "a=1\r\nPASSWORD=***\r\nb=2",
                           "POST /x\r\nauthorization: ***\r\n", "sent BEARER ***\r\n"})
    EXPECT_NE(Text.find(Kept), std::string::npos) << Kept;
}
