/*
 * Stands in for the line in link tests. Send appends the bytes to FWritten and counts the call.
 * With FAutoAcknowledge set, it parses the sent bytes with the terminal's frame starts and queues
 * an ftAck carrying the same session and sequence; it skips frames that are acknowledgements
 * themselves. Receive hands out one queued chunk per call, or sleeps up to 10 ms and reports
 * nothing. The state lives outside the transport, so a test can still script and inspect it after
 * the link owns the transport.
 */
#pragma once
// An in-memory transport: records what the link writes and hands it scripted bytes. With
// auto-acknowledge on, every frame the link writes is answered by the terminal's acknowledgement.

#include <algorithm>
#include <deque>
#include <thread>

#include "paylink/src/Frame.h"
#include "paylink/src/Transport.h"

class TMemoryTransport final : public paylink::comm_transport {
 public:
  struct TState {
    paylink::x_buffer FWritten;
    std::deque<paylink::x_buffer> FIncoming;  // one chunk per Receive call
    bool FAutoAcknowledge = false;
    int FFramesWritten = 0;
  };

  explicit TMemoryTransport(TState& AState) : FState(AState) {}

  void SetParam(std::string_view, std::string) override {}
  void Attach(std::unique_ptr<comm_transport>) override {}
  void Open() override {}
  void Close() override {}

  void Send(std::span<const std::uint8_t> ABytes) override {
    FState.FWritten.insert(FState.FWritten.end(), ABytes.begin(), ABytes.end());
    ++FState.FFramesWritten;
    if (!FState.FAutoAcknowledge) return;
    // ExtractFrame removes what it consumes, so a copy is parsed and the caller's span is left
    // alone.
    paylink::x_buffer Copy(ABytes.begin(), ABytes.end());
    const auto Frame = paylink::ExtractFrame(Copy, paylink::TerminalFrameStarts);
    if (Frame && Frame->FType != static_cast<std::uint8_t>(paylink::TFrameType::ftAck))
      FState.FIncoming.push_back(paylink::BuildFrame(paylink::TFrameType::ftAck, paylink::TDirection::diFromTerminal,
                                                     *Frame->FSession, *Frame->FSequence, paylink::AsBytes("0000")));
  }

  bool Receive(paylink::x_buffer& AInto, std::chrono::milliseconds AWait) override {
    if (FState.FIncoming.empty()) {
      std::this_thread::sleep_for(std::min(AWait, std::chrono::milliseconds(10)));
      return false;
    }
    AInto.insert(AInto.end(), FState.FIncoming.front().begin(), FState.FIncoming.front().end());
    FState.FIncoming.pop_front();
    return true;
  }

 private:
  TState& FState;
};
