/*
 * Checks MaskLogMessage, which rewrites a log line so that secret values become *** and long
 * payload members become kHidden. Cases cover each shape a secret takes in the logs: JSON members
 * of any value type, query and form pairs, parameter-list lines, HTTP headers, and Bearer or Basic
 * credentials. Look-alike text must stay as written. TMaskCase gives each input its whole expected
 * line and the secret that must vanish, and ExpectMasked checks both. The last test sends lines
 * through TLoggerThread to show that the file never holds the secrets.
 */
#include <gtest/gtest.h>

#include "common/Clock.h"
#include "common/Log.h"
#include "common/LogMask.h"
#include "tests/support/TestSupport.h"

using namespace common;

namespace {
// The exact text that replaces a long payload value; expected lines are built with it.
const std::string kHidden = "<Дані приховані для відображення>";

// Secret is the text that must not survive (empty when the line holds nothing to hide); Out is
// the whole expected line, so text around a secret is checked to stay as it was.
struct TMaskCase {
  std::string In, Secret, Out;
};

// The whole-line comparison catches damage around the secret, and the search catches an expected
// line that still holds the secret.
void ExpectMasked(const TMaskCase& ACase) {
  const std::string Masked = MaskLogMessage(ACase.In);
  EXPECT_EQ(Masked, ACase.Out) << ACase.In;
  if (!ACase.Secret.empty()) {
    EXPECT_EQ(Masked.find(ACase.Secret), std::string::npos) << ACase.In;
  }
}
}  // namespace

// Only pdf, qr, text_print and logotype members are hidden, and only when the member runs over 20
// characters from the key's opening quote; an unterminated value is left alone. Worked case:
// "qr":"1234567890123" is 6 + 13 + 1 = 20, not over the limit, so it stays.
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

// Parameter lines, JSON members with any spacing, query pairs and Bearer tokens are all masked. A
// my_token value with no & or line break after it runs to the end of the line, so '; too' goes
// with it. The short names tok, pass and auth are not secrets.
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
           TCase{"my_token=hidden; too", "my_token=***"},
           TCase{"tokens are fine; tok=1&pass=2&auth=3", "tokens are fine; tok=1&pass=2&auth=3"},
       })
    EXPECT_EQ(MaskLogMessage(C.In), C.Out);
}

// Names match without case, with spaces, tabs or CR LF allowed around the colon. A bare value such
// as -123456.5e3 is hidden up to the comma, and the comma stays.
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
           // a name that holds a secret's name is a secret's; an empty value has nothing to hide
           TMaskCase{R"({"token":"","z":true,"token2":"seen","my_token":"seen"})", "seen",
                     R"({"token":"","z":true,"token2":"***","my_token":"***"})"},
           // a value that reads "token" is no name; null is hidden like any other value
           TMaskCase{R"({"note":"token","say":"\"token\": no","password":null})", "null",
                     R"({"note":"token","say":"\"token\": no","password":***})"},
       })
    ExpectMasked(C);
}

// Payload names also match without case. "Text_Print":"1234567" is 14 + 7 + 1 = 22 characters
// compact, over 20, so it is hidden; the long number value of PDF stays.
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

// In query and form text the value runs to the next &, percent escapes are hidden without being
// decoded, and an empty value stays empty. A name that holds a secret's name joined by - or _
// counts, but tok, pass and auth do not.
TEST(LogMask, HidesSecretFormAndQueryValues) {
  for (const TMaskCase& C : {
           TMaskCase{"GET https://h/api/v2/x?API_TOKEN=abc&y=2", "abc", "GET https://h/api/v2/x?API_TOKEN=***&y=2"},
           TMaskCase{"a=1&Password=p%40ss&b=2", "p%40ss", "a=1&Password=***&b=2"},
           TMaskCase{"x_token=hidden&ToKeN=hidden", "hidden", "x_token=***&ToKeN=***"},
           TMaskCase{"grant=1&authorization=Bearer%20abc", "abc", "grant=1&authorization=***"},
           TMaskCase{"token-id=seen&my-password=seen&token=", "seen", "token-id=***&my-password=***&token="},
           TMaskCase{"tok=seen&pass=seen&auth=seen", "", "tok=seen&pass=seen&auth=seen"},
       })
    ExpectMasked(C);
}

