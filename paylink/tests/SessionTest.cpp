// Sessions through the exported interface against the terminal simulator.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>

#include "paylink.h"
#include "paylink/tests/MacReference.h"
#include "paylink/tests/TerminalSimulator.h"

using namespace std::chrono_literals;
using paylink::TField;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using TClock = std::chrono::steady_clock;

namespace {

using TChannel = TTerminalSimulator::TChannel;

// Reads through a 2048-byte buffer. Any failure of pos_get, whether an absent field, a value of
// 2048 bytes or more, or a null handle, becomes the single string "<absent>", so each test
// compares one string.
std::string GetValue(pos_handle_t AHandle, const char* AName) {
  char Buffer[2048] = {};
  return pos_get(AHandle, AName, Buffer, sizeof(Buffer)) ? Buffer : "<absent>";
}

// A handle opened against a fresh simulator; closed at the end of the test.
class PaylinkSession : public testing::Test {
 protected:
  // The simulator is built before the handle, so its address exists by the time Open runs.
  explicit PaylinkSession(TChannel AChannel = TChannel::chTcp) : FTerminal(AChannel) {}
  // The destructor body runs before the members are destroyed, so the handle is closed while the
  // simulator thread still serves it.
  ~PaylinkSession() override { pos_close(&FHandle); }

  // A failed assertion here ends only this helper. The test then goes on with a null handle, which
  // every library call refuses, as PaylinkNullHandle shows.
  void Open(const char* ALogPath = nullptr) {
    ASSERT_TRUE(pos_open_with_timeout(&FHandle, FTerminal.Address().c_str(), 5, ALogPath));
    ASSERT_NE(FHandle, nullptr);
  }

