/*
 * Tests MessageChannel stacked on PacketCommStx over a pseudo-terminal, with TLinkPeer acting as
 * the terminal. The tests cover the errors raised with no packet layer or no message, receiving
 * one frame into a message, the zero-wait default, and sending a message that the terminal ACKs.
 * They also check that Abort writes EOT and that a raised ACK wait applies to the next send.
 */
#include <gtest/gtest.h>

#include <thread>

#include "termbridge/link/Frame.h"
#include "termbridge/link/LinkError.h"
#include "termbridge/link/MessageChannel.h"
#include "termbridge/link/SerialCommRS232.h"
#include "termbridge/link/tests/LinkPeer.h"

using namespace termbridge;
using namespace std::chrono_literals;

namespace {

// Returns the text of any ELinkError the action raises, or "ok". Any other exception passes
// through.
std::string Outcome(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const ELinkError& E) {
    return E.what();
  }
  return "ok";
}

struct TChannel {
  // The packet layer's waits are 300 ms for an ACK, 200 ms between bytes and 60000 ms for the
  // first byte. Peer is declared before Channel, so the pseudo-terminal outlives the port that
  // opens its path.
  explicit TChannel(unsigned ADefaultWait) : Channel(ADefaultWait) {
    Channel.AttachPacketLayer(std::make_unique<PacketCommStx>(std::make_unique<SerialCommRS232>(Peer.Path(), 115200),
                                                              300, 200, 60000));
  }
  TLinkPeer Peer;
  MessageChannel Channel;
};

}  // namespace

TEST(MessageChannel, WithoutPacketLayerOrMessage) {
  MessageChannel Bare(100);
  TlvMessage Message(kFromTerminal);
  // This channel has a packet layer, so its cases reach the argument checks instead of the
  // missing-layer check.
  TChannel Attached(100);
  const struct {
    const char* Name;
    std::function<void()> Action;
    const char* Text;
  } kCases[] = {
      {"send", [&] { Bare.SendMessage(Message); }, "Communication is not set"},
      {"receive", [&] { Bare.ReceiveMessage(&Message, 0); }, "Communication is not set"},
      {"type", [&] { Bare.MessageType(&Message); }, "Communication is not set"},
      {"ack wait", [&] { Bare.SetAckWait(10); }, "Communication is not set"},
      {"abort", [&] { Bare.Abort(); }, "Communication is not set"},
      {"receive without message", [&] { Attached.Channel.ReceiveMessage(nullptr, 0); }, "Bad arguments"},
      {"type without message", [&] { Attached.Channel.MessageType(nullptr); }, "Bad arguments"},
  };
  // Each case is tagged with its name, so a failing case is reported by name.
  for (const auto& Case : kCases) EXPECT_EQ(Outcome(Case.Action), Case.Text) << Case.Name;
}

TEST(MessageChannel, ReceivesOneMessageIntoAnEmptiedMessage) {
  TChannel Link(100);
  TlvMessage Answer(kFromTerminal);
  // The stale tag 99 must be gone after the receive, which shows that the message is emptied
  // first.
  Answer.SetText(99, "stale");
  // A little-endian body with tag 1 = 9 and tag 0x19 = 25 holding the two text bytes "12".
  Link.Peer.Write(EncodeFrame(Bytes("01 00 00 00 04 00 00 00 09 00 00 00 19 00 00 00 02 00 00 00 31 32")));
  Link.Channel.ReceiveMessage(&Answer, 0);
  EXPECT_EQ(Link.Channel.MessageType(&Answer), 9u);
  EXPECT_EQ(Answer.Text(25, 12), "12");
  EXPECT_FALSE(Answer.Has(99));
  // A good frame gets exactly one ACK (06) in reply.
  EXPECT_EQ(HexText(Link.Peer.ReadAll()), "06");
}

TEST(MessageChannel, TypeOfATwoByteTagOneIsInvalid) {
  TChannel Link(100);
  TlvMessage Answer(kFromTerminal);
  // Tag 1 carries only two bytes here, so the receive succeeds but reading it as the 4-byte type
  // fails.
  Link.Peer.Write(EncodeFrame(Bytes("01 00 00 00 02 00 00 00 09 00")));
  Link.Channel.ReceiveMessage(&Answer, 0);
  EXPECT_EQ(Outcome([&] { Link.Channel.MessageType(&Answer); }), "Invalid tag length");
}

TEST(MessageChannel, ZeroWaitMeansTheDefaultWait) {
  // The packet layer's own first-byte wait is a minute; either receive ends long before that, and a
  // message written after the default wait is not seen by the zero-wait receive.
  TChannel Link(100);
  TlvMessage Answer(kFromTerminal);
  std::thread Terminal([&] {
    std::this_thread::sleep_for(600ms);
    Link.Peer.Write(EncodeFrame(Bytes("01 00 00 00 04 00 00 00 06 00 00 00")));
  });
  // A wait of 0 uses the channel's 100 ms default. The frame only arrives at 600 ms, so this
  // receive ends with the timeout text.
  EXPECT_EQ(Outcome([&] { Link.Channel.ReceiveMessage(&Answer, 0); }), "Receiving error Read = 0 bytes ");
  // An explicit 5000 ms wait covers the rest of the terminal's delay.
  Link.Channel.ReceiveMessage(&Answer, 5000);
  EXPECT_EQ(Link.Channel.MessageType(&Answer), 6u);
  Terminal.join();
}

TEST(MessageChannel, SendsTheEncodedMessageAndAborts) {
  TChannel Link(100);
  TlvMessage Confirm(kToTerminal);
  Confirm.SetInteger(1, 5);
  std::string Written;
  std::thread Terminal([&] {
    // 16 bytes make up the whole frame: STX, the length 00 0C, the 12-byte body and the check
    // byte.
    Written = Link.Peer.Read(16);
    Link.Peer.Write("\x06");
  });
  Link.Channel.SetAckWait(0);  // ignored: the 300 ms stay
  Link.Channel.SendMessage(Confirm);
  Terminal.join();
  EXPECT_EQ(HexText(Written), "02 00 0C 00 00 00 01 00 00 00 04 00 00 00 05 00");
  Link.Channel.Abort();
  // Abort sends a single EOT (04).
  EXPECT_EQ(HexText(Link.Peer.ReadAll()), "04");
}

TEST(MessageChannel, AckWaitIsRaisedForTheNextMessage) {
  TChannel Link(100);
  TlvMessage Confirm(kToTerminal);
  Confirm.SetInteger(1, 5);
  std::thread Terminal([&] {
    Link.Peer.Read(16);
    std::this_thread::sleep_for(700ms);  // beyond the 300 ms given at construction
    Link.Peer.Write("\x06");
  });
  // With the ACK wait raised to 5000 ms, the ACK that arrives after 700 ms is accepted.
  Link.Channel.SetAckWait(5000);
  EXPECT_EQ(Outcome([&] { Link.Channel.SendMessage(Confirm); }), "ok");
  Terminal.join();
}
