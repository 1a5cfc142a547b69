// The dispatcher's refusals before an operation reaches the cloud, and the money operations'
// limits: each in its exact words and level, on a store in a temporary folder with the sandbox
// as the cloud service and the process clock under the test's hand.
#include <gtest/gtest.h>

#include <functional>

#include "common/Encoding.h"
#include "common/Messages.h"
#include "connector/engine/CheckOperations.h"
#include "connector/engine/CloudAcceptance.h"
#include "connector/engine/ReservedNumbers.h"
#include "connector/engine/ShiftOperations.h"
#include "connector/engine/TZelkor.h"
#include "connector/engine/tests/CloudTestFixture.h"
#include "connector/engine/tests/EngineWorld.h"
#include "connector/store/DbQuery.h"
#include "connector/store/TDBConnect.h"
#include "tests/support/TestClock.h"

using namespace rivonex::engine;
using namespace common;
using namespace std::chrono_literals;
namespace TDBConnect = rivonex::store::TDBConnect;

namespace {

// An operation recorded in the current shift at the clock's time.
void RecordOpenShift(const std::string& AToken = "tok") {
  TDBConnect::AddSale(R"({"ORDERNUM":"1"})",
                      TParamList{{"num_fiscal", kFP}, {"api_token", AToken}, {"action_type", "OPEN_SHIFT"}}, toSession);
}

// A request as the front passes it on: token, register and the caller's fields.
TParamList Request(std::initializer_list<TParamLine> AFields, const std::string& AToken = "tok") {
  TParamList Params{{"api_token", AToken}, {"num_fiscal", kFP}, {"developer-id", "dev"}};
  for (const TParamLine& Line : AFields) Params.Add(Line.Name, Line.Value);
  return Params;
}

TParamList CashSale(const std::string& ASum, const std::string& AAction = "Z_SALE") {
  return Request({{"action_type", AAction},
                  {"local_number", "7"},
                  {"payments[0][code]", "0"},
                  {"payments[0][name]", "Готівка"},
                  {"payments[0][sum]", ASum}});
}

std::string BearerOf(const std::string& ASubject) {
  return "Bearer x." + Base64Text(R"({"sub":")" + ASubject + R"("})") + ".s";
}

struct TRefusalCase {
  const char* Name;
  std::function<void(TWorld&)> Arrange;
  std::string Route;
  TParamList Params;
  std::string Message;
  TTypeMessage Level;
};

}  // namespace

