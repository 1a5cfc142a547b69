// The three exports of libkalmexax.so.
#include "kalmexax/TerminalControl.h"
#include "platform/ComponentExports.h"

namespace {

const platform::TComponentClass kClasses[] = {{"KalmexAx.TerminalControl", "KalmexAx.TerminalControl.1",
                                               "CTerminalControl",
                                               [] { return std::make_unique<kalmexax::TTerminalControl>(); }}};

}  // namespace

PLATFORM_COMPONENT_EXPORT platform::IDispatch* ComponentCreateObject(const char* AClassName) {
  return platform::CreateObjectOf(kClasses, AClassName);
}
PLATFORM_COMPONENT_EXPORT int ComponentRegisterServer(const char* ALibraryPath) {
  return platform::RegisterClasses(kClasses, ALibraryPath);
}
PLATFORM_COMPONENT_EXPORT int ComponentUnregisterServer(const char*) { return platform::UnregisterClasses(kClasses); }
