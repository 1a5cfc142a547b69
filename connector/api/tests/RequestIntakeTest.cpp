/*
 * Checks, without a server, how a raw request becomes a route and a parameter list, and how
 * registers are admitted. NormalisePath, RoutingPath and FindRoute turn a path into a route.
 * BuildRequestParams and AddQueryParams flatten the query, headers and body into one TParamList;
 * they refuse control characters in values that become cloud headers and throw on a duplicated
 * field. PrintableText and the receipt-id helpers limit the caller text that reaches messages and
 * cloud addresses, and TAdmission holds one request per register and paces the long-offline
 * warning. Every expectation is an exact string, so these tests fix the list order, the CRLF
 * separators and the wording.
 */
#include <gtest/gtest.h>

#include "common/ProcessContext.h"
#include "common/Messages.h"
#include "connector/api/Admission.h"
#include "connector/api/RequestIntake.h"
#include "connector/api/Routes.h"

using namespace rivonex::api;
using namespace common;

// One leading slash and one "api/v2" prefix are stripped, and the prefix is matched in any case. A
// doubled prefix keeps its second copy, so it finds no route. A second leading slash also survives
// and finds no route.
TEST(RequestIntake, NormalisesPathsWithOrWithoutTheApiPrefix) {
  struct TCase {
    const char* Path;
    const char* Normalised;
    // Kind expected from FindRoute on the lowered routing path.
    std::optional<TRouteKind> Route;  // nothing: an unknown method
  };
  for (const TCase& C : {
           TCase{"/api/v2/check/sale", "check/sale", TRouteKind::rkDispatcher},
           TCase{"API/V2/check/sale", "check/sale", TRouteKind::rkDispatcher},
           TCase{"/check/sale", "check/sale", TRouteKind::rkDispatcher},
           TCase{"/Shift/XReport", "Shift/XReport", TRouteKind::rkDispatcher},
           TCase{"/api/v2/api/v2/check/sale", "api/v2/check/sale", std::nullopt},
           TCase{"//check/sale", "/check/sale", std::nullopt},
           TCase{"/tax_objects/3000123456", "tax_objects/3000123456", TRouteKind::rkDispatcher},
           TCase{"/api/v2/checks/abc-1/json", "checks/abc-1/json", TRouteKind::rkCloudJson},
           TCase{"/checks/abc-1/qr", "checks/abc-1/qr", TRouteKind::rkArtefact},
           TCase{"/checks/abc-1/PDF", "checks/abc-1/PDF", TRouteKind::rkArtefact},
           TCase{"/checks/abc-1/text", "checks/abc-1/text", TRouteKind::rkArtefact},
           TCase{"/checks/abc-1/json/qr", "checks/abc-1/json/qr", TRouteKind::rkArtefact},
           TCase{"/checks/abc-1", "checks/abc-1", std::nullopt},
           // The last part of a checks/ path names the form; the path starts with checks/.
           TCase{"/checks/abc-1/qrcode", "checks/abc-1/qrcode", std::nullopt},
           TCase{"/checks/abc-1/json/", "checks/abc-1/json/", std::nullopt},
           TCase{"/checks/abc-1/qr/json", "checks/abc-1/qr/json", TRouteKind::rkCloudJson},
           TCase{"/other/checks/abc-1/json", "other/checks/abc-1/json", std::nullopt},
           TCase{"/", "", std::nullopt},
       }) {
    // Route lookup is done on the lowercased routing path. That is why "PDF" and "Shift/XReport"
    // still match, while the normalised text keeps the caller's case.
    const std::string Normalised = NormalisePath(C.Path);
    EXPECT_EQ(Normalised, C.Normalised) << C.Path;
    // For checks/ paths only the last segment picks the kind: "json" gives rkCloudJson, and "qr",
    // "pdf" or "text" give rkArtefact. A trailing slash leaves an empty last segment, so there is
    // no route.
    const TRoute* Route = FindRoute(LowerAscii(RoutingPath(Normalised)));
    // Both sides are optional kinds, so a missing route and a wrong kind fail the same comparison.
    EXPECT_EQ(Route ? std::optional(Route->Kind) : std::nullopt, C.Route) << C.Path;
  }
  // RoutingPath cuts the register number off a tax_objects path, so one route row serves every
  // number.
  EXPECT_EQ(RoutingPath("tax_objects/3000123456"), "tax_objects");
}

