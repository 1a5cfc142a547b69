#pragma once
// The frame layer: one frame per message, answered with ACK or NAK, aborted with EOT. Used by one
// thread at a time; every failure raises ELinkError with one of the texts of LinkError.h.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "termbridge/link/Communication.h"

namespace termbridge {

class IPacketComm {
 public:
  virtual ~IPacketComm() = default;
  // Sends ABody as one frame and waits for its ACK, sending it again after a NAK (3 attempts).
  virtual void SendFrame(std::string_view ABody) = 0;
  // Receives one frame of at most ACapacity body bytes, answers it and returns its body.
  // No start byte within the first-byte wait raises linktext::kReadTimeout ("no message yet").
  virtual std::string ReceiveFrame(std::size_t ACapacity) = 0;
  // Writes EOT.
  virtual void Abort() = 0;
  // Milliseconds.
  virtual void SetAckWait(unsigned AWait) = 0;
  virtual void SetFirstByteWait(unsigned AWait) = 0;
};

class PacketCommStx : public IPacketComm {
 public:
  // Owns ATransport and sets its read timeout to AAckWait. Waits in milliseconds: AAckWait for the
  // answer to a sent frame, AInterByteWait for every byte after a start byte (and the repetition
  // after a NAK), AFirstByteWait for the start byte of a received frame.
  PacketCommStx(std::unique_ptr<ICommunication> ATransport, unsigned AAckWait, unsigned AInterByteWait,
                unsigned AFirstByteWait);

  void SendFrame(std::string_view ABody) override;
  std::string ReceiveFrame(std::size_t ACapacity) override;
  void Abort() override;
  void SetAckWait(unsigned AWait) override { FAckWait = AWait; }
  void SetFirstByteWait(unsigned AWait) override { FFirstByteWait = AWait; }

 private:
  // True on ACK, false on NAK; raises on anything else.
  bool AwaitAck();
  // The rest of a frame after its start byte: true when its check byte matched (ACK sent).
  bool ReceiveFrameAfterStart(std::size_t ACapacity, std::string& ABody);
  // A body byte: a read timeout is forgiven once at each position.
  std::uint8_t ReadBodyByte();

  std::unique_ptr<ICommunication> FTransport;
  unsigned FAckWait;
  unsigned FInterByteWait;
  unsigned FFirstByteWait;
};

}  // namespace termbridge
