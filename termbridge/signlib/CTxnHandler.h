#pragma once
// The state of one SignLib object: its connection settings, the outcome of the last operation and
// the fields of the last answer. Thread-safe: the caller's thread sets and reads, the worker
// thread completes.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "termbridge/link/Tlv.h"

namespace termbridge {

// Result of an operation as GetLastResult reports it.
inline constexpr std::int32_t kResultSuccess = 0;
inline constexpr std::int32_t kResultFailure = 1;
inline constexpr std::int32_t kResultRunning = 2;

// Error codes: 1 the exchange failed, 4 the terminal refused the operation.
inline constexpr std::int32_t kErrorExchange = 1;
inline constexpr std::int32_t kErrorRefused = 4;

struct TOutcome {
  std::int32_t FResult = kResultFailure;
  std::int32_t FErrorCode = kErrorExchange;
  std::string FErrorText;  // Windows-1251 bytes
};

class CTxnHandler {
public:
  // Before setCommNum there is no connection: nothing is exchanged.
  void SetCommNum(std::uint8_t APort, std::int32_t ABaudRate);
  std::optional<std::uint8_t> Port() const;
  std::int32_t BaudRate() const;
  void SetUserTimeOut(std::int32_t AMilliseconds);
  std::int32_t UserTimeOut() const;

  // An operation starts: running, no error, and the answer of the last one forgotten.
  void Begin();
  // The operation ends with AOutcome.
  void Finish(const TOutcome& AOutcome);
  // The outcome of the answer message AAnswer of a request of type ARequestType; its fields are
  // kept for the getters.
  TOutcome Complete(const TlvMessage& AAnswer, std::uint32_t ARequestType);

  TOutcome Outcome() const;
  // The text of an answer tag (Windows-1251 bytes), empty when the last answer lacked it.
  std::string AnswerText(std::uint32_t ATag) const;

private:
  mutable std::mutex FLock;
  std::optional<std::uint8_t> FPort;
  std::int32_t FBaudRate = 0;
  std::int32_t FUserTimeOut = 4779;
  TOutcome FOutcome{kResultSuccess, 0, {}};
  std::map<std::uint32_t, std::string> FAnswerTexts;
};

}  // namespace termbridge
