/*
 * Runs the simulated terminal on a thread of its own. The constructor opens a pseudo-terminal or a
 * loopback listener and starts Serve, which on TCP accepts one connection at a time and gives each
 * to ServeLine. ServeLine reads bytes until STX or DC2 starts a request frame. ReceiveRequest then
 * reads the length, body and check byte, records the request, calls the callback and runs the next
 * scripted exchange, whose answer frames SendAnswer sends and repeats after NAKs. The pipe FStop
 * wakes every poll: closing its write end makes reads and sleeps raise TLineEnd, which unwinds to
 * Serve. Requests, counters and the hang-up flag live under FLock, and Notify wakes waiters on
 * FChanged.
 */
#include "tools/norvel-sim/NorvelSimulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "termbridge/link/Frame.h"
#include "termbridge/link/LinkError.h"
#include "tools/norvel-sim/NorvelAnswers.h"

namespace norvelsim {
namespace {

using namespace termbridge;

// Sendings of an answer frame, counted on top of the sendings with a bad check byte.
constexpr int kSendAttempts = 3;

// The line went away, or the simulator stops.
struct TLineEnd {};

// Reads errno, so it must be called straight after the failing call.
[[noreturn]] void Fail(const std::string& AWhat) { throw std::runtime_error(AWhat + ": " + std::strerror(errno)); }

// Resets to -1, so HangUp and the destructor may both close the same handle without closing it
// twice.
void CloseHandle(int& AHandle) {
  if (AHandle >= 0) ::close(AHandle);
  AHandle = -1;
}

}  // namespace

// A throwing constructor gets no destructor call, so the catch closes what was opened before
// rethrowing. The thread starts last, so no path through the catch has a thread to join.
TNorvelSimulator::TNorvelSimulator(const TNorvelOptions& AOptions, std::function<void(const TRequest&)> AOnRequest)
    : FOnRequest(std::move(AOnRequest)), FOptions(AOptions) {
  try {
    // The thread polls the read end; the destructor closes the write end to stop it.
    if (::pipe2(FStop.data(), O_CLOEXEC) != 0) Fail("pipe");
    if (FOptions.FTcp)
      OpenListener(FOptions.FTcpPort);
    else
      OpenPseudoTerminal(FOptions.FLink);
    FThread = std::thread([this] { Serve(); });
  } catch (...) {
    HangUp();
    for (int& Handle : FStop) CloseHandle(Handle);
    throw;
  }
}

// Closing the write end makes the read end readable, so every poll returns and the thread unwinds.
// The join comes before HangUp so the thread no longer uses the handles being closed.
TNorvelSimulator::~TNorvelSimulator() {
  CloseHandle(FStop[1]);
  FThread.join();
  HangUp();
  CloseHandle(FStop[0]);
}

void TNorvelSimulator::OpenPseudoTerminal(const std::filesystem::path& ALink) {
  char Name[256] = {};
  if (::openpty(&FLine, &FHeldPort, Name, nullptr, nullptr) != 0) Fail("openpty");
  // Raw mode on the port end passes the bytes unchanged, with no echo or line editing.
  termios Settings{};
  if (::tcgetattr(FHeldPort, &Settings) != 0) Fail("tcgetattr");
  ::cfmakeraw(&Settings);
  if (::tcsetattr(FHeldPort, TCSANOW, &Settings) != 0) Fail("tcsetattr");
  for (int Handle : {FLine, FHeldPort}) ::fcntl(Handle, F_SETFD, FD_CLOEXEC);
  FPortPath = Name;
  if (!ALink.empty()) {
    // Anything already at ALink is replaced by the new link.
    std::filesystem::remove(ALink);
    std::filesystem::create_symlink(FPortPath, ALink);
    FPortPath = ALink.string();
  }
}

void TNorvelSimulator::OpenListener(std::uint16_t APort) {
  FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (FListener < 0) Fail("socket");
  const int Reuse = 1;
  ::setsockopt(FListener, SOL_SOCKET, SO_REUSEADDR, &Reuse, sizeof Reuse);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_port = htons(APort);
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t Size = sizeof Address;
  if (::bind(FListener, reinterpret_cast<sockaddr*>(&Address), Size) != 0) Fail("bind");
  if (::listen(FListener, 4) != 0) Fail("listen");
  if (::getsockname(FListener, reinterpret_cast<sockaddr*>(&Address), &Size) != 0) Fail("getsockname");
  FTcpPort = ntohs(Address.sin_port);
  FPortPath = "127.0.0.1:" + std::to_string(FTcpPort);
}

void TNorvelSimulator::Serve() {
  // A pseudo-terminal has one line for the simulator's life; TCP serves connections one after
  // another, with up to 4 waiting in the backlog.
  if (!FOptions.FTcp) {
    ServeLine();
    return;
  }
  for (;;) {
    std::array<pollfd, 2> Wait{{{FStop[0], POLLIN, 0}, {FListener, POLLIN, 0}}};
    // A poll error other than EINTR ends the service; after EINTR the revents are still zero, so
    // the loop polls again.
    if (::poll(Wait.data(), Wait.size(), -1) < 0 && errno != EINTR) return;
    if (Wait[0].revents != 0) return;
    if (Wait[1].revents == 0) continue;
    FLine = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
    if (FLine < 0) continue;
    const bool Continue = ServeLine();
    CloseHandle(FLine);
    // A connection that merely closed leads to the next accept; a hang-up ends the service.
    if (!Continue) return;
  }
}

bool TNorvelSimulator::ServeLine() {
  try {
    for (;;) {
      // A timeout yields nothing, which matches neither test, so the loop just reads again. Bytes
      // other than EOT, STX and DC2 are ignored.
      const std::optional<std::uint8_t> Byte = ReadByte(std::chrono::hours(24));
      if (Byte == kEot) Notify([this] { ++FEots; });
      if (Byte == kStx || Byte == kDc2) ReceiveRequest();
    }
  } catch (const TLineEnd&) {
    // Returns false only after a hang-up. On a stop it returns true, and Serve's next poll sees
    // FStop and returns.
    return !HungUp();
  }
}

std::optional<std::uint8_t> TNorvelSimulator::ReadByte(std::chrono::milliseconds AWait) {
  // A byte that SendAnswer read ahead is handed out first, without waiting.
  if (const std::optional<std::uint8_t> Pending = std::exchange(FPending, std::nullopt)) return Pending;
  for (;;) {
    std::array<pollfd, 2> Wait{{{FStop[0], POLLIN, 0}, {FLine, POLLIN, 0}}};
    const int Ready = ::poll(Wait.data(), Wait.size(), static_cast<int>(AWait.count()));
    if (Ready < 0 && errno == EINTR) continue;
    // FStop becomes readable once the destructor closes its write end; that, or a poll error, ends
    // the line.
    if (Ready < 0 || Wait[0].revents != 0) throw TLineEnd{};
    if (Ready == 0) return std::nullopt;
    std::uint8_t Byte = 0;
    const ssize_t Count = ::read(FLine, &Byte, 1);
    if (Count == 1) return Byte;
    if (Count < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    // End of file (zero bytes) or any other read error ends the line.
    throw TLineEnd{};
  }
}

void TNorvelSimulator::Write(std::string_view ABytes) {
  while (!ABytes.empty()) {
    // MSG_NOSIGNAL turns a closed TCP peer into an error instead of SIGPIPE. On a pseudo-terminal
    // send fails with ENOTSOCK, and write is used instead.
    const ssize_t Count = ::send(FLine, ABytes.data(), ABytes.size(), MSG_NOSIGNAL);
    const ssize_t Written = Count < 0 && errno == ENOTSOCK ? ::write(FLine, ABytes.data(), ABytes.size()) : Count;
    if (Written <= 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      throw TLineEnd{};
    }
    ABytes.remove_prefix(static_cast<std::size_t>(Written));
  }
}

void TNorvelSimulator::ReceiveRequest() {
  const std::chrono::milliseconds Wait{FOptions.FInterByteWait};
  std::string Frame;
  // The length and the body; a pause beyond the inter-byte wait drops the frame.
  for (std::size_t Need = 2; Frame.size() < Need;) {
    const std::optional<std::uint8_t> Byte = ReadByte(Wait);
    // A timed-out frame is dropped without a NAK and is not recorded.
    if (!Byte) return;
    Frame += static_cast<char>(*Byte);
    if (Frame.size() == 2) Need = 2 + ((static_cast<std::size_t>(static_cast<std::uint8_t>(Frame[0])) << 8) | static_cast<std::uint8_t>(Frame[1])) + 1;
  }
  TRequest Request{Frame.substr(2, Frame.size() - 3), std::nullopt};
  // A bad check byte gets a NAK and the frame is not recorded; the driver's resend starts a new
  // frame in ServeLine.
  if (static_cast<std::uint8_t>(Frame.back()) != CheckByte(Request.FBody)) {
    Write(std::string(1, static_cast<char>(kNak)));
    return;
  }
  // A body that does not decode is still recorded, with no message, and still answered.
  try {
    TlvMessage Message(kToTerminal);
    Message.Decode(Request.FBody);
    Request.FMessage = std::move(Message);
  } catch (const ELinkError&) {
  }
  {
    std::lock_guard Guard(FLock);
    // Recorded before the callback and the exchange, so Requests() shows it while it is being
    // answered.
    FRequests.push_back(Request);
  }
  if (FOnRequest) FOnRequest(Request);
  RunExchange(FScript.Next(), Request);
  // Counted only when RunExchange returns, including after silence, EOT or no-ack; a hang-up
  // throws past it.
  Notify([this] { ++FAnswered; });
}

void TNorvelSimulator::RunExchange(const TExchange& AExchange, const TRequest& ARequest) {
  for (int Nak = 0; Nak < AExchange.FNaks; ++Nak) {
    Write(std::string(1, static_cast<char>(kNak)));
    // The driver sends the frame again; it is taken as the same request.
    for (std::optional<std::uint8_t> Byte; (Byte = ReadByte(std::chrono::milliseconds(FOptions.FAckWait))) != kStx;)
      if (!Byte) return;
    ReadByte(std::chrono::milliseconds(FOptions.FInterByteWait));
    ReadByte(std::chrono::milliseconds(FOptions.FInterByteWait));
    for (std::size_t Rest = ARequest.FBody.size() + 1; Rest > 0; --Rest) ReadByte(std::chrono::milliseconds(FOptions.FInterByteWait));
  }
  // With no-ack nothing is sent, and the driver is left to time out.
  if (AExchange.FAnswer == TFrameAnswer::faNone) return;
  if (AExchange.FAnswer == TFrameAnswer::faEot) {
    Write(std::string(1, static_cast<char>(kEot)));
    return;
  }
  Write(std::string(1, static_cast<char>(kAck)));
  // An undecodable request gets an empty message in its place, so DefaultAnswer always has a
  // request to answer.
  const TlvMessage NoRequest(kToTerminal);
  const TlvMessage& Request = ARequest.FMessage ? *ARequest.FMessage : NoRequest;
  for (const TAnswerStep& Step : AExchange.FSteps) {
    // The delay comes before every kind of step, silence and hangup included.
    Sleep(Step.FDelay);
    switch (Step.FKind) {
      case TStepKind::skMessage:
        SendAnswer(Step, Step.FMessage ? *Step.FMessage : DefaultAnswer(Request, Step.FDecline));
        break;
      case TStepKind::skGarbage:
        Write(Step.FGarbage);
        break;
      case TStepKind::skSilence:
        return;
      case TStepKind::skHangUp:
        HangUp();
        // TLineEnd unwinds to ServeLine, which sees HungUp and returns false, ending the service.
        throw TLineEnd{};
    }
  }
}

void TNorvelSimulator::SendAnswer(const TAnswerStep& AStep, const TlvMessage& AMessage) {
  const std::string Good = EncodeFrame(AMessage.Encode());
  std::string Bad = Good;
  // XOR with a nonzero value always changes the check byte.
  Bad.back() ^= 0x5A;
  std::string First = AStep.FBadChecks > 0 ? Bad : Good;
  if (AStep.FAnnouncedLength) {
    // Only the first sending announces the false length in bytes 1 and 2; repeats carry the true
    // frame.
    First[1] = static_cast<char>(*AStep.FAnnouncedLength >> 8);
    First[2] = static_cast<char>(*AStep.FAnnouncedLength & 0xFF);
  }
  SendFrame(First, AStep);
  // Repeats use Write, so the pause applies to the first sending only. With FBadChecks 0 there are
  // at most 3 sendings. With FBadChecks 2 the sendings are bad, bad, good, good, good. Anything
  // but a NAK ends it: an ACK, a timeout, an EOT or a new frame.
  for (int Sent = 1, Attempt = 1; Attempt < kSendAttempts + AStep.FBadChecks; ++Attempt, ++Sent) {
    const std::optional<std::uint8_t> Answer = ReadByte(std::chrono::milliseconds(FOptions.FAckWait));
    if (Answer == kEot) Notify([this] { ++FEots; });
    // The driver purges its line before it sends, which on a pseudo-terminal can take our ACK
    // away; a new frame tells that it took the answer.
    if (Answer == kStx || Answer == kDc2) FPending = Answer;
    if (Answer != kNak) return;
    Write(Sent < AStep.FBadChecks ? Bad : Good);
  }
}

void TNorvelSimulator::SendFrame(const std::string& AFrame, const TAnswerStep& AStep) {
  // An offset at or past the frame's end means no pause.
  if (!AStep.FPauseAt || *AStep.FPauseAt >= AFrame.size()) {
    Write(AFrame);
    return;
  }
  Write(std::string_view(AFrame).substr(0, *AStep.FPauseAt));
  Sleep(AStep.FPause);
  Write(std::string_view(AFrame).substr(*AStep.FPauseAt));
}

void TNorvelSimulator::Sleep(std::chrono::milliseconds ATime) {
  if (ATime.count() == 0) return;
  pollfd Wait{FStop[0], POLLIN, 0};
  // Waiting on FStop lets a stop cut a long delay short. Anything but a timeout (a stop, an error,
  // EINTR) ends the line.
  if (::poll(&Wait, 1, static_cast<int>(ATime.count())) != 0) throw TLineEnd{};
}

// As an unplugged device: its node goes first, and whoever sees the line fail finds the
// simulator hung up already.
void TNorvelSimulator::HangUp() {
  // The flag is set only when a line was open, so a later HangUp, as in the destructor, sets it
  // only if a handle was still open.
  const bool WasOpen = FLine >= 0 || FHeldPort >= 0;
  if (!FOptions.FLink.empty()) {
    std::error_code Ignored;
    std::filesystem::remove(FOptions.FLink, Ignored);
  }
  if (WasOpen) Notify([this] { FHungUp = true; });
  CloseHandle(FLine);
  CloseHandle(FHeldPort);
  // The listener is closed too, so no further TCP connection is accepted.
  CloseHandle(FListener);
}

// The change is made under FLock, and waiters are woken after the lock is released.
void TNorvelSimulator::Notify(const std::function<void()>& AChange) {
  {
    std::lock_guard Guard(FLock);
    AChange();
  }
  FChanged.notify_all();
}

std::vector<TRequest> TNorvelSimulator::Requests() const {
  std::lock_guard Guard(FLock);
  return FRequests;
}

std::size_t TNorvelSimulator::EotCount() const {
  std::lock_guard Guard(FLock);
  return FEots;
}

std::size_t TNorvelSimulator::Answered() const {
  std::lock_guard Guard(FLock);
  return FAnswered;
}

bool TNorvelSimulator::HungUp() const {
  std::lock_guard Guard(FLock);
  return FHungUp;
}

bool TNorvelSimulator::WaitForAnswered(std::size_t ACount, std::chrono::milliseconds ATimeout) const {
  std::unique_lock Guard(FLock);
  // Also true after a hang-up, so a waiter need not wait out ATimeout; HungUp() tells the two
  // cases apart.
  return FChanged.wait_for(Guard, ATimeout, [&] { return FAnswered >= ACount || FHungUp; });
}

bool TNorvelSimulator::WaitForEots(std::size_t ACount, std::chrono::milliseconds ATimeout) const {
  std::unique_lock Guard(FLock);
  // No hang-up check here: after a hang-up the wait runs to ATimeout unless enough EOTs came.
  return FChanged.wait_for(Guard, ATimeout, [&] { return FEots >= ACount; });
}

}  // namespace norvelsim
