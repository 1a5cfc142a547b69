#pragma once
// What a running program has exactly once: its clock and its log writer (each program's own
// context adds its store, engine and the like). main builds it and installs it with
// TContextScope; tests install their own with a test clock. Nothing else keeps process state.

#include <cstdint>

#include "common/Clock.h"
#include "common/DateTime.h"

namespace common {

class TLoggerThread;

class TProcessContext {
public:
  // ALog may be null: lines are then dropped.
  TProcessContext(TClock& AClock, TLoggerThread* ALog) : FClock(AClock), FLog(ALog) {}
  virtual ~TProcessContext() = default;
  TProcessContext(const TProcessContext&) = delete;
  TProcessContext& operator=(const TProcessContext&) = delete;

  TClock& Clock() const { return FClock; }
  TLoggerThread* Log() const { return FLog; }

private:
  TClock& FClock;
  TLoggerThread* FLog;
};

// Makes AContext the process's context for the scope's life, then restores the one before.
// Install before starting threads that read it and leave after joining them.
class TContextScope {
public:
  explicit TContextScope(TProcessContext& AContext);
  ~TContextScope();
  TContextScope(const TContextScope&) = delete;
  TContextScope& operator=(const TContextScope&) = delete;

private:
  TProcessContext* FPrevious;
};

// The installed context; without one, a context with the system clock and no log (tools and
// unit tests of the shared helpers).
TProcessContext& Process();

// The process clock's local time and Unix seconds.
TDateTime Now();
int64_t NowUnix();

}  // namespace common
