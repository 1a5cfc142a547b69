#pragma once
// How the simulated terminal reacts to each request: standing rules per method and one-shot rules
// that the next matching requests use up, set from the command line or by commands at run time.
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace terminalsim {

enum class TReactionKind {
  rkApprove,      // the normal answer: approval, identification, ping
  rkDecline,      // error true with a description
  rkCancel,       // error true, "Операцію скасовано"
  rkBusy,         // a ServiceMessage "busy" notice with error true
  rkWrongMethod,  // an answer to another request, without error
  rkRaw,          // the given text and its NUL
  rkGarbage,      // the given bytes without NUL
  rkSilence,      // no answer
  rkHangUp        // the line goes away (the port end of the pseudo-terminal is hung up)
};

struct TReaction {
  TReactionKind FKind = TReactionKind::rkApprove;
  std::string FText;  // the description, raw answer or garbage
};

// "approve", "decline[:TEXT]", "cancel", "busy", "wrong-method", "raw:TEXT", "garbage[:TEXT]",
// "silence" or "hangup". Raises std::invalid_argument with the reason.
TReaction ParseReaction(std::string_view AText);

struct TRule {
  std::string FMethod;  // the protocol's spelling; empty for any method
  TReaction FReaction;
};

// "METHOD=REACTION"; METHOD is PingDevice, ServiceMessage, Purchase, Refund (any letter case) or
// "any". Raises std::invalid_argument with the reason.
TRule ParseRule(std::string_view AText);

// The usage lines that describe rules and commands.
extern const char* const kRuleHelp;

// Safe from any thread.
class TSimScript {
public:
  // A standing rule; a later one for the same requests takes precedence.
  void Always(TRule ARule);
  // A rule for the next matching request only; such rules are used up in the order given.
  void Once(TRule ARule);
  // "on RULE", "once RULE" or "reset" (back to approving everything). Raises std::invalid_argument.
  void Apply(std::string_view ACommand);
  // The reaction to a request of AMethod: a matching one-shot rule first, then the latest
  // matching standing rule, otherwise approve.
  TReaction ReactionTo(std::string_view AMethod);

private:
  std::mutex FLock;
  std::vector<TRule> FStanding;
  std::deque<TRule> FOnce;
};

}  // namespace terminalsim
