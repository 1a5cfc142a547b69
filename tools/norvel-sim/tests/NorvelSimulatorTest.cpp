/*
 * Drives the in-process Norvel simulator through the driver's own MessageChannel and PacketCommStx
 * stack, over a device path or TCP. Each case builds a fresh simulator, optionally queues a
 * one-shot scripted exchange, and sends one request. It then checks several results: answer types
 * and tags, the simulator's record of the request, and the exact link-error text each scripted
 * fault causes. It also checks EOT counting, and that a hang-up removes the device from under a
 * port monitor.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "common/CodePage.h"
#include "termbridge/link/LinkError.h"
#include "termbridge/link/MessageChannel.h"
#include "termbridge/link/PortMonitor.h"
#include "termbridge/link/SerialCommRS232.h"
#include "termbridge/link/SerialCommTCPIP.h"
#include "tests/support/TestSupport.h"
#include "tools/norvel-sim/NorvelAnswers.h"
#include "tools/norvel-sim/NorvelSimulator.h"

using namespace norvelsim;
using namespace termbridge;
using namespace std::chrono_literals;

namespace {

// Short waits keep the failing cases quick. The scripted pauses below sit on either side of these
// limits: a 300 ms pause still succeeds, while a 700 ms pause breaks the body.
constexpr unsigned kAckWait = 400;
constexpr unsigned kInterByteWait = 200;
constexpr unsigned kReceiveWait = 1000;

// Gives the simulator the same ACK and inter-byte waits the driver side uses, so both ends time
// out against equal limits. ATcp makes Driver connect by port rather than by device path.
TNorvelOptions Quick(bool ATcp = false) {
  TNorvelOptions Options;
  Options.FTcp = ATcp;
  Options.FAckWait = kAckWait;
  Options.FInterByteWait = kInterByteWait;
  return Options;
}

// TermBridge's side of the line, as its objects build it.
std::unique_ptr<MessageChannel> Driver(const TNorvelSimulator& ASimulator, bool ATcp = false) {
  // The transport follows how the simulator was opened: TCP to localhost on its port, or RS232 at
  // 115200 on its device path.
  std::unique_ptr<ICommunication> Transport;
  if (ATcp)
    Transport = std::make_unique<SerialCommTCPIP_native>("127.0.0.1", std::to_string(ASimulator.TcpPort()));
  else
    Transport = std::make_unique<SerialCommRS232>(ASimulator.PortPath(), 115200);
  // The channel's receive wait is also passed to the packet layer, so both layers give up after
  // the same kReceiveWait.
  auto Channel = std::make_unique<MessageChannel>(kReceiveWait);
  Channel->AttachPacketLayer(std::make_unique<PacketCommStx>(std::move(Transport), kAckWait, kInterByteWait, kReceiveWait));
  return Channel;
}

// Builds a message toward the terminal from (tag, integer) pairs, applied in the order given.
TlvMessage Request(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> AIntegers) {
  TlvMessage Message(kToTerminal);
  for (const auto& [Tag, Value] : AIntegers) Message.SetInteger(Tag, Value);
  return Message;
}

// Turns a link call into comparable text: the ELinkError message if it throws, otherwise "ok". Any
// other exception still propagates and fails the test.
std::string Outcome(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const ELinkError& E) {
    return E.what();
  }
  return "ok";
}

}  // namespace

// With no script, every request kind gets its default answer type and must carry the listed tags.
// The simulator must also record the request exactly as sent, both as encoded bytes and as parsed
// elements.
TEST(NorvelSimulator, DefaultAnswersToEachKindOfRequest) {
  const struct {
    const char* Name;
    TlvMessage Request;
    std::uint32_t Type;
    std::vector<std::uint32_t> Tags;
  } kCases[] = {
      {"sign purchase", Request({{1, 8}, {6, 12345}, {28, 1}}), 9, {11, 16, 25}},
      {"sign info", Request({{1, 8}, {28, 32}}), 9, {11, 50}},
      {"bank purchase", Request({{1, 1}, {2, 1}, {3, 12345}, {33, 1}}), 2, {49, 14, 3, 4, 5, 6, 16, 18, 26}},
      {"bank info", Request({{1, 3}, {27, 8}}), 4, {68}},
      {"bank confirmation", Request({{1, 5}}), 6, {}},
  };
  // A new simulator per case, so Requests() holds exactly this case's single request.
  for (const auto& Case : kCases) {
    TNorvelSimulator Simulator(Quick());
    auto Channel = Driver(Simulator);
    Channel->SendMessage(Case.Request);
    TlvMessage Answer(kFromTerminal);
    Channel->ReceiveMessage(&Answer, 0);
    EXPECT_EQ(Channel->MessageType(&Answer), Case.Type) << Case.Name;
    for (const std::uint32_t Tag : Case.Tags) EXPECT_TRUE(Answer.Has(Tag)) << Case.Name << " tag " << Tag;
    // Waits until the simulator has counted one answer before reading its records, so the size
    // check cannot run ahead of it.
    ASSERT_TRUE(Simulator.WaitForAnswered(1, 5s));
    const std::vector<TRequest> Requests = Simulator.Requests();
    ASSERT_EQ(Requests.size(), 1u) << Case.Name;
    EXPECT_EQ(Requests[0].FBody, Case.Request.Encode()) << Case.Name;
    EXPECT_EQ(Requests[0].FMessage->Elements(), Case.Request.Elements()) << Case.Name;
  }
}

// Tag 11 must be 0, tag 16 a six-character approval code, and tag 25 exactly twelve digits. In the
// info answer, tag 50 carries the serial number at characters 20 to 27 after conversion from the
// code page.
TEST(NorvelSimulator, ApprovalFieldsFitTheirReaders) {
  TNorvelSimulator Simulator(Quick());
  auto Channel = Driver(Simulator);
  TlvMessage Answer(kFromTerminal);
  Channel->SendMessage(Request({{1, 8}, {28, 1}}));
  Channel->ReceiveMessage(&Answer, 0);
  EXPECT_EQ(Answer.Integer(11), 0u);
  EXPECT_EQ(Answer.Text(16, 6), "A1B2C3");
  EXPECT_EQ(Answer.Text(25, 12).find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(Answer.Text(25, 12).size(), 12u);
  Channel->SendMessage(Request({{1, 8}, {28, 32}}));
  Channel->ReceiveMessage(&Answer, 0);
  EXPECT_EQ(common::AnsiToUtf8(Answer.Text(50, 512)).substr(20, 8), kSerialNumber);
}

// Each script is paired with the error the driver raises on send and on receive. A null Receive
// means sending already failed, so no answer is read. For example, two NAKs or two bad checksums
// are recovered from, but three exceed the driver's limit.
TEST(NorvelSimulator, ScriptedExchangesAsTheDriverSeesThem) {
  const struct {
    const char* Script;
    const char* Send;
    const char* Receive;
  } kCases[] = {
      {"nak=2", "ok", "ok"},
      {"nak=3", "NAK resend attempts limit exceeded", nullptr},
      {"eot", "EOT received while waiting for ACK", nullptr},
      {"no-ack", "Receiving error Read = 0 bytes  while waiting for ACK", nullptr},
      {"bad-check=2", "ok", "ok"},
      {"bad-check=3", "ok", "NAK sending limit exceeded"},
      {"pause=6:300", "ok", "ok"},
      {"pause=6:700", "ok", "Error receiving response body"},
      {"length=2049", "ok", "Buffer too small to receive a message"},
      {"garbage=41", "ok", "Unknown byte received while waiting for STX"},
      {"silence", "ok", "Receiving error Read = 0 bytes "},
      {"delay=300", "ok", "ok"},
  };
  for (const auto& Case : kCases) {
    TNorvelSimulator Simulator(Quick());
    Simulator.Script().Once(ParseExchange(Case.Script));
    auto Channel = Driver(Simulator);
    EXPECT_EQ(Outcome([&] { Channel->SendMessage(Request({{1, 5}})); }), Case.Send) << Case.Script;
    if (Case.Receive == nullptr) continue;
    TlvMessage Answer(kFromTerminal);
    EXPECT_EQ(Outcome([&] { Channel->ReceiveMessage(&Answer, 0); }), Case.Receive) << Case.Script;
    // Only a receive that succeeded carries the confirmation answer, type 6, the same type the
    // default table expects for request 1=5.
    if (std::string(Case.Receive) == "ok") {
      EXPECT_EQ(Channel->MessageType(&Answer), 6u) << Case.Script;
    }
  }
}

// Over TCP, the script sends two status messages and then a decline with code 5. The loop keeps
// reading while the type is 13, so it stops on the final answer.
TEST(NorvelSimulator, StatusMessagesAndADeclineBeforeTheFinalAnswer) {
  TNorvelSimulator Simulator(Quick(true));
  Simulator.Script().Once(ParseExchange("status=1:Вставте картку,status=2:PIN,decline=5:Відмова"));
  auto Channel = Driver(Simulator, true);
  Channel->SendMessage(Request({{1, 1}, {2, 1}, {3, 100}, {33, 1}}));
  TlvMessage Answer(kFromTerminal);
  std::vector<std::pair<std::uint32_t, std::string>> Seen;
  do {
    Channel->ReceiveMessage(&Answer, 0);
    // Status messages carry their text in tag 31; the final answer carries it in tag 15.
    Seen.emplace_back(Channel->MessageType(&Answer),
                      common::AnsiToUtf8(Answer.Has(31) ? Answer.Value(31) : Answer.Value(15)));
  } while (Channel->MessageType(&Answer) == 13);
  const std::vector<std::pair<std::uint32_t, std::string>> Expected = {
      {13, "Вставте картку"}, {13, "PIN"}, {2, "Відмова"}};
  EXPECT_EQ(Seen, Expected);
  // Tag 14 of the final answer holds the scripted decline code, 5.
  EXPECT_EQ(Answer.Integer(14), 5u);
}

// The answer is silenced, so each Abort call meets an open exchange. The simulator must count both
// EOTs.
TEST(NorvelSimulator, RecordsEotFromTheDriver) {
  TNorvelSimulator Simulator(Quick());
  Simulator.Script().Once(ParseExchange("silence"));
  auto Channel = Driver(Simulator);
  Channel->SendMessage(Request({{1, 8}, {28, 1}}));
  Channel->Abort();
  Channel->Abort();
  EXPECT_TRUE(Simulator.WaitForEots(2, 5s));
  EXPECT_EQ(Simulator.EotCount(), 2u);
}

// SERIAL_PORT_DIR points the driver's "COM4" at a device in a temporary directory. The scripted
// hang-up must end the driver's receive with an error, delete that device, and fire the monitor's
// removal callback exactly once.
TEST(NorvelSimulator, AHangUpRemovesTheDeviceUnderTheDriver) {
  testsupport::TTempDir Dir;
  const testsupport::TScopedVariable PortDir("SERIAL_PORT_DIR", Dir.Path().string());
  TNorvelOptions Options = Quick();
  Options.FLink = Dir.Path() / "COM4";
  TNorvelSimulator Simulator(Options);
  Simulator.Script().Once(ParseExchange("delay=200,hangup"));  // the ACK reaches the driver first
  std::atomic<int> Removals = 0;
  CPortMonitor Monitor([&] { ++Removals; }, 10ms);
  MessageChannel Channel(kReceiveWait);
  Channel.AttachPacketLayer(std::make_unique<PacketCommStx>(std::make_unique<SerialCommRS232>("COM4", 115200), kAckWait,
                                                            kInterByteWait, kReceiveWait));
  Monitor.Start("COM4");
  EXPECT_TRUE(Monitor.Connected());
  Channel.SendMessage(Request({{1, 1}, {2, 1}, {3, 100}, {33, 1}}));
  TlvMessage Answer(kFromTerminal);
  EXPECT_EQ(Outcome([&] { Channel.ReceiveMessage(&Answer, 0); }), "Receiving error RES = 5 ");
  EXPECT_TRUE(Simulator.HungUp());
  // Polls for up to 500 × 10 ms = 5 s for the removal callback before checking it.
  for (int Round = 0; Round < 500 && Removals == 0; ++Round) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(Removals, 1);
  EXPECT_FALSE(Monitor.Connected());
  EXPECT_FALSE(std::filesystem::exists(Dir.Path() / "COM4"));
}
