/*
 * Turns a request target into the route the payment API matches on, and pulls the test route's
 * identifier out of that route. Both strip one prefix in any letter case with WithoutFirst and
 * repair invalid UTF-8 before returning.
 */
#include "payment/api/ApiRoute.h"

#include "common/HttpClient.h"
#include "common/ParamList.h"
#include "common/Utf8.h"

namespace payment::api {

namespace {

// Removes the first occurrence of APart (ASCII letters in any case).
std::string WithoutFirst(std::string_view AText, std::string_view APart) {
  // Lowering only ASCII letters keeps every byte position, so At indexes AText itself; APart must
  // already be lower case.
  const size_t At = common::LowerAscii(AText).find(APart);
  if (At == std::string::npos) return std::string(AText);
  return std::string(AText.substr(0, At)) + std::string(AText.substr(At + APart.size()));
}

}  // namespace

std::string ApiRoute(std::string_view ATarget) {
  std::string_view Path = ATarget.substr(0, ATarget.find('?'));
  if (Path.starts_with('/')) Path.remove_prefix(1);
  if (Path.size() > 1 && Path.ends_with('/')) Path.remove_suffix(1);
  return common::ToValidUtf8(WithoutFirst(Path, "api/v1/"));
}

std::string TestRouteIdentifier(std::string_view ARoute) {
  return common::ToValidUtf8(common::UrlDecode(WithoutFirst(ARoute, "pay/"), false));
}

}  // namespace payment::api
