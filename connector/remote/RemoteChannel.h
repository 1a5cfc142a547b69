#pragma once
// The remote command channel: the maker's support queries a running connector without any inbound
// connection. The connector subscribes to one Redis publish/subscribe channel per register on the
// host the cloud's ping names, and answers the requests published there (a table, its version and
// settings, its log, or an order to upload offline operations now) on the request's channel.
//
// Owned by the engine for the life of the process. The housekeeping loop renews the subscription
// with SubScribe; each subscription runs on a thread of its own and ends when a newer one starts,
// when the loops stop (at its next read time-out, within 5 s) or at Stop(). Subscriber failures are
// silent: the next renewal tries again.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/AppIdentity.h"
#include "common/Clock.h"
#include "connector/engine/EngineFlags.h"

namespace rivonex::remote {

// The channel's settings from config.ini (TParam::GetRemote...).
struct TRemoteSettings {
  std::string User;
  std::string Password;
  std::string ChecksumWord;
  int Port = 0;

  // Off while the password or the checksum word is empty: nothing subscribes, nothing is sent.
  bool Enabled() const { return !Password.empty() && !ChecksumWord.empty(); }
};

TRemoteSettings ReadRemoteSettings();

class TRemoteChannel {
public:
  // AFlags supplies the channel host and takes the upload order; ALoopsStop ends every
  // subscription. Both must outlive the channel.
  TRemoteChannel(common::TAppIdentity AIdentity, engine::TEngineFlags& AFlags, const common::TStopSignal& ALoopsStop);
  // Stop().
  ~TRemoteChannel();
  TRemoteChannel(const TRemoteChannel&) = delete;
  TRemoteChannel& operator=(const TRemoteChannel&) = delete;

  // Starts a new subscription to AChannels and ends the previous one (waiting for it). Nothing
  // subscribes while the ping has named no host or the channel is off. Never raises.
  void SubScribe(std::vector<std::string> AChannels);
  // Ends the subscription and waits for it. Safe to call more than once.
  void Stop();

  // Serves one message that came on AChannel: a JSON object with "is_request" true and the key's
  // checksum is answered on AChannel (AnswerRequest, SendData); anything else, and everything while
  // the host is unknown or the channel is off, is dropped without a word. Requests are served one at a time, whichever thread calls. A failure while answering is
  // logged as "HandleMessage: " + message at tmWarning. Never raises.
  void HandleMessage(const std::string& AChannel, std::string_view AMessage);
  // Publishes one answer on AChannel over a connection of its own (client name "FP_" + AChannel +
  // "_SEND"). Does nothing while the host is unknown or the channel is off. A failure is logged as
  // "SendData: " + message at tmWarning. Never raises.
  void SendData(const std::string& AChannel, const std::string& AType, std::string_view APayload,
                const std::string& AKey);

private:
  // The body of subscription AId: connect, authenticate, subscribe, serve until no longer current.
  void Listen(uint64_t AId, const TRemoteSettings& ASettings, const std::string& AHost,
              const std::vector<std::string>& AChannels);
  // Subscription AId is the newest and the loops go on.
  bool IsCurrent(uint64_t AId) const;  // with FActiveLock held
  // Makes ASocket the one a newer subscription wakes; false when AId is already superseded.
  bool Attach(uint64_t AId, int ASocket);
  void Detach();
  // A new generation: the running subscription is woken, then waited for. With FSubscribeLock held.
  uint64_t Supersede();

  const common::TAppIdentity FIdentity;
  engine::TEngineFlags& FFlags;
  const common::TStopSignal& FLoopsStop;

  std::mutex FRequestLock;  // one request at a time

  std::mutex FSubscribeLock;  // one SubScribe or Stop at a time
  std::thread FSubscriber;

  mutable std::mutex FActiveLock;
  uint64_t FCurrentId = 0;  // the generation of the newest subscription
  int FActiveSocket = -1;   // the running subscription's socket while it waits for messages
};

}  // namespace rivonex::remote
