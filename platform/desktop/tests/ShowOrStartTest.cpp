/*
 * Tests ShowOrStart. If a running copy answers on the show channel, it is told to show itself and
 * nothing is started. Otherwise the program is started, and it must be detached from the caller
 * and free of the caller's state. The started peer writes a report file of "key value" lines,
 * which WaitForFile and ReportLines turn into a map. TCallerState sets up an inheritable
 * descriptor, a blocked signal and an ignored one, so the report can show that none of them
 * reached the new program. When a program cannot be started, ShowOrStart must throw a system_error
 * that carries the errno value and the path.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

#include "platform/ShowOrStart.h"
#include "platform/desktop/tests/DesktopTestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using desktoptest::kPeer;
using platform::ShowOrStart;
using platform::TShowOutcome;
using testsupport::TChildProcess;

// The text of a file that another process writes whole, once it is there.
std::string WaitForFile(const fs::path& APath) {
  // Waits up to 20s in 10ms steps for the file to appear, then returns whatever ReadFileText
  // gives, even if the deadline passed first.
  const auto Deadline = std::chrono::steady_clock::now() + 20s;
  while (!fs::exists(APath) && std::chrono::steady_clock::now() < Deadline) std::this_thread::sleep_for(10ms);
  return testsupport::ReadFileText(APath);
}

// The peer's start report: each line's first word and the rest of the line.
std::map<std::string, std::string> ReportLines(const std::string& AText) {
  std::map<std::string, std::string> Lines;
  std::istringstream Text(AText);
  for (std::string Line; std::getline(Text, Line);) {
    const std::size_t Space = Line.find(' ');
    // For example, "parent 1234" gives Lines["parent"] = "1234", while a line with no space maps
    // the whole line to "". A repeated key keeps its last value.
    Lines[Line.substr(0, Space)] = Space == std::string::npos ? "" : Line.substr(Space + 1);
  }
  return Lines;
}

// What the caller may have that a program it starts must not inherit: a descriptor without
// close-on-exec, a blocked signal and an ignored one.
class TCallerState {
 public:
  // /dev/null is opened without O_CLOEXEC, so the descriptor would be inherited across exec.
  // SIGUSR1 is blocked and SIGUSR2 ignored. The destructor undoes all three in reverse order.
  TCallerState() : FStray(::open("/dev/null", O_RDONLY)) {
    sigset_t User1;
    sigemptyset(&User1);
    sigaddset(&User1, SIGUSR1);
    ::sigprocmask(SIG_BLOCK, &User1, &FFormerMask);
    FFormerUser2 = ::signal(SIGUSR2, SIG_IGN);
  }
  ~TCallerState() {
    ::signal(SIGUSR2, FFormerUser2);
    ::sigprocmask(SIG_SETMASK, &FFormerMask, nullptr);
    ::close(FStray);
  }
  TCallerState(const TCallerState&) = delete;
  TCallerState& operator=(const TCallerState&) = delete;

 private:
  int FStray;
  sigset_t FFormerMask;
  sighandler_t FFormerUser2;
};

class ShowOrStartTest : public desktoptest::TDesktopTest {};

// The peer writes its report to the path given in DESKTOP_PEER_REPORT. The caller state exists
// only while ShowOrStart runs, and no listener answers within 20ms.
TEST_F(ShowOrStartTest, WhenNobodyAnswersTheProgramIsStartedOnItsOwn) {
  const fs::path ReportPath = FConfig.Path() / "started";
  testsupport::TScopedVariable Report("DESKTOP_PEER_REPORT", ReportPath.string());
  {
    TCallerState Caller;
    EXPECT_EQ(ShowOrStart(UniqueWord("Absent"), kPeer, 20ms), TShowOutcome::soStarted);
  }
  errno = 0;
  // waitpid failing with ECHILD means the caller has no child processes at all, so the started
  // program was not left as its child.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "the started program is a child of the caller";
  EXPECT_EQ(errno, ECHILD);

  const std::map<std::string, std::string> Lines = ReportLines(WaitForFile(ReportPath));
  ASSERT_FALSE(Lines.empty()) << "the program did not run";
  // A different session and parent, only descriptors 0 to 2 (each on /dev/null), and empty blocked
  // and ignored sets show that the program is detached from the caller and did not inherit the
  // caller's state.
  EXPECT_NE(Lines.at("session"), std::to_string(::getsid(0)));
  EXPECT_NE(Lines.at("parent"), std::to_string(::getpid()));
  EXPECT_EQ(Lines.at("descriptors"), "0 1 2");
  for (const char* Standard : {"fd0", "fd1", "fd2"}) EXPECT_EQ(Lines.at(Standard), "/dev/null") << Standard;
  EXPECT_EQ(Lines.at("blocked"), "");
  EXPECT_EQ(Lines.at("ignored"), "");
}

// The peer is listening under this word, so ShowOrStart must return soShown and the peer must
// report "shown".
TEST_F(ShowOrStartTest, WhenTheProgramAnswersNothingIsStarted) {
  const std::string Word = UniqueWord("Running");
  TChildProcess Listener(kPeer, {"listen", Word});
  ASSERT_EQ(Listener.ReadLine(), "listening");
  // Nothing can be started from this path: trying would raise.
  EXPECT_EQ(ShowOrStart(Word, FRuntime.Path() / "no-program"), TShowOutcome::soShown);
  EXPECT_EQ(Listener.ReadLine(), "shown");
}

// One program that cannot be started: FMake puts it at the path, and FError is the errno value the
// raised error must carry.
struct TUnstartableCase {
  const char* FLabel;
  // Puts what stands at the path, if anything.
  void (*FMake)(const fs::path& APath);
  int FError;
};

void PrintTo(const TUnstartableCase& ACase, std::ostream* AOut) { *AOut << ACase.FLabel; }

// Writes the text first and then sets the permissions, so a read-only mode does not stop the
// write.
void WriteFile(const fs::path& APath, const char* AText, fs::perms APermissions) {
  std::ofstream(APath) << AText;
  fs::permissions(APath, APermissions);
}

class UnstartableProgramTest : public desktoptest::TDesktopTest,
                               public testing::WithParamInterface<TUnstartableCase> {};

// No listener answers within 1ms, so ShowOrStart tries to start the program. Returning at all
// counts as a failure, and the error must name both the reason and the path.
TEST_P(UnstartableProgramTest, RaisesWithTheReason) {
  const fs::path Program = FRuntime.Path() / "program";
  GetParam().FMake(Program);
  try {
    ShowOrStart(UniqueWord("Unstartable"), Program, 1ms);
    ADD_FAILURE() << "started";
  } catch (const std::system_error& AError) {
    EXPECT_EQ(AError.code().value(), GetParam().FError) << AError.what();
    EXPECT_THAT(AError.what(), testing::HasSubstr(Program.string()));
  }
}

// The cases: nothing at the path gives ENOENT; a script the owner can only read gives EACCES; a
// folder gives EACCES; and an executable plain-text file with no interpreter line gives ENOEXEC.
INSTANTIATE_TEST_SUITE_P(
    Programs, UnstartableProgramTest,
    testing::Values(
        TUnstartableCase{"Missing", [](const fs::path&) {}, ENOENT},
        TUnstartableCase{"NotExecutable",
                         [](const fs::path& APath) { WriteFile(APath, "#!/bin/sh\n", fs::perms::owner_read); }, EACCES},
        TUnstartableCase{"Folder", [](const fs::path& APath) { fs::create_directory(APath); }, EACCES},
        TUnstartableCase{"NotAProgram",
                         [](const fs::path& APath) { WriteFile(APath, "plain words\n", fs::perms::owner_all); },
                         ENOEXEC}),
    [](const testing::TestParamInfo<TUnstartableCase>& AInfo) { return std::string(AInfo.param.FLabel); });

}  // namespace
