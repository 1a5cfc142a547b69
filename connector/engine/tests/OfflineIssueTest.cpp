// Operations issued offline from the register's reserved numbers: the answer built here member by
// member, the operation stored for upload with its record in the shift, a repeat answered from the
// store, a number burnt by a failure, and the limits of working offline.

#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

#include "common/Encoding.h"
#include "common/Json.h"
#include "common/Messages.h"
#include "connector/engine/OfflineSender.h"
#include "connector/engine/TZelkor.h"
#include "connector/engine/tests/EngineWorld.h"
#include "connector/engine/tests/OfflineSteps.h"
#include "connector/render/QrImage.h"
#include "connector/store/DbQuery.h"

using namespace rivonex::engine;
using namespace common;
using rivonex::store::DbSelect;
using rivonex::store::TDbRow;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Collects the names in the order Members yields them; the tests compare these lists exactly, so
// both order and set are checked.
std::vector<std::string> MemberNames(const TJsonValue& AObject) {
  std::vector<std::string> Names;
  for (const auto& [Name, Value] : AObject.Members()) Names.push_back(Name);
  return Names;
}

// Throws with the raw answer when it is not a JSON object, so a failing test shows what the engine
// actually returned.
TJsonValue AnswerOf(const TOperationResult& AResult) {
  std::optional<TJsonValue> Answer = ParseJson(AResult.Answer);
  if (!Answer || !Answer->IsObject()) throw std::runtime_error("no JSON object: " + AResult.Answer);
  return *Answer;
}

// Missing members read as "<absent>", which lets a case expect that a member is not there, as
// send-to-customer does for cash_in_box.
std::string Member(const TJsonValue& AObject, const char* AName) {
  const TJsonValue* Value = AObject.Find(AName);
  return Value ? Value->ValueText() : "<absent>";
}

// The reserved number's row.
TDbRow NumberRow(const std::string& ANumber) {
  // ?1 and ?2 bind to the register and the number; only the first matching row is returned, and
  // none at all throws.
  rivonex::store::TDbRows Rows = DbSelect("SELECT * FROM E_RESERV_NUM WHERE FP_NUM = ?1 AND NUM = ?2", {kFP, ANumber});
  if (Rows.empty()) throw std::runtime_error("no reserved number " + ANumber);
  return Rows[0];
}

// Starts from the registered request fields and appends the given ones in order.
TParamList Request(std::initializer_list<TParamLine> AFields) {
  TParamList Params = Registered();
  for (const TParamLine& Line : AFields) Params.Add(Line.Name, Line.Value);
  return Params;
}

// Adds a cash payment with code 0 to the plain sale, for cases that need cash in the box to move.
TParamList CashSale(const std::string& ALocal, const std::string& ASum) {
  TParamList Params = Sale(ALocal, ASum);
  Params.Set("payments[0][code]", "0");
  Params.Set("payments[0][name]", "Готівка");
  return Params;
}

