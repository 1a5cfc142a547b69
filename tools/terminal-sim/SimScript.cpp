/*
 * Parses rule and reaction texts and keeps the simulator's script: standing rules and one-shot
 * rules under one mutex. Apply takes run-time commands. ReactionTo resolves each request's method
 * against the rules. It first takes and removes the earliest matching one-shot rule, then falls
 * back to the latest matching standing rule, and otherwise approves.
 */
#include "tools/terminal-sim/SimScript.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>
#include <utility>

namespace terminalsim {
namespace {

struct TReactionName {
  std::string_view FName;
  TReactionKind FKind;
  const char* FDefaultText;  // null: no text taken; empty: a text is required
};

// Names are matched exactly and case-sensitively, so the table's order does not matter.
constexpr std::array<TReactionName, 9> kReactions = {{
    {"approve", TReactionKind::rkApprove, nullptr},
    {"decline", TReactionKind::rkDecline, "Відмова банку"},
    {"cancel", TReactionKind::rkCancel, nullptr},
    {"busy", TReactionKind::rkBusy, nullptr},
    {"wrong-method", TReactionKind::rkWrongMethod, nullptr},
    {"raw", TReactionKind::rkRaw, ""},
    {"garbage", TReactionKind::rkGarbage, "garbage without end"},
    {"silence", TReactionKind::rkSilence, nullptr},
    {"hangup", TReactionKind::rkHangUp, nullptr},
}};

constexpr std::array<std::string_view, 4> kMethods = {"PingDevice", "ServiceMessage", "Purchase", "Refund"};

// Compares letter by letter ignoring case; ranges::equal also requires equal lengths, so
// "purchase" matches "Purchase" but "Purch" does not.
bool SameLetters(std::string_view A, std::string_view B) {
  return std::ranges::equal(A, B, [](char X, char Y) { return std::tolower(static_cast<unsigned char>(X)) == std::tolower(static_cast<unsigned char>(Y)); });
}

// "any" becomes the empty method, which Matches treats as every request. Known methods come back
// in the protocol's own spelling.
std::string MethodName(std::string_view AText) {
  if (SameLetters(AText, "any")) return {};
  for (std::string_view Method : kMethods)
    if (SameLetters(AText, Method)) return std::string(Method);
  throw std::invalid_argument("unknown method \"" + std::string(AText) + "\"");
}

// An empty rule method also matches the empty method name of a request that is not a JSON object.
bool Matches(const TRule& ARule, std::string_view AMethod) { return ARule.FMethod.empty() || ARule.FMethod == AMethod; }

}  // namespace

const char* const kRuleHelp =
    "RULE is METHOD=REACTION. METHOD: PingDevice, ServiceMessage, Purchase, Refund or any.\n"
    "REACTION: approve           the normal answer (payments approved with an increasing rrn)\n"
    "          decline[:TEXT]    error true with errorDescription TEXT\n"
    "          cancel            error true, \"Операцію скасовано\" (cancelled by the customer)\n"
    "          busy              method ServiceMessage, error true, params.msgType \"busy\"\n"
    "          wrong-method      an answer to another request, without error\n"
    "          raw:TEXT          TEXT and its NUL, as the whole answer\n"
    "          garbage[:TEXT]    bytes without NUL\n"
    "          silence           no answer\n"
    "          hangup            the line goes away (the port is hung up) and the simulator ends\n";

// Only the first colon splits, so "raw:a:b" has the text "a:b". A reaction with a null default
// rejects any colon. Without a colon, the default text is used; an empty default, as for raw,
// makes the text required. "decline:" gives an empty text and fails rather than falling back to
// the default.
TReaction ParseReaction(std::string_view AText) {
  const std::size_t Colon = AText.find(':');
  const std::string_view Name = AText.substr(0, Colon);
  const auto Known = std::ranges::find(kReactions, Name, &TReactionName::FName);
  if (Known == kReactions.end()) throw std::invalid_argument("unknown reaction \"" + std::string(Name) + "\"");
  if (Known->FDefaultText == nullptr) {
    if (Colon != std::string_view::npos) throw std::invalid_argument("reaction \"" + std::string(Name) + "\" takes no text");
    return {Known->FKind, {}};
  }
  std::string Text = Colon == std::string_view::npos ? Known->FDefaultText : std::string(AText.substr(Colon + 1));
  if (Text.empty()) throw std::invalid_argument("reaction \"" + std::string(Name) + "\" needs a text");
  return {Known->FKind, std::move(Text)};
}

TRule ParseRule(std::string_view AText) {
  const std::size_t Equals = AText.find('=');
  if (Equals == std::string_view::npos) throw std::invalid_argument("a rule is METHOD=REACTION, not \"" + std::string(AText) + "\"");
  // Splits at the first '=', so the reaction text may contain '='. Braced initialisation evaluates
  // left to right, so an unknown method is reported before any reaction error.
  return {MethodName(AText.substr(0, Equals)), ParseReaction(AText.substr(Equals + 1))};
}

void TSimScript::Always(TRule ARule) {
  std::lock_guard Guard(FLock);
  FStanding.push_back(std::move(ARule));
}

void TSimScript::Once(TRule ARule) {
  std::lock_guard Guard(FLock);
  FOnce.push_back(std::move(ARule));
}

void TSimScript::Apply(std::string_view ACommand) {
  // The verb runs up to the first space; "reset" is accepted only with no argument after it.
  const std::size_t Blank = ACommand.find(' ');
  const std::string_view Verb = ACommand.substr(0, Blank);
  const std::string_view Argument = Blank == std::string_view::npos ? std::string_view() : ACommand.substr(Blank + 1);
  // Always and Once take the lock themselves, so parsing happens outside it.
  if (Verb == "on") return Always(ParseRule(Argument));
  if (Verb == "once") return Once(ParseRule(Argument));
  if (Verb == "reset" && Argument.empty()) {
    std::lock_guard Guard(FLock);
    FStanding.clear();
    FOnce.clear();
    return;
  }
  throw std::invalid_argument("unknown command \"" + std::string(ACommand) + "\"");
}

TReaction TSimScript::ReactionTo(std::string_view AMethod) {
  std::lock_guard Guard(FLock);
  // One-shot rules are searched from the front, and only the first match is removed. With "once
  // Purchase=decline" then "once any=busy", a PingDevice gets busy and the next Purchase still
  // gets the decline.
  if (const auto Once = std::ranges::find_if(FOnce, [&](const TRule& ARule) { return Matches(ARule, AMethod); });
      Once != FOnce.end()) {
    TReaction Reaction = std::move(Once->FReaction);
    FOnce.erase(Once);
    return Reaction;
  }
  // Searching from the back makes the most recently added matching standing rule win.
  const auto Standing = std::ranges::find_if(FStanding.rbegin(), FStanding.rend(),
                                             [&](const TRule& ARule) { return Matches(ARule, AMethod); });
  // A default TReaction is an approval with no text.
  return Standing != FStanding.rend() ? Standing->FReaction : TReaction{};
}

}  // namespace terminalsim