  TTerminalSimulator FTerminal;
  pos_handle_t FHandle = nullptr;
};

// GetParam already holds the channel inside the fixture constructor, so each instance opens its
// handle against a simulator on that channel.
class PaylinkChannelSession : public PaylinkSession, public testing::WithParamInterface<TChannel> {
 protected:
  PaylinkChannelSession() : PaylinkSession(GetParam()) {}
};

TEST_P(PaylinkChannelSession, PaymentWithMessageAndAnswerInTwoParts) {
  // A message part (code 5), then two code-3 parts. The true on the first of these marks it as not
  // the last part, so the library has to join the two into one answer.
  TAnswerPart Message{5, {{"msg_body", "\xC2\xF1\xF2\xE0\xE2\xF2\xE5 \xEA\xE0\xF0\xF2\xEA\xF3"}}};
  TAnswerPart First{3, {{"receipt", "000123"}, {"rrn", "412345678901"}}, true};
  TAnswerPart Second{3, {{"approval", "A1B2C3"}, {"card_pan", "4111********1111"}}};
  // The delay makes the second part arrive separately, so the library must wait for it instead of
  // finding both parts in one read.
  Second.FDelay = 50ms;
  FTerminal.Expect({TReply::reAck, {Message, First, Second}});
  Open();

  EXPECT_TRUE(pos_set(FHandle, POS_AMOUNT, "1250"));
  EXPECT_TRUE(pos_set(FHandle, POS_CURRENCY, "980"));
  ASSERT_TRUE(pos_send(FHandle, ACTION_PAYMENT));
  EXPECT_EQ(pos_error(FHandle), ERR_NONE);

  // The message comes out as its own RESP_MESSAGE. The confirmation follows only once both code-3
  // parts are in.
  ASSERT_EQ(pos_receive(FHandle, 2000), RESP_MESSAGE);
  EXPECT_EQ(GetValue(FHandle, POS_MSG_BODY), "\xC2\xF1\xF2\xE0\xE2\xF2\xE5 \xEA\xE0\xF0\xF2\xEA\xF3");
  ASSERT_EQ(pos_receive(FHandle, 2000), RESP_CONFIRM);

  std::vector<TField> Listed;
  char Name[32];
  char Value[64];
  for (bool More = pos_get_first(FHandle, Name, sizeof(Name), Value, sizeof(Value)); More;
       More = pos_get_next(FHandle, Name, sizeof(Name), Value, sizeof(Value)))
    Listed.push_back({Name, Value});
  EXPECT_THAT(Listed, ElementsAre(TField{"receipt", "000123"}, TField{"rrn", "412345678901"},
                                  TField{"approval", "A1B2C3"}, TField{"card_pan", "4111********1111"}));
  // 12 is the length of "412345678901", so POS_TRANS_CODE reads the rrn field. A field the answer
  // does not carry has length 0.
  EXPECT_EQ(pos_get_length(FHandle, POS_TRANS_CODE), 12);
  EXPECT_EQ(pos_get_length(FHandle, POS_TIPS), 0);
  EXPECT_EQ(GetValue(FHandle, POS_MSG_BODY), "<absent>");

  // A successful close also sets the caller's handle to null.
  EXPECT_TRUE(pos_close(&FHandle));
  EXPECT_EQ(FHandle, nullptr);
  const auto Commands = FTerminal.Commands();
  ASSERT_EQ(Commands.size(), 1u);
  // The simulator records the action code from the payload's first four hex digits, and the fields
  // in the order they were set.
  EXPECT_EQ(Commands[0].FAction, 259u);
  EXPECT_THAT(Commands[0].FFields, ElementsAre(TField{"amount", "1250"}, TField{"currency", "980"}));
  // The library has to acknowledge each of the three answer frames. The wait gives up after five
  // seconds.
  EXPECT_TRUE(FTerminal.WaitForAcknowledgedAnswers(3));
}

TEST_P(PaylinkChannelSession, GarbageAndCorruptedFramesAreSkipped) {
  TAnswerPart Answer{3, {{"receipt", "7"}}};
  // The explicit length of 12 (four escaped bytes, seven letters and one more escaped byte) is
  // needed because the first byte is zero, which would otherwise end the string.
  Answer.FNoiseBefore = std::string("\x00\xFF\x01\x06garbage\x15", 12);
  // The corrupted copy of the frame goes out before the intact one. Both it and the noise must be
  // discarded, leaving the intact frame to be read.
  Answer.FCorruptedCopyFirst = true;
  FTerminal.Expect({TReply::reAck, {Answer}});
  Open();
  ASSERT_TRUE(pos_send(FHandle, ACTION_STATUS));
  EXPECT_EQ(pos_receive(FHandle, 3000), RESP_CONFIRM);
  // POS_TRANS_ID names the receipt field, as the signature test below also shows.
  EXPECT_EQ(GetValue(FHandle, POS_TRANS_ID), "7");
}

TEST_P(PaylinkChannelSession, SignatureIsSentInPartsAndArrivesWhole) {
  std::string Signature;
  // 1300 bytes of a repeating A to Z pattern. The simulator joins a continued field back into one
  // value, so the whole signature compares equal.
  for (int I = 0; I < 1300; ++I) Signature += static_cast<char>('A' + I % 26);
  Open();
  ASSERT_TRUE(pos_set(FHandle, POS_TRANS_ID, "000123"));
  ASSERT_TRUE(pos_set(FHandle, POS_SIGNATURE, Signature.c_str()));
  ASSERT_TRUE(pos_send(FHandle, ACTION_SIGNATURE));
  const auto Commands = FTerminal.Commands();
  ASSERT_EQ(Commands.size(), 1u);
  EXPECT_EQ(Commands[0].FAction, 1282u);
  // Three frames reached the terminal, and the simulator counts each one as a part of the same
  // command.
  EXPECT_EQ(Commands[0].FParts, 3);
  EXPECT_THAT(Commands[0].FFields, ElementsAre(TField{"receipt", "000123"}, TField{"signature", Signature}));
}

// Each test runs once over a pty and once over TCP. The name generator gives the suffixes Pty and
// Tcp.
INSTANTIATE_TEST_SUITE_P(Channels, PaylinkChannelSession, testing::Values(TChannel::chSerial, TChannel::chTcp),
                         [](const auto& AInfo) { return AInfo.param == TChannel::chSerial ? "Pty" : "Tcp"; });

// Sends without an acknowledgement: a refusal over TCP, silence on the serial line.
struct TUnacknowledged {
  // Which channel the simulator serves.
  TChannel FChannel;
  // How the terminal answers the data frame: a refusal or nothing at all.
  TReply FReply;
};

class PaylinkUnacknowledgedSend : public PaylinkSession, public testing::WithParamInterface<TUnacknowledged> {
 protected:
  PaylinkUnacknowledgedSend() : PaylinkSession(GetParam().FChannel) {}
};

// No answer parts are scripted. The send must give up no sooner than about three seconds and well
// within eight.
TEST_P(PaylinkUnacknowledgedSend, FailsAfterThreeSeconds) {
  FTerminal.Expect({GetParam().FReply, {}});
  Open();
  ASSERT_TRUE(pos_set(FHandle, POS_AMOUNT, "100"));
  const auto Start = TClock::now();
  EXPECT_FALSE(pos_send(FHandle, ACTION_PAYMENT));
  const auto Elapsed = TClock::now() - Start;
  EXPECT_GE(Elapsed, 2900ms);
  EXPECT_LT(Elapsed, 8s);
  EXPECT_EQ(pos_error(FHandle), ERR_FAILURE);
  // The unsent fields stay for another attempt.
  EXPECT_EQ(GetValue(FHandle, POS_AMOUNT), "100");
}

// A refusal is tested over TCP only, and silence over the serial line only.
INSTANTIATE_TEST_SUITE_P(Replies, PaylinkUnacknowledgedSend,
                         testing::Values(TUnacknowledged{TChannel::chTcp, TReply::reRefuse},
                                         TUnacknowledged{TChannel::chSerial, TReply::reSilence}),
                         [](const auto& AInfo) { return AInfo.param.FReply == TReply::reRefuse ? "Refusal" : "Silence"; });

// An acknowledged send whose answer never comes: receive waits the full 300 ms, reports
// RESP_TIMEOUT and leaves the error at ERR_NONE.
TEST_F(PaylinkSession, ReceiveWithoutAnswerTimesOut) {
  Open();
  ASSERT_TRUE(pos_send(FHandle, ACTION_TEST));
  const auto Start = TClock::now();
  EXPECT_EQ(pos_receive(FHandle, 300), RESP_TIMEOUT);
  EXPECT_GE(TClock::now() - Start, 290ms);
  EXPECT_EQ(pos_error(FHandle), ERR_NONE);
}

// Only the first part, marked not last, ever arrives. The receive then ends in RESP_ERROR with
// ERR_FAILURE instead of a time-out.
TEST_F(PaylinkSession, MissingSecondPartIsAnError) {
  FTerminal.Expect({TReply::reAck, {TAnswerPart{3, {{"receipt", "1"}}, true}}});
  Open();
  ASSERT_TRUE(pos_send(FHandle, ACTION_PAYMENT));
  EXPECT_EQ(pos_receive(FHandle, 100), RESP_ERROR);
  EXPECT_EQ(pos_error(FHandle), ERR_FAILURE);
}

TEST_F(PaylinkSession, DroppedConnectionIsAnErrorNotATimeOut) {
  // The third element asks the simulator to hang up after acknowledging, with no answer parts.
  FTerminal.Expect({TReply::reAck, {}, true});
  Open();
  ASSERT_TRUE(pos_send(FHandle, ACTION_PAYMENT));
  EXPECT_EQ(pos_receive(FHandle, 5000), RESP_ERROR);
}

// "12345" needs six bytes with its terminating zero.
TEST_F(PaylinkSession, GetNeedsRoomForTheTerminatingZero) {
  Open();
  ASSERT_TRUE(pos_set(FHandle, POS_TRANS_ID, "12345"));
  char Buffer[8];
  std::memset(Buffer, '#', sizeof(Buffer));
  // With room for only five bytes the call fails, and the '#' check shows it writes nothing.
  EXPECT_FALSE(pos_get(FHandle, POS_TRANS_ID, Buffer, 5));
  EXPECT_EQ(Buffer[0], '#');
  EXPECT_TRUE(pos_get(FHandle, POS_TRANS_ID, Buffer, 6));
  EXPECT_STREQ(Buffer, "12345");
  EXPECT_FALSE(pos_get(FHandle, POS_TRANS_ID, Buffer, 0));
  EXPECT_FALSE(pos_get(FHandle, POS_TRANS_ID, nullptr, 6));

  char Name[8];
  char Value[8];
  // The single stored field is receipt, whose seven letters need eight bytes. Its value needs six.
  EXPECT_FALSE(pos_get_first(FHandle, Name, 7, Value, sizeof(Value)));  // "receipt" needs 8
  EXPECT_FALSE(pos_get_first(FHandle, Name, sizeof(Name), Value, 5));
  EXPECT_TRUE(pos_get_first(FHandle, Name, sizeof(Name), Value, 6));
  // There is no second field, so the enumeration ends here.
  EXPECT_FALSE(pos_get_next(FHandle, Name, sizeof(Name), Value, sizeof(Value)));
}

// Setting amount again replaces its value where it stands, so amount stays ahead of currency.
TEST_F(PaylinkSession, SetReplacesInPlaceAndSendEmptiesTheList) {
  Open();
  ASSERT_TRUE(pos_set(FHandle, POS_AMOUNT, "1"));
  ASSERT_TRUE(pos_set(FHandle, POS_CURRENCY, "980"));
  ASSERT_TRUE(pos_set(FHandle, POS_AMOUNT, "123456"));
  // The longest stored value: 6, for "123456".
  EXPECT_EQ(pos_get_max_length(FHandle), 6);
  char Name[32];
  char Value[32];
  ASSERT_TRUE(pos_get_first(FHandle, Name, sizeof(Name), Value, sizeof(Value)));
  EXPECT_STREQ(Name, "amount");
  EXPECT_STREQ(Value, "123456");
  // A successful send empties the field list, so enumeration finds nothing and the longest value
  // drops to 0.
  ASSERT_TRUE(pos_send(FHandle, ACTION_PAYMENT));
  EXPECT_FALSE(pos_get_first(FHandle, Name, sizeof(Name), Value, sizeof(Value)));
  EXPECT_EQ(pos_get_max_length(FHandle), 0);
  EXPECT_THAT(FTerminal.Commands().at(0).FFields, ElementsAre(TField{"amount", "123456"}, TField{"currency", "980"}));
}

TEST_F(PaylinkSession, MacCoversTheFieldsAsSent) {
  constexpr const char* Key = "00112233445566778899AABBCCDDEEFF";
  Open();
  // mac_key is not sent as a field of its own. While a key is held, each send gets a mac field
  // appended.
  ASSERT_TRUE(pos_set(FHandle, "mac_key", Key));
  // The first command carries only a mac computed over an empty string.
  ASSERT_TRUE(pos_send(FHandle, ACTION_STATUS));  // no fields: the code of no data
  ASSERT_TRUE(pos_set(FHandle, POS_AMOUNT, "1250"));
  ASSERT_TRUE(pos_set(FHandle, POS_CURRENCY, "980"));
  // The refused name leaves nothing behind, so it does not enter the MAC input.
  EXPECT_FALSE(pos_set(FHandle, "a_name_too_long", "refused"));
  ASSERT_TRUE(pos_set(FHandle, POS_MSG_BODY, "\xB2\xA5"));  // goes out as CP866 "?" and 0xF6
  // The MAC input is each name followed by its value, in the order sent, after the code-page
  // conversion.
  ASSERT_TRUE(pos_send(FHandle, ACTION_PAYMENT));
  // The key survived the previous send even though the field list was emptied.
  EXPECT_FALSE(pos_set(FHandle, "mac_key", "00112233445566778899AABBCCDDEEF"));  // 31 digits: off
  ASSERT_TRUE(pos_set(FHandle, POS_AMOUNT, "1"));
  ASSERT_TRUE(pos_send(FHandle, ACTION_PAYMENT));

  const auto Commands = FTerminal.Commands();
  ASSERT_EQ(Commands.size(), 3u);
  EXPECT_THAT(Commands[0].FFields, ElementsAre(TField{"mac", ReferenceMac(Key, "")}));
  ASSERT_EQ(Commands[1].FFields.size(), 4u);
  EXPECT_EQ(Commands[1].FFields[3].FName, "mac");
  EXPECT_EQ(Commands[1].FFields[3].FValue, ReferenceMac(Key, std::string("amount1250currency980msg_body?\xF6")));
  // The third command carries no mac field.
  EXPECT_THAT(Commands[2].FFields, ElementsAre(TField{"amount", "1"}));
}

// A name or value the frame cannot carry (a name over 12 characters, a value over 65 535 bytes)
// is refused by pos_set: nothing is stored, pos_error says ERR_FAILURE, and the send that follows
// carries exactly what was accepted, whole.
struct TFieldSize {
  // Length of the field name under test, at least 1.
  std::size_t FNameLength;
  // Length of the value under test.
  std::size_t FValueLength;
  // Whether pos_set is expected to accept this pair.
  bool FAccepted;
};

// Gives gtest a readable form of the parameter in failure messages.
void PrintTo(const TFieldSize& ASize, std::ostream* AOut) {
  *AOut << "name of " << ASize.FNameLength << ", value of " << ASize.FValueLength << (ASize.FAccepted ? ": accepted" : ": refused");
}

class PaylinkFieldLimits : public PaylinkSession, public testing::WithParamInterface<TFieldSize> {};

TEST_P(PaylinkFieldLimits, SetRefusesExactlyWhatCannotBeSent) {
  // Builds a name of exactly FNameLength characters. For 13 that is twelve 'n' and one 'e'.
  const std::string Name = std::string(GetParam().FNameLength - 1, 'n') + "e";
  std::string Value(GetParam().FValueLength, ' ');
  for (std::size_t I = 0; I < Value.size(); ++I) Value[I] = static_cast<char>('a' + I % 26);
  Open();
  // amount "1" stays stored in every case, so after a refusal the longest value is 1 and the send
  // still has something to carry.
  ASSERT_TRUE(pos_set(FHandle, POS_AMOUNT, "1"));

  EXPECT_EQ(pos_set(FHandle, Name.c_str(), Value.c_str()), GetParam().FAccepted);
  EXPECT_EQ(pos_error(FHandle), GetParam().FAccepted ? ERR_NONE : ERR_FAILURE);
  EXPECT_EQ(pos_get_length(FHandle, Name.c_str()), GetParam().FAccepted ? static_cast<std::int32_t>(Value.size()) : 0);
  // Accepted: the new value is the longest stored one. Refused: only amount's single byte is left.
  EXPECT_EQ(pos_get_max_length(FHandle), GetParam().FAccepted ? static_cast<std::int32_t>(Value.size()) : 1);

  // The signature command goes out in parts, so even a 65 535-byte value fits it (one frame's
  // length field leaves room for less: see ValueTooBigForOneFrameFailsTheSendAndStaysStored).
  ASSERT_TRUE(pos_send(FHandle, ACTION_SIGNATURE));
  EXPECT_EQ(pos_error(FHandle), ERR_NONE);
  const auto Commands = FTerminal.Commands();
  ASSERT_EQ(Commands.size(), 1u);
  if (GetParam().FAccepted)
    EXPECT_THAT(Commands[0].FFields, ElementsAre(TField{"amount", "1"}, TField{Name, Value}));
  else
    EXPECT_THAT(Commands[0].FFields, ElementsAre(TField{"amount", "1"}));
}

// The cases sit on both sides of each limit: names of 12 and 13 characters, values of 65 535 and
// 65 536 bytes, plus both limits together.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PaylinkFieldLimits,
    testing::Values(TFieldSize{1, 1, true}, TFieldSize{11, 1, true}, TFieldSize{12, 1, true}, TFieldSize{13, 1, false},
                    TFieldSize{40, 1, false}, TFieldSize{6, 65534, true}, TFieldSize{6, 65535, true},
                    TFieldSize{6, 65536, false}, TFieldSize{6, 65537, false}, TFieldSize{6, 1 << 20, false},
                    TFieldSize{12, 65535, true}, TFieldSize{13, 65535, false}, TFieldSize{12, 65536, false}),
    [](const auto& AInfo) {
      // For example, "Name6Value65535".
      return "Name" + std::to_string(AInfo.param.FNameLength) + "Value" + std::to_string(AInfo.param.FValueLength);
    });

