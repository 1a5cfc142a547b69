// The rivonex program as a till integrator starts it.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <fstream>
#include <regex>
#include <set>

#include "common/DateTime.h"
#include "common/ProcessContext.h"
#include "connector/app/tests/RivonexUnderTest.h"
#include "tests/support/TestSupport.h"
#include "tools/fiscal-sandbox/SandboxControl.h"

using namespace testsupport;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The exact body of every request answered during shut-down; it is compared as a whole string, so
// its field order and spacing matter.
const std::string kStopping = R"({"message":"Rivonex зупиняється...","type":"INFO"})";

// A data folder whose config.ini names the port.
fs::path DataDirWithPort(const TTempDir& ADir, const std::string& AName, int APort) {
  // Writes a config whose only section is [APP] and which ends the file, so keys other tests
  // append with std::ios::app still fall inside that section.
  const fs::path Data = ADir.Path() / AName;
  fs::create_directories(Data);
  std::ofstream(Data / "config.ini") << "[APP]\nLOCAL_PORT=" << APort << "\n";
  return Data;
}

// Points every XDG folder into the test's folder so no copy touches the real home folders. The
// runtime folder here is the temporary folder itself.
std::vector<std::string> Environment(const TTempDir& ADir) {
  return {"XDG_DATA_HOME=" + (ADir.Path() / "xdg-data").string(), "XDG_CONFIG_HOME=" + (ADir.Path() / "xdg-config").string(),
          "XDG_STATE_HOME=" + (ADir.Path() / "xdg-state").string(), "XDG_RUNTIME_DIR=" + ADir.Path().string()};
}

}  // namespace

