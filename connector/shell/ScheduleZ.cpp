/*
 * Checks the schedule time the operator typed and builds the schedule item's text. The stored form
 * is "h:mm", with no leading zero on the hour.
 */
#include "connector/shell/ScheduleZ.h"

namespace rivonex::shell {

namespace {

// A whole number written with digits only (no sign, no blanks).
std::optional<int> Digits(const std::string& AText) {
  // One or two digits only, so the value never exceeds 99; ScheduleTime does the range checks.
  if (AText.empty() || AText.size() > 2) return std::nullopt;
  int Value = 0;
  for (const char C : AText) {
    if (C < '0' || C > '9') return std::nullopt;
    Value = Value * 10 + (C - '0');
  }
  return Value;
}

}  // namespace

std::optional<std::string> ScheduleTime(const std::string& AAnswer) {
  const size_t Colon = AAnswer.find(':');
  // The answer splits at its first colon within five characters: "22:15" gives 22 and 15, and
  // "07:5" gives "7:05". "24:00" fails the hour range, and in "1:2:3" the minute part "2:3" is not
  // digits.
  if (Colon == std::string::npos || AAnswer.size() > 5) return std::nullopt;
  const std::optional<int> Hour = Digits(AAnswer.substr(0, Colon));
  const std::optional<int> Minute = Digits(AAnswer.substr(Colon + 1));
  if (!Hour || !Minute || *Hour > 23 || *Minute > 59) return std::nullopt;
  return std::to_string(*Hour) + (*Minute < 10 ? ":0" : ":") + std::to_string(*Minute);
}

std::string ScheduleItemText(const std::string& AStoredTime) {
  return "Налаштувати Z-звіт по рокзладу" + (AStoredTime.empty() ? std::string(" (ВІДКЛ.)") : " (Вкл. " + AStoredTime + ")");
}

}  // namespace rivonex::shell