TEST_F(PaylinkSession, RefusedValueLeavesTheStoredOneInPlace) {
  Open();
  ASSERT_TRUE(pos_set(FHandle, POS_PRINT_DATA, "kept"));
  // A 65 536-byte value is one byte over the limit.
  EXPECT_FALSE(pos_set(FHandle, POS_PRINT_DATA, std::string(65536, 'x').c_str()));
  EXPECT_EQ(pos_error(FHandle), ERR_FAILURE);
  EXPECT_EQ(GetValue(FHandle, POS_PRINT_DATA), "kept");
  // The longest stored value is still "kept", which is 4 bytes.
  EXPECT_EQ(pos_get_max_length(FHandle), 4);
  ASSERT_TRUE(pos_send(FHandle, ACTION_PRINT_DATA));
  EXPECT_EQ(pos_error(FHandle), ERR_NONE);
  EXPECT_THAT(FTerminal.Commands().at(0).FFields, ElementsAre(TField{"print_data", "kept"}));
}

// A single-frame command holds at most 65 519 payload bytes (the frame's four hex digits of
// length): a longer one is not sent, and pos_send says so; the fields stay for another attempt.
TEST_F(PaylinkSession, ValueTooBigForOneFrameFailsTheSendAndStaysStored) {
  Open();
  // 65 535 bytes is accepted by pos_set, but it is more than one frame can carry.
  ASSERT_TRUE(pos_set(FHandle, POS_PRINT_DATA, std::string(65535, 'p').c_str()));
  EXPECT_FALSE(pos_send(FHandle, ACTION_PRINT_DATA));
  EXPECT_EQ(pos_error(FHandle), ERR_FAILURE);
  EXPECT_EQ(pos_get_length(FHandle, POS_PRINT_DATA), 65535);
  // The terminal received nothing.
  EXPECT_TRUE(FTerminal.Commands().empty());
}