// The expected text fixes the list order: query lines first, then DEV_URL and DEV_COMMAND, then
// developer-id and Authorization (as api_token), then the JSON body fields.
TEST(RequestIntake, BuildsTheListFromQueryHeadersAndBody) {
  TServiceRequest Request{"POST",
                          "/check/sale?num_fiscal=4000&note=a%20b+c&empty=",
                          {{"Content-Type", "application/json"}, {"Authorization", "Bearer tkn"}, {"Developer-ID", "dev1"}},
                          R"({"local_number":7,"products":[{"name":"Хліб"}]})"};
  // Query values are percent-decoded, and '+' becomes a space. An empty value still makes a line.
  // Content-Type does not become a line.
  const TParamList List = std::get<TParamList>(BuildRequestParams(Request, "check/sale"));
  // Lines are joined by CRLF. Nested body arrays flatten to "products[0][name]".
  EXPECT_EQ(List.Text(),
            "num_fiscal=4000\r\nnote=a b c\r\nempty=\r\nDEV_URL=check/sale\r\nDEV_COMMAND=POST\r\n"
            "developer-id=dev1\r\napi_token=Bearer tkn\r\nlocal_number=7\r\nproducts[0][name]=Хліб");
}

// A caller's dev_url or DEV_COMMAND never survives: the connector writes its own values over them.
TEST(RequestIntake, TheConnectorsOwnLinesAreNeverTheCallers) {
  TServiceRequest Request{"GET", "/checks/a/json?dev_url=..%2Fx&DEV_COMMAND=POST&a=1", {}, ""};
  // The caller's "..%2Fx" would have pointed DEV_URL outside the normalised path.
  const TParamList List = std::get<TParamList>(BuildRequestParams(Request, "checks/a/json"));
  // Value looks names up without regard to case: "DEV_URL" finds the caller's "dev_url" line.
  EXPECT_EQ(List.Value("DEV_URL"), "checks/a/json");
  EXPECT_EQ(List.Value("DEV_COMMAND"), "GET");
  // The caller's line keeps its place and spelling, but it takes the normalised path as its value.
  // No second DEV_URL line is added.
  EXPECT_EQ(List.Text(), "dev_url=checks/a/json\r\nDEV_COMMAND=GET\r\na=1");
}

