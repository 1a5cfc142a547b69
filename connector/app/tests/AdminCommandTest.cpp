// `rivonex admin` against a running connector with real data: a register with sales and an
// offline check waiting (the cloud does not answer), the texts the window would write, the exit
// statuses, PDFs exported into a folder, the operator password and code word, the socket's mode,
// and one copy per port.

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <fstream>
#include <set>

#include "common/CloudAnswer.h"
#include "connector/app/tests/AdminRun.h"
#include "connector/app/tests/RivonexUnderTest.h"
#include "connector/shell/CodeWord.h"
#include "tools/fiscal-sandbox/SandboxControl.h"

using namespace testsupport;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

constexpr const char* kRegister = "4000000007";
// Headers a till sends with each local API request.
const httplib::Headers kTill{{"authorization", "tok"}, {"developer-id", "admin-test"}};

// One cash sale of 10.00; ALocal sets local_number so the two sales stay distinct.
std::string SaleJson(const std::string& ALocal) {
  return std::string(R"({"num_fiscal":")") + kRegister + R"(","local_number":")" + ALocal +
         R"(","action_type":"Z_SALE","total_sum":"10.00","products":[{"name":"Хліб","amount":"1","price":"10.00","cost":"10.00"}],)"
         R"("payments":[{"code":"0","name":"Готівка","sum":"10.00","sum_provided":"10.00","sum_remains":"0.00"}]})";
}

