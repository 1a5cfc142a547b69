#pragma once
// The printer's framing on the serial line, as pure functions over bytes (no port, no threads).
//
// A frame is FD, the text (one byte a character, code page 866), one byte holding the text's
// length + 1, and FE; in CRC mode two more bytes follow: the CRC-16/KERMIT of every byte from FD
// through FE, low byte first. Both directions use the same frame; the printer reads and skips the
// CRC bytes of the frames it receives without checking them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quedrin {

inline constexpr std::uint8_t kFrameStart = 0xFD;
inline constexpr std::uint8_t kFrameEnd = 0xFE;
// Outside a frame, two of these in a row ask the printer for "READY".
inline constexpr std::uint8_t kLinkCheck = 0x55;
// The longest text a frame holds: its length + 1 must fit the length byte.
inline constexpr std::size_t kMaxFrameText = 254;

using TBytes = std::vector<std::uint8_t>;

// CRC-16/KERMIT: reflected polynomial 0x1021, initial value 0, no final XOR ("123456789" gives 0x2189).
std::uint16_t Crc16Kermit(const std::uint8_t* ABytes, std::size_t ACount);

// The frame of AText (bytes in the line's code page). Raises std::length_error for a text longer
// than kMaxFrameText.
TBytes BuildFrame(std::string_view AText, bool ACrcMode);

// What one byte from the till completes.
enum class TLineEvent {
  leNone,
  leFrame,          // a frame ended: its bytes between FD and FE are in Frame()
  leLinkCheck,      // the first link-check byte of a pair (or one after a paired one)
  leLinkCheckPair,  // the second link-check byte in a row: the till waits for "READY"
};

// The printer's receiving side, one byte at a time:
// - bytes 00 are dropped wherever they stand (except as CRC bytes);
// - FD starts a frame; bytes outside a frame are noise, FD inside a frame is ignored;
// - FE ends the frame; in CRC mode the frame is complete after the two following bytes;
// - outside a frame, a link-check byte is reported; two in a row form a pair, and any other byte
//   (00 aside) between them breaks the pairing.
// Single-threaded; the caller owns the CRC mode and passes it with every byte.
class TFrameReceiver {
public:
  TLineEvent Take(std::uint8_t AByte, bool ACrcMode);
  // The bytes between FD and FE of the frame just reported, until the next Take.
  const std::string& Frame() const { return FFrame; }

private:
  std::string FFrame;
  bool FInFrame = false;
  bool FSecondLinkCheck = false;
  int FCrcBytesLeft = 0;
};

// A received frame taken apart: the 4-character command and its data (the bytes after the command
// without the last one, the sender's length byte, which is not checked). Both as received.
struct TCommandFrame {
  std::string FName;
  std::string FData;
};

// None for a frame shorter than 4 bytes.
std::optional<TCommandFrame> SplitFrame(std::string_view AFrame);

}  // namespace quedrin
