#pragma once
// The till's receiving side: the printer's answer frames taken from the line one byte at a time,
// with their length byte and (in CRC mode) their CRC checked. Single-threaded.

#include <cstdint>
#include <optional>
#include <string>

#include "emulator/engine/Frame.h"

namespace tillsim {

struct TAnswerFrame {
  std::string FText;  // UTF-8
  bool FLengthOk = true;
  // Whether the CRC matched; none for a frame sent without one.
  std::optional<bool> FCrcOk;
};

// "< TEXT", marked "[CRC]" when a good CRC came with it, "[BAD CRC]" or "[BAD LENGTH]" otherwise.
std::string DescribeAnswer(const TAnswerFrame& AFrame);

class TAnswerReader {
public:
  // Frames ending from now on are followed by their two CRC bytes (or not).
  void SetCrcMode(bool AOn) { FCrcMode = AOn; }

  // The frame that this byte completes, if any. Bytes outside frames are line noise; FD inside
  // a frame drops the cut-off frame and starts a new one.
  std::optional<TAnswerFrame> Take(std::uint8_t AByte);

private:
  TAnswerFrame Finish(std::optional<std::uint16_t> ACrc) const;

  quedrin::TBytes FFrame;  // FD through FE
  bool FInFrame = false;
  bool FCrcMode = false;
  int FCrcBytesLeft = 0;
  std::uint16_t FCrc = 0;
};

}  // namespace tillsim
