#pragma once
// Serial port stand-in: a named port opened exclusively in raw mode.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

enum class TParity { paNone, paOdd, paEven };
enum class TStopBits { sbOne, sbTwo };
enum class TFlowControl { fcNone, fcHardware, fcSoftware };
enum class TPurge { puInput, puOutput, puBoth };

struct TLineSettings {
  std::uint32_t FBitRate = 9600;
  int FDataBits = 8;  // 5..8
  TParity FParity = TParity::paNone;
  TStopBits FStopBits = TStopBits::sbOne;
  TFlowControl FFlowControl = TFlowControl::fcNone;
};

struct TModemStatus {
  bool FCts = false;
  bool FDsr = false;
  bool FRing = false;
  bool FCarrier = false;
};

// A failed port operation; the text is the system's error text for ASystemError.
class TSerialError : public std::runtime_error {
 public:
  TSerialError(const std::string& AWhat, int ASystemError);
  int SystemError() const noexcept { return FSystemError; }

 private:
  int FSystemError;
};

// "COMn" or "\\.\COMn" -> $SERIAL_PORT_DIR/COMn when set, else /dev/ttyS<n-1>;
// a name containing '/' is a device path and is returned unchanged.
std::string SerialDevicePath(std::string_view AName);

class TSerialPort {
 public:
  // Opens the port for reading and writing, exclusively, in raw mode (9600 8N1, no flow control).
  explicit TSerialPort(std::string_view AName);
  ~TSerialPort();
  TSerialPort(TSerialPort&& AOther) noexcept;
  TSerialPort& operator=(TSerialPort&& AOther) noexcept;
  TSerialPort(const TSerialPort&) = delete;
  TSerialPort& operator=(const TSerialPort&) = delete;

  const std::string& Path() const noexcept { return FPath; }
  int Handle() const noexcept { return FHandle; }

  void Configure(const TLineSettings& ASettings);
  std::uint32_t BitRate() const;

  // Bytes queued for reading.
  std::size_t BytesWaiting() const;
  // Waits up to ATimeout for the first byte, then takes what is queued (at most AInto.size()).
  // Returns the number of bytes read, 0 when the time-out passed. Raises TSerialError (EIO) once
  // the port has gone away (device removed, far end of a pseudo-terminal closed).
  std::size_t Read(std::span<std::uint8_t> AInto, std::chrono::milliseconds ATimeout);
  // Writes every byte or throws when ATimeout passes first.
  void Write(std::span<const std::uint8_t> ABytes, std::chrono::milliseconds ATimeout);
  void Purge(TPurge AWhich);

  // Ports without modem lines (pseudo-terminals) ignore these and report no status.
  void SetDtr(bool AOn);
  void SetRts(bool AOn);
  std::optional<TModemStatus> ModemStatus() const;

 private:
  void Release() noexcept;
  void SetModemLine(int ALine, bool AOn);

  std::string FPath;
  int FHandle = -1;
};

}  // namespace platform
