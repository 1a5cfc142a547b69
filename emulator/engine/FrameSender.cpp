#include "emulator/engine/FrameSender.h"

#include <chrono>

#include "common/CodePage.h"
#include "emulator/engine/Frame.h"

namespace quedrin {

namespace {

// A till that stopped reading fills the line's buffer; the write gives up after this rather than
// hold the reader thread (and the engine's shut-down) for ever.
constexpr std::chrono::milliseconds kWriteTimeout{5000};

}  // namespace

bool TFrameSender::Send(std::string_view AText) {
  const std::string Text = common::Utf8ToOem(AText);
  std::lock_guard Guard(FLock);
  const TBytes Frame = BuildFrame(Text, FCrcMode);
  try {
    FPort.Write(Frame, kWriteTimeout);
    return true;
  } catch (const platform::TSerialError&) {
    return false;
  }
}

}  // namespace quedrin
