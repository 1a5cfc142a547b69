/*
 * Runs operations on one detached thread that sleeps on a condition variable until Offer leaves a
 * job or the destructor sets the stopping flag. For each job the thread opens the port through the
 * packet and message layers, sends the request and polls for the answer. A port monitor flags
 * disconnection meanwhile. The answer, or the failure text, then goes to the handler. The object
 * and the thread share their state through a shared_ptr, so a thread still inside an exchange when
 * the object is destroyed keeps valid memory. That thread checks the stopping flag before it
 * touches the handler again.
 */
#include "termbridge/signlib/CTxnWorker.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "platform/SerialPort.h"
#include "termbridge/link/Communication.h"
#include "termbridge/link/LinkError.h"
#include "termbridge/link/MessageChannel.h"
#include "termbridge/link/PacketCommStx.h"
#include "termbridge/link/PortMonitor.h"
#include "termbridge/link/SerialCommRS232.h"

namespace termbridge {

namespace {

using namespace std::chrono_literals;

constexpr unsigned kAckWait = 2000;
constexpr unsigned kInterByteWait = 1500;
constexpr unsigned kFirstByteWait = 60000;
constexpr auto kStopWait = 500ms;
constexpr std::uint32_t kTagType = 1;

struct TJob {
  TlvMessage FRequest{kToTerminal};
  std::uint8_t FPort = 0;
  std::int32_t FBaudRate = 0;
  unsigned FWait = 0;
};

// How an exchange ended: the terminal's answer, or the failure text.
using TExchangeEnd = std::variant<TlvMessage, std::string>;

// What the object and the port monitor tell a running exchange.
struct TExchangeFlags {
  // These flags are atomic because the exchange reads them without the lock, and the monitor's
  // callback sets FDisconnected.
  std::atomic<bool> FStopping = false;
  std::atomic<bool> FCancel = false;
  std::atomic<bool> FDisconnected = false;
};

}  // namespace

struct CTxnWorker::TShared {
  explicit TShared(CTxnHandler& AHandler) : FHandler(AHandler) {}

