#include "common/service/HttpService.h"

#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "common/Errors.h"
#include "common/ParamList.h"
#include "common/service/WorkerPool.h"

namespace common {

namespace net = boost::asio;
namespace ssl = net::ssl;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using boost::system::error_code;
using TTlsStream = beast::ssl_stream<beast::tcp_stream>;

namespace {

// After a body this large the heap is trimmed, so that a burst of large requests does not keep
// its memory once answered.
constexpr std::uint64_t kTrimAfterBodyBytes = 1024 * 1024;
// The unread rest of a refused request is read and dropped for up to this long, so that the
// client reads the refusal instead of a reset connection.
constexpr auto kDrainTime = std::chrono::seconds(5);
constexpr std::size_t kDrainChunk = 16 * 1024;
// When the process runs out of file descriptors, accepting pauses this long.
constexpr auto kAcceptRetry = std::chrono::milliseconds(100);

// What the server keeps of a connection, whatever it speaks.
class TSessionBase {
public:
  virtual ~TSessionBase() = default;
  virtual void Start() = 0;
  // On the I/O thread: a connection waiting for a request is closed, one being served is left.
  virtual void CloseIfIdle() = 0;
};

std::string_view View(beast::string_view AText) { return {AText.data(), AText.size()}; }

}  // namespace

class THttpService::TImpl {
public:
  TImpl(THttpHandler AHandler, THttpRefusalAnswer ARefusalAnswer, THttpLimits ALimits, const THttpTls& ATls)
      : Handler(std::move(AHandler)),
        RefusalAnswer(std::move(ARefusalAnswer)),
        Limits(ALimits),
        Tls(TlsContext(ATls)),
        Workers(ALimits.MaxWorkers, ALimits.MaxQueued) {}

  void Listen(const std::string& AHost, int APort);
  void Stop(std::chrono::milliseconds AGrace);

  void Register(const std::shared_ptr<TSessionBase>& ASession);
  void Unregister(TSessionBase* ASession);
  void ChangeBusy(int ADelta);

  const THttpHandler Handler;
  const THttpRefusalAnswer RefusalAnswer;
  const THttpLimits Limits;
  // Empty for plain HTTP; outlives the connections that use it (they end with the I/O context).
  const std::unique_ptr<ssl::context> Tls;
  std::atomic<bool> Stopping{false};
  int Port = 0;

private:
  static std::unique_ptr<ssl::context> TlsContext(const THttpTls& ATls);
  std::shared_ptr<TSessionBase> NewSession(tcp::socket ASocket);
  void Accept();
  void CloseIdleSessions();

  // Sessions end when the I/O context is destroyed, so what they unregister from is declared
  // (and destroyed) around it: the registry before, the worker pool after.
  std::mutex FSessionsLock;
  std::condition_variable FBusyChanged;
  std::unordered_map<TSessionBase*, std::weak_ptr<TSessionBase>> FSessions;
  std::size_t FBusy = 0;
  std::uint64_t FAccepted = 0;  // connections accepted so far; only the I/O thread counts

public:
  net::io_context Io{1};

private:
  // Keeps the I/O thread running while no connection has an operation pending (every one of them
  // waiting for its handler) until Stop().
  net::executor_work_guard<net::io_context::executor_type> FKeepRunning = net::make_work_guard(Io);

  tcp::acceptor FAcceptor{Io};
  net::steady_timer FAcceptRetry{Io};
  std::thread FIoThread;

public:
  // Goes first: its threads finish their handlers while the I/O context they post answers to
  // still exists.
  TWorkerPool Workers;
};

namespace {

// One connection: reads requests one after another, hands each to a worker and writes its answer.
// TStream is a beast::tcp_stream (plain HTTP) or a TTlsStream over one (HTTPS).
template <class TStream>
class TSession : public TSessionBase, public std::enable_shared_from_this<TSession<TStream>> {
public:
  static constexpr bool kTls = std::is_same_v<TStream, TTlsStream>;

  // AStreamArgs: what the stream is made of (the accepted socket, and the TLS context).
  template <class... TStreamArgs>
  TSession(THttpService::TImpl& AService, std::uint64_t ANumber, TStreamArgs&&... AStreamArgs)
      : FService(AService), FNumber(ANumber), FStream(std::forward<TStreamArgs>(AStreamArgs)...) {}
  ~TSession() override {
    if (FBusy) FService.ChangeBusy(-1);
    FService.Unregister(this);
  }