TEST(RivonexProgram, ServesCreatesItsDatabaseAndStopsInOrder) {
  TTempDir Dir;
  const int Port = FreeLoopbackPort();
  const fs::path Data = DataDirWithPort(Dir, "data", Port);
  const fs::path Logs = Dir.Path() / "logs";
  TChildProcess First(RIVONEX_PATH, {"--headless", "--data-dir", Data.string(), "--log-dir", Logs.string()}, Environment(Dir));
  // The first stdout line must name the configured port; stderr is shown only when this fails.
  ASSERT_NE(First.ReadLine().find("listening on http://localhost:" + std::to_string(Port) + "/"), std::string::npos)
      << First.StdErr();

  {
    // The database is opened only after the listening line, so the schema must already exist by
    // the time the program announces its port.
    SQLite::Database Db((Data / "zelkor.db").string(), SQLite::OPEN_READONLY);
    Db.setBusyTimeout(5000);  // the service's housekeeping may be writing right now
    SQLite::Statement Query(Db, "SELECT name FROM sqlite_master WHERE type IN ('table','index') AND name NOT LIKE 'sqlite_%'");
    std::set<std::string> Names;
    while (Query.executeStep()) Names.insert(Query.getColumn(0).getString());
    // The query returns tables and indexes alike; each listed name must appear exactly once, and
    // other objects are not checked.
    for (const char* Name : {"E_RESERV_NUM", "E_USER", "E_SETTING", "E_SALE", "E_LOCAL_NUMBER", "E_Z_REPORT", "ux_local_num"})
      EXPECT_EQ(Names.count(Name), 1u) << Name;
  }
  httplib::Client Client("127.0.0.1", Port);
  auto Unknown = Client.Get("/api/v2/nowhere");
  ASSERT_TRUE(Unknown);
  // Routes the program does not know are answered with 400, not 404.
  EXPECT_EQ(Unknown->status, 400);

  // A second copy on the same port ends at once and leaves its data folder alone.
  const fs::path OtherData = DataDirWithPort(Dir, "other", Port);
  // Same port and environment but a different data folder; exit code 1 with no zelkor.db there
  // shows it stopped before creating any store.
  TChildProcess Second(RIVONEX_PATH, {"--headless", "--data-dir", OtherData.string(), "--log-dir", Logs.string()},
                       Environment(Dir));
  EXPECT_EQ(Second.Wait(20s), 1);
  EXPECT_NE(Second.StdErr().find("Програма вже запущена"), std::string::npos) << Second.StdErr();
  EXPECT_FALSE(fs::exists(OtherData / "zelkor.db"));

  // A port that another program holds: the copy ends with the port's message.
  const int HeldPort = FreeLoopbackPort();
  httplib::Server Holder;
  // bind_to_port without listen holds the port while nothing answers on it.
  ASSERT_TRUE(Holder.bind_to_port("0.0.0.0", HeldPort));
  const fs::path HeldData = DataDirWithPort(Dir, "held", HeldPort);
  TChildProcess Third(RIVONEX_PATH, {"--headless", "--data-dir", HeldData.string(), "--log-dir", Logs.string()},
                      Environment(Dir));
  EXPECT_EQ(Third.Wait(20s), 1);
  EXPECT_NE(Third.StdErr().find("Error. Порт " + std::to_string(HeldPort) + " зайнятий"), std::string::npos)
      << Third.StdErr();

  // SIGTERM: requests get the stopping answer, then the program ends normally.
  First.Signal(SIGTERM);
  // Gives the program time to take the signal before the request, which must then get kStopping
  // instead of being carried out.
  std::this_thread::sleep_for(1s);
  auto Stopping = Client.Post("/check/sale", R"({"num_fiscal":"1"})", "application/json");
  ASSERT_TRUE(Stopping);
  EXPECT_EQ(Stopping->body, kStopping);
  EXPECT_EQ(First.Wait(60s), 0) << First.StdErr();

  // All three copies log into one folder, and only the first entry found is read. The test
  // therefore expects a single file that holds every copy's lines, including the third copy's port
  // error.
  const std::string Log = ReadFileText(Logs / fs::directory_iterator(Logs)->path().filename());
  // The START line is written with --headless too, and ends in CR LF.
  EXPECT_NE(Log.find("DEBUG_:START RIVONEX 1.0.0.1\r\n"), std::string::npos) << "also headless";
  EXPECT_NE(Log.find("DEBUG_:STOP RIVONEX"), std::string::npos);
  EXPECT_NE(Log.find("ERROR_:Error. Порт " + std::to_string(HeldPort) + " зайнятий"), std::string::npos);
}

TEST(RivonexProgram, AnswersHelpVersionAndBadOptions) {
  TChildProcess Help(RIVONEX_PATH, {"--help"});
  EXPECT_NE(Help.ReadLine().find("Usage: rivonex"), std::string::npos);
  EXPECT_EQ(Help.Wait(), 0);
  TChildProcess Version(RIVONEX_PATH, {"--version"});
  // rfind at position 0 compared with 0 is a starts-with check.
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
  // Even a refused route leaves a start line naming the route without its leading slash.
  EXPECT_TRUE(Rivonex.WaitForLog("ПОЧАТОК nowhere"));
}

namespace {

// Lines of a log text without their CR LF; fails the test when a CR or LF stands anywhere but in a
// CR LF end or a line does not start with a stamp.
void ExpectStampedLines(const std::string& ALog) {
  // A date, a time with milliseconds, one space and an upper-case level followed by an underscore;
  // match_continuous makes it match only at the start of the line.
  const std::regex Stamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [A-Z]+_)");
  size_t Start = 0;
  while (Start < ALog.size()) {
    const size_t End = ALog.find("\r\n", Start);
    // A tail without CR LF fails, so the log must end with CR LF; ASSERT here only leaves this
    // helper.
    ASSERT_NE(End, std::string::npos) << ALog.substr(Start);
    const std::string Line = ALog.substr(Start, End - Start);
    EXPECT_EQ(Line.find_first_of("\r\n"), std::string::npos) << Line;
    EXPECT_TRUE(std::regex_search(Line, Stamp, std::regex_constants::match_continuous)) << Line;
    // Skips both bytes of the CR LF pair.
    Start = End + 2;
  }
}

