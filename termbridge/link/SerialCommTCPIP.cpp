/*
 * Implements a byte-at-a-time transport over a blocking IPv4 TCP socket. The constructor connects,
 * and every later operation gets the descriptor through OpenSocket, which raises kConnectionClosed
 * once Close has set it to -1. WriteByte closes the socket when the peer is gone, so all later
 * calls fail with that same text. Reads use the SO_RCVTIMEO limit set by SetReadTimeout: a timeout
 * becomes kReadTimeout in ReadByte or an empty result in TryReadByte, and other failures become
 * ReceivingError.
 */
#include "termbridge/link/SerialCommTCPIP.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "termbridge/link/LinkError.h"

namespace termbridge {
namespace {

// These errno values mean the peer is gone. Only WriteByte checks them, and it closes the socket
// when one matches.
bool IsConnectionLoss(int AError) {
  return AError == EPIPE || AError == ECONNRESET || AError == ENOTCONN || AError == ECONNABORTED;
}

// recv reports one of these when the SO_RCVTIMEO limit passes with no byte received.
bool IsTimeout(int AError) { return AError == EAGAIN || AError == EWOULDBLOCK; }

}  // namespace

SerialCommTCPIP_native::SerialCommTCPIP_native(const std::string& AAddress, const std::string& APort) {
  sockaddr_in Peer{};
  Peer.sin_family = AF_INET;
  // strtol stops at the first non-digit, and text with no leading digits gives 0. The cast keeps
  // the low 16 bits, so "65537" becomes port 1.
  Peer.sin_port = htons(static_cast<std::uint16_t>(std::strtol(APort.c_str(), nullptr, 10)));
  // inet_pton returns 1 only for a valid dotted IPv4 text. Both 0 (bad text) and -1 raise the same
  // connect text.
  if (::inet_pton(AF_INET, AAddress.c_str(), &Peer.sin_addr) != 1) throw ELinkError(linktext::kCannotConnect);
  // SOCK_CLOEXEC stops the descriptor from being inherited by programs started with exec.
  FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (FSocket < 0) throw ELinkError(linktext::kCannotConnect);
  if (::connect(FSocket, reinterpret_cast<const sockaddr*>(&Peer), sizeof Peer) != 0) {
    // The destructor does not run for a constructor that throws, so the socket is closed here
    // before raising.
    Close();
    throw ELinkError(linktext::kCannotConnect);
  }
}

SerialCommTCPIP_native::~SerialCommTCPIP_native() { Close(); }

// Resetting to -1 lets Close run twice without closing a reused descriptor number. It also makes
// OpenSocket reject every later call.
void SerialCommTCPIP_native::Close() noexcept {
  if (FSocket >= 0) ::close(FSocket);
  FSocket = -1;
}

int SerialCommTCPIP_native::OpenSocket() const {
  if (FSocket < 0) throw ELinkError(linktext::kConnectionClosed);
  return FSocket;
}

void SerialCommTCPIP_native::WriteByte(std::uint8_t AByte) {
  // MSG_NOSIGNAL makes a send to a reset peer fail with EPIPE instead of raising SIGPIPE, so the
  // loss reaches the check below.
  if (::send(OpenSocket(), &AByte, 1, MSG_NOSIGNAL) == 1) return;
  if (IsConnectionLoss(errno)) {
    Close();
    throw ELinkError(linktext::kConnectionClosed);
  }
  throw ELinkError(linktext::kSendingError);
}

std::uint8_t SerialCommTCPIP_native::ReadByte() {
  std::uint8_t Byte = 0;
  const ssize_t Count = ::recv(OpenSocket(), &Byte, 1, 0);
  if (Count == 1) return Byte;
  // A count of 0 means the peer closed the stream. It is reported with code 0 ("RES = 0 "), and
  // unlike WriteByte this leaves the socket open.
  if (Count < 0 && IsTimeout(errno)) throw ELinkError(linktext::kReadTimeout);
  throw ReceivingError(Count == 0 ? 0 : errno);
}

std::optional<std::uint8_t> SerialCommTCPIP_native::TryReadByte() {
  std::uint8_t Byte = 0;
  const ssize_t Count = ::recv(OpenSocket(), &Byte, 1, 0);
  if (Count == 1) return Byte;
  // A closed stream is treated like a timeout here and returns empty. The `||` short-circuit means
  // errno is read only when recv failed.
  if (Count == 0 || IsTimeout(errno)) return std::nullopt;
  throw ReceivingError(errno);
}

// Splits the milliseconds into a timeval; for example, 2500 gives 2 s and 500000 µs. Zero means
// reads block with no limit.
void SerialCommTCPIP_native::SetReadTimeout(unsigned AMilliseconds) {
  timeval Timeout{};
  Timeout.tv_sec = static_cast<time_t>(AMilliseconds / 1000);
  Timeout.tv_usec = static_cast<suseconds_t>(AMilliseconds % 1000) * 1000;
  ::setsockopt(OpenSocket(), SOL_SOCKET, SO_RCVTIMEO, &Timeout, sizeof Timeout);
}

// A TCP stream has no frames to realign, so the call only confirms that the socket is still open.
void SerialCommTCPIP_native::Purge() { OpenSocket(); }

}  // namespace termbridge