  void Start() override {
    if constexpr (kTls) {
      FWaitingForHead = true;  // a connection still in its handshake counts as idle
      Lowest().expires_after(FService.Limits.HeaderTimeout);
      FStream.async_handshake(ssl::stream_base::server, [Self = Me()](error_code AError) {
        Self->FWaitingForHead = false;
        if (AError) return Self->Close();
        Self->ReadHead();
      });
    } else {
      ReadHead();
    }
  }
  void CloseIfIdle() override {
    if (FWaitingForHead) Close();
  }

private:
  std::shared_ptr<TSession> Me() { return this->shared_from_this(); }
  beast::tcp_stream& Lowest() { return beast::get_lowest_layer(FStream); }

  void ReadHead() {
    if (FService.Stopping) return Close();
    FParser.emplace();
    FParser->header_limit(static_cast<std::uint32_t>(FService.Limits.MaxHeaderBytes));
    FParser->body_limit(FService.Limits.MaxBodyBytes);
    FWaitingForHead = true;
    Lowest().expires_after(FService.Limits.HeaderTimeout);
    http::async_read_header(FStream, FBuffer, *FParser,
                            [Self = Me()](error_code AError, std::size_t) { Self->OnHead(AError); });
  }

  void OnHead(error_code AError) {
    FWaitingForHead = false;
    if (AError) return OnReadError(AError);
    const auto& Head = FParser->get();
    FVersion = Head.version();
    FHeadOnly = Head.method() == http::verb::head;
    if (!FParser->is_done() && SameTextAscii(View(Head[http::field::expect]), "100-continue")) return SendContinue();
    ReadBody();
  }

  // The client waits for this before it sends the body; a refusal would have gone instead.
  void SendContinue() {
    auto Continue = std::make_shared<http::response<http::empty_body>>(http::status::continue_, FVersion);
    Lowest().expires_after(FService.Limits.WriteTimeout);
    http::async_write(FStream, *Continue, [Self = Me(), Continue](error_code AError, std::size_t) {
      if (AError) return Self->Close();
      Self->ReadBody();
    });
  }

  void ReadBody() {
    if (FParser->is_done()) return Dispatch();
    Lowest().expires_after(FService.Limits.BodyTimeout);
    http::async_read(FStream, FBuffer, *FParser, [Self = Me()](error_code AError, std::size_t) {
      if (AError) return Self->OnReadError(AError);
      Self->Dispatch();
    });
  }

  void OnReadError(error_code AError) {
    if (AError == http::error::body_limit) return Refuse(THttpRefusal::hrBodyTooLarge);
    if (AError == http::error::header_limit)
      return Refuse(RequestLineComplete() ? THttpRefusal::hrHeadersTooLarge : THttpRefusal::hrTargetTooLong);
    const bool Malformed = AError.category() == http::make_error_code(http::error::bad_target).category() &&
                           AError != http::error::end_of_stream && AError != http::error::partial_message;
    if (Malformed) return Refuse(THttpRefusal::hrBadRequest);
    Close();  // closed by the client, reset, or out of time
  }

  // The parser keeps an unfinished head in the buffer whole.
  bool RequestLineComplete() const {
    const auto Data = FBuffer.cdata();
    const std::string_view Head(static_cast<const char*>(Data.data()), Data.size());
    return Head.find("\r\n") != std::string_view::npos;
  }

  void Dispatch() {
    auto& Message = FParser->get();
    TServiceRequest Request;
    Request.Method = View(Message.method_string());
    Request.Target = View(Message.target());
    for (const auto& Field : Message) Request.Headers.emplace_back(View(Field.name_string()), View(Field.value()));
    Request.Body = std::move(Message.body());
    Request.Connection = FNumber;
    FBodySize = Request.Body.size();
    const bool KeepAlive = Message.keep_alive();
    FParser.reset();
    SetBusy(true);
    Lowest().expires_never();
    auto Work = [Self = Me(), Request = std::move(Request), KeepAlive]() mutable {
      TServiceAnswer Answer;
      try {
        Answer = Self->FService.Handler(Request);
      } catch (...) {
        Answer = Self->FService.RefusalAnswer(THttpRefusal::hrHandlerFailed);
      }
      Request = {};  // the body goes before the answer waits for the I/O thread
      net::post(Self->FService.Io, [Self, Answer = std::move(Answer), KeepAlive]() mutable {
        Self->Write(std::move(Answer), KeepAlive);
      });
    };
    if (!FService.Workers.Submit(std::move(Work))) Refuse(THttpRefusal::hrOverloaded);
  }

