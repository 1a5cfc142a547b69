#include "common/service/HttpService.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "common/Errors.h"

namespace common {

THttpService::THttpService(std::unique_ptr<httplib::Server> AServer, const std::string& AHost, int APort)
    : FServer(std::move(AServer)) {
  const std::string Address = AHost + ":" + std::to_string(APort);
  if (APort == 0)
    FPort = FServer->bind_to_any_port(AHost);
  else
    FPort = FServer->bind_to_port(AHost, APort) ? APort : -1;
  if (FPort <= 0) throw EFatalStartup("cannot listen on " + Address);
  FThread = std::thread([this] {
    FServer->listen_after_bind();
    FListenEnded = true;
  });
  while (!FServer->is_running() && !FListenEnded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (FListenEnded) {
    FThread.join();
    throw EFatalStartup("the server on " + Address + " ended at once");
  }
}

THttpService::~THttpService() { Stop(); }

void THttpService::Stop() {
  if (!FThread.joinable()) return;
  FServer->stop();
  FThread.join();
}

void ExclusivePortOptions(int ASocket) {
  const int Yes = 1;
  ::setsockopt(ASocket, SOL_SOCKET, SO_REUSEADDR, &Yes, sizeof Yes);
}

bool IsPortFree(int APort) {
  const int Probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (Probe < 0) return false;
  ExclusivePortOptions(Probe);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_port = htons(static_cast<uint16_t>(APort));
  Address.sin_addr.s_addr = htonl(INADDR_ANY);
  const bool Free = ::bind(Probe, reinterpret_cast<sockaddr*>(&Address), sizeof Address) == 0 && ::listen(Probe, 1) == 0;
  ::close(Probe);
  return Free;
}

}  // namespace common
