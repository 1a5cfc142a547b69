#pragma once
// The remote channel's test world: the connector in miniature (the engine's test world) beside a
// real redis-server on a free loopback port whose only user is the channel's, and a peer that
// publishes requests and reads answers as the maker's support would.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/Json.h"
#include "connector/engine/tests/EngineWorld.h"
#include "connector/remote/RedisConnection.h"
#include "connector/remote/RemoteChannel.h"
#include "connector/remote/RemoteMessage.h"
#include "tests/support/TestSupport.h"

namespace rivonex::remote {

using namespace std::chrono_literals;

inline constexpr const char* kUser = "ostavel";
inline constexpr const char* kPassword = "redis-pass-7";
inline constexpr const char* kWord = "w0rd-shared";
inline constexpr const char* kAppId = "APP-REMOTE-1";
inline constexpr const char* kFP2 = "4000000002";

// A redis-server of its own: loopback only, nothing saved, the default user off and kUser with
// kPassword allowed everything.
class TRedisServer {
public:
  explicit TRedisServer(const std::filesystem::path& ADir);
  int Port() const { return FPort; }
  // Shuts the server down and waits for it to end.
  void Stop();

private:
  int FPort;
  std::unique_ptr<testsupport::TChildProcess> FProcess;
};

// The inflated bytes of a gzip member; raises std::runtime_error when it is none.
std::string Gunzip(std::string_view AGzip);

// A request as the maker's support sends it.
std::string RequestText(const std::string& AType, const std::string& AKey, const std::string& AData = "");

// An answer heard on a channel: the message and its payload unpacked (base64, then gzip).
struct TAnswer {
  std::string Channel;
  common::TJsonValue Message;
  std::string Payload;
  std::string Member(std::string_view AName) const;
};

// The maker's support: one connection for commands and one that listens.
class TSupportPeer {
public:
  explicit TSupportPeer(int APort);
  // Listens to AChannels; call before the requests are published.
  void Listen(const std::vector<std::string>& AChannels);
  void Publish(const std::string& AChannel, const std::string& AMessage);
  // The next message heard that this peer did not publish itself, unpacked as an answer (raises
  // when it is none), or nothing within AWait.
  std::optional<TAnswer> NextAnswer(std::chrono::milliseconds AWait = 20s);
  long long Subscribers(const std::string& AChannel);
  // Waits (at most 20 s) until AChannel has exactly ACount subscribers.
  bool WaitForSubscribers(const std::string& AChannel, long long ACount);
  // Clients connected under AName.
  int ClientsNamed(const std::string& AName);
  // Connections the server has accepted since it started.
  long long ConnectionsReceived();

private:
  TRedisConnection FCommands;
  TRedisConnection FListener;
  std::multiset<std::string> FPublished;  // heard back on the listener, never answers
};

// The engine's world with the channel set up: host, port, user, password, word and APP_ID, and
// kFP's channel listened to by the peer.
struct TRemoteWorld : engine::TWorld {
  TRemoteWorld();
  // The subscription ends while the context is still installed.
  ~TRemoteWorld();
  TRemoteChannel& Channel() { return Engine.Remote(); }
  // Subscribes to AChannels and waits until each has the peer and the channel as subscribers.
  void SubscribeAndWait(const std::vector<std::string>& AChannels);
  // Publishes a request on AChannel and waits for the next answer; raises when none comes.
  TAnswer Ask(const std::string& AType, const std::string& AData = "", const std::string& AChannel = RegisterChannel(engine::kFP));

  TRedisServer Redis{Dir.Path() / "redis"};
  TSupportPeer Peer{Redis.Port()};
  int Keys = 0;  // the last request key used
};

}  // namespace rivonex::remote
