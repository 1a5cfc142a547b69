#pragma once
// The framed, acknowledged link layer over one transport.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "paylink/src/Frame.h"
#include "paylink/src/Transport.h"

namespace paylink {

class comm_lnk_cmd {
 public:
  static constexpr std::chrono::milliseconds AckWait{3000};

  comm_lnk_cmd(std::unique_ptr<comm_transport> ATransport, std::uint32_t ASession);
  ~comm_lnk_cmd();
  comm_lnk_cmd(const comm_lnk_cmd&) = delete;
  comm_lnk_cmd& operator=(const comm_lnk_cmd&) = delete;

  // Opens the transport and starts the link; x_no_ack_exception when the terminal stays silent.
  void Open();
  // Sends one frame with the own sequence number and waits for its acknowledgement.
  void Send(TFrameType AType, std::span<const std::uint8_t> APayload);
  // Polls until a data frame arrives (it is acknowledged) or ATimeout passes; a time-out of 0
  // polls once.
  std::optional<x_buffer> Receive(std::chrono::milliseconds ATimeout);
  void Close();

  std::uint32_t Session() const noexcept { return FSession; }
  std::uint32_t Sequence() const noexcept { return FSequence; }

 private:
  struct TLinkFrame {
    TFrameType FType;
    std::optional<x_buffer> FPayload;  // only for the terminal's data frames
  };

  std::optional<TLinkFrame> NextFrame();
  std::optional<x_buffer> Poll(std::chrono::milliseconds AWait);
  void Write(TFrameType AType, std::uint32_t ASequence, std::span<const std::uint8_t> APayload);

  std::unique_ptr<comm_transport> FTransport;
  std::uint32_t FSession;
  std::uint32_t FSequence = 1;
  std::uint32_t FReceivedSequence = 0;
  x_buffer FBuffer;
};

}  // namespace paylink
