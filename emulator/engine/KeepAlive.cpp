/*
 * Sends one text on a thread of its own every 12th 45 ms step of the process clock until stopped
 * or 1800 steps pass.
 */
#include "emulator/engine/KeepAlive.h"

#include <chrono>

#include "common/ProcessContext.h"

namespace quedrin {

namespace {

constexpr std::chrono::milliseconds kStep{45};
constexpr int kStepsPerFrame = 12;
constexpr int kStepsAtMost = 1800;

}  // namespace

// FThread is declared last, so the members Run reads exist before the thread starts.
TKeepAliveSender::TKeepAliveSender(TFrameSender& ASender, std::string AText)
    : FSender(ASender), FText(std::move(AText)), FThread([this] { Run(); }) {}

TKeepAliveSender::~TKeepAliveSender() {
  FStop.Request();
  FThread.join();
}

void TKeepAliveSender::Run() {
  common::TClock& Clock = common::Process().Clock();
  for (int Step = 1; Step <= kStepsAtMost; ++Step) {
    if (!Clock.Sleep(kStep, &FStop)) return;
    if (Step % kStepsPerFrame == 0) FSender.Send(FText);
  }
}

}  // namespace quedrin
