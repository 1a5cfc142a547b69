#pragma once
// The per-user folders that stand in for the Windows application data folders: the XDG base
// directory variables, each with its default when unset or empty.

#include <filesystem>
#include <vector>

namespace platform {

// $XDG_DATA_HOME, else ~/.local/share: the machine-wide application data folder.
std::filesystem::path XdgDataHome();
// $XDG_DATA_DIRS (folders separated by ":"), else /usr/local/share and /usr/share: the
// machine-wide data that packages install, read after the user's own.
std::vector<std::filesystem::path> XdgDataDirs();
// $XDG_STATE_HOME, else ~/.local/state: where the programs' logs go.
std::filesystem::path XdgStateHome();
// $XDG_CONFIG_HOME, else ~/.config: the user's settings, autostart entries and registry.ini.
std::filesystem::path XdgConfigHome();
// $XDG_RUNTIME_DIR, else the system's temporary folder: lock files that live with the session.
std::filesystem::path XdgRuntimeDir();

}  // namespace platform
