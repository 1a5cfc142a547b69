/*
 * Builds and parses link frames. A frame is a type byte, a 4-hex-digit length, the version "03", a
 * direction byte, a 6-digit session, a 3-digit sequence, the payload, and a byte-swapped CRC
 * written as 4 hex digits. ExtractFrame scans a receive buffer for such a frame. On bad data it
 * drops one byte at a time to find the next start.
 */
#include "paylink/src/Frame.h"

#include <algorithm>

#include "paylink/src/Crc16.h"

namespace paylink {
namespace {

// Frames shorter than this are not looked at until more bytes arrive (the smallest frame in use).
constexpr std::size_t MinBufferedFrame = 25;
constexpr std::size_t HeaderSize = 17;

std::uint16_t SwapBytes(std::uint16_t AValue) { return static_cast<std::uint16_t>((AValue << 8) | (AValue >> 8)); }

}  // namespace

x_buffer BuildFrame(TFrameType AType, TDirection ADirection, std::uint32_t ASession, std::uint32_t ASequence,
                    std::span<const std::uint8_t> APayload) {
  x_buffer Frame;
  Frame.reserve(APayload.size() + FrameOverhead);
  x_buf_putter Putter(Frame);
  Frame.push_back(static_cast<std::uint8_t>(AType));
  // The length counts every byte after the type and length fields: 12 header bytes, the payload
  // and the 4 CRC bytes. For the 4-byte payload "0000" this gives 20, written "0014".
  Putter.PutHex(static_cast<std::uint32_t>(APayload.size() + HeaderSize - 1), 4);
  Putter.PutText("03");
  Frame.push_back(static_cast<std::uint8_t>(ADirection));
  Putter.PutDecimal(ASession, 6);
  Putter.PutDecimal(ASequence, 3);
  Putter.PutBytes(APayload);
  // The CRC covers every byte before it; its two bytes are swapped before being written in
  // upper-case hex.
  Putter.PutHex(SwapBytes(Crc16Buypass(Frame)), 4);
  return Frame;
}

std::optional<TFrame> ExtractFrame(x_buffer& ABuffer, std::span<const std::uint8_t> AFrameStarts) {
  for (;;) {
    const auto Start = std::find_first_of(ABuffer.begin(), ABuffer.end(), AFrameStarts.begin(), AFrameStarts.end());
    ABuffer.erase(ABuffer.begin(), Start);
    // 25 bytes is a whole frame with a 4-byte payload.
    if (ABuffer.size() < MinBufferedFrame) return std::nullopt;
    const std::span<const std::uint8_t> Bytes(ABuffer);
    const auto Length = ParseNumber(Bytes.subspan(1, 4), 16);
    // A length below 16 cannot hold the header and CRC, so only the candidate start byte is
    // dropped and the search runs again.
    if (!Length || *Length < HeaderSize - 1) {
      ABuffer.erase(ABuffer.begin());
      continue;
    }
    // The length plus the 5 type and length bytes: "0014" gives 25.
    const std::size_t FrameSize = *Length + 5;
    if (ABuffer.size() < FrameSize) return std::nullopt;
    const auto Crc = ParseNumber(Bytes.subspan(FrameSize - 4, 4), 16);
    // A mismatch drops just the first byte, so a real frame that starts inside the rejected bytes
    // can still be found.
    if (!Crc || *Crc != SwapBytes(Crc16Buypass(Bytes.first(FrameSize - 4)))) {
      ABuffer.erase(ABuffer.begin());
      continue;
    }
    TFrame Frame;
    Frame.FType = Bytes[0];
    // A wrong version is only recorded here; the caller decides what to do with it.
    Frame.FVersionOk = Bytes[5] == '0' && Bytes[6] == '3';
    Frame.FDirection = static_cast<char>(Bytes[7]);
    Frame.FSession = ParseNumber(Bytes.subspan(8, 6), 10);
    Frame.FSequence = ParseNumber(Bytes.subspan(14, 3), 10);
    // The payload is everything between the 17-byte header and the 4-byte CRC.
    const auto Payload = Bytes.subspan(HeaderSize, FrameSize - FrameOverhead);
    Frame.FPayload.assign(Payload.begin(), Payload.end());
    ABuffer.erase(ABuffer.begin(), ABuffer.begin() + static_cast<std::ptrdiff_t>(FrameSize));
    return Frame;
  }
}

}  // namespace paylink
