#pragma once
// The connector's service module: it checks its port, opens the store, serves the local HTTP API,
// runs the scheduled Z report and housekeeping loops, and shuts all of it down in order.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/AppIdentity.h"
#include "connector/api/Admission.h"
#include "connector/api/RequestIntake.h"
#include "connector/store/Store.h"

namespace httplib {
class Server;
}

namespace rivonex::api {

using common::TAppIdentity;
using common::TParamList;
using rivonex::store::TStore;

// A start-up failure that ends the program; the message is shown to the user.
class EFatalStartup : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct TServiceOptions {
  std::filesystem::path DataDir;
  bool TestMode = false;
  TAppIdentity Identity;
  // Shut-down: requests get the stopping answer this long, then the server stops and the
  // database closes after the drain time.
  std::chrono::milliseconds StoppingPhase = std::chrono::seconds(17);
  std::chrono::milliseconds DrainPhase = std::chrono::seconds(5);
};

struct TOutgoingAnswer {
  int Status = 200;
  std::string ContentType = "application/json; charset=utf-8";
  std::string Body;
  std::vector<std::pair<std::string, std::string>> Headers;
};

class TdmRivonex {
public:
  // Starts the service; raises EFatalStartup when the port is taken or the database not writable.
  explicit TdmRivonex(TServiceOptions AOptions);
  ~TdmRivonex();
  TdmRivonex(const TdmRivonex&) = delete;
  TdmRivonex& operator=(const TdmRivonex&) = delete;

  // Orderly shut-down; returns when the database is closed.
  void CloseDM();

  int Port() const { return FPort; }
  bool Accepting() const { return FDo; }

  // Handles one request of the local API.
  TOutgoingAnswer IdHTTPServer1CommandGet(const TIncomingRequest& ARequest);

  // True when nothing listens on the port yet.
  static bool IsPortFree(int APort);

private:
  void CreateAndStartServer();
  void ScheduleZ();
  void TASK();
  // Waits for the next second of a loop; false once shut-down began.
  bool NextTick(uint64_t& ACounter);
  bool Route(const std::string& ARoute, TParamList& AParams, TOutgoingAnswer& AAnswer, std::string& AAnswerText);

  TServiceOptions FOptions;
  std::unique_ptr<TStore> FStore;
  std::atomic<bool> FDo{true};
  int FPort = 0;
  TAdmission FAdmission;

  std::unique_ptr<httplib::Server> FServer;
  std::thread FServerThread;

  std::mutex FLoopLock;
  std::condition_variable FLoopWake;
  std::thread FScheduleZThread;
  std::thread FTaskThread;
  bool FClosed = false;
};

}  // namespace rivonex::api