TEST(Dispatcher, RefusesBeforeTheCloudWithTheExactMessage) {
  const auto ShiftOpenedAt = [](std::chrono::seconds AOffset) {
    return [AOffset](TWorld& AWorld) {
      AWorld.Clock.Set(kMorning + AOffset);
      RecordOpenShift();
      AWorld.Clock.Set(kMorning);
    };
  };
  TParamList Bearer2 = CashSale("10.00");
  Bearer2.Set("api_token", BearerOf("u2"));
  TParamList OldRequest = CashSale("10.00");
  OldRequest.Add("DEV_TIME_REQUEST", std::to_string(kMorningUnix - 30));
  const std::vector<TRefusalCase> Cases{
      {"computer date before 15.09.2024",
       [](TWorld& AWorld) { AWorld.Clock.Set(std::chrono::sys_days(std::chrono::year(2024) / 9 / 14) + 12h); },
       "authenticate", TParamList{{"email", "a@b.ua"}, {"password", "p"}},
       "Увага! На комп'ютері встановлена невірна дата 14.09.2024", tmError},
      {"no parameters", nullptr, "check/sale", TParamList{}, "Параметри відсутні", tmError},
      {"authenticate without password", nullptr, "authenticate", TParamList{{"email", "a@b.ua"}},
       "Відсутній параметер \"password\"", tmError},
      {"sale without register", nullptr, "check/sale", TParamList{{"api_token", "tok"}},
       "Відсутній параметер \"num_fiscal\"", tmError},
      {"key ends today", [](TWorld&) { TDBConnect::AddUpdateToken("tok", kFP, Now() + 1h, false); }, "check/sale",
       CashSale("10.00"), "Сьогодні закінчується дія ключа (або дія ключа вже закінчилася). Згенеруйте новий ключ ЕЦП",
       tmError},
      {"clock blocked", [](TWorld& AWorld) { AWorld.Engine.Flags().ClockBlocked = true; }, "shift",
       Request({{"action_type", "OPEN_SHIFT"}}),
       "Увага! Каса ЗАБЛОКОВАНА. Час між сервером і локальною машиною відрізняється більше ніж на 60 секунд. "
       "Необхідно час синхронізувати з інтернетом.",
       tmError},
      {"blocked register, ping refused",
       [](TWorld& AWorld) {
         TParam::SetBlockKassa(kFP, true);
         AWorld.Control.AddFault(
             R"({"path":"shift/ping","status":403,"body":{"message":"Касу заблоковано","code":"rv_006"},"times":-1})");
       },
       "check/service", Request({{"action_type", "SERVICE_INPUT"}, {"sum", "1"}}), "Увага! Каса ЗАБЛОКОВАНА", tmError},
      {"operation dated after now", ShiftOpenedAt(1h), "check/sale", CashSale("10.00"),
       "Останній чек має дату і час " + DateTimeText(UnixToLocal(kMorningUnix + 3600)) + ". Поточна операція " +
           DateTimeText(UnixToLocal(kMorningUnix)),
       tmError},
      {"shift of 24 hours", ShiftOpenedAt(-24h), "check/sale", CashSale("10.00"),
       "Ви не закрили зміну за попередній робочий день! Закриття робочої зміни здійснюється на підставі Z-звіту. "
       "Максимальна тривалість зміни не повинна перевищувати 24 години.",
       tmError},
      {"second cashier, unknown users", [](TWorld&) { RecordOpenShift("other"); }, "check/sale", CashSale("10.00"),
       "В одній зміні повинен бути тільки один касир", tmError},
      {"second cashier, Bearer subjects differ", [](TWorld&) { RecordOpenShift(BearerOf("u1")); }, "check/sale", Bearer2,
       "В одній зміні повинен бути тільки один касир", tmError},
      {"request 30 s old", nullptr, "check/sale", OldRequest, "Час очікування вичерпаний, повторіть операцію", tmError},
      {"cash above 50 000.00", nullptr, "check/sale", CashSale("50000.01"), "Максимальна сума готівкою можлива 50000.00",
       tmWarning},
      {"return above the cash in the box", nullptr, "check/sale", CashSale("20.00", "RETURN"),
       "Сума повернення 20.00 більша суми в касі 0.00", tmWarning},
      {"service with a negative sum", [](TWorld&) { TParam::SetIgnCheckSum(kFP, true); }, "check/service",
       Request({{"action_type", "SERVICE_OUTPUT"}, {"sum", "-1"}}), "Сума операції менша нуля (-1)", tmError},
      {"service output above the box", nullptr, "check/service", Request({{"action_type", "SERVICE_OUTPUT"}, {"sum", "5"}}),
       "Сума вилучення 5.00 більша суми в касі 0.00", tmWarning},
      {"withdrawal above the box", nullptr, "check/cash-withdrawal",
       Request({{"action_type", "CASH_WITHDRAWAL"}, {"sum", "5"}, {"name", "x"}}),
       "Сума видачі 5.00 більша суми в касі 0.00", tmWarning},
      {"Z report on an empty shift", nullptr, "shift", Request({{"action_type", "Z_REPORT"}}), "Відсутня відкрита зміна",
       tmError},
      {"opening an open shift", [](TWorld&) { RecordOpenShift(); }, "shift", Request({{"action_type", "OPEN_SHIFT"}}),
       "Зміна відкрита", tmError},
      {"receipt by Viber to an address", nullptr, "check/send-to-customer",
       Request({{"action_type", "VIBER"}, {"recipient", "a@b.ua"}, {"check_number", "1"}}),
       "Некоректний формат отримувача \"a@b.ua\" (VIBER)", tmWarning},
      {"period ends before it starts", nullptr, "shift/zreport/period",
       Request({{"from", "02.12.2026"}, {"to", "01.12.2026"}}), "Дата початку 02.12.2026 більша дати кінця 01.12.2026",
       tmWarning},
  };
  for (const TRefusalCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TWorld World;
    if (C.Arrange) C.Arrange(World);
    TParamList Params = C.Params;
    const TOperationResult Result = TZelkor::Execute(C.Route, Params);
    EXPECT_FALSE(Result.Success);
    EXPECT_EQ(Result.Answer, MakeMessageJson(C.Message, C.Level));
  }
}

