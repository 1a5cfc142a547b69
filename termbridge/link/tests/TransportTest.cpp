/*
 * Tests the byte transports and the framing layer above them. One is a serial port reached through
 * a pseudo-terminal peer; the other is a TCP link to a loopback listener. Each failure must
 * surface as an ELinkError with a fixed message text. Outcome turns an action into the text of the
 * error it throws, or "ok", so every expected failure is compared as a string. TLoopbackTerminal
 * plays the terminal side of a TCP link: it listens first, the link under test connects, and only
 * then does Accept hand back the socket the test reads and writes.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "termbridge/link/LinkError.h"
#include "termbridge/link/PacketCommStx.h"
#include "termbridge/link/SerialCommRS232.h"
#include "termbridge/link/SerialCommTCPIP.h"
#include "termbridge/link/Frame.h"
#include "termbridge/link/tests/LinkPeer.h"
#include "tests/support/TestSupport.h"

using namespace termbridge;
using namespace std::chrono_literals;

namespace {

// Only ELinkError is turned into text; any other exception propagates and fails the test.
std::string Outcome(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const ELinkError& E) {
    return E.what();
  }
  return "ok";
}

// A terminal listening on a loopback port; Accept gives the connection's socket.
class TLoopbackTerminal {
 public:
  TLoopbackTerminal() {
    FListener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves sin_port at 0, so bind lets the kernel choose a free loopback
    // port, and getsockname reads the chosen one back into Address.
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Size = sizeof Address;
    if (::bind(FListener, reinterpret_cast<sockaddr*>(&Address), Size) != 0 || ::listen(FListener, 4) != 0 ||
        ::getsockname(FListener, reinterpret_cast<sockaddr*>(&Address), &Size) != 0)
      throw std::runtime_error("cannot listen");
    // The port is kept as text because the links under test take their port as a string.
    FPort = std::to_string(ntohs(Address.sin_port));
  }
  ~TLoopbackTerminal() {
    // FPeer is -1 before Accept and after Reset or Close, so the peer socket is never closed
    // twice.
    if (FPeer >= 0) ::close(FPeer);
    ::close(FListener);
  }
  const std::string& Port() const { return FPort; }
  // This blocks until a client connects, so each test constructs its link before calling it.
  int Accept() { return FPeer = ::accept(FListener, nullptr, nullptr); }
  // Closes the connection with a reset instead of an orderly close.
  void Reset() {
    // Lingering on with a zero timeout makes close send a reset and discard unsent data, instead
    // of an orderly shutdown.
    const linger Abortive{1, 0};
    ::setsockopt(FPeer, SOL_SOCKET, SO_LINGER, &Abortive, sizeof Abortive);
    ::close(FPeer);
    FPeer = -1;
  }
  void Close() {
    ::close(FPeer);
    FPeer = -1;
  }

 private:
  int FListener = -1;
  int FPeer = -1;
  std::string FPort;
};

}  // namespace

// The cases straddle the change from 9 to 10 and include 255, the largest number a std::uint8_t
// can hold.
TEST(ComPortPath, NumbersFromTenTakeTheDevicePrefix) {
  const struct {
    std::uint8_t Number;
    const char* Path;
  } kCases[] = {{1, "COM1"}, {9, "COM9"}, {10, "\\\\.\\COM10"}, {255, "\\\\.\\COM255"}};
  for (const auto& Case : kCases) EXPECT_EQ(ComPortPath(Case.Number), Case.Path);
}

TEST(SerialCommRS232, OpensPortsByTheirComNames) {
  TLinkPeer Peer;
  testsupport::TTempDir Dir;
  // Both names lead to the same peer, so the plain COM9 and the prefixed COM10 path must each
  // reach it; COM11 has no link, and opening it fails.
  std::filesystem::create_symlink(Peer.Path(), Dir.Path() / "COM10");
  std::filesystem::create_symlink(Peer.Path(), Dir.Path() / "COM9");
  const testsupport::TScopedVariable PortDir("SERIAL_PORT_DIR", Dir.Path().string());
  for (const std::uint8_t Number : {9, 10}) {
    SerialCommRS232 Port(ComPortPath(Number), 9600);
    // Writing the port number as the byte shows which open delivered it.
    Port.WriteByte(Number);
    EXPECT_EQ(Peer.Read(1), std::string(1, static_cast<char>(Number)));
  }
  EXPECT_EQ(Outcome([] { SerialCommRS232("COM11", 9600); }), "Cannot open port");
}

TEST(SerialCommRS232, ReadsTryReadsAndTimesOut) {
  TLinkPeer Peer;
  SerialCommRS232 Port(Peer.Path(), 115200);
  Port.SetReadTimeout(50);
  // With nothing sent, ReadByte throws once the 50 ms timeout passes, while TryReadByte returns
  // std::nullopt instead of throwing.
  EXPECT_EQ(Outcome([&] { Port.ReadByte(); }), "Receiving error Read = 0 bytes ");
  EXPECT_EQ(Port.TryReadByte(), std::nullopt);
  Peer.Write("AB");
  EXPECT_EQ(Port.ReadByte(), 'A');
  EXPECT_EQ(Port.TryReadByte(), std::optional<std::uint8_t>('B'));
  Peer.HangUp();
  // Once the peer has hung up, both read forms throw the same error instead of timing out or
  // returning std::nullopt.
  EXPECT_EQ(Outcome([&] { Port.ReadByte(); }), "Receiving error RES = 5 ");
  EXPECT_EQ(Outcome([&] { Port.TryReadByte(); }), "Receiving error RES = 5 ");
}

TEST(SerialCommRS232, PurgeDropsWhatWaitsToBeRead) {
  TLinkPeer Peer;
  SerialCommRS232 Port(Peer.Path(), 115200);
  Port.SetReadTimeout(50);
  Peer.Write("stale");
  // Reading one byte waits until the peer's data has reached the port, so the following Purge has
  // bytes left to drop.
  Port.ReadByte();  // the bytes have reached the port
  Port.Purge();
  EXPECT_EQ(Port.TryReadByte(), std::nullopt);
}

TEST(SerialCommTCPIP, ConnectFailures) {
  // No one listens on this port, so each connect is refused; the cases cover an IP address, a host
  // name, an incomplete address and an empty one.
  const std::string FreePort = std::to_string(testsupport::FreeLoopbackPort());
  const struct {
    const char* Address;
    std::string Port;
  } kCases[] = {{"127.0.0.1", FreePort}, {"localhost", FreePort}, {"127.0.0", FreePort}, {"", FreePort}};
  for (const auto& Case : kCases)
    EXPECT_EQ(Outcome([&] { SerialCommTCPIP_native(Case.Address, Case.Port); }), "Cannot connect") << Case.Address;
}

TEST(SerialCommTCPIP, ExchangesBytesAndReportsTheirEnd) {
  TLoopbackTerminal Terminal;
  SerialCommTCPIP_native Link("127.0.0.1", Terminal.Port());
  // The connect has already completed against the listen backlog, so Accept returns at once.
  const int Peer = Terminal.Accept();
  Link.SetReadTimeout(50);
  EXPECT_EQ(Outcome([&] { Link.ReadByte(); }), "Receiving error Read = 0 bytes ");
  EXPECT_EQ(Link.TryReadByte(), std::nullopt);
  Link.WriteByte(0x02);
  char Got = 0;
  ASSERT_EQ(::recv(Peer, &Got, 1, 0), 1);
  EXPECT_EQ(Got, 0x02);
  ASSERT_EQ(::send(Peer, "\x06\x15", 2, 0), 2);
  EXPECT_EQ(Link.ReadByte(), 0x06);
  EXPECT_EQ(Link.TryReadByte(), std::optional<std::uint8_t>(0x15));
  Link.Purge();
  Terminal.Close();
  // After an orderly close the read reports an error, not the timeout text seen earlier; the Purge
  // before it shows that purging a live link does not throw.
  EXPECT_EQ(Outcome([&] { Link.ReadByte(); }), "Receiving error RES = 0 ");
}

TEST(SerialCommTCPIP, AResetConnectionIsClosedForEveryOperation) {
  TLoopbackTerminal Terminal;
  SerialCommTCPIP_native Link("127.0.0.1", Terminal.Port());
  Terminal.Accept();
  Terminal.Reset();
  std::string Write = "ok";
  // The first write may still be taken before the reset arrives; a later one meets it.
  for (int Attempt = 0; Attempt < 50 && Write == "ok"; ++Attempt) {
    Write = Outcome([&] { Link.WriteByte(0x04); });
    if (Write == "ok") std::this_thread::sleep_for(10ms);
  }
  // Once a write has met the reset, every later operation, SetReadTimeout and Purge included, must
  // report the same text.
  EXPECT_EQ(Write, "Connection closed");
  const std::pair<const char*, std::function<void()>> kOperations[] = {
      {"write", [&] { Link.WriteByte(1); }},      {"read", [&] { Link.ReadByte(); }},
      {"try-read", [&] { Link.TryReadByte(); }},  {"timeout", [&] { Link.SetReadTimeout(10); }},
      {"purge", [&] { Link.Purge(); }},
  };
  for (const auto& [Name, Operation] : kOperations) EXPECT_EQ(Outcome(Operation), "Connection closed") << Name;
}

TEST(SerialCommTCPIP, CarriesFramesWithTheirAnswers) {
  TLoopbackTerminal Terminal;
  // The three waits go in the order the worker passes them: acknowledge, inter-byte, first byte.
  PacketCommStx Packets(std::make_unique<SerialCommTCPIP_native>("127.0.0.1", Terminal.Port()), 300, 200, 300);
  const int Peer = Terminal.Accept();
  const std::string Body = Bytes("00 00 00 01 00 00 00 04 00 00 00 05");
  std::thread Answerer([&] {
    char Frame[16];
    // recv may return the frame in pieces, so this loops until all 16 bytes of the encoded 12-byte
    // body have arrived.
    for (std::size_t Got = 0; Got < sizeof Frame;) Got += static_cast<std::size_t>(::recv(Peer, Frame + Got, sizeof Frame - Got, 0));
    ::send(Peer, "\x06", 1, 0);
    const std::string Answer = EncodeFrame(Bytes("01 00 00 00 04 00 00 00 06 00 00 00"));
    ::send(Peer, Answer.data(), Answer.size(), 0);
  });
  Packets.SendFrame(Body);
  EXPECT_EQ(HexText(Packets.ReceiveFrame(2048)), "01 00 00 00 04 00 00 00 06 00 00 00");
  Answerer.join();
  // Having received the answer, the packet layer acknowledges it with 0x06, which is read here
  // after the answerer has finished.
  char Ack = 0;
  ASSERT_EQ(::recv(Peer, &Ack, 1, 0), 1);
  EXPECT_EQ(Ack, 0x06);
  // No more data comes, so the next ReceiveFrame times out with the link's timeout text.
  EXPECT_EQ(Outcome([&] { Packets.ReceiveFrame(2048); }), "Receiving error Read = 0 bytes ");
}
