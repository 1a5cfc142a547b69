#pragma once
// Payloads of commands (library to terminal) and answers (terminal to library): a four-digit
// hexadecimal code followed by fields as 12-byte name, 4 hex digits of length and the value.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "paylink/src/Buffer.h"
#include "paylink/src/FieldList.h"

namespace paylink {

inline constexpr std::size_t MaxNameLength = 12;
inline constexpr std::size_t MaxValueLength = 65535;
inline constexpr std::string_view NotLastMarker = "not_last_msg";
inline constexpr std::uint32_t SignatureAction = 1282;

// Writes fields in key-length-value form.
class x_klv_putter {
 public:
  explicit x_klv_putter(x_buffer& ATarget) : FPutter(ATarget) {}
  void Put(std::string_view AName, std::string_view AValue);

 private:
  x_buf_putter FPutter;
};

// Whether a field travels at all (longer names or values are left out; pos_set refuses them, so
// a handle's fields always do).
bool IsSendable(const TField& AField);
// A value as it goes on the wire: four Ukrainian letters moved to the terminal's places, then
// the ANSI text converted to the OEM code page.
std::string WireValue(std::string_view AValue);

// Name and wire value of every sendable field: the data the message authentication code covers.
x_buffer MacData(const TFieldList& AFields);

x_buffer EncodeCommand(std::uint32_t AAction, const TFieldList& AFields);
// The signature command in parts of about 500 bytes of fields; all but the last end with the
// "not_last_msg" marker and a value split between parts continues in the next one.
std::vector<x_buffer> EncodeSignatureParts(std::uint32_t AAction, const TFieldList& AFields);

struct TAnswer {
  std::uint32_t FCode = 0;
  std::vector<TField> FFields;
  bool FNotLast = false;  // another part of the same answer follows
};

// Throws x_getter_exception on a malformed payload.
TAnswer DecodeAnswer(std::span<const std::uint8_t> APayload);

}  // namespace paylink
