// The service module on a real loopback port, with the fiscal sandbox as the cloud service.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <future>

#include "common/CloudAnswer.h"
#include "common/Json.h"
#include "connector/api/TdmRivonex.h"
#include "connector/engine/Engine.h"
#include "common/Log.h"
#include "connector/store/DbQuery.h"
#include "connector/store/Store.h"
#include "connector/store/TDBConnect.h"
#include "connector/store/TParam.h"
#include "connector/context/Context.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestSupport.h"
#include "tools/fiscal-sandbox/SandboxControl.h"
#include "tools/fiscal-sandbox/SandboxServer.h"

using namespace rivonex::api;
using namespace common;
using namespace rivonex::engine;
using namespace rivonex::store;
using namespace sandbox;
using namespace testsupport;

using namespace std::chrono_literals;

namespace {

// The version given here is the one the service sends back in its "rivonex-ver" header.
const TAppIdentity kIdentity{"1.0.0.1", "{11111111-2222-4333-8444-555555555555}"};

// Builds the exact answer body the tests compare byte for byte, with "message" before "type".
std::string Message(const std::string& AText, const std::string& AType) {
  return WriteJson(TJsonValue::Object().Add("message", TJsonValue::String(AText)).Add("type", TJsonValue::String(AType)));
}

class ServiceTest : public ::testing::Test {
protected:
  // config.ini is written before TdmRivonex is constructed: the constructor reads the port and the
  // cloud address from it. TIME_OUT=5 is the cloud time-out that the parallel-registers test
  // relies on.
  void SetUp() override {
    std::ofstream(FDir.Path() / "config.ini") << "[OTHER]\nKEEP=1\n[APP]\nLOCAL_PORT=" << FPort
                                              << "\nAPI_HOST=" << FSandbox.BaseUrl() << "\nTIME_OUT=5\n";
    // Arrange runs before the service starts, so its rows are already in the store when the engine
    // loops tick for the first time.
    Arrange();
    FService = std::make_unique<TdmRivonex>(Options());
  }
  // Rows a test needs in zelkor.db before the service starts.
  virtual void Arrange() {}
  // Without shut-down phases, so that tearing down needs no moving of the clock.
  virtual TServiceOptions Options() const { return {0ms, 0ms}; }

  // Each call makes a new client. The 30 s read time-out is longer than any delay the sandbox
  // faults add.
  httplib::Client Client() const {
    httplib::Client C("127.0.0.1", FPort);
    C.set_read_timeout(30, 0);
    return C;
  }

  // A JSON request of a till with its token and developer id; raises when nothing answers.
  httplib::Response PostAsTill(const std::string& APath, const std::string& ABody) const {
    // A token without "Bearer" is enough for the sandbox.
    const httplib::Headers Token{{"authorization", "tok"}, {"developer-id", "dev"}};
    auto Answer = Client().Post(APath, Token, ABody, "application/json");
    // A transport failure is thrown so that the callers can work on the Response directly.
    if (!Answer) throw std::runtime_error("no answer from " + APath);
    return *Answer;
  }

  // The logger writes on its own thread, so the file is read only after a Flush.
  std::string LogText() {
    FLogger.Flush();
    return ReadFileText(FLogger.FileName());
  }

  // Members are built in this order and destroyed in reverse. The temporary directory comes first,
  // then clock, logger, sandbox, store and engine. These are gathered into the context that FScope
  // installs for the process. FService comes last, so it is destroyed first, while the context it
  // runs on still exists.
  TTempDir FDir;
  // A weekday morning, well inside its minute.
  TTestClock FClock{std::chrono::sys_days(std::chrono::year(2026) / 12 / 14) + 7h + 14min + 30s};
  TLoggerThread FLogger{FClock, FDir.Path() / "logs"};
  TSandboxServer FSandbox{TSandboxOptions{}};
  TSandboxControl FControl{FSandbox.BaseUrl()};
  TStore FStore{FDir.Path(), false};
  TEngine FEngine{kIdentity};
  rivonex::TContext FContext{FClock, &FLogger, FStore, &FEngine};
  TContextScope FScope{FContext};
  // A free loopback port is picked per test and written into config.ini by SetUp.
  int FPort = FreeLoopbackPort();
  std::unique_ptr<TdmRivonex> FService;
};

}  // namespace

