/*
 * Runs the remote channel's tests against a real server: TRedisServer starts a private
 * redis-server child process on a free loopback port with a single account, TSupportPeer opens two
 * signed-in connections to it, and TRemoteWorld writes the channel's settings and drives request
 * and answer round trips. A request goes out through Peer.Publish as JSON built by RequestText.
 * The peer's own publications come back on its listener, and NextAnswer drops them. The first
 * other message is unpacked from base64 and then gzip into a TAnswer. Members are built in
 * declaration order, so Redis is already accepting connections when Peer connects to its port.
 */
#include "connector/remote/tests/RemoteWorld.h"

#include <signal.h>
#include <zlib.h>

#include <stdexcept>
#include <thread>

#include "common/Encoding.h"
#include "common/Numbers.h"
#include "common/Text.h"
#include "connector/store/TParam.h"

namespace rivonex::remote {

using namespace common;
namespace TParam = store::TParam;

namespace {

// Applies to every connection that SignedIn opens.
constexpr std::chrono::milliseconds kCommandTimeout = 5s;

// Returns a connection already authenticated as kUser; each of TSupportPeer's two connections
// comes from here, so each has its own socket.
TRedisConnection SignedIn(int APort) {
  TRedisConnection Redis("127.0.0.1", APort, kCommandTimeout);
  Redis.Authenticate(kUser, kPassword);
  return Redis;
}

}  // namespace

// The server keeps nothing on disk (an empty --save and appendonly off), logs into ADir, turns the
// default user off and lets kUser with kPassword use all keys, channels and commands. Construction
// returns only after WaitForPort sees the port accepting, and throws otherwise.
TRedisServer::TRedisServer(const std::filesystem::path& ADir) : FPort(testsupport::FreeLoopbackPort()) {
  std::filesystem::create_directories(ADir);
  FProcess = std::make_unique<testsupport::TChildProcess>(
      "/usr/bin/redis-server",  // where Debian installs it
      std::vector<std::string>{"--port", std::to_string(FPort), "--bind", "127.0.0.1", "--save", "", "--appendonly", "no",
                               "--dir", ADir.string(), "--logfile", (ADir / "redis.log").string(), "--user", "default",
                               "off", "--user", kUser, "on", std::string(">") + kPassword, "~*", "&*", "+@all"});
  if (!testsupport::WaitForPort(FPort)) throw std::runtime_error("redis-server did not start");
}

// SIGTERM lets redis-server shut down on its own; Wait blocks until the child has ended, so its
// port and directory are released when this returns.
void TRedisServer::Stop() {
  FProcess->Signal(SIGTERM);
  FProcess->Wait();
}

// Window bits 16 + 15 make zlib expect a gzip header and trailer. Each round inflates into a 16
// KiB chunk. inflate returns Z_OK while it makes progress and Z_STREAM_END at the member's end;
// any other result (such as a buffer error on cut-short input) leaves the loop and throws. For
// example, 40 KiB of output takes three rounds: 16384, 16384 and 8192 bytes. Bytes after the first
// member are ignored.
std::string Gunzip(std::string_view AGzip) {
  z_stream Stream{};
  // 16 + window bits: a gzip wrapper only.
  if (inflateInit2(&Stream, 16 + 15) != Z_OK) throw std::runtime_error("inflateInit2 failed");
  // zlib's next_in is not const although inflate only reads it, hence the const_cast.
  Stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AGzip.data()));
  Stream.avail_in = uInt(AGzip.size());
  std::string Out;
  int Result = Z_OK;
  while (Result == Z_OK) {
    char Chunk[16384];
    Stream.next_out = reinterpret_cast<Bytef*>(Chunk);
    Stream.avail_out = sizeof Chunk;
    Result = inflate(&Stream, Z_NO_FLUSH);
    // sizeof Chunk minus avail_out is the number of bytes this round produced.
    Out.append(Chunk, sizeof Chunk - Stream.avail_out);
  }
  // The zlib state is freed before the result check, so a throw leaks nothing.
  inflateEnd(&Stream);
  if (Result != Z_STREAM_END) throw std::runtime_error("not a gzip member");
  return Out;
}

// The checksum is MessageChecksum over the key and kWord, the same word TRemoteWorld writes as
// REMOTE_CHECKSUM_WORD, so the channel can verify it.
std::string RequestText(const std::string& AType, const std::string& AKey, const std::string& AData) {
  TJsonValue Request = TJsonValue::Object();
  Request.Add("message_type", TJsonValue::String(AType));
  Request.Add("key", TJsonValue::String(AKey));
  Request.Add("checksum", TJsonValue::String(MessageChecksum(AKey, kWord)));
  Request.Add("data", TJsonValue::String(AData));
  Request.Add("is_request", TJsonValue::Bool(true));
  return WriteJson(Request);
}

// A missing member gives an empty string, so a comparison such as Ask's key check fails instead of
// throwing.
std::string TAnswer::Member(std::string_view AName) const {
  const TJsonValue* Value = Message.Find(AName);
  return Value ? Value->ValueText() : std::string();
}

