/*
 * Declares the serial transport: dev_rs232 owns an open, configured port, and comm_rs232 adapts it
 * to comm_transport, creating it on Open and dropping it on Close.
 */
#pragma once
// Serial transport: the port opened at 19 200 baud, 8N1, no flow control, DTR and RTS on.

#include <optional>

#include "paylink/src/Transport.h"
#include "platform/SerialPort.h"

namespace paylink {

class dev_rs232 {
 public:
  explicit dev_rs232(const std::string& AName);
  void Send(std::span<const std::uint8_t> ABytes);
  bool Receive(x_buffer& AInto, std::chrono::milliseconds AWait);

 private:
  platform::TSerialPort FPort;
};

class comm_rs232 final : public comm_transport {
 public:
  void SetParam(std::string_view AName, std::string AValue) override;
  void Attach(std::unique_ptr<comm_transport> ALower) override;
  void Open() override;
  void Send(std::span<const std::uint8_t> ABytes) override;
  bool Receive(x_buffer& AInto, std::chrono::milliseconds AWait) override;
  void Close() override { FDevice.reset(); }

 private:
  dev_rs232& Device();
  std::string FName = "COM1";
  // Empty until Open and after Close; Send and Receive throw while it is empty.
  std::optional<dev_rs232> FDevice;
};

}  // namespace paylink
