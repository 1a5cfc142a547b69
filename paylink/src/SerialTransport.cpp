/*
 * Wraps a platform serial port as a comm_transport at 19200 baud. dev_rs232 opens and configures
 * the port in its constructor; comm_rs232 holds the port name, creates the device on Open and
 * forwards Send and Receive to it. Platform errors are rethrown as x_comm_exception carrying their
 * system error code.
 */
#include "paylink/src/SerialTransport.h"

#include <array>

#include "paylink/src/Exceptions.h"

namespace paylink {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t LinkBitRate = 19200;

platform::TSerialPort OpenPort(const std::string& AName) {
  try {
    return platform::TSerialPort(AName);
  } catch (const platform::TSerialError& AError) {
    throw x_comm_exception(AError.what(), "dev_rs232::open", AError.SystemError());
  }
}

}  // namespace

dev_rs232::dev_rs232(const std::string& AName) : FPort(OpenPort(AName)) {
  try {
    platform::TLineSettings Settings;
    Settings.FBitRate = LinkBitRate;
    FPort.Configure(Settings);
    FPort.SetDtr(true);
    FPort.SetRts(true);
    // Discards anything pending in both directions before the link starts.
    FPort.Purge(platform::TPurge::puBoth);
  } catch (const platform::TSerialError& AError) {
    throw x_comm_exception("Can't set port parameters", "dev_rs232::init", AError.SystemError());
  }
}

// A 100-byte frame gets 1200 ms.
void dev_rs232::Send(std::span<const std::uint8_t> ABytes) {
  try {
    // 2 ms per byte plus a second, as the port's write time-out.
    FPort.Write(ABytes, 1000ms + 2ms * static_cast<long>(ABytes.size()));
  } catch (const platform::TSerialError& AError) {
    throw x_comm_exception("Port write error", "dev_rs232::send", AError.SystemError());
  }
}

bool dev_rs232::Receive(x_buffer& AInto, std::chrono::milliseconds AWait) {
  try {
    std::array<std::uint8_t, 4096> Chunk{};
    // At most 4096 bytes per call; the result says whether any byte arrived within AWait.
    const std::size_t Count = FPort.Read(Chunk, AWait);
    AInto.insert(AInto.end(), Chunk.begin(), Chunk.begin() + static_cast<std::ptrdiff_t>(Count));
    return Count > 0;
  } catch (const platform::TSerialError& AError) {
    throw x_comm_exception("Port read error", "dev_rs232::receive", AError.SystemError());
  }
}

void comm_rs232::SetParam(std::string_view AName, std::string AValue) {
  if (AName != "name") throw x_comm_exception("Unknown parameter " + std::string(AName), "comm_rs232::set_param");
  FName = std::move(AValue);
}

// The serial port is a bottom layer, so attaching a lower transport always fails.
void comm_rs232::Attach(std::unique_ptr<comm_transport>) {
  throw x_comm_exception("Wrong script: RS232 must be final device", "comm_rs232::attach");
}

// emplace destroys an already open device before opening the port again.
void comm_rs232::Open() { FDevice.emplace(FName); }

dev_rs232& comm_rs232::Device() {
  if (!FDevice) throw x_comm_exception("Port is not open", "comm_rs232");
  return *FDevice;
}

void comm_rs232::Send(std::span<const std::uint8_t> ABytes) { Device().Send(ABytes); }

bool comm_rs232::Receive(x_buffer& AInto, std::chrono::milliseconds AWait) { return Device().Receive(AInto, AWait); }

}  // namespace paylink
