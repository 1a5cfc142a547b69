/*
 * Checks the argument parser directly, then runs the built program as headless child processes and
 * talks to their HTTP API. Each child gets its own temporary home: TTolvane puts the XDG folders
 * and the settings and log folders inside it. WriteSettings must run before the child starts, so
 * the settings are there when it opens them. Instance N listens on port 8004+N, so p1 to p5 use
 * ports 8005 to 8009.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <fstream>

#include "common/service/ServiceMain.h"
#include "payment/app/CommandLine.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::TChildProcess;
using testsupport::TTempDir;

TEST(TolvaneCommandLine, TheInstanceParameterIsPAndOneDigit) {
  for (const auto& [Parameter, Instance] : {std::pair{"p0", 0}, {"P3", 3}, {"p9", 9}})
    EXPECT_EQ(payment::app::ParseCommandLine({"--headless", Parameter}).Instance, Instance) << Parameter;
  // No parameter at all means instance 0.
  EXPECT_EQ(payment::app::ParseCommandLine({}).Instance, 0);
  for (const std::string Parameter : {"p10", "x1", "p", "pa", "3"}) {
    try {
      payment::app::ParseCommandLine({Parameter});
      ADD_FAILURE() << Parameter;
    } catch (const common::EUsageError& E) {
      EXPECT_EQ(std::string(E.what()), "Невірний параметр \"" + Parameter + "\"");
    }
  }
  // Two instance parameters are refused even when each is valid on its own.
  EXPECT_THROW(payment::app::ParseCommandLine({"p1", "p2"}), common::EUsageError);
}

// A tolvane without a window, in its own XDG folders, settings in AConfig.
class TTolvane {
public:
  // The XDG variables point into the temporary home, so the defaults and the runtime folder of one
  // test stay inside it.
  TTolvane(const TTempDir& AHome, const std::vector<std::string>& AArgs)
      : FProcess(TOLVANE_PATH, Arguments(AHome, AArgs),
                 {"XDG_RUNTIME_DIR=" + AHome.Path().string(), "XDG_CONFIG_HOME=" + (AHome.Path() / "config").string(),
                  "XDG_STATE_HOME=" + (AHome.Path() / "state").string()}) {}
  TChildProcess& Process() { return FProcess; }
  // Reads standard output until a line containing AText; false when 20 seconds pass first.
  bool WaitForLine(const std::string& AText) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < Deadline)
      if (FProcess.ReadLine(std::chrono::seconds(1)).find(AText) != std::string::npos) return true;
    return false;
  }

private:
  static std::vector<std::string> Arguments(const TTempDir& AHome, std::vector<std::string> AArgs) {
    // The fixed options go in front, which leaves the test's instance parameter last.
    AArgs.insert(AArgs.begin(), {"--headless", "--config-dir", (AHome.Path() / "tv").string(), "--log-dir",
                                 (AHome.Path() / "logs").string()});
    return AArgs;
  }
  TChildProcess FProcess;
};

void WriteSettings(const TTempDir& AHome, const std::string& AFile, const std::string& AText) {
  std::filesystem::create_directories(AHome.Path() / "tv");
  std::ofstream(AHome.Path() / "tv" / AFile) << AText;
}

std::string TestAnswer(int APort, const std::string& AGuid) {
  httplib::Client Client("127.0.0.1", APort);
  Client.set_read_timeout(20, 0);
  // The GUID is percent-escaped, since it contains braces.
  const auto Answer = Client.Get("/api/v1/pay/" + httplib::detail::encode_query_param(AGuid));
  // Gives the status and body, or "no answer" when no reply came, as happens when nothing listens
  // on the port.
  return Answer ? std::to_string(Answer->status) + " " + Answer->body : "no answer";
}

TEST(TolvaneProgram, InstancesRunSideBySideAndASecondCopyOfOneIsRefused) {
  TTempDir Home;
  WriteSettings(Home, "1config.ini", "[APP]\nAPP_ID={ONE}\nAUTO_CONNECT=true\n");
  WriteSettings(Home, "2config.ini", "[APP]\nAPP_ID={TWO}\nAUTO_CONNECT=true\n");
  TTolvane One(Home, {"p1"});
  TTolvane Two(Home, {"P2"});
  // The terminal connects first, then the API starts listening.
  ASSERT_TRUE(One.WaitForLine("Термінал підключений"));
  ASSERT_TRUE(Two.WaitForLine("Термінал підключений"));
  ASSERT_TRUE(testsupport::WaitForPort(8005));
  ASSERT_TRUE(testsupport::WaitForPort(8006));
  EXPECT_EQ(TestAnswer(8005, "{ONE}"), R"j(200 {"message":"TEST OK (123456789)"})j");
  EXPECT_EQ(TestAnswer(8006, "{TWO}"), R"j(200 {"message":"TEST OK (123456789)"})j");
  // Instance 2 knows only the APP_ID {TWO}, so the GUID of instance 1 is rejected there.
  EXPECT_EQ(TestAnswer(8006, "{ONE}"), R"(400 {"message":"Invalid guid"})");

  TTolvane Again(Home, {"p1"});
  // The copy refused by the instance lock exits with code 1 and the reason on standard error; the
  // first p1 keeps answering.
  EXPECT_EQ(Again.Process().Wait(), 1);
  EXPECT_NE(Again.Process().StdErr().find("Програма вже запущена"), std::string::npos);
  EXPECT_EQ(TestAnswer(8005, "{ONE}"), R"j(200 {"message":"TEST OK (123456789)"})j");
}

TEST(TolvaneProgram, SigtermDisconnectsTheTerminalAndEndsInOrder) {
  TTempDir Home;
  WriteSettings(Home, "3config.ini", "[APP]\nAPP_ID={G}\nAUTO_CONNECT=true\nSAVE_LOG_TO_FILE=true\n");
  TTolvane Tolvane(Home, {"p3"});
  ASSERT_TRUE(Tolvane.WaitForLine("Термінал підключений"));
  Tolvane.Process().Signal(SIGTERM);
  EXPECT_EQ(Tolvane.Process().Wait(), 0);
  // After SIGTERM and exit code 0, the API port of instance 3 is closed.
  EXPECT_EQ(TestAnswer(8007, "{G}"), "no answer");
  std::string FileText;
  for (const auto& Entry : std::filesystem::directory_iterator(Home.Path() / "logs")) {
    EXPECT_TRUE(Entry.path().filename().string().starts_with("tv_")) << Entry.path();
    FileText += testsupport::ReadFileText(Entry.path());
  }
  // The log files hold the API address, the connection and the disconnection made while stopping.
  EXPECT_NE(FileText.find("URL: http://localhost:8007 або URL: http://localhost:8007/api/v1/"), std::string::npos);
  EXPECT_NE(FileText.find("Термінал підключений"), std::string::npos);
  EXPECT_NE(FileText.find("Термінал відключений"), std::string::npos) << FileText;
}

TEST(TolvaneProgram, WithoutAutoConnectNothingListensAndAnIdentifierIsCreated) {
  TTempDir Home;
  TTolvane Tolvane(Home, {"p4"});
  // The line written when AUTO_CONNECT is off shows that the start is done, and nothing listens on
  // 8008.
  ASSERT_TRUE(Tolvane.WaitForLine("AUTO_CONNECT"));
  EXPECT_EQ(TestAnswer(8008, ""), "no answer");
  EXPECT_FALSE(std::filesystem::exists(Home.Path() / "logs"));  // the file output is off by default
  const std::string Settings = testsupport::ReadFileText(Home.Path() / "tv" / "4config.ini");
  // The settings file exists afterwards, with an APP_ID entry.
  EXPECT_NE(Settings.find("APP_ID={"), std::string::npos) << Settings;
  Tolvane.Process().Signal(SIGTERM);
  EXPECT_EQ(Tolvane.Process().Wait(), 0);
}

TEST(TolvaneProgram, ABusyApiPortEndsAHeadlessStartWithTheReason) {
  TTempDir Home;
  WriteSettings(Home, "5config.ini", "[APP]\nAUTO_CONNECT=true\n");
  httplib::Server Squatter;
  // Holding port 8009 before instance 5 starts makes its API fail. That ends the headless run with
  // code 1 and the port number in the reason.
  ASSERT_TRUE(Squatter.bind_to_port("0.0.0.0", 8009));
  TTolvane Tolvane(Home, {"p5"});
  EXPECT_EQ(Tolvane.Process().Wait(), 1);
  EXPECT_NE(Tolvane.Process().StdErr().find("8009"), std::string::npos) << Tolvane.Process().StdErr();
}

}  // namespace
