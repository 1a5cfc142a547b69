#include "connector/api/Routes.h"

#include <array>

#include "common/Messages.h"
#include "connector/context/Context.h"
#include "connector/engine/Engine.h"
#include "connector/engine/TZelkor.h"

namespace rivonex::api {

using namespace common;
namespace TZelkor = engine::TZelkor;

namespace {

bool Contains(std::string_view AText, std::string_view APart) { return AText.find(APart) != std::string_view::npos; }

TRouteAnswer Dispatch(const std::string& ARoute, TParamList& AParams) {
  TZelkor::TOperationResult Result = TZelkor::Execute(ARoute, AParams);
  return {Result.Success, Result.Answer, kJsonContentType, Result.Answer};
}

TRouteAnswer ForwardJson(const std::string&, TParamList& AParams) {
  std::string Answer;
  const int Status = TZelkor::SendCommandPost(AParams.Value("DEV_URL"), AParams, Answer);
  return {Status == 200, Answer, kJsonContentType, Answer};
}

TRouteAnswer DownloadArtefact(const std::string&, TParamList& AParams) {
  const std::string Method = AParams.Value("DEV_URL");
  if (std::optional<std::string> Bytes = Context().Engine().Cloud().Download(Method, AParams))
    return {true, std::move(*Bytes), ArtefactContentType(Method), {}};
  return {false, MakeMessageJson("Не вдалося отримати дані", tmWarning), kJsonContentType, {}};
}

constexpr std::array<TRoute, 15> kRoutes = {{
    {"authenticate", Dispatch, true, TRouteKind::rkDispatcher},
    {"check/cash-withdrawal", Dispatch, true, TRouteKind::rkDispatcher},
    {"check/service", Dispatch, true, TRouteKind::rkDispatcher},
    {"check/sale", Dispatch, true, TRouteKind::rkDispatcher},
    {"shift/xreport", Dispatch, true, TRouteKind::rkDispatcher},
    {"shift", Dispatch, true, TRouteKind::rkDispatcher},
    {"tax_objects", Dispatch, true, TRouteKind::rkDispatcher},
    {"shift/lastcheck", Dispatch, true, TRouteKind::rkDispatcher},
    {"setting", Dispatch, true, TRouteKind::rkDispatcher},
    {"shift/zreport/period", Dispatch, true, TRouteKind::rkDispatcher},
    {"check/send-to-customer", Dispatch, true, TRouteKind::rkDispatcher},
    // Artefacts before JSON: a path naming both is downloaded.
    {"/qr", DownloadArtefact, true, TRouteKind::rkArtefact},
    {"/pdf", DownloadArtefact, true, TRouteKind::rkArtefact},
    {"/text", DownloadArtefact, true, TRouteKind::rkArtefact},
    {"/json", ForwardJson, true, TRouteKind::rkCloudJson},
}};

bool Matches(const TRoute& ARoute, std::string_view ALowerRoute) {
  if (ARoute.Kind == TRouteKind::rkDispatcher) return ALowerRoute == ARoute.Path;
  return Contains(ALowerRoute, "checks/") && Contains(ALowerRoute, ARoute.Path);
}

}  // namespace

const TRoute* FindRoute(std::string_view ALowerRoute) {
  for (const TRoute& Route : kRoutes)
    if (Matches(Route, ALowerRoute)) return &Route;
  return nullptr;
}

std::string ArtefactContentType(std::string_view ANormalisedPath) {
  const std::string Lower = LowerAscii(ANormalisedPath);
  if (Contains(Lower, "/qr")) return "image/png";
  if (Contains(Lower, "/pdf")) return "application/pdf";
  return "application/octet-stream";
}

}  // namespace rivonex::api
