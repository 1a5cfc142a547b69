#pragma once
// The frame both sides send: start byte, 16-bit big-endian body length, body, XOR check byte; and
// the control bytes that answer it.
#include <cstdint>
#include <string>
#include <string_view>

namespace termbridge {

inline constexpr std::uint8_t kStx = 0x02;
inline constexpr std::uint8_t kDc2 = 0x12;  // also starts a received frame
inline constexpr std::uint8_t kEot = 0x04;
inline constexpr std::uint8_t kAck = 0x06;
inline constexpr std::uint8_t kNak = 0x15;

// The largest body a frame's length can announce.
inline constexpr std::size_t kMaxFrameBody = 0xFFFF;

// XOR of the body bytes; 0x00 for an empty body.
std::uint8_t CheckByte(std::string_view ABody);

// The whole frame of ABody (at most kMaxFrameBody bytes), starting with kStx.
std::string EncodeFrame(std::string_view ABody);

}  // namespace termbridge
