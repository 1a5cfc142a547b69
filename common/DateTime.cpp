/*
 * Converts between Unix seconds and local wall-clock date-times, formats them by a token pattern
 * and counts whole units between two of them. Both conversions go through the C library's
 * local-time rules, so they follow the process's time zone and its daylight-saving changes;
 * FormatDateTime reads the pattern left to right and tries its tokens in a fixed order at each
 * position.
 */
#include "common/DateTime.h"

#include <ctime>

namespace common {

using namespace std::chrono;

TDateTime UnixToLocal(int64_t AUnixSeconds) {
  time_t T = static_cast<time_t>(AUnixSeconds);
  tm Parts{};
  localtime_r(&T, &Parts);
  // tm_gmtoff is the zone's offset from UTC at that instant, so adding it moves the UTC count onto
  // the local clock: at offset 7200, Unix 0 becomes 02:00 on 1970-01-01.
  return TDateTime(milliseconds((AUnixSeconds + Parts.tm_gmtoff) * 1000));
}

int64_t LocalToUnix(TDateTime ALocal) {
  const auto Days = floor<days>(ALocal);
  const year_month_day Ymd(Days);
  const hh_mm_ss Time(floor<seconds>(ALocal - Days));
  tm Parts{};
  Parts.tm_year = int(Ymd.year()) - 1900;
  Parts.tm_mon = int(unsigned(Ymd.month())) - 1;
  Parts.tm_mday = int(unsigned(Ymd.day()));
  Parts.tm_hour = int(Time.hours().count());
  Parts.tm_min = int(Time.minutes().count());
  Parts.tm_sec = int(Time.seconds().count());
  // -1 lets mktime decide whether daylight saving applies; milliseconds were already dropped by
  // the floor to seconds.
  Parts.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&Parts));
}

bool IsZeroDate(TDateTime AValue) { return AValue.time_since_epoch().count() == 0; }

std::string FormatDateTime(std::string_view APattern, TDateTime AValue) {
  const auto Days = floor<days>(AValue);
  const year_month_day Ymd(Days);
  const hh_mm_ss Time(AValue - Days);
  auto Two = [](long V) { return (V < 10 ? "0" : "") + std::to_string(V); };
  std::string Out;
  size_t I = 0;
  auto Next = [&](std::string_view Token) {
    if (APattern.substr(I, Token.size()) != Token) return false;
    I += Token.size();
    return true;
  };
  bool AfterHour = false;  // "mm" right after an hour means minutes, as in "h:mm"
  while (I < APattern.size()) {
    // The minutes reading holds only at the position right after an hour, or after the one ":"
    // that follows it; any other token clears it, so "hh:mm" gives minutes and "dd.mm" gives the
    // month.
    const bool MinutesAllowed = AfterHour;
    AfterHour = false;
    if (MinutesAllowed && Next("mm")) {
      Out += Two(Time.minutes().count());
    } else if (Next("yyyy")) {
      Out += std::to_string(int(Ymd.year()));
    } else if (Next("zzz")) {
      const long Ms = Time.subseconds().count();
      // Pads milliseconds to three digits: 7 gives "007", 45 gives "045".
      Out += (Ms < 100 ? (Ms < 10 ? "00" : "0") : "") + std::to_string(Ms);
    } else if (Next("mm") || Next("MM")) {
      Out += Two(unsigned(Ymd.month()));
    } else if (Next("dd")) {
      Out += Two(unsigned(Ymd.day()));
    } else if (Next("hh")) {
      Out += Two(Time.hours().count());
      AfterHour = true;
    } else if (Next("nn")) {
      Out += Two(Time.minutes().count());
    } else if (Next("ss")) {
      Out += Two(Time.seconds().count());
    } else if (Next("h")) {
      Out += std::to_string(Time.hours().count());
      AfterHour = true;
    } else {
      AfterHour = MinutesAllowed && APattern[I] == ':';
      Out += APattern[I++];
    }
  }
  return Out;
}

std::string DateTimeText(TDateTime AValue) { return FormatDateTime("dd.mm.yyyy hh:nn:ss", AValue); }

int64_t SecondsBetween(TDateTime A, TDateTime B) { return duration_cast<seconds>(B - A).count(); }
int64_t MinutesBetween(TDateTime A, TDateTime B) { return duration_cast<minutes>(B - A).count(); }
int64_t HoursBetween(TDateTime A, TDateTime B) { return duration_cast<hours>(B - A).count(); }

}  // namespace common
