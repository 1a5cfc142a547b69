#pragma once
// The fields of the last answers of a BankLib operation, filled from its final answer and from its
// status and file messages for every tag present. Texts are Windows-1251 bytes.
#include <cstdint>
#include <map>
#include <string>

#include "termbridge/link/Tlv.h"

namespace termbridge {

class TResponseRecord {
public:
  // Takes the known fields of AMessage. Raises ELinkError for a value that does not fit its
  // field (a text longer than its capacity, an integer not 4 bytes long) or totals without all six
  // parts.
  void Store(const TlvMessage& AMessage);
  // Takes a status message: its code (low byte of tag 30) and text (tag 31) besides its fields.
  void StoreStatus(const TlvMessage& AMessage);
  void Clear();

  // 0 or empty when the answers did not carry the tag.
  std::uint32_t Integer(std::uint32_t ATag) const;
  std::string Text(std::uint32_t ATag) const;
  std::uint8_t StatusCode() const { return FStatusCode; }
  const std::string& StatusText() const { return FStatusText; }

private:
  std::map<std::uint32_t, std::uint32_t> FIntegers;
  std::map<std::uint32_t, std::string> FTexts;
  std::uint8_t FStatusCode = 0;
  std::string FStatusText;
};

}  // namespace termbridge
