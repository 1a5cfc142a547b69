#pragma once
// The connector API's route table: each row names a route, the handler that serves it, whether
// the register's busy guard applies, and its kind. A new operation is one handler and one row.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/ParamList.h"

namespace rivonex::api {

using common::TParamList;

inline constexpr const char* kJsonContentType = "application/json; charset=utf-8";

enum class TRouteKind {
  rkDispatcher,  // a fiscal operation, matched by its exact path
  rkCloudJson,   // checks/<id>/json, read from the cloud service
  rkArtefact,    // checks/<id>/qr|pdf|text, downloaded from the cloud service
};

// The longest receipt id that a checks/<id>/... path may name.
inline constexpr size_t kMaxReceiptIdLength = 64;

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
  // The exact path of a dispatcher route; for checks/ routes the end of a path that starts with
  // "checks/" (its last part: the receipt's form).
  std::string_view Path;
  TRouteHandler Handler;
  bool BusyGuard;
  TRouteKind Kind;
};

// The first row matching the lower-case routing path, or null for an unknown method.
const TRoute* FindRoute(std::string_view ALowerRoute);
// Every row, in matching order (what the API's description is checked against).
std::span<const TRoute> RouteTable();

// The <id> of a "checks/<id>/<form>" path (any letter case; form json, qr, pdf or text): the text
// between "checks/" and the last "/", possibly empty; nothing for a path of another shape. The
// path is decoded, so the id may hold any byte, "/" included.
std::optional<std::string_view> ReceiptIdOfPath(std::string_view ANormalisedPath);
// A receipt id: 1 to 64 ASCII letters, digits and "-". Only such an id goes into a cloud address;
// checks/ routes refuse any other, and read the receipt with GET and no body.
bool IsReceiptId(std::string_view AId);

// Content type of a downloaded receipt artefact: the QR PNG, the PDF, or plain bytes (text).
std::string ArtefactContentType(std::string_view ANormalisedPath);

}  // namespace rivonex::api