size_t CountOf(const std::string& AText, const std::string& APart) {
  size_t Count = 0;
  // Each search resumes after the end of the last match, so matches never overlap: "aaaa" holds
  // "aa" twice, not three times.
  for (size_t At = AText.find(APart); At != std::string::npos; At = AText.find(APart, At + APart.size())) ++Count;
  return Count;
}

}  // namespace

TEST(RivonexProgram, ALoneCarriageReturnFromATillForgesNoLineInTheRealLog) {
  TRivonexUnderTest Rivonex;
  const std::string Forged = "2026-01-01 00:00:00.000 ERROR_:forged";
  auto Client = Rivonex.Client();
  // The same CR plus forged stamped line arrives three ways: %0D in the query, %0D in a form body
  // and \r in JSON, with registers 1, 2 and 3.
  auto Query = Client.Get("/nowhere?num_fiscal=1%0D2026-01-01%2000:00:00.000%20ERROR_:forged");
  auto Form = Client.Post("/nowhere", "num_fiscal=2%0D2026-01-01%2000:00:00.000%20ERROR_:forged",
                          "application/x-www-form-urlencoded");
  auto Json = Client.Post("/nowhere", R"({"num_fiscal":"3\r)" + Forged + R"("})", "application/json");
  for (const auto* Answer : {&Query, &Form, &Json}) {
    ASSERT_TRUE(*Answer);
    EXPECT_EQ((*Answer)->status, 400);
  }
  for (const char* Register : {"1", "2", "3"})
    EXPECT_TRUE(Rivonex.WaitForLog("DEBUG_" + std::string(Register) + "\\r" + Forged + ":КІНЕЦЬ nowhere\r\n"))
        << Rivonex.LogText();
  const std::string Log = Rivonex.LogText();
  // No raw CR may stand before the forged text, and every line must still start with a real stamp.
  EXPECT_EQ(Log.find("\r" + Forged), std::string::npos);
  ExpectStampedLines(Log);
}

TEST(RivonexProgram, MasksSecretsOfTheCloudsAnswerInTheRealLog) {
  TRivonexUnderTest Rivonex;
  // For one request the sandbox answers 401 with secrets under several key spellings, a numeric
  // token, a password in a nested object and a Bearer value after a tab.
  sandbox::TSandboxControl(Rivonex.Sandbox().BaseUrl())
      .AddFault(R"({"path":"checks/abc/json","status":401,"times":1,"body":{"message":"Доступ заборонено",)"
                R"("access_token":"LEAK-1","Client-Secret":"LEAK-2","token":987654321,)"
                R"("session":{"Password":"LEAK-3"},"hint":"use Bearer\tLEAK-4"}})");
  // The till's own authorization header carries a fifth secret, which must not reach the log
  // either.
  auto Answer = Rivonex.Client().Get("/checks/abc/json?num_fiscal=5", {{"authorization", "Bearer LEAK-5"}});
  ASSERT_TRUE(Answer);
  EXPECT_EQ(Answer->status, 400);
  ASSERT_TRUE(Rivonex.WaitForLog("DEBUG_5:КІНЕЦЬ checks/abc/json\r\n"));
  const std::string Log = Rivonex.LogText();
  // The prefix LEAK- covers all five planted strings; 987654321 is the unquoted token.
  for (const char* Secret : {"LEAK-", "987654321"}) EXPECT_EQ(Log.find(Secret), std::string::npos) << Log;
  // the cloud's answer is logged as it came (twice: as the cloud's reply and as the refusal), masked
  for (const char* Masked : {R"("access_token":"***")", R"("Client-Secret":"***")", R"("token":***)",
                             R"("session":{"Password":"***"})", "Bearer\\t***"})
    EXPECT_EQ(CountOf(Log, Masked), 2u) << Masked << "\n" << Log;
  // The message field of the refusal becomes an ERROR line carrying the register, the status and
  // the path.
  EXPECT_NE(Log.find("ERROR_5:401_RESPONSE(checks/abc/json): Доступ заборонено\r\n"), std::string::npos) << Log;
}

