/*
 * Builds the status lines of one register from the store and settings at call time. They start
 * with a header stamped with the current time, followed by the shift, mode and reserved-number
 * sections, each set off by an empty line.
 */
#include "connector/shell/RegisterStatus.h"

#include "common/DateTime.h"
#include "common/ProcessContext.h"
#include "connector/store/TDBConnect.h"
#include "connector/store/TParam.h"

namespace rivonex::shell {

using namespace common;
namespace TDBConnect = store::TDBConnect;
namespace TParam = store::TParam;

namespace {

// A time with how long ago it was, in whole minutes shown as hours and minutes.
std::string TimeAndAge(TDateTime ATime) {
  // Age in whole minutes split into hours and minutes: 135 minutes gives "02 годин 15 хвилин";
  // hours above 99 show all their digits.
  const int64_t Minutes = MinutesBetween(ATime, Now());
  const auto TwoDigits = [](int64_t AValue) { return (AValue < 10 ? "0" : "") + std::to_string(AValue); };
  return DateTimeText(ATime) + " (" + TwoDigits(Minutes / 60) + " годин " + TwoDigits(Minutes % 60) + " хвилин)";
}

}  // namespace

std::vector<std::string> RegisterStatusLines(const std::string& AFPNum) {
  std::vector<std::string> Lines{"ПРРО " + AFPNum + " дані на " + DateTimeText(Now()), ""};
  // Filled by the lookup and read only when the lookup reports an open shift.
  TDateTime FirstOperation{};
  Lines.push_back(TDBConnect::GetFirstLastCheckForCurrrentSession(true, AFPNum, FirstOperation)
                      ? "Зміна відкрита:  " + TimeAndAge(FirstOperation)
                      : "Зміна закрита");
  Lines.emplace_back();
  const std::optional<TDateTime> Start = TParam::GetStartOfflineSession(AFPNum);
  const int Pending = TDBConnect::GetCountOffChecks(AFPNum);
  // Either a recorded offline start or any pending offline check means offline mode; the start
  // line appears only when a start is recorded.
  if (Start || Pending > 0) {
    Lines.emplace_back("Режим: ОФЛАЙН");
    if (Start) Lines.push_back("Початок офлайн режиму: " + TimeAndAge(*Start));
    Lines.push_back("К-ть офлайн чеків: " + std::to_string(Pending));
  } else {
    Lines.emplace_back("Режим: ОНЛАЙН");
  }
  Lines.emplace_back();
  Lines.push_back("К-ть резервних номерів: " + std::to_string(TDBConnect::GetCountOffId(AFPNum)));
  return Lines;
}

}  // namespace rivonex::shell
