// The three exports of libkalmexax.so.
#include "kalmexax/TerminalControl.h"
#include "platform/ComponentExports.h"

namespace {

// The only class entry: its factory lambda builds a new TTerminalControl on each call, owned by
// the returned unique_ptr.
const platform::TComponentClass kClasses[] = {{"KalmexAx.TerminalControl", "KalmexAx.TerminalControl.1",
                                               "CTerminalControl",
                                               [] { return std::make_unique<kalmexax::TTerminalControl>(); }}};

}  // namespace

// kClasses is named here, so its definition must stay above this line.
PLATFORM_COMPONENT_LIBRARY(kClasses)