// A register that worked online (its shift and a sale), then sold offline while the cloud was out.
void PrepareRegister(TRivonexUnderTest& AProgram) {
  auto Client = AProgram.Client();
  const auto Open = Client.Post("/api/v2/shift", kTill, std::string(R"({"num_fiscal":")") + kRegister + R"(","action_type":"OPEN_SHIFT"})",
                                "application/json");
  ASSERT_TRUE(Open && Open->status == 200) << (Open ? Open->body : "no answer");
  const auto Online = Client.Post("/api/v2/check/sale", kTill, SaleJson("1"), "application/json");
  ASSERT_TRUE(Online && Online->status == 200) << (Online ? Online->body : "no answer");
  // From here the sandboxed cloud stops answering, so the next sale is kept as an offline check.
  sandbox::TSandboxControl(AProgram.Sandbox().BaseUrl()).SetOutage(true);
  const auto Offline = Client.Post("/api/v2/check/sale", kTill, SaleJson("2"), "application/json");
  ASSERT_TRUE(Offline && Offline->status == 200) << (Offline ? Offline->body : "no answer");
  // ASSERT in a void helper only leaves the helper, so a failure here lets the test body go on.
  ASSERT_EQ(common::JsonField(Offline->body, "is_offline"), "true");
}

// Besides listing names, checks that every file in the folder begins with the PDF header.
std::set<std::string> FilesIn(const std::filesystem::path& AFolder) {
  std::set<std::string> Names;
  for (const auto& Entry : std::filesystem::directory_iterator(AFolder)) {
    Names.insert(Entry.path().filename().string());
    EXPECT_THAT(ReadFileText(Entry.path()), StartsWith("%PDF-"));
  }
  return Names;
}

TEST(AdminCommand, ServiceOperationsOnARunningServiceWithRealData) {
  // The code word secret here is the one the second test derives today's code word from.
  TRivonexUnderTest Program("TIME_OUT=1\nCODE_WORD_RESET_OFFLINE=RESETWORD");
  PrepareRegister(Program);

  const TAdminRun List = Admin(Program, {"list"});
  EXPECT_EQ(List.Status, 0);
  // list prints each register on its own line; here there is exactly one.
  EXPECT_EQ(List.Output, std::string(kRegister) + "\n");

  const TAdminRun Status = Admin(Program, {"status", kRegister});
  EXPECT_EQ(Status.Status, 0) << Status.Output;
  EXPECT_THAT(Status.Output, StartsWith(std::string("ПРРО ") + kRegister + " дані на "));
  EXPECT_THAT(Status.Output, HasSubstr("\nЗміна відкрита:  "));
  EXPECT_THAT(Status.Output, HasSubstr("\nРежим: ОФЛАЙН\nПочаток офлайн режиму: "));
  EXPECT_THAT(Status.Output, HasSubstr("\nК-ть офлайн чеків: 1\n"));

  // Refused with status 1 even with --yes, because an offline check is still waiting.
  const TAdminRun Delete = Admin(Program, {"delete", kRegister, "--yes"});
  EXPECT_EQ(Delete.Status, 1);
  EXPECT_EQ(Delete.Output, std::string("Присутні офлайн чеки для ПРРО ") + kRegister + "\n");

  // "9:5" is accepted and shown as 9:05, 24:00 is rejected, and the empty time turns the schedule
  // off.
  const std::vector<std::pair<std::string, TAdminRun>> Schedules{
      {"9:5", {0, "Z-звіт по розкладу ВКЛЮЧЕНИЙ. Час розкладу: 9:05\n"}},
      {"24:00", {1, "Некорректний час: 24:00\n"}},
      {"", {0, "Z-звіт по розкладу ВІДКЛЮЧЕНИЙ\n"}}};
  for (const auto& [Time, Expected] : Schedules) {
    const TAdminRun Run = Admin(Program, {"schedule-z", kRegister, Time, "--yes"});
    EXPECT_EQ(Run.Status, Expected.Status) << Time;
    EXPECT_EQ(Run.Output, Expected.Output) << Time;
  }
  // The same operation without --yes is not confirmed and gives status 1.
  EXPECT_EQ(Admin(Program, {"schedule-z", kRegister, "9:05"}).Status, 1) << "not confirmed";

  TTempDir Out;
  const std::filesystem::path Sales = Out.Path() / "sales", Offline = Out.Path() / "offline";
  std::filesystem::create_directories(Sales);
  std::filesystem::create_directories(Offline);
  const TAdminRun ExportSales = Admin(Program, {"export-pdf", kRegister, Sales.string()});
  EXPECT_EQ(ExportSales.Status, 0) << ExportSales.Output;
  EXPECT_EQ(ExportSales.Output, "Операція завершена\n");
  // The shift opening plus the online and the offline sale make three PDFs.
  EXPECT_EQ(FilesIn(Sales).size(), 3u) << "the opening and the two sales";
  const TAdminRun ExportOffline = Admin(Program, {"export-offline-pdf", kRegister, Offline.string()});
  EXPECT_EQ(ExportOffline.Status, 0) << ExportOffline.Output;
  const std::set<std::string> OfflineFiles = FilesIn(Offline);
  ASSERT_EQ(OfflineFiles.size(), 1u);
  // The offline PDF is named from a date, a time and a number.
  EXPECT_THAT(*OfflineFiles.begin(), ::testing::MatchesRegex(R"(20[0-9]{6}_[0-9]{6}_[0-9]+\.pdf)"));
  EXPECT_TRUE(FilesIn(Sales).contains(*OfflineFiles.begin())) << "the offline sale is among the shift's sales, same name";
  // A folder that does not exist is refused with status 1 and its path in the message.
  const TAdminRun Missing = Admin(Program, {"export-pdf", kRegister, (Out.Path() / "none").string()});
  EXPECT_EQ(Missing.Status, 1);
  EXPECT_EQ(Missing.Output, "Папка недоступна для запису: " + (Out.Path() / "none").string() + "\n");

  const TAdminRun Unknown = Admin(Program, {"status", "4999999999"});
  EXPECT_EQ(Unknown.Status, 1);
  EXPECT_EQ(Unknown.Output, "ПРРО 4999999999 відсутній у списку\n");

  // The socket lives under the test environment's XDG runtime folder, named by port, and must be
  // readable and writable by its owner only (0600).
  struct stat Socket {};
  const std::filesystem::path Path =
      Program.DataDir().parent_path() / "xdg-runtime" / "Rivonex" / ("admin-" + std::to_string(Program.Port()) + ".sock");
  ASSERT_EQ(stat(Path.c_str(), &Socket), 0);
  EXPECT_EQ(Socket.st_mode & 0777, 0600u);
}

TEST(AdminCommand, ThePasswordAndTheCodeWordGuardTheirOperations) {
  TRivonexUnderTest Program("TIME_OUT=1\nCODE_WORD_RESET_OFFLINE=RESETWORD");
  PrepareRegister(Program);
  // Computed from the secret, the register and the current local time, the same inputs the service
  // is handed.
  const std::string Today = rivonex::shell::ExpectedCodeWord(
      "RESETWORD", kRegister, common::UnixToLocal(time(nullptr)));
  // The right code word still does not reset while an offline check is waiting; a wrong one is
  // refused first with its own message.
  const TAdminRun Pending = Admin(Program, {"reset-offline", kRegister, "--yes", "--code-word", Today});
  EXPECT_EQ(Pending.Status, 1);
  EXPECT_EQ(Pending.Output, std::string("Присутні офлайн чеки для ПРРО ") + kRegister + "\n");
  EXPECT_EQ(Admin(Program, {"reset-offline", kRegister, "--yes", "--code-word", "wrong"}).Output,
            "Невірне кодове слово\n");

  // Writing sa=pw into registry.ini sets an operator password; from then on protected operations
  // need it, and since the test passes no terminal nothing is prompted.
  std::filesystem::create_directories(Program.DataDir().parent_path() / "xdg-config" / "Rivonex");
  std::ofstream(Program.DataDir().parent_path() / "xdg-config" / "Rivonex" / "registry.ini")
      << "[SOFTWARE\\Rivonex]\nsa=pw\n";
  const TAdminRun NoPassword = Admin(Program, {"schedule-z", kRegister, "9:05", "--yes"});
  EXPECT_EQ(NoPassword.Status, 1);
  EXPECT_EQ(NoPassword.Output, "Невірне кодове слово\n");
  const TAdminRun WithPassword = Admin(Program, {"schedule-z", kRegister, "9:05", "--yes", "--password", "pw"});
  EXPECT_EQ(WithPassword.Status, 0) << WithPassword.Output;

  // Switching autorun needs the password while reading its status does not.
  const TAdminRun AutorunOn = Admin(Program, {"autorun", "on", "--password", "pw"});
  EXPECT_EQ(AutorunOn.Status, 0) << AutorunOn.Output;
  EXPECT_EQ(Admin(Program, {"autorun", "status"}).Output, "Автозапуск: увімкнено\n");
  // Turning autorun on writes a desktop entry into the autostart folder that starts this program.
  const std::string Entry = ReadFileText(Program.DataDir().parent_path() / "xdg-config" / "autostart" / "Rivonex.desktop");
  EXPECT_THAT(Entry, HasSubstr(std::string("Exec=") + RIVONEX_PATH));
  EXPECT_EQ(Admin(Program, {"autorun", "off", "--password", "pw"}).Status, 0);
  EXPECT_EQ(Admin(Program, {"autorun", "status"}).Output, "Автозапуск: вимкнено\n");
}

// A sibling that is not running and not installed beside the program cannot be started.
TEST(AdminCommand, NoServiceAnswersWithStatusTwo) {
  // An empty runtime folder and port 1 leave no socket to reach, so the command reports status 2.
  TTempDir Data;
  const TAdminRun Run = AdminWith({"XDG_RUNTIME_DIR=" + Data.Path().string()},
                                  {"--data-dir", Data.Path().string(), "--port", "1", "status", "4000000001"});
  EXPECT_EQ(Run.Status, 2);
  EXPECT_THAT(Run.Output, HasSubstr("Rivonex не відповідає"));
}

// One copy per port: a second on the same port ends before it touches the database; one on
// another port runs beside the first.
TEST(AdminCommand, OneCopyPerPort) {
  TRivonexUnderTest Program;
  TTempDir SecondData;
  // A second copy configured with the first one's port must stop at the single-instance lock, with
  // status 1, before it creates zelkor.db.
  std::ofstream(SecondData.Path() / "config.ini") << "[APP]\nLOCAL_PORT=" << Program.Port() << "\n";
  TChildProcess Second(RIVONEX_PATH, {"--headless", "--data-dir", SecondData.Path().string(), "--log-dir",
                                      (SecondData.Path() / "logs").string()},
                       Program.Environment());
  EXPECT_EQ(Second.Wait(), 1);
  EXPECT_THAT(Second.StdErr(), HasSubstr("Програма вже запущена"));
  EXPECT_FALSE(std::filesystem::exists(SecondData.Path() / "zelkor.db")) << "the database was not touched";

  // With a different port the lock name differs, so the second copy starts and listens beside the
  // first.
  const int OtherPort = FreeLoopbackPort();
  std::ofstream(SecondData.Path() / "config.ini") << "[APP]\nLOCAL_PORT=" << OtherPort
                                                   << "\nAPI_HOST=" << Program.Sandbox().BaseUrl() << "\n";
  TChildProcess Beside(RIVONEX_PATH, {"--headless", "--data-dir", SecondData.Path().string(), "--log-dir",
                                      (SecondData.Path() / "logs").string()},
                       Program.Environment());
  EXPECT_THAT(Beside.ReadLine(), HasSubstr("listening on"));
}

}  // namespace
