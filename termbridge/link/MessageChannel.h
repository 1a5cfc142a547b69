#pragma once
// Sends one message and receives one within a first-byte wait, over a packet layer it owns
// (destroying the channel closes the connection). Used by one thread at a time; every failure
// raises ELinkError.
#include <cstdint>
#include <memory>

#include "termbridge/link/PacketCommStx.h"
#include "termbridge/link/Tlv.h"

namespace termbridge {

class MessageChannel {
 public:
  // ADefaultWait: milliseconds a receive waits for the first byte when it is given 0.
  explicit MessageChannel(unsigned ADefaultWait) : FDefaultWait(ADefaultWait) {}

  void AttachPacketLayer(std::unique_ptr<IPacketComm> APacketLayer) { FPacketLayer = std::move(APacketLayer); }

  // Every operation raises "Communication is not set" without a packet layer.
  void SendMessage(const TlvMessage& AMessage);
  // Empties AMessage and fills it from one received frame, decoded in AMessage's byte order.
  // AWait 0 means the default wait; no message within the wait raises linktext::kReadTimeout.
  // A null AMessage raises "Bad arguments".
  void ReceiveMessage(TlvMessage* AMessage, unsigned AWait);
  // The integer of tag 1; a null AMessage raises "Bad arguments".
  std::uint32_t MessageType(const TlvMessage* AMessage) const;
  // A non-zero AWait becomes the packet layer's ACK wait.
  void SetAckWait(unsigned AWait);
  // Sends EOT.
  void Abort();

 private:
  IPacketComm& PacketLayer() const;

  unsigned FDefaultWait;
  std::unique_ptr<IPacketComm> FPacketLayer;
};

}  // namespace termbridge
