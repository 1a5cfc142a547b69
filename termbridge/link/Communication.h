#pragma once
// The byte transport under the frame layer. One thread at a time uses a transport; it is open from
// construction to destruction (there is no reopen). Every failure raises ELinkError.
#include <cstdint>
#include <optional>
#include <string>

namespace termbridge {

class ICommunication {
 public:
  virtual ~ICommunication() = default;  // closes the connection

  virtual void WriteByte(std::uint8_t AByte) = 0;
  // One byte that arrives within the read timeout; raises linktext::kReadTimeout when none came.
  virtual std::uint8_t ReadByte() = 0;
  // The byte when one came, nothing when none did; raises only on an error.
  virtual std::optional<std::uint8_t> TryReadByte() = 0;
  // Milliseconds for every following read.
  virtual void SetReadTimeout(unsigned AMilliseconds) = 0;
  // Prepares the line for a new frame.
  virtual void Purge() = 0;
};

// The port path of a port number: "COM9" for 1..9, "\\.\COM10" from 10 up.
std::string ComPortPath(std::uint8_t APortNumber);

}  // namespace termbridge
