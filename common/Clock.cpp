/*
 * Implements the stop signal as a flag guarded by a mutex and paired with a condition variable,
 * and gives the machine's clock its reading and its sleep.
 */
#include "common/Clock.h"

#include <thread>

namespace common {

using namespace std::chrono;

void TStopSignal::Request() {
  {
    std::lock_guard Guard(FLock);
    FRequested = true;
  }
  // The flag is set under the lock, so a waiter's predicate sees it. The notification then wakes
  // every WaitFor at once rather than at its timeout.
  FChanged.notify_all();
}

bool TStopSignal::Requested() const {
  std::lock_guard Guard(FLock);
  return FRequested;
}

bool TStopSignal::WaitFor(milliseconds ADuration) const {
  std::unique_lock Guard(FLock);
  return FChanged.wait_for(Guard, ADuration, [this] { return FRequested; });
}

TDateTime TClock::Now() const {
  const int64_t Ms = duration_cast<milliseconds>(SystemNow().time_since_epoch()).count();
  // The milliseconds are split off so the local conversion sees whole seconds; for example, 5123
  // ms becomes UnixToLocal(5) plus 123 ms.
  return UnixToLocal(Ms / 1000) + milliseconds(Ms % 1000);
}

int64_t TClock::NowUnix() const { return duration_cast<seconds>(SystemNow().time_since_epoch()).count(); }

system_clock::time_point TSystemClock::SystemNow() const { return system_clock::now(); }

bool TSystemClock::Sleep(milliseconds ADuration, const TStopSignal* AStop) {
  if (!AStop) {
    std::this_thread::sleep_for(ADuration);
    return true;
  }
  // WaitFor returns true on a stop, so it is negated: Sleep returns false when stopped.
  return !AStop->WaitFor(ADuration);
}

}  // namespace common
