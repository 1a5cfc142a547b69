#pragma once
// Byte texts of the protocol: a growable buffer with writers and readers of
// fixed-width hexadecimal and decimal numbers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace paylink {

using x_buffer = std::vector<std::uint8_t>;

inline std::span<const std::uint8_t> AsBytes(std::string_view AText) {
  return {reinterpret_cast<const std::uint8_t*>(AText.data()), AText.size()};
}

inline std::string_view AsText(std::span<const std::uint8_t> ABytes) {
  return {reinterpret_cast<const char*>(ABytes.data()), ABytes.size()};
}

// Parses exactly ADigits.size() digits of the base (upper- or lower-case hex); nullopt otherwise.
std::optional<std::uint32_t> ParseNumber(std::span<const std::uint8_t> ADigits, unsigned ABase);

class x_buf_putter {
 public:
  explicit x_buf_putter(x_buffer& ATarget) : FTarget(ATarget) {}
  // Upper-case, zero-padded to AWidth digits; throws when the value does not fit.
  void PutHex(std::uint32_t AValue, std::size_t AWidth);
  void PutDecimal(std::uint32_t AValue, std::size_t AWidth);
  void PutBytes(std::span<const std::uint8_t> ABytes);
  void PutText(std::string_view AText) { PutBytes(AsBytes(AText)); }
  void PutPadded(std::string_view AText, std::size_t AWidth);  // spaces on the right

 private:
  void PutDigits(std::uint32_t AValue, std::size_t AWidth, unsigned ABase);
  x_buffer& FTarget;
};

// Reads forward through a byte text; throws x_getter_exception past its end or on a bad number.
class x_buf_getter {
 public:
  explicit x_buf_getter(std::span<const std::uint8_t> ASource) : FSource(ASource) {}
  std::uint32_t GetHex(std::size_t AWidth);
  std::span<const std::uint8_t> GetBytes(std::size_t ACount);
  bool AtEnd() const noexcept { return FPosition == FSource.size(); }

 private:
  std::span<const std::uint8_t> FSource;
  std::size_t FPosition = 0;
};

}  // namespace paylink