TEST(PaylinkOpen, SilentTerminalFailsAfterTheTimeOut) {
  TTerminalSimulator Terminal(TChannel::chTcp);
  // The simulator ignores link start frames.
  Terminal.SetLinkStartReply(TReply::reSilence);
  pos_handle_t Handle = nullptr;
  const auto Start = TClock::now();
  // Despite the argument 1, the open takes at least 2.9 s. The simulator sees exactly one link
  // start.
  EXPECT_FALSE(pos_open_with_timeout(&Handle, Terminal.Address().c_str(), 1, nullptr));
  EXPECT_GE(TClock::now() - Start, 2900ms);
  EXPECT_EQ(Handle, nullptr);
  EXPECT_EQ(Terminal.LinkStarts(), 1);
}

TEST(PaylinkOpen, MissingPortFailsAtOnce) {
  pos_handle_t Handle = nullptr;
  const auto Start = TClock::now();
  // Opening a missing device fails within two seconds and leaves the handle null.
  EXPECT_FALSE(pos_open(&Handle, "/nonexistent/ttyPOS", nullptr));
  EXPECT_LT(TClock::now() - Start, 2s);
  EXPECT_EQ(Handle, nullptr);
}

TEST(PaylinkNullHandle, EveryFunctionRefusesQuietly) {
  char Buffer[8] = "x";
  pos_handle_t Handle = nullptr;
  // Closing a null handle, or passing no handle pointer at all, counts as success.
  EXPECT_TRUE(pos_close(&Handle));
  EXPECT_TRUE(pos_close(nullptr));
  EXPECT_FALSE(pos_send(nullptr, ACTION_PAYMENT));
  EXPECT_EQ(pos_receive(nullptr, 10), RESP_ERROR);
  EXPECT_FALSE(pos_set(nullptr, POS_AMOUNT, "1"));
  EXPECT_FALSE(pos_get(nullptr, POS_AMOUNT, Buffer, sizeof(Buffer)));
  EXPECT_FALSE(pos_get_first(nullptr, Buffer, sizeof(Buffer), Buffer, sizeof(Buffer)));
  EXPECT_FALSE(pos_get_next(nullptr, Buffer, sizeof(Buffer), Buffer, sizeof(Buffer)));
  EXPECT_EQ(pos_error(nullptr), ERR_FAILURE);
  EXPECT_EQ(pos_get_length(nullptr, POS_AMOUNT), 0);
  EXPECT_EQ(pos_get_max_length(nullptr), 0);
  EXPECT_FALSE(pos_open(nullptr, "COM1", nullptr));
  // None of the calls wrote into the buffer.
  EXPECT_STREQ(Buffer, "x");
}

