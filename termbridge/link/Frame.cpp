/*
 * Builds outgoing frames: kStx, the body length as two big-endian bytes, the body, and then the
 * XOR of all body bytes. For example, the body 01 02 04 gives the check byte 07.
 */
#include "termbridge/link/Frame.h"

namespace termbridge {

std::uint8_t CheckByte(std::string_view ABody) {
  std::uint8_t Check = 0;
  for (const char Byte : ABody) Check ^= static_cast<std::uint8_t>(Byte);
  return Check;
}

std::string EncodeFrame(std::string_view ABody) {
  std::string Frame;
  Frame.reserve(ABody.size() + 4);
  Frame += static_cast<char>(kStx);
  Frame += static_cast<char>(ABody.size() >> 8);
  Frame += static_cast<char>(ABody.size() & 0xFF);
  Frame += ABody;
  Frame += static_cast<char>(CheckByte(ABody));
  return Frame;
}

}  // namespace termbridge
