/*
 * Pins the protocol byte for byte. It covers the CRC check value, building and parsing frames,
 * including resync past noise and broken frames, and encoding commands and answers with code-page
 * conversion and signature splitting. It also covers the link's start, acknowledgements, sequence
 * wrap and errors over the in-memory transport, and how transports are chosen and report open
 * failures.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "paylink/src/CodePage.h"
#include "paylink/src/Crc16.h"
#include "paylink/src/Exceptions.h"
#include "paylink/src/Frame.h"
#include "paylink/src/Link.h"
#include "paylink/src/Message.h"
#include "paylink/src/SerialTransport.h"
#include "paylink/src/TcpTransport.h"
#include "paylink/tests/MemoryTransport.h"

using namespace paylink;
using namespace std::chrono_literals;

namespace {

x_buffer Bytes(std::string_view AText) { return x_buffer(AText.begin(), AText.end()); }
std::string Text(const x_buffer& ABytes) { return std::string(ABytes.begin(), ABytes.end()); }

// Builds the list through Set, the same path the encoder's callers use.
TFieldList Fields(std::initializer_list<TField> AItems) {
  TFieldList List;
  for (const TField& Field : AItems) List.Set(Field.FName, Field.FValue);
  return List;
}

// Frames marked diFromTerminal, as the terminal sends them, so the link treats them as answers.
x_buffer TerminalFrame(TFrameType AType, std::uint32_t ASession, std::uint32_t ASequence, std::string_view APayload) {
  return BuildFrame(AType, TDirection::diFromTerminal, ASession, ASequence, AsBytes(APayload));
}

// Writes the CRC again after a deliberate change to a frame's header.
void Reseal(x_buffer& AFrame) {
  AFrame.resize(AFrame.size() - 4);
  const std::uint16_t Crc = Crc16Buypass(AFrame);
  // (Crc << 8) | (Crc >> 8) swaps the two bytes, and the cast drops what the shift pushed above 16
  // bits. So 0x7DEE is written as the four hex digits "EE7D".
  x_buf_putter(AFrame).PutHex(static_cast<std::uint16_t>((Crc << 8) | (Crc >> 8)), 4);
}

x_buffer Join(std::initializer_list<x_buffer> AParts) {
  x_buffer All;
  for (const x_buffer& Part : AParts) All.insert(All.end(), Part.begin(), Part.end());
  return All;
}

// 0xFEE8 is the published CRC-16/BUYPASS check value over the text "123456789".
TEST(PaylinkCrc, MatchesBuypassCheckValue) { EXPECT_EQ(Crc16Buypass(AsBytes("123456789")), 0xFEE8); }

TEST(PaylinkFrame, LinkStartIsByteExactWithSwappedCrc) {
  // CRC-16/BUYPASS of the first 21 bytes is 0x7DEE; it travels byte-swapped.
  const x_buffer Frame = BuildFrame(TFrameType::ftLinkStart, TDirection::diFromLibrary, 77, 1, AsBytes("0000"));
  // Start byte 0x05, hex "0014" counting the 20 bytes after it, version "03", direction '1' for
  // the library, session "000077", sequence "001", payload "0000", then the swapped CRC.
  EXPECT_EQ(Text(Frame), std::string("\x05") + "0014" + "03" + "1" + "000077" + "001" + "0000" + "EE7D");
}

TEST(PaylinkFrame, ExtractsWhatWasBuilt) {
  x_buffer Buffer = TerminalFrame(TFrameType::ftData, 1234, 998, "0003payload");
  const auto Frame = ExtractFrame(Buffer, LibraryFrameStarts);
  ASSERT_TRUE(Frame);
  EXPECT_EQ(Frame->FType, 0x01);
  EXPECT_TRUE(Frame->FVersionOk);
  EXPECT_EQ(Frame->FDirection, '2');
  EXPECT_EQ(Frame->FSession, 1234u);
  EXPECT_EQ(Frame->FSequence, 998u);
  EXPECT_EQ(Text(Frame->FPayload), "0003payload");
  EXPECT_TRUE(Buffer.empty());
}

TEST(PaylinkFrame, SkipsGarbageAndCorruptedFramesToTheNextGoodOne) {
  x_buffer Corrupted = TerminalFrame(TFrameType::ftData, 5, 2, "0005corrupt");
  // Byte 20 lies inside the payload, so only the CRC check can reject this frame.
  Corrupted[20] ^= 0x01;
  x_buffer BadLength = TerminalFrame(TFrameType::ftData, 5, 3, "0005");
  // Byte 2 is inside the length field, and 'G' is not a hex digit.
  BadLength[2] = 'G';
  // The lone 0x01, 0x15 and 0x06 bytes look like frame starts but begin no valid frame, so the
  // parser must step past each one.
  x_buffer Buffer = Join({Bytes("noise\x02\x03"), Corrupted, Bytes("\x01\x15\x06"), BadLength,
                          TerminalFrame(TFrameType::ftData, 5, 4, "0003good")});
  const auto Frame = ExtractFrame(Buffer, LibraryFrameStarts);
  ASSERT_TRUE(Frame);
  EXPECT_EQ(Text(Frame->FPayload), "0003good");
  EXPECT_EQ(Frame->FSequence, 4u);
  EXPECT_TRUE(Buffer.empty());
}

TEST(PaylinkFrame, WaitsForTheRestOfAFrame) {
  const x_buffer Whole = TerminalFrame(TFrameType::ftData, 9, 1, "0003" + std::string(40, 'x'));
  // Each cut leaves a partial frame that must be kept untouched and then complete once the rest
  // arrives.
  for (std::size_t Cut : {1u, 24u, 25u, 60u}) {
    x_buffer Buffer(Whole.begin(), Whole.begin() + static_cast<std::ptrdiff_t>(Cut));
    EXPECT_FALSE(ExtractFrame(Buffer, LibraryFrameStarts)) << Cut;
    EXPECT_EQ(Buffer.size(), Cut) << "a partial frame must stay buffered";
    Buffer.insert(Buffer.end(), Whole.begin() + static_cast<std::ptrdiff_t>(Cut), Whole.end());
    EXPECT_TRUE(ExtractFrame(Buffer, LibraryFrameStarts)) << Cut;
  }
}

TEST(PaylinkFrame, NoiseWithoutAFrameStartEmptiesTheBuffer) {
  // 0x05 starts only the library's own link-start frame. Against LibraryFrameStarts it is noise,
  // and the whole buffer is dropped.
  x_buffer Buffer = Bytes("\x05 link start is not a frame the library expects");
  EXPECT_FALSE(ExtractFrame(Buffer, LibraryFrameStarts));
  EXPECT_TRUE(Buffer.empty());
}

TEST(PaylinkMessage, CommandPayloadIsByteExact) {
  const x_buffer Payload = EncodeCommand(259, Fields({{"amount", "1250"}, {"currency", "980"}}));
  // 0x103 = 259. Each field is a 12-character name padded with spaces, a 4-hex-digit length, then
  // the value.
  EXPECT_EQ(Text(Payload), "0103amount      00041250currency    0003980");
}

TEST(PaylinkMessage, CommandLeavesOutOverlongNamesAndValues) {
  const x_buffer Payload = EncodeCommand(
      3, Fields({{"name_of_13_ch", "x"}, {"twelve_chars", "y"}, {"big", std::string(65536, 'z')}, {"max", std::string(65535, 'm')}}));
  // The 13-character name is dropped. "big" needs 65536 = 0x10000 bytes, more than four hex digits
  // hold, so it is dropped too. 65535 still fits as FFFF.
  EXPECT_EQ(Text(Payload), "0003twelve_chars0001ymax         FFFF" + std::string(65535, 'm'));
}

TEST(PaylinkMessage, ValuesGoOutInTheOemCodePageAfterTheLetterMoves) {
  // "Гривня" in Windows-1251 becomes CP866; 0xA5/0xB4 move to 0xA1/0xA2 (CP866 0xF6/0xF7).
  const std::string Ansi = "\xC3\xF0\xE8\xE2\xED\xFF\xA5\xB4";
  EXPECT_EQ(WireValue(Ansi), "\x83\xE0\xA8\xA2\xAD\xEF\xF6\xF7");
  EXPECT_EQ(OemToAnsi("\x83\xE0\xA8\xA2\xAD\xEF"), "\xC3\xF0\xE8\xE2\xED\xFF");
  EXPECT_EQ(AnsiToOem("plain ASCII 123"), "plain ASCII 123");
}

TEST(PaylinkMessage, DecodesAnAnswerWithTrimmedNamesAndAnsiValues) {
  // Code 3. Field "not_last_msg" with value "1" sets FNotLast and is not listed among the fields.
  // Values are converted from the OEM code page to ANSI, and names lose their padding spaces.
  const std::string Payload = std::string("0003") + "receipt     0003042" + "msg_body    0004\x8F\xE0\xA8\xA2" +
                              "not_last_msg00011" + "empty       0000";
  const TAnswer Answer = DecodeAnswer(AsBytes(Payload));
  EXPECT_EQ(Answer.FCode, 3u);
  EXPECT_TRUE(Answer.FNotLast);
  const std::vector<TField> Expected{{"receipt", "042"}, {"msg_body", "\xCF\xF0\xE8\xE2"}, {"empty", ""}};
  EXPECT_EQ(Answer.FFields, Expected);
}

TEST(PaylinkMessage, MalformedAnswersThrow) {
  // Empty input, a non-hex code, a field header cut short, a length cut short, and a length of 9
  // with only 3 bytes left.
  for (std::string_view Payload : {"", "00G3", "0003short", "0003name        00", "0003name        0009abc"})
    EXPECT_THROW(DecodeAnswer(AsBytes(Payload)), x_getter_exception) << Payload;
}

// Walks the parts of a signature command: each starts with the action code and ends with the
// marker unless it is the last; the value pieces put together give back the whole value.
TEST(PaylinkMessage, SignatureGoesInPartsWithinTheLimits) {
  const std::string Signature(1300, 'S');
  const auto Parts = EncodeSignatureParts(1282, Fields({{"receipt", "77"}, {"signature", Signature}, {"after", "end"}}));
  // 1300 signature bytes can't fit one part, so they are spread over three.
  ASSERT_EQ(Parts.size(), 3u);
  std::string Joined;
  std::vector<std::string> Names;
  for (std::size_t I = 0; I < Parts.size(); ++I) {
    const std::string Part = Text(Parts[I]);
    // 0x502 = 1282, the action code each part repeats.
    EXPECT_EQ(Part.substr(0, 4), "0502");
    const TAnswer Decoded = DecodeAnswer(Parts[I]);
    EXPECT_EQ(Decoded.FNotLast, I + 1 < Parts.size()) << I;
    std::size_t Count = 0;
    for (const TField& Field : Decoded.FFields) {
      // Counts only the 12-character name and the value of each decoded field. The 4-digit lengths
      // and the marker fall outside this sum, which must stay within 500 per part.
      Count += 12 + Field.FValue.size();
      Names.push_back(Field.FName);
      if (Field.FName == "signature") Joined += Field.FValue;
    }
    EXPECT_LE(Count, 500u) << I;
  }
  EXPECT_EQ(Joined, Signature);
  // receipt (12 + 2) and 462 signature bytes reach 488 in the first part; the second carries 476
  // more, the third the last 362 and "after".
  EXPECT_EQ(Names, (std::vector<std::string>{"receipt", "signature", "signature", "signature", "after"}));
  EXPECT_EQ(DecodeAnswer(Parts[0]).FFields[1].FValue.size(), 462u);
}

TEST(PaylinkMessage, ShortSignatureIsOnePart) {
  const auto Parts = EncodeSignatureParts(1282, Fields({{"signature", std::string(100, 's')}}));
  ASSERT_EQ(Parts.size(), 1u);
  EXPECT_FALSE(DecodeAnswer(Parts[0]).FNotLast);
}

class PaylinkLinkTest : public testing::Test {
 protected:
  static constexpr std::uint32_t Session = 4321;
  TMemoryTransport::TState FState;
  // The link owns the transport but shares FState, so tests feed and read the line through FState.
  comm_lnk_cmd FLink{std::make_unique<TMemoryTransport>(FState), Session};

  x_buffer Ack(std::uint32_t ASequence) { return TerminalFrame(TFrameType::ftAck, Session, ASequence, "0000"); }
};

TEST_F(PaylinkLinkTest, OpenSendsLinkStartAndAdvancesOnItsAcknowledgement) {
  FState.FIncoming.push_back(Ack(1));
  FLink.Open();
  EXPECT_EQ(Text(FState.FWritten),
            Text(BuildFrame(TFrameType::ftLinkStart, TDirection::diFromLibrary, Session, 1, AsBytes("0000"))));
  // Link start goes out with sequence 1, and its acknowledgement moves the link on to 2.
  EXPECT_EQ(FLink.Sequence(), 2u);
}

TEST_F(PaylinkLinkTest, SequenceWrapsFrom999To1) {
  FState.FAutoAcknowledge = true;
  for (int Command = 0; Command < 999; ++Command) FLink.Send(TFrameType::ftData, AsBytes("0002"));
  // Starting at 1, each acknowledged send adds one, so 999 sends reach 1000, which wraps to 1.
  // Sequence 0 never appears.
  EXPECT_EQ(FLink.Sequence(), 1u);
  EXPECT_EQ(FState.FFramesWritten, 999);
}

TEST_F(PaylinkLinkTest, AcknowledgementWithAnotherSequenceStillCompletesTheSend) {
  // The acknowledgement's sequence 555 is not matched against the one sent.
  FState.FIncoming.push_back(Ack(555));
  FLink.Send(TFrameType::ftData, AsBytes("0002"));
  EXPECT_EQ(FLink.Sequence(), 2u);
}

TEST_F(PaylinkLinkTest, RefusalEndsInTheTimeOut) {
  // A refusal doesn't count as an acknowledgement. The send waits out its timeout of at least 2.9
  // s and throws, and the sequence stays at 1.
  FState.FIncoming.push_back(Join({TerminalFrame(TFrameType::ftRefusal, Session, 1, "0000")}));
  const auto Start = std::chrono::steady_clock::now();
  try {
    FLink.Send(TFrameType::ftData, AsBytes("0002"));
    FAIL() << "a refusal completed the send";
  } catch (const x_no_ack_exception& AError) {
    EXPECT_STREQ(AError.what(), "Can't send a request");
    EXPECT_EQ(AError.Place(), "comm_lnk_cmd::send");
  }
  const auto Elapsed = std::chrono::steady_clock::now() - Start;
  EXPECT_GE(Elapsed, 2900ms);
  EXPECT_LT(Elapsed, 6s);
  EXPECT_EQ(FLink.Sequence(), 1u);
}

TEST_F(PaylinkLinkTest, ReceiveAcknowledgesADataFrameWithItsSequence) {
  // The leading junk is skipped, and the acknowledgement echoes the data frame's sequence 42, not
  // the link's own.
  FState.FIncoming.push_back(Join({Bytes("junk"), TerminalFrame(TFrameType::ftData, Session, 42, "0005")}));
  const auto Payload = FLink.Receive(100ms);
  ASSERT_TRUE(Payload);
  EXPECT_EQ(Text(*Payload), "0005");
  EXPECT_EQ(Text(FState.FWritten),
            Text(BuildFrame(TFrameType::ftAck, TDirection::diFromLibrary, Session, 42, AsBytes("0000"))));
}

TEST_F(PaylinkLinkTest, ReceiveKeepsASecondFrameForTheNextCall) {
  FState.FIncoming.push_back(Join({TerminalFrame(TFrameType::ftData, Session, 7, "0005"),
                                   TerminalFrame(TFrameType::ftData, Session, 8, "0003")}));
  // Both frames arrive in one chunk, and the second stays buffered in the link for the next call.
  EXPECT_EQ(Text(*FLink.Receive(0ms)), "0005");
  EXPECT_EQ(Text(*FLink.Receive(0ms)), "0003");
  EXPECT_FALSE(FLink.Receive(0ms));
}

TEST_F(PaylinkLinkTest, ReceiveTimesOutEmpty) {
  // Nothing is written when nothing arrives, because only received data frames are acknowledged.
  EXPECT_FALSE(FLink.Receive(30ms));
  EXPECT_TRUE(FState.FWritten.empty());
}

// Title for failure output, a frame that must make Receive throw, and the message it must throw.
struct TLinkErrorCase {
  const char* FTitle;
  x_buffer FFrame;
  const char* FMessage;
};

TEST_F(PaylinkLinkTest, WrongVersionOrSessionAbortsTheCall) {
  x_buffer WrongVersion = TerminalFrame(TFrameType::ftData, Session, 3, "0005");
  // Index 6 is the second digit of version "03". Reseal rewrites the CRC so that only the version
  // check fails.
  WrongVersion[6] = '4';
  Reseal(WrongVersion);
  const TLinkErrorCase Cases[] = {
      {"version", WrongVersion, "Wrong protocol version"},
      {"session", TerminalFrame(TFrameType::ftData, Session + 1, 3, "0005"), "Session out of sync"},
  };
  for (const TLinkErrorCase& Case : Cases) {
    FState.FIncoming.push_back(Join({Case.FFrame, TerminalFrame(TFrameType::ftData, Session, 4, "0003")}));
    try {
      FLink.Receive(100ms);
      ADD_FAILURE() << Case.FTitle;
    } catch (const x_link_exception& AError) {
      EXPECT_STREQ(AError.what(), Case.FMessage);
      EXPECT_EQ(AError.Place(), "comm_lnk_cmd::receive");
    }
    // The offending frame is gone; the next one is still found.
    EXPECT_EQ(Text(*FLink.Receive(100ms)), "0003") << Case.FTitle;
  }
}

TEST_F(PaylinkLinkTest, FramesOfOurOwnDirectionAreNotAnswers) {
  // A frame marked as sent by the library is skipped: no payload is returned and no
  // acknowledgement is written.
  FState.FIncoming.push_back(BuildFrame(TFrameType::ftData, TDirection::diFromLibrary, Session, 3, AsBytes("0005")));
  EXPECT_FALSE(FLink.Receive(0ms));
  EXPECT_TRUE(FState.FWritten.empty());
}

// Attaching a lower device to either final transport throws x_comm_exception with the transport's
// name.
TEST(PaylinkTransport, FinalDevicesRefuseALowerDevice) {
  comm_rs232 Serial;
  comm_tcp Tcp;
  try {
    Serial.Attach(std::make_unique<comm_tcp>());
    ADD_FAILURE();
  } catch (const x_comm_exception& AError) {
    EXPECT_STREQ(AError.what(), "Wrong script: RS232 must be final device");
  }
  try {
    Tcp.Attach(std::make_unique<comm_rs232>());
    ADD_FAILURE();
  } catch (const x_comm_exception& AError) {
    EXPECT_STREQ(AError.what(), "Wrong script: TCP must be final device");
  }
}

TEST(PaylinkTransport, AddressChoosesTheTransport) {
  EXPECT_NE(dynamic_cast<comm_tcp*>(MakeTransport("127.0.0.1:2000").get()), nullptr);
  EXPECT_NE(dynamic_cast<comm_tcp*>(MakeTransport("terminal.local:2000").get()), nullptr);
  EXPECT_NE(dynamic_cast<comm_rs232*>(MakeTransport("COM3").get()), nullptr);
  EXPECT_NE(dynamic_cast<comm_rs232*>(MakeTransport("\\\\.\\COM12").get()), nullptr);
  // Two colons don't mean TCP, so the address goes to a serial port, the same as names with no
  // colon at all.
  EXPECT_NE(dynamic_cast<comm_rs232*>(MakeTransport("a:b:c").get()), nullptr);
}

TEST(PaylinkTransport, OpenFailuresNameTheirPlace) {
  try {
    // A missing device fails in the serial open. A non-numeric port fails name resolution in the
    // TCP open. Each failure reports its own place.
    MakeTransport("/nonexistent/tty")->Open();
    ADD_FAILURE();
  } catch (const x_comm_exception& AError) {
    EXPECT_EQ(AError.Place(), "dev_rs232::open");
  }
  try {
    MakeTransport("127.0.0.1:notaport")->Open();
    ADD_FAILURE();
  } catch (const x_comm_exception& AError) {
    EXPECT_STREQ(AError.what(), "getaddrinfo failed with error");
    EXPECT_EQ(AError.Place(), "comm_tcp::open");
  }
}

}  // namespace
