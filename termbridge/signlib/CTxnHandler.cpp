/*
 * Keeps the object's settings and the last outcome under one mutex, so the caller's thread and the
 * worker thread can both use them. Begin resets the outcome to running and forgets the last
 * answer. Complete turns a terminal answer into an outcome and stores its text fields for
 * AnswerText. Finish publishes the final outcome; the worker passes Complete's result straight to
 * it.
 */
#include "termbridge/signlib/CTxnHandler.h"

#include <utility>

#include "termbridge/link/LinkError.h"

namespace termbridge {

namespace {

constexpr std::uint32_t kTagType = 1;
constexpr std::uint32_t kTagRefusal = 11;
constexpr std::uint32_t kTagErrorText = 34;

// The fields of an answer. Only three texts are read back; the rest are checked, since a value
// that does not fit its field makes the whole answer unreadable.
// Texts with their capacities (characters without the terminating zero).
constexpr std::pair<std::uint32_t, std::size_t> kTextFields[] = {
    {34, 128}, {16, 6},  {25, 12}, {50, 512}, {8, 80},  {9, 39},  {10, 170}, {12, 19}, {21, 16}, {22, 15},
    {23, 6},   {24, 3},  {26, 26}, {27, 8},   {32, 6},  {33, 2},  {54, 520}, {55, 1000}, {56, 16}, {58, 20}};
// These integers are read only so that a malformed one fails the parse; tag 11, the refusal, is
// the only one whose value is used.
constexpr std::uint32_t kIntegerFields[] = {6, 7, 11, 13, 14, 17, 18, 19, 20, 57};

}  // namespace

void CTxnHandler::SetCommNum(std::uint8_t APort, std::int32_t ABaudRate) {
  std::lock_guard Guard(FLock);
  FPort = APort;
  FBaudRate = ABaudRate;
}

std::optional<std::uint8_t> CTxnHandler::Port() const {
  std::lock_guard Guard(FLock);
  return FPort;
}

std::int32_t CTxnHandler::BaudRate() const {
  std::lock_guard Guard(FLock);
  return FBaudRate;
}

void CTxnHandler::SetUserTimeOut(std::int32_t AMilliseconds) {
  std::lock_guard Guard(FLock);
  FUserTimeOut = AMilliseconds;
}

std::int32_t CTxnHandler::UserTimeOut() const {
  std::lock_guard Guard(FLock);
  return FUserTimeOut;
}

void CTxnHandler::Begin() {
  std::lock_guard Guard(FLock);
  // Clearing the texts keeps the getters from returning the previous operation's answer while this
  // one runs or fails.
  FOutcome = TOutcome{kResultRunning, 0, {}};
  FAnswerTexts.clear();
}

void CTxnHandler::Finish(const TOutcome& AOutcome) {
  std::lock_guard Guard(FLock);
  FOutcome = AOutcome;
}

TOutcome CTxnHandler::Complete(const TlvMessage& AAnswer, std::uint32_t ARequestType) {
  std::map<std::uint32_t, std::string> Texts;
  std::map<std::uint32_t, std::uint32_t> Integers;
  try {
    // The type check comes before any field is read, so a mismatch reports its own text; for
    // example, a request of type 8 needs an answer of type 9, and type 3 fails.
    if (AAnswer.Integer(kTagType) != ARequestType + 1)
      return TOutcome{kResultFailure, kErrorExchange, "Unexpected message type received"};
    for (const auto& [Tag, Capacity] : kTextFields)
      if (AAnswer.Has(Tag)) Texts[Tag] = AAnswer.Text(Tag, Capacity);
    for (const std::uint32_t Tag : kIntegerFields)
      if (AAnswer.Has(Tag)) Integers[Tag] = AAnswer.Integer(Tag);
  } catch (const ELinkError&) {
    return TOutcome{kResultFailure, kErrorExchange, "Error parsing response"};
  }
  // The error text is taken even on success, so an approved answer can still carry a message.
  TOutcome Outcome{kResultSuccess, 0, Texts.count(kTagErrorText) ? Texts[kTagErrorText] : std::string()};
  // A nonzero refusal turns the outcome into a failure with code 4; the texts are still stored for
  // the getters.
  if (Integers.count(kTagRefusal) && Integers[kTagRefusal] != 0) {
    Outcome.FResult = kResultFailure;
    Outcome.FErrorCode = kErrorRefused;
  }
  // The lock is taken only to store the texts, so parsing runs outside it. On the early returns
  // above, the texts stay as Begin left them: empty.
  std::lock_guard Guard(FLock);
  FAnswerTexts = std::move(Texts);
  return Outcome;
}

TOutcome CTxnHandler::Outcome() const {
  std::lock_guard Guard(FLock);
  return FOutcome;
}

std::string CTxnHandler::AnswerText(std::uint32_t ATag) const {
  std::lock_guard Guard(FLock);
  const auto Found = FAnswerTexts.find(ATag);
  return Found == FAnswerTexts.end() ? std::string() : Found->second;
}

}  // namespace termbridge
