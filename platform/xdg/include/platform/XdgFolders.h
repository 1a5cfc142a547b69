#pragma once
// The per-user folders that stand in for the Windows application data folders: the XDG base
// directory variables, each with its default when unset or empty.

#include <filesystem>

namespace platform {

// $XDG_DATA_HOME, else ~/.local/share: the machine-wide application data folder.
std::filesystem::path XdgDataHome();
// $XDG_STATE_HOME, else ~/.local/state: where the programs' logs go.
std::filesystem::path XdgStateHome();
// $XDG_CONFIG_HOME, else ~/.config: the user's settings, autostart entries and registry.ini.
std::filesystem::path XdgConfigHome();
// $XDG_RUNTIME_DIR, else the system's temporary folder: lock files that live with the session.
std::filesystem::path XdgRuntimeDir();

}  // namespace platform
