/*
 * Runs the simulated terminal on its own thread, over a new pseudo-terminal or a given serial
 * device. The thread polls the line and a stop pipe and splits incoming bytes into NUL-ended
 * requests. For each request it asks the script for a reaction, records the request, writes the
 * answer and counts it. Waiters are woken through FChanged. The destructor closes the pipe's write
 * end to stop the thread, while a hang-up reaction closes the line and ends the thread itself.
 * FRequests and FAnswered are shared with callers under FLock.
 */
#include "tools/terminal-sim/TerminalSimulator.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/serial/src/LineSpeed.h"

namespace terminalsim {
namespace {

constexpr char kEnd = '\0';

// Appends strerror(errno), so it is called right after the failing call, before anything else can
// change errno.
[[noreturn]] void Fail(const std::string& AWhat) { throw std::runtime_error(AWhat + ": " + std::strerror(errno)); }

void CloseHandle(int& AHandle) {
  if (AHandle >= 0) ::close(AHandle);
  AHandle = -1;
}

// The next whole request taken from the front of APending: up to the NUL that ends its text.
std::optional<std::string> TakeRequest(std::string& APending) {
  // Leading NULs are skipped but stay in the returned request. "\0{a}\0{b" yields "\0{a}\0" and
  // leaves "{b" pending until its NUL arrives. Text made only of NULs yields nothing.
  const std::size_t Text = APending.find_first_not_of(kEnd);
  const std::size_t End = Text == std::string::npos ? Text : APending.find(kEnd, Text);
  if (End == std::string::npos) return std::nullopt;
  std::string Request = APending.substr(0, End + 1);
  APending.erase(0, End + 1);
  return Request;
}

}  // namespace

TTerminalSimulator::TTerminalSimulator(const TSimOptions& AOptions, TSimObserver AObserver)
    : FObserver(std::move(AObserver)), FAnswers(AOptions.FProfile) {
  // If any step fails, Close releases whatever was opened before rethrowing. The thread is started
  // last, so a failure never leaves it running.
  try {
    if (::pipe2(FStop.data(), O_CLOEXEC) != 0) Fail("pipe");
    if (AOptions.FDevice.empty()) {
      OpenPseudoTerminal();
    } else {
      FDevice.emplace(AOptions.FDevice);
      platform::TLineSettings Line;
      Line.FBitRate = AOptions.FBitRate;
      FDevice->Configure(Line);
      // FLine borrows the device's own handle; HangUp clears it instead of closing it a second
      // time.
      FLine = FDevice->Handle();
      FPortPath = FDevice->Path();
    }
    FThread = std::thread([this] { Serve(); });
  } catch (...) {
    Close();
    throw;
  }
}

TTerminalSimulator::~TTerminalSimulator() {
  CloseHandle(FStop[1]);  // the thread sees its end of the pipe hang up
  // Joining before Close ensures the thread no longer touches FLine when the handles are closed.
  FThread.join();
  Close();
}

void TTerminalSimulator::Close() {
  HangUp();
  for (int& Handle : FStop) CloseHandle(Handle);
}

void TTerminalSimulator::OpenPseudoTerminal() {
  char Name[256] = {};
  // openpty puts the end the simulator reads and writes in FLine. The port end goes in FHeldPort,
  // and its name becomes FPortPath for the driver to open.
  if (::openpty(&FLine, &FHeldPort, Name, nullptr, nullptr) != 0) Fail("openpty");
  FPortPath = Name;
  // Raw from the start: bytes pass unchanged even before a driver sets the line up.
  termios Settings{};
  if (::tcgetattr(FHeldPort, &Settings) != 0) Fail("tcgetattr " + FPortPath);
  ::cfmakeraw(&Settings);
  if (::tcsetattr(FHeldPort, TCSANOW, &Settings) != 0) Fail("tcsetattr " + FPortPath);
  // The descriptors are marked close-on-exec. FLine is made non-blocking so read and write return
  // EAGAIN and poll does all the waiting.
  for (int Handle : {FLine, FHeldPort}) ::fcntl(Handle, F_SETFD, FD_CLOEXEC);
  ::fcntl(FLine, F_SETFL, ::fcntl(FLine, F_GETFL) | O_NONBLOCK);
}

void TTerminalSimulator::Serve() {
  std::string Pending;
  for (;;) {
    // Waits without a timeout for either the stop pipe or line input. Any event on the pipe,
    // including its hang-up when the write end closes, ends the loop.
    std::array<pollfd, 2> Wait{{{FStop[0], POLLIN, 0}, {FLine, POLLIN, 0}}};
    if (::poll(Wait.data(), Wait.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (Wait[0].revents != 0) return;
    std::array<char, 4096> Chunk{};
    const ssize_t Count = ::read(FLine, Chunk.data(), Chunk.size());
    // EAGAIN and EINTR are retried. A zero count or any other error means the line is gone.
    if (Count < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (Count <= 0) return;  // the device went away
    Pending.append(Chunk.data(), static_cast<std::size_t>(Count));
    // Several requests in one chunk are answered in order, and an unfinished tail stays in Pending
    // for the next read.
    while (std::optional<std::string> Request = TakeRequest(Pending))
      if (!Answer(*Request)) return;
  }
}

bool TTerminalSimulator::Answer(const std::string& ARequest) {
  // NULs are removed before parsing. Unparsable text or a non-object leaves the method empty,
  // which only "any" rules match.
  std::string Text = ARequest;
  std::erase(Text, kEnd);
  const std::optional<common::TJsonValue> Parsed = common::ParseJson(Text);
  const common::TJsonValue Request = Parsed && Parsed->IsObject() ? *Parsed : common::TJsonValue();
  const common::TJsonValue* Method = Request.Find("method");
  const std::string MethodName = Method != nullptr ? Method->ValueText() : std::string();
  const TReaction Reaction = FScript.ReactionTo(MethodName);
  {
    std::lock_guard Guard(FLock);
    // The request is recorded before the reaction is carried out, so Requests also lists requests
    // answered by a hang-up or whose write fails.
    FRequests.push_back(ARequest);
  }
  // After a hang-up, the request is still counted and the observer is told. Returning false makes
  // Serve end.
  if (Reaction.FKind == TReactionKind::rkHangUp) {
    HangUp();
    Answered(ARequest);
    if (FObserver.FHangUp) FObserver.FHangUp();
    return false;
  }
  if (!WriteAll(FAnswers.Answer(Request, MethodName, Reaction))) return false;
  Answered(ARequest);
  return true;
}

bool TTerminalSimulator::WriteAll(std::string_view ABytes) {
  while (!ABytes.empty()) {
    const ssize_t Count = ::write(FLine, ABytes.data(), ABytes.size());
    if (Count > 0) {
      ABytes.remove_prefix(static_cast<std::size_t>(Count));
      continue;
    }
    // A zero count, EAGAIN or EINTR leads to waiting until the line is writable again or a stop
    // arrives.
    if (Count < 0 && errno != EAGAIN && errno != EINTR) return false;
    // The port end's input is full until the driver reads or purges it.
    std::array<pollfd, 2> Wait{{{FStop[0], POLLIN, 0}, {FLine, POLLOUT, 0}}};
    if (::poll(Wait.data(), Wait.size(), -1) < 0 && errno != EINTR) return false;
    // A stop during a blocked write abandons the rest of the answer.
    if (Wait[0].revents != 0) return false;
  }
  return true;
}

void TTerminalSimulator::HangUp() {
  // The device owns its handle, so resetting it closes the line. FLine is cleared so CloseHandle
  // does not close it again; repeated calls do nothing more.
  if (FDevice) {
    FDevice.reset();
    FLine = -1;
  }
  CloseHandle(FLine);
  CloseHandle(FHeldPort);
}

void TTerminalSimulator::Answered(const std::string& ARequest) {
  {
    std::lock_guard Guard(FLock);
    // The count changes under the lock; waiters are notified after it is released. The observer
    // then runs on the simulator's thread.
    ++FAnswered;
  }
  FChanged.notify_all();
  if (FObserver.FRequest) FObserver.FRequest(ARequest);
}

std::uint32_t TTerminalSimulator::LineSpeed() const {
  // For a pseudo-terminal, the speed is read from the port end, where the driver's settings land.
  if (FDevice) return FDevice->BitRate();
  std::uint32_t Rate = 0;
  if (const int Error = platform::GetLineSpeed(FHeldPort, Rate); Error != 0)
    throw std::runtime_error("cannot read the line speed: " + std::string(std::strerror(Error)));
  return Rate;
}

std::vector<std::string> TTerminalSimulator::Requests() const {
  std::lock_guard Guard(FLock);
  return FRequests;
}

bool TTerminalSimulator::WaitForAnswers(std::size_t ACount, std::chrono::milliseconds ATimeout) const {
  std::unique_lock Guard(FLock);
  // ACount is cumulative from the start; the call returns false if the count is still short when
  // ATimeout expires.
  return FChanged.wait_for(Guard, ATimeout, [&] { return FAnswered >= ACount; });
}

}  // namespace terminalsim
