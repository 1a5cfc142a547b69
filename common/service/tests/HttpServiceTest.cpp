// The HTTP service on a real loopback port: serving, the server's own refusals, slow and idle
// connections, the worker pool's bounds, stopping, and HTTPS.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>

#include "common/Errors.h"
#include "common/HttpClient.h"
#include "common/service/HttpService.h"
#include "tests/support/RawConnection.h"
#include "tests/support/TestCertificate.h"
#include "tests/support/TestSupport.h"

using namespace common;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// Answers "<method> <target> <body size>"; "/slow" waits until the gate opens, "/raise" raises.
class TEchoService {
public:
  // FService is declared after the lock, gate and counters, so they exist before the service can
  // call Handle; as the last member it is also destroyed first.
  explicit TEchoService(THttpLimits ALimits = {}, const THttpTls& ATls = {})
      : FService([this](TServiceRequest& ARequest) { return Handle(ARequest); }, Refusal, "127.0.0.1", 0, ALimits, ATls) {}
  // Opens the gate so that no /slow handler is left waiting when the test ends.
  ~TEchoService() { Open(); }

  int Port() const { return FService.Port(); }
  THttpService& Service() { return FService; }
  void Open() {
    {
      std::lock_guard Guard(FLock);
      FOpen = true;
    }
    FGate.notify_all();
  }
  // False when fewer than ACount /slow handlers have arrived within 10 s; Handle notifies FGate on
  // each arrival.
  bool WaitForSlow(int ACount) {
    std::unique_lock Guard(FLock);
    return FGate.wait_for(Guard, 10s, [&] { return FSlow >= ACount; });
  }

  // The body repeats the status RefusalStatus gives, so a 413 refusal answers {"refused":413}. The
  // Server: Echo header lets tests tell this answer from one the server builds itself.
  static TServiceAnswer Refusal(THttpRefusal ARefusal) {
    return {RefusalStatus(ARefusal), "application/json", "{\"refused\":" + std::to_string(RefusalStatus(ARefusal)) + "}",
            {{"Server", "Echo"}}};
  }

private:
  // Fields are joined by single spaces, so an empty query or a missing X-Probe leaves a doubled or
  // trailing space: GET /next with the probe header gives "GET /next  0 p".
  TServiceAnswer Handle(const TServiceRequest& ARequest) {
    if (ARequest.Path() == "/raise") throw std::runtime_error("handler failed");
    if (ARequest.Path() == "/slow") {
      // Counts and announces the arrival before waiting, so WaitForSlow sees each handler that is
      // holding a worker.
      std::unique_lock Guard(FLock);
      ++FSlow;
      FGate.notify_all();
      FGate.wait(Guard, [this] { return FOpen; });
    }
    return {200, "text/plain",
            ARequest.Method + " " + ARequest.Path() + " " + ARequest.Query() + " " + std::to_string(ARequest.Body.size()) +
                " " + ARequest.Header("x-probe"),
            {{"Server", "Echo"}}};
  }

  std::mutex FLock;
  std::condition_variable FGate;
  bool FOpen = false;
  int FSlow = 0;
  THttpService FService;
};

// Uses a new client, and so a new connection, on each call. Any failure to get an answer, such as
// a refused or closed connection, reads as "no answer", and the 10 s read timeout keeps a hang
// from blocking the test.
std::string Get(int APort, const std::string& APath) {
  httplib::Client Client("127.0.0.1", APort);
  Client.set_read_timeout(10, 0);
  auto Answer = Client.Get(APath);
  return Answer ? std::to_string(Answer->status) + " " + Answer->body : "no answer";
}

}  // namespace

// A stop sent right after the start must never be lost, however early it comes.
TEST(HttpService, StopRightAfterStartNeverHangs) {
  // Repeated so that a timing-dependent loss has many chances to show; port 0 lets the system pick
  // a free port each round.
  for (int I = 0; I < 1000; ++I) {
    THttpService Service([](TServiceRequest&) { return TServiceAnswer{}; }, TEchoService::Refusal, "127.0.0.1", 0);
    ASSERT_GT(Service.Port(), 0);
    Service.Stop();
  }
}

