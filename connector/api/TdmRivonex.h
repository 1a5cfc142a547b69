#pragma once
// The connector's service module: it checks its port, opens the store, serves the local HTTP API,
// starts the engine's loops, and shuts all of it down in order. It runs on the installed process
// context (rivonex::Context()) and holds no fiscal logic: routes are rows of the route table.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "connector/api/Admission.h"
#include "common/service/HttpMessage.h"
#include "connector/api/RequestIntake.h"

namespace common {
class THttpService;
}

namespace rivonex::api {

using common::TServiceAnswer;

struct TServiceOptions {
  // Shut-down: requests get the stopping answer this long (on the context's clock), then cloud
  // calls still running are cancelled (their requests get the stopping answer too), the server
  // stops and the database closes after the drain time.
  std::chrono::milliseconds StoppingPhase = std::chrono::seconds(17);
  std::chrono::milliseconds DrainPhase = std::chrono::seconds(5);
};


class TdmRivonex {
public:
  // Starts the service. Raises common::EFatalStartup when the port is taken or the database
  // cannot be written; anything else it raises is a failure to open the store.
  explicit TdmRivonex(TServiceOptions AOptions = {});
  // Shuts down (CloseDM) when that has not happened yet.
  ~TdmRivonex();
  TdmRivonex(const TdmRivonex&) = delete;
  TdmRivonex& operator=(const TdmRivonex&) = delete;

  // Orderly shut-down; returns when the database is closed. Never raises; a second call returns
  // at once.
  void CloseDM();

  int Port() const { return FPort; }
  bool Accepting() const { return FDo; }

  // Handles one request of the local API; called on the server's threads, concurrently. Takes the
  // request's body over. Never raises: every failure is an answer.
  TServiceAnswer IdHTTPServer1CommandGet(TServiceRequest& ARequest);

private:
  void StartServer();

  TServiceOptions FOptions;
  std::atomic<bool> FDo{true};
  int FPort = 0;
  TAdmission FAdmission;
  std::unique_ptr<common::THttpService> FServer;
  std::mutex FCloseLock;
  bool FClosed = false;
};

}  // namespace rivonex::api
