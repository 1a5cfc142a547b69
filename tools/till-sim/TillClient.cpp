/*
 * Sends one command or link check at a time and gathers the printer's answer frames. Send and
 * LinkCheck write through Write, then Collect feeds the incoming bytes to the reader until a
 * "READY" frame comes or the line stays silent for the answer time-out. SetCrcMode keeps the
 * outgoing frames and the reader in the same CRC mode.
 */
#include "tools/till-sim/TillClient.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>

#include "common/CodePage.h"

namespace tillsim {

using TSteadyClock = std::chrono::steady_clock;

void TTillClient::SetCrcMode(bool AOn) {
  FCrcMode = AOn;
  FReader.SetCrcMode(AOn);
}

// Loops because write may take only part of the buffer; on EAGAIN it waits up to the answer
// time-out for room and then tries again.
void TTillClient::Write(const quedrin::TBytes& ABytes) {
  std::size_t Written = 0;
  while (Written < ABytes.size()) {
    const ssize_t Count = ::write(FHandle, ABytes.data() + Written, ABytes.size() - Written);
    if (Count < 0 && errno == EINTR) continue;
    if (Count < 0 && errno == EAGAIN) {
      pollfd Wait{FHandle, POLLOUT, 0};
      if (::poll(&Wait, 1, static_cast<int>(FAnswerTimeout.count())) > 0) continue;
    }
    if (Count < 0) throw std::system_error(errno, std::generic_category(), "cannot write to the printer");
    Written += static_cast<std::size_t>(Count);
  }
}

TExchange TTillClient::Send(std::string_view ACommand, std::string_view AData) {
  Write(quedrin::BuildFrame(std::string(ACommand) + common::Utf8ToOem(AData), FCrcMode));
  // Only CSIN changes the CRC mode: it turns on for data that is exactly "1" and off for any other
  // data.
  return Collect(ACommand == "CSIN" ? std::optional<bool>(AData == "1") : std::nullopt);
}

TExchange TTillClient::LinkCheck() {
  SetCrcMode(false);
  // The link check is two raw bytes, not a frame; CRC mode goes off first so that the printer's
  // plain "READY" is read correctly.
  Write(quedrin::TBytes{quedrin::kLinkCheck, quedrin::kLinkCheck});
  return Collect(std::nullopt);
}

TExchange TTillClient::Run(const TTillStep& AStep) {
  return AStep.FLinkCheck ? LinkCheck() : Send(AStep.FCommand, AStep.FData);
}

// Reads one byte per poll. The std::exchange below empties ACrcAfterWait, so only the first WAIT
// switches the mode.
TExchange TTillClient::Collect(std::optional<bool> ACrcAfterWait) {
  TExchange Exchange;
  auto Deadline = TSteadyClock::now() + FAnswerTimeout;
  while (!Exchange.FCompleted) {
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - TSteadyClock::now());
    if (Left.count() <= 0) break;
    pollfd Wait{FHandle, POLLIN, 0};
    const int Ready = ::poll(&Wait, 1, static_cast<int>(Left.count()));
    if (Ready < 0 && errno == EINTR) continue;
    if (Ready <= 0 || (Wait.revents & POLLIN) == 0) break;
    std::uint8_t Byte = 0;
    if (::read(FHandle, &Byte, 1) != 1) break;
    std::optional<TAnswerFrame> Frame = FReader.Take(Byte);
    if (!Frame) continue;
    // The printer switches CRC mode while it runs CSIN, between its "WAIT" and what follows.
    if (Frame->FText == "WAIT" && ACrcAfterWait) SetCrcMode(*std::exchange(ACrcAfterWait, std::nullopt));
    Exchange.FCompleted = Frame->FText == "READY";
    Exchange.FAnswers.push_back(std::move(*Frame));
    // Each frame restarts the wait, so WRK and PRN frames keep a long operation open.
    Deadline = TSteadyClock::now() + FAnswerTimeout;
  }
  return Exchange;
}

}  // namespace tillsim
