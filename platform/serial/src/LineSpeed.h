#pragma once
// Bit rate of a terminal device in plain bits per second (any value, not only the standard table).
// Kept apart from <termios.h> users: the kernel's termios2 header clashes with it.

#include <cstdint>

namespace platform {

// Return 0 on success, else the errno value.
int SetLineSpeed(int AHandle, std::uint32_t ABitsPerSecond);
int GetLineSpeed(int AHandle, std::uint32_t& ABitsPerSecond);

}  // namespace platform
