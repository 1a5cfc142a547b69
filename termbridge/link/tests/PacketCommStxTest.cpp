/*
 * Tests PacketCommStx sending, receiving and aborting frames over a pseudo-terminal, with a thread
 * or direct writes standing in for the terminal. Send cases pair a sequence of answers (ACK, NAK,
 * EOT, other, silence) with the outcome and the frames the link writes. Receive cases pair the
 * bytes sent with the outcome and the ACK or NAK bytes the link answers. Timing cases check how
 * pauses inside a frame and a repeated frame are tolerated.
 */
#include <gtest/gtest.h>

#include <thread>

#include "termbridge/link/Frame.h"
#include "termbridge/link/LinkError.h"
#include "termbridge/link/PacketCommStx.h"
#include "termbridge/link/SerialCommRS232.h"
#include "termbridge/link/tests/LinkPeer.h"

using namespace termbridge;
using namespace std::chrono_literals;

namespace {

// Short waits keep the failing cases quick; a tolerated pause sits between one and two
// inter-byte waits.
constexpr unsigned kAckWait = 300;
// At 200 ms between bytes, a 300 ms pause costs one timeout and a 700 ms pause costs more than
// two.
constexpr unsigned kInterByteWait = 200;
constexpr unsigned kFirstByteWait = 300;
constexpr auto kToleratedPause = 300ms;
constexpr auto kFatalPause = 700ms;

// A little-endian body holding tag 1 = 9, 12 bytes long.
const std::string kBody = Bytes("01 00 00 00 04 00 00 00 09 00 00 00");

struct TLink {
  TLinkPeer Peer;
  // Peer is declared first, so the pseudo-terminal exists before the port opens its path.
  PacketCommStx Packets{std::make_unique<SerialCommRS232>(Peer.Path(), 115200), kAckWait, kInterByteWait,
                        kFirstByteWait};
};

std::string Char(std::uint8_t AByte) { return std::string(1, static_cast<char>(AByte)); }

// Returns the text of any ELinkError the action raises, or "ok".
std::string Outcome(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const ELinkError& E) {
    return E.what();
  }
  return "ok";
}

}  // namespace

TEST(PacketSend, AnswersToAFrame) {
  const std::string Frame = EncodeFrame(kBody);
  const struct {
    const char* Answers;  // one answer byte per frame sent; empty: silence
    const char* Outcome;
    int Frames;
    const char* Trailer;  // what the link writes after the last frame
  } kCases[] = {
      {"\x06", "ok", 1, ""},
      {"\x15\x06", "ok", 2, ""},
      {"\x15\x15\x06", "ok", 3, ""},
      {"\x15\x15\x15", "NAK resend attempts limit exceeded", 3, ""},
      {"\x04", "EOT received while waiting for ACK", 1, ""},
      {"\x15\x04", "EOT received while waiting for ACK", 2, ""},
      {"X", "Unknown byte received while waiting for ACK", 1, "\x04"},
      {"", "Receiving error Read = 0 bytes  while waiting for ACK", 1, ""},
  };
  for (const auto& Case : kCases) {
    TLink Link;
    std::string Written;
    std::thread Terminal([&] {
      // The terminal reads a whole frame before each answer, so each answer replies to the frame
      // just written.
      for (const char Answer : std::string(Case.Answers)) {
        Written += Link.Peer.Read(Frame.size());
        Link.Peer.Write(std::string(1, Answer));
      }
      // After the answers run out, any further frame is collected for up to 600 ms. With silence
      // as the answer, this catches the only frame sent.
      Written += Link.Peer.Read(Frame.size(), 600ms);
    });
    // Three NAKs in a row end the send after three frames. An unknown byte makes the link write
    // EOT, while EOT from the terminal gets no EOT back.
    EXPECT_EQ(Outcome([&] { Link.Packets.SendFrame(kBody); }), Case.Outcome) << HexText(Case.Answers);
    Terminal.join();
    std::string Expected;
    for (int Count = 0; Count < Case.Frames; ++Count) Expected += Frame;
    // The frames already read plus what is left on the line show everything the link wrote.
    EXPECT_EQ(HexText(Written + Link.Peer.ReadAll()), HexText(Expected + Case.Trailer)) << HexText(Case.Answers);
  }
}

