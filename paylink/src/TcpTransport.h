/*
 * Declares the TCP transport, which keeps the address and port set through SetParam and a socket
 * descriptor that starts at -1. The destructor calls Close, and copying is deleted so no two
 * objects share one descriptor.
 */
#pragma once
// TCP transport: one stream connection to the terminal's address and port.

#include "paylink/src/Transport.h"

namespace paylink {

class comm_tcp final : public comm_transport {
 public:
  comm_tcp() = default;
  ~comm_tcp() override { Close(); }
  comm_tcp(const comm_tcp&) = delete;
  comm_tcp& operator=(const comm_tcp&) = delete;

  void SetParam(std::string_view AName, std::string AValue) override;
  void Attach(std::unique_ptr<comm_transport> ALower) override;
  void Open() override;
  void Send(std::span<const std::uint8_t> ABytes) override;
  bool Receive(x_buffer& AInto, std::chrono::milliseconds AWait) override;
  void Close() override;

 private:
  std::string FAddress;
  std::string FPort;
  int FSocket = -1;
};

}  // namespace paylink
