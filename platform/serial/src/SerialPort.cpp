/*
 * Opens a serial device by a COM-style name or a device path, takes it for this process alone, and
 * sets it to raw mode. SerialDevicePath maps the name to a path. The constructor opens the device
 * non-blocking, adds a flock and TIOCEXCL, and applies the default TLineSettings through
 * Configure. Read and Write do their waiting with poll over the non-blocking handle. Modem-line
 * calls treat ENOTTY and EINVAL as a port without modem lines. Every failure throws TSerialError
 * with the errno value, and Release is the one place the handle is given up.
 */
#include "platform/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/serial/src/LineSpeed.h"

namespace platform {
namespace {

using TClock = std::chrono::steady_clock;

// [[noreturn]] lets callers put a check on one line with no return after it.
[[noreturn]] void Fail(const std::string& AWhat, int ASystemError) { throw TSerialError(AWhat, ASystemError); }

// Pseudo-terminals answer modem-line ioctls with one of these errors; SetModemLine then does
// nothing, and ModemStatus returns no status.
bool HasNoModemLines(int ASystemError) { return ASystemError == ENOTTY || ASystemError == EINVAL; }

// Clamping to 0..2^30 ms means a negative time-out polls without waiting and a huge one cannot
// overflow int; the result is never poll's -1, which would mean "wait forever". Example: -5ms
// becomes 0.
int PollTimeout(std::chrono::milliseconds ATimeout) {
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(ATimeout.count(), 0, 1 << 30));
}

// The port number of "COMn" / "\\.\COMn" (n >= 1), or 0 for any other name.
unsigned ComPortNumber(std::string_view AName) {
  if (AName.starts_with("\\\\.\\")) AName.remove_prefix(4);
  // After the prefix, "COM" plus one to four digits is 4 to 7 characters, so "COM1" to "COM9999"
  // can pass.
  if (AName.size() < 4 || AName.size() > 7) return 0;
  for (std::size_t I = 0; I < 3; ++I)
    if (std::toupper(static_cast<unsigned char>(AName[I])) != "COM"[I]) return 0;
  // Digits build the number in base ten, so "com12" gives 12. "COM0" gives 0, the same as a
  // rejected name, so port 0 is never accepted.
  unsigned Number = 0;
  for (char Digit : AName.substr(3)) {
    if (Digit < '0' || Digit > '9') return 0;
    Number = Number * 10 + static_cast<unsigned>(Digit - '0');
  }
  return Number;
}

}  // namespace

TSerialError::TSerialError(const std::string& AWhat, int ASystemError)
    : std::runtime_error(AWhat + ": " + std::strerror(ASystemError)), FSystemError(ASystemError) {}

std::string SerialDevicePath(std::string_view AName) {
  // Any name with a slash is taken as a device path without further checks.
  if (AName.find('/') != std::string_view::npos) return std::string(AName);
  const unsigned Number = ComPortNumber(AName);
  if (Number == 0) Fail("Not a serial port name '" + std::string(AName) + "'", ENOENT);
  // An empty SERIAL_PORT_DIR counts as unset.
  if (const char* Dir = std::getenv("SERIAL_PORT_DIR"); Dir != nullptr && *Dir != '\0')
    return std::string(Dir) + "/COM" + std::to_string(Number);
  // Port numbers start at 1 and ttyS devices at 0, so COM1 becomes /dev/ttyS0.
  return "/dev/ttyS" + std::to_string(Number - 1);
}

