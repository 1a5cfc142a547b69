#pragma once
// Starting another program that lives on its own, as a program started from the desktop would.

#include <filesystem>

namespace platform {

// Starts AProgram without arguments in a session of its own, with standard input, output and
// error on /dev/null, no other descriptor of this process, an empty signal mask and every signal
// at its default action. It is not a child of this process: nothing is left to wait for. Returns
// once the program runs; raises std::system_error with the reason when it cannot be started
// (missing, not executable, not a program). Safe from any thread.
void StartDetached(const std::filesystem::path& AProgram);

}  // namespace platform
