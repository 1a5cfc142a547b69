#pragma once
// A keep-alive sender: while the printer waits for the connector or the printer, the till hears
// a frame about every 540 ms (every 12th step of 45 ms of the process clock) and keeps waiting.
// It ends by itself after 1800 steps (81 s).

#include <string>
#include <thread>

#include "common/Clock.h"
#include "emulator/engine/FrameSender.h"

namespace quedrin {

class TKeepAliveSender {
public:
  // Starts sending AText through ASender, which must outlive this object.
  TKeepAliveSender(TFrameSender& ASender, std::string AText);
  // Stops the sender and waits for its thread (a frame being written is finished first).
  ~TKeepAliveSender();
  TKeepAliveSender(const TKeepAliveSender&) = delete;
  TKeepAliveSender& operator=(const TKeepAliveSender&) = delete;

private:
  void Run();

  TFrameSender& FSender;
  const std::string FText;
  common::TStopSignal FStop;
  std::thread FThread;
};

}  // namespace quedrin
