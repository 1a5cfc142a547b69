/*
 * Computes the checksum bit by bit, most significant bit first, without a lookup table.
 */
#include "paylink/src/Crc16.h"

namespace paylink {

std::uint16_t Crc16Buypass(std::span<const std::uint8_t> ABytes) {
  std::uint16_t Crc = 0;
  for (std::uint8_t Byte : ABytes) {
    // Each byte enters the top of the register; each of the 8 shifts XORs in the polynomial when
    // the bit shifted out was set.
    Crc ^= static_cast<std::uint16_t>(Byte << 8);
    for (int Bit = 0; Bit < 8; ++Bit)
      Crc = static_cast<std::uint16_t>((Crc & 0x8000) != 0 ? (Crc << 1) ^ 0x8005 : Crc << 1);
  }
  return Crc;
}

}  // namespace paylink
