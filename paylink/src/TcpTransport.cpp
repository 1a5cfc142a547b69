/*
 * Implements comm_transport over a TCP connection to an address and port set by SetParam. Open
 * resolves both and connects to the first address that accepts; Send writes until every byte has
 * gone; Receive waits once for data and appends whatever is waiting. Failures throw
 * x_comm_exception with the errno or resolver code.
 */
#include "paylink/src/TcpTransport.h"

#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "paylink/src/Exceptions.h"

namespace paylink {
namespace {

struct TFreeAddresses {
  void operator()(addrinfo* AList) const { freeaddrinfo(AList); }
};

}  // namespace

void comm_tcp::SetParam(std::string_view AName, std::string AValue) {
  if (AName == "address")
    FAddress = std::move(AValue);
  else if (AName == "port")
    FPort = std::move(AValue);
  else
    throw x_comm_exception("Unknown parameter " + std::string(AName), "comm_tcp::set_param");
}

void comm_tcp::Attach(std::unique_ptr<comm_transport>) {
  throw x_comm_exception("Wrong script: TCP must be final device", "comm_tcp::attach");
}

void comm_tcp::Open() {
  // Closing first means reopening never leaves an earlier socket open.
  Close();
  addrinfo Hints{};
  // Either IPv4 or IPv6 addresses are tried, in resolver order.
  Hints.ai_family = AF_UNSPEC;
  Hints.ai_socktype = SOCK_STREAM;
  Hints.ai_protocol = IPPROTO_TCP;
  addrinfo* Raw = nullptr;
  if (const int Error = getaddrinfo(FAddress.c_str(), FPort.c_str(), &Hints, &Raw); Error != 0)
    throw x_comm_exception("getaddrinfo failed with error", "comm_tcp::open", Error);
  const std::unique_ptr<addrinfo, TFreeAddresses> Addresses(Raw);
  for (const addrinfo* Address = Addresses.get(); Address != nullptr; Address = Address->ai_next) {
    const int Socket = ::socket(Address->ai_family, Address->ai_socktype | SOCK_CLOEXEC, Address->ai_protocol);
    // A failed socket call ends the whole attempt rather than moving on to the next address.
    if (Socket < 0) throw x_comm_exception("socket failed with error", "comm_tcp::open", errno);
    if (::connect(Socket, Address->ai_addr, Address->ai_addrlen) == 0) {
      FSocket = Socket;
      return;
    }
    ::close(Socket);
  }
  throw x_comm_exception("Unable to connect to server!", "comm_tcp::open", errno);
}

void comm_tcp::Send(std::span<const std::uint8_t> ABytes) {
  while (!ABytes.empty()) {
    // MSG_NOSIGNAL: a dropped connection is an error result, not a signal to the host program.
    const ssize_t Count = ::send(FSocket, ABytes.data(), ABytes.size(), MSG_NOSIGNAL);
    // An interrupted call is repeated; a partial send trims the span, so 1000 bytes with 600 sent
    // leave 400 for the next round.
    if (Count < 0 && errno == EINTR) continue;
    if (Count <= 0) throw x_comm_exception("send failed with error", "comm_tcp::send", errno);
    ABytes = ABytes.subspan(static_cast<std::size_t>(Count));
  }
}

bool comm_tcp::Receive(x_buffer& AInto, std::chrono::milliseconds AWait) {
  pollfd Wait{FSocket, POLLIN, 0};
  // The wait is clamped to 0 through 2^30 ms, so a negative wait polls without blocking.
  const int Ready = ::poll(&Wait, 1, static_cast<int>(std::clamp<long>(AWait.count(), 0, 1 << 30)));
  if (Ready < 0 && errno != EINTR) throw x_comm_exception("recv failed with error", "comm_tcp::receive", errno);
  // An interrupted poll counts as no data, not as an error.
  if (Ready <= 0) return false;
  int Waiting = 0;
  if (::ioctl(FSocket, FIONREAD, &Waiting) != 0) throw x_comm_exception("recv failed with error", "comm_tcp::receive", errno);
  // Readable with nothing waiting: the terminal closed the connection. Reported, so a caller
  // does not spin until its time-out.
  if (Waiting <= 0) throw x_comm_exception("recv failed with error", "comm_tcp::receive", ECONNRESET);
  const std::size_t Start = AInto.size();
  // The buffer grows by exactly the count waiting and is cut back to what recv returned.
  AInto.resize(Start + static_cast<std::size_t>(Waiting));
  const ssize_t Count = ::recv(FSocket, AInto.data() + Start, static_cast<std::size_t>(Waiting), 0);
  if (Count <= 0) {
    AInto.resize(Start);
    throw x_comm_exception("recv failed with error", "comm_tcp::receive", Count < 0 ? errno : ECONNRESET);
  }
  AInto.resize(Start + static_cast<std::size_t>(Count));
  return true;
}

void comm_tcp::Close() {
  // Resetting to -1 makes a second call do nothing.
  if (FSocket >= 0) ::close(FSocket);
  FSocket = -1;
}

}  // namespace paylink
