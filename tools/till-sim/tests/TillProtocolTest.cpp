// The till's side of the protocol: reading the printer's frames, the script format, and the client
// against the real engine over a pseudo-terminal and against scripted bytes over a socket pair.

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/Encoding.h"
#include "emulator/engine/tests/EngineRig.h"
#include "tools/till-sim/TillClient.h"

using namespace tillsim;
using namespace quedrintest;

namespace {

using TTexts = std::vector<std::string>;

// Build frames as the printer would send them, with or without a CRC, as byte strings.
std::string WithCrc(std::string_view AText) { return AsText(BuildFrame(AText, true)); }
std::string Plain(std::string_view AText) { return AsText(BuildFrame(AText, false)); }

TTexts Described(const std::vector<TAnswerFrame>& AFrames) {
  TTexts Lines;
  for (const TAnswerFrame& Frame : AFrames) Lines.push_back(DescribeAnswer(Frame));
  return Lines;
}

// Feeds the stream to a fresh reader one byte at a time, as Collect does, and describes each frame
// it returns.
TTexts Read(std::string_view AStream, bool ACrcMode) {
  TAnswerReader Reader;
  Reader.SetCrcMode(ACrcMode);
  std::vector<TAnswerFrame> Frames;
  for (char Byte : AStream)
    if (std::optional<TAnswerFrame> Frame = Reader.Take(static_cast<std::uint8_t>(Byte))) Frames.push_back(*Frame);
  return Described(Frames);
}

// Flips the lowest bit of the frame's last byte, which makes the CRC check fail.
std::string BadCrc(std::string_view AText) {
  std::string Frame = WithCrc(AText);
  Frame.back() = static_cast<char>(Frame.back() ^ 0x01);
  return Frame;
}

}  // namespace

// Length and CRC faults are marked on the frame instead of dropping it; bytes outside a frame are
// skipped, and an unfinished frame followed by a whole one yields only the whole one.
TEST(AnswerReader, ChecksLengthBytesAndCrcs) {
  const struct {
    const char* Name;
    std::string Stream;
    bool CrcMode;
    TTexts Answers;
  } kCases[] = {
      {"plain frames", Plain("WAIT") + Plain("READY"), false, {"< WAIT", "< READY"}},
      {"code page 866", Plain("CNAM\x8f\x84\x82 \x80"), false, {"< CNAMПДВ А"}},
      {"a wrong length byte", "\xFDREADY\x09\xFE", false, {"< READY [BAD LENGTH]"}},
      {"an empty frame", "\xFD\xFE", false, {"<  [BAD LENGTH]"}},
      {"good CRCs", WithCrc("DONE") + WithCrc("READY"), true, {"< DONE [CRC]", "< READY [CRC]"}},
      {"a bad CRC", BadCrc("DONE") + WithCrc("READY"), true, {"< DONE [BAD CRC]", "< READY [CRC]"}},
      {"noise outside frames", "xx\xFE" + Plain("WAIT") + "\x01U", false, {"< WAIT"}},
      {"a cut-off frame", "\xFDWA" + Plain("WAIT"), false, {"< WAIT"}},
      {"CRC bytes of any value", WithCrc("WRK") + WithCrc("PRN") + WithCrc("READY"), true, {"< WRK [CRC]", "< PRN [CRC]", "< READY [CRC]"}},
  };
  for (const auto& Case : kCases) EXPECT_EQ(Read(Case.Stream, Case.CrcMode), Case.Answers) << Case.Name;
}

TEST(TillScript, StepsAreCommandsWithTheirDataOrLinkChecks) {
  const TTillStep Conf = ParseStep("CONF");
  EXPECT_FALSE(Conf.FLinkCheck);
  EXPECT_EQ(Conf.FCommand, "CONF");
  EXPECT_EQ(Conf.FData, "");
  // Data keeps its inner and trailing blanks exactly as written.
  const TTillStep Item = ParseStep("FISC Хліб         0000025 ");
  EXPECT_EQ(Item.FCommand, "FISC");
  EXPECT_EQ(Item.FData, "Хліб         0000025 ");
  EXPECT_EQ(ParseStep("SYNC ").FData, "");
  EXPECT_TRUE(ParseStep("@link").FLinkCheck);
  // Rejected: too short, a fifth character that is not a blank, a non-ASCII name, and "@link"
  // written in another case.
  for (const char* Wrong : {"", "AB", "CONFX", "CON F", "Хліб data", "@LINK"})
    EXPECT_THROW(ParseStep(Wrong), std::invalid_argument) << Wrong;
}

