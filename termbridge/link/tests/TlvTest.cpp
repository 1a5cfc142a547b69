/*
 * Tests TlvMessage against the requests the terminal expects, the byte order of each direction,
 * decoding and reading elements, and the error texts. Request builds a big-endian message from tag
 * and integer pairs, and EncodeFrame wraps bodies for comparison with the expected frame heads and
 * check bytes. ErrorOf and the case tables tie each failure to its exact text.
 */
#include <gtest/gtest.h>

#include "termbridge/link/Frame.h"
#include "termbridge/link/LinkError.h"
#include "termbridge/link/Tlv.h"
#include "termbridge/link/tests/LinkPeer.h"

using namespace termbridge;

namespace {

// Sets each pair as a 4-byte integer in the to-terminal (big-endian) order.
TlvMessage Request(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> AIntegers) {
  TlvMessage Message(kToTerminal);
  for (const auto& [Tag, Value] : AIntegers) Message.SetInteger(Tag, Value);
  return Message;
}

// Returns the text of any ELinkError the action raises, or "no error".
std::string ErrorOf(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const ELinkError& E) {
    return E.what();
  }
  return "no error";
}

}  // namespace

TEST(TlvFrames, RequestsGoOutAsTheTerminalExpectsThem) {
  // Six 12-byte integer elements plus one 9-byte text element give 6 × 12 + 9 = 81 bytes.
  TlvMessage SignPurchase = Request({{1, 8}, {6, 12345}, {7, 0}, {28, 1}, {30, 0}, {31, 0}});
  SignPurchase.SetText(29, "0");
  // Four integers give 48 bytes. The refund below adds a one-byte text, giving 57.
  TlvMessage BankPurchase = Request({{33, 1}, {3, 12345}, {2, 1}, {1, 1}});
  TlvMessage BankRefund = Request({{1, 1}, {2, 10}, {3, 12345}, {33, 1}});
  BankRefund.SetText(18, "0");
  const struct {
    const char* Name;
    TlvMessage Message;
    std::size_t BodySize;
    const char* Head;
    int Check;  // -1 where none is quoted
  } kCases[] = {
      {"bank confirmation", Request({{1, 5}}), 12, "02 00 0C 00 00 00 01 00 00 00 04 00 00 00 05 00", 0x00},
      {"sign info", Request({{28, 32}, {1, 8}}), 24,
       "02 00 18 00 00 00 01 00 00 00 04 00 00 00 08 00 00 00 1C 00 00 00 04 00 00 00 20", 0x35},
      {"bank info", Request({{1, 3}, {27, 8}}), 24,
       "02 00 18 00 00 00 01 00 00 00 04 00 00 00 03 00 00 00 1B 00 00 00 04 00 00 00 08", 0x11},
      {"sign purchase", SignPurchase, 81, "02 00 51 00 00 00 01 00 00 00 04 00 00 00 08 00 00 00 06 00 00 00 04 00 00 30 39", 0x31},
      {"bank purchase", BankPurchase, 48, "02 00 30 00 00 00 01", -1},
      {"bank refund", BankRefund, 57, "02 00 39 00 00 00 01", -1},
  };
  for (const auto& Case : kCases) {
    const std::string Body = Case.Message.Encode();
    const std::string Frame = EncodeFrame(Body);
    EXPECT_EQ(Body.size(), Case.BodySize) << Case.Name;
    // Only as many leading frame bytes as Head lists are compared, starting with STX and the two
    // length bytes.
    EXPECT_EQ(HexText(Frame.substr(0, Bytes(Case.Head).size())), Case.Head) << Case.Name;
    if (Case.Check >= 0) {
      // The check byte is the last byte of the frame.
      EXPECT_EQ(static_cast<std::uint8_t>(Frame.back()), Case.Check) << Case.Name;
    }
  }
}