TEST(HttpService, ServesRequestsOnOneConnectionUntilStopped) {
  TEchoService Echo;
  httplib::Client Client("127.0.0.1", Echo.Port());
  Client.set_keep_alive(true);
  // Only %20 is decoded in the path: "/a%20b+c" arrives as "/a b+c", the query is "x=1" and the
  // body is 5 bytes.
  auto First = Client.Post("/a%20b+c?x=1", "12345", "text/plain");
  ASSERT_TRUE(First);
  EXPECT_EQ(First->body, "POST /a b+c x=1 5 ");
  EXPECT_EQ(First->get_header_value("Server"), "Echo");
  httplib::Headers Probe{{"X-Probe", "p"}};
  auto Second = Client.Get("/next", Probe);
  ASSERT_TRUE(Second);
  EXPECT_EQ(Second->body, "GET /next  0 p");
  // The port stays bound while the service serves; after Stop nothing answers on it.
  EXPECT_FALSE(IsPortFree(Echo.Port()));
  Echo.Service().Stop();
  EXPECT_EQ(Get(Echo.Port(), "/"), "no answer");
}

TEST(HttpService, NumbersTheConnectionsInTheOrderItAcceptsThem) {
  const auto ConnectionNumber = [](TServiceRequest& ARequest) {
    return TServiceAnswer{200, "text/plain", std::to_string(ARequest.Connection), {}};
  };
  THttpService Service(ConnectionNumber, TEchoService::Refusal, "127.0.0.1", 0);
  httplib::Client First("127.0.0.1", Service.Port());
  First.set_keep_alive(true);
  httplib::Client Second("127.0.0.1", Service.Port());
  Second.set_keep_alive(true);
  std::vector<std::string> Numbers;
  // Keep-alive holds each client on one connection, and First sends before Second, so the numbers
  // follow the order of acceptance, starting at 1.
  for (httplib::Client* Client : {&First, &First, &Second, &First, &Second}) {
    const auto Answer = Client->Get("/");
    Numbers.push_back(Answer ? Answer->body : "no answer");
  }
  EXPECT_EQ(Numbers, (std::vector<std::string>{"1", "1", "2", "1", "2"}));
}

