/*
 * Gates automatic update ticks by the planner's day and hour settings.
 */
#include "connector/update/UpdatePlanner.h"

#include "connector/store/TParam.h"

namespace rivonex::update {

namespace TParam = store::TParam;

bool UpdateTickAllowed(common::TDateTime ANow) {
  if (!TParam::GetAutoUpdatePlanner()) return true;
  const auto Day = std::chrono::floor<std::chrono::days>(ANow);
  const std::chrono::weekday Weekday{Day};
  if (TParam::GetAutoUpdateOnlyWorkDay() && (Weekday == std::chrono::Saturday || Weekday == std::chrono::Sunday))
    return false;
  const int Hour = static_cast<int>(std::chrono::floor<std::chrono::hours>(ANow - Day).count());
  // The window is half-open on whole hours: with From 10 and To 11, 10:59 passes and 11:00 does
  // not; when From is not below To, no hour passes.
  return Hour >= TParam::GetAutoUpdateFrom() && Hour < TParam::GetAutoUpdateTo();
}

}  // namespace rivonex::update
