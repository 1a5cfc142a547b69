#pragma once
// A plain TCP connection to a loopback port, for tests that send what an HTTP client library
// would not (malformed, partial or slow requests) and read the bytes that come back.

#include <chrono>
#include <string>
#include <string_view>

namespace testsupport {

class TRawConnection {
public:
  // Connects at once; raises std::runtime_error when nothing accepts.
  explicit TRawConnection(int APort);
  ~TRawConnection();
  TRawConnection(const TRawConnection&) = delete;
  TRawConnection& operator=(const TRawConnection&) = delete;

  // False when the peer no longer takes data.
  bool Send(std::string_view ABytes);
  // One answer: its head and as many body bytes as its Content-Length says; what arrived when
  // the peer closed or the time ran out first.
  std::string ReadAnswer(std::chrono::milliseconds ATimeout = std::chrono::seconds(10));
  // True when the peer closes the connection within ATimeout (what it still sends is dropped).
  bool ClosedByPeer(std::chrono::milliseconds ATimeout);

private:
  // Appends what arrives within the time; false on end of stream or time-out.
  bool ReadMore(std::chrono::steady_clock::time_point ADeadline);

  int FSocket = -1;
  std::string FReceived;
};

// The status code of an answer's status line, 0 when there is none.
int AnswerStatus(std::string_view AAnswer);
// The body of an answer (after the blank line).
std::string AnswerBody(std::string_view AAnswer);

}  // namespace testsupport
