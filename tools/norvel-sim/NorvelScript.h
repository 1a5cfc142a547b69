#pragma once
// What the simulated terminal does with each request frame: how it answers the frame itself and
// which answer frames follow, with their faults. Exchanges scripted "once" are used up in order;
// every other request gets the default exchange (ACK, then the default final answer).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "termbridge/link/Tlv.h"

namespace norvelsim {

enum class TFrameAnswer { faAck, faEot, faNone };

enum class TStepKind {
  skMessage,  // an answer frame, waiting for its ACK and repeating it after a NAK
  skGarbage,  // the bytes as they are
  skSilence,  // nothing more for this request
  skHangUp    // the line goes away, as an unplugged device
};

// A refusal in place of the approval of the default final answer.
struct TDecline {
  std::uint32_t FCode = 0;
  std::string FText;  // UTF-8
};

struct TAnswerStep {
  TStepKind FKind = TStepKind::skMessage;
  // The message; nothing: the default final answer to the request.
  std::optional<termbridge::TlvMessage> FMessage;
  std::optional<TDecline> FDecline;  // for the default final answer
  std::string FGarbage;
  std::chrono::milliseconds FDelay{0};  // before the step
  int FBadChecks = 0;                   // first sendings with a wrong check byte
  std::optional<std::size_t> FPauseAt;  // frame byte offset before which to pause once
  std::chrono::milliseconds FPause{0};
  std::optional<std::uint16_t> FAnnouncedLength;  // a length other than the body's (sent once)
};

struct TExchange {
  int FNaks = 0;  // NAKs to the request frame before FAnswer
  TFrameAnswer FAnswer = TFrameAnswer::faAck;
  std::vector<TAnswerStep> FSteps{TAnswerStep{}};
};

// An exchange whose one answer is AMessage (after the ACK of the request).
TExchange Answering(termbridge::TlvMessage AMessage);

// "ITEM[,ITEM]..." with items, in order:
//   nak=N  eot  no-ack                      how the request frame is answered
//   status=CODE:TEXT                         a status message (type 13) before what follows
//   decline=CODE:TEXT                        the final answer refuses with this code and text
//   delay=MS  bad-check=N  pause=OFFSET:MS  length=N   for the next answer frame
//   garbage=HEX  silence  hangup             instead of the final answer
// Raises std::invalid_argument with the reason.
TExchange ParseExchange(std::string_view AText);

extern const char* const kExchangeHelp;

// Safe from any thread.
class TNorvelScript {
 public:
  void Once(TExchange AExchange);
  // The next scripted exchange, else the default one.
  TExchange Next();

 private:
  std::mutex FLock;
  std::deque<TExchange> FOnce;
};

}  // namespace norvelsim
