#pragma once
// One BankLib operation on an open connection: sends its request, then polls for answers (200 ms
// a poll; 8 s a poll once cancelled, each poll then sending EOT again) until a final answer, an
// acknowledgement, the end of a file, a failure or a stop.
#include <cstdint>
#include <mutex>

#include "termbridge/banklib/TResponseRecord.h"
#include "termbridge/link/MessageChannel.h"
#include "termbridge/link/Tlv.h"

namespace termbridge {

class CBankTxn {
public:
  enum class TEnd { enCompleted, enFailed, enStopped };

  CBankTxn(MessageChannel& AChannel, TlvMessage ARequest) : FChannel(AChannel), FRequest(std::move(ARequest)) {}

  // Runs on the operation's thread. The record is cleared first and written under ARecordLock.
  TEnd Run(TResponseRecord& ARecord, std::mutex& ARecordLock);
  // From any thread: abort at the next poll (the terminal is told with EOT) or stop polling.
  void Cancel();
  void Stop();

private:
  TEnd Poll(TResponseRecord& ARecord, std::mutex& ARecordLock);
  bool Cancelled();
  bool Stopped();

  MessageChannel& FChannel;
  const TlvMessage FRequest;
  std::mutex FLock;
  bool FCancel = false;
  bool FStop = false;
};

}  // namespace termbridge
