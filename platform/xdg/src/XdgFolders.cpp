/*
 * Resolves the XDG base folders from the environment and treats an empty variable the same as an
 * unset one. The home-relative defaults are joined to HOME, or to "." when HOME is unset or empty,
 * which gives a relative path such as ./.config.
 */
#include "platform/XdgFolders.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace platform {

namespace {

const char* Variable(const char* AName) {
  const char* Value = std::getenv(AName);
  // Returns null for an empty value as well as a missing one, so every caller falls back the same
  // way in both cases.
  return Value && *Value ? Value : nullptr;
}

std::filesystem::path XdgFolder(const char* AVariable, const char* AFallbackUnderHome) {
  if (const char* Value = Variable(AVariable)) return Value;
  const char* Home = Variable("HOME");
  return std::filesystem::path(Home ? Home : ".") / AFallbackUnderHome;
}

}  // namespace

std::filesystem::path XdgDataHome() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

std::vector<std::filesystem::path> XdgDataDirs() {
  const std::string_view List = Variable("XDG_DATA_DIRS") ? Variable("XDG_DATA_DIRS") : "/usr/local/share:/usr/share";
  std::vector<std::filesystem::path> Folders;
  // Start may equal the size, so a segment after the last colon is still read. Empty segments are
  // skipped: ":/opt/a::" yields only /opt/a.
  for (std::size_t Start = 0; Start <= List.size();) {
    const std::size_t End = std::min(List.find(':', Start), List.size());
    if (End > Start) Folders.emplace_back(List.substr(Start, End - Start));
    Start = End + 1;
  }
  return Folders;
}

std::filesystem::path XdgStateHome() { return XdgFolder("XDG_STATE_HOME", ".local/state"); }

std::filesystem::path XdgConfigHome() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }

std::filesystem::path XdgRuntimeDir() {
  if (const char* Value = Variable("XDG_RUNTIME_DIR")) return Value;
  // On POSIX this honours TMPDIR.
  return std::filesystem::temp_directory_path();
}

}  // namespace platform
