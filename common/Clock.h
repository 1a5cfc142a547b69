#pragma once
// The time as a program sees it. Everything time-bound (stamps, schedules, busy windows, the
// loops' one-second ticks, the shut-down phases) reads the process's clock, so tests replace it
// and move time on without waiting.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "common/DateTime.h"

namespace common {

// A stop request shared by a waiting loop and whoever ends it. Safe for concurrent use.
class TStopSignal {
public:
  void Request();
  bool Requested() const;
  // Waits at most ADuration of real time; true when the stop was requested.
  bool WaitFor(std::chrono::milliseconds ADuration) const;

private:
  mutable std::mutex FLock;
  mutable std::condition_variable FChanged;
  bool FRequested = false;
};

class TClock {
public:
  virtual ~TClock() = default;
  virtual std::chrono::system_clock::time_point SystemNow() const = 0;
  // Waits ADuration of this clock's time; false (at once, or as soon as it happens) when AStop
  // is requested. Safe to call from many threads.
  virtual bool Sleep(std::chrono::milliseconds ADuration, const TStopSignal* AStop = nullptr) = 0;

  // Local wall-clock time with milliseconds.
  TDateTime Now() const;
  int64_t NowUnix() const;
};

// The machine's clock.
class TSystemClock final : public TClock {
public:
  std::chrono::system_clock::time_point SystemNow() const override;
  bool Sleep(std::chrono::milliseconds ADuration, const TStopSignal* AStop = nullptr) override;
};

}  // namespace common