  void Refuse(THttpRefusal ARefusal) {
    FRefused = true;
    if (!FBusy) SetBusy(true);
    Write(FService.RefusalAnswer(ARefusal), false);
  }

  void Write(TServiceAnswer AAnswer, bool AKeepAlive) {
    const bool KeepAlive = AKeepAlive && !FService.Stopping;
    auto Response = std::make_shared<http::response<http::string_body>>();
    Response->result(static_cast<unsigned>(AAnswer.Status));
    Response->version(FVersion);
    for (const auto& [Name, Value] : AAnswer.Headers) Response->insert(Name, Value);
    if (!AAnswer.ContentType.empty()) Response->set(http::field::content_type, AAnswer.ContentType);
    Response->keep_alive(KeepAlive);
    if (FHeadOnly) {
      Response->content_length(AAnswer.Body.size());
    } else {
      Response->body() = std::move(AAnswer.Body);
      Response->prepare_payload();
    }
    Lowest().expires_after(FService.Limits.WriteTimeout);
    http::async_write(FStream, *Response,
                      [Self = Me(), Response, KeepAlive](error_code AError, std::size_t) {
                        Self->OnWritten(AError, KeepAlive);
                      });
  }

  void OnWritten(error_code AError, bool AKeepAlive) {
    SetBusy(false);
    if (FBodySize >= kTrimAfterBodyBytes) malloc_trim(0);
    FBodySize = 0;
    if (AError) return Close();
    if (FRefused) return DrainAndClose();
    if (!AKeepAlive) return Close();
    ReadHead();
  }

  void DrainAndClose() {
    error_code Ignored;
    Lowest().socket().shutdown(tcp::socket::shutdown_send, Ignored);
    FDrain.resize(kDrainChunk);
    Lowest().expires_after(kDrainTime);
    Drain();
  }

  void Drain() {
    FStream.async_read_some(net::buffer(FDrain), [Self = Me()](error_code AError, std::size_t) {
      if (AError) return Self->Close();
      Self->Drain();
    });
  }

  void Close() {
    error_code Ignored;
    Lowest().socket().shutdown(tcp::socket::shutdown_both, Ignored);
    Lowest().close();
  }

  void SetBusy(bool ABusy) {
    FBusy = ABusy;
    FService.ChangeBusy(ABusy ? 1 : -1);
  }

