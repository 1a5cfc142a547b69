/*
 * Checks request parameters without raising. Each check returns std::nullopt when the input
 * passes, else a TRefusal, at warning level for a recipient and at error level otherwise. The
 * phone and email tests look only at the shape of the text and its ASCII characters.
 */
#include "common/ParamChecks.h"

#include <algorithm>
#include <map>
#include <vector>

#include "common/Text.h"

namespace common {

namespace {

bool IsAsciiDigit(char C) { return C >= '0' && C <= '9'; }
bool IsAsciiLetter(char C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z'); }

}  // namespace

TCheckResult CheckRequiredParams(const TParamList& AList, std::string_view ANames) {
  // An empty list is refused before any name is checked, even when ANames lists none.
  if (AList.Empty()) return TRefusal{"Параметри відсутні", tmError};
  for (std::string_view Name : TTextParts(ANames, ';'))
    if (AList.Value(Name).empty()) return MissingParam(Name);
  return std::nullopt;
}

TRefusal MissingParam(std::string_view AName) {
  return TRefusal{"Відсутній параметер \"" + std::string(AName) + "\"", tmError};
}

TParamList SelectParams(const TParamList& AList, std::string_view ANames) {
  TParamList Result;
  if (AList.Empty()) return Result;
  for (std::string_view Name : TTextParts(ANames, ';'))
    if (std::string Value = AList.Value(Name); !Value.empty()) Result.Add(Name, Value);
  return Result;
}

TCheckResult CheckActionType(std::string_view AActionType, TTypeOperation AOperation) {
  static const std::map<TTypeOperation, std::vector<std::string_view>> kAccepted = {
      {toServiceInOut, {"SERVICE_INPUT", "SERVICE_OUTPUT"}},
      {toSale, {"RETURN", "Z_SALE"}},
      {toSession, {"OPEN_SHIFT", "Z_REPORT"}},
      {toSend, {"SMS", "EMAIL", "VIBER"}},
      {toCashWithdrawal, {"CASH_WITHDRAWAL"}},
  };
  const auto Accepted = kAccepted.find(AOperation);
  // An operation missing from the table accepts any action type.
  if (Accepted == kAccepted.end()) return std::nullopt;
  // Compared in ASCII upper case, so "z_sale" passes; the refusal quotes the text as given.
  const std::string Upper = UpperAscii(AActionType);
  if (std::find(Accepted->second.begin(), Accepted->second.end(), Upper) != Accepted->second.end()) return std::nullopt;
  return TRefusal{"ACTION_TYPE \"" + std::string(AActionType) + "\" некорректний", tmError};
}

TCheckResult CheckRecipient(std::string_view AChannel, std::string_view ARecipient) {
  // SMS and VIBER, in any letter case, mean a phone; every other channel, unknown ones too, is
  // checked as an email.
  const bool ByPhone = SameTextAscii(AChannel, "SMS") || SameTextAscii(AChannel, "VIBER");
  if (ByPhone ? IsValidPhone(ARecipient) : IsValidEmail(ARecipient)) return std::nullopt;
  return TRefusal{"Некоректний формат отримувача \"" + std::string(ARecipient) + "\" (" + std::string(AChannel) + ")",
                  tmWarning};
}

bool IsValidPhone(std::string_view AText) {
  // Nine to thirteen characters, each a digit or '+' in any position: "+380501234567" has thirteen
  // and passes.
  return AText.size() >= 9 && AText.size() <= 13 &&
         std::all_of(AText.begin(), AText.end(), [](char C) { return IsAsciiDigit(C) || C == '+'; });
}

bool IsValidEmail(std::string_view AText) {
  // Returning here when there is no '@' also keeps front() below from reading an empty view.
  if (AText.find('@') == std::string_view::npos) return false;
  for (std::string_view Bad : {"..", "@@", ".@"})
    if (AText.find(Bad) != std::string_view::npos) return false;
  if (AText.front() == '.' || AText.front() == '@') return false;
  // Split at the first '@'; a second '@' lands in Domain and fails the character test.
  const size_t At = AText.find('@');
  const std::string_view Local = AText.substr(0, At);
  const std::string_view Domain = AText.substr(At + 1);
  if (Local.empty() || Domain.size() < 4) return false;
  const size_t Dot = Domain.find('.');
  // The domain's first dot needs at least two characters after it: "mail.c" fails and "a.bc"
  // passes.
  if (Dot == std::string_view::npos || Dot + 1 > Domain.size() - 2) return false;
  auto Allowed = [](char C) { return IsAsciiDigit(C) || IsAsciiLetter(C) || C == '+' || C == '-' || C == '.' || C == '_'; };
  return std::all_of(Local.begin(), Local.end(), Allowed) && std::all_of(Domain.begin(), Domain.end(), Allowed);
}

}  // namespace common
