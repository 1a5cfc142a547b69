// Offline receipts are fiscal documents: the program is killed with SIGKILL at random moments while
// tills on several registers sell offline and the stored sales are uploaded, and started again.
// Afterwards every receipt a till was given is at the service exactly once, under the number the
// till was told, no reserved number served two sales, nothing is left to upload, and a repeated sale
// is answered with its stored receipt.

#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/CloudAnswer.h"
#include "common/Json.h"
#include "connector/app/tests/RivonexUnderTest.h"

using namespace testsupport;
using common::JsonField;
using common::ParseJson;
using common::TJsonValue;

namespace {

using namespace std::chrono_literals;

constexpr int kRegisters = 4;
constexpr int kSalesPerRegister = 60;
constexpr int kKills = 12;

std::string Register(int AIndex) { return "400000000" + std::to_string(AIndex + 1); }

std::string SaleSum(int ALocal) { return std::to_string(ALocal) + ".50"; }

std::string SaleJson(const std::string& ARegister, int ALocal) {
  const std::string Sum = SaleSum(ALocal);
  return R"({"num_fiscal":")" + ARegister + R"(","local_number":")" + std::to_string(ALocal) +
         R"(","action_type":"Z_SALE","total_sum":")" + Sum + R"(","products":[{"name":"Хліб","amount":"1","price":")" +
         Sum + R"(","cost":")" + Sum + R"("}],"payments":[{"code":"1","name":"Картка","sum":")" + Sum +
         R"(","sum_provided":")" + Sum + R"(","sum_remains":"0.00"}]})";
}

const httplib::Headers kTill{{"authorization", "tok"}, {"developer-id", "crash-test"}};

// What one till was told: local number -> the receipt's answer.
using TTold = std::map<int, std::string>;

// A till that sells its sales in order and repeats a sale until it has an answer, as tills do when
// the connection breaks.
void RunTill(const TRivonexUnderTest& AProgram, const std::string& ARegister, TTold& ATold, std::atomic<bool>& AFailed,
             std::string& AFailure) {
  for (int Local = 1; Local <= kSalesPerRegister && !AFailed; ++Local) {
    for (int Try = 0;; ++Try) {
      if (Try == 400) {
        AFailure = ARegister + ": no answer for sale " + std::to_string(Local);
        AFailed = true;
        return;
      }
      httplib::Client Client = AProgram.Client(30);
      Client.set_connection_timeout(1, 0);
      const auto Answer = Client.Post("/api/v2/check/sale", kTill, SaleJson(ARegister, Local), "application/json");
      if (!Answer) {  // the program is down: try again shortly
        std::this_thread::sleep_for(50ms);
        continue;
      }
      if (Answer->status == 200) {
        if (JsonField(Answer->body, "is_offline") != "true") {
          AFailure = ARegister + ": an answer that is no offline receipt: " + Answer->body.substr(0, 300);
          AFailed = true;
          return;
        }
        ATold[Local] = Answer->body;
        break;
      }
      // A request that a kill cut short may still hold the register for a moment.
      if (Answer->body.find("Виконується попередній запит") == std::string::npos) {
        AFailure = ARegister + ": sale " + std::to_string(Local) + " refused: " + Answer->body;
        AFailed = true;
        return;
      }
      std::this_thread::sleep_for(50ms);
    }
  }
}

int StoredForUpload(const std::filesystem::path& ADataDir) {
  SQLite::Database Db((ADataDir / "zelkor.db").string(), SQLite::OPEN_READONLY);
  return Db.execAndGet("SELECT COUNT(*) FROM E_RESERV_NUM WHERE STATE = 2").getInt();
}