TSerialPort::TSerialPort(std::string_view AName) : FPath(SerialDevicePath(AName)) {
  // O_NONBLOCK keeps open from waiting for a carrier and makes read and write return at once,
  // which Read and Write rely on. O_NOCTTY stops the port from becoming the controlling terminal.
  FHandle = ::open(FPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (FHandle < 0) Fail("Can't open " + FPath, errno);
  // TIOCEXCL keeps other opens out (except privileged ones); the lock also covers those.
  if (::flock(FHandle, LOCK_EX | LOCK_NB) != 0) {
    // EWOULDBLOCK means another open handle already holds the lock; it is reported as EBUSY.
    const int Error = errno == EWOULDBLOCK ? EBUSY : errno;
    Release();
    Fail("Can't open " + FPath, Error);
  }
  if (::ioctl(FHandle, TIOCEXCL) != 0) {
    const int Error = errno;
    Release();
    Fail("Can't open " + FPath, Error);
  }
  // A constructor that throws gets no destructor call, so the handle is released here before the
  // error goes on.
  try {
    Configure(TLineSettings{});
  } catch (...) {
    Release();
    throw;
  }
}

TSerialPort::~TSerialPort() { Release(); }

// The moved-from object keeps -1, so its destructor's Release does nothing.
TSerialPort::TSerialPort(TSerialPort&& AOther) noexcept
    : FPath(std::move(AOther.FPath)), FHandle(std::exchange(AOther.FHandle, -1)) {}

TSerialPort& TSerialPort::operator=(TSerialPort&& AOther) noexcept {
  // Without this check, a self-move would close the very handle it meant to keep.
  if (this != &AOther) {
    Release();
    FPath = std::move(AOther.FPath);
    FHandle = std::exchange(AOther.FHandle, -1);
  }
  return *this;
}

// Clears exclusive mode before closing. Errors are ignored because this is noexcept, and setting
// -1 lets a second call return at once.
void TSerialPort::Release() noexcept {
  if (FHandle < 0) return;
  ::ioctl(FHandle, TIOCNXCL);
  ::close(FHandle);
  FHandle = -1;
}

// The settings are checked before the device is touched, so invalid settings leave the line
// unchanged.
void TSerialPort::Configure(const TLineSettings& ASettings) {
  // Indexed by FDataBits - 5, so 8 data bits selects CS8.
  static constexpr tcflag_t CSizes[] = {CS5, CS6, CS7, CS8};
  if (ASettings.FDataBits < 5 || ASettings.FDataBits > 8 || ASettings.FBitRate == 0)
    Fail("Can't set the line of " + FPath, EINVAL);
  termios Settings{};
  if (::tcgetattr(FHandle, &Settings) != 0) Fail("Can't get the line of " + FPath, errno);
  ::cfmakeraw(&Settings);
  Settings.c_iflag &= ~(IXON | IXOFF | IXANY);
  Settings.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  // CLOCAL ignores the modem control lines and CREAD enables the receiver.
  Settings.c_cflag |= CLOCAL | CREAD | CSizes[ASettings.FDataBits - 5];
  if (ASettings.FParity != TParity::paNone) Settings.c_cflag |= PARENB;
  // PARODD only has effect when PARENB is set just above; even parity is PARENB with PARODD left
  // cleared.
  if (ASettings.FParity == TParity::paOdd) Settings.c_cflag |= PARODD;
  if (ASettings.FStopBits == TStopBits::sbTwo) Settings.c_cflag |= CSTOPB;
  if (ASettings.FFlowControl == TFlowControl::fcHardware) Settings.c_cflag |= CRTSCTS;
  if (ASettings.FFlowControl == TFlowControl::fcSoftware) Settings.c_iflag |= IXON | IXOFF;
  // VMIN 0 and VTIME 0 make a read return at once with whatever is queued; waiting is left to
  // poll.
  Settings.c_cc[VMIN] = 0;
  Settings.c_cc[VTIME] = 0;
  if (::tcsetattr(FHandle, TCSANOW, &Settings) != 0) Fail("Can't set the line of " + FPath, errno);
  // The speed is set after tcsetattr. Otherwise tcsetattr would write back the speed that
  // tcgetattr read, undoing a rate outside the standard table.
  if (const int Error = SetLineSpeed(FHandle, ASettings.FBitRate); Error != 0)
    Fail("Can't set the bit rate of " + FPath, Error);
}

std::uint32_t TSerialPort::BitRate() const {
  std::uint32_t Rate = 0;
  if (const int Error = GetLineSpeed(FHandle, Rate); Error != 0) Fail("Can't get the bit rate of " + FPath, Error);
  return Rate;
}

// FIONREAD gives the number of received bytes not yet read.
std::size_t TSerialPort::BytesWaiting() const {
  int Count = 0;
  if (::ioctl(FHandle, FIONREAD, &Count) != 0) Fail("Can't query " + FPath, errno);
  return static_cast<std::size_t>(Count);
}

std::size_t TSerialPort::Read(std::span<std::uint8_t> AInto, std::chrono::milliseconds ATimeout) {
  // An empty buffer returns 0 at once, without waiting.
  if (AInto.empty()) return 0;
  pollfd Wait{FHandle, POLLIN, 0};
  const int Ready = ::poll(&Wait, 1, PollTimeout(ATimeout));
  if (Ready < 0) {
    // A signal during the wait is reported as a time-out (0), not as an error.
    if (errno == EINTR) return 0;
    Fail("Can't read " + FPath, errno);
  }
  if (Ready == 0) return 0;
  // A hung-up port (device removed, far end of a pseudo-terminal closed) polls readable and then
  // reads as end of file, which would otherwise pass for a time-out on every call.
  if ((Wait.revents & POLLIN) == 0 || (Wait.revents & (POLLHUP | POLLERR)) != 0) Fail("Can't read " + FPath, EIO);
  // With a byte ready, this takes up to AInto.size() of what is queued without waiting further;
  // EAGAIN or EINTR still count as nothing read.
  const ssize_t Count = ::read(FHandle, AInto.data(), AInto.size());
  if (Count < 0) {
    if (errno == EAGAIN || errno == EINTR) return 0;
    Fail("Can't read " + FPath, errno);
  }
  return static_cast<std::size_t>(Count);
}

void TSerialPort::Write(std::span<const std::uint8_t> ABytes, std::chrono::milliseconds ATimeout) {
  // One deadline covers the whole write, so each wait after a partial write gets only the time
  // left. Example: with 100ms and 60ms already spent, the next poll waits at most 40ms.
  const auto Deadline = TClock::now() + ATimeout;
  while (!ABytes.empty()) {
    const ssize_t Count = ::write(FHandle, ABytes.data(), ABytes.size());
    if (Count > 0) {
      ABytes = ABytes.subspan(static_cast<std::size_t>(Count));
      continue;
    }
    // A write of zero bytes, or one that fails with EAGAIN or EINTR, falls through to waiting for
    // room.
    if (Count < 0 && errno != EAGAIN && errno != EINTR) Fail("Can't write " + FPath, errno);
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - TClock::now());
    // On a time-out, bytes already written stay written. A zero time-out still makes one write
    // attempt before this check.
    if (Left.count() <= 0) Fail("Can't write " + FPath, ETIMEDOUT);
    pollfd Wait{FHandle, POLLOUT, 0};
    // Whether poll saw room or timed out, the loop tries the write again, and the deadline check
    // ends it.
    if (::poll(&Wait, 1, PollTimeout(Left)) < 0 && errno != EINTR) Fail("Can't write " + FPath, errno);
  }
}