TEST(PacketReceive, FramesAndWhatTheLinkAnswers) {
  const std::string Good = EncodeFrame(kBody);
  std::string Bad = Good;
  // XOR with 0x5A always changes the last byte, so the check byte no longer matches.
  Bad.back() ^= 0x5A;
  // DC2 as the first byte is accepted as a frame start in place of STX.
  const std::string Dc2 = Char(kDc2) + Good.substr(1);
  const struct {
    const char* Name;
    std::string Sent;
    const char* Outcome;  // "ok" or the error text
    std::string Answered;
    std::string Body = kBody;  // what an "ok" receive returns
  } kCases[] = {
      {"good frame", Good, "ok", Char(kAck)},
      {"DC2 start", Dc2, "ok", Char(kAck)},
      {"bad then good", Bad + Good, "ok", Char(kNak) + Char(kAck)},
      {"two bad then good", Bad + Bad + Good, "ok", Char(kNak) + Char(kNak) + Char(kAck)},
      {"three bad", Bad + Bad + Bad, "NAK sending limit exceeded", Char(kNak) + Char(kNak) + Char(kNak)},
      {"empty body", EncodeFrame(""), "ok", Char(kAck), ""},
      {"EOT", Char(kEot), "EOT received", ""},
      {"other byte", "A", "Unknown byte received while waiting for STX", ""},
      {"ACK instead of STX", Char(kAck), "Unknown byte received while waiting for STX", ""},
      {"length above capacity", Bytes("02 08 01") + std::string(2049, 'x'), "Buffer too small to receive a message", ""},
      {"nothing", "", "Receiving error Read = 0 bytes ", ""},
      {"start byte only", Char(kStx), "Receiving error Read = 0 bytes ", ""},
      {"no check byte", Good.substr(0, Good.size() - 1), "Receiving error Read = 0 bytes ", ""},
      {"bad, then silence", Bad, "Receiving error Read = 0 bytes ", Char(kNak)},
  };
  for (const auto& Case : kCases) {
    TLink Link;
    Link.Peer.Write(Case.Sent);
    std::string Body;
    // A capacity of 2048 rejects the length 08 01 (2049) before any body byte is read, and no
    // answer is written.
    EXPECT_EQ(Outcome([&] { Body = Link.Packets.ReceiveFrame(2048); }), Case.Outcome) << Case.Name;
    if (std::string(Case.Outcome) == "ok") {
      EXPECT_EQ(HexText(Body), HexText(Case.Body)) << Case.Name;
    }
    EXPECT_EQ(HexText(Link.Peer.ReadAll()), HexText(Case.Answered)) << Case.Name;
  }
}

TEST(PacketReceive, OnePauseInsideTheBodyIsToleratedAtEveryPosition) {
  const std::string Frame = EncodeFrame(kBody);
  // Position 3 pauses just after STX and the two length bytes. The last position pauses before the
  // final body byte, so the check byte is never preceded by a pause.
  for (std::size_t Position = 3; Position < Frame.size() - 1; ++Position) {
    TLink Link;
    std::thread Terminal([&] {
      Link.Peer.Write(Frame.substr(0, Position));
      // A 300 ms pause exceeds one 200 ms inter-byte wait but not two, so a single timeout at one
      // body position is survived.
      std::this_thread::sleep_for(kToleratedPause);
      Link.Peer.Write(Frame.substr(Position));
    });
    EXPECT_EQ(Outcome([&] { EXPECT_EQ(Link.Packets.ReceiveFrame(2048), kBody); }), "ok") << Position;
    Terminal.join();
  }
}

TEST(PacketReceive, TwoTimeoutsAtOneBodyPositionEndTheReceive) {
  const std::string Frame = EncodeFrame(kBody);
  TLink Link;
  std::thread Terminal([&] {
    // The first 7 bytes are STX, the length and four body bytes. The 700 ms pause spans more than
    // two inter-byte waits, so the body fails.
    Link.Peer.Write(Frame.substr(0, 7));
    std::this_thread::sleep_for(kFatalPause);
    Link.Peer.Write(Frame.substr(7));
  });
  EXPECT_EQ(Outcome([&] { Link.Packets.ReceiveFrame(2048); }), "Error receiving response body");
  Terminal.join();
}

TEST(PacketReceive, ARepeatedFrameIsAwaitedWithTheInterByteWait) {
  // The first-byte wait is long; the repetition after a NAK must come within the inter-byte wait.
  TLinkPeer Peer;
  PacketCommStx Packets(std::make_unique<SerialCommRS232>(Peer.Path(), 115200), kAckWait, kInterByteWait, 5000);
  const std::string Good = EncodeFrame(kBody);
  std::string Bad = Good;
  Bad.back() ^= 1;
  Peer.Write(Bad);
  std::thread Terminal([&] {
    // The repeat arrives within the 5000 ms first-byte wait but after the 200 ms inter-byte wait.
    // The timeout therefore shows that the inter-byte wait applies to the repeat.
    std::this_thread::sleep_for(kFatalPause);
    Peer.Write(Good);
  });
  EXPECT_EQ(Outcome([&] { Packets.ReceiveFrame(2048); }), "Receiving error Read = 0 bytes ");
  Terminal.join();
}

TEST(PacketReceive, AHungUpLineIsAReadError) {
  TLink Link;
  Link.Peer.Write(Bytes("02 00"));
  // Closing the master makes reads on the port fail with EIO, error number 5, which is reported as
  // "RES = 5 ".
  Link.Peer.HangUp();
  EXPECT_EQ(Outcome([&] { Link.Packets.ReceiveFrame(2048); }), "Receiving error RES = 5 ");
}

TEST(PacketAbort, WritesEot) {
  TLink Link;
  // Abort writes EOT (04) and nothing else.
  Link.Packets.Abort();
  EXPECT_EQ(HexText(Link.Peer.ReadAll()), "04");
}