TEST(Dispatcher, APeriodDateOutOfRangeIsAnsweredAsBareText) {
  TWorld World;
  TParamList Params = Request({{"from", "32.01.2024"}, {"to", "01.02.2024"}});
  const TOperationResult Result = TZelkor::Execute("shift/zreport/period", Params);
  EXPECT_FALSE(Result.Success);
  EXPECT_EQ(Result.Answer, "Невірна дата 32.01.2024");
}

// "ALL" holds the settings of every register: a setting there asks the cloud nothing (no tax
// objects, no reserved numbers for a register the cloud does not have).
TEST(Dispatcher, ASettingForEveryRegisterAsksTheCloudNothing) {
  TWorld World;
  TParamList Params{{"api_token", "tok"}, {"num_fiscal", "ALL"}, {"name", "OFF_MODE_PRIORITY"}, {"value", "true"}};
  const TOperationResult Result = TZelkor::Execute("setting", Params);
  EXPECT_TRUE(Result.Success) << Result.Answer;
  EXPECT_TRUE(TParam::GetOffModePriority());
  EXPECT_EQ(World.Control.Requests().Items().size(), 0u);
  EXPECT_EQ(TDBConnect::GetCountOffId("ALL"), 0);
}

TEST(CanGoOffline, AllowsOnlyFailuresThatAnotherTryCouldCure) {
  TWorld World;
  struct TCase {
    int Status;
    std::string Answer;
    bool Allowed;
  };
  for (const TCase& C : {
           TCase{500, "", true},
           TCase{404, R"({"message":"x"})", true},
           TCase{409, "", true},
           TCase{422, "", false},
           TCase{401, "", false},
           TCase{400, R"({"message":"Потрібно оновити Rivonex"})", false},
           TCase{400, R"({"message":"Помилка: ДПС зміна вже відкрита","code":-2})", false},
           TCase{400, R"({"message":"ДПС зміна вже відкрита","code":-3})", true},
           TCase{400, R"({"message":"x","code":"rv_005"})", false},
           TCase{400, R"({"message":"Недостатньо коштів"})", false},
           TCase{403, R"({"message":"Касу заблоковано"})", false},
           TCase{403, R"({"message":"x","code":"rv_007"})", false},
           TCase{403, R"({"message":"x"})", true},
       }) {
    EXPECT_EQ(CanGoOffline(C.Status, "tok", C.Answer), C.Allowed) << C.Status << " " << C.Answer;
  }
}

TEST(GetNextLocalNumber, KeepsTheTillsNumberAndReplacesABlankOne) {
  TWorld World;
  TParamList Given = Request({{"local_number", "77"}});
  const int64_t First = GetNextLocalNumber(Given, "op-1");
  EXPECT_GT(First, 0);
  EXPECT_EQ(Given.Value("local_number"), "77");
  TParamList Blank = Request({{"local_number", " "}});
  const int64_t Second = GetNextLocalNumber(Blank, "op-2");
  EXPECT_EQ(Second, First + 1);
  EXPECT_EQ(Blank.Value("local_number"), std::to_string(Second));
}

TEST(Ping, KeepsTheRegistersBlockClockAndUploadIntervalInLine) {
  TWorld World;
  const auto PingWith = [&](const std::string& AStatusAndBody) {
    World.Control.AddFault(R"({"path":"shift/ping",)" + AStatusAndBody + "}");
    TParamList Params = Request({});
    return Ping(Params, true);
  };
  const std::string Behind90 = DateTimeText(UnixToLocal(kMorningUnix - 90));
  const std::string Behind10 = DateTimeText(UnixToLocal(kMorningUnix - 10));
  struct TCase {
    std::string Retry;
    int Interval;
  };
  for (const TCase& C : {TCase{"2", 300}, TCase{"10", 600}, TCase{"60", 1800}}) {
    EXPECT_EQ(PingWith(R"("status":200,"body":{"ping_retry":)" + C.Retry + R"(,"SERVER_TIME":")" + Behind90 + R"("})").Status, 200);
    EXPECT_EQ(World.Engine.Flags().UploadIntervalSeconds, C.Interval) << C.Retry;
    EXPECT_TRUE(World.Engine.Flags().ClockBlocked) << "90 s behind blocks";
  }
  PingWith(R"("status":200,"body":{"SERVER_TIME":")" + Behind10 + R"(","log_host":"ch.example:6379"})");
  EXPECT_FALSE(World.Engine.Flags().ClockBlocked) << "10 s apart clears the block";
  EXPECT_EQ(World.Engine.Flags().UploadIntervalSeconds, 300) << "no ping_retry: the default";
  EXPECT_EQ(World.Engine.Flags().RemoteChannelHost(), "ch.example");

  EXPECT_EQ(PingWith(R"("status":403,"body":{"message":"Касу заблоковано","code":"rv_006"})").Status, 403);
  EXPECT_TRUE(TParam::GetBlockKassa(kFP));
  PingWith(R"("status":200,"body":{})");
  EXPECT_FALSE(TParam::GetBlockKassa(kFP)) << "a successful ping unblocks";
}

