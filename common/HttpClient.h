#pragma once
// Outgoing HTTP(S) calls on libcurl. TLS certificates are always verified.

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/Clock.h"
#include "common/Errors.h"
#include "common/ParamList.h"

namespace common {

class THttpCallHandle;

// Kept-alive connections for the calls that share it: a call takes an idle libcurl handle (with
// the connections it keeps open) or makes a new one, and gives it back when it ends, so the next
// call to the same host, from any thread, goes over the same connection without a new TCP and TLS
// handshake. A connection is reused only with the same TLS settings; a closed one is replaced. A
// handle serves one call at a time. Any thread may use the pool.
class THttpConnectionPool {
public:
  // At most AMaxIdle handles wait for reuse; more are closed when they come back.
  explicit THttpConnectionPool(std::size_t AMaxIdle = 8) : FMaxIdle(AMaxIdle) {}
  // Closes the idle connections. Calls using the pool hold it (shared_ptr), so none is running.
  ~THttpConnectionPool();
  THttpConnectionPool(const THttpConnectionPool&) = delete;
  THttpConnectionPool& operator=(const THttpConnectionPool&) = delete;

private:
  friend class THttpCallHandle;  // HttpPerform's handle of one call
  // An idle handle without options, or nullptr when none waits.
  void* Take();
  // A handle whose call ended; its options are reset.
  void Give(void* AHandle);

  const std::size_t FMaxIdle;
  std::mutex FLock;
  std::vector<void*> FIdle;  // CURL handles, the last given back first
};

struct THttpRequest {
  std::string Method = "GET";  // "GET" or "POST"
  std::string Url;
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string Body;
  long TimeoutMs = 0;  // connection and whole-answer time-out; 0 = none
  // A shorter bound of the connection alone (a peer that is down is told apart sooner than a slow
  // answer); 0 = TimeoutMs bounds the connection too.
  long ConnectTimeoutMs = 0;
  // A PEM file of certificates trusted besides the system's certificate store (a service with
  // its own certificate authority, a test's self-signed certificate). Empty: the system's only.
  std::string CaFile;
  // When set: the call is not made once it is requested, and a call in progress is aborted within
  // about a second of it (libcurl's progress callback looks at it). Must outlive the call.
  const TStopSignal* Stop = nullptr;
  // When set, the call goes over a kept-alive connection of the pool and leaves it there; else
  // over a connection of its own, closed at its end.
  std::shared_ptr<THttpConnectionPool> Connections;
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