  std::mutex FLock;
  std::condition_variable FChanged;
  CTxnHandler& FHandler;  // only under FLock and while not FStopping
  // FBusy stays set from Offer until Run has finished the job, covering the whole exchange, while
  // FJob is cleared as soon as the thread takes the job.
  bool FStarted = false;
  bool FEnded = false;
  bool FBusy = false;
  std::optional<TJob> FJob;
  TExchangeFlags FFlags;
};

namespace {

const char* const kDisconnected = "Device was disconnected";

// The failure text of an open port, or kDisconnected when the device behind it went away: the
// monitor saw it, or its node is gone already (a read error can come before the monitor's look).
std::string Failure(const std::atomic<bool>& ADisconnected, const std::string& APortPath, const char* AText) {
  std::error_code Error;
  // The error_code overload keeps the check from throwing; when the lookup fails, exists returns
  // false, and this is reported as disconnected.
  if (ADisconnected || !std::filesystem::exists(platform::SerialDevicePath(APortPath), Error)) return kDisconnected;
  return AText;
}

// One operation on a port opened for it; the port is closed again when this returns.
TExchangeEnd Exchange(TExchangeFlags& AFlags, const TJob& AJob) {
  const std::string PortPath = ComPortPath(AJob.FPort);
  CPortMonitor Monitor([&AFlags] { AFlags.FDisconnected = true; });
  MessageChannel Channel(AJob.FWait);
  try {
    Channel.AttachPacketLayer(std::make_unique<PacketCommStx>(
        std::make_unique<SerialCommRS232>(PortPath, AJob.FBaudRate), kAckWait, kInterByteWait, kFirstByteWait));
    Monitor.Start(PortPath);
    // The flags outlive each job, so this clears a disconnection reported during the previous
    // exchange once the new port is open and watched.
    AFlags.FDisconnected = false;
  } catch (const std::exception&) {
    // Any exception while opening lands here; if the monitor has already flagged the device as
    // gone, that text wins over "Com port error".
    return AFlags.FDisconnected ? kDisconnected : "Com port error";
  }
  try {
    Channel.SendMessage(AJob.FRequest);
  } catch (const ELinkError&) {
    return Failure(AFlags.FDisconnected, PortPath, "Error sending message");
  }
  TlvMessage Answer(kFromTerminal);
  while (!AFlags.FStopping) {
    // exchange(false) consumes the request, so one Cancel produces one Abort.
    const bool CancelPoll = AFlags.FCancel.exchange(false);
    bool Failed = false;
    try {
      if (CancelPoll) Channel.Abort();
      if (AFlags.FDisconnected)
        Failed = true;
      else
        Channel.ReceiveMessage(&Answer, AJob.FWait);
    } catch (const ELinkError& E) {
      // A timeout starts the next poll without reaching the cancel check below. A cancel whose own
      // poll times out is therefore used up, and polling goes on.
      if (E.IsReadTimeout()) continue;
      Failed = true;
    }
    // Even when an answer arrived in the poll that carried the abort, it is dropped and the
    // operation reports cancellation.
    if (CancelPoll) return std::string("Cancelled receiving response");
    if (Failed) return Failure(AFlags.FDisconnected, PortPath, "Error receiving response");
    return Answer;
  }
  // The loop leaves only on stopping; this value is never published, because Run checks stopping
  // first.
  return std::string("Cancelled receiving response");
}

}  // namespace

CTxnWorker::CTxnWorker(CTxnHandler& AHandler) : FShared(std::make_shared<TShared>(AHandler)) {}

CTxnWorker::~CTxnWorker() {
  std::unique_lock Lock(FShared->FLock);
  FShared->FFlags.FStopping = true;
  FShared->FChanged.notify_all();
  // The wait is bounded, because the thread may be blocked inside an exchange; past 500 ms it is
  // left to end on its own.
  if (FShared->FStarted) FShared->FChanged.wait_for(Lock, kStopWait, [this] { return FShared->FEnded; });
}

bool CTxnWorker::Offer(const TlvMessage& ARequest, std::uint8_t APort, std::int32_t ABaudRate, std::int32_t AWait) {
  std::lock_guard Guard(FShared->FLock);
  // Begin runs before the busy check, so even a dropped offer sets the result to running and
  // clears the texts; the running job's later Finish overwrites this.
  FShared->FHandler.Begin();
  if (FShared->FBusy) return false;
  // A negative wait is clamped to 0 before the conversion to unsigned.
  FShared->FJob = TJob{ARequest, APort, ABaudRate, static_cast<unsigned>(std::max(AWait, 0))};
  FShared->FBusy = true;
  // Clearing the flag keeps a cancel from an earlier job from aborting this one.
  FShared->FFlags.FCancel = false;
  if (!FShared->FStarted) {
    FShared->FStarted = true;
    // The thread holds its own copy of the shared_ptr, which keeps the state alive after the
    // object is gone.
    std::thread(Run, FShared).detach();
  }
  FShared->FChanged.notify_all();
  return true;
}

void CTxnWorker::Cancel() {
  std::lock_guard Guard(FShared->FLock);
  // Cancel sets the flag only while a job is busy, so a cancel while idle has no effect.
  if (FShared->FBusy) FShared->FFlags.FCancel = true;
}

void CTxnWorker::Run(std::shared_ptr<TShared> AShared) {
  std::unique_lock Lock(AShared->FLock);
  for (;;) {
    AShared->FChanged.wait(Lock, [&] { return AShared->FFlags.FStopping || AShared->FJob.has_value(); });
    if (AShared->FFlags.FStopping) break;
    const TJob Job = std::move(*AShared->FJob);
    AShared->FJob.reset();
    // The lock is released for the whole exchange, so Offer, Cancel and the destructor are not
    // blocked meanwhile.
    Lock.unlock();
    const TExchangeEnd End = Exchange(AShared->FFlags, Job);
    Lock.lock();
    // After stopping the handler may no longer exist, so the thread leaves without touching it.
    if (AShared->FFlags.FStopping) break;
    // FBusy is cleared and the outcome published under the same lock, and Offer needs that lock. A
    // caller who sees the result can therefore offer at once, and is not dropped.
    AShared->FBusy = false;
    const auto* Answer = std::get_if<TlvMessage>(&End);
    // The request's own type is passed, so Complete checks the answer's type against it.
    AShared->FHandler.Finish(Answer ? AShared->FHandler.Complete(*Answer, Job.FRequest.Integer(kTagType))
                                    : TOutcome{kResultFailure, kErrorExchange, std::get<std::string>(End)});
  }
  AShared->FEnded = true;
  AShared->FChanged.notify_all();
}

}  // namespace termbridge
