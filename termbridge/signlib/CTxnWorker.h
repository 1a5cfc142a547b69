#pragma once
// The thread that runs SignLib's operations, one at a time: it opens the port, sends the request,
// polls for the answer (one user timeout a poll, without an overall limit) and closes the port
// again. The outcome is published only once the port is closed and the worker idle, so a caller
// who sees the result may start the next operation at once.
#include <cstdint>
#include <memory>

#include "termbridge/link/Tlv.h"
#include "termbridge/signlib/CTxnHandler.h"

namespace termbridge {

class CTxnWorker {
public:
  // The thread starts with the first operation.
  explicit CTxnWorker(CTxnHandler& AHandler);
  // Tells the thread to stop and waits for it up to 500 ms; a thread still in an exchange then is
  // abandoned: it ends on its own and no longer touches the handler.
  ~CTxnWorker();
  CTxnWorker(const CTxnWorker&) = delete;
  CTxnWorker& operator=(const CTxnWorker&) = delete;

  // Starts the operation of ARequest on the port APort
  // unless one is running; the handler is told the operation began either way. AWait: the first-byte
  // wait of each poll, in milliseconds. Returns false when the request was dropped.
  bool Offer(const TlvMessage& ARequest, std::uint8_t APort, std::int32_t ABaudRate, std::int32_t AWait);
  // Asks the running operation to abort (an EOT at its next poll); nothing when idle.
  void Cancel();

private:
  // What the thread shares with the object; it outlives an abandoned object.
  struct TShared;
  static void Run(std::shared_ptr<TShared> AShared);

  std::shared_ptr<TShared> FShared;
};

}  // namespace termbridge
