/*
 * A blocking loopback TCP client that reads raw HTTP answers for tests. ReadMore appends what
 * arrives to FReceived. ReadAnswer cuts one complete answer out of it by header end and
 * Content-Length, leaving any further bytes for the next call. ClosedByPeer reads and discards
 * until the peer closes. AnswerStatus and AnswerBody pick apart the text ReadAnswer returns.
 */
#include "tests/support/RawConnection.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

#include "common/ParamList.h"

namespace testsupport {

using Clock = std::chrono::steady_clock;

// When the socket or the connect fails, the descriptor is closed before throwing, since the
// destructor does not run for a constructor that throws.
TRawConnection::TRawConnection(int APort) {
  FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_port = htons(uint16_t(APort));
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (FSocket < 0 || ::connect(FSocket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0) {
    if (FSocket >= 0) ::close(FSocket);
    throw std::runtime_error("cannot connect to port " + std::to_string(APort));
  }
}

TRawConnection::~TRawConnection() { ::close(FSocket); }

bool TRawConnection::Send(std::string_view ABytes) {
  while (!ABytes.empty()) {
    // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising SIGPIPE; a
    // partial send loops on the rest.
    const ssize_t Sent = ::send(FSocket, ABytes.data(), ABytes.size(), MSG_NOSIGNAL);
    if (Sent <= 0) return false;
    ABytes.remove_prefix(size_t(Sent));
  }
  return true;
}

bool TRawConnection::ReadMore(Clock::time_point ADeadline) {
  const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(ADeadline - Clock::now()).count();
  pollfd Poll{FSocket, POLLIN, 0};
  // A passed deadline, a poll timeout or an error gives false without reading; recv returning 0
  // means the peer closed.
  if (Left <= 0 || ::poll(&Poll, 1, int(Left)) <= 0) return false;
  char Chunk[16384];
  const ssize_t Got = ::recv(FSocket, Chunk, sizeof Chunk, 0);
  if (Got <= 0) return false;
  FReceived.append(Chunk, size_t(Got));
  return true;
}

std::string TRawConnection::ReadAnswer(std::chrono::milliseconds ATimeout) {
  const auto Deadline = Clock::now() + ATimeout;
  size_t HeadEnd;
  // On timeout or close, the partial bytes are returned and the buffer is emptied.
  while ((HeadEnd = FReceived.find("\r\n\r\n")) == std::string::npos)
    if (!ReadMore(Deadline)) return std::exchange(FReceived, {});
  size_t Length = 0;
  const std::string Head = common::LowerAscii(FReceived.substr(0, HeadEnd));
  // The leading "\r\n" keeps the match off the status line; 17 is the length of
  // "\r\ncontent-length:". Without the field, the body length is taken as 0.
  if (const size_t Field = Head.find("\r\ncontent-length:"); Field != std::string::npos)
    Length = std::stoul(Head.substr(Field + 17));
  const size_t Total = HeadEnd + 4 + Length;
  while (FReceived.size() < Total)
    if (!ReadMore(Deadline)) return std::exchange(FReceived, {});
  std::string Answer = FReceived.substr(0, Total);
  FReceived.erase(0, Total);
  return Answer;
}

// True when recv reports close or error before the deadline; false when the deadline passes
// without that.
bool TRawConnection::ClosedByPeer(std::chrono::milliseconds ATimeout) {
  const auto Deadline = Clock::now() + ATimeout;
  while (Clock::now() < Deadline) {
    pollfd Poll{FSocket, POLLIN, 0};
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now()).count();
    if (::poll(&Poll, 1, int(Left)) <= 0) return false;
    char Chunk[4096];
    if (::recv(FSocket, Chunk, sizeof Chunk, 0) <= 0) return true;
  }
  return false;
}

int AnswerStatus(std::string_view AAnswer) {
  // "HTTP/1.1 200 OK" gives characters 9 to 11, "200"; text not starting with "HTTP/1." gives 0.
  if (!AAnswer.starts_with("HTTP/1.") || AAnswer.size() < 12) return 0;
  return std::stoi(std::string(AAnswer.substr(9, 3)));
}

std::string AnswerBody(std::string_view AAnswer) {
  const size_t HeadEnd = AAnswer.find("\r\n\r\n");
  return HeadEnd == std::string_view::npos ? std::string() : std::string(AAnswer.substr(HeadEnd + 4));
}

}  // namespace testsupport
