#pragma once
// Tag-length-value messages: elements of a 4-byte tag, a 4-byte value length and the value bytes,
// one after another. An integer value is 4 bytes; a text value is its Windows-1251 bytes without a
// terminating zero (common::Utf8ToAnsi / AnsiToUtf8 convert). Tags, lengths and integers are
// big-endian in messages to the terminal and little-endian in messages from it, so a message is
// made for one direction and keeps that byte order.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace termbridge {

enum class TByteOrder { boBigEndian, boLittleEndian };

inline constexpr TByteOrder kToTerminal = TByteOrder::boBigEndian;
inline constexpr TByteOrder kFromTerminal = TByteOrder::boLittleEndian;

// The largest encoded message either side sends or accepts.
inline constexpr std::size_t kMaxMessageSize = 2048;

struct TlvElement {
  std::uint32_t FTag = 0;
  std::string FValue;  // the value bytes as on the wire
};

// Not thread-safe. Reading raises ELinkError with the texts of LinkError.h.
class TlvMessage {
 public:
  explicit TlvMessage(TByteOrder AOrder) : FOrder(AOrder) {}

  TByteOrder Order() const noexcept { return FOrder; }
  // Adds an element or replaces the one with the same tag.
  void Set(TlvElement AElement);
  void SetInteger(std::uint32_t ATag, std::uint32_t AValue);
  void SetText(std::uint32_t ATag, std::string_view ABytes);
  void Clear() noexcept { FElements.clear(); }

  bool Empty() const noexcept { return FElements.empty(); }
  bool Has(std::uint32_t ATag) const;
  // The value of an integer element; "Invalid tag length" unless it is 4 bytes long.
  std::uint32_t Integer(std::uint32_t ATag) const;
  // The value bytes of ATag; "Buffer too short for string" when longer than ACapacity characters
  // (the terminating zero of the field not counted).
  std::string Text(std::uint32_t ATag, std::size_t ACapacity) const;
  // The value bytes as received, without limit.
  const std::string& Value(std::uint32_t ATag) const;
  // Ascending by tag.
  const std::map<std::uint32_t, std::string>& Elements() const noexcept { return FElements; }

  // The elements in ascending tag order; "Buffer too small" above kMaxMessageSize bytes.
  std::string Encode() const;
  // Replaces the elements with those of ABytes; "Parse error (1)" for a truncated element header,
  // "Parse error (2)" for a value running past the end. A repeated tag keeps its later value.
  // On failure the message holds the elements read before the fault.
  void Decode(std::string_view ABytes);

 private:
  TByteOrder FOrder;
  std::map<std::uint32_t, std::string> FElements;
};

}  // namespace termbridge
