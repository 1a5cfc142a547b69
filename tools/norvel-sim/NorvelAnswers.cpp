/*
 * Builds the messages the simulated terminal sends back. DefaultAnswer reads the request type,
 * answers with that type plus one, and fills result fields for sign, bank sale and bank info
 * requests; an optional decline puts its code and text into the type's result fields.
 * StatusMessage builds a separate type-13 message with a code and a text. Every text is converted
 * from UTF-8 to the ANSI code page before it is stored.
 */
#include "tools/norvel-sim/NorvelAnswers.h"

#include "common/CodePage.h"

namespace norvelsim {
namespace {

using termbridge::kFromTerminal;
using termbridge::TlvMessage;

constexpr std::uint32_t kTypeTag = 1;
constexpr std::uint32_t kSignRequest = 8;
constexpr std::uint32_t kBankSale = 1;
constexpr std::uint32_t kBankInfo = 3;
constexpr std::uint32_t kSignOperationTag = 28;
constexpr std::uint32_t kSignInfoOperation = 32;
constexpr std::uint32_t kStatusType = 13;

// In both texts characters 1..20 name the terminal and 21..28 carry its serial number.
const std::string kSignInfo = std::string("Norvel NT250 v1.4.2 ") + kSerialNumber + " Merchant: Test shop";
const std::string kBankInfoText = std::string("Norvel NT250 BankLib") + kSerialNumber + "; TID SIM00001; MID 000000000000001";

void SetText(TlvMessage& AMessage, std::uint32_t ATag, const std::string& AUtf8) {
  AMessage.SetText(ATag, common::Utf8ToAnsi(AUtf8));
}

// The result code in tag 11 is 0 without a decline; an info operation (tag 28 equal to 32) adds
// only the info text, and any other operation gets fixed codes in tags 16 and 25.
void FillSignAnswer(TlvMessage& AAnswer, const TlvMessage& ARequest, const std::optional<TDecline>& ADecline) {
  AAnswer.SetInteger(11, ADecline ? ADecline->FCode : 0);
  if (ADecline) SetText(AAnswer, 34, ADecline->FText);
  if (ARequest.Has(kSignOperationTag) && ARequest.Integer(kSignOperationTag) == kSignInfoOperation) {
    SetText(AAnswer, 50, kSignInfo);
    return;
  }
  SetText(AAnswer, 16, "A1B2C3");
  SetText(AAnswer, 25, "123456789012");
}

void FillBankSale(TlvMessage& AAnswer, const TlvMessage& ARequest, const std::optional<TDecline>& ADecline) {
  AAnswer.SetInteger(49, 0);
  AAnswer.SetInteger(14, ADecline ? ADecline->FCode : 0);
  if (ADecline) SetText(AAnswer, 15, ADecline->FText);
  // Tags 2, 3 and 45 are copied from the request only when it has them.
  for (const std::uint32_t Copied : {2u, 3u, 45u})
    if (ARequest.Has(Copied)) AAnswer.SetInteger(Copied, ARequest.Integer(Copied));
  SetText(AAnswer, 4, "4111********1111");
  SetText(AAnswer, 5, "SIM00001");
  SetText(AAnswer, 6, "000000000000001");
  SetText(AAnswer, 16, "A1B2C3");
  SetText(AAnswer, 18, "123456789012");
  SetText(AAnswer, 26, "VISA");
}

}  // namespace

TlvMessage DefaultAnswer(const TlvMessage& ARequest, const std::optional<TDecline>& ADecline) {
  TlvMessage Answer(kFromTerminal);
  // The type is read only when tag 1 holds exactly 4 bytes, otherwise it is 0 and the answer type
  // is 1; a sign request of type 8 gets answer type 9.
  const std::uint32_t Type = ARequest.Has(kTypeTag) && ARequest.Value(kTypeTag).size() == 4 ? ARequest.Integer(kTypeTag) : 0;
  Answer.SetInteger(kTypeTag, Type + 1);
  // Any other type gets only the type field.
  if (Type == kSignRequest) FillSignAnswer(Answer, ARequest, ADecline);
  if (Type == kBankSale) FillBankSale(Answer, ARequest, ADecline);
  if (Type == kBankInfo) SetText(Answer, 68, kBankInfoText);
  return Answer;
}

TlvMessage StatusMessage(std::uint32_t ACode, const std::string& AText) {
  TlvMessage Status(kFromTerminal);
  Status.SetInteger(kTypeTag, kStatusType);
  Status.SetInteger(30, ACode);
  SetText(Status, 31, AText);
  return Status;
}

}  // namespace norvelsim
