// Thousands of random and mutated frames and message bodies (fixed seed): the receiver and the
// decoder end every one with a body or one of the link's texts, never with anything else.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <set>

#include "termbridge/link/Frame.h"
#include "termbridge/link/LinkError.h"
#include "termbridge/link/PacketCommStx.h"
#include "termbridge/link/Tlv.h"

using namespace termbridge;

namespace {

// A line holding the given bytes; once they are used up every read times out.
class TRecordedLine : public ICommunication {
 public:
  // The bytes are copied into a deque so that each read can pop from the front.
  explicit TRecordedLine(const std::string& ABytes) : FBytes(ABytes.begin(), ABytes.end()) {}
  // The receiver's answers (ACK, NAK, EOT) are dropped.
  void WriteByte(std::uint8_t) override {}
  std::uint8_t ReadByte() override {
    // When the bytes run out, every read raises the timeout text, so a receive ends instead of
    // blocking.
    if (FBytes.empty()) throw ELinkError(linktext::kReadTimeout);
    const auto Byte = static_cast<std::uint8_t>(FBytes.front());
    FBytes.pop_front();
    return Byte;
  }
  // This never returns empty: past the end it raises the timeout, just as ReadByte does.
  std::optional<std::uint8_t> TryReadByte() override { return ReadByte(); }
  void SetReadTimeout(unsigned) override {}
  void Purge() override {}

 private:
  std::deque<char> FBytes;
};

class TRandomBytes {
 public:
  // Uniform over 0 to ALimit - 1, so ALimit must be at least 1; Below(4) gives 0 to 3.
  std::size_t Below(std::size_t ALimit) { return std::uniform_int_distribution<std::size_t>(0, ALimit - 1)(FEngine); }
  std::string Bytes(std::size_t ACount) {
    std::string Result;
    for (std::size_t Index = 0; Index < ACount; ++Index) Result += static_cast<char>(Below(256));
    return Result;
  }
  // A few bytes changed, cut off or put in.
  std::string Mutated(std::string ABytes) {
    // Applies between 0 and 3 changes.
    for (std::size_t Round = Below(4); Round-- > 0;) {
      // On an empty string At is 0, so only an insert changes anything.
      const std::size_t At = ABytes.empty() ? 0 : Below(ABytes.size());
      switch (Below(3)) {
        case 0:
          if (!ABytes.empty()) ABytes[At] = static_cast<char>(Below(256));
          break;
        case 1:
          // Cuts off everything from At on.
          ABytes.resize(At);
          break;
        default:
          // Inserts 1 to 3 random bytes.
          ABytes.insert(At, Bytes(1 + Below(3)));
      }
    }
    return ABytes;
  }
  std::string Message() {
    TlvMessage Message(kFromTerminal);
    // Up to 7 elements with tags 0 to 89 and values of 0 to 39 bytes, and repeated tags replace
    // each other. Seven 39-byte elements give 7 × 47 = 329 bytes, which is past the 256 capacity
    // used below.
    for (std::size_t Count = Below(8); Count-- > 0;)
      Message.SetText(static_cast<std::uint32_t>(Below(90)), Bytes(Below(40)));
    return Message.Encode();
  }

 private:
  // The fixed seed makes every run repeat the same lines, and failures name their round.
  std::mt19937 FEngine{20240611};
};

// The only texts a receive is allowed to end with.
const std::set<std::string> kFrameTexts = {
    linktext::kReadTimeout,         linktext::kReceiveBufferTooSmall, linktext::kBodyReceiveError,
    linktext::kEotReceived,         linktext::kUnknownByteWaitingForStx, linktext::kNakSendLimit};
const std::set<std::string> kDecodeTexts = {linktext::kParseErrorHeader, linktext::kParseErrorValue};

}  // namespace

TEST(RandomFrames, TheReceiverEndsEveryLineWithABodyOrItsTexts) {
  TRandomBytes Random;
  for (int Round = 0; Round < 5000; ++Round) {
    const std::string Body = Random.Message();
    std::string Line;
    // The rounds cycle through pure noise, a mutated frame, and a mutated frame followed by an
    // intact copy.
    switch (Round % 3) {
      case 0:
        Line = Random.Bytes(Random.Below(64));
        break;
      case 1:
        Line = Random.Mutated(EncodeFrame(Body));
        break;
      default:
        Line = Random.Mutated(EncodeFrame(Body)) + EncodeFrame(Body);
    }
    // All waits are 1 ms, but the recorded line ignores SetReadTimeout, so they have no effect.
    PacketCommStx Packets(std::make_unique<TRecordedLine>(Line), 1, 1, 1);
    try {
      const std::string Received = Packets.ReceiveFrame(256);
      EXPECT_LE(Received.size(), 256u);
      // The returned body must appear somewhere in the line's bytes.
      EXPECT_NE(Line.find(Received), std::string::npos) << Round;
    } catch (const ELinkError& E) {
      EXPECT_TRUE(kFrameTexts.contains(E.what())) << Round << ": " << E.what();
    }
  }
}

TEST(RandomFrames, TheDecoderEndsEveryBodyWithElementsOrItsTexts) {
  TRandomBytes Random;
  for (int Round = 0; Round < 20000; ++Round) {
    // Even rounds use up to 47 random bytes, and odd rounds use a mutated encoded message.
    const std::string Body = Round % 2 == 0 ? Random.Bytes(Random.Below(48)) : Random.Mutated(Random.Message());
    // Each body is decoded in both byte orders.
    for (const TByteOrder Order : {kToTerminal, kFromTerminal}) {
      TlvMessage Message(Order);
      try {
        Message.Decode(Body);
        std::size_t Size = 0;
        // Each element takes an 8-byte header plus its value. A repeated tag keeps only one value,
        // so the total cannot exceed the body size.
        for (const auto& [Tag, Value] : Message.Elements()) Size += 8 + Value.size();
        EXPECT_LE(Size, Body.size()) << Round;
      } catch (const ELinkError& E) {
        EXPECT_TRUE(kDecodeTexts.contains(E.what())) << Round << ": " << E.what();
      }
    }
  }
}
