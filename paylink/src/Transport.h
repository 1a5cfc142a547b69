#pragma once
// The final device of a link chain: moves bytes to and from the terminal.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "paylink/src/Buffer.h"

namespace paylink {

class comm_transport {
 public:
  virtual ~comm_transport() = default;
  // Parameters are set by name before opening.
  virtual void SetParam(std::string_view AName, std::string AValue) = 0;
  // A transport is always the final device; attaching another below it is refused.
  virtual void Attach(std::unique_ptr<comm_transport> ALower) = 0;
  virtual void Open() = 0;
  virtual void Send(std::span<const std::uint8_t> ABytes) = 0;
  // Waits up to AWait for bytes, then appends what is waiting; false when nothing came.
  virtual bool Receive(x_buffer& AInto, std::chrono::milliseconds AWait) = 0;
  virtual void Close() = 0;
};

// "host:port" (exactly one colon) gives TCP, anything else a serial port of that name.
std::unique_ptr<comm_transport> MakeTransport(std::string_view AAddress);

}  // namespace paylink
