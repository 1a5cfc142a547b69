#pragma once
// Faults that a test scripts for the next requests of an API path: a delay before the answer,
// and/or a status with a body (or a refusal of the service by name) that replaces the sandbox's
// own answer.

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/Json.h"

namespace sandbox {

struct TFault {
  std::string Path;    // below "/api/v2/", compared exactly
  int DelayMs = 0;
  int Status = 0;      // 0: the sandbox answers as usual after the delay
  std::string Body;    // answered with Status; JSON text or plain text
  int Times = 1;       // requests it applies to; negative: every request
};

// {"path": "check/sale", "delay_ms": 3000, "status": 422, "body": {...} or "text", "times": 1};
// instead of status and body, "refusal" may name one of the service's refusals (RefusalNamed),
// which stands for its status and body. Raises std::invalid_argument when the text is no such
// object.
TFault ParseFault(std::string_view AJsonText);

class TFaultBook {
public:
  void Add(TFault AFault);
  // The first fault scripted for APath, counting one use of it.
  std::optional<TFault> Take(const std::string& APath);
  void Clear();

  // Sleeps AMilliseconds unless the book is shut down meanwhile, so a stopping server never
  // waits for a scripted delay.
  void Delay(int AMilliseconds);
  void ShutDown();

  // An outage: the service takes requests but answers none of them until it ends, as an
  // unreachable cloud does for its callers (their requests time out). Clear ends it too.
  void SetOutage(bool AOn);
  // Holds a request that arrives during an outage until the outage ends (or the book shuts
  // down); true when it held it, and then the request must not take effect.
  bool HoldDuringOutage();

private:
  std::mutex FLock;
  std::condition_variable FShutDownEvent;
  std::vector<TFault> FFaults;
  bool FShutDown = false;
  bool FOutage = false;
};

}  // namespace sandbox
