#pragma once
// One HTTP request as a service's handler sees it and the answer it gives, independent of the
// server underneath.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace common {

using THttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct TServiceRequest {
  std::string Method;
  std::string Target;  // as sent: the path and, after "?", the query
  THttpHeaders Headers;  // in the order sent
  std::string Body;
  // The connection it came on, numbered by the server from 1 in the order accepted: requests of
  // one kept-alive connection share it.
  std::uint64_t Connection = 0;

  // The path of the target with %XX decoded ("+" stays as it is), without the query.
  std::string Path() const;
  // The raw query string, without "?"; empty when there is none.
  std::string Query() const;
  // The first header of that name in any case; empty when absent.
  std::string Header(std::string_view AName) const;
};

struct TServiceAnswer {
  int Status = 200;
  std::string ContentType;
  std::string Body;
  THttpHeaders Headers;  // besides Content-Type and Content-Length
};

// Requests the server itself refuses before (or instead of) calling the handler.
enum class THttpRefusal {
  hrBadRequest,       // 400: not a valid HTTP request
  hrBodyTooLarge,     // 413: longer than MaxBodyBytes (known from Content-Length or counted)
  hrTargetTooLong,    // 414: the request line alone is longer than MaxHeaderBytes
  hrHeadersTooLarge,  // 431: the request head is longer than MaxHeaderBytes
  hrOverloaded,       // 503: every worker busy and the queue full
  hrHandlerFailed,    // 500: the handler raised
};

int RefusalStatus(THttpRefusal ARefusal);

struct THttpLimits {
  std::size_t MaxHeaderBytes = 64 * 1024;
  std::uint64_t MaxBodyBytes = 32ull * 1024 * 1024;
  // A connection must complete a request head within this time, also while it idles between
  // requests; the body must have arrived within BodyTimeout and the answer gone out within
  // WriteTimeout. Slow or idle connections cost a socket, never a worker.
  std::chrono::seconds HeaderTimeout{10};
  std::chrono::seconds BodyTimeout{60};
  std::chrono::seconds WriteTimeout{60};
  std::size_t MaxConnections = 10000;
  // Handlers run on up to MaxWorkers threads; requests beyond them wait in a queue of up to
  // MaxQueued, beyond that they are refused as overloaded.
  std::size_t MaxWorkers = 256;
  std::size_t MaxQueued = 4096;
  int Backlog = 1024;
};

}  // namespace common