// Two connections are needed because a subscribed connection only listens; every command and
// publication goes through FCommands.
TSupportPeer::TSupportPeer(int APort) : FCommands(SignedIn(APort)), FListener(SignedIn(APort)) {}

void TSupportPeer::Listen(const std::vector<std::string>& AChannels) { FListener.Subscribe(AChannels); }

// The text is recorded before it is published so that NextAnswer can recognise it when the
// listener hears it back. A multiset lets the same text published twice be skipped twice.
void TSupportPeer::Publish(const std::string& AChannel, const std::string& AMessage) {
  FPublished.insert(AMessage);
  FCommands.Publish(AChannel, AMessage);
}

std::optional<TAnswer> TSupportPeer::NextAnswer(std::chrono::milliseconds AWait) {
  const auto Deadline = std::chrono::steady_clock::now() + AWait;
  while (true) {
    // The time left is worked out again each round, so skipped own messages never stretch the
    // total wait beyond AWait.
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
    if (Left.count() <= 0) return std::nullopt;
    const std::optional<TPublished> Heard = FListener.NextMessage(Left);
    if (!Heard) return std::nullopt;
    // Only one recorded copy is erased per echo heard.
    if (const auto Own = FPublished.find(Heard->Text); Own != FPublished.end()) {
      FPublished.erase(Own);
      continue;
    }
    std::optional<TJsonValue> Message = ParseJson(Heard->Text);
    const TJsonValue* Data = Message ? Message->Find("data") : nullptr;
    // A message that is not JSON or has no data member throws rather than being skipped.
    if (!Data) throw std::runtime_error("not an answer: " + Heard->Text);
    std::string Payload = Gunzip(Base64Decode(Data->Text()));
    return TAnswer{Heard->Channel, std::move(*Message), std::move(Payload)};
  }
}

long long TSupportPeer::Subscribers(const std::string& AChannel) {
  // ["channel", count]
  const std::string Reply = FCommands.Command({"PUBSUB", "NUMSUB", AChannel});
  // The count is read from the text after the first newline, that is, after the channel name.
  return TextToInt(Reply.substr(Reply.find('\n') + 1));
}

// Polls every 20 ms for up to 20 s. The test is exact equality, so having more subscribers than
// ACount also keeps it waiting until it returns false.
bool TSupportPeer::WaitForSubscribers(const std::string& AChannel, long long ACount) {
  const auto Deadline = std::chrono::steady_clock::now() + 20s;
  while (Subscribers(AChannel) != ACount) {
    if (std::chrono::steady_clock::now() > Deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

int TSupportPeer::ClientsNamed(const std::string& AName) {
  int Count = 0;
  const std::string Clients = FCommands.Command({"CLIENT", "LIST"});
  for (std::string_view Client : TTextParts(Clients, '\n'))
    Count += (std::string(Client) + " ").find(" name=" + AName + " ") != std::string::npos;
  return Count;
}

long long TSupportPeer::ConnectionsReceived() {
  const std::string Info = FCommands.Command({"INFO", "stats"});
  const std::string Key = "total_connections_received:";
  const size_t At = Info.find(Key) + Key.size();
  // INFO lines end in CR LF, so the value runs from after the key up to the CR; for example,
  // "total_connections_received:7\r\n" gives 7.
  return TextToInt(Info.substr(At, Info.find('\r', At) - At));
}

// The port comes from the Redis member, which is already running because members are built before
// this body runs.
TRemoteWorld::TRemoteWorld() {
  TParam::WriteConfig("APP_ID", kAppId);
  TParam::WriteConfig("REMOTE_PORT", std::to_string(Redis.Port()));
  TParam::WriteConfig("REMOTE_PASSWORD", kPassword);
  TParam::WriteConfig("REMOTE_CHECKSUM_WORD", kWord);
  Engine.Flags().SetRemoteChannelHost("127.0.0.1");
}

// The engine is shut down in the body, before Peer and Redis are destroyed, so the channel stops
// while the server is still up.
TRemoteWorld::~TRemoteWorld() { Engine.Shutdown(); }

void TRemoteWorld::SubscribeAndWait(const std::vector<std::string>& AChannels) {
  Channel().SubScribe(AChannels);
  for (const std::string& Name : AChannels)
    if (!Peer.WaitForSubscribers(Name, 2)) throw std::runtime_error("no subscription to " + Name);
}

TAnswer TRemoteWorld::Ask(const std::string& AType, const std::string& AData, const std::string& AChannel) {
  // Keys run key-1, key-2 and so on, unique within one world.
  const std::string Key = "key-" + std::to_string(++Keys);
  Peer.Publish(AChannel, RequestText(AType, Key, AData));
  std::optional<TAnswer> Answer = Peer.NextAnswer();
  if (!Answer) throw std::runtime_error("no answer to " + AType + " " + AData);
  // The first answer heard must carry this request's key, so a late answer to an earlier request
  // fails the test.
  if (Answer->Member("key") != Key) throw std::runtime_error("the answer of another request: " + Answer->Member("key"));
  return std::move(*Answer);
}

}  // namespace rivonex::remote
