/*
 * Reads the port on its own thread: poll waits on the port and an eventfd, ready bytes are read
 * and handed one at a time to the byte handler, and the destructor's write to the eventfd ends the
 * loop before the join. A failed read is reported once per run of failures.
 */
#include "emulator/engine/LineReader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <system_error>

namespace quedrin {

namespace {

constexpr int kRetryAfterFailureMs = 200;

}  // namespace

TLineReader::TLineReader(platform::TSerialPort& APort, TByteHandler AOnByte, TErrorHandler AOnError)
    : FPort(APort), FOnByte(std::move(AOnByte)), FOnError(std::move(AOnError)) {
  FStopEvent = ::eventfd(0, EFD_CLOEXEC);
  if (FStopEvent < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  FThread = std::thread([this] { Run(); });
}

TLineReader::~TLineReader() {
  const std::uint64_t One = 1;
  // Retried after a signal interrupt; the counter write is what wakes the reader's poll.
  while (::write(FStopEvent, &One, sizeof One) < 0 && errno == EINTR) {
  }
  FThread.join();
  ::close(FStopEvent);
}

bool TLineReader::WaitForBytes(int ATimeoutMs) {
  std::array<pollfd, 2> Waits{pollfd{FStopEvent, POLLIN, 0}, pollfd{FPort.Handle(), POLLIN, 0}};
  // After a failure only the stop is watched: a hung-up line would wake the poll at once.
  const nfds_t Count = ATimeoutMs < 0 ? 2 : 1;
  while (::poll(Waits.data(), Count, ATimeoutMs) < 0 && errno == EINTR) {
  }
  // A time-out or a ready port returns true and leads to a read.
  return (Waits[0].revents & POLLIN) == 0;
}

void TLineReader::Run() {
  std::array<std::uint8_t, 256> Bytes{};
  bool Failing = false;
  while (WaitForBytes(Failing ? kRetryAfterFailureMs : -1)) {
    std::size_t Count = 0;
    try {
      Count = FPort.Read(Bytes, std::chrono::milliseconds(0));
      Failing = false;
    } catch (const platform::TSerialError& E) {
      if (!Failing) FOnError(E.what());
      Failing = true;
    }
    for (std::size_t I = 0; I < Count; ++I) FOnByte(Bytes[I]);
  }
}

}  // namespace quedrin
