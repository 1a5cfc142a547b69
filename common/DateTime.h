#pragma once
// Local wall-clock date-times (what the user's clock shows) and their conversion to and from
// Unix seconds. The zero value stands for "no date".

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace common {

using TDateTime = std::chrono::local_time<std::chrono::milliseconds>;

TDateTime UnixToLocal(int64_t AUnixSeconds);
int64_t LocalToUnix(TDateTime ALocal);
bool IsZeroDate(TDateTime AValue);

// Formats with the tokens yyyy, mm (month), dd, hh, nn (minutes), ss, zzz; "h" alone is the hour
// without a leading zero, and "mm" right after an hour (with or without ":") means minutes, as in
// "h:mm". Every other character is copied.
std::string FormatDateTime(std::string_view APattern, TDateTime AValue);

// "dd.mm.yyyy hh:nn:ss" (short date and date-time shown to people).
std::string DateTimeText(TDateTime AValue);

// Whole units between two date-times, truncated toward zero (B - A).
int64_t SecondsBetween(TDateTime A, TDateTime B);
int64_t MinutesBetween(TDateTime A, TDateTime B);
int64_t HoursBetween(TDateTime A, TDateTime B);

}  // namespace common
