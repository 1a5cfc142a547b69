/*
 * Tests HttpPerform and the URL helpers against real loopback sockets. HttpPerformTest runs an
 * httplib server on its own thread for answers that need routing. TRawCapture is a bare socket
 * that records one request's bytes exactly, so header order and empty values can be checked.
 * TFullListener gives a port whose connection attempts go unanswered, to exercise the connection
 * time-out, and TScopedEnv sets proxy variables for one test and restores them. A capture's
 * Request() joins its thread, so a test reads the sent bytes only after HttpPerform has returned
 * or thrown.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/HttpClient.h"
#include "common/ParamList.h"
#include "tests/support/TestSupport.h"

using namespace common;
using namespace std::chrono_literals;

namespace {

// A real HTTP server on a free loopback port. "/status/N" answers with status N and the content
// type asked for in X-Answer-Type; "/slow" answers only after the test has ended, so a client
// time-out is the only way out; "/late" answers after half a second; "/port" answers the client's
// port, which names its connection.
class HttpPerformTest : public ::testing::Test {
protected:
  // Routes are registered before listen starts on its own thread, and WaitForPort blocks until the
  // port answers, so no test reaches the server before it is ready.
  void SetUp() override {
    FServer.Get("/status/(\\d+)", [](const httplib::Request& AReq, httplib::Response& ARes) {
      // The route's digit group becomes the status, so /status/422 answers 422.
      ARes.status = std::stoi(AReq.matches[1]);
      if (ARes.status == 302) ARes.set_header("Location", "/elsewhere");
      // The content type is whatever the client sent in X-Answer-Type, which lets a test check
      // that the client reports it back unchanged.
      ARes.set_content("body of " + std::string(AReq.matches[1]), AReq.get_header_value("X-Answer-Type"));
    });
    // Waits on FReleased until TearDown sets FRelease, or for 10 s at most; the predicate guards
    // against spurious wake-ups.
    FServer.Get("/slow", [this](const httplib::Request&, httplib::Response& ARes) {
      std::unique_lock Lock(FMutex);
      FReleased.wait_for(Lock, 10s, [this] { return FRelease; });
      ARes.set_content("late", "text/plain");
    });
    FServer.Get("/late", [](const httplib::Request&, httplib::Response& ARes) {
      std::this_thread::sleep_for(500ms);
      ARes.set_content("late", "text/plain");
    });
    FServer.Get("/port", [](const httplib::Request& AReq, httplib::Response& ARes) {
      ARes.set_content(std::to_string(AReq.remote_port), "text/plain");
    });
    // Allows up to 100 requests on one kept-alive connection, which the pool test needs in order
    // to see one client port across its calls.
    FServer.set_keep_alive_max_count(100);
    FThread = std::thread([this] { FServer.listen("127.0.0.1", FPort); });
    ASSERT_TRUE(testsupport::WaitForPort(FPort));
  }

  // Releasing /slow before stop() and join() wakes a handler that is still waiting at once,
  // instead of letting it hold the join for up to 10 s.
  void TearDown() override {
    {
      std::lock_guard Lock(FMutex);
      FRelease = true;
    }
    FReleased.notify_all();
    FServer.stop();
    FThread.join();
  }

  std::string Url(const std::string& APathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(FPort) + APathAndQuery;
  }

private:
  // Chosen when the fixture is built, before SetUp, so the server and Url use the same port.
  int FPort = testsupport::FreeLoopbackPort();
  httplib::Server FServer;
  std::thread FThread;
  std::mutex FMutex;
  std::condition_variable FReleased;
  // Read and written only under FMutex; it is the wait predicate for FReleased.
  bool FRelease = false;
};

// Answers one request on a loopback port with 200 and keeps the request's bytes as they came:
// a parsing server would hide the order of headers of different names and drop empty ones.
class TRawCapture {
public:
  // Port 0 in the zeroed address lets the kernel choose a free port, which getsockname reads back.
  // A backlog of 1 is enough because Serve accepts only one connection.
  TRawCapture() {
    FListener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Length = sizeof Address;
    if (::bind(FListener, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0 || ::listen(FListener, 1) != 0 ||
        ::getsockname(FListener, reinterpret_cast<sockaddr*>(&Address), &Length) != 0) {
      ::close(FListener);
      throw std::runtime_error("cannot listen on loopback");
    }
    FPort = ntohs(Address.sin_port);
    // The thread starts only after FPort is known, so Url is valid as soon as the constructor
    // returns.
    FThread = std::thread([this] { Serve(); });
  }
  // Request() joins the thread and closes the listener if no test has already done so.
  ~TRawCapture() { Request(); }
  TRawCapture(const TRawCapture&) = delete;
  TRawCapture& operator=(const TRawCapture&) = delete;

  std::string Url(const std::string& APathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(FPort) + APathAndQuery;
  }

  // The request's bytes; empty when none came.
  const std::string& Request() {
    // Only the first call shuts the listener down, joins and closes; later calls just return
    // FText.
    if (FThread.joinable()) {
      ::shutdown(FListener, SHUT_RDWR);  // wakes a pending accept
      FThread.join();
      ::close(FListener);
    }
    return FText;
  }

private:
  // Serves a single connection: it reads until Complete reports the whole request, then answers a
  // fixed 200 with Connection: close. When Request() shuts the listener down first, accept fails
  // and FText stays empty.
  void Serve() {
    const int Connection = ::accept(FListener, nullptr, nullptr);
    if (Connection < 0) return;
    std::string Text;
    char Buffer[4096];
    while (!Complete(Text)) {
      const ssize_t Count = ::recv(Connection, Buffer, sizeof Buffer, 0);
      // A closed or failed read stops collecting, and the bytes read so far are still kept.
      if (Count <= 0) break;
      Text.append(Buffer, size_t(Count));
    }
    static constexpr std::string_view kAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    ::send(Connection, kAnswer.data(), kAnswer.size(), MSG_NOSIGNAL);
    ::close(Connection);
    // FText is written only here, before the thread ends, so Request() reads it after join without
    // a lock.
    FText = std::move(Text);
  }

  // The head has ended and as many body bytes as its Content-Length have come.
  static bool Complete(const std::string& AText) {
    // For 'POST / HTTP/1.1', a Content-Length: 2 field, a blank line and 'ok', HeadEnd is the
    // blank line's position. The request is complete once the text holds HeadEnd + 4 + 2 bytes.
    const size_t HeadEnd = AText.find("\r\n\r\n");
    if (HeadEnd == std::string::npos) return false;
    // Keeping the last header's CR LF lets every field, the last one included, be found after a CR
    // LF; the request line never matches because nothing comes before it.
    const std::string Head = LowerAscii(AText.substr(0, HeadEnd + 2));
    size_t BodyLength = 0;
    if (const size_t Field = Head.find("\r\ncontent-length:"); Field != std::string::npos)
      BodyLength = std::stoul(Head.substr(Field + 17));
    return AText.size() >= HeadEnd + 4 + BodyLength;
  }

  int FListener = -1;
  int FPort = 0;
  std::thread FThread;
  std::string FText;
};

// A loopback port whose listener never accepts and whose queue is full, so a new connection
// attempt is left without an answer (the kernel drops its SYN) rather than refused.
class TFullListener {
public:
  // Same loopback setup as TRawCapture, but with a backlog of 0 and no serving thread.
  TFullListener() {
    FListener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Length = sizeof Address;
    if (::bind(FListener, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0 || ::listen(FListener, 0) != 0 ||
        ::getsockname(FListener, reinterpret_cast<sockaddr*>(&Address), &Length) != 0) {
      ::close(FListener);
      throw std::runtime_error("cannot listen on loopback");
    }
    FPort = ntohs(Address.sin_port);
    // Non-blocking sockets let connect return without waiting for a handshake. The fillers are
    // never accepted and stay queued until the destructor closes them.
    for (int& Filler : FFillers) {
      Filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ::connect(Filler, reinterpret_cast<sockaddr*>(&Address), sizeof Address);
    }
    std::this_thread::sleep_for(100ms);  // the fillers' handshakes take the queue
  }
  ~TFullListener() {
    for (int Filler : FFillers) ::close(Filler);
    ::close(FListener);
  }
  TFullListener(const TFullListener&) = delete;
  TFullListener& operator=(const TFullListener&) = delete;

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(FPort) + "/"; }

private:
  int FListener = -1;
  int FPort = 0;
  int FFillers[3] = {-1, -1, -1};
};

// The part of a raw request after its head.
std::string BodyOf(const std::string& ARequest) {
  // A request without a blank line gives an empty body, the same as a request that has no body.
  const size_t HeadEnd = ARequest.find("\r\n\r\n");
  return HeadEnd == std::string::npos ? std::string() : ARequest.substr(HeadEnd + 4);
}

bool Contains(const std::string& AText, const std::string& APart) { return AText.find(APart) != std::string::npos; }

// Sets an environment variable for the life of the object.
class TScopedEnv {
public:
  // The old value is kept only when the variable was set, so the destructor either restores it or
  // unsets it.
  TScopedEnv(const char* AName, const std::string& AValue) : FName(AName) {
    if (const char* Old = getenv(AName)) FOld = Old;
    setenv(AName, AValue.c_str(), 1);
  }
  ~TScopedEnv() {
    if (FOld)
      setenv(FName, FOld->c_str(), 1);
    else
      unsetenv(FName);
  }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
  // Points at the caller's string, which must outlive the object; the tests pass literals.
  const char* FName;
  std::optional<std::string> FOld;
};

}  // namespace

// The raw bytes show the request line with path and query as given, then the headers in their
// given order. The repeated X-Order is kept twice rather than merged.
TEST(HttpPerformSends, GetPathQueryAndHeadersInOrder) {
  TRawCapture Server;
  THttpRequest Request;
  Request.Url = Server.Url("/checks/abc-1/json?a=1&b=x%20y");
  Request.Headers = {{"X-Order", "first"}, {"X-Empty", ""}, {"Authorization", "Bearer t"}, {"X-Order", "second"}};
  const THttpResponse Response = HttpPerform(Request);

  EXPECT_EQ(Response.Status, 200);
  EXPECT_EQ(Response.Body, "ok");
  const std::string& Sent = Server.Request();
  EXPECT_TRUE(Sent.starts_with("GET /checks/abc-1/json?a=1&b=x%20y HTTP/1.1\r\n")) << Sent;
  // An empty value is sent as a header of its own, not dropped.
  EXPECT_TRUE(Contains(Sent, "\r\nX-Order: first\r\nX-Empty:\r\nAuthorization: Bearer t\r\nX-Order: second\r\n")) << Sent;
  // A GET carries no body.
  EXPECT_EQ(BodyOf(Sent), "");
}

TEST(HttpPerformSends, PostBodyBytesExactly) {
  // The explicit length keeps the embedded NUL and everything after it, which a C-string
  // constructor would cut off.
  const std::string Body("{\"name\":\"Хліб\"}\0tail\xff\r\n", 27);
  ASSERT_EQ(Body.size(), 27u);
  TRawCapture Server;
  THttpRequest Request;
  Request.Method = "POST";
  Request.Url = Server.Url("/check/sale?x=1");
  Request.Headers = {{"Content-Type", "application/json"}, {"X-Empty", ""}};
  Request.Body = Body;
  EXPECT_EQ(HttpPerform(Request).Status, 200);

  const std::string& Sent = Server.Request();
  EXPECT_TRUE(Sent.starts_with("POST /check/sale?x=1 HTTP/1.1\r\n")) << Sent;
  EXPECT_TRUE(Contains(Sent, "\r\nContent-Type: application/json\r\nX-Empty:\r\n")) << Sent;
  // Content-Length counts bytes, and each of the four Cyrillic letters takes two.
  EXPECT_TRUE(Contains(Sent, "\r\nContent-Length: 27\r\n")) << Sent;
  EXPECT_EQ(BodyOf(Sent), Body);
}

TEST(HttpPerformSends, PostWithAnEmptyBodyAsNoBytes) {
  TRawCapture Server;
  THttpRequest Request;
  Request.Method = "POST";
  Request.Url = Server.Url("/shift");
  Request.TimeoutMs = 5000;
  EXPECT_EQ(HttpPerform(Request).Status, 200);
  const std::string& Sent = Server.Request();
  EXPECT_TRUE(Sent.starts_with("POST /shift HTTP/1.1\r\n")) << Sent;
  // An empty POST still states Content-Length: 0, so the server knows no body follows.
  EXPECT_TRUE(Contains(Sent, "\r\nContent-Length: 0\r\n")) << Sent;
  EXPECT_EQ(BodyOf(Sent), "");
}

// Statuses outside 2xx come back as a response, not an exception. The 302 keeps its own body,
// which shows its Location header is not followed.
TEST_F(HttpPerformTest, AnyStatusIsAnAnswerWithItsBodyAndContentType) {
  struct TCase {
    long Status;
    const char* ContentType;
  };
  for (const TCase& C : {TCase{200, "application/json"}, TCase{302, "text/plain"}, TCase{404, "text/plain"},
                         TCase{422, "application/json; charset=utf-8"}, TCase{500, "text/html"}}) {
    THttpRequest Request;
    Request.Url = Url("/status/" + std::to_string(C.Status));
    Request.Headers = {{"X-Answer-Type", C.ContentType}};
    THttpResponse Response;
    ASSERT_NO_THROW(Response = HttpPerform(Request)) << C.Status;
    EXPECT_EQ(Response.Status, C.Status);
    EXPECT_EQ(Response.Body, "body of " + std::to_string(C.Status));
    EXPECT_EQ(Response.ContentType, C.ContentType) << C.Status;
  }
}

// Every proxy variable points at a port picked as free, so honouring any of them would fail the
// call; the 200 shows the client connects directly.
TEST_F(HttpPerformTest, EnvironmentProxiesAreIgnored) {
  const std::string DeadProxy = "http://127.0.0.1:" + std::to_string(testsupport::FreeLoopbackPort());
  TScopedEnv Http("http_proxy", DeadProxy);
  TScopedEnv Https("HTTPS_PROXY", DeadProxy);
  TScopedEnv All("ALL_PROXY", DeadProxy);
  TScopedEnv AllLower("all_proxy", DeadProxy);
  TScopedEnv NoProxy("no_proxy", "");  // an inherited exception list must not hide the proxy
  TScopedEnv NoProxyUpper("NO_PROXY", "");
  THttpRequest Request;
  Request.Url = Url("/status/200");
  Request.TimeoutMs = 5000;
  THttpResponse Response;
  ASSERT_NO_THROW(Response = HttpPerform(Request));
  EXPECT_EQ(Response.Status, 200);
  EXPECT_EQ(Response.Body, "body of 200");
}

// /slow holds its answer until TearDown, so the 300 ms total time-out must end the call, and that
// ending is reported as EHttpTransportError.
TEST_F(HttpPerformTest, AnAnswerLaterThanTheTimeOutIsATransportError) {
  THttpRequest Request;
  Request.Url = Url("/slow");
  Request.TimeoutMs = 300;
  EXPECT_THROW(HttpPerform(Request), EHttpTransportError);
}

// First, a 200 ms connect bound must not cut off an answer that takes 500 ms once connected.
// Second, against the full listener the call must fail on the 300 ms connect bound. The 60 s check
// only proves that the 120 s total was not what ended it.
TEST_F(HttpPerformTest, AConnectionTimeOutBoundsTheConnectionAloneNotTheAnswer) {
  THttpRequest Request;
  Request.Url = Url("/late");
  Request.ConnectTimeoutMs = 200;
  Request.TimeoutMs = 10000;
  THttpResponse Response;
  ASSERT_NO_THROW(Response = HttpPerform(Request));
  EXPECT_EQ(Response.Body, "late");

  const TFullListener Unanswered;
  Request.Url = Unanswered.Url();
  Request.ConnectTimeoutMs = 300;
  Request.TimeoutMs = 120000;
  const auto Started = std::chrono::steady_clock::now();
  EXPECT_THROW(HttpPerform(Request), EHttpTransportError);
  EXPECT_LT(std::chrono::steady_clock::now() - Started, 60s) << "the connection's own bound, not the whole call's";
}

// Stop.Request() from another thread after 300 ms must end the blocked /slow transfer with
// EHttpCancelled in well under 5 s. The same signal, still set, then makes the next call throw
// before it sends anything.
TEST_F(HttpPerformTest, TheStopSignalAbortsATransferInProgressAndPreventsANewOne) {
  TStopSignal Stop;
  THttpRequest Request;
  Request.Url = Url("/slow");
  Request.TimeoutMs = 20000;
  Request.Stop = &Stop;
  const auto Started = std::chrono::steady_clock::now();
  std::thread Stopper([&] {
    std::this_thread::sleep_for(300ms);
    Stop.Request();
  });
  EXPECT_THROW(HttpPerform(Request), EHttpCancelled);
  Stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - Started, 5s);

  TRawCapture Server;
  Request.Url = Server.Url("/status/200");
  EXPECT_THROW(HttpPerform(Request), EHttpCancelled);
  EXPECT_EQ(Server.Request(), "") << "nothing is sent once stopped";
}

// A CR, LF or NUL in a header value, or a CR LF in a header name, must throw before a single byte
// reaches the server.
TEST(HttpPerformSends, NothingWhenAHeaderWouldSplitOrTheAddressHoldsNul) {
  for (const auto& [Name, Value] : std::vector<std::pair<std::string, std::string>>{
           {"developer-id", "RV:a\rX-Injected: 1"},
           {"developer-id", "a\nb"},
           {"developer-id", std::string("a\0b", 3)},
           {"X-Bad\r\nX-Injected", "1"}}) {
    TRawCapture Server;
    THttpRequest Request;
    Request.Url = Server.Url("/shift");
    Request.Headers = {{"user-agent", "Rivonex"}, {Name, Value}};
    EXPECT_THROW(HttpPerform(Request), EHttpTransportError) << Value;
    EXPECT_EQ(Server.Request(), "") << Value;
  }
  TRawCapture Server;
  THttpRequest Request;
  // The NUL follows a path with ../ parts. The empty capture shows the address is refused as a
  // whole rather than sent cut short at the NUL.
  Request.Url = Server.Url("/api/v2/checks/../../sandbox/reset") + std::string("\0/json", 6);
  EXPECT_THROW(HttpPerform(Request), EHttpTransportError);
  EXPECT_EQ(Server.Request(), "");
}

// /port answers with the client's source port, so equal answers mean one reused connection.
TEST_F(HttpPerformTest, CallsSharingAPoolGoOverOneConnectionFromAnyThreadOthersEachOverTheirOwn) {
  const auto PortOf = [this](std::shared_ptr<THttpConnectionPool> APool) {
    THttpRequest Request;
    Request.Url = Url("/port");
    Request.TimeoutMs = 10000;
    Request.Connections = std::move(APool);
    return HttpPerform(Request).Body;
  };
  const auto Pool = std::make_shared<THttpConnectionPool>();
  std::vector<std::string> Pooled{PortOf(Pool), PortOf(Pool)};
  // Each thread is joined before the next starts, so the pushes never overlap, yet the pool's
  // connection is still used from three different threads.
  for (int I = 0; I < 3; ++I) std::thread([&] { Pooled.push_back(PortOf(Pool)); }).join();
  // Five entries, two from this thread and three from the joined threads, must all equal the
  // first.
  EXPECT_EQ(Pooled, std::vector<std::string>(5, Pooled[0]));
  // Without a pool, each call opens its own connection and so gets a different port.
  EXPECT_NE(PortOf(nullptr), PortOf(nullptr));
}

TEST_F(HttpPerformTest, ARefusedConnectionIsATransportError) {
  THttpRequest Request;
  // Nothing listens on a port just picked as free, so the connect is refused.
  Request.Url = "http://127.0.0.1:" + std::to_string(testsupport::FreeLoopbackPort()) + "/";
  Request.TimeoutMs = 5000;
  EXPECT_THROW(HttpPerform(Request), EHttpTransportError);
}

// Letters, digits and -._~ pass as they are, a space becomes +, and every other byte becomes % and
// two uppercase hex digits. UrlDecode reverses each case.
TEST(UrlEncoding, EncodesAndDecodes) {
  struct TCase {
    std::string Plain;
    std::string Encoded;
  };
  for (const TCase& C : {
           TCase{"", ""},
           TCase{"AZaz09-._~", "AZaz09-._~"},
           TCase{"a b", "a+b"},
           TCase{"a+b", "a%2Bb"},
           TCase{"k=v&x/y?z#%", "k%3Dv%26x%2Fy%3Fz%23%25"},
           TCase{"Хліб ї", "%D0%A5%D0%BB%D1%96%D0%B1+%D1%97"},
           TCase{std::string("\x00\x01\x7f\xff", 4), "%00%01%7F%FF"},
       }) {
    EXPECT_EQ(UrlEncode(C.Plain), C.Encoded) << C.Plain;
    EXPECT_EQ(UrlDecode(C.Encoded), C.Plain) << C.Encoded;
  }
}

// A % not followed by two hex digits is kept along with what follows, and decoding goes on from
// there: in %%41 the first % stays and %41 still gives A. Lower-case hex is accepted, + always
// becomes a space, and %2B becomes a literal plus.
TEST(UrlEncoding, DecodesLowerCaseHexAndLeavesMalformedEscapesAsWritten) {
  struct TCase {
    const char* Encoded;
    const char* Plain;
  };
  for (const TCase& C : {
           TCase{"%d0%a5", "Х"},
           TCase{"%41", "A"},
           TCase{"x%41", "xA"},
           TCase{"%%41", "%A"},
           TCase{"%", "%"},
           TCase{"%4", "%4"},
           TCase{"100%", "100%"},
           TCase{"%zz", "%zz"},
           TCase{"%4g1", "%4g1"},
           TCase{"%g41", "%g41"},
           TCase{"a%2", "a%2"},
           TCase{"++", "  "},
           TCase{"%2B+", "+ "},
       }) {
    EXPECT_EQ(UrlDecode(C.Encoded), C.Plain) << C.Encoded;
  }
}

// All 256 byte values, NUL and bytes above 0x7f included, come back unchanged.
TEST(UrlEncoding, EveryByteSurvivesARoundTrip) {
  std::string All;
  for (int B = 0; B < 256; ++B) All += char(B);
  EXPECT_EQ(UrlDecode(UrlEncode(All)), All);
}

// Pairs keep their order and their duplicates. Names and values are escaped as UrlEncode does, and
// an empty name or value leaves only the '='.
TEST(FormUrlEncode, JoinsTheLinesInOrderWithEscapedNamesAndValues) {
  EXPECT_EQ(FormUrlEncode({}), "");
  EXPECT_EQ(FormUrlEncode({{"b", "2"}, {"a", "x y"}, {"b", "3"}}), "b=2&a=x+y&b=3");
  EXPECT_EQ(FormUrlEncode({{"name&co", "Хліб=1"}, {"empty", ""}}), "name%26co=%D0%A5%D0%BB%D1%96%D0%B1%3D1&empty=");
  EXPECT_EQ(FormUrlEncode({{"", ""}, {"a", "1"}}), "=&a=1");
}

TEST(BaseUrl, AddsHttpsToABareHostAndDropsTrailingSlashes) {
  struct TCase {
    const char* Host;
    const char* Url;
  };
  for (const TCase& C : {
           TCase{"api.example.ua", "https://api.example.ua"},
           TCase{"api.example.ua:8443", "https://api.example.ua:8443"},
           TCase{"api.example.ua/", "https://api.example.ua"},
           TCase{"api.example.ua/v2//", "https://api.example.ua/v2"},
           TCase{"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
           TCase{"http://127.0.0.1:8080///", "http://127.0.0.1:8080"},
           TCase{"https://api.example.ua/", "https://api.example.ua"},
       }) {
    EXPECT_EQ(BaseUrl(C.Host), C.Url) << C.Host;
  }
}
