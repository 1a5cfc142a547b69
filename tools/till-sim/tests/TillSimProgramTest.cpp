// The till-sim program against the engine: on a pseudo-terminal pair of its own, and on a serial
// pair made by socat as a virtual null-modem cable would be.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "emulator/engine/TEmCom.h"
#include "emulator/engine/tests/EngineFakes.h"
#include "emulator/engine/tests/EngineRig.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestSupport.h"

using namespace quedrintest;
using namespace std::chrono_literals;
using testsupport::TChildProcess;

namespace {

namespace fs = std::filesystem;
using TTexts = std::vector<std::string>;

// The engine with its stand-ins on a port given by name, the clock standing at kNow.
class TEngineOnPort {
public:
  // The engine is built in the constructor body, after the clock, context and scope members
  // already exist, and so it is destroyed before them.
  explicit TEngineOnPort(const std::string& APortName) { FEngine.emplace(TEngineOptions{APortName, false}, FSettings, FBackend, FView); }
  TFakeBackend& Backend() { return FBackend; }

private:
  testsupport::TTestClock FClock{SystemTimeOf(kNow)};
  common::TProcessContext FContext{FClock, nullptr};
  common::TContextScope FScope{FContext};
  TFakeSettings FSettings;
  TFakeBackend FBackend;
  TFakeView FView;
  std::optional<TEmCom> FEngine;
};

// Collects lines up to the first empty one that ReadLine returns; the till's transcript has no
// empty lines of its own.
TTexts OutputLines(TChildProcess& AProgram) {
  TTexts Lines;
  for (std::string Line = AProgram.ReadLine(); !Line.empty(); Line = AProgram.ReadLine()) Lines.push_back(Line);
  return Lines;
}

// The transcript for Script() followed by "@link" and "ARTD": CRC marks run from just after CSIN's
// WAIT to COMP's READY, and the link check ends them.
const TTexts kSaleOutput = {
    "> @link", "< READY",
    "> CONF", "< WAIT",
    "< CONF4000123456" + std::string(46, '0') + "20250307140509" "001" "0000" "1" + std::string(12, '0') + "000000000042" "0000"
    "UMTM" "20050208" "00000000" "2" "ГРН",
    "< DONE", "< READY",
    "> CSIN 1", "< WAIT", "< DONE [CRC]", "< READY [CRC]",
    "> PREP", "< WAIT [CRC]", "< DONE [CRC]", "< READY [CRC]",
    "> FISC Вода", "< WAIT [CRC]", "< FISC0000000000 [CRC]", "< DONE [CRC]", "< READY [CRC]",
    "> COMP 0000000100", "< WAIT [CRC]", "< COMP0000000043" "0000002550" + std::string(70, '0') + " [CRC]", "< DONE [CRC]",
    "< READY [CRC]",
    "> @link", "< READY",
    "> ARTD", "< WAIT", "< SOFTBADART", "< READY",
};

class TillSimProgramTest : public testing::Test {
protected:
  testsupport::TTempDir FDir;