TEST(OfflineIssue, ASaleThatTimesOutOnlineIsIssuedOfflineInTheSameRequestAndUploadedLater) {
  TWorld World;
  OpenOnline();
  // With TIME_OUT at 1, the online attempt against the outage fails fast, and the same request
  // then falls back to offline issue.
  TParam::WriteConfig("TIME_OUT", "1");
  // A third of the stock went earlier, so the stock is topped up once back online.
  for (int I = 0; I < 200; ++I)
    TDBConnect::ChangeStateForOffId(kFP, std::get<std::string>(TDBConnect::GetOfflineId(kFP, false)), "", soFree, toNone);
  // Five minutes past kMorning is why the answer shows 09:05:00 and the row's USE_DATE is
  // kMorningUnix + 300.
  World.Clock.Advance(5min);
  const int FreeBefore = TDBConnect::GetCountOffId(kFP);
  // With the outage on, the sandbox refuses the online sale and the engine must issue offline.
  World.Control.SetOutage(true);

  TParamList Params = Sale("5", "30.00");
  const TOperationResult Result = TZelkor::Execute("check/sale", Params);

  ASSERT_TRUE(Result.Success) << Result.Answer;
  const TJsonValue Answer = AnswerOf(Result);
  EXPECT_THAT(MemberNames(Answer), ElementsAre("ORDERNUM", "ORDERDATE", "ORDERTIME", "cash_in_box", "local_number", "MAC",
                                               "link", "qr", "qr_data", "text_print", "pdf", "is_offline"));
  const std::string Number = Member(Answer, "ORDERNUM");
  EXPECT_EQ(Member(Answer, "ORDERDATE"), "2026-12-14");
  EXPECT_EQ(Member(Answer, "ORDERTIME"), "09:05:00");
  EXPECT_TRUE(Answer.Find("local_number")->IsNumber());
  EXPECT_EQ(Member(Answer, "local_number"), "5");
  EXPECT_TRUE(Answer.Find("MAC")->IsNull());
  EXPECT_EQ(Member(Answer, "link"), TParam::GetWebBaseUrl() + "/check/" + Number + "/html");
  EXPECT_TRUE(Answer.Find("is_offline")->AsBool());

  // The stored list: the request as it came, then its checksum, then the print forms turned off.
  const TDbRow Row = NumberRow(Number);
  EXPECT_EQ(Row.Int("STATE"), soUse);
  EXPECT_EQ(Row.Int("TYPE"), toSale);
  EXPECT_EQ(Row.Int("USE_DATE"), kMorningUnix + 300);
  const TParamList Stored = TParamList::FromText(Base64Decode(Row.Text("DATA")));
  const std::vector<TParamLine>& Lines = Stored.Lines();
  ASSERT_GE(Lines.size(), 4u);
  // The three print-form switches are stored last, so the upload asks the cloud for no text, PDF
  // or QR.
  EXPECT_EQ(Lines[Lines.size() - 3].Name + Lines[Lines.size() - 2].Name + Lines.back().Name, "no_text_printno_pdfno_qr");
  TParamList AsReceived;
  // Dropping the last four lines (checksum and the three switches) leaves the request as it was
  // received.
  for (size_t I = 0; I + 4 < Lines.size(); ++I) AsReceived.Add(Lines[I].Name, Lines[I].Value);
  const std::string Checksum = Stored.Value("checksum");
  // The checksum is the SHA-256 hex of that text plus a trailing CRLF, so it can be recomputed
  // from the stored row alone.
  EXPECT_EQ(Checksum, Sha256Hex(AsReceived.Text() + "\r\n"));
  // The verification link is built from the checksum as mac, the issue date and time without
  // separators, the offline number, the sum and the register's number.
  EXPECT_EQ(Member(Answer, "qr_data"), TParam::GetTaxCheckBaseUrl() + "/cashregs/check/?mac=" + Checksum +
                                           "&date=20261214&time=090500&id=" + Number + "&sm=30.00&fn=" + kFP);
  EXPECT_EQ(Member(Answer, "qr"), rivonex::render::QrPngBase64(Member(Answer, "qr_data")));
  const std::string Text = Base64Decode(Member(Answer, "text_print"));
  EXPECT_THAT(Text, ::testing::ContainsRegex("ЧЕК № +" + Number + "\r\n14\\.12\\.2026 +09-05-00\r\n +офлайн\r\n"));
  // The 64-character checksum is printed over two lines: the first 32 characters, then the rest.
  EXPECT_THAT(Text, HasSubstr("\r\n" + Checksum.substr(0, 32) + "\r\n" + Checksum.substr(32) + "\r\n"));
  EXPECT_THAT(Base64Decode(Member(Answer, "pdf")), StartsWith("%PDF-"));

  // Exactly one reserved number was taken for the sale.
  EXPECT_EQ(TDBConnect::GetCountOffId(kFP), FreeBefore - 1);
  EXPECT_EQ(TParam::GetStartOfflineSession(kFP), Now()) << "the offline session starts with the first operation";

  // The till repeats the request: the stored receipt, no second number.
  TParamList Again = Sale("5", "30.00");
  // Same local number and sum: the answer comes back byte for byte from the store, and neither a
  // number nor a stored operation is added.
  const TOperationResult Repeat = TZelkor::Execute("check/sale", Again);
  ASSERT_TRUE(Repeat.Success) << Repeat.Answer;
  EXPECT_EQ(Repeat.Answer, Result.Answer);
  EXPECT_EQ(TDBConnect::GetCountOffId(kFP), FreeBefore - 1);
  EXPECT_EQ(TDBConnect::GetCountOffChecks(kFP), 1);

  World.Control.SetOutage(false);
  const size_t Before = SentCount(World);
  // Sent(World, Before) lists only the calls made since Before, so what DoSendOffChecks sent is
  // isolated here.
  DoSendOffChecks();
  const std::vector<std::string> Calls = Sent(World, Before);
  ASSERT_GE(Calls.size(), 4u) << ::testing::PrintToString(Calls);
  EXPECT_THAT(Calls, ::testing::Contains(StartsWith("shift/switch-online TO_OFFLINE ")));
  // Everything from the upload onward must be the sale, the switch back online and the stock
  // request, in that order.
  const auto Upload = std::find(Calls.begin(), Calls.end(), "check/sale Z_SALE " + Number);
  EXPECT_THAT(std::vector<std::string>(Upload, Calls.end()),
              ElementsAre("check/sale Z_SALE " + Number, "shift/switch-online TO_ONLINE ", "shift/get-reserved-checks  "))
      << "uploaded, back online, and the stock topped up";
  EXPECT_EQ(TDBConnect::GetCountOffChecks(kFP), 0);
  EXPECT_FALSE(TParam::GetStartOfflineSession(kFP));
  // After the top-up the stock reads 600 free numbers again.
  EXPECT_EQ(TDBConnect::GetCountOffId(kFP), 600);
}