TEST(UpdateTaxObjects, StoresTheTaxObjectsOfEveryKnownRegister) {
  TWorld World;
  for (const char* Register : {"4000000001", "4000000002"}) TDBConnect::AddUpdateToken("tok", Register, std::nullopt, false);
  UpdateTaxObjects();
  for (const char* Register : {"4000000001", "4000000002"})
    EXPECT_TRUE(ParseJson(TDBConnect::GetSetting(Register, "TAX_OBJECTS", "", true))) << Register;
}

TEST(CheckOperations, AFailureThatAllowsItGoesOfflineAndOneThatDoesNotIsAnswered) {
  const TParamList Sale = Request({{"action_type", "Z_SALE"},
                                   {"total_sum", "10.00"},
                                   {"products[0][name]", "Хліб"},
                                   {"products[0][amount]", "1"},
                                   {"products[0][price]", "10.00"},
                                   {"products[0][cost]", "10.00"},
                                   {"payments[0][code]", "1"},
                                   {"payments[0][name]", "Картка"},
                                   {"payments[0][sum]", "10.00"},
                                   {"payments[0][sum_provided]", "10.00"},
                                   {"payments[0][sum_remains]", "0.00"}});
  // The register never worked with this token, so the offline issue it reaches refuses.
  const std::string Offline = MakeMessageJson(
      "Перша операція не може бути в офлайн режимі або невірні дані авторизації. ФР(4000000001)", tmError);
  struct TCase {
    const char* Name;
    std::string Fault;  // of check/sale
    bool OpenShift;
    std::string Answer;
  };
  for (const TCase& C : {
           TCase{"service unreachable: offline", R"("status":503,"body":{"message":"down"})", true, Offline},
           TCase{"refused with 422: the service's answer", R"("status":422,"body":{"message":"Невірна сума"})", true,
                 R"({"message":"Невірна сума"})"},
           TCase{"closed shift without OPEN_SHIFT", "", false, MakeMessageJson("Не відкрита зміна", tmError)},
       }) {
    SCOPED_TRACE(C.Name);
    TWorld World;
    if (C.OpenShift) RecordOpenShift();
    if (!C.Fault.empty()) World.Control.AddFault(R"({"path":"check/sale",)" + C.Fault + "}");
    TParamList Params = Sale;
    const TOperationResult Result = TZelkor::Execute("check/sale", Params);
    EXPECT_FALSE(Result.Success);
    EXPECT_EQ(Result.Answer, C.Answer);
    EXPECT_TRUE(TDBConnect::ExistsLocalNumber().empty()) << "a failed operation leaves no journal entry";
  }
}

namespace {

// A JSON array of ACount reserved numbers from AFirst on.
std::string NumberList(int ACount, int AFirst = 7000) {
  std::string List = "[";
  for (int I = 0; I < ACount; ++I) List += (I ? "," : "") + std::to_string(AFirst + I);
  return List + "]";
}

// The sandbox's recorded requests for APath, as JSON texts.
std::vector<std::string> RequestsFor(const TWorld& AWorld, const std::string& APath) {
  std::vector<std::string> Found;
  const TJsonValue Requests = AWorld.Control.Requests();
  for (const TJsonValue& Request : Requests.Items())
    if (const std::string Text = WriteJson(Request); Text.find("\"" + APath) != std::string::npos) Found.push_back(Text);
  return Found;
}

}  // namespace

