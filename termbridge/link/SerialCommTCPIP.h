#pragma once
// The transport over TCP: a blocking connection to a dotted IPv4 address (no name lookup). Starting
// a sockets library has no counterpart here, so "Eth init error" never occurs.
#include <string>

#include "termbridge/link/Communication.h"

namespace termbridge {

class SerialCommTCPIP_native : public ICommunication {
 public:
  // APort is a decimal number. Raises linktext::kCannotConnect when the address is not a dotted
  // IPv4 address or the connect fails.
  SerialCommTCPIP_native(const std::string& AAddress, const std::string& APort);
  ~SerialCommTCPIP_native() override;
  SerialCommTCPIP_native(const SerialCommTCPIP_native&) = delete;
  SerialCommTCPIP_native& operator=(const SerialCommTCPIP_native&) = delete;

  // A connection the peer reset or aborted raises linktext::kConnectionClosed and is closed from
  // then on: every later operation raises the same text.
  void WriteByte(std::uint8_t AByte) override;
  // The peer closing the connection raises "Receiving error RES = 0 ".
  std::uint8_t ReadByte() override;
  std::optional<std::uint8_t> TryReadByte() override;
  void SetReadTimeout(unsigned AMilliseconds) override;
  // A stream has no frame boundaries to restore: discards nothing.
  void Purge() override;

 private:
  int OpenSocket() const;
  void Close() noexcept;

  int FSocket = -1;
};

}  // namespace termbridge