// With the offline mode setting on, every kind is issued here without a word to the cloud; each
// answers the members of its kind, and the cash in the box follows the operations.
TEST(OfflineIssue, EveryKindIssuedWithTheOfflineModeSettingOnAnswersItsMembers) {
  TWorld World;
  // The register needs a known token, its stock of numbers and its tax objects before offline
  // issue can work; these are set up while still online.
  TDBConnect::AddUpdateToken("tok", kFP, std::nullopt, false);
  ASSERT_EQ(DoGetReservedChecks("tok", kFP), 200);
  TParamList TaxObjects = Request({{"DEV_URL", std::string("tax_objects/") + kFP}, {"DEV_COMMAND", "GET"}});
  ASSERT_TRUE(TZelkor::Execute("tax_objects", TaxObjects).Success);
  TParam::SetOffModePriority(true);
  // Every call from here on is offline, so the sent count must stay at Before.
  const size_t Before = SentCount(World);

  struct TCase {
    const char* Route;
    TParamList Params;
    std::vector<std::string> Members;
    std::string CashInBox;
    TTypeOperation StoredType;
    bool Quiet = false;  // the till asked for no text, PDF or QR
  };
  // Receipt-type answers have no local_number; Numbered ones carry it.
  const std::vector<std::string> Receipt{"ORDERNUM", "ORDERDATE", "ORDERTIME", "cash_in_box", "MAC",
                                         "text_print", "pdf", "is_offline"};
  const std::vector<std::string> Numbered{"ORDERNUM", "ORDERDATE", "ORDERTIME", "cash_in_box", "local_number", "MAC",
                                          "text_print", "pdf", "is_offline"};
  TParamList QuietSale = CashSale("2", "30.00");
  for (const char* Name : {"no_text_print", "no_pdf", "no_qr"}) QuietSale.Add(Name, "1");
  // cash_in_box follows the operations: 0 at the shift's opening, 100 after the service input, 130
  // after the 30.00 cash sale, 110 after the 20.00 withdrawal, and 0 at the Z report.
  // Send-to-customer has no such member.
  std::vector<TCase> Cases{
      {"shift", Request({{"action_type", "OPEN_SHIFT"}}), Receipt, "0", toSession},
      {"check/service", Request({{"action_type", "SERVICE_INPUT"}, {"local_number", "1"}, {"sum", "100.00"}}), Numbered,
       "100", toServiceInOut},
      {"check/sale", QuietSale,
       {"ORDERNUM", "ORDERDATE", "ORDERTIME", "cash_in_box", "local_number", "MAC", "link", "qr", "qr_data", "text_print",
        "pdf", "is_offline"},
       "130", toSale, true},
      {"check/cash-withdrawal",
       Request({{"action_type", "CASH_WITHDRAWAL"}, {"local_number", "3"}, {"sum", "20.00"}, {"name", "Інкасація"}}),
       Numbered, "110", toCashWithdrawal},
      {"check/send-to-customer",
       Request({{"action_type", "EMAIL"}, {"recipient", "buyer@example.ua"}, {"check_number", "1"}}),
       {"ORDERNUM", "ORDERDATE", "ORDERTIME", "MAC", "is_offline"}, "<absent>", toSend},
      {"shift", Request({{"action_type", "Z_REPORT"}}), Receipt, "0", toSession},
  };
  std::vector<int64_t> StoredTypes;
  for (TCase& Case : Cases) {
    SCOPED_TRACE(Case.Route + (" " + Case.Params.Value("action_type")));
    // A minute between operations gives each a distinct time.
    World.Clock.Advance(1min);
    const TOperationResult Result = TZelkor::Execute(Case.Route, Case.Params);
    ASSERT_TRUE(Result.Success) << Result.Answer;
    const TJsonValue Answer = AnswerOf(Result);
    EXPECT_EQ(MemberNames(Answer), Case.Members);
    EXPECT_EQ(Member(Answer, "cash_in_box"), Case.CashInBox);
    EXPECT_EQ(NumberRow(Member(Answer, "ORDERNUM")).Int("TYPE"), Case.StoredType);
    // Print forms in the answer are null exactly when the till asked for none of them, and filled
    // otherwise.
    for (const char* Form : {"qr", "text_print", "pdf"})
      if (const TJsonValue* Value = Answer.Find(Form)) {
        EXPECT_EQ(Value->IsNull(), Case.Quiet) << Form;
      }
    StoredTypes.push_back(Case.StoredType);
  }
  EXPECT_EQ(SentCount(World), Before) << "nothing reached the cloud";
  // Each of the six operations is stored for upload, and GetOffChecks returns them in issue order.
  EXPECT_EQ(TDBConnect::GetCountOffChecks(kFP), static_cast<int>(Cases.size()));
  std::vector<int64_t> Order;
  for (const TDbRow& Row : TDBConnect::GetOffChecks(kFP, false)) Order.push_back(Row.Int("TYPE"));
  EXPECT_EQ(Order, StoredTypes) << "stored in the order they were issued";
}

}  // namespace

