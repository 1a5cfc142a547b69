/*
 * Holds the fixed route table and the lookups over it. FindRoute walks the rows in order, matching
 * dispatcher rows by the exact lower-case path and checks/ rows by the prefix and the last part.
 * Dispatcher rows hand the parameter list to the operation engine. The checks/ rows first validate
 * the receipt id taken from the path, then either read the receipt JSON from the cloud or download
 * an artefact.
 */
#include "connector/api/Routes.h"

#include <algorithm>
#include <array>
#include <optional>

#include "common/Messages.h"
#include "connector/api/RequestIntake.h"
#include "connector/context/Context.h"
#include "connector/engine/Engine.h"
#include "connector/engine/TZelkor.h"

namespace rivonex::api {

using namespace common;
namespace TZelkor = engine::TZelkor;

namespace {

bool Contains(std::string_view AText, std::string_view APart) { return AText.find(APart) != std::string_view::npos; }

constexpr std::string_view kChecksPrefix = "checks/";
// How much of a refused receipt id its refusal shows.
constexpr size_t kShownIdBytes = 80;

// The refusal of a path that is not checks/<receipt id>/<form>; such a path never reaches the cloud.
std::optional<TRefusal> CheckReceiptPath(std::string_view ANormalisedPath) {
  const std::optional<std::string_view> Id = ReceiptIdOfPath(ANormalisedPath);
  if (Id && IsReceiptId(*Id)) return std::nullopt;
  // The refusal shows the id when the path has the checks/<id>/<form> shape and the whole path
  // otherwise, escaped and cut to 80 bytes: "checks/a b/qr" is refused over "a b".
  return TRefusal{"Некоректний ідентифікатор чека \"" + PrintableText(Id ? *Id : ANormalisedPath, kShownIdBytes) + "\"",
                  tmError};
}

// AnswerText stays empty, so the front logs the body instead.
TRouteAnswer Refused(const TRefusal& ARefusal) { return {false, MakeMessageJson(ARefusal), kJsonContentType, {}}; }

TRouteAnswer Dispatch(const std::string& ARoute, TParamList& AParams) {
  engine::TOperationResult Result = TZelkor::Execute(ARoute, AParams);
  // The engine's answer serves both as the body and as the failure log text.
  return {Result.Success, Result.Answer, kJsonContentType, Result.Answer};
}

// The receipt JSON is read with GET and no body, whatever the caller's method and body.
TRouteAnswer ForwardJson(const std::string&, TParamList& AParams) {
  // DEV_URL holds the normalised path in its original case; it is passed to the cloud call as the
  // method.
  const std::string Method = AParams.Value("DEV_URL");
  if (std::optional<TRefusal> Refusal = CheckReceiptPath(Method)) return Refused(*Refusal);
  // A copy, so the caller's list keeps its real DEV_COMMAND.
  TParamList Params = AParams;
  Params.Set("DEV_COMMAND", "GET");
  std::string Answer;
  const int Status = TZelkor::SendCommandPost(Method, Params, Answer);
  // Only HTTP status 200 counts as success.
  return {Status == 200, Answer, kJsonContentType, Answer};
}

TRouteAnswer DownloadArtefact(const std::string&, TParamList& AParams) {
  const std::string Method = AParams.Value("DEV_URL");
  if (std::optional<TRefusal> Refusal = CheckReceiptPath(Method)) return Refused(*Refusal);
  try {
    // When Download gives back no bytes, the request falls through to the warning answer below; a
    // cancelled call during shut-down gets the stopping answer instead.
    if (std::optional<std::string> Bytes = Context().Engine().Cloud().Download(Method, AParams))
      return {true, std::move(*Bytes), ArtefactContentType(Method), {}};
  } catch (const EHttpCancelled&) {
    return Refused(engine::StoppingRefusal());
  }
  return {false, MakeMessageJson("Не вдалося отримати дані", tmWarning), kJsonContentType, {}};
}

// Every row applies the busy guard. Dispatcher paths match exactly and never start with "checks/",
// and the four form suffixes differ, so no path can match two rows.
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
    // checks/<id>/<form>: the last part of the path names the form.
    {"/qr", DownloadArtefact, true, TRouteKind::rkArtefact},
    {"/pdf", DownloadArtefact, true, TRouteKind::rkArtefact},
    {"/text", DownloadArtefact, true, TRouteKind::rkArtefact},
    {"/json", ForwardJson, true, TRouteKind::rkCloudJson},
}};

bool Matches(const TRoute& ARoute, std::string_view ALowerRoute) {
  if (ARoute.Kind == TRouteKind::rkDispatcher) return ALowerRoute == ARoute.Path;
  // "checks/abc/pdf" matches "/pdf"; so does "checks/pdf", which CheckReceiptPath then refuses for
  // its empty id.
  return ALowerRoute.starts_with(kChecksPrefix) && ALowerRoute.ends_with(ARoute.Path);
}

}  // namespace

// ALowerRoute must already be lower case; an unknown route gives null, which the front answers as
// a missing method.
const TRoute* FindRoute(std::string_view ALowerRoute) {
  for (const TRoute& Route : kRoutes)
    if (Matches(Route, ALowerRoute)) return &Route;
  return nullptr;
}

std::span<const TRoute> RouteTable() { return kRoutes; }

std::optional<std::string_view> ReceiptIdOfPath(std::string_view ANormalisedPath) {
  const std::string Lower = LowerAscii(ANormalisedPath);
  if (!Lower.starts_with(kChecksPrefix)) return std::nullopt;
  // The prefix holds a slash, so rfind always finds one.
  const size_t LastSlash = Lower.rfind('/');
  const std::string_view Form = std::string_view(Lower).substr(LastSlash + 1);
  if (Form != "json" && Form != "qr" && Form != "pdf" && Form != "text") return std::nullopt;
  // LastSlash is 6 for "checks/json" and 7 for "checks//json"; both give an empty id.
  if (LastSlash <= kChecksPrefix.size()) return std::string_view();  // "checks/json", "checks//json"
  // The id is cut from the original path, so it keeps its case: "checks/AB-1/pdf" has its last
  // slash at 11 and gives "AB-1".
  return ANormalisedPath.substr(kChecksPrefix.size(), LastSlash - kChecksPrefix.size());
}

bool IsReceiptId(std::string_view AId) {
  const auto Allowed = [](char C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '-';
  };
  // Only ASCII characters are allowed, so any byte 0x80 or above makes the id invalid.
  return !AId.empty() && AId.size() <= kMaxReceiptIdLength && std::all_of(AId.begin(), AId.end(), Allowed);
}

std::string ArtefactContentType(std::string_view ANormalisedPath) {
  const std::string Lower = LowerAscii(ANormalisedPath);
  // Contains looks anywhere in the path; text and any other form fall to octet-stream.
  if (Contains(Lower, "/qr")) return "image/png";
  if (Contains(Lower, "/pdf")) return "application/pdf";
  return "application/octet-stream";
}

}  // namespace rivonex::api