TEST(HttpService, RefusesWhatItCannotServeWithTheProgramsAnswer) {
  THttpLimits Limits;
  Limits.MaxHeaderBytes = 4096;
  Limits.MaxBodyBytes = 1000;
  TEchoService Echo(Limits);
  struct TCase {
    const char* Name;
    std::string Request;
    int Status;
  };
  // Both exceed MaxHeaderBytes 4096: the first in the request line (414), the second in a header
  // field (431).
  const std::string LongTarget = "GET /" + std::string(5000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string LongHead = "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(5000, 'b') + "\r\n\r\n";
  // The chunk size 3e9 is hex for 1001, one byte over MaxBodyBytes, the same excess as the
  // declared-length case.
  for (const TCase& C : {
           TCase{"CR in the path", "GET /a\rb HTTP/1.1\r\nHost: x\r\n\r\n", 400},
           TCase{"LF in the path", "GET /a\nb HTTP/1.1\r\nHost: x\r\n\r\n", 400},
           TCase{"not HTTP", "HELLO\r\n\r\n", 400},
           TCase{"bad header line", "GET / HTTP/1.1\r\nno colon here\r\n\r\n", 400},
           TCase{"request line too long", LongTarget, 414},
           TCase{"head too large", LongHead, 431},
           // The declared length is refused before the body is sent at all.
           TCase{"declared body too large", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 1001\r\n\r\n", 413},
           TCase{"chunked body too large",
                 "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3e9\r\n" + std::string(1001, 'c') + "\r\n0\r\n\r\n",
                 413},
       }) {
    // A new connection for each case, since each refusal must close its connection.
    TRawConnection Connection(Echo.Port());
    ASSERT_TRUE(Connection.Send(C.Request)) << C.Name;
    const std::string Answer = Connection.ReadAnswer();
    EXPECT_EQ(AnswerStatus(Answer), C.Status) << C.Name << "\n" << Answer;
    EXPECT_EQ(AnswerBody(Answer), "{\"refused\":" + std::to_string(C.Status) + "}") << C.Name;
    EXPECT_NE(Answer.find("Server: Echo\r\n"), std::string::npos) << C.Name;
    EXPECT_NE(Answer.find("Connection: close\r\n"), std::string::npos) << C.Name;
    EXPECT_TRUE(Connection.ClosedByPeer(10s)) << C.Name;
  }
  // At the limit the body is taken, with or without a length.
  TRawConnection Connection(Echo.Port());
  // Exactly MaxBodyBytes is accepted, and the connection stays open for the next request; a POST
  // with no length has an empty body.
  Connection.Send("POST /at HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n" + std::string(1000, 'x'));
  EXPECT_EQ(AnswerBody(Connection.ReadAnswer()), "POST /at  1000 ");
  Connection.Send("POST /none HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(AnswerBody(Connection.ReadAnswer()), "POST /none  0 ");
}

TEST(HttpService, AnswersHeadWithoutBodyAndTheContinueAClientWaitsFor) {
  TEchoService Echo;
  httplib::Client Client("127.0.0.1", Echo.Port());
  auto Head = Client.Head("/h");
  ASSERT_TRUE(Head);
  EXPECT_EQ(Head->status, 200);
  EXPECT_EQ(Head->get_header_value("Content-Length"), "11");  // of "HEAD /h  0 "
  EXPECT_EQ(Head->body, "");

  TRawConnection Connection(Echo.Port());
  Connection.Send("POST /c HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nExpect: 100-continue\r\n\r\n");
  // The interim 100 Continue comes before any body is sent; only then does the client send the 3
  // bytes.
  EXPECT_EQ(Connection.ReadAnswer(), "HTTP/1.1 100 Continue\r\n\r\n");
  Connection.Send("abc");
  EXPECT_EQ(AnswerBody(Connection.ReadAnswer()), "POST /c  3 ");
}

TEST(HttpService, ATimedOutHeadClosesTheConnection) {
  THttpLimits Limits;
  Limits.HeaderTimeout = 1s;
  TEchoService Echo(Limits);
  TRawConnection Idle(Echo.Port());
  TRawConnection Slow(Echo.Port());
  // Idle sends nothing and Slow sends only a request line; the 1 s head timeout must close both,
  // and 10 s is only the test's limit.
  Slow.Send("GET / HTTP/1.1\r\n");
  EXPECT_TRUE(Idle.ClosedByPeer(10s));
  EXPECT_TRUE(Slow.ClosedByPeer(10s));
}

TEST(HttpService, SlowIdleAndBusyConnectionsLeaveOthersServed) {
  THttpLimits Limits;
  Limits.MaxWorkers = 8;
  TEchoService Echo(Limits);
  std::vector<std::unique_ptr<TRawConnection>> Hogs;
  // Three kinds of stalled connection: the first of each three sends 4 of 100 declared body bytes,
  // the next stops inside a header, and the third sends nothing.
  for (int I = 0; I < 300; ++I) {
    Hogs.push_back(std::make_unique<TRawConnection>(Echo.Port()));
    if (I % 3 == 0) Hogs.back()->Send("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\npart");
    if (I % 3 == 1) Hogs.back()->Send("GET / HTTP/1.1\r\nHost:");
  }
  // Handlers that wait hold workers, yet requests beyond them are still served.
  std::vector<std::future<std::string>> Waiting;
  // Six handlers are parked at the gate, out of eight workers; the 20 quick requests must still be
  // answered while they wait.
  for (int I = 0; I < 6; ++I) Waiting.push_back(std::async(std::launch::async, [&] { return Get(Echo.Port(), "/slow"); }));
  ASSERT_TRUE(Echo.WaitForSlow(6));
  for (int I = 0; I < 20; ++I) EXPECT_EQ(Get(Echo.Port(), "/quick"), "200 GET /quick  0 ");
  Echo.Open();
  for (auto& Answer : Waiting) EXPECT_EQ(Answer.get(), "200 GET /slow  0 ");
}

TEST(HttpService, RefusesWhenEveryWorkerIsBusyAndTheQueueFull) {
  THttpLimits Limits;
  Limits.MaxWorkers = 1;
  // One worker and no queue: once /slow holds the worker, the next request has nowhere to go and
  // gets the program's 503.
  Limits.MaxQueued = 0;
  TEchoService Echo(Limits);
  auto Held = std::async(std::launch::async, [&] { return Get(Echo.Port(), "/slow"); });
  ASSERT_TRUE(Echo.WaitForSlow(1));
  EXPECT_EQ(Get(Echo.Port(), "/quick"), "503 {\"refused\":503}");
  Echo.Open();
  EXPECT_EQ(Held.get(), "200 GET /slow  0 ");
}

TEST(HttpService, AnswersAHandlerFailureWithTheProgramsAnswer) {
  TEchoService Echo;
  // A throwing handler is answered as a 500 through Refusal, and the service keeps serving
  // afterwards.
  EXPECT_EQ(Get(Echo.Port(), "/raise"), "500 {\"refused\":500}");
  EXPECT_EQ(Get(Echo.Port(), "/after"), "200 GET /after  0 ");
}

TEST(HttpService, StopAnswersRequestsInFlightAndClosesIdleConnections) {
  TEchoService Echo;
  TRawConnection Idle(Echo.Port());
  TRawConnection Busy(Echo.Port());
  Busy.Send("GET /slow HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(Echo.WaitForSlow(1));
  // Stop runs on its own thread so the test can check the idle connection and open the gate while
  // Stop is under way; Stopped.get() then waits for Stop to finish.
  auto Stopped = std::async(std::launch::async, [&] { Echo.Service().Stop(10s); });
  EXPECT_TRUE(Idle.ClosedByPeer(10s));
  Echo.Open();
  const std::string Answer = Busy.ReadAnswer();
  EXPECT_EQ(AnswerBody(Answer), "GET /slow  0 ") << Answer;
  // The answer given during Stop closes its connection.
  EXPECT_NE(Answer.find("Connection: close\r\n"), std::string::npos);
  Stopped.get();
}

TEST(HttpService, ServesHttpsToAClientThatTrustsItsCertificateAndToNoOtherClient) {
  TTempDir Dir;
  const TTestCertificate Server = MakeSelfSignedCertificate(Dir.Path(), "server");
  const TTestCertificate Other = MakeSelfSignedCertificate(Dir.Path(), "other");
  THttpLimits Limits;
  Limits.MaxBodyBytes = 1000;
  // The service gets the server certificate and key; MaxBodyBytes 1000 lets the service itself
  // refuse the 5000-byte POST over TLS.
  TEchoService Echo(Limits, {Server.CertificateFile, Server.KeyFile});
  const std::string Https = "https://127.0.0.1:" + std::to_string(Echo.Port());
  struct TCase {
    const char* Name;
    std::string Url;
    std::filesystem::path CaFile;
    std::string Body;      // a POST when not empty
    std::string Expected;  // status and body, or "no answer"
  };
  for (const TCase& Case : {
           TCase{"trusted GET", Https + "/a?x=1", Server.CertificateFile, "", "200 GET /a x=1 0 "},
           TCase{"trusted POST", Https + "/p", Server.CertificateFile, "12345", "200 POST /p  5 "},
           TCase{"body refused by the server itself", Https + "/big", Server.CertificateFile, std::string(5000, 'b'),
                 "413 {\"refused\":413}"},
           TCase{"another certificate trusted", Https + "/a", Other.CertificateFile, "", "no answer"},
           TCase{"only the system's certificates trusted", Https + "/a", "", "", "no answer"},
           TCase{"plain HTTP", "http://127.0.0.1:" + std::to_string(Echo.Port()) + "/a", "", "", "no answer"},
           TCase{"still served afterwards", Https + "/after", Server.CertificateFile, "", "200 GET /after  0 "},
       }) {
    SCOPED_TRACE(Case.Name);
    THttpRequest Request;
    Request.Method = Case.Body.empty() ? "GET" : "POST";
    Request.Url = Case.Url;
    Request.Body = Case.Body;
    Request.CaFile = Case.CaFile.string();
    Request.TimeoutMs = 10000;
    // Transport errors, including a failed handshake, are caught and leave "no answer"; the last
    // case shows that the earlier failed handshakes left the service serving.
    std::string Answer = "no answer";
    try {
      const THttpResponse Response = HttpPerform(Request);
      Answer = std::to_string(Response.Status) + " " + Response.Body;
    } catch (const EHttpTransportError&) {
    }
    EXPECT_EQ(Answer, Case.Expected);
  }
}

TEST(HttpService, AHandshakeNeverStartedClosesTheConnectionAfterTheHeadTimeOut) {
  TTempDir Dir;
  const TTestCertificate Server = MakeSelfSignedCertificate(Dir.Path(), "server");
  THttpLimits Limits;
  Limits.HeaderTimeout = 1s;
  TEchoService Echo(Limits, {Server.CertificateFile, Server.KeyFile});
  // A plain TCP connection that never starts a handshake must be closed by the 1 s head timeout.
  TRawConnection Silent(Echo.Port());
  EXPECT_TRUE(Silent.ClosedByPeer(10s));
}

TEST(HttpService, RefusesToStartWithoutAUsableCertificateAndKey) {
  TTempDir Dir;
  const TTestCertificate Server = MakeSelfSignedCertificate(Dir.Path(), "server");
  const TTestCertificate Other = MakeSelfSignedCertificate(Dir.Path(), "other");
  // Four unusable pairs: a missing certificate, a missing key, the key file used as the
  // certificate, and a key that belongs to another certificate. Each must make the constructor
  // raise EFatalStartup.
  for (const THttpTls& Tls : {THttpTls{Dir.Path() / "missing.crt", Server.KeyFile},
                              THttpTls{Server.CertificateFile, Dir.Path() / "missing.key"},
                              THttpTls{Server.KeyFile, Server.KeyFile},
                              THttpTls{Server.CertificateFile, Other.KeyFile}}) {
    SCOPED_TRACE(Tls.CertificateFile.filename().string() + " " + Tls.KeyFile.filename().string());
    EXPECT_THROW(THttpService([](TServiceRequest&) { return TServiceAnswer{}; }, TEchoService::Refusal, "127.0.0.1", 0, {},
                              Tls),
                 EFatalStartup);
  }
}
