#pragma once
// Autorun: the XDG autostart entry XdgConfigHome()/autostart/<ProgramWord>.desktop whose Exec is
// the program's path, in place of the program's Run value in the user's registry.

#include <filesystem>
#include <string_view>

namespace platform {

// On: writes the entry that starts AProgramPath at login (creating the folder), replacing the
// file whole so that a session never reads half of it. Off: removes the entry (none is fine).
// Raises std::filesystem::filesystem_error or std::runtime_error when that fails.
void SetAutorun(std::string_view AProgramWord, const std::filesystem::path& AProgramPath, bool AOn);

// True when the entry exists and its Exec is a single non-empty argument equal to AProgramPath
// byte for byte (after the entry's quoting and escapes are undone): an entry that starts another
// copy of the program, or passes it arguments, is not this copy's. Never raises.
bool CheckAutorun(std::string_view AProgramWord, const std::filesystem::path& AProgramPath);

}  // namespace platform
