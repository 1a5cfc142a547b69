/*
 * Tests TDateTime: pattern formatting, conversion between Unix seconds and local time, whole-unit
 * differences and the zero date. The conversion tests run under a fixture that pins the process
 * zone to Europe/Kyiv through TZ and restores the old value, so the daylight-saving switches in
 * the cases hold on any machine. The span tests shift one end around a fixed base in both
 * directions.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <optional>
#include <string>

#include "common/DateTime.h"

using namespace common;
using namespace std::chrono;

namespace {

// Builds a value from a calendar day as a local day plus a time of day; no zone is applied, so the
// value is the wall-clock time itself.
TDateTime At(year_month_day ADay, milliseconds ATime) { return TDateTime(local_days(ADay)) + ATime; }

// Local times are those of Kyiv (EET, EEST from the last Sunday of March to the last Sunday of
// October, switching at 01:00 UTC) whatever the machine's zone is.
class DateTimeInKyiv : public ::testing::Test {
protected:
  // tzset makes the C library's local-time functions read the new TZ; the old value is saved only
  // when one is set.
  void SetUp() override {
    if (const char* Old = getenv("TZ")) FOldTz = Old;
    setenv("TZ", "Europe/Kyiv", 1);
    tzset();
  }
  // Restores TZ, or removes it when it was unset before, so later tests see the machine's own
  // zone.
  void TearDown() override {
    if (FOldTz)
      setenv("TZ", FOldTz->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

private:
  std::optional<std::string> FOldTz;
};

}  // namespace

TEST(FormatDateTime, ReplacesTokensAndCopiesTheRest) {
  const TDateTime Morning = At(2024y / March / 5, 9h + 7min + 4s + 45ms);
  struct TCase {
    const char* Pattern;
    const char* Text;
  };
  // "mm" means minutes only right after an hour token ("hh:mm", "hmm"); elsewhere it is the month.
  // "yy" is no token and is copied, as are text and characters outside ASCII.
  for (const TCase& C : {
           TCase{"yyyy-mm-dd hh:nn:ss.zzz", "2024-03-05 09:07:04.045"},
           TCase{"dd.mm.yyyy", "05.03.2024"},
           TCase{"yyyymmddhhnnss", "20240305090704"},
           TCase{"mm", "03"},
           TCase{"hh:mm", "09:07"},
           TCase{"h:mm", "9:07"},
           TCase{"hhmm", "0907"},
           TCase{"hmm", "907"},
           TCase{"h:mm:ss", "9:07:04"},
           TCase{"dd.mm.yyyy h:mm", "05.03.2024 9:07"},
           TCase{"hh mm", "09 03"},  // not right after the hour: the month
           TCase{"hh:ss:mm", "09:04:03"},
           TCase{"mm/dd/yy", "03/05/yy"},
           TCase{"Дата: dd, о h", "Дата: 05, о 9"},
           TCase{"", ""},
       }) {
    EXPECT_EQ(FormatDateTime(C.Pattern, Morning), C.Text) << C.Pattern;
  }
}

TEST(FormatDateTime, PadsEachFieldToItsWidth) {
  struct TCase {
    TDateTime Value;
    const char* Text;  // of "hh|h|nn|ss|zzz|dd|mm"
  };
  for (const TCase& C : {
           // zzz pads to three digits (5 ms gives "005"), while h has no padding (0 gives "0", 23
           // gives "23").
           TCase{At(2024y / January / 1, 0ms), "00|0|00|00|000|01|01"},
           TCase{At(2024y / January / 1, 5ms), "00|0|00|00|005|01|01"},
           TCase{At(2024y / January / 1, 10ms), "00|0|00|00|010|01|01"},
           TCase{At(2024y / January / 1, 99ms), "00|0|00|00|099|01|01"},
           TCase{At(2024y / January / 1, 100ms), "00|0|00|00|100|01|01"},
           TCase{At(2024y / December / 31, 23h + 59min + 59s + 999ms), "23|23|59|59|999|31|12"},
           TCase{At(2024y / October / 10, 10h + 10min + 10s), "10|10|10|10|000|10|10"},
       }) {
    EXPECT_EQ(FormatDateTime("hh|h|nn|ss|zzz|dd|mm", C.Value), C.Text) << C.Text;
  }
}

TEST(FormatDateTime, DateTimeTextIsDayMonthYearAndTime) {
  EXPECT_EQ(DateTimeText(At(2024y / March / 5, 9h + 7min + 4s + 45ms)), "05.03.2024 09:07:04");
}

TEST_F(DateTimeInKyiv, UnixSecondsAndLocalTimeConvertBothWays) {
  struct TCase {
    int64_t Unix;
    TDateTime Local;
  };
  for (const TCase& C : {
           // 1711846800 is 01:00 UTC, the spring switch, shown as 04:00. One second earlier is
           // 02:59:59, so one second apart shows as an hour and a second apart. The autumn cases
           // stay outside the repeated hour, so both directions are exact.
           TCase{1705320000, At(2024y / January / 15, 14h)},  // 12:00 UTC, winter
           TCase{1719835200, At(2024y / July / 1, 15h)},      // 12:00 UTC, summer
           // 2024-03-31: 03:00 EET is followed by 04:00 EEST.
           TCase{1711846799, At(2024y / March / 31, 2h + 59min + 59s)},
           TCase{1711846800, At(2024y / March / 31, 4h)},
           TCase{1711850400, At(2024y / March / 31, 5h)},
           // 2024-10-27: 04:00 EEST is followed by 03:00 EET; the hour between is shown twice.
           TCase{1729987199, At(2024y / October / 27, 2h + 59min + 59s)},
           TCase{1729994400, At(2024y / October / 27, 4h)},
           TCase{1730005200, At(2024y / October / 27, 7h)},
       }) {
    EXPECT_EQ(UnixToLocal(C.Unix), C.Local) << C.Unix;
    EXPECT_EQ(LocalToUnix(C.Local), C.Unix) << C.Unix;
    // LocalToUnix drops milliseconds: adding 999 ms gives the same second.
    EXPECT_EQ(LocalToUnix(C.Local + 999ms), C.Unix) << C.Unix;
  }
}

TEST_F(DateTimeInKyiv, TheRepeatedHourOfAutumnShowsBothInstantsAlike) {
  // Summer and Winter are an hour apart, yet both read as 03:30 local.
  const int64_t Summer = 1729989000;  // 00:30 UTC, 03:30 EEST
  const int64_t Winter = Summer + 3600;
  EXPECT_EQ(UnixToLocal(Summer), At(2024y / October / 27, 3h + 30min));
  EXPECT_EQ(UnixToLocal(Winter), At(2024y / October / 27, 3h + 30min));
  // 03:30 local names two instants, so LocalToUnix may return either one.
  EXPECT_THAT(LocalToUnix(At(2024y / October / 27, 3h + 30min)), testing::AnyOf(Summer, Winter));
}

TEST(DateTimeSpans, TruncateTowardZero) {
  const TDateTime Base = At(2024y / March / 5, 12h);
  struct TCase {
    milliseconds Span;  // B - A
    int64_t Seconds;
    int64_t Minutes;
    int64_t Hours;
  };
  // Results truncate toward zero: a span of -(3 h 59 min 59.5 s) gives -3 hours, not -4, and -999
  // ms gives 0 seconds. Swapping the arguments negates the result.
  for (const TCase& C : {
           TCase{0ms, 0, 0, 0},
           TCase{999ms, 0, 0, 0},
           TCase{-999ms, 0, 0, 0},
           TCase{59s + 999ms, 59, 0, 0},
           TCase{-(59s + 999ms), -59, 0, 0},
           TCase{61s, 61, 1, 0},
           TCase{-61s, -61, -1, 0},
           TCase{-(3h + 59min + 59s + 500ms), -14399, -239, -3},
           TCase{2h, 7200, 120, 2},
           TCase{-48h, -172800, -2880, -48},
       }) {
    const TDateTime B = Base + C.Span;
    EXPECT_EQ(SecondsBetween(Base, B), C.Seconds) << C.Span.count();
    EXPECT_EQ(MinutesBetween(Base, B), C.Minutes) << C.Span.count();
    EXPECT_EQ(HoursBetween(Base, B), C.Hours) << C.Span.count();
    EXPECT_EQ(SecondsBetween(B, Base), -C.Seconds) << C.Span.count();
  }
}

TEST(IsZeroDate, OnlyTheZeroValueIsNoDate) {
  // Only the default-constructed value is no date; one millisecond either side of it is a date.
  EXPECT_TRUE(IsZeroDate(TDateTime{}));
  EXPECT_FALSE(IsZeroDate(TDateTime{} + 1ms));
  EXPECT_FALSE(IsZeroDate(TDateTime{} - 1ms));
  EXPECT_FALSE(IsZeroDate(At(2024y / March / 5, 0ms)));
}