TEST(CrashSafety, KilledAtRandomDuringOfflineSalesAndUploadsLosesAndRepeatsNothing) {
  TTempDir SandboxDir;
  const std::filesystem::path SandboxState = SandboxDir.Path() / "sandbox.json";
  TRivonexUnderTest Program("", sandbox::TSandboxOptions{.StateFile = SandboxState});

  // Each register works online once (its token and reserved numbers), then the offline mode goes on.
  for (int I = 0; I < kRegisters; ++I) {
    const auto Open = Program.Client().Post("/api/v2/shift", kTill,
                                            R"({"num_fiscal":")" + Register(I) + R"(","action_type":"OPEN_SHIFT"})",
                                            "application/json");
    ASSERT_TRUE(Open && Open->status == 200) << (Open ? Open->body : "no answer");
  }
  const auto Setting = Program.Client().Post("/api/v2/setting", kTill, R"({"num_fiscal":"ALL","name":"OFF_MODE_PRIORITY","value":"true"})",
                                             "application/json");
  ASSERT_TRUE(Setting && Setting->status == 200) << (Setting ? Setting->body : "no answer");

  std::vector<TTold> Told(kRegisters);
  std::atomic<bool> Failed = false;
  std::vector<std::string> Failures(kRegisters);
  std::atomic<int> Running = kRegisters;
  std::vector<std::thread> Tills;
  for (int I = 0; I < kRegisters; ++I)
    Tills.emplace_back([&, I] {
      RunTill(Program, Register(I), Told[I], Failed, Failures[I]);
      --Running;
    });

  std::mt19937 Random(std::random_device{}());
  std::uniform_int_distribution<int> Pause(20, 400);
  for (int Kill = 0; Kill < kKills && Running > 0 && !Failed; ++Kill) {
    std::this_thread::sleep_for(std::chrono::milliseconds(Pause(Random)));
    Program.Kill();
    Program.Start();
  }
  for (std::thread& Till : Tills) Till.join();
  for (const std::string& Failure : Failures) ASSERT_TRUE(Failure.empty()) << Failure;

  // Every start uploads what waits (an upload in progress takes back the request for another, so
  // what was sold meanwhile waits for the next start or interval); the last start is left to finish.
  Program.Kill();
  Program.Start();
  const auto Deadline = std::chrono::steady_clock::now() + 30s;
  while (StoredForUpload(Program.DataDir()) > 0 && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(100ms);
  if (const int Left = StoredForUpload(Program.DataDir()); Left > 0) {
    const std::string Log = Program.LogText();
    FAIL() << Left << " left for upload; the log's end:\n" << Log.substr(Log.size() > 5000 ? Log.size() - 5000 : 0);
  }

  // The service's sales, register -> local number -> fiscal numbers.
  const std::optional<TJsonValue> World = ParseJson(ReadFileText(SandboxState));
  ASSERT_TRUE(World);
  std::map<std::string, std::map<std::string, std::vector<std::string>>> AtService;
  for (const TJsonValue& Receipt : World->Find("receipts")->Items()) {
    const TJsonValue& Check = *Receipt.Find("check");
    if (Check.Find("action_type")->Text() != "Z_SALE") continue;
    AtService[Check.Find("num_fiscal")->Text()][Check.Find("local_number")->Text()].push_back(
        Receipt.Find("ORDERNUM")->Text());
  }

  std::set<std::string> NumbersTold;
  for (int I = 0; I < kRegisters; ++I) {
    SCOPED_TRACE(Register(I));
    ASSERT_EQ(Told[I].size(), size_t(kSalesPerRegister));
    EXPECT_EQ(AtService[Register(I)].size(), size_t(kSalesPerRegister)) << "one sale at the service per sale told";
    for (const auto& [Local, Answer] : Told[I]) {
      const std::string Number = JsonField(Answer, "ORDERNUM");
      EXPECT_TRUE(NumbersTold.insert(Number).second) << "number " << Number << " told twice";
      EXPECT_EQ(AtService[Register(I)][std::to_string(Local)], std::vector<std::string>{Number})
          << "sale " << Local << " at the service exactly once, under the number told";
    }
  }

  // A till that repeats a sale gets the receipt it was given.
  for (int I = 0; I < kRegisters; ++I)
    for (int Local : {1, kSalesPerRegister / 2, kSalesPerRegister}) {
      const auto Again = Program.Client().Post("/api/v2/check/sale", kTill, SaleJson(Register(I), Local), "application/json");
      ASSERT_TRUE(Again);
      EXPECT_EQ(Again->body, Told[I][Local]) << Register(I) << " sale " << Local;
    }
}

}  // namespace
