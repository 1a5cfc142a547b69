#pragma once
// From an HTTP request to the request parameter list and the route it takes.

#include <string>
#include <string_view>

#include "common/ParamList.h"
#include "common/service/HttpMessage.h"

namespace rivonex::api {

using common::TParamList;
using common::TServiceRequest;

// "/API/V2/check/sale" -> "check/sale": one leading "/" and the first "api/v2/" in any case removed.
std::string NormalisePath(std::string_view APath);
// The path used for routing: anything naming tax_objects (tax_objects/<register>) routes as "tax_objects".
std::string RoutingPath(std::string_view ANormalisedPath);

// Bytes that are not valid UTF-8 become U+FFFD, so every text we answer or store is valid UTF-8.
std::string ToValidUtf8(std::string_view ABytes);
// name=value pairs of a query string or form body, in order, percent- and plus-decoded.
void AddQueryParams(std::string_view AQueryText, TParamList& AList);

// The parameter list up to the JSON body: query and form parameters, DEV_URL, DEV_COMMAND, the
// copied headers, then the flattened JSON body. Takes the request's body over (it is empty after).
// Raises EOperationError for a body it cannot take.
TParamList BuildRequestParams(TServiceRequest& ARequest, const std::string& ANormalisedPath);

}  // namespace rivonex::api
