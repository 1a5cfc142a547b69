#pragma once
// The names under which the three programs find each other: their lock names and show channel
// names. Every program builds them here, so the same user and program always give the same name.

#include <string>
#include <string_view>

namespace platform {

// Each program's own word: its autostart entry, its show channel and its settings folder.
inline constexpr std::string_view kRivonexWord = "Rivonex";
inline constexpr std::string_view kTolvaneWord = "Tolvane";
inline constexpr std::string_view kQuedrinWord = "Quedrin";

// The login name of the process's effective user as the names carry it: its first 15 characters
// (names were read into a buffer of 16 characters). When the system knows no name for the user,
// the user id in decimal digits stands in. Safe from any thread.
std::string UserNameForNames();
// The same rule applied to a given login name: at most its first 15 characters, counted as UTF-8
// code points so that no character is split.
std::string ShortenedUserName(std::string_view ALoginName);

// Single-instance lock names; AExe is the program file's name without folder and extension.
// Rivonex: one copy per local API port.
std::string RivonexLockName(std::string_view AExe, int ALocalPort);
// Tolvane: one copy per user and instance number (0..9).
std::string TolvaneLockName(std::string_view AExe, int AInstance);
// Quedrin: one copy per user.
std::string QuedrinLockName(std::string_view AExe);

// The show channel of a program: its word followed by the user. It carries no instance number,
// so every Tolvane of one user listens on the same channel.
std::string ShowChannelName(std::string_view AProgramWord);
std::string TolvaneChannelName();
std::string QuedrinChannelName();

}  // namespace platform