TEST(TillScript, ScriptsSkipNotesAndBlankLines) {
  // CR LF endings, a note, an empty line and a line of blanks still leave four steps.
  const std::vector<TTillStep> Steps = ParseScript("# a sale\r\nPREP\r\n\r\n   \nFISC a b\n@link\nCOMP 1");
  ASSERT_EQ(Steps.size(), 4u);
  EXPECT_EQ(Steps[0].FCommand, "PREP");
  EXPECT_EQ(Steps[1].FData, "a b");
  EXPECT_TRUE(Steps[2].FLinkCheck);
  EXPECT_EQ(Steps[3].FData, "1");
  try {
    ParseScript("CONF\n# note\nTOOLONG\n");
    ADD_FAILURE() << "a wrong line was taken";
  } catch (const std::invalid_argument& E) {
    EXPECT_TRUE(std::string(E.what()).starts_with("line 3: ")) << E.what();
  }
}

// A client on the pseudo-terminal of an engine rig, with a long 10 s answer time-out.
class TillClientTest : public testing::Test {
protected:
  TEngineRig FRig;
  TTillClient FTill{FRig.Pty().Master(), std::chrono::seconds(10)};
};

TEST_F(TillClientTest, CollectsTheAnswersUpToReady) {
  const TExchange Exchange = FTill.Send("GETD");
  EXPECT_TRUE(Exchange.FCompleted);
  EXPECT_EQ(Described(Exchange.FAnswers), (TTexts{"< WAIT", "< GETD20250307140509", "< DONE", "< READY"}));
  EXPECT_EQ(Described(FTill.Send("SYNC", "Вода").FAnswers), (TTexts{"< WAIT", "< SYNCВода", "< DONE", "< READY"}));
  // A command too short for the printer gets no WAIT, only SOFTPARAM and READY.
  EXPECT_EQ(Described(FTill.Send("AB").FAnswers), (TTexts{"< SOFTPARAM", "< READY"}));
}

TEST_F(TillClientTest, FollowsThePrintersCrcMode) {
  // The WAIT is still plain; the frames after it carry CRCs, and the client's mode follows them.
  EXPECT_EQ(Described(FTill.Send("CSIN", "1").FAnswers), (TTexts{"< WAIT", "< DONE [CRC]", "< READY [CRC]"}));
  EXPECT_TRUE(FTill.CrcMode());
  // The till's own frames carry a CRC now; the printer still understands them.
  EXPECT_EQ(Described(FTill.Send("pset").FAnswers),
            (TTexts{"< WAIT [CRC]", "< pset010000 [CRC]", "< DONE [CRC]", "< READY [CRC]"}));
  // The link check's READY comes without a CRC and turns the client's CRC mode off.
  EXPECT_EQ(Described(FTill.LinkCheck().FAnswers), TTexts{"< READY"});
  EXPECT_FALSE(FTill.CrcMode());
  FTill.Send("CSIN", "1");
  // When leaving CRC mode, the WAIT still has a CRC and the frames after it do not.
  EXPECT_EQ(Described(FTill.Send("CSIN", "0").FAnswers), (TTexts{"< WAIT [CRC]", "< DONE", "< READY"}));
  EXPECT_EQ(Described(FTill.Send("NULL").FAnswers), (TTexts{"< WAIT", "< DONE", "< READY"}));
}