// Every 200 answer is held to the contract of its kind before it counts as a success.
TEST(CloudAcceptance, AnAnswerOutsideTheContractIsNotAcceptedAndSaysWhy) {
  const std::string NoFiscalNumber = "CheckResponce. Відповідь не має тіла або відсутнє поле \"ORDERNUM\"";
  struct TCase {
    TTypeOperation Type;
    std::string Body;
    std::string Objection;  // empty: accepted
  };
  for (const TCase& C : {
           TCase{toSale, R"({"ORDERNUM":"101"})", ""},
           TCase{toSale, R"({"ORDERNUM":""})", NoFiscalNumber},
           TCase{toSession, R"(["101"])", NoFiscalNumber},
           TCase{toMode, "not json", NoFiscalNumber},
           TCase{toNone, R"({"id":"x"})", NoFiscalNumber},
           TCase{toObject, R"({"data":[]})", ""},
           TCase{toObject, R"({"data":"x"})", "TaxOblect. Відповідь не має тіла або відсутні дані"},
           TCase{toReserved, NumberList(100), ""},
           TCase{toReserved, NumberList(99), "toReserved. К-ть офлайн номерів менша 100"},
           TCase{toReserved, R"({"numbers":[]})", "toReserved. Відповідь не має тіла"},
           TCase{toXReport, "", ""},
           TCase{toSend, "{}", ""},
       }) {
    SCOPED_TRACE(C.Body);
    TWorld World;
    World.Control.AddFault(R"({"path":"shift/ping","status":200,"body":)" + WriteJson(TJsonValue::String(C.Body)) + "}");
    std::string Answer;
    const int Status = SendAccepted("shift/ping", Request({}), C.Type, Answer);
    EXPECT_EQ(Status, C.Objection.empty() ? 200 : 406);
    EXPECT_EQ(Answer, C.Objection.empty() ? C.Body : MakeMessageJson(C.Objection, tmWarning));
  }
}

TEST(ReservedNumbers, ARegistersFirstOperationFetchesItsStock) {
  TWorld World;
  TParamList Params = Request({});
  ASSERT_TRUE(TZelkor::Execute("shift/xreport", Params).Success);
  EXPECT_EQ(TDBConnect::GetCountOffId(kFP), 600);
  const std::vector<std::string> Fetches = RequestsFor(World, "shift/get-reserved-checks");
  ASSERT_EQ(Fetches.size(), 1u);
  EXPECT_NE(Fetches[0].find(R"(["count","600"])"), std::string::npos) << Fetches[0];
  TParamList Again = Request({});
  ASSERT_TRUE(TZelkor::Execute("shift/xreport", Again).Success);
  EXPECT_EQ(RequestsFor(World, "shift/get-reserved-checks").size(), 1u) << "a stocked register asks no more";
}

TEST(ReservedNumbers, TheStockIsToppedUpOnlyWhenMoreThanAThirdIsMissingAndNothingWaitsForUpload) {
  struct TCase {
    int Free;
    bool Waiting;  // an offline operation not yet uploaded
    bool Fetched;
  };
  for (const TCase& C : {TCase{0, false, true}, TCase{419, false, true}, TCase{420, false, false},
                         TCase{600, false, false}, TCase{0, true, false}}) {
    SCOPED_TRACE(std::to_string(C.Free) + (C.Waiting ? " waiting" : ""));
    TWorld World;
    if (C.Free > 0) TDBConnect::SaveReservNum(kFP, NumberList(C.Free));
    if (C.Waiting) {
      TDBConnect::SaveReservNum(kFP, NumberList(1, 1));
      rivonex::store::DbExecute("UPDATE E_RESERV_NUM SET STATE = 2 WHERE NUM = '1'");
    }
    const int Status = DoGetReservedChecks("tok", kFP);
    EXPECT_EQ(Status, C.Fetched ? 200 : 0);
    EXPECT_EQ(TDBConnect::GetCountOffId(kFP), C.Fetched ? 600 : C.Free);
  }
}

TEST(ReservedNumbers, ABusyRegisterSettlesItsLastCheckFirstAndAShortListIsRefused) {
  TWorld World;
  World.Control.AddFault(R"({"path":"shift/get-reserved-checks","status":409,"body":{"message":"busy"},"times":1})");
  World.Control.AddFault(R"({"path":"shift/lastCheck","status":200,"body":{"ORDERNUM":"5"},"times":1})");
  EXPECT_EQ(DoGetReservedChecks("tok", kFP), 200);
  EXPECT_EQ(RequestsFor(World, "shift/lastCheck").size(), 1u);
  EXPECT_EQ(TDBConnect::GetCountOffId(kFP), 600);

  TWorld Short;
  Short.Control.AddFault(R"({"path":"shift/get-reserved-checks","status":200,"body":)" + NumberList(99) + "}");
  EXPECT_EQ(DoGetReservedChecks("tok", kFP), 406);
  EXPECT_EQ(TDBConnect::GetCountOffId(kFP), 0) << "nothing of a refused list is stored";
}
