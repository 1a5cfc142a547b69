/*
 * Runs the remote channel's subscriber thread and answers its requests. SubScribe and Stop both go
 * through Supersede, which raises the generation number under FActiveLock, shuts down the running
 * subscription's socket so its wait ends, and joins its thread. SubScribe then starts Listen on a
 * new thread with the new generation. Listen registers its socket through Attach only while its
 * generation is current and checks again after every wait, so a superseded or stopped subscription
 * ends within one time-out. Each answer is published over a fresh connection.
 */
#include "connector/remote/RemoteChannel.h"

#include <sys/socket.h>

#include "common/Log.h"
#include "connector/remote/RedisConnection.h"
#include "connector/remote/RemoteMessage.h"
#include "connector/remote/RemoteRequests.h"
#include "connector/store/TParam.h"

namespace rivonex::remote {

using namespace common;
using namespace std::chrono_literals;
namespace TParam = store::TParam;

namespace {

// How long a connection, a command or the subscriber's wait for a message may take. A superseded
// subscription that was not woken notices at its next wait's end.
constexpr std::chrono::milliseconds kRedisTimeout = 5s;

// Any failed step throws ERedisError, and the partly set up connection closes as it leaves scope.
TRedisConnection SignedIn(const std::string& AHost, const TRemoteSettings& ASettings, const std::string& AClientName) {
  TRedisConnection Redis(AHost, ASettings.Port, kRedisTimeout);
  Redis.Authenticate(ASettings.User, ASettings.Password);
  Redis.SetClientName(AClientName);
  return Redis;
}

}  // namespace

TRemoteSettings ReadRemoteSettings() {
  return {TParam::GetRemoteUser(), TParam::GetRemotePassword(), TParam::GetRemoteChecksumWord(),
          TParam::GetRemotePort()};
}

TRemoteChannel::TRemoteChannel(TAppIdentity AIdentity, engine::TEngineFlags& AFlags, const TStopSignal& ALoopsStop)
    : FIdentity(std::move(AIdentity)), FFlags(AFlags), FLoopsStop(ALoopsStop) {}

TRemoteChannel::~TRemoteChannel() { Stop(); }

// The generation is advanced even when the host or settings are missing, so turning the channel
// off ends the running subscription. Supersede has joined the old thread before FSubscriber is
// assigned, because assigning to a joinable std::thread terminates.
void TRemoteChannel::SubScribe(std::vector<std::string> AChannels) {
  try {
    std::lock_guard Guard(FSubscribeLock);
    const uint64_t Id = Supersede();
    const std::string Host = FFlags.RemoteChannelHost();
    const TRemoteSettings Settings = ReadRemoteSettings();
    if (Host.empty() || !Settings.Enabled()) return;
    // The thread owns copies of the settings and host and the moved channel list.
    FSubscriber = std::thread([this, Id, Settings, Host, Channels = std::move(AChannels)] {
      Listen(Id, Settings, Host, Channels);
    });
  } catch (const std::exception&) {
    // Silent like the subscription itself: the next renewal tries again.
  }
}

void TRemoteChannel::Stop() {
  std::lock_guard Guard(FSubscribeLock);
  Supersede();
}

// The shutdown happens under FActiveLock, which Detach also takes, so the descriptor cannot be
// closed and reused in between. The join happens outside that lock because Listen must take it to
// see that it is superseded.
uint64_t TRemoteChannel::Supersede() {
  uint64_t Id = 0;
  {
    std::lock_guard Guard(FActiveLock);
    Id = ++FCurrentId;
    if (FActiveSocket >= 0) shutdown(FActiveSocket, SHUT_RDWR);
  }
  if (FSubscriber.joinable()) FSubscriber.join();
  return Id;
}

// After two SubScribe calls FCurrentId is 2, so the thread with Id 1 finds itself stale.
bool TRemoteChannel::IsCurrent(uint64_t AId) const { return AId == FCurrentId && !FLoopsStop.Requested(); }

// Checking and storing under one lock means a Supersede that ran while connecting is seen here,
// and the thread quits instead of waiting on a socket nobody would wake.
bool TRemoteChannel::Attach(uint64_t AId, int ASocket) {
  std::lock_guard Guard(FActiveLock);
  if (!IsCurrent(AId)) return false;
  FActiveSocket = ASocket;
  return true;
}

void TRemoteChannel::Detach() {
  std::lock_guard Guard(FActiveLock);
  FActiveSocket = -1;
}

void TRemoteChannel::Listen(uint64_t AId, const TRemoteSettings& ASettings, const std::string& AHost,
                            const std::vector<std::string>& AChannels) {
  try {
    TRedisConnection Redis = SignedIn(AHost, ASettings, "FP_" + TParam::GetAppId());
    Redis.Subscribe(AChannels);
    // False means a newer generation or a stop came while connecting; the connection closes as
    // Listen returns.
    if (!Attach(AId, Redis.Socket())) return;
    // Detached before the connection closes its socket, so no one shuts down a reused descriptor.
    struct TDetach {
      TRemoteChannel& Channel;
      ~TDetach() { Channel.Detach(); }
    } Detaching{*this};
    // A shutdown from Supersede ends the wait early and the read then throws, leaving through the
    // catch. Messages are handled on this thread, so a slow request delays the next read.
    while (true) {
      if (const std::optional<TPublished> Message = Redis.NextMessage(kRedisTimeout))
        HandleMessage(Message->Channel, Message->Text);
      // The guard lives only for this check, so HandleMessage runs without FActiveLock.
      std::lock_guard Guard(FActiveLock);
      if (!IsCurrent(AId)) return;
    }
  } catch (const std::exception&) {
    // A lost or refused connection ends the subscription without a word.
  }
}

// Settings are reread for each message, so a cleared host, password or checksum word takes effect
// without resubscribing.
void TRemoteChannel::HandleMessage(const std::string& AChannel, std::string_view AMessage) {
  try {
    const TRemoteSettings Settings = ReadRemoteSettings();
    if (FFlags.RemoteChannelHost().empty() || !Settings.Enabled()) return;
    const std::optional<TRemoteRequest> Request = ReadRequest(AMessage, Settings.ChecksumWord);
    if (!Request) return;
    // Held across AnswerRequest and SendData, so one answer is published before the next request
    // is handled.
    std::lock_guard Guard(FRequestLock);
    if (const std::optional<std::string> Answer = AnswerRequest(*Request, AChannel, FIdentity, FFlags))
      SendData(AChannel, Request->Type, *Answer, Request->Key);
  } catch (const std::exception& E) {
    Log("", std::string("HandleMessage: ") + E.what(), tmWarning);
  }
}

void TRemoteChannel::SendData(const std::string& AChannel, const std::string& AType, std::string_view APayload,
                              const std::string& AKey) {
  try {
    const std::string Host = FFlags.RemoteChannelHost();
    const TRemoteSettings Settings = ReadRemoteSettings();
    if (Host.empty() || !Settings.Enabled()) return;
    // A separate connection is needed because after Subscribe the listening connection may only
    // wait for messages.
    TRedisConnection Redis = SignedIn(Host, Settings, "FP_" + AChannel + "_SEND");
    Redis.Publish(AChannel, AnswerMessage(AType, TParam::GetAppId(), AKey, Settings.ChecksumWord, APayload));
  } catch (const std::exception& E) {
    Log("", std::string("SendData: ") + E.what(), tmWarning);
  }
}

}  // namespace rivonex::remote
