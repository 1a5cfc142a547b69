// The upload of operations stored offline, against the sandbox's offline contract: the switch
// offline before the first of them, the operations in order with their offline numbers and dates,
// the switch back online, a refusal that stops the pass, and a switch back that a crash cut off.

#include <gmock/gmock.h>

#include <string>
#include <thread>
#include <vector>

#include "common/Encoding.h"
#include "common/Json.h"
#include "connector/engine/OfflineSender.h"
#include "connector/engine/ReservedNumbers.h"
#include "connector/engine/ShiftOperations.h"
#include "connector/engine/TZelkor.h"
#include "connector/engine/tests/EngineWorld.h"
#include "connector/engine/tests/OfflineSteps.h"

using namespace rivonex::engine;
using namespace common;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// An operation issued offline as the offline issue stores it: a reserved number in use with the
// request's list; the register's offline session starts with the first.
std::string StoreOffline(TTypeOperation AType, TParamList AParams) {
  const TRefusable<std::string> Number = TDBConnect::GetOfflineId(kFP, false);
  const std::string OffId = std::get<std::string>(Number);
  for (const char* Name : {"no_text_print", "no_pdf", "no_qr"}) AParams.Set(Name, "1");
  TDBConnect::ChangeStateForOffId(kFP, OffId, Base64Text(AParams.Text()), soUse, AType);
  if (!TParam::GetStartOfflineSession(kFP)) TParam::SetStartOfflineSession(kFP, Now());
  return OffId;
}

TParamList ServiceInput(const std::string& ALocal) {
  TParamList Params = Registered();
  Params.Add("action_type", "SERVICE_INPUT");
  Params.Add("local_number", ALocal);
  Params.Add("sum", "20.00");
  return Params;
}

TEST(OfflineSender, TellsTheCloudOnceThenUploadsInOrderAndSwitchesBackOnline) {
  TWorld World;
  OpenOnline();
  World.Clock.Advance(10min);
  const std::string SaleNumber = StoreOffline(toSale, Sale("5", "30.00"));
  World.Clock.Advance(1min);
  const std::string ServiceNumber = StoreOffline(toServiceInOut, ServiceInput("6"));
  const size_t Before = SentCount(World);

  DoSendOffChecks();

  const std::vector<std::string> Calls = Sent(World, Before);
  ASSERT_EQ(Calls.size(), 6u) << ::testing::PrintToString(Calls);
  EXPECT_EQ(Calls[0], "shift/ping  ");
  EXPECT_EQ(Calls[1], "shift/lastCheck  ");
  EXPECT_THAT(Calls[2], HasSubstr("shift/switch-online TO_OFFLINE "));
  EXPECT_EQ(Calls[3], "check/sale Z_SALE " + SaleNumber);
  EXPECT_EQ(Calls[4], "check/service SERVICE_INPUT " + ServiceNumber);
  EXPECT_EQ(Calls[5], "shift/switch-online TO_ONLINE ");
  EXPECT_EQ(TDBConnect::GetCountOffChecks(kFP), 0);
  EXPECT_FALSE(TParam::GetStartOfflineSession(kFP)) << "back online, the offline session is over";

  // The sale went up with the date it was issued; the switch offline just before it.
  const std::string Requests = WriteJson(World.Control.Requests());
  EXPECT_THAT(Requests, HasSubstr(R"(["date","14.12.2026 09:10:00"])"));
  EXPECT_THAT(Requests, HasSubstr(R"(["date","14.12.2026 09:09:59"])"));

  const size_t After = SentCount(World);
  DoSendOffChecks();
  EXPECT_THAT(Sent(World, After), ElementsAre("shift/ping  ")) << "nothing left: only the state is refreshed";
}

TEST(OfflineSender, ARefusedOperationStopsThePassAndGoesFirstNextTime) {
  TWorld World;
  OpenOnline();
  const std::string SaleNumber = StoreOffline(toSale, Sale("5", "30.00"));
  const std::string ServiceNumber = StoreOffline(toServiceInOut, ServiceInput("6"));
  World.Control.AddFault(R"({"path":"check/sale","status":422,"body":{"message":"Невірні дані"},"times":1})");

  DoSendOffChecks();
  EXPECT_EQ(TDBConnect::GetCountOffChecks(kFP), 2) << "neither is delivered";
  const std::string Log = World.LogText();
  EXPECT_THAT(Log, HasSubstr("WARNING_4000000001:SendOffChecks: "));

  const size_t Before = SentCount(World);
  DoSendOffChecks();
  const std::vector<std::string> Calls = Sent(World, Before);
  ASSERT_GE(Calls.size(), 4u) << ::testing::PrintToString(Calls);
  EXPECT_EQ(Calls[Calls.size() - 3], "check/sale Z_SALE " + SaleNumber);
  EXPECT_EQ(Calls[Calls.size() - 2], "check/service SERVICE_INPUT " + ServiceNumber);
  EXPECT_EQ(Calls.back(), "shift/switch-online TO_ONLINE ");
  for (const std::string& Call : Calls) EXPECT_THAT(Call, ::testing::Not(HasSubstr("TO_OFFLINE"))) << "told once";
  EXPECT_EQ(TDBConnect::GetCountOffChecks(kFP), 0);
}

