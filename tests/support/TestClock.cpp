/*
 * A manual clock: time moves only through Set, Advance and Tick, and Sleep blocks until the stored
 * time reaches its deadline. All state is guarded by FLock. FChanged is notified whenever the time
 * changes and whenever a sleeper enters or leaves. This lets WaitForSleepers see threads park, and
 * Tick advances only once the expected loops are asleep again.
 */
#include "tests/support/TestClock.h"

#include <stdexcept>

namespace testsupport {

using namespace std::chrono;

TTestClock::TTestClock(system_clock::time_point AStart) : FNow(AStart) {}

system_clock::time_point TTestClock::SystemNow() const {
  std::lock_guard Guard(FLock);
  return FNow;
}

bool TTestClock::Sleep(milliseconds ADuration, const common::TStopSignal* AStop) {
  std::unique_lock Guard(FLock);
  const auto Deadline = FNow + ADuration;
  // The deadline is registered before waiting, so WaitForSleepers counts this thread. Equal
  // deadlines get separate entries, and erase removes only this one.
  const auto Entry = FSleepers.emplace(Deadline, 0);
  FChanged.notify_all();
  bool Stopped = false;
  // A stop request does not notify this clock, so it is polled.
  while (FNow < Deadline && !(Stopped = AStop && AStop->Requested())) FChanged.wait_for(Guard, milliseconds(2));
  FSleepers.erase(Entry);
  FChanged.notify_all();
  return !Stopped;
}

void TTestClock::Set(system_clock::time_point ATime) {
  {
    std::lock_guard Guard(FLock);
    FNow = ATime;
  }
  FChanged.notify_all();
}

void TTestClock::Advance(milliseconds AStep) {
  {
    std::lock_guard Guard(FLock);
    FNow += AStep;
  }
  FChanged.notify_all();
}

size_t TTestClock::SleepersAheadLocked(milliseconds AAhead) const {
  size_t Count = 0;
  for (auto It = FSleepers.lower_bound(FNow + AAhead); It != FSleepers.end(); ++It) ++Count;
  return Count;
}

bool TTestClock::WaitForSleepers(size_t ACount, milliseconds AAhead, milliseconds ATimeout) {
  std::unique_lock Guard(FLock);
  return FChanged.wait_for(Guard, ATimeout, [&] { return SleepersAheadLocked(AAhead) >= ACount; });
}

void TTestClock::Tick(int ATimes, size_t ALoops) {
  for (int I = 0; I < ATimes; ++I) {
    if (!WaitForSleepers(ALoops)) throw std::runtime_error("the loops did not come back to sleep");
    Advance(seconds(1));
  }
}

}  // namespace testsupport
