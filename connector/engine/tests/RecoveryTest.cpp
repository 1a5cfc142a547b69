// Start-up recovery of checks that were in flight when the program stopped: a check the service
// accepted is recorded from its answer, one that never reached it is left for the till's retry,
// one issued offline is recorded from the offline store, and a service that cannot answer is
// logged.

#include <gmock/gmock.h>

#include <string>

#include "common/CloudAnswer.h"
#include "common/Encoding.h"
#include "connector/engine/Recovery.h"
#include "connector/engine/TZelkor.h"
#include "connector/engine/tests/EngineWorld.h"
#include "connector/engine/tests/OfflineSteps.h"

using namespace rivonex::engine;
using namespace common;
using ::testing::HasSubstr;

namespace {

// A sale that was in flight: its journal entry, written as the dispatcher writes it (before a
// local number the till left out is filled in), a minute after the shift's last record.
// AToCloud: the service received and accepted it before the stop. The entry's id.
int64_t SaleInFlight(TWorld& AWorld, TParamList ASale, bool AToCloud) {
  AWorld.Clock.Advance(1min);
  // DEV_URL is the route that recovery uses to tell which operation the entry was. The last case
  // in the second test shows that a route such as "shift" is rejected.
  ASale.Add("DEV_URL", "check/sale");
  const std::string Given = ASale.Value("local_number");
  const int64_t Id = TDBConnect::AddLocalNumber(ASale, NewGuidText());
  // The journal id becomes the local number only after the entry is written. The journal entry
  // therefore keeps the empty value, while the request sent to the service carries the id.
  if (Given.empty()) ASale.Set("local_number", std::to_string(Id));
  if (AToCloud) {
    std::string Answer;
    // The entry stays in the journal after this send, so RecoverData finds it in flight even
    // though the service already holds the check.
    EXPECT_EQ(TZelkor::SendCommandPost("check/sale", ASale, Answer), 200) << Answer;
  }
  return Id;
}

TParamList LocalSale(const std::string& ALocal) {
  TParamList Params = Sale(ALocal, "30.00");
  Params.Set("local_number", ALocal);
  return Params;
}

// Counts the sale checks stored for the register, which are the records that recovery adds.
int RecordedSales() { return static_cast<int>(TDBConnect::GetSaleChecks(kFP, false).size()); }

TEST(Recovery, ACheckTheServiceAcceptedIsRecordedAndARepeatAnsweredFromTheStore) {
  // One pass uses a till that gave local number 41. The other uses a till that left it empty, in
  // which case the expected number is the journal id.
  for (const std::string Local : {"41", ""}) {
    SCOPED_TRACE("local number \"" + Local + "\"");
    TWorld World;
    OpenOnline();
    const std::string Id = std::to_string(SaleInFlight(World, LocalSale(Local), true));

    RecoverData();

    ASSERT_EQ(RecordedSales(), 1);
    const std::string LocalNumber = TDBConnect::GetSaleChecks(kFP, false)[0].Text("LOCAL_NUMBER");
    EXPECT_EQ(LocalNumber, Local.empty() ? Id : Local) << "a check without one has its journal id";
    const std::string Log = World.LogText();
    // The log must show the journal count, then the check being recovered by its journal id with
    // the till's number or a placeholder, then the E_SALE record under the final local number.
    EXPECT_THAT(Log, HasSubstr("DEBUG_!!!!!!!!!!:Присутні дані в таблиці E_LOCAL_NUMBER (к-ть: 1)\r\n"));
    EXPECT_THAT(Log, HasSubstr(":Відновлення чека. ID: " + Id + " (" + (Local.empty() ? std::string("<відсітній>") : Local) +
                                   ")\r\n"));
    EXPECT_THAT(Log, HasSubstr(":Відновлення запису в таблиці E_SALE (" + LocalNumber + ")\r\n"));

    const size_t CloudCalls = SentCount(World);
    // The repeat uses the recovered local number. It is answered with an order number while the
    // request count stays unchanged.
    TParamList Again = LocalSale(LocalNumber);
    const TOperationResult Repeat = TZelkor::Execute("check/sale", Again);
    EXPECT_TRUE(Repeat.Success) << Repeat.Answer;
    EXPECT_FALSE(JsonField(Repeat.Answer, "ORDERNUM").empty()) << Repeat.Answer;
    EXPECT_EQ(SentCount(World), CloudCalls) << "the repeat never reaches the service";

    // The count staying at 1 shows that a second RecoverData does not record the check again.
    RecoverData();
    EXPECT_EQ(RecordedSales(), 1) << "recovered once";
  }
}

TEST(Recovery, WhatTheServiceNeverSawIsLeftAndAnUnansweredLookupLogged) {
  struct TCase {
    const char* Name;
    std::function<void(TWorld&)> Arrange;
    int Recorded;
    std::string Logged;
  };
  const std::vector<TCase> Cases{
      {"never reached the service", [](TWorld& AWorld) { SaleInFlight(AWorld, LocalSale("7"), false); }, 0,
       " (7)\r\n"},
      {"the service holds another check of that number",
       [](TWorld& AWorld) {
         SaleInFlight(AWorld, LocalSale("7"), true);
         // Overwrites the entry's stored DATA with base64 parameters of a 31.00 sale under the
         // same number 7. The 30.00 check the service holds then differs from the journal, and
         // nothing is expected to be recorded.
         TDBConnect::ExecuteSql("UPDATE E_LOCAL_NUMBER SET DATA = '" +
                                Base64Text(TParamList{{"api_token", "tok"},
                                                      {"num_fiscal", kFP},
                                                      {"DEV_URL", "check/sale"},
                                                      {"action_type", "Z_SALE"},
                                                      {"local_number", "7"},
                                                      {"total_sum", "31.00"}}
                                               .Text()) +
                                "'");
       },
       0, " (7)\r\n"},
      {"issued offline, its record lost",
       [](TWorld& AWorld) {
         SaleInFlight(AWorld, LocalSale("7"), false);
         AWorld.Clock.Advance(1s);
         // Takes an offline number from the reserved stock, one second after the journal entry,
         // and marks it used with the same sale's data. Recovery is then expected to record the
         // check from that offline record, with no help from the service.
         const std::string Number = std::get<std::string>(TDBConnect::GetOfflineId(kFP, false));
         TDBConnect::ChangeStateForOffId(kFP, Number, Base64Text(LocalSale("7").Text()), soUse, toSale);
       },
       1, "DEBUG_4000000001:*Відновлення запису в таблиці E_SALE (7)\r\n"},
      {"the service fails",
       [](TWorld& AWorld) {
         SaleInFlight(AWorld, LocalSale("7"), false);
         // A single 500 answer on shift/lastCheck makes the lookup fail once. Recovery is expected
         // to log the service's message at WARNING and record nothing.
         AWorld.Control.AddFault(R"({"path":"shift/lastCheck","status":500,"body":{"message":"Збій"},"times":1})");
       },
       0, R"(WARNING_4000000001:LastCheck(recover): {"message":"Збій"})"},
      {"a route that is no money operation",
       [](TWorld& AWorld) {
         AWorld.Clock.Advance(1min);
         // The expected warning for this entry has nothing between "WARNING_" and the colon,
         // unlike the other cases, which carry the fiscal number there.
         TDBConnect::AddLocalNumber(TParamList{{"num_fiscal", kFP}, {"DEV_URL", "shift"}}, NewGuidText());
       },
       0, "WARNING_:ExistsLocalNumber: Не вдалося визначити тип операцыъ (shift)\r\n"},
  };
  // Each case builds its own TWorld and opens its shift before arranging, so the counts and logs
  // are read per case.
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TWorld World;
    OpenOnline();
    Case.Arrange(World);
    RecoverData();
    EXPECT_EQ(RecordedSales(), Case.Recorded);
    EXPECT_THAT(World.LogText(), HasSubstr(Case.Logged));
  }
}

}  // namespace
