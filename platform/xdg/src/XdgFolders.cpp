#include "platform/XdgFolders.h"

#include <cstdlib>

namespace platform {

namespace {

const char* Variable(const char* AName) {
  const char* Value = std::getenv(AName);
  return Value && *Value ? Value : nullptr;
}

std::filesystem::path XdgFolder(const char* AVariable, const char* AFallbackUnderHome) {
  if (const char* Value = Variable(AVariable)) return Value;
  const char* Home = Variable("HOME");
  return std::filesystem::path(Home ? Home : ".") / AFallbackUnderHome;
}

}  // namespace

std::filesystem::path XdgDataHome() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

std::filesystem::path XdgStateHome() { return XdgFolder("XDG_STATE_HOME", ".local/state"); }

std::filesystem::path XdgConfigHome() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }

std::filesystem::path XdgRuntimeDir() {
  if (const char* Value = Variable("XDG_RUNTIME_DIR")) return Value;
  return std::filesystem::temp_directory_path();
}

}  // namespace platform
