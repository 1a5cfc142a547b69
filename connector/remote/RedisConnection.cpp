/*
 * Wraps one hiredis context. The constructor connects and sets the time-out, Run sends one command
 * as length-delimited arguments and turns a missing or error reply into ERedisError through Fail,
 * and Command flattens the reply to text. After Subscribe, NextMessage first takes replies already
 * in hiredis's reader buffer, and only when that is empty polls the socket until its deadline and
 * feeds the new bytes to the reader. TReply owns each reply and frees it with freeReplyObject.
 */
#include "connector/remote/RedisConnection.h"

#include <hiredis.h>
#include <poll.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "common/Errors.h"
#include "common/Numbers.h"

namespace rivonex::remote {

namespace {

// Splits milliseconds into seconds and microseconds: 2500 ms gives {2, 500000}.
timeval TimeValue(std::chrono::milliseconds ADuration) {
  return {static_cast<time_t>(ADuration.count() / 1000), static_cast<suseconds_t>(ADuration.count() % 1000 * 1000)};
}

const redisReply& AsReply(const void* AReply) { return *static_cast<const redisReply*>(AReply); }

// Nested arrays are flattened recursively into one LF-joined list, so ["message", "ch", "hi"]
// gives "message\nch\nhi"; every other type is read from str and len.
std::string ReplyText(const redisReply& AReply) {
  switch (AReply.type) {
    case REDIS_REPLY_INTEGER: return std::to_string(AReply.integer);
    case REDIS_REPLY_NIL: return "";
    case REDIS_REPLY_ARRAY: {
      std::string Text;
      for (size_t I = 0; I < AReply.elements; ++I) Text += (I ? "\n" : "") + ReplyText(*AReply.element[I]);
      return Text;
    }
    default: return std::string(AReply.str, AReply.len);
  }
}

}  // namespace

void TRedisConnection::TReplyFree::operator()(void* AReply) const { freeReplyObject(AReply); }

TRedisConnection::TRedisConnection(const std::string& AHost, int APort, std::chrono::milliseconds ATimeout)
    : FServer(AHost + ":" + std::to_string(APort)) {
  FContext = redisConnectWithTimeout(AHost.c_str(), APort, TimeValue(ATimeout));
  if (!FContext) Fail("no memory for the connection");
  // The reason is copied before redisFree releases the context that holds it, and Fail then
  // throws.
  if (FContext->err || redisSetTimeout(FContext, TimeValue(ATimeout)) != REDIS_OK) {
    const std::string Reason = FContext->errstr;
    redisFree(FContext);
    Fail(Reason);
  }
}

// The moved-from object keeps a null context, and hiredis's redisFree returns at once on null.
TRedisConnection::TRedisConnection(TRedisConnection&& AOther) noexcept
    : FServer(std::move(AOther.FServer)), FContext(std::exchange(AOther.FContext, nullptr)) {}

TRedisConnection::~TRedisConnection() { redisFree(FContext); }

void TRedisConnection::Fail(const std::string& AReason) const { throw common::ERedisError("Redis " + FServer + ": " + AReason); }

// Explicit lengths let arguments hold any bytes, including NUL; the pointers borrow AArgs' strings
// for the call.
TRedisConnection::TReply TRedisConnection::Run(const std::vector<std::string>& AArgs) {
  std::vector<const char*> Args;
  std::vector<size_t> Lengths;
  for (const std::string& Arg : AArgs) {
    Args.push_back(Arg.data());
    Lengths.push_back(Arg.size());
  }
  TReply Reply(redisCommandArgv(FContext, int(Args.size()), Args.data(), Lengths.data()));
  // A null reply means an I/O or protocol failure, described in the context's errstr.
  if (!Reply) Fail(FContext->errstr);
  // A server error reply, such as a refused AUTH, also throws; TReply frees it during unwinding.
  if (AsReply(Reply.get()).type == REDIS_REPLY_ERROR) Fail(AsReply(Reply.get()).str);
  return Reply;
}

std::string TRedisConnection::Command(const std::vector<std::string>& AArgs) { return ReplyText(AsReply(Run(AArgs).get())); }

void TRedisConnection::Authenticate(const std::string& AUser, const std::string& APassword) {
  Command({"AUTH", AUser, APassword});
}

void TRedisConnection::SetClientName(const std::string& AName) { Command({"CLIENT", "SETNAME", AName}); }

long long TRedisConnection::Publish(const std::string& AChannel, const std::string& AText) {
  return common::TextToInt(Command({"PUBLISH", AChannel, AText}));
}

void TRedisConnection::Subscribe(const std::vector<std::string>& AChannels) {
  std::vector<std::string> Args{"SUBSCRIBE"};
  Args.insert(Args.end(), AChannels.begin(), AChannels.end());
  // The first confirmation comes back here; NextMessage passes over the others.
  Run(Args);
}

// redisGetReplyFromReader parses only bytes already buffered and leaves Reply null when no
// complete reply is there.
TRedisConnection::TReply TRedisConnection::BufferedReply() {
  void* Reply = nullptr;
  if (redisGetReplyFromReader(FContext, &Reply) != REDIS_OK) Fail(FContext->errstr);
  return TReply(Reply);
}

std::optional<TPublished> TRedisConnection::NextMessage(std::chrono::milliseconds AWait) {
  const auto Deadline = std::chrono::steady_clock::now() + AWait;
  while (true) {
    TReply Reply = BufferedReply();
    if (!Reply) {
      // Deadline is fixed once, so wake-ups do not stretch the wait: with AWait 5000 ms and a
      // non-message reply after 3000 ms, the next poll waits about 2000 ms at most.
      const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
      if (Left.count() <= 0) return std::nullopt;
      pollfd Wait{FContext->fd, POLLIN, 0};
      const int Ready = poll(&Wait, 1, int(Left.count()));
      // EINTR and a time-out (0) both loop back to recheck the deadline.
      if (Ready < 0 && errno != EINTR) Fail(std::strerror(errno));
      if (Ready <= 0) continue;
      // Fails when the server closes the connection or another thread shut the socket down.
      if (redisBufferRead(FContext) != REDIS_OK) Fail(FContext->errstr);
      continue;
    }
    // A message is ["message", channel, text]; subscription confirmations are passed over.
    const redisReply& Message = AsReply(Reply.get());
    if (Message.type == REDIS_REPLY_ARRAY && Message.elements == 3 && ReplyText(*Message.element[0]) == "message")
      return TPublished{ReplyText(*Message.element[1]), ReplyText(*Message.element[2])};
  }
}

// Another thread reads this only to shut the socket down; the descriptor stays open until the
// destructor frees the context.
int TRedisConnection::Socket() const { return FContext->fd; }

}  // namespace rivonex::remote