  fs::path Script() {
    const fs::path File = FDir.Path() / "sale.txt";
    // A note and a blank line, neither of which appears in the transcript.
    std::ofstream(File) << "# one sale in CRC mode\nCONF\nCSIN 1\nPREP\n\nFISC Вода\nCOMP 0000000100\n";
    return File;
  }
};

TEST_F(TillSimProgramTest, RunsAScriptOnItsOwnPseudoTerminal) {
  const fs::path Link = FDir.Path() / "COM5";
  TChildProcess Till(TILL_SIM_EXE, {"--pty", Link.string(), "--script", Script().string(), "@link", "ARTD"});
  // Once the port line has been read, the program is already waiting on its link check, for up to
  // the default 30 s, when the engine opens the link.
  const std::string PortLine = Till.ReadLine();
  ASSERT_TRUE(PortLine.starts_with("port /dev/pts/")) << PortLine << Till.StdErr();
  // The link points to the very device that was announced.
  EXPECT_EQ(fs::read_symlink(Link).string(), PortLine.substr(5));
  TEngineOnPort Printer(Link.string());
  EXPECT_EQ(OutputLines(Till), kSaleOutput);
  // The printer refused ARTD, but every answer came in full and sound.
  EXPECT_EQ(Till.Wait(), 0) << Till.StdErr();
  EXPECT_FALSE(fs::is_symlink(Link)) << "the link goes with the program";
}

TEST_F(TillSimProgramTest, APrinterThatNeverAnswersFailsTheRun) {
  const fs::path Link = FDir.Path() / "COM6";
  // No engine opens the link, so the 200 ms connect time-out runs out and CONF is never sent.
  TChildProcess Till(TILL_SIM_EXE, {"--pty", Link.string(), "--connect-timeout", "200", "CONF"});
  const TTexts Output = OutputLines(Till);
  ASSERT_EQ(Output.size(), 3u);
  EXPECT_TRUE(Output[0].starts_with("port /dev/pts/"));
  EXPECT_EQ(TTexts(Output.begin() + 1, Output.end()), (TTexts{"> @link", "! no READY within 200 ms"}));
  EXPECT_EQ(Till.Wait(), 1);
}

TEST_F(TillSimProgramTest, TalksToThePrinterOverAVirtualSerialPair) {
  const fs::path PrinterEnd = FDir.Path() / "COM1";
  const fs::path TillEnd = FDir.Path() / "COM2";
  // socat joins two raw ptys like a null-modem cable and creates a link to each.
  TChildProcess Cable("/usr/bin/socat", {"pty,raw,echo=0,link=" + PrinterEnd.string(), "pty,raw,echo=0,link=" + TillEnd.string()});
  // Waits up to about 10 s for socat to create both links.
  for (int Wait = 0; Wait < 1000 && !(fs::exists(PrinterEnd) && fs::exists(TillEnd)); ++Wait) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(fs::exists(PrinterEnd) && fs::exists(TillEnd)) << Cable.StdErr();
  // The engine opens its end before the till starts; with --port there is no connect link check,
  // so GETD is the first step.
  TEngineOnPort Printer(PrinterEnd.string());
  TChildProcess Till(TILL_SIM_EXE, {"--port", TillEnd.string(), "GETD", "SYNC Вода", "@link"});
  EXPECT_EQ(OutputLines(Till), (TTexts{"> GETD", "< WAIT", "< GETD20250307140509", "< DONE", "< READY", "> SYNC Вода",
                                       "< WAIT", "< SYNCВода", "< DONE", "< READY", "> @link", "< READY"}));
  // Status 0: every step got its READY with sound frames.
  EXPECT_EQ(Till.Wait(), 0) << Till.StdErr();
}

TEST(TillSimProgram, AnswersHelpVersionAndWrongCommandLines) {
  TChildProcess Help(TILL_SIM_EXE, {"--help"});
  EXPECT_TRUE(Help.ReadLine().starts_with("Usage: till-sim (--port NAME | --pty LINK)"));
  EXPECT_EQ(Help.Wait(), 0);
  TChildProcess Version(TILL_SIM_EXE, {"--version"});
  EXPECT_EQ(Version.ReadLine(), std::string("till-sim ") + TILL_SIM_VERSION);
  EXPECT_EQ(Version.Wait(), 0);
  // Each of these is refused before any port is opened: no port, both --port and --pty, a bad
  // step, a time-out of 0, a script that cannot be read, and an option without its value.
  for (const std::vector<std::string>& Wrong : std::vector<std::vector<std::string>>{
           {"CONF"}, {"--port", "COM1", "--pty", "x"}, {"--port", "COM1", "TOOLONG"}, {"--port", "COM1", "--timeout", "0"},
           {"--port", "COM1", "--script", "/nonexistent/script"}, {"--port"}}) {
    TChildProcess Program(TILL_SIM_EXE, Wrong);
    EXPECT_EQ(Program.Wait(), 2) << Wrong.back();
    EXPECT_TRUE(Program.StdErr().starts_with("till-sim: ")) << Program.StdErr();
  }
}

}  // namespace
