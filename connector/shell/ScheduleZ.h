#pragma once
// The scheduled Z report's time as the operator types it and as the scheduler compares it.

#include <optional>
#include <string>

namespace rivonex::shell {

// "h:mm" (hour without a leading zero) for an answer of at most five characters with an hour 0..23
// before its ":" and minutes 0..59 after it ("9:5" gives "9:05"); nothing for any other answer.
std::optional<std::string> ScheduleTime(const std::string& AAnswer);

// The operation list's item for the register's schedule: "Налаштувати Z-звіт по рокзладу" and
// " (Вкл. " + time + ")" or " (ВІДКЛ.)".
std::string ScheduleItemText(const std::string& AStoredTime);

}  // namespace rivonex::shell
