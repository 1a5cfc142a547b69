/*
 * Splits the printer's byte stream into answer frames. Take gathers the bytes from a start byte to
 * an end byte and, in CRC mode, holds the finished frame until its two CRC bytes have arrived.
 * Finish then checks the length byte and the CRC and converts the text to UTF-8. Its state lives
 * across calls, so bytes must be fed in line order.
 */
#include "tools/till-sim/AnswerReader.h"

#include "common/CodePage.h"

namespace tillsim {

using quedrin::kFrameEnd;
using quedrin::kFrameStart;

std::string DescribeAnswer(const TAnswerFrame& AFrame) {
  std::string Line = "< " + AFrame.FText;
  if (AFrame.FCrcOk) Line += *AFrame.FCrcOk ? " [CRC]" : " [BAD CRC]";
  if (!AFrame.FLengthOk) Line += " [BAD LENGTH]";
  return Line;
}

std::optional<TAnswerFrame> TAnswerReader::Take(std::uint8_t AByte) {
  // While CRC bytes are due, every byte is taken as CRC, even a start byte. The low byte comes
  // first: 0x34 then 0x12 gives 0x1234.
  if (FCrcBytesLeft == 2) {
    FCrc = AByte;
    FCrcBytesLeft = 1;
    return std::nullopt;
  }
  if (FCrcBytesLeft == 1) {
    FCrcBytesLeft = 0;
    return Finish(static_cast<std::uint16_t>(FCrc | AByte << 8));
  }
  if (AByte == kFrameStart) {
    FInFrame = true;
    FFrame.assign(1, AByte);
    return std::nullopt;
  }
  if (!FInFrame) return std::nullopt;
  FFrame.push_back(AByte);
  if (AByte != kFrameEnd) return std::nullopt;
  FInFrame = false;
  if (!FCrcMode) return Finish(std::nullopt);
  FCrcBytesLeft = 2;
  return std::nullopt;
}

TAnswerFrame TAnswerReader::Finish(std::optional<std::uint16_t> ACrc) const {
  // Between FD and FE: the text, then its length + 1.
  const std::string Content(FFrame.begin() + 1, FFrame.end() - 1);
  TAnswerFrame Frame;
  // The last byte counts the text plus itself. For example, "AB" followed by 3 makes the content 3
  // bytes long, which matches.
  Frame.FLengthOk = !Content.empty() && static_cast<unsigned char>(Content.back()) == Content.size();
  Frame.FText = common::OemToUtf8(std::string_view(Content).substr(0, Content.empty() ? 0 : Content.size() - 1));
  // The CRC covers the whole frame, the start and end bytes included.
  if (ACrc) Frame.FCrcOk = quedrin::Crc16Kermit(FFrame.data(), FFrame.size()) == *ACrc;
  return Frame;
}

}  // namespace tillsim
