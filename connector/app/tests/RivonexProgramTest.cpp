// The rivonex program as a till integrator starts it.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <fstream>
#include <set>

#include "connector/app/tests/RivonexUnderTest.h"
#include "tests/support/TestSupport.h"

using namespace testsupport;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string kStopping = R"({"message":"Rivonex зупиняється...","type":"INFO"})";

// A data folder whose config.ini names the port.
fs::path DataDirWithPort(const TTempDir& ADir, const std::string& AName, int APort) {
  const fs::path Data = ADir.Path() / AName;
  fs::create_directories(Data);
  std::ofstream(Data / "config.ini") << "[APP]\nLOCAL_PORT=" << APort << "\n";
  return Data;
}

std::vector<std::string> Environment(const TTempDir& ADir) {
  return {"XDG_DATA_HOME=" + (ADir.Path() / "xdg-data").string(), "XDG_CONFIG_HOME=" + (ADir.Path() / "xdg-config").string(),
          "XDG_STATE_HOME=" + (ADir.Path() / "xdg-state").string()};
}

}  // namespace

TEST(RivonexProgram, ServesCreatesItsDatabaseAndStopsInOrder) {
  TTempDir Dir;
  const int Port = FreeLoopbackPort();
  const fs::path Data = DataDirWithPort(Dir, "data", Port);
  const fs::path Logs = Dir.Path() / "logs";
  TChildProcess First(RIVONEX_PATH, {"--headless", "--data-dir", Data.string(), "--log-dir", Logs.string()}, Environment(Dir));
  ASSERT_NE(First.ReadLine().find("listening on http://localhost:" + std::to_string(Port) + "/"), std::string::npos)
      << First.StdErr();

  {
    SQLite::Database Db((Data / "zelkor.db").string(), SQLite::OPEN_READONLY);
    Db.setBusyTimeout(5000);  // the service's housekeeping may be writing right now
    SQLite::Statement Query(Db, "SELECT name FROM sqlite_master WHERE type IN ('table','index') AND name NOT LIKE 'sqlite_%'");
    std::set<std::string> Names;
    while (Query.executeStep()) Names.insert(Query.getColumn(0).getString());
    for (const char* Name : {"E_RESERV_NUM", "E_USER", "E_SETTING", "E_SALE", "E_LOCAL_NUMBER", "E_Z_REPORT", "ux_local_num"})
      EXPECT_EQ(Names.count(Name), 1u) << Name;
  }
  httplib::Client Client("127.0.0.1", Port);
  auto Unknown = Client.Get("/api/v2/nowhere");
  ASSERT_TRUE(Unknown);
  EXPECT_EQ(Unknown->status, 400);

  // A second copy on the same port ends at once and leaves its data folder alone.
  const fs::path OtherData = DataDirWithPort(Dir, "other", Port);
  TChildProcess Second(RIVONEX_PATH, {"--headless", "--data-dir", OtherData.string(), "--log-dir", Logs.string()},
                       Environment(Dir));
  EXPECT_EQ(Second.Wait(20s), 1);
  EXPECT_NE(Second.StdErr().find("Error. Порт " + std::to_string(Port) + " зайнятий"), std::string::npos)
      << Second.StdErr();
  EXPECT_FALSE(fs::exists(OtherData / "zelkor.db"));

  // SIGTERM: requests get the stopping answer, then the program ends normally.
  First.Signal(SIGTERM);
  std::this_thread::sleep_for(1s);
  auto Stopping = Client.Post("/check/sale", R"({"num_fiscal":"1"})", "application/json");
  ASSERT_TRUE(Stopping);
  EXPECT_EQ(Stopping->body, kStopping);
  EXPECT_EQ(First.Wait(60s), 0) << First.StdErr();

  const std::string Log = ReadFileText(Logs / fs::directory_iterator(Logs)->path().filename());
  EXPECT_NE(Log.find("DEBUG_:STOP RIVONEX"), std::string::npos);
  EXPECT_NE(Log.find("ERROR_:Error. Порт " + std::to_string(Port) + " зайнятий"), std::string::npos);
}

TEST(RivonexProgram, AnswersHelpVersionAndBadOptions) {
  TChildProcess Help(RIVONEX_PATH, {"--help"});
  EXPECT_NE(Help.ReadLine().find("Usage: rivonex"), std::string::npos);
  EXPECT_EQ(Help.Wait(), 0);
  TChildProcess Version(RIVONEX_PATH, {"--version"});
  EXPECT_EQ(Version.ReadLine().rfind("Rivonex ", 0), 0u);
  EXPECT_EQ(Version.Wait(), 0);
  TChildProcess Bad(RIVONEX_PATH, {"--nonsense"});
  EXPECT_EQ(Bad.Wait(), 2);
  EXPECT_NE(Bad.StdErr().find("unknown option --nonsense"), std::string::npos);
}

TEST(RivonexProgram, AnswersUnknownRoutesUnderTheSharedFixture) {
  TRivonexUnderTest Rivonex;
  auto Answer = Rivonex.Client().Get("/nowhere");
  ASSERT_TRUE(Answer);
  EXPECT_EQ(Answer->status, 400);
  EXPECT_FALSE(Answer->get_header_value("rivonex-ver").empty());
  EXPECT_TRUE(Rivonex.WaitForLog("ПОЧАТОК nowhere"));
}
