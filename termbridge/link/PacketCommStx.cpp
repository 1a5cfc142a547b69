/*
 * Runs the frame protocol over a transport. A send writes the encoded frame and waits for ACK,
 * sending it again after a NAK, for three attempts in all. A receive reads the start byte, length,
 * body and check byte, answers ACK or NAK, and accepts up to three repetitions. The transport's
 * single read timeout is switched between the ACK, first-byte and inter-byte waits before each
 * phase.
 */
#include "termbridge/link/PacketCommStx.h"

#include "termbridge/link/Frame.h"
#include "termbridge/link/LinkError.h"

namespace termbridge {
namespace {

constexpr int kAttempts = 3;

}  // namespace

PacketCommStx::PacketCommStx(std::unique_ptr<ICommunication> ATransport, unsigned AAckWait, unsigned AInterByteWait,
                             unsigned AFirstByteWait)
    : FTransport(std::move(ATransport)), FAckWait(AAckWait), FInterByteWait(AInterByteWait), FFirstByteWait(AFirstByteWait) {
  FTransport->SetReadTimeout(FAckWait);
}

void PacketCommStx::SendFrame(std::string_view ABody) {
  const std::string Frame = EncodeFrame(ABody);
  FTransport->Purge();
  for (int Attempt = 0; Attempt < kAttempts; ++Attempt) {
    // The line is purged before every attempt, so a late byte from an earlier exchange is not read
    // as this frame's answer.
    FTransport->Purge();
    for (const char Byte : Frame) FTransport->WriteByte(static_cast<std::uint8_t>(Byte));
    if (AwaitAck()) return;
  }
  throw ELinkError(linktext::kNakResendLimit);
}

bool PacketCommStx::AwaitAck() {
  FTransport->SetReadTimeout(FAckWait);
  std::uint8_t Answer = 0;
  try {
    Answer = FTransport->ReadByte();
  } catch (const ELinkError& E) {
    FTransport->Purge();
    // The line is purged and the error is raised again with the suffix appended. For example, a
    // timeout becomes "Receiving error Read = 0 bytes  while waiting for ACK", with a double
    // space.
    throw ELinkError(E.what() + std::string(linktext::kWaitingForAckSuffix));
  }
  switch (Answer) {
    case kAck:
      return true;
    case kNak:
      return false;
    case kEot:
      throw ELinkError(linktext::kEotWaitingForAck);
    default:
      // EOT is written before raising, so the other side is told the exchange ended.
      FTransport->WriteByte(kEot);
      throw ELinkError(linktext::kUnknownByteWaitingForAck);
  }
}

std::string PacketCommStx::ReceiveFrame(std::size_t ACapacity) {
  FTransport->SetReadTimeout(FFirstByteWait);
  std::string Body;
  for (int Attempt = 0; Attempt < kAttempts; ++Attempt) {
    const std::uint8_t Start = FTransport->ReadByte();
    if (Start == kEot) throw ELinkError(linktext::kEotReceived);
    if (Start != kStx && Start != kDc2) throw ELinkError(linktext::kUnknownByteWaitingForStx);
    // From the start byte on, this receive waits the inter-byte wait, repetitions included.
    FTransport->SetReadTimeout(FInterByteWait);
    if (ReceiveFrameAfterStart(ACapacity, Body)) return Body;
  }
  throw ELinkError(linktext::kNakSendLimit);
}

bool PacketCommStx::ReceiveFrameAfterStart(std::size_t ACapacity, std::string& ABody) {
  const std::size_t High = FTransport->ReadByte();
  // The length is two big-endian bytes: 0x01 then 0x2C gives 300.
  const std::size_t Length = (High << 8) | FTransport->ReadByte();
  // Checked before any body byte is read, so an oversized frame raises without being acknowledged.
  if (Length > ACapacity) throw ELinkError(linktext::kReceiveBufferTooSmall);
  ABody.clear();
  for (std::size_t Position = 0; Position < Length; ++Position) ABody += static_cast<char>(ReadBodyByte());
  const bool Intact = FTransport->ReadByte() == CheckByte(ABody);
  // On a mismatch the function sends NAK and returns false, and ReceiveFrame then reads the
  // repeated frame from its start byte.
  FTransport->WriteByte(Intact ? kAck : kNak);
  return Intact;
}

std::uint8_t PacketCommStx::ReadBodyByte() {
  try {
    return FTransport->ReadByte();
  } catch (const ELinkError& E) {
    // Only a timeout gets a second read. Other errors pass through unchanged.
    if (!E.IsReadTimeout()) throw;
  }
  try {
    return FTransport->ReadByte();
  } catch (const ELinkError& E) {
    if (E.IsReadTimeout()) throw ELinkError(linktext::kBodyReceiveError);
    throw;
  }
}

void PacketCommStx::Abort() { FTransport->WriteByte(kEot); }

}  // namespace termbridge
