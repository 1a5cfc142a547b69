#pragma once
// Runs one HTTP server of a program (the connector's API, the payment service, the sandbox).
// Connections are served by one event-driven I/O thread, so slow or idle connections cost only a
// socket; complete requests go to a pool of worker threads that run the handler. Every answer,
// also the server's own refusals (malformed requests, too large heads or bodies, overload), is
// built by the program, so it keeps the program's answer format and headers.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "common/service/HttpMessage.h"

namespace common {

// Called on a worker thread, concurrently; an exception it raises becomes hrHandlerFailed. It may
// take the request's body over (a large body need not be copied).
using THttpHandler = std::function<TServiceAnswer(TServiceRequest& ARequest)>;
// Called on the I/O thread; must not block.
using THttpRefusalAnswer = std::function<TServiceAnswer(THttpRefusal ARefusal)>;

// HTTPS instead of plain HTTP: the server's certificate (chain) and its private key, PEM files.
struct THttpTls {
  std::filesystem::path CertificateFile;  // empty: plain HTTP
  std::filesystem::path KeyFile;
};

class THttpService {
public:
  // Listens on AHost:APort (any free port when APort is 0) and serves until Stop(); returns once
  // connections are accepted. With a certificate in ATls every connection speaks TLS (1.2 or
  // newer) and its handshake must complete within the head time-out. Raises EFatalStartup when
  // the port cannot be bound or the certificate or key cannot be loaded.
  THttpService(THttpHandler AHandler, THttpRefusalAnswer ARefusalAnswer, const std::string& AHost, int APort,
               THttpLimits ALimits = {}, const THttpTls& ATls = {});
  // Stops (when not stopped yet) and waits for running handlers.
  ~THttpService();
  THttpService(const THttpService&) = delete;
  THttpService& operator=(const THttpService&) = delete;

  // Stops accepting and closes idle connections at once; requests being handled get their
  // answers (with "Connection: close") for up to AGrace, then every connection is closed. Safe
  // to call again.
  void Stop(std::chrono::milliseconds AGrace = std::chrono::seconds(3));
  int Port() const;

  class TImpl;

private:
  std::unique_ptr<TImpl> FImpl;
};

// True when nothing listens on the port on any address yet.
bool IsPortFree(int APort);

}  // namespace common
