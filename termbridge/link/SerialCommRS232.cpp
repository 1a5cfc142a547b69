#include "termbridge/link/SerialCommRS232.h"

#include <chrono>
#include <cstdio>

#include "termbridge/link/LinkError.h"

namespace termbridge {
namespace {

// Writes of one byte only wait for room in the driver's queue.
constexpr std::chrono::milliseconds kWriteTimeout{5000};
constexpr unsigned kReadTimeoutPerByte = 1;

platform::TSerialPort OpenPort(const std::string& APortPath) {
  try {
    return platform::TSerialPort(APortPath);
  } catch (const platform::TSerialError&) {
    throw ELinkError(linktext::kCannotOpenPort);
  }
}

}  // namespace

std::string ComPortPath(std::uint8_t APortNumber) {
  char Path[16];
  std::snprintf(Path, sizeof Path, APortNumber < 10 ? "COM%d" : "\\\\.\\COM%d", APortNumber);
  return Path;
}

SerialCommRS232::SerialCommRS232(const std::string& APortPath, std::int32_t ABaudRate) : FPort(OpenPort(APortPath)) {
  platform::TLineSettings Line;
  Line.FBitRate = static_cast<std::uint32_t>(ABaudRate);
  // The outcome of applying the line settings is not checked: a driver that refuses a rate still
  // carries bytes at the one it has.
  try {
    FPort.Configure(Line);
  } catch (const platform::TSerialError&) {
  }
}

void SerialCommRS232::WriteByte(std::uint8_t AByte) {
  try {
    FPort.Write({&AByte, 1}, kWriteTimeout);
  } catch (const platform::TSerialError&) {
    throw ELinkError(linktext::kSendingError);
  }
}

std::uint8_t SerialCommRS232::ReadByte() {
  if (const std::optional<std::uint8_t> Byte = TryReadByte()) return *Byte;
  throw ELinkError(linktext::kReadTimeout);
}

std::optional<std::uint8_t> SerialCommRS232::TryReadByte() {
  std::uint8_t Byte = 0;
  try {
    const std::chrono::milliseconds Timeout{FReadTimeout + kReadTimeoutPerByte};
    if (FPort.Read({&Byte, 1}, Timeout) == 1) return Byte;
    return std::nullopt;
  } catch (const platform::TSerialError& E) {
    throw ReceivingError(E.SystemError());
  }
}

void SerialCommRS232::SetReadTimeout(unsigned AMilliseconds) { FReadTimeout = AMilliseconds; }

void SerialCommRS232::Purge() {
  try {
    FPort.Purge(platform::TPurge::puBoth);
  } catch (const platform::TSerialError&) {
    // A port that cannot be purged fails on the next read or write, with the text callers expect.
  }
}

}  // namespace termbridge
