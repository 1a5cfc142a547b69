#include "platform/XdgFolders.h"

#include <cstdlib>

namespace platform {

namespace {

std::filesystem::path XdgFolder(const char* AVariable, const char* AFallbackUnderHome) {
  if (const char* Value = std::getenv(AVariable); Value && *Value) return Value;
  const char* Home = std::getenv("HOME");
  return std::filesystem::path(Home && *Home ? Home : ".") / AFallbackUnderHome;
}

}  // namespace

std::filesystem::path XdgDataHome() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

std::filesystem::path XdgStateHome() { return XdgFolder("XDG_STATE_HOME", ".local/state"); }

}  // namespace platform
