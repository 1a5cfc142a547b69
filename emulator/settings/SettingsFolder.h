#pragma once
// The settings folder made ready at start, with a window or without: created, and given the
// machine-wide config.ini when the user has none of their own yet.
#include <filesystem>
#include <optional>
#include <string>

namespace quedrin {

// $XDG_DATA_HOME/Quedrin: the folder whose config.ini every new user of the machine starts with.
std::filesystem::path AllUsersSettingsFolder();

// Creates AFolder (with its parents) and, when AFolder holds no config.ini but AAllUsersFolder
// does, copies that file over. Returns the message to show when the folder cannot be created:
// "Не вдалося створити папку \"<folder>\"". A copy that fails leaves the user with the defaults
// and is logged as a warning. Never raises.
std::optional<std::string> PrepareSettingsFolder(const std::filesystem::path& AFolder,
                                                 const std::filesystem::path& AAllUsersFolder);

}  // namespace quedrin
