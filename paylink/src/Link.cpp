/*
 * Runs the link layer over a transport. Every frame sent carries this session number, and commands
 * carry the current sequence. Open must come first: it opens the transport and sends a link-start
 * frame, which needs an acknowledgement like any other send. Send writes once and then reads
 * frames from the shared buffer FBuffer until an acknowledgement arrives or AckWait runs out. Poll
 * and Receive take data frames from the same buffer and acknowledge each one.
 */
#include "paylink/src/Link.h"

#include "paylink/src/Exceptions.h"

namespace paylink {
namespace {

using TClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::string_view EmptyPayload = "0000";

milliseconds Left(TClock::time_point ADeadline) {
  // Rounding up keeps 0.3 ms left as a 1 ms wait instead of 0; a deadline already passed gives 0.
  return std::max(milliseconds(0), std::chrono::ceil<milliseconds>(ADeadline - TClock::now()));
}

}  // namespace

comm_lnk_cmd::comm_lnk_cmd(std::unique_ptr<comm_transport> ATransport, std::uint32_t ASession)
    : FTransport(std::move(ATransport)), FSession(ASession) {}

comm_lnk_cmd::~comm_lnk_cmd() = default;

void comm_lnk_cmd::Open() {
  FTransport->Open();
  Send(TFrameType::ftLinkStart, AsBytes(EmptyPayload));
}

void comm_lnk_cmd::Close() { FTransport->Close(); }

void comm_lnk_cmd::Write(TFrameType AType, std::uint32_t ASequence, std::span<const std::uint8_t> APayload) {
  FTransport->Send(BuildFrame(AType, TDirection::diFromLibrary, FSession, ASequence, APayload));
}

void comm_lnk_cmd::Send(TFrameType AType, std::span<const std::uint8_t> APayload) {
  Write(AType, FSequence, APayload);
  const auto Deadline = TClock::now() + AckWait;
  for (;;) {
    // Any acknowledgement completes the send; a refusal does not, so it ends in the time-out.
    while (const auto Frame = NextFrame()) {
      // The sequence advances only on an acknowledgement and wraps from 999 to 1. After a time-out
      // the next send reuses the same number.
      if (Frame->FType == TFrameType::ftAck) {
        FSequence = NextSequence(FSequence);
        return;
      }
    }
    const milliseconds Wait = Left(Deadline);
    // The frame is not written again; the whole wait is measured from the single write.
    if (Wait.count() == 0) throw x_no_ack_exception();
    FTransport->Receive(FBuffer, Wait);
  }
}

std::optional<comm_lnk_cmd::TLinkFrame> comm_lnk_cmd::NextFrame() {
  auto Frame = ExtractFrame(FBuffer, LibraryFrameStarts);
  if (!Frame) return std::nullopt;
  const auto Type = static_cast<TFrameType>(Frame->FType);
  if (!Frame->FVersionOk) throw x_link_exception("Wrong protocol version", "comm_lnk_cmd::receive");
  // A frame from any other direction is returned without a payload and without the session check.
  if (Frame->FDirection != static_cast<char>(TDirection::diFromTerminal)) return TLinkFrame{Type, std::nullopt};
  // A session that is not decimal is nullopt and never equals FSession, so it also throws.
  if (Frame->FSession != FSession) throw x_link_exception("Session out of sync", "comm_lnk_cmd::receive");
  if (Type != TFrameType::ftData) return TLinkFrame{Type, std::nullopt};
  // Stored so that Poll's acknowledgement repeats the number the terminal sent; a sequence that is
  // not decimal is stored as 0.
  FReceivedSequence = Frame->FSequence.value_or(0);
  return TLinkFrame{Type, std::move(Frame->FPayload)};
}

std::optional<x_buffer> comm_lnk_cmd::Poll(milliseconds AWait) {
  for (;;) {
    while (auto Frame = NextFrame()) {
      if (Frame->FPayload) {
        // The acknowledgement carries the received frame's sequence, not FSequence, and is written
        // without waiting for any reply.
        Write(TFrameType::ftAck, FReceivedSequence, AsBytes(EmptyPayload));
        return std::move(Frame->FPayload);
      }
    }
    // Only the first read waits AWait; later rounds pass 0, so Poll blocks at most once.
    if (!FTransport->Receive(FBuffer, AWait)) return std::nullopt;
    AWait = milliseconds(0);
  }
}

std::optional<x_buffer> comm_lnk_cmd::Receive(milliseconds ATimeout) {
  const auto Deadline = TClock::now() + ATimeout;
  for (;;) {
    // Poll is repeated with the time still left, so a frame arriving in pieces can complete before
    // the deadline.
    if (auto Payload = Poll(Left(Deadline))) return Payload;
    if (Left(Deadline).count() == 0) return std::nullopt;
  }
}

}  // namespace paylink