void TSerialPort::Purge(TPurge AWhich) {
  // Indexed in the order of TPurge's values: input, output, both.
  static constexpr int Queues[] = {TCIFLUSH, TCOFLUSH, TCIOFLUSH};
  if (::tcflush(FHandle, Queues[static_cast<int>(AWhich)]) != 0) Fail("Can't purge " + FPath, errno);
}

void TSerialPort::SetModemLine(int ALine, bool AOn) {
  // TIOCMBIS sets and TIOCMBIC clears the bits given in ALine, so other modem lines keep their
  // state.
  if (::ioctl(FHandle, AOn ? TIOCMBIS : TIOCMBIC, &ALine) != 0 && !HasNoModemLines(errno))
    Fail("Can't set the modem lines of " + FPath, errno);
}

void TSerialPort::SetDtr(bool AOn) { SetModemLine(TIOCM_DTR, AOn); }
void TSerialPort::SetRts(bool AOn) { SetModemLine(TIOCM_RTS, AOn); }

std::optional<TModemStatus> TSerialPort::ModemStatus() const {
  int Lines = 0;
  if (::ioctl(FHandle, TIOCMGET, &Lines) != 0) {
    if (HasNoModemLines(errno)) return std::nullopt;
    Fail("Can't get the modem status of " + FPath, errno);
  }
  // Each field is true when its bit is set in the mask that TIOCMGET returned.
  return TModemStatus{(Lines & TIOCM_CTS) != 0, (Lines & TIOCM_DSR) != 0, (Lines & TIOCM_RI) != 0,
                      (Lines & TIOCM_CD) != 0};
}

}  // namespace platform
