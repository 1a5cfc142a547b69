/*
 * Carries TLV messages over the owned packet layer. A send encodes the message into one frame. A
 * receive sets the first-byte wait and then decodes one frame of at most kMaxMessageSize bytes.
 * Every call first checks that a packet layer is attached.
 */
#include "termbridge/link/MessageChannel.h"

#include "termbridge/link/LinkError.h"

namespace termbridge {
namespace {

constexpr std::uint32_t kMessageTypeTag = 1;

}  // namespace

IPacketComm& MessageChannel::PacketLayer() const {
  if (!FPacketLayer) throw ELinkError(linktext::kCommunicationNotSet);
  return *FPacketLayer;
}

void MessageChannel::SendMessage(const TlvMessage& AMessage) { PacketLayer().SendFrame(AMessage.Encode()); }

void MessageChannel::ReceiveMessage(TlvMessage* AMessage, unsigned AWait) {
  IPacketComm& Layer = PacketLayer();
  if (AMessage == nullptr) throw ELinkError(linktext::kBadArguments);
  // Cleared before the receive, so a receive that times out leaves AMessage empty instead of
  // holding the previous message.
  AMessage->Clear();
  Layer.SetFirstByteWait(AWait != 0 ? AWait : FDefaultWait);
  AMessage->Decode(Layer.ReceiveFrame(kMaxMessageSize));
}

std::uint32_t MessageChannel::MessageType(const TlvMessage* AMessage) const {
  // Called only for its check, so a missing layer raises before a null argument is looked at.
  PacketLayer();
  if (AMessage == nullptr) throw ELinkError(linktext::kBadArguments);
  return AMessage->Integer(kMessageTypeTag);
}

void MessageChannel::SetAckWait(unsigned AWait) {
  IPacketComm& Layer = PacketLayer();
  // Zero keeps the current ACK wait.
  if (AWait != 0) Layer.SetAckWait(AWait);
}

void MessageChannel::Abort() { PacketLayer().Abort(); }

}  // namespace termbridge
