/*
 * Reads fixed-position fields out of the till's records by 1-based position, and turns a digit
 * field into an integer only when every character is a digit, so signs, spaces and empty fields
 * raise instead of reading as zero.
 */
#include "emulator/translation/RecordFields.h"

#include <algorithm>
#include <charconv>

#include "common/Errors.h"

namespace quedrin {

// This starts at position kCommandLength + 1 = 5, which skips the four command letters, so a
// record of four characters or fewer gives an empty view.
std::string_view RecordData(std::string_view ARecord) { return Field(ARecord, kCommandLength + 1); }

std::string_view Field(std::string_view AData, std::size_t AFrom, std::size_t ACount) {
  // The count is clamped at the end of the data, so Field("ABCDEF", 5, 10) gives "EF"; AFrom equal
  // to size + 1 gives an empty view.
  return AFrom > AData.size() ? std::string_view() : AData.substr(AFrom - 1, ACount);
}

bool AllDigits(std::string_view AText) {
  return std::all_of(AText.begin(), AText.end(), [](char C) { return C >= '0' && C <= '9'; });
}

std::int64_t DigitsValue(std::string_view AField) {
  std::int64_t Value = 0;
  // The AllDigits test rejects the '-' that from_chars would accept, and from_chars reports a
  // value beyond the int64 range as an error, so both of those raise too.
  if (AField.empty() || !AllDigits(AField) ||
      std::from_chars(AField.data(), AField.data() + AField.size(), Value).ec != std::errc())
    throw common::EConvertError("'" + std::string(AField) + "' is not a valid integer value");
  return Value;
}

}  // namespace quedrin
