#include <gtest/gtest.h>

#include "common/ProcessContext.h"
#include "common/Messages.h"
#include "connector/api/Admission.h"
#include "connector/api/RequestIntake.h"
#include "connector/api/Routes.h"

using namespace rivonex::api;
using namespace common;

TEST(RequestIntake, NormalisesPathsWithOrWithoutTheApiPrefix) {
  struct TCase {
    const char* Path;
    const char* Normalised;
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
           TCase{"/", "", std::nullopt},
       }) {
    const std::string Normalised = NormalisePath(C.Path);
    EXPECT_EQ(Normalised, C.Normalised) << C.Path;
    const TRoute* Route = FindRoute(LowerAscii(RoutingPath(Normalised)));
    EXPECT_EQ(Route ? std::optional(Route->Kind) : std::nullopt, C.Route) << C.Path;
  }
  EXPECT_EQ(RoutingPath("tax_objects/3000123456"), "tax_objects");
}

TEST(RequestIntake, BuildsTheListFromQueryHeadersAndBody) {
  TServiceRequest Request{"POST",
                                "/check/sale?num_fiscal=4000&note=a%20b+c&empty=",
                                {{"Content-Type", "application/json"}, {"Authorization", "Bearer tkn"}, {"Developer-ID", "dev1"}},
                                R"({"local_number":7,"products":[{"name":"Хліб"}]})"};
  const TParamList List = BuildRequestParams(Request, "check/sale");
  EXPECT_EQ(List.Text(),
            "num_fiscal=4000\r\nnote=a b c\r\nempty=\r\nDEV_URL=check/sale\r\nDEV_COMMAND=POST\r\n"
            "developer-id=dev1\r\napi_token=Bearer tkn\r\nlocal_number=7\r\nproducts[0][name]=Хліб");
}

TEST(RequestIntake, RefusesABodyFieldThatRepeatsAHeader) {
  TServiceRequest Request{"POST", "/shift", {{"developer-id", "dev"}}, R"({"developer-id":"x"})"};
  try {
    BuildRequestParams(Request, "shift");
    FAIL();
  } catch (const EOperationError& E) {
    EXPECT_STREQ(E.what(), "Присутній дублікат поля \"developer-id\"");
  }
}

TEST(RequestIntake, KeepsEveryTextValidUtf8) {
  EXPECT_EQ(ToValidUtf8("ok Ї"), "ok Ї");
  EXPECT_EQ(ToValidUtf8("a\xff" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(ToValidUtf8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");        // overlong "/"
  EXPECT_EQ(ToValidUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
  EXPECT_EQ(ToValidUtf8("\xD0"), "\xEF\xBF\xBD");                        // cut short
  TParamList List;
  AddQueryParams("n%FF=%D0%87&x=1%0D%0A2", List);
  EXPECT_EQ(List.Text(), "n\xEF\xBF\xBD=Ї\r\nx=1\\n2");
}

TEST(Admission, RefusesASecondRequestForABusyRegisterForSixtySeconds) {
  using namespace std::chrono;
  TAdmission Admission;
  const TDateTime T0 = Now();
  EXPECT_TRUE(Admission.TryAdmit("1", T0));
  EXPECT_FALSE(Admission.TryAdmit("1", T0 + seconds(59)));
  EXPECT_TRUE(Admission.TryAdmit("2", T0 + seconds(1)));  // other registers are never held up
  EXPECT_TRUE(Admission.TryAdmit("1", T0 + seconds(60)));  // a hung request stops blocking
  Admission.Release("1");
  EXPECT_TRUE(Admission.TryAdmit("1", T0 + seconds(61)));
}

TEST(Admission, WarnsAboutALongOfflineShiftOncePerFourteenHours) {
  using namespace std::chrono;
  TAdmission Admission;
  const TDateTime Start = Now();
  EXPECT_FALSE(Admission.LongOfflineWarning("1", std::nullopt, Start + hours(20)));
  EXPECT_FALSE(Admission.LongOfflineWarning("1", Start, Start + minutes(839)));
  EXPECT_EQ(Admission.LongOfflineWarning("1", Start, Start + minutes(840)), 14);
  EXPECT_FALSE(Admission.LongOfflineWarning("1", Start, Start + minutes(841)));
  EXPECT_FALSE(Admission.LongOfflineWarning("1", Start, Start + minutes(1679)));
  EXPECT_EQ(Admission.LongOfflineWarning("1", Start, Start + minutes(1680)), 28);
  EXPECT_EQ(Admission.LongOfflineWarning("2", Start, Start + minutes(1680)), 28);
}
