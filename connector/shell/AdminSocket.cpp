#include "connector/shell/AdminSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/XdgFolders.h"

namespace rivonex::shell {

namespace {

// A request or answer longer than this is cut off: service operations carry a few short fields,
// while the log's text comes back whole.
constexpr size_t kMaxRequestBytes = 64 * 1024;

[[noreturn]] void RaiseErrno(const std::string& AWhat) { throw std::system_error(errno, std::generic_category(), AWhat); }

sockaddr_un SocketAddress(const std::filesystem::path& APath) {
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  const std::string Text = APath.string();
  if (Text.size() >= sizeof Address.sun_path) throw std::system_error(ENAMETOOLONG, std::generic_category(), Text);
  std::memcpy(Address.sun_path, Text.c_str(), Text.size() + 1);
  return Address;
}

bool WriteAll(int AFd, const std::string& AText) {
  size_t Done = 0;
  while (Done < AText.size()) {
    const ssize_t Written = send(AFd, AText.data() + Done, AText.size() - Done, MSG_NOSIGNAL);
    if (Written < 0 && errno == EINTR) continue;
    if (Written <= 0) return false;
    Done += static_cast<size_t>(Written);
  }
  return true;
}

// Reads up to the first line end (or the end of the stream), at most AMax bytes.
std::optional<std::string> ReadLine(int AFd, size_t AMax) {
  std::string Line;
  char Buffer[4096];
  while (Line.size() < AMax) {
    const ssize_t Read = recv(AFd, Buffer, sizeof Buffer, 0);
    if (Read < 0 && errno == EINTR) continue;
    if (Read < 0) return std::nullopt;
    if (Read == 0) break;
    Line.append(Buffer, static_cast<size_t>(Read));
    if (const size_t End = Line.find('\n'); End != std::string::npos) return Line.substr(0, End);
  }
  if (Line.empty()) return std::nullopt;
  return Line;
}

}  // namespace

std::filesystem::path AdminSocketPath(int APort) {
  return platform::XdgRuntimeDir() / "Rivonex" / ("admin-" + std::to_string(APort) + ".sock");
}

TAdminSocketServer::TAdminSocketServer(std::filesystem::path APath, THandler AHandler, std::string ARefusal, uid_t AOwner)
    : FPath(std::move(APath)), FHandler(std::move(AHandler)), FRefusal(std::move(ARefusal)), FOwner(AOwner) {
  std::filesystem::create_directories(FPath.parent_path());
  chmod(FPath.parent_path().c_str(), 0700);
  const sockaddr_un Address = SocketAddress(FPath);
  FListener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (FListener < 0) RaiseErrno("socket");
  unlink(FPath.c_str());  // left behind by a copy that was killed
  // The socket file is created with the umask's mode: none for others from the start.
  const mode_t Umask = umask(0177);
  const int Bound = bind(FListener, reinterpret_cast<const sockaddr*>(&Address), sizeof Address);
  umask(Umask);
  if (Bound != 0 || listen(FListener, 8) != 0 || pipe2(FStopPipe, O_CLOEXEC) != 0) {
    const int Error = errno;
    close(FListener);
    throw std::system_error(Error, std::generic_category(), "bind " + FPath.string());
  }
  FThread = std::thread([this] { Serve(); });
}

TAdminSocketServer::~TAdminSocketServer() {
  [[maybe_unused]] const ssize_t Written = write(FStopPipe[1], "x", 1);
  FThread.join();
  close(FListener);
  close(FStopPipe[0]);
  close(FStopPipe[1]);
  unlink(FPath.c_str());
}

void TAdminSocketServer::Serve() {
  pollfd Waits[2] = {{FListener, POLLIN, 0}, {FStopPipe[0], POLLIN, 0}};
  for (;;) {
    if (poll(Waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (Waits[1].revents != 0) return;
    const int Connection = accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
    if (Connection < 0) continue;
    ServeConnection(Connection);
    close(Connection);
  }
}

void TAdminSocketServer::ServeConnection(int AConnection) {
  ucred Peer{};
  socklen_t Size = sizeof Peer;
  if (getsockopt(AConnection, SOL_SOCKET, SO_PEERCRED, &Peer, &Size) != 0 || Peer.uid != FOwner) {
    WriteAll(AConnection, FRefusal + "\n");
    return;
  }
  // A client that never finishes its request does not hold the channel for long.
  timeval Limit{10, 0};
  setsockopt(AConnection, SOL_SOCKET, SO_RCVTIMEO, &Limit, sizeof Limit);
  const std::optional<std::string> Request = ReadLine(AConnection, kMaxRequestBytes);
  if (!Request) return;
  WriteAll(AConnection, FHandler(*Request) + "\n");
}

std::optional<std::string> AskAdminSocket(const std::filesystem::path& APath, const std::string& ARequestLine) {
  const int Fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (Fd < 0) return std::nullopt;
  const sockaddr_un Address = SocketAddress(APath);
  std::optional<std::string> Answer;
  if (connect(Fd, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) == 0) {
    // A refusal may come before the request is taken: the answer is read either way.
    WriteAll(Fd, ARequestLine + "\n");
    Answer = ReadLine(Fd, std::string::npos);
  }
  close(Fd);
  return Answer;
}

}  // namespace rivonex::shell