TEST(RivonexProgram, HonoursTheLogLimitsOfConfigIni) {
  TTempDir Dir;
  const int Port = FreeLoopbackPort();
  const fs::path Data = DataDirWithPort(Dir, "data", Port);
  // A one-megabyte cap on each day's file, and two days of logs kept.
  std::ofstream(Data / "config.ini", std::ios::app) << "LOG_MAX_FILE_MB=1\nLOG_KEEP_DAYS=2\n";
  const fs::path Logs = Dir.Path() / "logs";
  fs::create_directories(Logs);
  // Builds a daily file name from a prefix, the date ADaysAgo days back as yyyymmdd, and the .log
  // extension.
  const auto DailyName = [](std::string_view APrefix, int ADaysAgo) {
    return std::string(APrefix) + common::FormatDateTime("yyyymmdd", common::Now() - std::chrono::days(ADaysAgo)) +
           ".log";
  };
  for (const std::string& Name : {DailyName("", 3), DailyName("", 2), DailyName("tv_", 10)})
    std::ofstream(Logs / Name) << "old\r\n";

  TChildProcess Program(RIVONEX_PATH, {"--headless", "--data-dir", Data.string(), "--log-dir", Logs.string()},
                        Environment(Dir));
  ASSERT_NE(Program.ReadLine().find("listening on"), std::string::npos) << Program.StdErr();
  // With LOG_KEEP_DAYS=2 the unprefixed file three days old is removed at start-up and the
  // two-day-old one stays. The tv_ file stays even at ten days.
  EXPECT_FALSE(fs::exists(Logs / DailyName("", 3)));
  EXPECT_TRUE(fs::exists(Logs / DailyName("", 2)));
  EXPECT_TRUE(fs::exists(Logs / DailyName("tv_", 10)));

  // unknown routes with long paths until the day's file reaches its megabyte
  const fs::path Today = Logs / DailyName("", 0);
  const std::string Notice = "WARNING_:Лог досяг межі 1 МБ, подальші записи відкинуто\r\n";
  // A 2000-character path makes every logged request long, so the megabyte fills within the
  // deadline.
  const std::string LongPath = "/flood/" + std::string(2000, 'x');
  httplib::Client Client("127.0.0.1", Port);
  Client.set_keep_alive(true);
  const auto Deadline = std::chrono::steady_clock::now() + 60s;
  while (ReadFileText(Today).find(Notice) == std::string::npos) {
    ASSERT_LT(std::chrono::steady_clock::now(), Deadline) << "no notice in " << fs::file_size(Today) << " bytes";
    // Requests go in batches of 50 between reads of the file, and the 60-second deadline bounds
    // the loop.
    for (int I = 0; I < 50; ++I) ASSERT_TRUE(Client.Get(LongPath));
  }
  // once the notice is there the file never changes, and the program goes on answering
  const std::string Capped = ReadFileText(Today);
  for (int I = 0; I < 50; ++I) {
    auto Answer = Client.Get(LongPath);
    ASSERT_TRUE(Answer);
    EXPECT_EQ(Answer->status, 400);
  }
  EXPECT_EQ(ReadFileText(Today), Capped);
  EXPECT_EQ(CountOf(Capped, "Лог досяг межі"), 1u);
  EXPECT_EQ(Capped.substr(Capped.size() - Notice.size()), Notice);
  // 24 is the length of the stamp with its trailing space ("yyyy-mm-dd hh:mm:ss.zzz "). The file
  // may pass one MiB only by the whole notice line, and must reach within 8 KiB of the cap.
  EXPECT_LE(Capped.size(), 1024 * 1024 + Notice.size() + 24);
  EXPECT_GT(Capped.size(), 1024 * 1024 - 8 * 1024);
}
