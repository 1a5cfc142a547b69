#include "common/LogMask.h"

#include <algorithm>
#include <array>

#include "common/ParamList.h"

namespace common {

namespace {

constexpr std::string_view kHiddenPayload = "<Дані приховані для відображення>";
constexpr std::string_view kHiddenSecret = "***";
// Names whose values never reach the log, in any letter case and in every form below.
constexpr std::array<std::string_view, 4> kSecretNames = {"api_token", "authorization", "password", "token"};
constexpr std::array<std::string_view, 4> kPayloadNames = {"pdf", "text_print", "qr", "logotype"};
// A payload member stays readable while `"name":"value` (written without spaces) is at most this long.
constexpr size_t kVisiblePayloadMember = 20;

template <size_t N>
bool IsListed(std::string_view AName, const std::array<std::string_view, N>& ANames) {
  return std::any_of(ANames.begin(), ANames.end(),
                     [AName](std::string_view Listed) { return SameTextAscii(AName, Listed); });
}

bool IsSecretName(std::string_view AName) { return IsListed(AName, kSecretNames); }

bool IsNameChar(char C) {
  return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '_' || C == '-';
}

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

size_t SkipChars(const std::string& AText, size_t APos, std::string_view AChars) {
  const size_t End = AText.find_first_not_of(AChars, APos);
  return End == std::string::npos ? AText.size() : End;
}

size_t FindOrEnd(const std::string& AText, std::string_view AChars, size_t APos) {
  const size_t End = AText.find_first_of(AChars, APos);
  return End == std::string::npos ? AText.size() : End;
}

// Replaces AText[AFrom, ATo) with AMark when it is not empty; returns the position after it.
size_t HideRange(std::string& AText, size_t AFrom, size_t ATo, std::string_view AMark = kHiddenSecret) {
  if (ATo <= AFrom) return ATo;
  AText.replace(AFrom, ATo - AFrom, AMark);
  return AFrom + AMark.size();
}

// The real closing quote of the JSON string opened at AOpen: an escaped quote (\") does not end it.
size_t FindClosingQuote(const std::string& AText, size_t AOpen) {
  for (size_t I = AOpen + 1; I < AText.size(); ++I) {
    if (AText[I] == '\\')
      ++I;
    else if (AText[I] == '"')
      return I;
  }
  return std::string::npos;
}

// The value of a secret member starts at APos: a string loses its whole content (an unterminated one
// everything to the end, as the line may have been cut), a number its digits.
size_t HideSecretValue(std::string& AText, size_t APos) {
  if (AText[APos] == '"') {
    const size_t Close = FindClosingQuote(AText, APos);
    return HideRange(AText, APos + 1, Close == std::string::npos ? AText.size() : Close);
  }
  if (AText[APos] != '-' && !IsDigit(AText[APos])) return APos;
  return HideRange(AText, APos, SkipChars(AText, APos, "+-.0123456789eE"));
}

// Only a long string value of a payload member is hidden; the name's length counts, as it always did.
size_t HidePayloadValue(std::string& AText, size_t APos, size_t ANameSize) {
  if (AText[APos] != '"') return APos;
  const size_t Close = FindClosingQuote(AText, APos);
  if (Close == std::string::npos) return AText.size();
  const size_t CompactSize = ANameSize + 4 + (Close - APos - 1);
  if (CompactSize <= kVisiblePayloadMember) return Close;
  return HideRange(AText, APos + 1, Close, kHiddenPayload);
}

// "name": value, with any spacing. Every quote is tried as the start of a name, so text around
// the JSON (or unbalanced quotes in it) cannot shift the reading; an escaped quote has a
// backslash before its closing quote and never reads as a listed name.
void MaskJsonMembers(std::string& AText) {
  constexpr std::string_view kSpace = " \t\r\n";
  size_t Open = AText.find('"');
  while (Open != std::string::npos) {
    const size_t Close = AText.find('"', Open + 1);
    if (Close == std::string::npos) return;
    const std::string_view Name(AText.data() + Open + 1, Close - Open - 1);
    const bool Secret = IsSecretName(Name);
    size_t Next = Close;
    if (Secret || IsListed(Name, kPayloadNames)) {
      const size_t Colon = SkipChars(AText, Close + 1, kSpace);
      if (Colon < AText.size() && AText[Colon] == ':') {
        const size_t Value = SkipChars(AText, Colon + 1, kSpace);
        if (Value < AText.size())
          Next = Secret ? HideSecretValue(AText, Value) : HidePayloadValue(AText, Value, Name.size());
      }
    }
    Open = AText.find('"', Next);
  }
}

// name=value in parameter lists, query strings and form bodies: the name is the whole run of name
// characters before "=" (so x_token= is not token=), the value runs to a line break, "&" or the end.
void MaskParameters(std::string& AText) {
  size_t Eq = AText.find('=');
  while (Eq != std::string::npos) {
    size_t NameStart = Eq;
    while (NameStart > 0 && IsNameChar(AText[NameStart - 1])) --NameStart;
    size_t Next = Eq + 1;
    if (IsSecretName(std::string_view(AText).substr(NameStart, Eq - NameStart)))
      Next = HideRange(AText, Eq + 1, FindOrEnd(AText, "\r\n&", Eq + 1));
    Eq = AText.find('=', Next);
  }
}

// "Name: value" heading a line, as HTTP headers are written; the value runs to the end of the line.
void MaskHeaders(std::string& AText) {
  size_t LineStart = 0;
  while (LineStart < AText.size()) {
    const size_t Colon = FindOrEnd(AText, ":\r\n", LineStart);
    size_t LineEnd = Colon;
    if (Colon < AText.size() && AText[Colon] == ':') {
      const size_t Value = SkipChars(AText, Colon + 1, " \t");
      LineEnd = FindOrEnd(AText, "\r\n", Value);
      if (IsSecretName(std::string_view(AText).substr(LineStart, Colon - LineStart)))
        LineEnd = HideRange(AText, Value, LineEnd);
    }
    const size_t Feed = AText.find('\n', LineEnd);
    if (Feed == std::string::npos) return;
    LineStart = Feed + 1;
  }
}

// "Bearer <token>" anywhere, whatever the letter case of "Bearer".
void MaskBearer(std::string& AText) {
  constexpr std::string_view kBearer = "bearer ";
  size_t At = AText.find_first_of("Bb");
  while (At != std::string::npos) {
    size_t Next = At + 1;
    if (SameTextAscii(std::string_view(AText).substr(At, kBearer.size()), kBearer)) {
      const size_t From = SkipChars(AText, At + kBearer.size(), " ");
      Next = HideRange(AText, From, FindOrEnd(AText, "\"\r\n& ", From));
    }
    At = AText.find_first_of("Bb", Next);
  }
}

}  // namespace

std::string MaskLogMessage(std::string_view AMessage) {
  std::string Text(AMessage);
  MaskJsonMembers(Text);
  MaskParameters(Text);
  MaskHeaders(Text);
  MaskBearer(Text);
  return Text;
}

}  // namespace common
