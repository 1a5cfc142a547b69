#pragma once
// Link frames: type, length, version, direction, session, sequence, payload and a CRC.

#include <cstdint>
#include <optional>
#include <span>

#include "paylink/src/Buffer.h"

namespace paylink {

enum class TFrameType : std::uint8_t { ftData = 0x01, ftLinkStart = 0x05, ftAck = 0x06, ftRefusal = 0x15 };
enum class TDirection : char { diFromLibrary = '1', diFromTerminal = '2' };

inline constexpr std::size_t FrameOverhead = 21;  // header 17 + CRC 4
inline constexpr std::uint32_t MaxSequence = 999;

struct TFrame {
  std::uint8_t FType = 0;
  bool FVersionOk = false;  // version "03"
  char FDirection = 0;
  std::optional<std::uint32_t> FSession;   // nullopt when not decimal
  std::optional<std::uint32_t> FSequence;  // nullopt when not decimal
  x_buffer FPayload;
};

// Frame types each side expects to receive; other leading bytes are skipped as noise.
inline constexpr std::uint8_t LibraryFrameStarts[] = {0x01, 0x06, 0x15};
inline constexpr std::uint8_t TerminalFrameStarts[] = {0x01, 0x05, 0x06, 0x15};

x_buffer BuildFrame(TFrameType AType, TDirection ADirection, std::uint32_t ASession, std::uint32_t ASequence,
                    std::span<const std::uint8_t> APayload);

// Removes the first whole frame with a good CRC from the front of ABuffer, discarding the bytes
// before it that cannot start one; nullopt when more bytes are needed (the rest stays).
std::optional<TFrame> ExtractFrame(x_buffer& ABuffer, std::span<const std::uint8_t> AFrameStarts);

inline std::uint32_t NextSequence(std::uint32_t ASequence) { return ASequence >= MaxSequence ? 1 : ASequence + 1; }

}  // namespace paylink
