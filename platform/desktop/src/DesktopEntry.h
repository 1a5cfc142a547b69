#pragma once
// The parts of the desktop entry format that autostart entries need: a value of the group
// [Desktop Entry], and the Exec value's quoting, field codes and string escapes.

#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::desktopentry {

// The Exec value, as written in the file, of a command that is AProgram alone.
std::string ExecValue(std::string_view AProgram);

// The arguments of an Exec value as written in the file (the program first); nothing when its
// quoting is broken.
std::optional<std::vector<std::string>> ExecArguments(std::string_view AValue);

// The value of AKey in the group [Desktop Entry] as written, without the blanks around it.
std::optional<std::string> EntryValue(std::istream& AEntry, std::string_view AKey);

}  // namespace platform::desktopentry