class PaylinkLog : public PaylinkSession {
 protected:
  // The process id keeps log files of concurrent test runs apart.
  PaylinkLog() : FPath(std::filesystem::temp_directory_path() / ("paylink_log_" + std::to_string(::getpid()) + ".log")) {}
  // Removes the log even when an assertion ended the test early.
  ~PaylinkLog() override { std::filesystem::remove(FPath); }

  // Reads the whole log, one entry per line, after the handle is closed.
  std::vector<std::string> Lines() {
    std::ifstream File(FPath);
    std::vector<std::string> Result;
    for (std::string Line; std::getline(File, Line);) Result.push_back(Line);
    return Result;
  }

  std::filesystem::path FPath;
};

TEST_F(PaylinkLog, RecordsCallsWithDatedLinesAndHidesSecrets) {
  FTerminal.Expect({TReply::reAck,
                    {TAnswerPart{3, {{"verif_code", "4321"}, {"ic_surname", "Petrenko"}, {"ic_imgfoto", std::string(300, 'F')}, {"rrn", "55"}}}}});
  Open(FPath.c_str());
  ASSERT_TRUE(pos_set(FHandle, "mac_key", "00112233445566778899AABBCCDDEEFF"));
  ASSERT_TRUE(pos_set(FHandle, POS_AMOUNT, "1250"));
  ASSERT_TRUE(pos_send(FHandle, ACTION_PAYMENT));
  ASSERT_EQ(pos_receive(FHandle, 2000), RESP_CONFIRM);
  // Each read is done only for the log lines it produces.
  for (const char* Name : {"verif_code", "ic_surname", "ic_imgfoto", "rrn"}) GetValue(FHandle, Name);
  pos_close(&FHandle);

  const auto Logged = Lines();
  ASSERT_FALSE(Logged.empty());
  // Each line starts with a date and time, "dd.mm.yyyy hh:mm:ss " (10 + 1 + 8 + 1 = 20
  // characters), which substr(20) strips off.
  const std::regex Dated(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d .+)");
  std::string Body;
  for (const std::string& Line : Logged) {
    EXPECT_TRUE(std::regex_match(Line, Dated)) << Line;
    Body += Line.substr(20) + "\n";
  }
  EXPECT_THAT(Body, HasSubstr("PAYLINK ver. 1.31\nOPEN " + FTerminal.Address() + "\nhandle = 0x"));
  EXPECT_THAT(Body, HasSubstr(" amount 1250\nOK\nSEND "));
  EXPECT_THAT(Body, HasSubstr(" 103\nOK\nRECEIVE "));
  EXPECT_THAT(Body, HasSubstr(" 2000\nresp = 3\nOK\n"));
  // Secret values are logged as four asterisks, whatever their length.
  EXPECT_THAT(Body, HasSubstr(" verif_code\nval = ****\n"));
  EXPECT_THAT(Body, HasSubstr(" ic_surname\nval = ****\n"));
  // The ic_imgfoto value is logged as its first ten characters and its size.
  EXPECT_THAT(Body, HasSubstr(" ic_imgfoto\nval = FFFFFFFFFF... (300 bytes)\n"));
  EXPECT_THAT(Body, HasSubstr(" rrn\nval = 55\n"));
  // The mac_key value is masked when it is set.
  EXPECT_THAT(Body, HasSubstr(" mac_key ****\nOK\n"));
  EXPECT_THAT(Body, Not(HasSubstr("00112233")));
  EXPECT_THAT(Body, Not(HasSubstr("4321")));
  EXPECT_THAT(Body, Not(HasSubstr("Petrenko")));
  EXPECT_THAT(Body, HasSubstr("CLOSE 0x"));
}