// Each line's value runs to its line break, CR LF or lone LF, so a space inside it is hidden too.
// Every matching line is masked, not only the first.
TEST(LogMask, HidesSecretParameterListLines) {
  for (const TMaskCase& C : {
           TMaskCase{"Вхідні дані: num_fiscal=1\r\nAPI_TOKEN=abc123\r\nPassWord=p@ss word\r\nx=1", "abc123",
                     "Вхідні дані: num_fiscal=1\r\nAPI_TOKEN=***\r\nPassWord=***\r\nx=1"},
           TMaskCase{"token=first\r\nmy_token=seen\r\nTOKEN=second", "second",
                     "token=***\r\nmy_token=***\r\nTOKEN=***"},
           TMaskCase{"Token=lf-only\nname=Хліб", "lf-only", "Token=***\nname=Хліб"},
           TMaskCase{"Вхідні дані:\r\napi_token=Bearer eyJ.payload.sig\r\n", "eyJ",
                     "Вхідні дані:\r\napi_token=***\r\n"},
       })
    ExpectMasked(C);
}

// A header value is hidden from after the colon and any spaces up to the line's end. X-Tok is not
// a secret's name, and an empty Password header has nothing to hide.
TEST(LogMask, HidesSecretHeaderValues) {
  for (const TMaskCase& C : {
           TMaskCase{"Authorization: Bearer abc", "abc", "Authorization: ***"},
           TMaskCase{"authorization: abc", "abc", "authorization: ***"},
           TMaskCase{"POST /api/v2/x HTTP/1.1\r\nAUTHORIZATION:opaque value\r\nHost: h", "opaque",
                     "POST /api/v2/x HTTP/1.1\r\nAUTHORIZATION:***\r\nHost: h"},
           TMaskCase{"Host: h\r\nToken:   t1\r\nX-Token: t2\r\nX-Tok: seen\r\nPassword:\r\n", "t2",
                     "Host: h\r\nToken:   ***\r\nX-Token: ***\r\nX-Tok: seen\r\nPassword:\r\n"},
       })
    ExpectMasked(C);
}

// Bearer in any case, followed by one or more spaces, hides the next run up to a space, & or
// quote, whether in plain text, a query or a JSON string.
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

