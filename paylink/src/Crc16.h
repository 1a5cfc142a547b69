#pragma once

#include <cstdint>
#include <span>

namespace paylink {

// CRC-16/BUYPASS: polynomial 0x8005, initial value 0, no reflection, no final XOR.
std::uint16_t Crc16Buypass(std::span<const std::uint8_t> ABytes);

}  // namespace paylink
