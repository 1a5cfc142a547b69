/*
 * Tests the serial port and the mapping of port names to device paths on a pseudo-terminal pair.
 * The port under test opens the pair's port path while the test reads and writes the far end
 * directly through ReadFar and WriteFar. The fixture builds a new TPtyPair for each test, so every
 * test starts with an unused device. The name-mapping tests set SERIAL_PORT_DIR through
 * TPortDirVariable, which always leaves the variable unset when it goes out of scope.
 */
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <vector>

#include "platform/SerialPort.h"
#include "platform/serial/tests/PtyPair.h"

using namespace std::chrono_literals;
using platform::TSerialPort;

namespace {

// Reads exactly ACount bytes from the far end or fails after a second.
std::vector<std::uint8_t> ReadFar(int AHandle, std::size_t ACount) {
  // The result can be shorter than ACount if a read fails or a second passes with no data, so
  // callers compare whole vectors and a short read shows up as a mismatch.
  std::vector<std::uint8_t> Bytes;
  while (Bytes.size() < ACount) {
    pollfd Wait{AHandle, POLLIN, 0};
    // The one-second limit applies to each wait for data, not to the whole read.
    if (::poll(&Wait, 1, 1000) <= 0) break;
    std::array<std::uint8_t, 512> Chunk{};
    // Reads no more than the bytes still wanted, so any extra bytes stay in the pty for a later
    // call.
    const ssize_t Count = ::read(AHandle, Chunk.data(), std::min(Chunk.size(), ACount - Bytes.size()));
    if (Count <= 0) break;
    Bytes.insert(Bytes.end(), Chunk.begin(), Chunk.begin() + Count);
  }
  return Bytes;
}

void WriteFar(int AHandle, const std::vector<std::uint8_t>& ABytes) {
  // A fatal failure here returns only from this helper, and the calling test goes on.
  ASSERT_EQ(::write(AHandle, ABytes.data(), ABytes.size()), static_cast<ssize_t>(ABytes.size()));
}

// Holds all 256 byte values, 0 to 255, so a line discipline that translated CR or LF, or swallowed
// control characters, would show up as a mismatch.
std::vector<std::uint8_t> AllByteValues() {
  std::vector<std::uint8_t> Bytes(256);
  std::iota(Bytes.begin(), Bytes.end(), 0);
  return Bytes;
}

// Sets or clears SERIAL_PORT_DIR for the life of the object.
class TPortDirVariable {
 public:
  // A null value unsets the variable, so the default mapping to /dev/ttyS applies.
  explicit TPortDirVariable(const char* AValue) {
    if (AValue != nullptr)
      ::setenv("SERIAL_PORT_DIR", AValue, 1);
    else
      ::unsetenv("SERIAL_PORT_DIR");
  }
  ~TPortDirVariable() { ::unsetenv("SERIAL_PORT_DIR"); }
};

struct TNameCase {
  const char* FName;
  // Null means SERIAL_PORT_DIR is unset for the case.
  const char* FPortDir;
  const char* FPath;
};

class SerialDevicePathTest : public testing::TestWithParam<TNameCase> {};

TEST_P(SerialDevicePathTest, MapsPortNames) {
  TPortDirVariable Dir(GetParam().FPortDir);
  EXPECT_EQ(platform::SerialDevicePath(GetParam().FName), GetParam().FPath);
}

INSTANTIATE_TEST_SUITE_P(Names, SerialDevicePathTest,
                         testing::Values(TNameCase{"COM1", nullptr, "/dev/ttyS0"},
                                         TNameCase{"COM12", nullptr, "/dev/ttyS11"},
                                         TNameCase{"\\\\.\\COM3", nullptr, "/dev/ttyS2"},
                                         TNameCase{"com4", nullptr, "/dev/ttyS3"},
                                         TNameCase{"COM3", "/tmp/ports", "/tmp/ports/COM3"},
                                         TNameCase{"\\\\.\\COM15", "/tmp/ports", "/tmp/ports/COM15"},
                                         TNameCase{"/dev/pts/7", "/tmp/ports", "/dev/pts/7"},
                                         TNameCase{"./COM2", nullptr, "./COM2"}));

TEST(SerialDevicePath, RefusesOtherNames) {
  // The cases cover numbering below 1, a missing number, another prefix, trailing characters and
  // the empty name.
  for (const char* Name : {"COM0", "COM", "LPT1", "COM1x", ""})
    EXPECT_THROW(platform::SerialDevicePath(Name), platform::TSerialError) << Name;
}

class SerialPortTest : public testing::Test {
 protected:
  TPtyPair FPty;
};

// The port writes all byte values to the far end. The far end then writes them back, and they are
// read in 64-byte chunks, because Read may return fewer bytes than the buffer holds. Each Read
// must deliver something within a second.
TEST_F(SerialPortTest, PassesEveryByteUnchangedBothWays) {
  TSerialPort Port(FPty.Path());
  const auto Bytes = AllByteValues();
  Port.Write(Bytes, 1s);
  EXPECT_EQ(ReadFar(FPty.Master(), Bytes.size()), Bytes);

  WriteFar(FPty.Master(), Bytes);
  std::vector<std::uint8_t> Received;
  std::array<std::uint8_t, 64> Chunk{};
  while (Received.size() < Bytes.size()) {
    const std::size_t Count = Port.Read(Chunk, 1s);
    ASSERT_GT(Count, 0u);
    Received.insert(Received.end(), Chunk.begin(), Chunk.begin() + static_cast<std::ptrdiff_t>(Count));
  }
  EXPECT_EQ(Received, Bytes);
}

TEST_F(SerialPortTest, ReadReturnsNothingWhenTheTimeOutPasses) {
  TSerialPort Port(FPty.Path());
  std::array<std::uint8_t, 8> Buffer{};
  // With nothing sent, a 20 ms wait returns 0 instead of throwing.
  EXPECT_EQ(Port.Read(Buffer, 20ms), 0u);
  EXPECT_EQ(Port.BytesWaiting(), 0u);
}

// Closing the master makes reads on the port end fail with EIO. Read must report this as a
// TSerialError with that code, not return 0 as it does on a time-out.
TEST_F(SerialPortTest, ReadFailsOnceTheFarEndHangsUp) {
  TSerialPort Port(FPty.Path());
  FPty.CloseMaster();
  std::array<std::uint8_t, 8> Buffer{};
  try {
    Port.Read(Buffer, 1s);
    FAIL() << "a hung-up port read as a time-out";
  } catch (const platform::TSerialError& Error) {
    EXPECT_EQ(Error.SystemError(), EIO);
  }
}

TEST_F(SerialPortTest, CountsAndPurgesWaitingInput) {
  TSerialPort Port(FPty.Path());
  WriteFar(FPty.Master(), {1, 2, 3, 4, 5});
  // Bytes reach the port end asynchronously, so the test polls for up to about 100 ms until all
  // five are counted.
  for (int Try = 0; Try < 100 && Port.BytesWaiting() < 5; ++Try) ::usleep(1000);
  EXPECT_EQ(Port.BytesWaiting(), 5u);
  Port.Purge(platform::TPurge::puBoth);
  EXPECT_EQ(Port.BytesWaiting(), 0u);
}

// While First is open, a second open must fail with EBUSY. Once First is destroyed at the end of
// the block, the path must open again.
TEST_F(SerialPortTest, OpensExclusivelyUntilClosed) {
  {
    TSerialPort First(FPty.Path());
    try {
      TSerialPort Second(FPty.Path());
      FAIL() << "second open succeeded";
    } catch (const platform::TSerialError& Error) {
      EXPECT_EQ(Error.SystemError(), EBUSY);
    }
  }
  EXPECT_NO_THROW(TSerialPort Again(FPty.Path()));
}

TEST_F(SerialPortTest, MovedPortKeepsTheDevice) {
  TSerialPort First(FPty.Path());
  TSerialPort Moved(std::move(First));
  Moved.Write(std::vector<std::uint8_t>{0x42}, 1s);
  EXPECT_EQ(ReadFar(FPty.Master(), 1), std::vector<std::uint8_t>{0x42});
  // The moved-to port still holds the device exclusively, so another open fails.
  EXPECT_THROW(TSerialPort Other(FPty.Path()), platform::TSerialError);
}

TEST_F(SerialPortTest, SetsAnyBitRate) {
  TSerialPort Port(FPty.Path());
  // 14400, 76800 and 250000 are not among the classic termios speed constants. The rate must still
  // read back exactly as it was set.
  for (std::uint32_t Rate : {19200u, 14400u, 76800u, 115200u, 250000u}) {
    platform::TLineSettings Settings;
    Settings.FBitRate = Rate;
    Port.Configure(Settings);
    EXPECT_EQ(Port.BitRate(), Rate);
  }
}

TEST_F(SerialPortTest, RefusesImpossibleLineSettings) {
  TSerialPort Port(FPty.Path());
  platform::TLineSettings Settings;
  // Nine data bits cannot be set, so Configure must throw rather than ignore the value.
  Settings.FDataBits = 9;
  EXPECT_THROW(Port.Configure(Settings), platform::TSerialError);
}

// A pty has no modem lines. Setting DTR and RTS must not throw, and ModemStatus must return an
// empty optional.
TEST_F(SerialPortTest, PortWithoutModemLinesReportsNoStatus) {
  TSerialPort Port(FPty.Path());
  EXPECT_NO_THROW(Port.SetDtr(true));
  EXPECT_NO_THROW(Port.SetRts(true));
  EXPECT_FALSE(Port.ModemStatus().has_value());
}

TEST_F(SerialPortTest, OpensComNameThroughPortDirectory) {
  // The process id in the folder name keeps parallel test runs from sharing a folder.
  const auto Dir = std::filesystem::temp_directory_path() / ("serial_ports_" + std::to_string(::getpid()));
  std::filesystem::create_directories(Dir);
  std::filesystem::create_symlink(FPty.Path(), Dir / "COM9");
  {
    // With the variable set, \\.\COM9 maps to Dir/COM9 and opens the pty through the symlink. The
    // variable goes out of scope before the folder is removed.
    TPortDirVariable Variable(Dir.c_str());
    TSerialPort Port("\\\\.\\COM9");
    Port.Write(std::vector<std::uint8_t>{'o', 'k'}, 1s);
    EXPECT_EQ(ReadFar(FPty.Master(), 2), (std::vector<std::uint8_t>{'o', 'k'}));
  }
  std::filesystem::remove_all(Dir);
}

TEST(SerialPortOpen, MissingDeviceFailsWithItsSystemError) {
  try {
    TSerialPort Port("/nonexistent/ttyX");
    FAIL() << "opened a missing device";
  } catch (const platform::TSerialError& Error) {
    // The system's error code must pass through unchanged.
    EXPECT_EQ(Error.SystemError(), ENOENT);
  }
}

}  // namespace
