#include "connector/shell/RegisterStatus.h"

#include <cstdio>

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
  const int64_t Minutes = MinutesBetween(ATime, Now());
  char Age[64];
  std::snprintf(Age, sizeof Age, "%2.2lld годин %2.2lld хвилин", static_cast<long long>(Minutes / 60),
                static_cast<long long>(Minutes % 60));
  return DateTimeText(ATime) + " (" + Age + ")";
}

}  // namespace

std::vector<std::string> RegisterStatusLines(const std::string& AFPNum) {
  std::vector<std::string> Lines{"ПРРО " + AFPNum + " дані на " + DateTimeText(Now()), ""};
  TDateTime FirstOperation{};
  Lines.push_back(TDBConnect::GetFirstLastCheckForCurrrentSession(true, AFPNum, FirstOperation)
                      ? "Зміна відкрита:  " + TimeAndAge(FirstOperation)
                      : "Зміна закрита");
  Lines.emplace_back();
  const std::optional<TDateTime> Start = TParam::GetStartOfflineSession(AFPNum);
  const int Pending = TDBConnect::GetCountOffChecks(AFPNum);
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
