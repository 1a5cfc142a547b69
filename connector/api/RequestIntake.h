#pragma once
// From an HTTP request to the request parameter list and the route it takes.

#include <string>
#include <string_view>

#include "common/ParamList.h"
#include "common/Refusal.h"
#include "common/service/HttpMessage.h"

namespace rivonex::api {

using common::TParamList;
using common::TRefusable;
using common::TServiceRequest;

// "/API/V2/check/sale" -> "check/sale": one leading "/" and the first "api/v2/" in any case removed.
std::string NormalisePath(std::string_view APath);
// The path used for routing: anything naming tax_objects (tax_objects/<register>) routes as "tax_objects".
std::string RoutingPath(std::string_view ANormalisedPath);

// name=value pairs of a query string or form body, in order, percent- and plus-decoded.
void AddQueryParams(std::string_view AQueryText, TParamList& AList);
// A text of the caller's, safe to show in an answer or a log line: each control character (C0 and
// DEL) written as "\xNN"; past AMaxBytes (cut at the start of a character) it ends in "...".
std::string PrintableText(std::string_view AText, size_t AMaxBytes = std::string_view::npos);

// The parameter list up to the JSON body: query and form parameters, DEV_URL, DEV_COMMAND (these
// two always the connector's: the normalised path and the HTTP method), the copied headers, then
// the flattened JSON body. Refuses a request whose api_token (or authorization header),
// developer-id, 1s-driver-ver or quedrin-ver holds a control character (C0 or DEL), in whatever
// form it came: those values go into the headers of the cloud requests. Raises EOperationError
// for a body it cannot take. Takes the request's body over (it is empty after).
TRefusable<TParamList> BuildRequestParams(TServiceRequest& ARequest, const std::string& ANormalisedPath);

}  // namespace rivonex::api