// After the last upload the switch back online is tried twice, four seconds apart.
TEST(OfflineSender, ASwitchBackOnlineThatFailsIsTriedOnceMoreFourSecondsLater) {
  TWorld World;
  OpenOnline();
  StoreOffline(toSale, Sale("5", "30.00"));
  World.Control.AddFault(R"({"path":"check/sale","status":422,"body":{"message":"Невірні дані"},"times":1})");
  DoSendOffChecks();  // switched offline, the sale refused
  ASSERT_EQ(TDBConnect::GetCountOffChecks(kFP), 1);
  World.Control.AddFault(R"({"path":"shift/switch-online","status":500,"body":{"message":"Збій"},"times":1})");

  std::thread Pass([] { DoSendOffChecks(); });
  ASSERT_TRUE(World.Clock.WaitForSleepers(1, 3s)) << "the retry waits four seconds on the process clock";
  EXPECT_TRUE(TParam::GetStartOfflineSession(kFP)) << "not online yet";
  World.Clock.Advance(4s);
  Pass.join();

  const std::string Log = World.LogText();
  EXPECT_THAT(Log, HasSubstr(R"(WARNING_4000000001:ToOnline 1: {"message":"Збій"})"));
  EXPECT_THAT(Log, ::testing::Not(HasSubstr("ToOnline 2: ")));
  EXPECT_FALSE(TParam::GetStartOfflineSession(kFP)) << "the second try took";
}

// The register was switched offline and its operations uploaded, but the process stopped before
// the switch back online: with the offline mode setting on and nothing stored, the next pass
// still finishes the switch.
TEST(OfflineSender, ASwitchBackOnlineThatACrashCutOffIsFinished) {
  TWorld World;
  OpenOnline();
  TParam::SetOffModePriority(true);
  TParamList Switch = Registered();
  Switch.Add("action_type", "TO_OFFLINE");
  Switch.Add("offline_id", std::get<std::string>(TDBConnect::GetOfflineId(kFP, true)));
  Switch.Add("date", DateTimeText(Now()));
  std::string Answer;
  ASSERT_EQ(SwitchOnline(Switch, Answer), 200) << Answer;
  TParam::SetStartOfflineSession(kFP, Now());
  const size_t Before = SentCount(World);

  DoSendOffChecks();

  EXPECT_THAT(Sent(World, Before), ElementsAre("shift/ping  ", "shift/switch-online TO_ONLINE "));
  EXPECT_FALSE(TParam::GetStartOfflineSession(kFP));
}

// The sale reached the cloud but the process stopped before marking it: sent again, the cloud
// refuses its reused number, and the cloud's check of that local number with the same sum shows
// it is there.
TEST(OfflineSender, AnOperationTheCloudAlreadyHoldsCountsAsDelivered) {
  TWorld World;
  OpenOnline();
  const std::string SaleNumber = StoreOffline(toSale, Sale("5", "30.00"));
  DoSendOffChecks();
  ASSERT_EQ(TDBConnect::GetCountOffChecks(kFP), 0);
  TParamList Again = Sale("5", "30.00");
  TDBConnect::ChangeStateForOffId(kFP, SaleNumber, Base64Text(Again.Text()), soUse, toSale);
  TParamList Switch = Registered();
  Switch.Add("action_type", "TO_OFFLINE");
  Switch.Add("offline_id", std::get<std::string>(TDBConnect::GetOfflineId(kFP, true)));
  Switch.Add("date", DateTimeText(Now()));
  std::string Answer;
  ASSERT_EQ(SwitchOnline(Switch, Answer), 200) << Answer;
  const size_t Before = SentCount(World);

  DoSendOffChecks();

  const std::vector<std::string> Calls = Sent(World, Before);
  ASSERT_GE(Calls.size(), 3u) << ::testing::PrintToString(Calls);
  EXPECT_EQ(Calls[Calls.size() - 3], "check/sale Z_SALE " + SaleNumber);
  EXPECT_EQ(Calls[Calls.size() - 2], "shift/lastCheck  ");
  EXPECT_EQ(Calls.back(), "shift/switch-online TO_ONLINE ");
  EXPECT_EQ(TDBConnect::GetCountOffChecks(kFP), 0);
}

}  // namespace