namespace {

// A register that works offline: its token known, its stock of numbers, its shift open online and
// the offline mode setting on.
void ReadyOffline() {
  // OpenOnline brings the token, the stock and an online shift; the offline mode setting then
  // sends sales straight to offline issue.
  OpenOnline();
  TParam::SetOffModePriority(true);
}

int NumbersInState(TStateOffCheck AState) {
  // Counts the register's reserved numbers in one state.
  return static_cast<int>(rivonex::store::DbSelectInt("SELECT COUNT(*) FROM E_RESERV_NUM WHERE FP_NUM = ?1 AND STATE = ?2",
                                                      {kFP, int64_t{AState}}));
}

// A receipt that cannot be rendered fails the issue, and its number is burnt, never used again.
TEST(OfflineIssue, AFailureAfterTheNumberWasTakenBurnsIt) {
  TWorld World;
  ReadyOffline();
  // Tax objects with no organisation leave the receipt without its heading, so rendering fails
  // after the number is taken.
  TDBConnect::SaveSetting(kFP, "TAX_OBJECTS", R"({"data":[]})");  // no organisation to head a receipt
  const int FreeBefore = TDBConnect::GetCountOffId(kFP);

  TParamList Params = Sale("5", "30.00");
  const TOperationResult Result = TZelkor::Execute("check/sale", Params);

  EXPECT_FALSE(Result.Success);
  EXPECT_EQ(Result.Answer, MakeMessageJson("ExecuteInOffMode: Не вдалося згенерувати текстові дані", tmError));
  EXPECT_THAT(World.LogText(), HasSubstr("ERROR_4000000001:ExecuteInOffMode: Не вдалося згенерувати текстові дані\r\n"));
  EXPECT_THAT(World.LogText(), HasSubstr("DEBUG_4000000001:ExecuteInOffMode END\r\n"));
  // The taken number is gone from the free count, although the failure left nothing stored.
  EXPECT_EQ(TDBConnect::GetCountOffId(kFP), FreeBefore - 1);
  EXPECT_EQ(NumbersInState(soFree), 1) << "burnt";
  EXPECT_EQ(NumbersInState(soProgress) + NumbersInState(soUse), 0);
  EXPECT_FALSE(TDBConnect::ExistsCheck(Params, toSale)) << "nothing recorded";
  EXPECT_FALSE(TParam::GetStartOfflineSession(kFP));
  // Neither the operation, nor an offline session start, nor a local-number journal entry survives
  // the failure.
  EXPECT_TRUE(TDBConnect::ExistsLocalNumber().empty()) << "the journal entry goes with the failure";
}

// The limits of working offline, each with its exact words, level and effect.
TEST(OfflineIssue, TheLimitsOfWorkingOffline) {
  struct TCase {
    const char* Name;
    std::function<void()> Arrange;
    std::string Message;  // empty: issued
    TTypeMessage Level;
    std::string Logged;  // what the log must hold
  };
  // Returns a setup step that dates the register's offline session AHours before the current clock
  // time.
  const auto OfflineSince = [](std::chrono::hours AHours) {
    return [AHours] { TParam::SetStartOfflineSession(kFP, Now() - AHours); };
  };
  // 35 hours issues with a warning, and 36 is refused. With the deadline ignored, the limit moves
  // to 144 hours, so 143 issues and 144 is refused. The last three cases are refused for an
  // expiring certificate, too few numbers, or an unknown register.
  const std::vector<TCase> Cases{
      {"offline for 35 hours", OfflineSince(35h), "", tmInfo,
       "WARNING_4000000001:WARNING. Офлайн зміна відкрита більше 25 годин. Максимальне значення - 36 годин\r\n"},
      {"offline for 36 hours", OfflineSince(36h), "Офлайн сесія відкрита більше 36 годин", tmError, ""},
      {"offline for 143 hours ignoring the deadline",
       [&] {
         TParam::SetIgnOffDeadline(kFP, true);
         OfflineSince(143h)();
       },
       "", tmInfo, "WARNING. Офлайн зміна відкрита більше 25 годин. Максимальне значення - 144 годин"},
      {"offline for 144 hours ignoring the deadline",
       [&] {
         TParam::SetIgnOffDeadline(kFP, true);
         OfflineSince(144h)();
       },
       "Офлайн сесія відкрита більше 144 годин", tmError, ""},
      {"certificate ending within three days, while offline",
       [] {
         TDBConnect::UpdateCertData("tok", "", Now() + std::chrono::hours(48));
         TParam::SetStartOfflineSession(kFP, Now());
       },
       "Заборонено виконувати операції в офлайн режимі. ЕЦП протягом 3-х днів закінчується. Вигрузіть попередній "
       "офлайн чек, щоб перейти в онлайн режим",
       tmWarning, ""},
      {"only the five numbers kept for going offline",
       [] {
         // Numbers are handed out with GetOfflineId(kFP, true) until five remain; those five are
         // not enough to issue a sale.
         while (TDBConnect::GetCountOffId(kFP) > 5)
           TDBConnect::ChangeStateForOffId(kFP, std::get<std::string>(TDBConnect::GetOfflineId(kFP, true)), "", soFree,
                                           toNone);
       },
       "offline_num - пустий", tmError, ""},
      {"a token the register never used, while offline",
       [] {
         TDBConnect::DeleteFP(kFP);
         TParam::SetStartOfflineSession(kFP, Now());
       },
       "Перша операція не може бути в офлайн режимі або невірні дані авторизації. ФР(4000000001)", tmError, ""},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // A fresh world per case keeps each case's settings and sessions from leaking into the next.
    TWorld World;
    ReadyOffline();
    Case.Arrange();
    const int Used = NumbersInState(soUse);

    TParamList Params = Sale("5", "30.00");
    const TOperationResult Result = TZelkor::Execute("check/sale", Params);

    // An issued case must use exactly one more number; a refused one must answer the exact message
    // at its level and use none.
    if (Case.Message.empty()) {
      EXPECT_TRUE(Result.Success) << Result.Answer;
      EXPECT_EQ(Member(AnswerOf(Result), "is_offline"), "true");
      EXPECT_EQ(NumbersInState(soUse), Used + 1);
    } else {
      EXPECT_EQ(Result.Answer, MakeMessageJson(Case.Message, Case.Level));
      EXPECT_EQ(NumbersInState(soUse), Used) << "no number used";
    }
    // An empty Logged matches any log, so only cases that name a line check it.
    EXPECT_THAT(World.LogText(), HasSubstr(Case.Logged));
  }
}

}  // namespace
