/*
 * Builds the simulated terminal's answers. Each is a JSON object with method, step 0, error and
 * errorDescription, followed by a NUL that ends it on the line. TAnswerMaker chooses the shape
 * from the reaction kind. Only approvals of Purchase and Refund draw a number from FNextRrn, which
 * starts at the profile's first rrn.
 */
#include "tools/terminal-sim/SimAnswers.h"

#include <cstdio>
#include <utility>

namespace terminalsim {
namespace {

using common::TJsonValue;

constexpr char kEnd = '\0';

TJsonValue Text(std::string AText) { return TJsonValue::String(std::move(AText)); }

TJsonValue Head(std::string_view AMethod) {
  return TJsonValue::Object().Add("method", Text(std::string(AMethod))).Add("step", TJsonValue::Number(0));
}

TJsonValue Outcome(std::string_view AMethod, bool AError, std::string ADescription) {
  return Head(AMethod).Add("error", TJsonValue::Bool(AError)).Add("errorDescription", Text(std::move(ADescription)));
}

// Digits of AValue, zero-padded to AWidth.
std::string Padded(long long AValue, int AWidth) {
  char Buffer[32];
  // %0*lld pads to AWidth: Padded(7, 12) gives "000000000007". A longer number is kept whole, not
  // cut.
  std::snprintf(Buffer, sizeof Buffer, "%0*lld", AWidth, AValue);
  return Buffer;
}

bool IsPayment(std::string_view AMethod) { return AMethod == "Purchase" || AMethod == "Refund"; }

// The NUL after the JSON text marks the end of the answer for the reader.
std::string Framed(const TJsonValue& AAnswer) { return common::WriteJson(AAnswer) + kEnd; }

}  // namespace

// FNextRrn is initialised from FProfile, which is declared first, so FProfile is already moved in
// when FFirstRrn is read.
TAnswerMaker::TAnswerMaker(TTerminalProfile AProfile) : FProfile(std::move(AProfile)), FNextRrn(FProfile.FFirstRrn) {}

TJsonValue TAnswerMaker::Approval(const TJsonValue& ARequest, std::string_view AMethod) {
  TJsonValue Answer = Outcome(AMethod, false, "");
  if (AMethod == "ServiceMessage") {
    Answer.Add("params", TJsonValue::Object()
                             .Add("msgType", Text("identify"))
                             .Add("vendor", Text(FProfile.FVendor))
                             .Add("model", Text(FProfile.FModel)));
  } else if (IsPayment(AMethod)) {
    const TJsonValue* Params = ARequest.Find("params");
    const TJsonValue* Amount = Params != nullptr ? Params->Find("amount") : nullptr;
    // Each payment approval consumes one number. The approval code uses its last five digits: rrn
    // 123456 gives "A23456".
    const long long Number = FNextRrn++;
    Answer.Add("params", TJsonValue::Object()
                             .Add("amount", Text(Amount != nullptr ? Amount->ValueText() : ""))
                             .Add("rrn", Text(Padded(Number, 12)))
                             .Add("approvalCode", Text("A" + Padded(Number % 100000, 5)))
                             .Add("pan", Text("411111******1111"))
                             .Add("issuerName", Text("VISA"))
                             .Add("terminalId", Text("SIMT0001"))
                             .Add("merchant", Text("SIMMERCH01")));
  }
  return Answer;
}

std::string TAnswerMaker::Answer(const TJsonValue& ARequest, std::string_view AMethod, const TReaction& AReaction) {
  switch (AReaction.FKind) {
    case TReactionKind::rkApprove: return Framed(Approval(ARequest, AMethod));
    case TReactionKind::rkDecline: return Framed(Outcome(AMethod, true, AReaction.FText));
    case TReactionKind::rkCancel: return Framed(Outcome(AMethod, true, "Операцію скасовано"));
    case TReactionKind::rkBusy:
      return Framed(Outcome("ServiceMessage", true, "").Add("params", TJsonValue::Object().Add("msgType", Text("busy"))));
    // Answers under another method name: a PingDevice request gets a ServiceMessage head, and
    // every other request gets a PingDevice one.
    case TReactionKind::rkWrongMethod: return Framed(Head(AMethod == "PingDevice" ? "ServiceMessage" : "PingDevice"));
    // Raw text gets its NUL added; garbage is sent as is, so the reader never sees an end.
    case TReactionKind::rkRaw: return AReaction.FText + kEnd;
    case TReactionKind::rkGarbage: return AReaction.FText;
    case TReactionKind::rkSilence:
    // Silence and a hang-up produce no bytes; the caller acts on the reaction itself.
    case TReactionKind::rkHangUp: return {};
  }
  return {};
}

}  // namespace terminalsim