// Values longer than 256 bytes are logged as their first 256 bytes and their size, whether set,
// refused or read back; secrets stay masked whatever their size.
TEST_F(PaylinkLog, LongValuesAreLoggedCut) {
  // The HEAD prefix shows that the cut keeps the start of the value.
  std::string Received(60000, 'r');
  Received.replace(0, 4, "HEAD");
  FTerminal.Expect({TReply::reAck, {TAnswerPart{3, {{"print", Received}, {"rrn", std::string(256, '6')}}}}});
  Open(FPath.c_str());
  std::string Huge(1 << 20, 'h');
  Huge.replace(0, 4, "HUGE");
  const std::string Cvv(70000, '7');
  // Three accepted values: 65 535 and 257 bytes are cut in the log, while 256 bytes is logged
  // whole.
  ASSERT_TRUE(pos_set(FHandle, POS_PRINT_DATA, std::string(65535, 'p').c_str()));
  ASSERT_TRUE(pos_set(FHandle, POS_AMOUNT, std::string(256, '5').c_str()));
  ASSERT_TRUE(pos_set(FHandle, POS_MSG_BODY, std::string(257, 'b').c_str()));
  // Refused calls are logged cut as well, followed by an ERROR line and NOK.
  EXPECT_FALSE(pos_set(FHandle, POS_DATA, Huge.c_str()));
  EXPECT_FALSE(pos_set(FHandle, POS_CARD_CVV2, Cvv.c_str()));
  // A 100 000-character name is refused, and it is cut in the log like a value.
  EXPECT_FALSE(pos_set(FHandle, std::string(100000, 'N').c_str(), "v"));
  ASSERT_TRUE(pos_send(FHandle, ACTION_SIGNATURE));
  ASSERT_EQ(pos_receive(FHandle, 5000), RESP_CONFIRM);
  GetValue(FHandle, POS_PRINT);
  char Name[32];
  std::vector<char> Value(65536);
  // Enumeration logs each field as "par =" followed by "val =". The first field is print and the
  // second is rrn.
  ASSERT_TRUE(pos_get_first(FHandle, Name, sizeof(Name), Value.data(), static_cast<std::int32_t>(Value.size())));
  ASSERT_TRUE(pos_get_next(FHandle, Name, sizeof(Name), Value.data(), static_cast<std::int32_t>(Value.size())));
  pos_close(&FHandle);

  const auto Logged = Lines();
  ASSERT_FALSE(Logged.empty());
  std::string Body;
  for (const std::string& Line : Logged) {
    // The bound allows 20 characters of date, 40 of call text, 256 of value and 20 of size note.
    EXPECT_LE(Line.size(), 20u + 40u + 256u + 20u) << Line.substr(0, 120) << "... (" << Line.size() << " bytes)";
    Body += Line.substr(20) + "\n";
  }
  EXPECT_THAT(Body, HasSubstr(" print_data " + std::string(256, 'p') + "... (65535 bytes)\nOK\n"));
  EXPECT_THAT(Body, HasSubstr(" amount " + std::string(256, '5') + "\nOK\n"));
  EXPECT_THAT(Body, HasSubstr(" msg_body " + std::string(256, 'b') + "... (257 bytes)\nOK\n"));
  // The logged value keeps "HUGE" and 252 more bytes, 256 in all.
  EXPECT_THAT(Body, HasSubstr(" data HUGE" + std::string(252, 'h') + "... (1048576 bytes)\nERROR 'Value longer than 65535 bytes' at 'pos_set'\nNOK\n"));
  EXPECT_THAT(Body, HasSubstr(" card_cvv2 ****\nERROR 'Value longer than 65535 bytes' at 'pos_set'\nNOK\n"));
  EXPECT_THAT(Body, Not(HasSubstr("7777")));
  EXPECT_THAT(Body, HasSubstr(" " + std::string(256, 'N') + "... (100000 bytes) v\nERROR 'Name longer than 12 characters' at 'pos_set'\nNOK\n"));
  EXPECT_THAT(Body, HasSubstr(" print\nval = HEAD" + std::string(252, 'r') + "... (60000 bytes)\n"));
  EXPECT_THAT(Body, HasSubstr("par = print\nval = HEAD" + std::string(252, 'r') + "... (60000 bytes)\n"));
  // rrn is exactly 256 bytes, so it is logged whole with no size note.
  EXPECT_THAT(Body, HasSubstr("par = rrn\nval = " + std::string(256, '6') + "\n"));
}

}  // namespace
