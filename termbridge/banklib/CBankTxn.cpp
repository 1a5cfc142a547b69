/*
 * Runs one operation on an open channel. Run clears the record, sends the request with a 6 s
 * acknowledgement wait and hands over to Poll, which reads answers until one of them ends the
 * operation. Cancel and Stop set flags under FLock, and Poll reads them at the start of each pass.
 * Any failure aborts the channel before Run returns.
 */
#include "termbridge/banklib/CBankTxn.h"

#include "termbridge/link/LinkError.h"

namespace termbridge {

namespace {

constexpr unsigned kAckWait = 6000;
constexpr unsigned kPollWait = 200;
constexpr unsigned kCancelledPollWait = 8000;

constexpr std::uint32_t kTypeAcknowledgement = 6;
constexpr std::uint32_t kTypeKeepWaiting = 12;
constexpr std::uint32_t kTypeStatus = 13;
constexpr std::uint32_t kTypeFilePart = 15;
// A file part with a non-zero tag 53 is the file's last.
constexpr std::uint32_t kTagLastFilePart = 53;

// A message of any of these types is stored whole and ends the operation as completed.
bool IsFinalAnswer(std::uint32_t AType) {
  switch (AType) {
    case 2:
    case 4:
    case 8:
    case 10:
    case 17:
    case 19:
      return true;
    default:
      return false;
  }
}

}  // namespace

CBankTxn::TEnd CBankTxn::Run(TResponseRecord& ARecord, std::mutex& ARecordLock) {
  {
    std::lock_guard Guard(ARecordLock);
    ARecord.Clear();
  }
  TEnd End = TEnd::enFailed;
  try {
    FChannel.SetAckWait(kAckWait);
    FChannel.SendMessage(FRequest);
    {
      std::lock_guard Guard(FLock);
      // Both flags are cleared only after the request has been sent.
      FCancel = FStop = false;
    }
    End = Poll(ARecord, ARecordLock);
  } catch (const ELinkError&) {
    End = TEnd::enFailed;
  }
  // Only a failed exchange is aborted. A stopped one leaves the channel as it is.
  if (End == TEnd::enFailed) {
    try {
      FChannel.Abort();
    } catch (const ELinkError&) {
      // The line is gone already.
    }
  }
  return End;
}

CBankTxn::TEnd CBankTxn::Poll(TResponseRecord& ARecord, std::mutex& ARecordLock) {
  TlvMessage Message(kFromTerminal);
  for (;;) {
    // Stop is checked before cancel and ends polling without touching the channel.
    if (Stopped()) return TEnd::enStopped;
    const bool Cancel = Cancelled();
    try {
      // Once cancelled, each pass aborts again and waits 8 s. A time-out then is rethrown and Run
      // reports enFailed.
      if (Cancel) FChannel.Abort();
      FChannel.ReceiveMessage(&Message, Cancel ? kCancelledPollWait : kPollWait);
    } catch (const ELinkError& E) {
      // Without a cancel, a read time-out just starts the next poll.
      if (E.IsReadTimeout() && !Cancel) continue;
      throw;
    }
    const std::uint32_t Type = FChannel.MessageType(&Message);
    // The record lock is held while the message is stored, so properties never read a half-written
    // record.
    std::lock_guard Guard(ARecordLock);
    if (IsFinalAnswer(Type)) {
      ARecord.Store(Message);
      return TEnd::enCompleted;
    }
    switch (Type) {
      case kTypeAcknowledgement:
        return TEnd::enCompleted;
      case kTypeKeepWaiting:
        break;
      case kTypeStatus:
        ARecord.StoreStatus(Message);
        break;
      case kTypeFilePart:
        ARecord.Store(Message);
        if (Message.Has(kTagLastFilePart) && Message.Integer(kTagLastFilePart) != 0) return TEnd::enCompleted;
        break;
      default:
        // An unknown type throws, which Run turns into enFailed and an abort.
        throw ELinkError("Unexpected message type received");
    }
  }
}

void CBankTxn::Cancel() {
  std::lock_guard Guard(FLock);
  FCancel = true;
}

void CBankTxn::Stop() {
  std::lock_guard Guard(FLock);
  FStop = true;
}

bool CBankTxn::Cancelled() {
  std::lock_guard Guard(FLock);
  return FCancel;
}

bool CBankTxn::Stopped() {
  std::lock_guard Guard(FLock);
  return FStop;
}

}  // namespace termbridge
