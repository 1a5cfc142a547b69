/*
 * Keeps one atomic pointer to the installed context: TContextScope swaps a context in and restores
 * the previous one, and Process falls back to a static system-clock context without a log.
 */
#include "common/ProcessContext.h"

#include <atomic>

namespace common {

namespace {

TProcessContext& FallbackContext() {
  static TSystemClock Clock;
  static TProcessContext Context(Clock, nullptr);
  return Context;
}

// The one process-wide pointer: set and restored only by TContextScope.
std::atomic<TProcessContext*> GInstalled{nullptr};

}  // namespace

TContextScope::TContextScope(TProcessContext& AContext) : FPrevious(GInstalled.exchange(&AContext)) {}

// Nested scopes must end in the reverse order of their creation for each one to restore the right
// context.
TContextScope::~TContextScope() { GInstalled.store(FPrevious); }

TProcessContext& Process() {
  TProcessContext* Installed = GInstalled.load();
  return Installed ? *Installed : FallbackContext();
}

TDateTime Now() { return Process().Clock().Now(); }

int64_t NowUnix() { return Process().Clock().NowUnix(); }

}  // namespace common