// The answer quotes the path after one prefix is stripped. It also checks the JSON content type,
// the version header and the Server header.
TEST_F(ServiceTest, AnswersUnknownPathsAndRefusedOperationsWithMessages) {
  auto C = Client();
  auto Unknown = C.Get("/api/v2/api/v2/check/sale");
  ASSERT_TRUE(Unknown);
  EXPECT_EQ(Unknown->status, 400);
  EXPECT_EQ(Unknown->body, Message("Відсутній метод \"api/v2/check/sale\"", "ERROR"));
  EXPECT_EQ(Unknown->get_header_value("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(Unknown->get_header_value("rivonex-ver"), "1.0.0.1");
  EXPECT_EQ(Unknown->get_header_value("Server"), "Rivonex");

  // The operations' own refusals reach the till: here the missing token.
  for (const char* Path : {"/api/v2/check/sale", "/API/V2/shift", "/tax_objects/4000"}) {
    // The token is missing, so each operation refuses with its own message. The uppercase prefix
    // and the tax_objects number still reach their routes.
    auto Answer = C.Post(Path, R"({"num_fiscal":"4000"})", "application/json");
    ASSERT_TRUE(Answer) << Path;
    EXPECT_EQ(Answer->status, 400) << Path;
    EXPECT_EQ(Answer->body, Message("Відсутній параметер \"api_token\"", "ERROR")) << Path;
  }
  // Log lines read LEVEL_register:text. The start line has no register yet and shows the raw path;
  // the end line has the register and the normalised path.
  const std::string Log = LogText();
  EXPECT_NE(Log.find("DEBUG_:ПОЧАТОК api/v2/check/sale"), std::string::npos);
  EXPECT_NE(Log.find("DEBUG_4000:КІНЕЦЬ check/sale"), std::string::npos);
  EXPECT_NE(Log.find("WARNING_4000:GET: {\"message\""), std::string::npos);
}

// Only a top-level non-object and a nested array give body-specific messages. For the other bodies
// the expected answer is the unknown-method one.
TEST_F(ServiceTest, RefusesBadInputWithAClearMessage) {
  struct TCase {
    std::string Body;
    std::string Expected;  // exact answer body
  };
  std::string Thousands = "{";
  // Builds an object with 5000 fields.
  for (int I = 0; I < 5000; ++I) Thousands += (I ? "," : "") + std::string("\"f") + std::to_string(I) + "\":1";
  Thousands += "}";
  // The string value alone is 6 MiB.
  const std::string Huge = R"({"big":")" + std::string(6 * 1024 * 1024, 'x') + R"("})";
  const std::string Unknown = Message("Відсутній метод \"nowhere\"", "ERROR");
  for (const TCase& C : {
           TCase{"{not json", Unknown},
           TCase{"[1,2,3]", Message("Тіло запиту має бути об'єктом JSON", "ERROR")},
           TCase{R"({"a":[[1,2]]})", Message("Непідтримуване значення елемента масиву \"a[0]\"", "ERROR")},
           TCase{"{\"a\":\"\xff\xfe\"}", Unknown},
           TCase{Thousands, Unknown},
           TCase{Huge, Unknown},
           TCase{std::string(200000, '['), Unknown},
       }) {
    auto Answer = Client().Post("/nowhere", C.Body, "application/json");
    ASSERT_TRUE(Answer) << C.Body.substr(0, 30);
    EXPECT_EQ(Answer->status, 400);
    EXPECT_EQ(Answer->body, C.Expected) << C.Body.substr(0, 30);
  }
  // A path that decodes to invalid UTF-8 must still give an answer that parses as JSON.
  auto BadPath = Client().Get("/%FF%FE");
  ASSERT_TRUE(BadPath);
  EXPECT_TRUE(ParseJson(BadPath->body)) << "the answer must stay valid UTF-8 JSON";
}

TEST_F(ServiceTest, RefusesAFieldGivenTwice) {
  httplib::Headers Headers{{"developer-id", "dev-7"}};
  // The header and the body both carry developer-id. The refusal is logged with an empty register
  // and the handler's name.
  auto Answer = Client().Post("/check/sale", Headers, R"({"developer-id":"other"})", "application/json");
  ASSERT_TRUE(Answer);
  EXPECT_EQ(Answer->status, 400);
  EXPECT_EQ(Answer->body, Message("Присутній дублікат поля \"developer-id\"", "ERROR"));
  EXPECT_NE(LogText().find("ERROR_:IdHTTPServer1CommandGet: Присутній дублікат поля \"developer-id\""), std::string::npos);

  // A query field repeated in the body is refused in the same way.
  auto Query = Client().Post("/check/sale?num_fiscal=1", R"({"num_fiscal":"1"})", "application/json");
  ASSERT_TRUE(Query);
  EXPECT_EQ(Query->body, Message("Присутній дублікат поля \"num_fiscal\"", "ERROR"));
}

TEST_F(ServiceTest, HoldsASecondRequestForTheSameRegisterWhileTheFirstRuns) {
  const std::string Id = FControl.IssueReceipt();
  // The sandbox delays the first cloud call for this receipt by 2 s. During that time the request
  // holds register 77.
  FControl.AddFault(R"({"path":"checks/)" + Id + R"(/json","delay_ms":2000,"times":1})");
  auto First = std::async(std::launch::async, [&] { return Client().Get("/checks/" + Id + "/json?num_fiscal=77&api_token=tok"); });
  // The 500 ms wait lets the first request be admitted before the second one is sent.
  std::this_thread::sleep_for(500ms);

  // Register 77 is refused with a WARNING while it is held, whatever the route.
  auto Busy = Client().Get("/shift?num_fiscal=77");
  ASSERT_TRUE(Busy);
  EXPECT_EQ(Busy->status, 400);
  EXPECT_EQ(Busy->body,
            Message("Виконується попередній запит для \"77\". Повторіть запит через 5-30 секунд.", "WARNING"));
  // Register 78 is not held, so it gets the plain unknown-method answer.
  auto Other = Client().Get("/nowhere?num_fiscal=78");
  ASSERT_TRUE(Other);
  EXPECT_EQ(Other->body, Message("Відсутній метод \"nowhere\"", "ERROR"));

  auto FirstAnswer = First.get();
  ASSERT_TRUE(FirstAnswer);
  EXPECT_EQ(FirstAnswer->status, 200);
  EXPECT_EQ(JsonField(FirstAnswer->body, "id"), Id);
  // Once the first request has answered, register 77 no longer gets the busy warning.
  auto After = Client().Get("/nowhere?num_fiscal=77");
  ASSERT_TRUE(After);
  EXPECT_EQ(After->body, Message("Відсутній метод \"nowhere\"", "ERROR"));
}

TEST_F(ServiceTest, DownloadsReceiptArtefactsWithTheCallersToken) {
  const std::string Id = FControl.IssueReceipt();
  httplib::Client Cloud(FSandbox.BaseUrl());
  // The artefact is fetched straight from the sandbox to have the bytes to compare. Before counts
  // the cloud requests made so far.
  const auto Expected = Cloud.Get("/api/v2/checks/" + Id + "/qr?api_token=tok");
  ASSERT_TRUE(Expected);
  const size_t Before = FControl.Requests().Items().size();

  auto Bearer = Client().Get("/api/v2/checks/" + Id + "/qr", {{"authorization", "Bearer abc"}});
  ASSERT_TRUE(Bearer);
  EXPECT_EQ(Bearer->status, 200);
  EXPECT_EQ(Bearer->get_header_value("Content-Type"), "image/png");
  EXPECT_EQ(Bearer->body, Expected->body);
  auto Plain = Client().Get("/checks/" + Id + "/pdf?api_token=tok%26x");
  ASSERT_TRUE(Plain);
  EXPECT_EQ(Plain->status, 200);
  auto Pdf = Client().Get("/checks/" + Id + "/pdf?api_token=tok");
  ASSERT_TRUE(Pdf);
  EXPECT_EQ(Pdf->status, 200);
  EXPECT_EQ(Pdf->get_header_value("Content-Type"), "application/pdf");
  EXPECT_EQ(Pdf->body.substr(0, 5), "%PDF-");

  const TJsonValue Requests = FControl.Requests();
  // Exactly three cloud calls: qr with Bearer, pdf with the encoded token, and pdf with the plain
  // token.
  ASSERT_EQ(Requests.Items().size(), Before + 3);
  const std::string WithBearer = WriteJson(Requests.Items()[Before]);
  EXPECT_NE(WithBearer.find(R"("authorization":"Bearer abc")"), std::string::npos) << WithBearer;
  EXPECT_EQ(WithBearer.find("api_token"), std::string::npos) << WithBearer;
  EXPECT_EQ(WithBearer.find("?"), std::string::npos) << WithBearer;
  const std::string Encoded = WriteJson(Requests.Items()[Before + 1]);
  EXPECT_NE(Encoded.find("api_token=tok%26x"), std::string::npos) << Encoded;

  // An unknown receipt gives a JSON warning with status 400, not an artefact content type.
  auto Missing = Client().Get("/checks/no-such-id/text?api_token=tok");
  ASSERT_TRUE(Missing);
  EXPECT_EQ(Missing->status, 400);
  EXPECT_EQ(Missing->get_header_value("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(Missing->body, Message("Не вдалося отримати дані", "WARNING"));
}

// A receipt's JSON is passed through unchanged, byte for byte as the sandbox gives it.
TEST_F(ServiceTest, PassesTheCloudsReceiptJsonThrough) {
  const std::string Id = FControl.IssueReceipt();
  httplib::Client Cloud(FSandbox.BaseUrl());
  const auto Expected = Cloud.Get("/api/v2/checks/" + Id + "/json?api_token=tok");
  ASSERT_TRUE(Expected);
  auto Answer = Client().Get("/api/v2/checks/" + Id + "/json?api_token=tok");
  ASSERT_TRUE(Answer);
  EXPECT_EQ(Answer->status, 200);
  EXPECT_EQ(Answer->body, Expected->body);
  // An unknown id is refused with status 400.
  auto Refused = Client().Get("/api/v2/checks/unknown/json?api_token=tok");
  ASSERT_TRUE(Refused);
  EXPECT_EQ(Refused->status, 400);
}

TEST_F(ServiceTest, WarnsOnceAboutAnOfflineShiftOfFourteenHours) {
  // The offline shift started 14 h 5 min before the test clock.
  TParam::SetStartOfflineSession("4000", Now() - 14h - 5min);
  // The first sale gets the warning in place of a result. The message asks the till to repeat the
  // operation.
  auto First = Client().Post("/check/sale", R"({"num_fiscal":"4000"})", "application/json");
  ASSERT_TRUE(First);
  EXPECT_EQ(First->body, Message("УВАГА! Офлайн зміна для каси \"4000\" триває 14 годин. ПЕРЕВІРТЕ ЧИ АКТИВОВАНИЙ "
                                 "КЛЮЧ. Для проведення чека повторіть операцію.",
                                 "WARNING"));
  // A repeat within 14 hours goes ahead without the warning.
  auto Again = Client().Post("/check/sale", R"({"num_fiscal":"4000"})", "application/json");
  ASSERT_TRUE(Again);
  EXPECT_EQ(Again->body.find("УВАГА"), std::string::npos);
  auto Report = Client().Post("/shift/xReport", R"({"num_fiscal":"5000"})", "application/json");
  // Register 5000 gets a 20-hour offline start. The test still expects its X report to carry no
  // warning.
  TParam::SetStartOfflineSession("5000", Now() - 20h);
  auto XReport = Client().Post("/shift/xReport", R"({"num_fiscal":"5000"})", "application/json");
  ASSERT_TRUE(XReport);
  EXPECT_EQ(XReport->body.find("УВАГА"), std::string::npos);
}

namespace {

// Default options restore the 17 s stopping phase and the 5 s drain phase, so the test has to move
// the clock through them.
class ShutDownTest : public ServiceTest {
protected:
  TServiceOptions Options() const override { return {}; }
};

}  // namespace

TEST_F(ShutDownTest, AnswersEveryRequestWithTheStoppingMessageDuringShutDown) {
  // CloseDM blocks through both phases, so it runs on its own thread while the test moves the
  // clock.
  auto Closing = std::async(std::launch::async, [&] { FService->CloseDM(); });
  // One sleeper on the test clock means CloseDM has entered the stopping phase.
  ASSERT_TRUE(FClock.WaitForSleepers(1, 17s)) << "the stopping phase did not begin";
  // Every route, unknown ones too, gets the same INFO stopping answer.
  for (const char* Path : {"/check/sale", "/nowhere", "/checks/1/qr"}) {
    auto Answer = Client().Post(Path, R"({"num_fiscal":"9"})", "application/json");
    ASSERT_TRUE(Answer) << Path;
    EXPECT_EQ(Answer->status, 400);
    EXPECT_EQ(Answer->body, Message("Rivonex зупиняється...", "INFO")) << Path;
  }
  // 1 ms before the phase ends, the server still answers.
  FClock.Advance(17s - 1ms);
  EXPECT_TRUE(Client().Get("/nowhere")) << "still answering just before the phase ends";
  FClock.Advance(1ms);
  // The next sleeper is the drain wait. By then the server has stopped, so a request gets no
  // answer.
  ASSERT_TRUE(FClock.WaitForSleepers(1, 5s)) << "the drain phase did not begin";
  EXPECT_FALSE(Client().Get("/nowhere")) << "the server stops after the stopping phase";
  // Ending the drain lets CloseDM close the database and return.
  FClock.Advance(5s);
  Closing.get();
  // Any query after CloseDM throws, which shows the store is closed.
  EXPECT_THROW(DbSelect("SELECT 1"), std::runtime_error) << "the database closes after the drain phase";
  EXPECT_NE(LogText().find("DEBUG_:STOP RIVONEX"), std::string::npos);
}

TEST_F(ServiceTest, RefusesToStartOnATakenPort) {
  // A second service of the same settings: it must stop before it touches the store. (The
  // process's context stays the running service's: its threads read it.)
  try {
    // Default options and the same config.ini give the same port as the running service.
    TdmRivonex Second;
    FAIL() << "started on a taken port";
  } catch (const EFatalStartup& E) {
    // The message names the taken port.
    EXPECT_EQ(std::string(E.what()), "Error. Порт " + std::to_string(FPort) + " зайнятий");
  }
}

namespace {

// Two registers scheduled to close their shift this very minute: one with an open shift, one without.
class ScheduledZTest : public ServiceTest {
protected:
  // FMinute is the test clock's minute in "h:mm" form, with no leading zero on the hour.
  void Arrange() override {
    FMinute = FormatDateTime("h:mm", Now());
    // The store has to be created and connected here, because the service that would do it is not
    // started yet.
    TDBConnect::CreateAndConnectDB();
    TDBConnect::SaveSetting("4000", "schedule_time_z", FMinute);
    TDBConnect::SaveSetting("5000", "schedule_time_z", FMinute);
    TDBConnect::SaveSetting("6000", "schedule_time_z", "0" + FMinute);  // "09:05" never matches 9:05
    // Only 4000 gets an open shift, so 5000 shows the case of no open shift.
    TDBConnect::AddSale("{}", TParamList{{"num_fiscal", "4000"}, {"api_token", "t"}, {"action_type", "OPEN_SHIFT"}},
                        toSession);
  }
  std::string FMinute;
};

}  // namespace

TEST_F(ScheduledZTest, ClosesTheShiftsScheduledForThisMinuteAtStart) {
  // Two sleepers means both engine loops have finished their first tick, which checks the schedule
  // at start.
  ASSERT_TRUE(FClock.WaitForSleepers(2)) << "both loops ran their first tick";
  const std::string Log = LogText();
  EXPECT_NE(Log.find("DEBUG_4000:Автозакриття зміни\r\n"), std::string::npos) << Log;
  // No token is known for the register, so the dispatcher refuses the Z report.
  EXPECT_NE(Log.find("ERROR_4000:Автозакриття зміни: {\"message\":\"Відсутній параметер \\\"api_token\\\"\""),
            std::string::npos)
      << Log;
  EXPECT_NE(Log.find("DEBUG_5000:Автозакриття зміни\r\n"), std::string::npos) << Log;
  EXPECT_NE(Log.find("DEBUG_5000:Відсутня відкрита зміна"), std::string::npos) << Log;
  // 6000's setting has a leading zero, so it never matches and nothing is logged for it.
  EXPECT_EQ(Log.find("_6000:"), std::string::npos) << Log;
}

namespace {

// A register scheduled to close its shift in the next minute.
class ScheduledZNextMinuteTest : public ServiceTest {
protected:
  // The schedule is set for the minute after start, 7:15. That minute begins 30 ticks in.
  void Arrange() override {
    TDBConnect::CreateAndConnectDB();
    TDBConnect::SaveSetting("4000", "schedule_time_z", FormatDateTime("h:mm", Now() + 1min));
    TDBConnect::AddSale("{}", TParamList{{"num_fiscal", "4000"}, {"api_token", "t"}, {"action_type", "OPEN_SHIFT"}},
                        toSession);
  }
};

}  // namespace

// The loop reads the wall time only every 55th tick. The minute that began at tick 30 is therefore
// first seen at tick 55.
TEST_F(ScheduledZNextMinuteTest, LooksAtTheTimeEveryFiftyFiveTicks) {
  FClock.Tick(54, 2);  // 07:15:24, but the loop last looked at 07:14:30
  EXPECT_EQ(LogText().find("Автозакриття"), std::string::npos);
  // The second argument is the number of sleepers to wait for: the two engine loops.
  FClock.Tick(1, 2);  // tick 55 at 07:15:25
  ASSERT_TRUE(FClock.WaitForSleepers(2));
  EXPECT_NE(LogText().find("DEBUG_4000:Автозакриття зміни\r\n"), std::string::npos);
}

namespace {

// A register with an old and a current token, and an in-flight journal row from 16 days ago.
class HousekeepingTest : public ServiceTest {
protected:
  // "new" is a current token for 4000. AddAgedRows adds "old" and a journal row, both aged so that
  // the clean-up removes them.
  void Arrange() override {
    TDBConnect::CreateAndConnectDB();
    TDBConnect::AddUpdateToken("new", "4000", std::nullopt, false);
    AddAgedRows("old");
  }

  // A token row and a journal row sixteen days old, which the clean-up removes.
  static void AddAgedRows(const std::string& AToken) {
    TDBConnect::AddUpdateToken(AToken, "4000", std::nullopt, false);
    TDBConnect::AddLocalNumber(TParamList{{"num_fiscal", "4000"}}, "{journal}");
    // 16 days is 16 × 86400 = 1,382,400 seconds before now.
    const std::string Past = std::to_string(NowUnix() - 16 * 86400);
    // Only the named token's row is aged, so "new" stays current.
    TDBConnect::ExecuteSql("UPDATE E_USER SET LAST_TIME = " + Past + " WHERE API_TOKEN = '" + AToken + "'");
    // Every journal row is aged.
    TDBConnect::ExecuteSql("UPDATE E_LOCAL_NUMBER SET DATE = " + Past);
  }
};

}  // namespace

// After the first ticks, only "new" is left for 4000 and the journal is empty. The clean-up
// therefore ran at start.
TEST_F(HousekeepingTest, CleansOldTokensAndJournalRowsAtStart) {
  ASSERT_TRUE(FClock.WaitForSleepers(2)) << "both loops ran their first tick";
  EXPECT_EQ(TDBConnect::GetDataByTable("E_USER", "4000").size(), 1u);
  EXPECT_TRUE(TDBConnect::GetDataByTable("E_LOCAL_NUMBER", "").empty());
  EXPECT_EQ(TDBConnect::GetLastApiToken("4000"), "new");
}

// At one second per tick, 86400 ticks are one day.
TEST_F(HousekeepingTest, RepeatsOncePerDayOfTicks) {
  ASSERT_TRUE(FClock.WaitForSleepers(2));
  // The stale rows are added after the first clean-up, so only the next daily run can remove them.
  AddAgedRows("stale");
  FClock.Tick(86399, 2);
  ASSERT_TRUE(FClock.WaitForSleepers(2));
  // After 86399 ticks the stale token is still there.
  EXPECT_EQ(TDBConnect::GetDataByTable("E_USER", "4000").size(), 2u) << "not before a day of ticks";
  // The 86400th tick runs the clean-up again.
  FClock.Tick(1, 2);
  ASSERT_TRUE(FClock.WaitForSleepers(2));
  EXPECT_EQ(TDBConnect::GetDataByTable("E_USER", "4000").size(), 1u);
  EXPECT_TRUE(TDBConnect::GetDataByTable("E_LOCAL_NUMBER", "").empty());
}

TEST_F(ServiceTest, OpensAShiftSellsAndRecordsBothOverHttp) {
  auto C = Client();
  httplib::Headers Token{{"authorization", "tok"}, {"developer-id", "dev"}};
  // Opening answers with shift-state "true" and an ORDERNUM from the cloud.
  auto Open = C.Post("/api/v2/shift", Token, R"({"num_fiscal":"4000","action_type":"OPEN_SHIFT"})", "application/json");
  ASSERT_TRUE(Open);
  EXPECT_EQ(Open->status, 200) << Open->body;
  EXPECT_EQ(Open->get_header_value("shift-state"), "true");
  EXPECT_FALSE(JsonField(Open->body, "ORDERNUM").empty()) << Open->body;

  auto Sale = C.Post("/api/v2/check/sale", Token,
                     R"({"num_fiscal":"4000","action_type":"Z_SALE","total_sum":"10.00",)"
                     R"("products":[{"name":"Хліб","amount":"1","price":"10.00","cost":"10.00"}],)"
                     R"("payments":[{"code":"0","name":"Готівка","sum":"10.00","sum_provided":"10.00","sum_remains":"0.00"}]})",
                     "application/json");
  ASSERT_TRUE(Sale);
  EXPECT_EQ(Sale->status, 200) << Sale->body;
  EXPECT_EQ(Sale->get_header_value("shift-state"), "true");
  // The opening and the sale are recorded. Only the cash payment (code "0") fills the box, to 10.
  const TDbRows Rows = TDBConnect::GetSaleChecks("4000", true);
  EXPECT_EQ(Rows.size(), 2u) << "the opening and the sale are recorded";
  EXPECT_DOUBLE_EQ(TDBConnect::CurrentSumInBox("4000"), 10.0);
  EXPECT_TRUE(TDBConnect::ExistsLocalNumber().empty()) << "the journal entry went with the success";
}

// A till that repeats a sale (its answer was lost) gets the stored receipt, and the cloud never
// sees the repeat; a repeat that differs from what was recorded is refused with the reason.
TEST_F(ServiceTest, ARepeatedSaleIsAnsweredFromTheStoreAndAConflictingOneRefused) {
  // Every sale here has local number 5 and is paid by card (code "1"). Repeats are matched on the
  // local number.
  const auto SaleOf = [](const char* ASum, const char* AAction) {
    return std::string(R"({"num_fiscal":"4000","local_number":"5","action_type":")") + AAction +
           R"(","total_sum":")" + ASum + R"(","products":[{"name":"Хліб","amount":"1","price":")" + ASum +
           R"(","cost":")" + ASum + R"("}],"payments":[{"code":"1","name":"Картка","sum":")" + ASum +
           R"(","sum_provided":")" + ASum + R"(","sum_remains":"0.00"}]})";
  };
  ASSERT_EQ(PostAsTill("/shift", R"({"num_fiscal":"4000","action_type":"OPEN_SHIFT"})").status, 200);
  const auto First = PostAsTill("/check/sale", SaleOf("10.00", "Z_SALE"));
  ASSERT_EQ(First.status, 200) << First.body;
  // The count of cloud calls after the first sale shows that later repeats never reach the cloud.
  const size_t CloudCalls = FControl.Requests().Items().size();

  // An identical repeat gets the stored receipt with the same ORDERNUM.
  const auto Repeat = PostAsTill("/check/sale", SaleOf("10.00", "Z_SALE"));
  EXPECT_EQ(Repeat.status, 200);
  EXPECT_EQ(JsonField(Repeat.body, "ORDERNUM"), JsonField(First.body, "ORDERNUM"));
  EXPECT_EQ(FControl.Requests().Items().size(), CloudCalls);

  const struct {
    const char* Sum;
    const char* Action;
    const char* Reason;
  } kConflicts[] = {{"11.00", "Z_SALE", "Сума відрізняється"}, {"10.00", "RETURN", "Відрізняється тип (повернення/реалізація)"}};
  for (const auto& Conflict : kConflicts) {
    const auto Answer = PostAsTill("/check/sale", SaleOf(Conflict.Sum, Conflict.Action));
    EXPECT_EQ(Answer.status, 400);
    EXPECT_EQ(Answer.body, Message(std::string("Чек з локальним номером \"5\" вже існує. ") + Conflict.Reason, "WARNING"));
  }
  EXPECT_EQ(FControl.Requests().Items().size(), CloudCalls);
  // With the false flag, one sale row is found, so no conflicting repeat was stored.
  EXPECT_EQ(TDBConnect::GetSaleChecks("4000", false).size(), 1u);
}

TEST_F(ServiceTest, ClosesTheShiftWithAZReportAfterAnXReport) {
  ASSERT_EQ(PostAsTill("/shift", R"({"num_fiscal":"4000","action_type":"OPEN_SHIFT"})").status, 200);
  const auto Sale = PostAsTill("/check/sale", R"({"num_fiscal":"4000","action_type":"Z_SALE","total_sum":"25.00",)"
                                        R"("products":[{"name":"Сир","amount":"1","price":"25.00","cost":"25.00"}],)"
                                        R"("payments":[{"code":"0","name":"Готівка","sum":"25.00","sum_provided":"25.00",)"
                                        R"("sum_remains":"0.00"}]})");
  ASSERT_EQ(Sale.status, 200) << Sale.body;

  // An X report in the middle of the shift returns JSON and leaves the shift open.
  const auto XReport = PostAsTill("/shift/xReport", R"({"num_fiscal":"4000"})");
  EXPECT_EQ(XReport.status, 200) << XReport.body;
  EXPECT_TRUE(ParseJson(XReport.body)) << XReport.body;

  const auto ZReport = PostAsTill("/shift", R"({"num_fiscal":"4000","action_type":"Z_REPORT"})");
  ASSERT_EQ(ZReport.status, 200) << ZReport.body;
  // The Z report closes the shift: shift-state is "false", the session count is 0, and today's
  // report is archived.
  EXPECT_EQ(ZReport.get_header_value("shift-state"), "false");
  EXPECT_EQ(TDBConnect::GetCountCheckForCurrrentSession("4000"), 0);
  const std::string Today = FormatDateTime("dd.mm.yyyy", Now());
  EXPECT_TRUE(TDBConnect::ExistsZReportArchive("4000", Today));

  // The day's period report comes from the archive when the service cannot give it.
  FControl.AddFault(R"({"path":"shift/zReport/period","status":503,"body":{"message":"busy"}})");
  const auto Period = PostAsTill("/shift/zReport/period", R"({"num_fiscal":"4000","from":")" + Today + R"(","to":")" + Today + R"("})");
  EXPECT_EQ(Period.status, 200) << Period.body;
  EXPECT_TRUE(ParseJson(Period.body)) << Period.body;

  // A second Z report finds no open shift.
  const auto Again = PostAsTill("/shift", R"({"num_fiscal":"4000","action_type":"Z_REPORT"})");
  EXPECT_EQ(Again.body, Message("Відсутня відкрита зміна", "ERROR"));
}

// Each cloud call of these takes 2 s against a time-out of 5 s: ten run one after another would
// time out, so all ten succeeding shows they ran side by side.
TEST_F(ServiceTest, RegistersRunInParallelWhileABusyRegisterIsRefused) {
  // Every cloud call for "shift" is delayed by 2 s, as the comment above states.
  FControl.AddFault(R"({"path":"shift","delay_ms":2000,"times":-1})");
  std::vector<std::future<httplib::Result>> Opening;
  for (int I = 0; I < 10; ++I)
    Opening.push_back(std::async(std::launch::async, [this, I] {
      httplib::Headers Token{{"authorization", "tok"}, {"developer-id", "dev"}};
      // Registers 4010 to 4019, one per thread.
      return Client().Post("/shift", Token, R"({"num_fiscal":"40)" + std::to_string(10 + I) + R"(","action_type":"OPEN_SHIFT"})",
                           "application/json");
    }));
  // Once the cloud has heard of register 4010 its opening holds the register (for 2 s): ask again.
  for (int Tries = 0; Tries < 200 && WriteJson(FControl.Requests()).find("4010") == std::string::npos; ++Tries)
    std::this_thread::sleep_for(10ms);
  httplib::Headers Token{{"authorization", "tok"}, {"developer-id", "dev"}};
  // A second opening for 4010 while the first runs gets the busy warning.
  auto Busy = Client().Post("/shift", Token, R"({"num_fiscal":"4010","action_type":"OPEN_SHIFT"})", "application/json");
  ASSERT_TRUE(Busy);
  EXPECT_EQ(Busy->body, Message("Виконується попередній запит для \"4010\". Повторіть запит через 5-30 секунд.", "WARNING"));
  // All ten first openings succeed. A time-out from running them one after another would fail
  // them.
  for (auto& Answer : Opening) {
    const httplib::Result Result = Answer.get();
    ASSERT_TRUE(Result);
    EXPECT_EQ(Result->status, 200) << Result->body;
  }
}

// Only cash payments (code "0") and the service operations move the box. Starting from 0: +100,
// card 40 → 100, cash 20 → 120, cash return 15 → 105, output 5 → 100, withdrawal 10 → 90.
TEST_F(ServiceTest, MovesCashReturnsAndSendsReceiptsWithinAShift) {
  const auto Payment = [](const char* ACode, const char* AName, const char* ASum) {
    return std::string(R"({"code":")") + ACode + R"(","name":")" + AName + R"(","sum":")" + ASum + R"(","sum_provided":")" +
           ASum + R"(","sum_remains":"0.00"})";
  };
  const auto Check = [&](const char* AAction, const char* ATotal, const std::string& APayments) {
    return std::string(R"({"num_fiscal":"4000","action_type":")") + AAction + R"(","total_sum":")" + ATotal +
           R"(","products":[{"name":"Сир","amount":"1","price":")" + ATotal + R"(","cost":")" + ATotal +
           R"("}],"payments":[)" + APayments + "]}";
  };
  ASSERT_EQ(PostAsTill("/shift", R"({"num_fiscal":"4000","action_type":"OPEN_SHIFT"})").status, 200);
  struct TStep {
    const char* Name;
    std::string Path;
    std::string Body;
    double CashAfter;
  };
  for (const TStep& S : {
           TStep{"service input", "/check/service", R"({"num_fiscal":"4000","action_type":"SERVICE_INPUT","sum":"100.00"})", 100},
           TStep{"card sale", "/check/sale", Check("Z_SALE", "40.00", Payment("1", "Картка", "40.00")), 100},
           TStep{"mixed sale", "/check/sale",
                 Check("Z_SALE", "30.00", Payment("0", "Готівка", "20.00") + "," + Payment("1", "Картка", "10.00")), 120},
           TStep{"cash return", "/check/sale", Check("RETURN", "15.00", Payment("0", "Готівка", "15.00")), 105},
           TStep{"service output", "/check/service", R"({"num_fiscal":"4000","action_type":"SERVICE_OUTPUT","sum":"5.00"})", 100},
           TStep{"cash withdrawal", "/check/cash-withdrawal",
                 R"({"num_fiscal":"4000","action_type":"CASH_WITHDRAWAL","sum":"10.00","name":"Видача"})", 90},
       }) {
    const auto Answer = PostAsTill(S.Path, S.Body);
    EXPECT_EQ(Answer.status, 200) << S.Name << ": " << Answer.body;
    EXPECT_EQ(Answer.get_header_value("shift-state"), "true") << S.Name;
    EXPECT_NEAR(TDBConnect::CurrentSumInBox("4000"), S.CashAfter, 0.001) << S.Name;
  }
  // The last check's ORDERNUM becomes the check_number of the receipt sent by e-mail.
  const std::string Last = JsonField(PostAsTill("/shift/lastCheck", R"({"num_fiscal":"4000"})").body, "ORDERNUM");
  const auto Sent = PostAsTill("/check/send-to-customer",
                         R"({"num_fiscal":"4000","action_type":"EMAIL","recipient":"buyer@shop.ua","check_number":")" + Last + R"("})");
  EXPECT_EQ(Sent.status, 200) << Sent.body;
  // Seven rows: the opening and the six steps. Sending the receipt adds none.
  EXPECT_EQ(TDBConnect::GetCountCheckForCurrrentSession("4000"), 7) << "the opening and six operations";
}