// Only the four values that become cloud headers are checked: api_token, developer-id,
// 1s-driver-ver and quedrin-ver. Each is checked whichever source it comes from.
TEST(RequestIntake, RefusesControlCharactersInTheValuesThatBecomeCloudHeaders) {
  struct TCase {
    const char* Name;
    std::string Query;
    std::string ContentType;
    std::string Body;
    std::string Header;  // the value of the header Name (authorization for api_token)
  };
  const auto Refusal = [](const std::string& AName) {
    // The expected refusal names the field as the caller spelled it in Name, with severity
    // tmError.
    return TRefusal{"Параметр \"" + AName + "\" містить недопустимі керуючі символи", tmError};
  };
  for (const TCase& C : {
           // Sources covered: a percent-decoded query (with the name in any case), a raw header, a
           // form body and a JSON body. Bytes covered: CR, LF, DEL, NUL, ESC and tab.
           TCase{"api_token", "API_TOKEN=a%0Db", "", "", ""},
           TCase{"api_token", "", "", "", "Bearer a\rb"},
           TCase{"developer-id", "", "application/x-www-form-urlencoded", "developer-id=a%0Ab", ""},
           TCase{"developer-id", "", "", "", "a\x7F"},
           TCase{"1s-driver-ver", "", "application/json", R"({"1s-driver-ver":"8\r\n3"})", ""},
           TCase{"1s-driver-ver", "x=1&1s-driver-ver=ok&1s-driver-ver=%00", "", "", ""},  // a later line too
           TCase{"quedrin-ver", "", "application/json", R"({"quedrin-ver":"\u001b[2J"})", ""},
           TCase{"quedrin-ver", "", "", "", "1\t2"},
       }) {
    SCOPED_TRACE(C.Query + C.Body + C.Header);
    // A token arrives as the Authorization header but is refused under the name api_token.
    const std::string HeaderName = std::string(C.Name) == "api_token" ? "authorization" : C.Name;
    TServiceRequest Request{"POST", "/checks/a/json" + (C.Query.empty() ? "" : "?" + C.Query), {}, C.Body};
    if (!C.ContentType.empty()) Request.Headers.emplace_back("Content-Type", C.ContentType);
    if (!C.Header.empty()) Request.Headers.emplace_back(HeaderName, C.Header);
    const TRefusable<TParamList> Result = BuildRequestParams(Request, "checks/a/json");
    ASSERT_TRUE(std::holds_alternative<TRefusal>(Result));
    // Every case must give exactly this refusal; a list with the value dropped would fail.
    EXPECT_EQ(std::get<TRefusal>(Result), Refusal(C.Name));
  }
  // Backslashes and other names are no control characters.
  TServiceRequest Clean{"POST", "/checks/a/json?api_token=a%5Cnb&note=x%0Dy",
                        {{"Content-Type", "application/json"}, {"quedrin-ver", "q\\n"}}, R"({"developer-id":"d\\n"})"};
  // A backslash followed by 'n' is two printable bytes. The CR in "note" is accepted because
  // "note" is not one of the header-bound names.
  const TRefusable<TParamList> Result = BuildRequestParams(Clean, "checks/a/json");
  ASSERT_TRUE(std::holds_alternative<TParamList>(Result));
  // Header values reach the list unchanged.
  EXPECT_EQ(std::get<TParamList>(Result).Value("quedrin-ver"), "q\\n");
}

// Control bytes become "\xHH" with uppercase hex. The optional limit counts bytes, not characters:
// "aЇb" is 4 bytes.
TEST(RequestIntake, ShowsCallersTextWithoutControlCharacters) {
  EXPECT_EQ(PrintableText("abc-1"), "abc-1");
  EXPECT_EQ(PrintableText(std::string("a\0b\r\n\t\x7F\x1F", 8)), "a\\x00b\\x0D\\x0A\\x09\\x7F\\x1F");
  EXPECT_EQ(PrintableText("Їжак\"", 100), "Їжак\"");
  EXPECT_EQ(PrintableText("abcdef", 3), "abc...");
  // With a limit of 2 bytes, the second byte of Ї would be split, so the cut falls back to "a". A
  // limit of 3 keeps the whole letter.
  EXPECT_EQ(PrintableText("aЇb", 2), "a...");  // never half a character
  EXPECT_EQ(PrintableText("aЇb", 3), "aЇ...");
}

// ReceiptIdOfPath returns the text between "checks/" (in any case) and the form segment, slashes
// included. It returns nullopt when the path does not start with checks/ or ends in an unknown
// form.
TEST(Routes, TakesOnlyAReceiptIdIntoACloudAddress) {
  EXPECT_EQ(ReceiptIdOfPath("checks/abc-1/json"), "abc-1");
  EXPECT_EQ(ReceiptIdOfPath("CHECKS/abc-1/PDF"), "abc-1");
  // "a/b" is extracted here but fails IsReceiptId below. The extraction and the check are separate
  // steps.
  EXPECT_EQ(ReceiptIdOfPath("checks/a/b/qr"), "a/b");
  EXPECT_EQ(ReceiptIdOfPath("checks//text"), "");
  EXPECT_EQ(ReceiptIdOfPath("checks/json"), "");
  EXPECT_EQ(ReceiptIdOfPath("../../sandbox/reset"), std::nullopt);
  EXPECT_EQ(ReceiptIdOfPath("checks/abc/qrcode"), std::nullopt);
  EXPECT_EQ(ReceiptIdOfPath("x/checks/abc/json"), std::nullopt);
  // IsReceiptId accepts ASCII letters, digits and hyphens, from 1 to 64 of them. A 65-character id
  // is refused.
  EXPECT_TRUE(IsReceiptId("6c201961-0AbZ"));
  EXPECT_TRUE(IsReceiptId(std::string(64, 'a')));
  EXPECT_FALSE(IsReceiptId(std::string(65, 'a')));
  // Each rejected id has something a cloud path must not carry: a separator, a dot, non-ASCII, a
  // percent sign, NUL, or nothing at all.
  for (const std::string& Bad : std::vector<std::string>{"", "a b", "a.b", "a/b", "a_b", "..", "Ї", "a%2F", std::string("a\0", 2)})
    EXPECT_FALSE(IsReceiptId(Bad)) << Bad;
}

// A duplicated field is thrown as EOperationError, not returned as a TRefusal.
TEST(RequestIntake, RefusesABodyFieldThatRepeatsAHeader) {
  TServiceRequest Request{"POST", "/shift", {{"developer-id", "dev"}}, R"({"developer-id":"x"})"};
  try {
    BuildRequestParams(Request, "shift");
    FAIL();
  } catch (const EOperationError& E) {
    EXPECT_STREQ(E.what(), "Присутній дублікат поля \"developer-id\"");
  }
}

// An invalid byte becomes U+FFFD, and valid percent-encoded UTF-8 decodes to Ї. A CRLF pair in a
// value becomes the two characters backslash and 'n'. That keeps each entry on one CRLF-separated
// line.
TEST(RequestIntake, KeepsEveryTextValidUtf8) {
  TParamList List;
  AddQueryParams("n%FF=%D0%87&x=1%0D%0A2", List);
  EXPECT_EQ(List.Text(), "n\xEF\xBF\xBD=Ї\r\nx=1\\n2");
}

// Admission works per register and is timed by the caller's timestamp, so the test moves no real
// clock.
TEST(Admission, RefusesASecondRequestForABusyRegisterForSixtySeconds) {
  using namespace std::chrono;
  TAdmission Admission;
  const TDateTime T0 = Now();
  EXPECT_TRUE(Admission.TryAdmit("1", T0));
  // At 59 s the first admission still holds register 1.
  EXPECT_FALSE(Admission.TryAdmit("1", T0 + seconds(59)));
  EXPECT_TRUE(Admission.TryAdmit("2", T0 + seconds(1)));  // other registers are never held up
  // At exactly 60 s the hold lapses, even without Release.
  EXPECT_TRUE(Admission.TryAdmit("1", T0 + seconds(60)));  // a hung request stops blocking
  Admission.Release("1");
  // After Release the register can be admitted again at once.
  EXPECT_TRUE(Admission.TryAdmit("1", T0 + seconds(61)));
}

// Register numbers are trimmed of spaces, tabs and CR/LF before comparison. Blanks inside the
// number make a different register.
TEST(Admission, BlanksAroundANumberNameTheSameRegister) {
  using namespace std::chrono;
  TAdmission Admission;
  const TDateTime T0 = Now();
  EXPECT_TRUE(Admission.TryAdmit(" 4000", T0));
  for (const char* Same : {"4000", "4000 ", "\t4000\r\n", "  4000  "}) EXPECT_FALSE(Admission.TryAdmit(Same, T0 + seconds(1))) << Same;
  EXPECT_TRUE(Admission.TryAdmit("40 00", T0));
  // Release trims its argument in the same way.
  Admission.Release("4000\t");
  EXPECT_TRUE(Admission.TryAdmit("4000", T0 + seconds(2)));
  const TDateTime Start = T0 - minutes(900);
  // The warning returns whole hours: 900 minutes give 15.
  EXPECT_EQ(Admission.LongOfflineWarning(" 5000", Start, T0), 15);
  // The warning for " 5000" counts for "5000" too, so one minute later nothing is returned.
  EXPECT_FALSE(Admission.LongOfflineWarning("5000", Start, T0 + minutes(1)));
}

// A shift with no offline start never warns.
TEST(Admission, WarnsAboutALongOfflineShiftOncePerFourteenHours) {
  using namespace std::chrono;
  TAdmission Admission;
  const TDateTime Start = Now();
  EXPECT_FALSE(Admission.LongOfflineWarning("1", std::nullopt, Start + hours(20)));
  // 839 minutes is just under 14 hours; 840 minutes returns 14.
  EXPECT_FALSE(Admission.LongOfflineWarning("1", Start, Start + minutes(839)));
  EXPECT_EQ(Admission.LongOfflineWarning("1", Start, Start + minutes(840)), 14);
  // After a warning, the next one comes only 14 hours later: at 1680 minutes (28 h), not at 841 or
  // 1679.
  EXPECT_FALSE(Admission.LongOfflineWarning("1", Start, Start + minutes(841)));
  EXPECT_FALSE(Admission.LongOfflineWarning("1", Start, Start + minutes(1679)));
  EXPECT_EQ(Admission.LongOfflineWarning("1", Start, Start + minutes(1680)), 28);
  // Register 2 has its own pacing, so it also gets its first warning at 28 hours.
  EXPECT_EQ(Admission.LongOfflineWarning("2", Start, Start + minutes(1680)), 28);
}
