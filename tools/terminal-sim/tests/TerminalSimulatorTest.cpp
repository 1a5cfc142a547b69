// The simulator in-process, spoken to through the port end of its pseudo-terminal.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/SerialPort.h"
#include "platform/serial/tests/PtyPair.h"
#include "tools/terminal-sim/TerminalSimulator.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using namespace terminalsim;

// The leading NUL byte is part of the request and is recorded with it.
const std::string kPing = "\0{\"method\":\"PingDevice\",\"step\":0}\0"s;
const std::string kIdentify = "{\"method\":\"ServiceMessage\",\"step\":0,\"params\":{\"msgType\":\"identify\"}}\0"s;
const std::string kIdentifyAnswer =
    R"({"method":"ServiceMessage","step":0,"error":false,"errorDescription":"","params":{"msgType":"identify","vendor":"Pelko","model":"P-42"}})"
    "\0"s;
const std::string kPurchase =
    "{\"method\":\"Purchase\",\"step\":0,\"params\":{\"discount\":\"\",\"amount\":\"12.50\",\"merchantId\":\"0\"}}\0"s;

class TerminalSimulator : public testing::Test {
protected:
  // Writes the whole request, failing after a second. The requests end in NUL, so the simulator
  // can split them.
  void Send(const std::string& ABytes) {
    FPort.Write({reinterpret_cast<const std::uint8_t*>(ABytes.data()), ABytes.size()}, 1s);
  }
  // ACount bytes, or fewer when none come for a second.
  std::string Receive(std::size_t ACount) {
    std::string Bytes;
    std::uint8_t Byte = 0;
    while (Bytes.size() < ACount && FPort.Read({&Byte, 1}, 1s) == 1) Bytes += static_cast<char>(Byte);
    return Bytes;
  }
  // Everything up to and including the next NUL byte.
  std::string ReceiveAnswer() {
    std::string Bytes;
    std::uint8_t Byte = 0;
    while (FPort.Read({&Byte, 1}, 5s) == 1) {
      Bytes += static_cast<char>(Byte);
      if (Byte == 0) break;
    }
    return Bytes;
  }
  std::string Exchange(const std::string& ARequest) {
    Send(ARequest);
    return ReceiveAnswer();
  }

  static TSimOptions Options() {
    TSimOptions Options;
    // Vendor, model and the first rrn. The approvals below count up from 41.
    Options.FProfile = {"Pelko", "P-42", 41};
    return Options;
  }

  TTerminalSimulator FSimulator{Options()};
  // Declared after FSimulator, so it opens a path that already exists and is closed before the
  // simulator stops.
  platform::TSerialPort FPort{FSimulator.PortPath()};
};

// Each one-shot rule takes the next Purchase. Two approvals show the rrn and approval code
// counting from 41 to 42. Busy answers as a ServiceMessage, wrong-method answers as a PingDevice,
// and raw sends its text followed by a NUL byte.
TEST_F(TerminalSimulator, AnswersEachReactionWithItsBytes) {
  const std::string Approved = R"({"method":"Purchase","step":0,"error":false,"errorDescription":"","params":{"amount":"12.50",)";
  struct TCase {
    const char* Rule;
    std::string Answer;
  };
  for (const TCase& C : {
           TCase{"Purchase=approve",
                 Approved + R"("rrn":"000000000041","approvalCode":"A00041","pan":"411111******1111","issuerName":"VISA","terminalId":"SIMT0001","merchant":"SIMMERCH01"}})" + "\0"s},
           TCase{"Purchase=approve",
                 Approved + R"("rrn":"000000000042","approvalCode":"A00042","pan":"411111******1111","issuerName":"VISA","terminalId":"SIMT0001","merchant":"SIMMERCH01"}})" + "\0"s},
           TCase{"Purchase=decline:Відмова", R"({"method":"Purchase","step":0,"error":true,"errorDescription":"Відмова"})" + "\0"s},
           TCase{"Purchase=cancel", R"({"method":"Purchase","step":0,"error":true,"errorDescription":"Операцію скасовано"})" + "\0"s},
           TCase{"Purchase=busy",
                 R"({"method":"ServiceMessage","step":0,"error":true,"errorDescription":"","params":{"msgType":"busy"}})" + "\0"s},
           TCase{"Purchase=wrong-method", R"({"method":"PingDevice","step":0})" + "\0"s},
           TCase{"Purchase=raw:[1]", "[1]\0"s},
       }) {
    FSimulator.Script().Once(ParseRule(C.Rule));
    EXPECT_EQ(Exchange(kPurchase), C.Answer) << C.Rule;
  }
  // With every one-shot rule used up, ping and identify get their approving answers.
  EXPECT_EQ(Exchange(kPing), R"({"method":"PingDevice","step":0,"error":false,"errorDescription":""})" + "\0"s);
  EXPECT_EQ(Exchange(kIdentify), kIdentifyAnswer);
}

