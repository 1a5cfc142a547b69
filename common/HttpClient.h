#pragma once
// Outgoing HTTP(S) calls on libcurl. TLS certificates are always verified.

#include <string>
#include <utility>
#include <vector>

#include "common/Clock.h"
#include "common/Errors.h"
#include "common/ParamList.h"

namespace common {

struct THttpRequest {
  std::string Method = "GET";  // "GET" or "POST"
  std::string Url;
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string Body;
  long TimeoutMs = 0;  // connection and whole-answer time-out; 0 = none
  // A PEM file of certificates trusted besides the system's certificate store (a service with
  // its own certificate authority, a test's self-signed certificate). Empty: the system's only.
  std::string CaFile;
  // When set: the call is not made once it is requested, and a call in progress is aborted within
  // about a second of it (libcurl's progress callback looks at it). Must outlive the call.
  const TStopSignal* Stop = nullptr;
};

struct THttpResponse {
  long Status = 0;
  std::string Body;
  std::string ContentType;
};

// Any HTTP status is an answer; raises EHttpTransportError when none arrived, EHttpCancelled (an
// EHttpTransportError) when the request's stop signal ended it, and EHttpTransportError without
// sending anything when a header name or value holds CR, LF or NUL (it would split the header) or
// the address holds NUL.
THttpResponse HttpPerform(const THttpRequest& ARequest);

// application/x-www-form-urlencoded body of the lines, in order, UTF-8.
std::string FormUrlEncode(const std::vector<TParamLine>& ALines);
std::string UrlEncode(std::string_view AText);
// Percent escapes decoded, and "+" as a blank unless APlusIsBlank is false (a path); a malformed
// escape stays as written.
std::string UrlDecode(std::string_view AText, bool APlusIsBlank = true);

// A configured host as a base address: a bare host means "https://host"; a value with a scheme
// is kept (without a trailing "/").
std::string BaseUrl(std::string_view AHost);

}  // namespace common