TEST(TlvMessage, ByteOrderFollowsTheDirection) {
  TlvMessage Received(kFromTerminal);
  // A from-terminal message reads little-endian, so 09 00 00 00 is 9.
  Received.Decode(Bytes("01 00 00 00 04 00 00 00 09 00 00 00"));
  EXPECT_EQ(Received.Integer(1), 9u);
  // A to-terminal request writes the same element big-endian.
  EXPECT_EQ(HexText(Request({{1, 9}}).Encode()), "00 00 00 01 00 00 00 04 00 00 00 09");
  TlvMessage Answer(kFromTerminal);
  // A from-terminal message also encodes little-endian, because the order belongs to the message.
  Answer.SetInteger(1, 9);
  EXPECT_EQ(HexText(Answer.Encode()), "01 00 00 00 04 00 00 00 09 00 00 00");
}

TEST(TlvMessage, DecodedElementsAndTheirReading) {
  TlvMessage Message(kFromTerminal);
  // The elements are tag 0x19 = 25 holding "123", tag 1 = 9, tag 25 again holding "45", and tag 7
  // with an empty value.
  Message.Decode(Bytes("19 00 00 00 03 00 00 00 31 32 33 01 00 00 00 04 00 00 00 09 00 00 00 "
                       "19 00 00 00 02 00 00 00 34 35 07 00 00 00 00 00 00 00"));
  // Three elements, because the second tag 25 replaced the first.
  EXPECT_EQ(Message.Elements().size(), 3u);
  EXPECT_EQ(Message.Text(25, 2), "45");  // the later duplicate wins
  // An empty value fits a capacity of 0.
  EXPECT_EQ(Message.Text(7, 0), "");
  EXPECT_TRUE(Message.Has(1));
  EXPECT_FALSE(Message.Has(2));
  // Empty input leaves an empty message.
  Message.Decode("");
  EXPECT_TRUE(Message.Empty());
}

TEST(TlvMessage, FailuresCarryTheirTexts) {
  TlvMessage Message(kFromTerminal);
  // Tag 1 has a 2-byte value (09 00), and tag 0x10 = 16 holds the five bytes "ABCDE".
  Message.Decode(Bytes("01 00 00 00 02 00 00 00 09 00 10 00 00 00 05 00 00 00 41 42 43 44 45"));
  TlvMessage Huge(kToTerminal);
  Huge.SetText(1, std::string(2040, 'x'));
  TlvMessage Fits(kToTerminal);
  Fits.SetText(1, std::string(2040, 'x'));
  // 8 header bytes plus 2040 value bytes is exactly the 2048 limit.
  EXPECT_EQ(Fits.Encode().size(), 2048u);
  // The extra empty element needs 8 more bytes, giving 2056, which is past the limit.
  Huge.SetText(2, "");
  const struct {
    const char* Name;
    std::function<void()> Action;
    const char* Text;
  } kCases[] = {
      {"2-byte integer", [&] { Message.Integer(1); }, "Invalid tag length"},
      {"text over capacity", [&] { Message.Text(16, 4); }, "Buffer too short for string"},
      {"absent tag", [&] { Message.Integer(2); }, "Tag 2 is not in the message"},
      {"encoded above 2048", [&] { Huge.Encode(); }, "Buffer too small"},
      {"short header", [&] { TlvMessage(kFromTerminal).Decode(Bytes("01 00 00 00 04 00 00")); }, "Parse error (1)"},
      {"short value", [&] { TlvMessage(kFromTerminal).Decode(Bytes("01 00 00 00 04 00 00 00 09 00 00")); }, "Parse error (2)"},
      {"huge length", [&] { TlvMessage(kFromTerminal).Decode(Bytes("01 00 00 00 FF FF FF FF 09")); }, "Parse error (2)"},
  };
  for (const auto& Case : kCases) EXPECT_EQ(ErrorOf(Case.Action), Case.Text) << Case.Name;
  // A capacity of 5 holds exactly the five characters.
  EXPECT_EQ(Message.Text(16, 5), "ABCDE");
}
