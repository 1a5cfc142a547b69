/*
 * Sets and reads a terminal's bit rate through the kernel's termios2 interface, whose BOTHER flag
 * allows any bits-per-second value.
 */
#include "platform/serial/src/LineSpeed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace platform {

// Reads the current settings first so that only the speed fields change.
int SetLineSpeed(int AHandle, std::uint32_t ABitsPerSecond) {
  termios2 Settings{};
  if (ioctl(AHandle, TCGETS2, &Settings) != 0) return errno;
  // Clears the output speed code and the input speed code, which sits IBSHIFT bits higher, so that
  // stale table codes do not override the plain numbers.
  Settings.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  // BOTHER, for output and for input, makes the kernel take c_ospeed and c_ispeed as plain bits
  // per second; both are set to the same rate.
  Settings.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  Settings.c_ispeed = ABitsPerSecond;
  Settings.c_ospeed = ABitsPerSecond;
  if (ioctl(AHandle, TCSETS2, &Settings) != 0) return errno;
  return 0;
}

// Only the output speed is reported; on any failure ABitsPerSecond is left as it was.
int GetLineSpeed(int AHandle, std::uint32_t& ABitsPerSecond) {
  termios2 Settings{};
  if (ioctl(AHandle, TCGETS2, &Settings) != 0) return errno;
  ABitsPerSecond = Settings.c_ospeed;
  return 0;
}

}  // namespace platform
