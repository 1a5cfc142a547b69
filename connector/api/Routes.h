#pragma once
// The connector API's route table: each row names a route, the handler that serves it, whether
// the register's busy guard applies, and its kind. A new operation is one handler and one row.

#include <string>
#include <string_view>

#include "common/ParamList.h"

namespace rivonex::api {

using common::TParamList;

inline constexpr const char* kJsonContentType = "application/json; charset=utf-8";

enum class TRouteKind {
  rkDispatcher,  // a fiscal operation, matched by its exact path
  rkCloudJson,   // checks/<id>/json, passed on to the cloud service
  rkArtefact,    // checks/<id>/qr|pdf|text, downloaded from the cloud service
};

// What a handler gives back. Only the front turns it into the HTTP answer.
struct TRouteAnswer {
  bool Success = false;
  std::string Body;
  std::string ContentType = kJsonContentType;
  // The operation's or the cloud's answer for the failure log line (empty when the refusal is the
  // front's own).
  std::string AnswerText;
};

// ARoute: the lower-case routing path; AParams: the request's parameter list.
using TRouteHandler = TRouteAnswer (*)(const std::string& ARoute, TParamList& AParams);

struct TRoute {
  // The exact path of a dispatcher route; for checks/ routes the part the path must contain.
  std::string_view Path;
  TRouteHandler Handler;
  bool BusyGuard;
  TRouteKind Kind;
};

// The first row matching the lower-case routing path, or null for an unknown method.
const TRoute* FindRoute(std::string_view ALowerRoute);

// Content type of a downloaded receipt artefact: the QR PNG, the PDF, or plain bytes (text).
std::string ArtefactContentType(std::string_view ANormalisedPath);

}  // namespace rivonex::api
