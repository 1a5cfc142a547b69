/*
 * Encodes and decodes tag-length-value messages held in an ordered map from tag to value bytes.
 * Every 4-byte number is written in the message's own byte order. The setters store values in the
 * map, and the readers go through Value, which raises the absent-tag text. Encode walks the map in
 * ascending tag order, checking the size limit before each element. Decode clears the map and
 * rebuilds it from the wire bytes.
 */
#include "termbridge/link/Tlv.h"

#include <cstdio>

#include "termbridge/link/LinkError.h"

namespace termbridge {
namespace {

// Each header holds a 4-byte tag followed by a 4-byte value length.
constexpr std::size_t kHeaderSize = 8;

void AppendNumber(std::string& ATo, std::uint32_t AValue, TByteOrder AOrder) {
  for (int Index = 0; Index < 4; ++Index) {
    // In big-endian order the most significant byte comes first, so 12 gives 00 00 00 0C. In
    // little-endian order it gives 0C 00 00 00.
    const int Shift = AOrder == TByteOrder::boBigEndian ? 24 - 8 * Index : 8 * Index;
    ATo += static_cast<char>((AValue >> Shift) & 0xFF);
  }
}

std::uint32_t ReadNumber(std::string_view ABytes, TByteOrder AOrder) {
  std::uint32_t Value = 0;
  for (int Index = 0; Index < 4; ++Index) {
    // The cast through uint8_t stops a byte above 0x7F from sign-extending into the high bits.
    // ABytes must hold at least 4 bytes, and Decode and Integer check this first.
    const std::uint32_t Byte = static_cast<std::uint8_t>(ABytes[static_cast<std::size_t>(Index)]);
    Value |= Byte << (AOrder == TByteOrder::boBigEndian ? 24 - 8 * Index : 8 * Index);
  }
  return Value;
}

}  // namespace

// A later Set for the same tag overwrites the value, and the value bytes are moved rather than
// copied.
void TlvMessage::Set(TlvElement AElement) { FElements[AElement.FTag] = std::move(AElement.FValue); }

void TlvMessage::SetInteger(std::uint32_t ATag, std::uint32_t AValue) {
  std::string Value;
  AppendNumber(Value, AValue, FOrder);
  FElements[ATag] = std::move(Value);
}

void TlvMessage::SetText(std::uint32_t ATag, std::string_view ABytes) { FElements[ATag] = std::string(ABytes); }

bool TlvMessage::Has(std::uint32_t ATag) const { return FElements.contains(ATag); }

const std::string& TlvMessage::Value(std::uint32_t ATag) const {
  const auto Found = FElements.find(ATag);
  if (Found == FElements.end()) {
    char Text[64];
    // For tag 2 this gives "Tag 2 is not in the message". snprintf cuts the text at 63 characters.
    std::snprintf(Text, sizeof Text, linktext::kTagAbsentFormat, ATag);
    throw ELinkError(Text);
  }
  return Found->second;
}

std::uint32_t TlvMessage::Integer(std::uint32_t ATag) const {
  const std::string& Bytes = Value(ATag);
  // The value must be exactly 4 bytes. A 2-byte value such as 09 00 is rejected rather than
  // widened.
  if (Bytes.size() != 4) throw ELinkError(linktext::kInvalidTagLength);
  return ReadNumber(Bytes, FOrder);
}

std::string TlvMessage::Text(std::uint32_t ATag, std::size_t ACapacity) const {
  const std::string& Bytes = Value(ATag);
  // ACapacity counts characters without a terminator. Text(25, 2) accepts "45", but Text(16, 4)
  // rejects "ABCDE".
  if (Bytes.size() > ACapacity) throw ELinkError(linktext::kBufferTooShortForString);
  return Bytes;
}

std::string TlvMessage::Encode() const {
  std::string Bytes;
  for (const auto& [Tag, Value] : FElements) {
    // The check runs before each element is appended. One 2040-byte value needs 8 + 2040 = 2048
    // bytes and fits; one more empty element would bring it to 2056 and raises. Nothing partial is
    // returned.
    if (Bytes.size() + kHeaderSize + Value.size() > kMaxMessageSize) throw ELinkError(linktext::kBufferTooSmall);
    AppendNumber(Bytes, Tag, FOrder);
    AppendNumber(Bytes, static_cast<std::uint32_t>(Value.size()), FOrder);
    Bytes += Value;
  }
  return Bytes;
}

void TlvMessage::Decode(std::string_view ABytes) {
  // Clearing first means no element from an earlier message survives. If decoding fails, the map
  // holds only the elements read before the fault.
  FElements.clear();
  while (!ABytes.empty()) {
    // Fewer than 8 bytes left cannot hold a tag and a length; for example, 7 remaining bytes raise
    // "Parse error (1)".
    if (ABytes.size() < kHeaderSize) throw ELinkError(linktext::kParseErrorHeader);
    const std::uint32_t Tag = ReadNumber(ABytes, FOrder);
    const std::uint32_t Length = ReadNumber(ABytes.substr(4), FOrder);
    ABytes.remove_prefix(kHeaderSize);
    // The length is compared with the bytes that remain, not added to a position. A length of FF
    // FF FF FF with one byte left raises "Parse error (2)".
    if (Length > ABytes.size()) throw ELinkError(linktext::kParseErrorValue);
    // A repeated tag overwrites the earlier value.
    FElements[Tag] = std::string(ABytes.substr(0, Length));
    ABytes.remove_prefix(Length);
  }
}

}  // namespace termbridge
