#pragma once
// A clock that tests move by hand: time stands still until Advance() or Tick(), so schedules,
// busy windows and shut-down phases are tested without waiting.

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "common/Clock.h"

namespace testsupport {

class TTestClock final : public common::TClock {
public:
  explicit TTestClock(std::chrono::system_clock::time_point AStart = std::chrono::system_clock::now());

  std::chrono::system_clock::time_point SystemNow() const override;
  // Returns once the clock has been moved past the deadline (or at once for a stop request).
  bool Sleep(std::chrono::milliseconds ADuration, const common::TStopSignal* AStop = nullptr) override;

  void Set(std::chrono::system_clock::time_point ATime);
  void Advance(std::chrono::milliseconds AStep);
  // Waits (real time, at most ATimeout) until ACount threads sleep on this clock with their
  // deadline still ahead; false when that did not happen in time.
  // Only sleepers due at least AAhead from now count (a shut-down phase, not a loop's tick).
  bool WaitForSleepers(size_t ACount, std::chrono::milliseconds AAhead = std::chrono::milliseconds(1),
                       std::chrono::milliseconds ATimeout = std::chrono::seconds(20));
  // ATimes one-second steps; before each, waits until the ALoops looping threads sleep again, so
  // every loop sees every tick.
  void Tick(int ATimes, size_t ALoops);

private:
  size_t SleepersAheadLocked(std::chrono::milliseconds AAhead) const;

  mutable std::mutex FLock;
  std::condition_variable FChanged;
  std::chrono::system_clock::time_point FNow;
  std::multimap<std::chrono::system_clock::time_point, int> FSleepers;  // deadline -> unused
};

}  // namespace testsupport
