#pragma once
// The per-user folders that stand in for the Windows application data folders: the XDG base
// directory variables, each with its default under the home folder when unset or empty.

#include <filesystem>

namespace platform {

// $XDG_DATA_HOME, else ~/.local/share: the machine-wide application data folder.
std::filesystem::path XdgDataHome();
// $XDG_STATE_HOME, else ~/.local/state: where the programs' logs go.
std::filesystem::path XdgStateHome();

}  // namespace platform
