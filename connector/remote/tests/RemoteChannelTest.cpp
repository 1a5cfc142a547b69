// The remote command channel's subscription and its silence: what it drops, when it stays off, a
// server that goes away, a newer subscription, the loops' stop and the housekeeping loop's renewal.

#include <gmock/gmock.h>

#include "common/Encoding.h"
#include "connector/remote/tests/RemoteWorld.h"
#include "connector/store/TDBConnect.h"
#include "connector/store/TParam.h"

namespace rivonex::remote {

namespace {

using namespace common;
using engine::kFP;
using ::testing::HasSubstr;
namespace TDBConnect = store::TDBConnect;
namespace TParam = store::TParam;

// The client name that the subscription connection carries; ClientsNamed counts it to tell how
// many subscriptions are open.
const std::string kSubscriberName = std::string("FP_") + kAppId;

// A request of the given members written as they stand.
std::string Message(const std::string& AType, const std::string& AChecksum, const std::string& AIsRequest) {
  // AChecksum carries its own trailing comma, so passing "" leaves the checksum member out, and
  // the is_request part is always written last.
  return R"({"message_type":")" + AType + R"(","key":"k1",)" + AChecksum + AIsRequest + "}";
}
// The checksum over the fixed key k1: right for kWord and wrong for any other word.
std::string Checksum(const std::string& AWord) { return R"("checksum":")" + Md5Hex("k1" + AWord) + R"(",)"; }

}  // namespace

// Each case is published and followed by a valid DO_PING whose key names the case. Seeing that key
// as the next answer proves the case itself got no answer.
TEST(RemoteChannel, DropsWhatIsNoRequestOfAPartyThatKnowsTheWord) {
  TRemoteWorld World;
  const std::string Channel = RegisterChannel(kFP);
  World.Peer.Listen({Channel});
  World.SubscribeAndWait({Channel});
  const std::string Valid = Checksum(kWord);
  struct TCase {
    std::string Why, Text;
  };
  for (const TCase& C : {
           // ReadRequest refuses every case except the unknown type. RESTART passes ReadRequest
           // and still gets nothing, because AnswerRequest has no branch for it.
           TCase{"wrong checksum", Message("VERSION", Checksum("another-word"), R"("is_request":true)")},
           TCase{"no checksum", Message("VERSION", "", R"("is_request":true)")},
           TCase{"is_request false", Message("VERSION", Valid, R"("is_request":false)")},
           TCase{"no is_request", Message("VERSION", Valid, R"("x":1)")},
           TCase{"is_request as text", Message("VERSION", Valid, R"("is_request":"true")")},
           TCase{"unknown type", Message("RESTART", Valid, R"("is_request":true)")},
           TCase{"no JSON", "VERSION k1"},
           TCase{"an array", "[" + Message("VERSION", Valid, R"("is_request":true)") + "]"},
       }) {
    World.Peer.Publish(Channel, C.Text);
    // Requests are served in order: the answer to the next one comes first when this one had none.
    World.Peer.Publish(Channel, RequestText("DO_PING", "after " + C.Why));
    const std::optional<TAnswer> Answer = World.Peer.NextAnswer();
    ASSERT_TRUE(Answer) << C.Why;
    EXPECT_EQ(Answer->Member("key"), "after " + C.Why);
  }
  // The checksum's letter case does not matter, and a null key is an empty one.
  World.Peer.Publish(Channel, R"({"message_type":"DO_PING","key":null,"checksum":")" + UpperAscii(Md5Hex(kWord)) +
                                  R"(","is_request":true})");
  // The key is null, so the expected checksum is the MD5 of the word alone. It is sent upper-case
  // above and still accepted.
  const std::optional<TAnswer> Answer = World.Peer.NextAnswer();
  ASSERT_TRUE(Answer);
  EXPECT_EQ(Answer->Member("key"), "");
  EXPECT_EQ(Answer->Payload, "OK");
}

// Each case sets only two of the three needed values and then tries every channel action. None of
// them may open a connection or act on a request.
TEST(RemoteChannel, StaysOffWhileTheHostThePasswordOrTheWordIsMissing) {
  TRemoteWorld World;
  const std::string Channel = RegisterChannel(kFP);
  struct TCase {
    std::string Why, Host, Password, Word;
  };
  for (const TCase& C : {TCase{"no host from the ping", "", kPassword, kWord},
                         TCase{"no password", "127.0.0.1", "", kWord},
                         TCase{"no checksum word", "127.0.0.1", kPassword, ""}}) {
    World.Engine.Flags().SetRemoteChannelHost(C.Host);
    TParam::WriteConfig("REMOTE_PASSWORD", C.Password);
    TParam::WriteConfig("REMOTE_CHECKSUM_WORD", C.Word);
    // The count is taken per case, so a connection made by any action of this case shows up as a
    // difference.
    const long long Before = World.Peer.ConnectionsReceived();
    World.Channel().SubScribe({Channel});
    World.Channel().Stop();
    World.Channel().SendData(Channel, "VERSION", "{}", "k1");
    World.Channel().HandleMessage(Channel, RequestText("DO_PING", "k1"));
    EXPECT_EQ(World.Peer.ConnectionsReceived(), Before) << C.Why;
    // The flag staying false shows that the DO_PING passed to HandleMessage was not acted on while
    // the channel is off.
    EXPECT_FALSE(World.Engine.Flags().SendOfflineNow) << C.Why;
  }
  // With all three values restored, the same SubScribe call reaches the server, which ties the
  // silence above to the missing value.
  World.Engine.Flags().SetRemoteChannelHost("127.0.0.1");
  TParam::WriteConfig("REMOTE_PASSWORD", kPassword);
  TParam::WriteConfig("REMOTE_CHECKSUM_WORD", kWord);
  World.Channel().SubScribe({Channel});
  EXPECT_TRUE(World.Peer.WaitForSubscribers(Channel, 1)) << "with all three it subscribes";
}

