#pragma once
// Writes answer frames to the till's port: one lock around building and writing a frame, so the
// frames of the reader thread and of the keep-alive senders never interleave. Thread-safe.

#include <atomic>
#include <mutex>
#include <string_view>

#include "platform/SerialPort.h"

namespace quedrin {

class TFrameSender {
public:
  // APort must outlive the sender.
  explicit TFrameSender(platform::TSerialPort& APort) : FPort(APort) {}

  // Frames AText (UTF-8, sent in code page 866) and writes it in one piece; true when every byte
  // was written. Raises std::length_error for a text beyond kMaxFrameText characters.
  bool Send(std::string_view AText);

  // In CRC mode every frame carries its CRC, and frames from the till are read with theirs.
  void SetCrcMode(bool AOn) { FCrcMode = AOn; }
  bool CrcMode() const { return FCrcMode; }

private:
  platform::TSerialPort& FPort;
  std::mutex FLock;
  std::atomic<bool> FCrcMode{false};
};

}  // namespace quedrin
