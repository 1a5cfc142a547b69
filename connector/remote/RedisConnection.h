#pragma once
// One connection to a Redis server over RESP (hiredis), owned for its life: connected at
// construction, closed at destruction. Used by one thread at a time; only Socket() may be read by
// another thread, to wake a waiting subscriber with shutdown(2) while the connection is alive.
//
// Contracts: every call raises common::ERedisError when the server cannot be reached, closes the
// connection, does not answer within the time-out or refuses the command (the message names the
// server and gives the reason).

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct redisContext;

namespace rivonex::remote {

// A message published on a channel this connection subscribed to.
struct TPublished {
  std::string Channel;
  std::string Text;
};

class TRedisConnection {
public:
  // Connects within ATimeout; every later command waits at most ATimeout for its answer.
  TRedisConnection(const std::string& AHost, int APort, std::chrono::milliseconds ATimeout);
  ~TRedisConnection();
  TRedisConnection(TRedisConnection&& AOther) noexcept;
  TRedisConnection(const TRedisConnection&) = delete;
  TRedisConnection& operator=(const TRedisConnection&) = delete;

  // AUTH with an access-control user name and its password.
  void Authenticate(const std::string& AUser, const std::string& APassword);
  void SetClientName(const std::string& AName);
  // The number of subscribers that received AText.
  long long Publish(const std::string& AChannel, const std::string& AText);
  // Any other command; answers the reply's text (an integer as its decimal text, an array as its
  // items' texts joined by LF).
  std::string Command(const std::vector<std::string>& AArgs);

  // Turns the connection into a subscriber of every channel of AChannels (from then on only
  // NextMessage may be called).
  void Subscribe(const std::vector<std::string>& AChannels);
  // The next message published on a subscribed channel, or nothing when none came within AWait.
  std::optional<TPublished> NextMessage(std::chrono::milliseconds AWait);

  int Socket() const;

private:
  struct TReplyFree {
    void operator()(void* AReply) const;
  };
  using TReply = std::unique_ptr<void, TReplyFree>;

  TReply Run(const std::vector<std::string>& AArgs);
  // The next reply already read from the socket, if any.
  TReply BufferedReply();
  [[noreturn]] void Fail(const std::string& AReason) const;

  std::string FServer;  // host:port, for messages
  redisContext* FContext = nullptr;
};

}  // namespace rivonex::remote
