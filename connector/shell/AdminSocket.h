#pragma once
// The local socket through which `rivonex admin` asks the running service for its service
// operations: a Unix stream socket in the user's runtime folder, readable and writable by the
// user only, whose peer must be the service's own user. One request per connection: a line of
// JSON in, a line of JSON out.

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <sys/types.h>
#include <unistd.h>

namespace rivonex::shell {

// $XDG_RUNTIME_DIR/Rivonex/admin-<port>.sock (the temporary folder when the variable is unset).
std::filesystem::path AdminSocketPath(int APort);

// The service's end: binds the socket (replacing a stale file), mode 0600 in a folder of mode
// 0700, and serves connections one at a time on its own thread until destroyed. A peer whose user
// is not AOwner (the service's own user) gets ARefusal and nothing runs.
class TAdminSocketServer {
public:
  using THandler = std::function<std::string(const std::string& ARequestLine)>;

  // Raises std::system_error when the socket cannot be bound.
  TAdminSocketServer(std::filesystem::path APath, THandler AHandler, std::string ARefusal, uid_t AOwner = geteuid());
  ~TAdminSocketServer();
  TAdminSocketServer(const TAdminSocketServer&) = delete;
  TAdminSocketServer& operator=(const TAdminSocketServer&) = delete;

private:
  void Serve();
  void ServeConnection(int AConnection);

  std::filesystem::path FPath;
  THandler FHandler;
  std::string FRefusal;
  uid_t FOwner;
  int FListener = -1;
  int FStopPipe[2] = {-1, -1};
  std::thread FThread;
};

// The admin's end: sends ARequestLine and returns the answer line; nothing when no service listens
// on APath (or it went away before answering).
std::optional<std::string> AskAdminSocket(const std::filesystem::path& APath, const std::string& ARequestLine);

}  // namespace rivonex::shell
