#pragma once
// The fields of the till's records. A record is its 4-letter command followed by its data, as the
// till sent it (code page 866, one byte a character); the layouts count 1-based positions in the
// data.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quedrin {

inline constexpr std::size_t kCommandLength = 4;

// The record without its command.
std::string_view RecordData(std::string_view ARecord);

// Characters AFrom (1-based) to AFrom + ACount - 1 of AData, as far as it reaches; empty when AData
// ends before AFrom.
std::string_view Field(std::string_view AData, std::size_t AFrom, std::size_t ACount = std::string_view::npos);

bool AllDigits(std::string_view AText);

// A field of decimal digits as a number. Raises common::EConvertError for anything else, an empty
// field included: a malformed record never passes for zero.
std::int64_t DigitsValue(std::string_view AField);

}  // namespace quedrin