// Garbage carries no ending NUL, so ReceiveAnswer would wait out its timeout; Receive(2) takes
// exactly the two bytes.
TEST_F(TerminalSimulator, GarbageHasNoEndAndSilenceNoAnswer) {
  FSimulator.Script().Once(ParseRule("Purchase=garbage:@@"));
  FSimulator.Script().Once(ParseRule("PingDevice=silence"));
  Send(kPurchase);
  EXPECT_EQ(Receive(2), "@@");
  Send(kPing);
  // Silence writes nothing. Waiting for both answers means nothing the ping caused can still be on
  // its way.
  ASSERT_TRUE(FSimulator.WaitForAnswers(2, 5s));
  EXPECT_EQ(Exchange(kIdentify), kIdentifyAnswer);  // the first thing received since
}

TEST_F(TerminalSimulator, RecordsEachRequestAsReceivedWithItsNulBytes) {
  // The simulator must split the two requests at the NUL byte, giving the ping its leading NUL.
  Send(kPing + kIdentify);  // two requests in one write
  ReceiveAnswer();
  ReceiveAnswer();
  Exchange("not json\0"s);
  // A request that is not JSON is recorded all the same.
  EXPECT_EQ(FSimulator.Requests(), (std::vector<std::string>{kPing, kIdentify, "not json\0"s}));
}

TEST_F(TerminalSimulator, AHangUpTakesThePortAway) {
  FSimulator.Script().Once(ParseRule("any=hangup"));
  Send(kPing);
  ASSERT_TRUE(FSimulator.WaitForAnswers(1, 5s));
  std::uint8_t Byte = 0;
  try {
    // After the hang-up the port end reads with EIO rather than timing out.
    FPort.Read({&Byte, 1}, 5s);
    FAIL() << "the port still reads";
  } catch (const platform::TSerialError& E) {
    EXPECT_EQ(E.SystemError(), EIO);
  }
  // The request was recorded before the line was hung up.
  EXPECT_EQ(FSimulator.Requests(), std::vector{kPing});
}

TEST_F(TerminalSimulator, StopsWhileAnAnswerWaitsToBeRead) {
  // A 1 MiB answer is more than the pseudo-terminal buffers, so the simulator's write blocks.
  // Destroying the fixture must still stop it, which is what the stop pipe is for.
  FSimulator.Script().Once(ParseRule("Purchase=garbage:" + std::string(1 << 20, 'x')));
  Send(kPurchase);
  EXPECT_EQ(Receive(10), std::string(10, 'x'));
  // Ends with the test: the simulator must not stay blocked writing the rest.
}

TEST(TerminalSimulatorOnADevice, AnswersOnTheDeviceAtItsLineSpeed) {
  // The simulator opens Cable.Path() as its device, and the test reads and writes the raw master
  // descriptor.
  TPtyPair Cable;  // the simulator takes one end, the test speaks on the other
  TSimOptions Options;
  Options.FDevice = Cable.Path();
  Options.FBitRate = 19200;
  TTerminalSimulator Simulator(Options);
  EXPECT_EQ(Simulator.PortPath(), Cable.Path());
  EXPECT_EQ(Simulator.LineSpeed(), 19200u);
  // The request goes out as raw bytes, with no serial port settings on this end.
  ASSERT_EQ(::write(Cable.Master(), kPing.data(), kPing.size()), static_cast<ssize_t>(kPing.size()));
  std::string Answer;
  char Byte = 1;
  pollfd Wait{Cable.Master(), POLLIN, 0};
  while (Byte != 0 && ::poll(&Wait, 1, 5000) == 1 && ::read(Cable.Master(), &Byte, 1) == 1) Answer += Byte;
  EXPECT_EQ(Answer, R"({"method":"PingDevice","step":0,"error":false,"errorDescription":""})" + "\0"s);
}

}  // namespace
