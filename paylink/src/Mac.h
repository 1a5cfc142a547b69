#pragma once
// Message authentication code: ISO/IEC 9797-1 MAC algorithm 3 with DES.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace paylink {

class TMacKey {
 public:
  // Exactly 32 hexadecimal digits, two per byte; nullopt otherwise.
  static std::optional<TMacKey> FromHex(std::string_view AText);
  ~TMacKey();
  TMacKey(const TMacKey&) = default;
  TMacKey& operator=(const TMacKey&) = default;

  std::span<const std::uint8_t, 8> First() const { return std::span<const std::uint8_t, 8>(FBytes.data(), 8); }
  std::span<const std::uint8_t, 8> Second() const { return std::span<const std::uint8_t, 8>(FBytes.data() + 8, 8); }

 private:
  TMacKey() = default;
  std::array<std::uint8_t, 16> FBytes{};
};

// Zero initial value, zero padding only when the data is not a multiple of 8, CBC with the first
// key half, the last block decrypted with the second half and encrypted again with the first.
// Returns 16 upper-case hexadecimal digits.
std::string ComputeMac(const TMacKey& AKey, std::span<const std::uint8_t> AData);

}  // namespace paylink