  THttpService::TImpl& FService;
  const std::uint64_t FNumber;
  TStream FStream;
  beast::flat_buffer FBuffer;
  std::optional<http::request_parser<http::string_body>> FParser;
  std::vector<char> FDrain;
  unsigned FVersion = 11;
  bool FHeadOnly = false;
  bool FWaitingForHead = false;
  bool FBusy = false;
  bool FRefused = false;
  std::uint64_t FBodySize = 0;
};

}  // namespace

void THttpService::TImpl::Listen(const std::string& AHost, int APort) {
  const std::string Address = AHost + ":" + std::to_string(APort);
  error_code Error;
  const tcp::endpoint Endpoint(net::ip::make_address(AHost, Error), static_cast<unsigned short>(APort));
  if (!Error) FAcceptor.open(Endpoint.protocol(), Error);
  // A restarted program takes its port at once; a second listener still cannot share it.
  if (!Error) FAcceptor.set_option(net::socket_base::reuse_address(true), Error);
  if (!Error) FAcceptor.bind(Endpoint, Error);
  if (!Error) FAcceptor.listen(Limits.Backlog, Error);
  if (Error) throw EFatalStartup("cannot listen on " + Address + ": " + Error.message());
  Port = FAcceptor.local_endpoint().port();
  Accept();
  FIoThread = std::thread([this] { Io.run(); });
}

void THttpService::TImpl::Accept() {
  FAcceptor.async_accept([this](error_code AError, tcp::socket ASocket) {
    if (Stopping || !FAcceptor.is_open()) return;
    if (AError) {
      FAcceptRetry.expires_after(kAcceptRetry);
      FAcceptRetry.async_wait([this](error_code AWaitError) {
        if (!AWaitError) Accept();
      });
      return;
    }
    bool Full;
    {
      std::lock_guard Guard(FSessionsLock);
      Full = FSessions.size() >= Limits.MaxConnections;
    }
    if (!Full) {
      error_code Ignored;
      ASocket.set_option(tcp::no_delay(true), Ignored);  // answers go out whole, without waiting for an ACK
      const std::shared_ptr<TSessionBase> Session = NewSession(std::move(ASocket));
      Register(Session);
      Session->Start();
    }
    Accept();
  });
}

std::unique_ptr<ssl::context> THttpService::TImpl::TlsContext(const THttpTls& ATls) {
  if (ATls.CertificateFile.empty()) return nullptr;
  auto Context = std::make_unique<ssl::context>(ssl::context::tls_server);
  Context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                       ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
  error_code Error;
  Context->use_certificate_chain_file(ATls.CertificateFile.string(), Error);
  if (Error) throw EFatalStartup("cannot load the certificate " + ATls.CertificateFile.string() + ": " + Error.message());
  Context->use_private_key_file(ATls.KeyFile.string(), ssl::context::pem, Error);
  if (Error) throw EFatalStartup("cannot load the private key " + ATls.KeyFile.string() + ": " + Error.message());
  return Context;
}

std::shared_ptr<TSessionBase> THttpService::TImpl::NewSession(tcp::socket ASocket) {
  const std::uint64_t Number = ++FAccepted;
  if (Tls) return std::make_shared<TSession<TTlsStream>>(*this, Number, std::move(ASocket), *Tls);
  return std::make_shared<TSession<beast::tcp_stream>>(*this, Number, std::move(ASocket));
}

void THttpService::TImpl::Register(const std::shared_ptr<TSessionBase>& ASession) {
  std::lock_guard Guard(FSessionsLock);
  FSessions.emplace(ASession.get(), ASession);
}

void THttpService::TImpl::Unregister(TSessionBase* ASession) {
  std::lock_guard Guard(FSessionsLock);
  FSessions.erase(ASession);
}

void THttpService::TImpl::ChangeBusy(int ADelta) {
  {
    std::lock_guard Guard(FSessionsLock);
    FBusy += ADelta;
  }
  FBusyChanged.notify_all();
}

void THttpService::TImpl::CloseIdleSessions() {
  std::vector<std::shared_ptr<TSessionBase>> Open;
  {
    std::lock_guard Guard(FSessionsLock);
    for (const auto& [Key, Session] : FSessions)
      if (auto Alive = Session.lock()) Open.push_back(std::move(Alive));
  }
  for (const auto& Session : Open) Session->CloseIfIdle();
}

void THttpService::TImpl::Stop(std::chrono::milliseconds AGrace) {
  if (!FIoThread.joinable()) return;
  Stopping = true;
  net::post(Io, [this] {
    error_code Ignored;
    FAcceptor.close(Ignored);
    FAcceptRetry.cancel();
    CloseIdleSessions();
  });
  {
    std::unique_lock Guard(FSessionsLock);
    FBusyChanged.wait_for(Guard, AGrace, [this] { return FBusy == 0; });
  }
  Io.stop();
  FIoThread.join();
}

THttpService::THttpService(THttpHandler AHandler, THttpRefusalAnswer ARefusalAnswer, const std::string& AHost,
                           int APort, THttpLimits ALimits, const THttpTls& ATls)
    : FImpl(std::make_unique<TImpl>(std::move(AHandler), std::move(ARefusalAnswer), ALimits, ATls)) {
  FImpl->Listen(AHost, APort);
}

THttpService::~THttpService() { Stop(); }

void THttpService::Stop(std::chrono::milliseconds AGrace) { FImpl->Stop(AGrace); }

int THttpService::Port() const { return FImpl->Port; }

bool IsPortFree(int APort) {
  const int Probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (Probe < 0) return false;
  const int Yes = 1;
  ::setsockopt(Probe, SOL_SOCKET, SO_REUSEADDR, &Yes, sizeof Yes);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_port = htons(static_cast<uint16_t>(APort));
  Address.sin_addr.s_addr = htonl(INADDR_ANY);
  const bool Free = ::bind(Probe, reinterpret_cast<sockaddr*>(&Address), sizeof Address) == 0 && ::listen(Probe, 1) == 0;
  ::close(Probe);
  return Free;
}

}  // namespace common
