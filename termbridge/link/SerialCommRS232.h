#pragma once
// The transport over a serial port ("COMn", "\\.\COMn" or a device path): 8N1 at the given bit
// rate without flow control.
#include <cstdint>
#include <string>

#include "platform/SerialPort.h"
#include "termbridge/link/Communication.h"

namespace termbridge {

class SerialCommRS232 : public ICommunication {
 public:
  // Raises linktext::kCannotOpenPort when the port cannot be opened.
  SerialCommRS232(const std::string& APortPath, std::int32_t ABaudRate);

  void WriteByte(std::uint8_t AByte) override;
  // A failing read (EIO once the device went away) raises "Receiving error RES = <errno> ".
  std::uint8_t ReadByte() override;
  std::optional<std::uint8_t> TryReadByte() override;
  // A read waits the given milliseconds plus 1 ms for the byte it asks for.
  void SetReadTimeout(unsigned AMilliseconds) override;
  // Discards what the driver holds in both directions.
  void Purge() override;

 private:
  platform::TSerialPort FPort;
  unsigned FReadTimeout = 0;
};

}  // namespace termbridge
