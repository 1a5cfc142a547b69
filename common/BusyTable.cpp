/*
 * Keeps each key's mark time in one map under a mutex; TryMark refuses a key marked within the
 * window and restamps a stale mark, and Unmark frees the key.
 */
#include "common/BusyTable.h"

namespace common {

bool TBusyTable::TryMark(const std::string& AKey, TDateTime ANow) {
  std::lock_guard Guard(FLock);
  auto [It, Inserted] = FMarks.try_emplace(AKey, ANow);
  if (!Inserted) {
    // A mark exactly the window's age or older counts as stale: with a 30 s window, a mark 29 s
    // old refuses the key and one 30 s old is overwritten with ANow.
    if (SecondsBetween(It->second, ANow) < FWindow.count()) return false;
    It->second = ANow;
  }
  return true;
}

void TBusyTable::Unmark(const std::string& AKey) {
  std::lock_guard Guard(FLock);
  FMarks.erase(AKey);
}

}  // namespace common
