#pragma once
// How the payment API reads a request's target: the route and the identifier of the test route.
#include <string>
#include <string_view>

namespace payment::api {

// The target's path as sent (no query, not percent-decoded) without one leading "/", without one
// trailing "/" when longer than one character, and without the first "api/v1/" in any case:
// "/api/v1/pay" and "/API/V1/PAY/" both give the route of "/pay".
std::string ApiRoute(std::string_view ATarget);
// The identifier of a GET route: the route without its first "pay/" (any case), percent-decoded.
std::string TestRouteIdentifier(std::string_view ARoute);

}  // namespace payment::api