// Every form a secret takes, with the names and credentials that once leaked: a name that CONTAINS
// token, password, passwd, secret or authorization in any case, whatever the value's type, and any
// Bearer or Basic credential after any white space.
TEST(LogMask, HidesEveryFormOfASecretNameOrCredential) {
  for (const TMaskCase& C : {
           // JSON members, every type of value
           TMaskCase{R"({"access_token":"AT1","n":1})", "AT1", R"({"access_token":"***","n":1})"},
           TMaskCase{R"({"Password":"PW1"})", "PW1", R"({"Password":"***"})"},
           TMaskCase{R"({"API_TOKEN":"AP1"})", "AP1", R"({"API_TOKEN":"***"})"},
           TMaskCase{R"({"Token":"TK1"})", "TK1", R"({"Token":"***"})"},
           TMaskCase{R"({"RefreshToken" : "RT1"})", "RT1", R"({"RefreshToken" : "***"})"},
           TMaskCase{R"({"token":12345,"n":1})", "12345", R"({"token":***,"n":1})"},
           TMaskCase{R"({"client_secret":true})", "true", R"({"client_secret":***})"},
           TMaskCase{R"({"passwd": null })", "null", R"({"passwd": *** })"},
           TMaskCase{R"({"token":{"value":"OBJ1","exp":5},"n":1})", "OBJ1", R"({"token":***,"n":1})"},
           TMaskCase{R"({"Secrets":["ARR1",{"a":"]ARR2"}],"n":1})", "ARR", R"({"Secrets":***,"n":1})"},
           TMaskCase{R"({"token":{"cut":"OBJ2)", "OBJ2", R"({"token":***)"},
           TMaskCase{R"({"token":"ab\"cd"})", "cd", R"({"token":"***"})"},
           TMaskCase{R"({"auth":{"Authorization":"Basic QkFTSUMx"}})", "QkFTSUMx",
                     R"({"auth":{"Authorization":"***"}})"},
           // query strings and form bodies
           TMaskCase{"GET /x?access_token=AT2&y=1", "AT2", "GET /x?access_token=***&y=1"},
           TMaskCase{"a=1&Client_Secret=CS1&b=2", "CS1", "a=1&Client_Secret=***&b=2"},
           TMaskCase{"user[password]=PW2&user[name]=Іван", "PW2", "user[password]=***&user[name]=Іван"},
           TMaskCase{"API_TOKEN=AP2", "AP2", "API_TOKEN=***"},
           // parameter lists
           TMaskCase{"Вхідні дані: num_fiscal=1\r\naccess_token=AT3\r\nPassword=PW3\r\nx=1", "3",
                     "Вхідні дані: num_fiscal=1\r\naccess_token=***\r\nPassword=***\r\nx=1"},
           // headers
           TMaskCase{"Authorization: Basic QkFTSUM6MQ==", "QkFTSUM", "Authorization: ***"},
           TMaskCase{"POST /x\r\nClient-Secret: CS2\r\nHost: h", "CS2", "POST /x\r\nClient-Secret: ***\r\nHost: h"},
           TMaskCase{"x-api-token:\tTK2", "TK2", "x-api-token:\t***"},
           // credentials wherever they stand
           TMaskCase{"sent bearer BR1 now", "BR1", "sent bearer *** now"},
           TMaskCase{"sent Bearer\tBR2", "BR2", "sent Bearer\t***"},
           TMaskCase{"sent BASIC  QkFTSUM= ok", "QkFTSUM", "sent BASIC  *** ok"},
           TMaskCase{"(Basic\r\nBS1 next", "BS1", "(Basic\r\n*** next"},
           TMaskCase{R"({"h":"Bearer ab\"BR3"})", "BR3", R"({"h":"Bearer ***"})"},
           // white space escaped inside a JSON string
           TMaskCase{R"({"hint":"use Bearer\tBR5","n":"Basic\u0020BS3"})", "5",
                     R"({"hint":"use Bearer\t***","n":"Basic\u0020***"})"},
           TMaskCase{R"({"h":"a\nbearer BR6\u0009Basic BS4"})", "BR6", R"({"h":"a\nbearer ***\u0009Basic ***"})"},
           TMaskCase{R"(x "authorization": Basic BS2)", "BS2", R"(x "authorization": *** ***)"},
           // no secret's name, no credential: left as it is
           TMaskCase{"tokens are fine; tok=1&pass=2&auth=3", "", "tokens are fine; tok=1&pass=2&auth=3"},
           TMaskCase{"Basically fine, bearers too, AddBearer x, basic", "",
                     "Basically fine, bearers too, AddBearer x, basic"},
           TMaskCase{R"({"note":"token","say":"\"secret\": no","user":"Іван"})", "",
                     R"({"note":"token","say":"\"secret\": no","user":"Іван"})"},
       })
    ExpectMasked(C);
}

// Each message is masked before the logger escapes its CR LF as \r\n and ends the line with a real
// CR LF, as the kept fragments show. Flush comes before the read so that every queued line is in
// the file.
TEST(LogMask, KeepsSecretsOutOfTheLogFile) {
  const testsupport::TTempDir Temp;
  TSystemClock Clock;
  TLoggerThread Writer(Clock, Temp.Path() / "logs");
  // The tail after the escaped quote must vanish as well, so a quote inside the value does not end
  // the masking early.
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
  // masked first, then written as one line (the line breaks of a message are escaped)
  for (const char* Kept : {R"({"Token":"***","n":1})", "?Api_Token=***&y=2", "a=1\\r\\nPASSWORD=***\\r\\nb=2\r\n",
                           "POST /x\\r\\nauthorization: ***\r\n", "sent BEARER ***\r\n"})
    EXPECT_NE(Text.find(Kept), std::string::npos) << Kept;
}