TEST(RemoteChannel, AServerThatIsGoneIsSilentForTheSubscriberAndLoggedForTheSender) {
  TRemoteWorld World;
  const std::string Channel = RegisterChannel(kFP);
  World.Channel().SubScribe({Channel});
  ASSERT_TRUE(World.Peer.WaitForSubscribers(Channel, 1));
  World.Redis.Stop();
  World.Channel().SubScribe({Channel});  // ends the lost subscription and finds no server
  World.Channel().Stop();
  // Neither the failed subscription nor Stop writes anything to the log.
  EXPECT_EQ(World.LogText(), "");

  World.Channel().HandleMessage(Channel, RequestText("DO_PING", "k1"));
  // The request is still handled without a server: the flag is set, and only sending its answer
  // fails. That failure is logged as a warning with the server's address.
  EXPECT_TRUE(World.Engine.Flags().SendOfflineNow);
  EXPECT_THAT(World.LogText(), HasSubstr("WARNING_:SendData: Redis 127.0.0.1:" + std::to_string(World.Redis.Port()) +
                                         ": Connection refused"));
}

TEST(RemoteSubscription, ANewerSubscriptionEndsTheOlderAndTheLoopsStopEndsTheLast) {
  TRemoteWorld World;
  const std::string First = RegisterChannel(kFP);
  const std::string Second = RegisterChannel(kFP2);
  World.Peer.Listen({First, Second});
  World.SubscribeAndWait({First});
  World.SubscribeAndWait({First, Second});
  // Two rather than three shows the subscription to First alone ended when the one to both
  // channels began.
  EXPECT_EQ(World.Peer.Subscribers(First), 2) << "the peer and one subscription";
  EXPECT_EQ(World.Peer.ClientsNamed(kSubscriberName), 1);
  // One answer each: a second subscriber would answer the first request twice.
  EXPECT_EQ(World.Ask("DO_PING", "", First).Channel, First);
  EXPECT_EQ(World.Ask("DO_PING", "", Second).Channel, Second);

  // A fresh subscription hears nothing more, so only its read time-out lets it see the loops stop.
  World.SubscribeAndWait({First});
  // Only the peer is left on Second, so resubscribing to First alone dropped Second.
  EXPECT_EQ(World.Peer.Subscribers(Second), 1);
  World.Engine.RequestLoopsStop();
  EXPECT_TRUE(World.Peer.WaitForSubscribers(First, 1)) << "ends at its next read time-out";
  // No subscription connection is left once the loops have stopped.
  EXPECT_EQ(World.Peer.ClientsNamed(kSubscriberName), 0);
}

// A REMOTE_SUBSCRIBE_PERIOD of 2 makes the housekeeping loop renew the subscription at each tick
// of that period, using the registers that have tokens by then.
TEST(RemoteSubscription, TheHousekeepingLoopRenewsItWithTheRegistersKnownAtItsPeriod) {
  TRemoteWorld World;
  TParam::WriteConfig("REMOTE_SUBSCRIBE_PERIOD", "2");
  const std::string First = RegisterChannel(kFP);
  const std::string Second = RegisterChannel(kFP2);
  World.Peer.Listen({First, Second});
  const long long Before = World.Peer.ConnectionsReceived();
  World.Engine.StartLoops();
  ASSERT_TRUE(World.Clock.WaitForSleepers(2)) << "the first tick, with no register known yet";

  // Adding a token makes kFP a known register, so the next period's tick subscribes to its
  // channel.
  TDBConnect::AddUpdateToken("tok-1", kFP, std::nullopt, false);
  World.Clock.Tick(2, 2);
  ASSERT_TRUE(World.Peer.WaitForSubscribers(First, 2));

  TDBConnect::AddUpdateToken("tok-2", kFP2, std::nullopt, false);
  World.Clock.Tick(2, 2);
  ASSERT_TRUE(World.Peer.WaitForSubscribers(Second, 2));
  // After the renewal with both registers, First still has just the peer and one subscription, and
  // only one subscription connection is open.
  EXPECT_EQ(World.Peer.Subscribers(First), 2);
  EXPECT_EQ(World.Peer.ClientsNamed(kSubscriberName), 1);
  EXPECT_EQ(World.Peer.ConnectionsReceived() - Before, 2)
      << "one connection at each period's tick that knew a register, none between";
}

}  // namespace rivonex::remote
