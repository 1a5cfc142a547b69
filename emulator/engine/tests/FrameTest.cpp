/*
 * Checks the framing layer from both sides: the Kermit CRC, how BuildFrame wraps an answer text
 * between 0xFD and 0xFE with a length byte and an optional CRC, how TFrameReceiver picks frames
 * and link-check bytes out of a byte stream, and how SplitFrame cuts a frame into a name and data.
 * The receiver cases go through Events, so one string comparison covers a whole stream.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator/engine/Frame.h"

using namespace quedrin;

namespace {

TBytes Bytes(std::string_view AText) { return TBytes(AText.begin(), AText.end()); }

// What the receiver reports for a stream, as text: "F:<frame>" per frame, "L" per link-check byte,
// "P" per paired one.
std::string Events(std::string_view AStream, bool ACrcMode) {
  TFrameReceiver Receiver;
  std::string Seen;
  for (char Byte : AStream) {
    switch (Receiver.Take(static_cast<std::uint8_t>(Byte), ACrcMode)) {
      case TLineEvent::leNone: break;
      // Frame() is read right after leFrame is returned; the frame text keeps its trailing length
      // byte, as the expected strings show.
      case TLineEvent::leFrame: Seen += "F:" + Receiver.Frame() + ";"; break;
      case TLineEvent::leLinkCheck: Seen += "L;"; break;
      case TLineEvent::leLinkCheckPair: Seen += "P;"; break;
    }
  }
  return Seen;
}

}  // namespace

TEST(Frame, CrcIsKermit) {
  const TBytes Check = Bytes("123456789");
  // 0x2189 is the standard CRC-16/KERMIT check value for the nine ASCII digits; an empty input
  // gives 0.
  EXPECT_EQ(Crc16Kermit(Check.data(), Check.size()), 0x2189);
  EXPECT_EQ(Crc16Kermit(nullptr, 0), 0);
}

TEST(Frame, AnswersAreFramedWithTheirLengthAndInCrcModeTheCrcLowByteFirst) {
  // The length byte is the text size plus one: READY has 5 bytes, so 0x06; an empty text still
  // gets 0x01.
  EXPECT_EQ(BuildFrame("READY", false), (TBytes{0xFD, 'R', 'E', 'A', 'D', 'Y', 0x06, 0xFE}));
  EXPECT_EQ(BuildFrame("", false), (TBytes{0xFD, 0x01, 0xFE}));
  const TBytes Body{0xFD, 'R', 'E', 'A', 'D', 'Y', 0x06, 0xFE};
  // The CRC covers the whole framed body, start and end bytes included, and is appended low byte
  // first.
  const std::uint16_t Crc = Crc16Kermit(Body.data(), Body.size());
  TBytes WithCrc = Body;
  WithCrc.push_back(static_cast<std::uint8_t>(Crc & 0xFF));
  WithCrc.push_back(static_cast<std::uint8_t>(Crc >> 8));
  EXPECT_EQ(BuildFrame("READY", true), WithCrc);
  // The text goes out byte for byte, whatever the bytes.
  EXPECT_EQ(BuildFrame("\x83\x90\x8d", false), (TBytes{0xFD, 0x83, 0x90, 0x8D, 0x04, 0xFE}));
}

TEST(Frame, TheLengthByteBoundsTheText) {
  // The longest allowed text pushes the length byte to 0xFF; one byte more cannot be counted and
  // raises std::length_error.
  EXPECT_EQ(BuildFrame(std::string(kMaxFrameText, 'A'), false).size(), kMaxFrameText + 3);
  EXPECT_EQ(BuildFrame(std::string(kMaxFrameText, 'A'), false)[kMaxFrameText + 1], 0xFF);
  EXPECT_THROW(BuildFrame(std::string(kMaxFrameText + 1, 'A'), false), std::length_error);
}

TEST(Frame, TheReceiverFindsFramesAndLinkChecks) {
  using namespace std::string_literals;
  // In CRC mode the two bytes after 0xFE are skipped whatever they are, even 0xFD or 0x55, so they
  // neither open a frame nor count as link checks.
  const struct {
    const char* Name;
    std::string Stream;
    bool CrcMode;
    std::string Events;
  } kCases[] = {
      {"a frame", "\xFDNULL\x05\xFE", false, "F:NULL\x05;"},
      {"two frames", "\xFD" "CONF\x05\xFE\xFDGETD\x05\xFE", false, "F:CONF\x05;F:GETD\x05;"},
      {"noise around frames is ignored", "ab\xFE\x13\xFDNULL\x05\xFEzz\xFE", false, "F:NULL\x05;"},
      {"FD inside a frame is ignored", "\xFD" "CO\xFDNF\x05\xFE", false, "F:CONF\x05;"},
      {"a cut-off frame runs into the next", "\xFD" "CON\xFDNULL\x05\xFE", false, "F:CONNULL\x05;"},
      {"bytes 00 vanish inside a frame", "\xFDSY\0NCa\0b\x07\xFE"s, false, "F:SYNCab\x07;"},
      {"an empty frame", "\xFD\xFE", false, "F:;"},
      {"CRC bytes follow the end", "\xFDNULL\x05\xFE\x12\x34", true, "F:NULL\x05;"},
      {"CRC bytes may be anything", "\xFDNULL\x05\xFE\xFD\0\xFDGETD\x05\xFE\x55\xFE"s, true, "F:NULL\x05;F:GETD\x05;"},
      {"without CRC mode they are noise", "\xFDNULL\x05\xFE\x12\x34", false, "F:NULL\x05;"},
      {"two link checks are a pair", "UU", false, "L;P;"},
      {"four are two pairs", "UUUU", false, "L;P;L;P;"},
      {"another byte breaks the pair", "UxU", false, "L;L;"},
      {"a byte 00 does not", "U\0U"s, false, "L;P;"},
      {"a frame breaks the pair", "U\xFDNULL\x05\xFEU", false, "L;F:NULL\x05;L;"},
      {"U inside a frame is data", "\xFDSYNCUU\x07\xFE", false, "F:SYNCUU\x07;"},
      {"a link check after a frame in CRC mode", "\xFDNULL\x05\xFE\x55\x55UU", true, "F:NULL\x05;L;P;"},
  };
  for (const auto& Case : kCases) EXPECT_EQ(Events(Case.Stream, Case.CrcMode), Case.Events) << Case.Name;
}

TEST(Frame, ACommandFrameSplitsIntoNameAndDataWithoutTheLengthByte) {
  const struct {
    std::string_view Frame;
    bool Valid;
    const char* Name;
    const char* Data;
  } kCases[] = {
      {"", false, "", ""},
      {"AB", false, "", ""},
      {"ABC", false, "", ""},
      {"NULL", true, "NULL", ""},
      {"NULL\x05", true, "NULL", ""},
      {"CSIN1\x06", true, "CSIN", "1"},
      {"SYNCabc\x99", true, "SYNC", "abc"},
  };
  for (const auto& Case : kCases) {
    // A frame needs four characters for the name; when it is longer, its last byte is dropped
    // unchecked (0x99 after SYNCabc).
    const std::optional<TCommandFrame> Command = SplitFrame(Case.Frame);
    ASSERT_EQ(Command.has_value(), Case.Valid) << Case.Frame;
    if (!Command) continue;
    EXPECT_EQ(Command->FName, Case.Name);
    EXPECT_EQ(Command->FData, Case.Data);
  }
}
