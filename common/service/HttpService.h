#pragma once
// Runs one HTTP server of a program (the connector's API, the payment service, the sandbox) on a
// thread of its own. The constructor returns only once the server accepts connections, so a
// Stop() right after it is never lost (the HTTP library ignores a stop before its listen loop
// runs).

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace common {

class THttpService {
public:
  // Binds AServer (already given its routes and options) to AHost:APort, or to any free port when
  // APort is 0, and starts it. Raises EFatalStartup when the port cannot be bound or the server
  // ends at once.
  THttpService(std::unique_ptr<httplib::Server> AServer, const std::string& AHost, int APort);
  // Stops the server.
  ~THttpService();
  THttpService(const THttpService&) = delete;
  THttpService& operator=(const THttpService&) = delete;

  // Stops accepting, lets running requests finish and joins the listen thread; safe to call again.
  void Stop();
  int Port() const { return FPort; }

private:
  std::unique_ptr<httplib::Server> FServer;
  int FPort = 0;
  std::atomic<bool> FListenEnded{false};
  std::thread FThread;
};

// True when nothing listens on the port on any address yet.
bool IsPortFree(int APort);
// Lets a restarted program take its port at once, while a second listener never shares it (the
// HTTP library's default would let two copies listen on one port side by side).
void ExclusivePortOptions(int ASocket);

}  // namespace common
