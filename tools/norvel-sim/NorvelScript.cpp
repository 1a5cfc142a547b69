/*
 * Turns the text of an exchange into a TExchange and keeps the queue of exchanges scripted once.
 * ParseExchange reads the comma-separated items from left to right. Items about the request frame
 * set fields of the exchange itself. Fault items gather in a pending step, which a status item
 * closes and appends; the pending step is always appended at the end as the final answer. garbage,
 * silence and hangup make that pending step the last, so any item after them is refused. Once and
 * Next share one deque under one mutex, so one thread may queue exchanges while the simulator's
 * thread takes them.
 */
#include "tools/norvel-sim/NorvelScript.h"

#include <stdexcept>

#include "common/Numbers.h"
#include "tools/norvel-sim/NorvelAnswers.h"

namespace norvelsim {
namespace {

// Accepts AText only when TextToInt converts it and the value lies in 0..AMax. A conversion error
// and an out-of-range value end in the same invalid_argument naming AItem, e.g. "nak=x", "nak=-1"
// or "length=70000" (over 0xFFFF).
long long Number(std::string_view AItem, std::string_view AText, long long AMax) {
  try {
    const long long Value = common::TextToInt(std::string(AText));
    if (Value >= 0 && Value <= AMax) return Value;
  } catch (const common::EConvertError&) {
  }
  throw std::invalid_argument(std::string(AItem) + " takes a number from 0 to " + std::to_string(AMax));
}

// "A:B" split at the first colon; B may be empty, the colon may not be missing.
std::pair<std::string_view, std::string_view> Pair(std::string_view AItem, std::string_view AValue) {
  // Splits at the first colon only, so "7:a:b" gives the code "7" and the text "a:b".
  const std::size_t Colon = AValue.find(':');
  if (Colon == std::string_view::npos) throw std::invalid_argument(std::string(AItem) + " takes A:B");
  return {AValue.substr(0, Colon), AValue.substr(Colon + 1)};
}

// Two hex digits of either case make one byte, e.g. "41ff" gives 0x41 0xFF. Empty or odd-length
// text such as "4" is refused.
std::string HexBytes(std::string_view AHex) {
  if (AHex.empty() || AHex.size() % 2 != 0) throw std::invalid_argument("garbage takes pairs of hex digits");
  std::string Bytes;
  for (std::size_t At = 0; At < AHex.size(); At += 2) {
    const std::string Pair(AHex.substr(At, 2));
    if (Pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      throw std::invalid_argument("garbage takes pairs of hex digits");
    // The digit check above leaves stoi only hex digits to convert.
    Bytes += static_cast<char>(std::stoi(Pair, nullptr, 16));
  }
  return Bytes;
}

}  // namespace

// main prints this between its usage text and the usage tail for --help.
const char* const kExchangeHelp =
    "An EXCHANGE is a comma-separated list of items, applied in order:\n"
    "  nak=N            NAK the request frame N times before answering it\n"
    "  eot | no-ack     answer the request frame with EOT, or not at all\n"
    "  status=CODE:TEXT send a status message (type 13) first\n"
    "  decline=CODE:TEXT the final answer refuses with CODE and TEXT\n"
    "  delay=MS         wait before the next answer frame\n"
    "  bad-check=N      send the next answer frame with a wrong check byte N times\n"
    "  pause=OFFSET:MS  pause once before byte OFFSET of the next answer frame\n"
    "  length=N         announce N as the next answer frame's length\n"
    "  garbage=HEX      send these bytes instead of the final answer\n"
    "  silence          send no final answer\n"
    "  hangup           hang the line up (and remove the --link) instead of the final answer\n";

// Keeps the default ACK and no NAKs; the single step sends AMessage in place of the default final
// answer.
TExchange Answering(termbridge::TlvMessage AMessage) {
  TAnswerStep Step;
  Step.FMessage = std::move(AMessage);
  TExchange Exchange;
  Exchange.FSteps = {Step};
  return Exchange;
}

TExchange ParseExchange(std::string_view AText) {
  TExchange Exchange;
  // A TExchange starts with one default step; clearing it keeps the push at the end from leaving
  // two steps.
  Exchange.FSteps.clear();
  TAnswerStep Next;  // collects the faults for the next answer frame
  bool Final = false;
  while (!AText.empty()) {
    const std::size_t Comma = AText.find(',');
    const std::string_view Item = AText.substr(0, Comma);
    // Without a comma the item is the rest of the text and the loop ends after it; "a,,b" yields
    // an empty item, which is unknown.
    AText = Comma == std::string_view::npos ? std::string_view() : AText.substr(Comma + 1);
    const std::size_t Equals = Item.find('=');
    const std::string_view Name = Item.substr(0, Equals);
    // Without '=' the value is empty, so a bare "nak" fails in Number.
    const std::string_view Value = Equals == std::string_view::npos ? std::string_view() : Item.substr(Equals + 1);
    // Checked before the item is matched, so any item after garbage, silence or hangup is refused.
    if (Final) throw std::invalid_argument("nothing may follow " + std::string(Name));
    if (Name == "nak") {
      // A repeated nak, eot or no-ack overrides the earlier one, because these set the exchange,
      // not a step.
      Exchange.FNaks = static_cast<int>(Number(Name, Value, 100));
    } else if (Name == "eot") {
      Exchange.FAnswer = TFrameAnswer::faEot;
    } else if (Name == "no-ack") {
      Exchange.FAnswer = TFrameAnswer::faNone;
    } else if (Name == "status") {
      // The faults gathered so far go with the status frame, and Next is reset so later faults
      // apply to what follows it.
      const auto [Code, Text] = Pair(Name, Value);
      Next.FMessage = StatusMessage(static_cast<std::uint32_t>(Number(Name, Code, 0xFFFFFFFF)), std::string(Text));
      Exchange.FSteps.push_back(std::move(Next));
      Next = TAnswerStep{};
    } else if (Name == "decline") {
      const auto [Code, Text] = Pair(Name, Value);
      // Used only by a step that ends without a message, i.e. the default final answer. A decline
      // given before a status item travels with the status step.
      Next.FDecline = TDecline{static_cast<std::uint32_t>(Number(Name, Code, 0xFFFFFFFF)), std::string(Text)};
    } else if (Name == "delay") {
      // Up to 600000 ms, ten minutes.
      Next.FDelay = std::chrono::milliseconds(Number(Name, Value, 600000));
    } else if (Name == "bad-check") {
      Next.FBadChecks = static_cast<int>(Number(Name, Value, 100));
    } else if (Name == "pause") {
      const auto [Offset, Milliseconds] = Pair(Name, Value);
      Next.FPauseAt = static_cast<std::size_t>(Number(Name, Offset, 0xFFFF));
      Next.FPause = std::chrono::milliseconds(Number(Name, Milliseconds, 600000));
    } else if (Name == "length") {
      Next.FAnnouncedLength = static_cast<std::uint16_t>(Number(Name, Value, 0xFFFF));
    } else if (Name == "garbage") {
      Next.FKind = TStepKind::skGarbage;
      Next.FGarbage = HexBytes(Value);
      Final = true;
    } else if (Name == "silence") {
      Next.FKind = TStepKind::skSilence;
      Final = true;
    } else if (Name == "hangup") {
      Next.FKind = TStepKind::skHangUp;
      Final = true;
    } else {
      throw std::invalid_argument("unknown item '" + std::string(Item) + "'");
    }
  }
  // The pending step, with whatever faults it gathered, becomes the final answer; with no message
  // it is the default final answer.
  Exchange.FSteps.push_back(std::move(Next));
  return Exchange;
}

void TNorvelScript::Once(TExchange AExchange) {
  std::lock_guard Guard(FLock);
  FOnce.push_back(std::move(AExchange));
}

// With the queue empty, the result is a fresh TExchange: ACK, then one default step.
TExchange TNorvelScript::Next() {
  std::lock_guard Guard(FLock);
  if (FOnce.empty()) return TExchange{};
  TExchange Exchange = std::move(FOnce.front());
  FOnce.pop_front();
  return Exchange;
}

}  // namespace norvelsim