TEST_F(TillClientTest, KeepAliveFramesAreAnswersWhileThePrinterWorks) {
  // The backend hook makes the printer send keep-alive frames while it works, so WRK and PRN
  // answers appear between WAIT and DONE.
  FRig.Backend().FDuringOperation = [this](IEngineHooks& AEngine) {
    AEngine.KeepAliveDuring(TBusyKind::bkConnector, [this] { FRig.RunKeepAliveSteps(24); });
    AEngine.KeepAliveDuring(TBusyKind::bkPrinting, [this] { FRig.RunKeepAliveSteps(12); });
  };
  const TExchange Exchange = FTill.Send("NREP");
  EXPECT_TRUE(Exchange.FCompleted);
  EXPECT_EQ(Described(Exchange.FAnswers), (TTexts{"< WAIT", "< WRK", "< WRK", "< PRN", "< DONE", "< READY"}));
}

// Two connected sockets: the till's end and the printer's.
class TSocketPair {
public:
  TSocketPair() {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, FEnds) != 0) throw std::runtime_error("socketpair");
  }
  ~TSocketPair() {
    ::close(FEnds[0]);
    ::close(FEnds[1]);
  }
  TSocketPair(const TSocketPair&) = delete;
  TSocketPair& operator=(const TSocketPair&) = delete;
  int TillEnd() const { return FEnds[0]; }
  int PrinterEnd() const { return FEnds[1]; }

private:
  // Index 0 is the till's end and index 1 the printer's; both close with the pair.
  int FEnds[2] = {-1, -1};
};

// The client against scripted printer bytes.
class TillClientOverSocketTest : public testing::Test {
protected:
  // Written before the client sends, these bytes wait in the socket until Collect reads them.
  void PrinterSends(const std::string& ABytes) {
    ASSERT_EQ(::write(FLine.PrinterEnd(), ABytes.data(), ABytes.size()), static_cast<ssize_t>(ABytes.size()));
  }
  // Non-blocking, so it returns whatever the client has written so far, up to 256 bytes, or an
  // empty string when nothing is there.
  std::string PrinterReceived() {
    std::string Bytes(256, '\0');
    const ssize_t Count = ::recv(FLine.PrinterEnd(), Bytes.data(), Bytes.size(), MSG_DONTWAIT);
    Bytes.resize(Count > 0 ? static_cast<std::size_t>(Count) : 0);
    return Bytes;
  }

  TSocketPair FLine;
  // A 100 ms time-out keeps the silent-printer tests short.
  TTillClient FTill{FLine.TillEnd(), std::chrono::milliseconds(100)};
};

TEST_F(TillClientOverSocketTest, ASilentPrinterEndsTheExchangeIncomplete) {
  PrinterSends(Plain("WAIT"));
  const TExchange Exchange = FTill.Send("ZREP");
  EXPECT_FALSE(Exchange.FCompleted);
  // The exchange ends after 100 ms of silence, holding only the WAIT it received.
  EXPECT_EQ(Described(Exchange.FAnswers), TTexts{"< WAIT"});
  EXPECT_EQ(PrinterReceived(), Plain("ZREP"));
}

TEST_F(TillClientOverSocketTest, BadFramesAreReportedAndTheCommandsGoOutInCodePage866) {
  PrinterSends(Plain("WAIT") + WithCrc("DONE") + BadCrc("READY"));
  const TExchange Exchange = FTill.Send("CSIN", "1");
  // A READY with a bad CRC still ends the exchange, because Collect looks only at the frame's
  // text.
  EXPECT_EQ(Described(Exchange.FAnswers), (TTexts{"< WAIT", "< DONE [CRC]", "< READY [BAD CRC]"}));
  // CSIN itself goes out plain, because the client switches mode only after the WAIT.
  EXPECT_EQ(PrinterReceived(), Plain("CSIN1"));
  PrinterSends(WithCrc("WAIT") + std::string("\xFDREADY\x01\xFE\x00\x00", 10));
  // In CRC mode, a frame with a mismatched length byte gets both marks.
  EXPECT_EQ(Described(FTill.Send("TEXT", "001ГРН").FAnswers), (TTexts{"< WAIT [CRC]", "< READY [BAD CRC] [BAD LENGTH]"}));
  // Now in CRC mode, the client's frame carries a CRC and the Cyrillic data goes out as code page
  // 866 bytes.
  EXPECT_EQ(PrinterReceived(), WithCrc("TEXT001\x83\x90\x8d"));
}
