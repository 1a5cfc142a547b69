#include "common/LogMask.h"

#include <array>

namespace common {

namespace {

constexpr std::string_view kHiddenPayload = "<Дані приховані для відображення>";
constexpr std::string_view kHiddenSecret = "***";
constexpr std::array<std::string_view, 4> kPayloadKeys = {"pdf", "text_print", "qr", "logotype"};
constexpr std::array<std::string_view, 4> kSecretKeys = {"api_token", "authorization", "password", "token"};

// "K":"<long value>" -> "K":"<hidden>"; values of 20 characters or less stay visible.
void MaskPayloadMember(std::string& AText, std::string_view AKey) {
  const std::string Member = "\"" + std::string(AKey) + "\":\"";
  const std::string Replacement = Member + std::string(kHiddenPayload) + "\"";
  for (size_t A = AText.find(Member); A != std::string::npos; A = AText.find(Member, A + 1)) {
    const size_t B = AText.find('"', A + Member.size());
    if (B == std::string::npos) break;
    if (B - A > 20) AText.replace(A, B - A + 1, Replacement);
  }
}

bool IsNameChar(char C) {
  return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '_' || C == '-';
}

// Replaces AText[AFrom, ATo) with the secret mark when it is not empty; returns the resume position.
size_t HideRange(std::string& AText, size_t AFrom, size_t ATo) {
  if (ATo <= AFrom) return ATo;
  AText.replace(AFrom, ATo - AFrom, kHiddenSecret);
  return AFrom + kHiddenSecret.size();
}

// "K": "value" in any spacing.
void MaskSecretMember(std::string& AText, std::string_view AKey) {
  const std::string Quoted = "\"" + std::string(AKey) + "\"";
  for (size_t A = AText.find(Quoted); A != std::string::npos; A = AText.find(Quoted, A + 1)) {
    size_t P = A + Quoted.size();
    while (P < AText.size() && AText[P] == ' ') ++P;
    if (P >= AText.size() || AText[P] != ':') continue;
    ++P;
    while (P < AText.size() && AText[P] == ' ') ++P;
    if (P >= AText.size() || AText[P] != '"') continue;
    const size_t End = AText.find('"', P + 1);
    if (End == std::string::npos) break;
    HideRange(AText, P + 1, End);
  }
}

// name=value in parameter lists and query strings: the value runs to a line break, "&" or the end.
void MaskSecretParameter(std::string& AText, std::string_view AKey) {
  const std::string Pattern = std::string(AKey) + "=";
  for (size_t A = AText.find(Pattern); A != std::string::npos; A = AText.find(Pattern, A + 1)) {
    if (A > 0 && IsNameChar(AText[A - 1])) continue;
    const size_t From = A + Pattern.size();
    const size_t To = AText.find_first_of("\r\n&", From);
    HideRange(AText, From, To == std::string::npos ? AText.size() : To);
  }
}

void MaskBearer(std::string& AText) {
  constexpr std::string_view kBearer = "Bearer ";
  for (size_t A = AText.find(kBearer); A != std::string::npos; A = AText.find(kBearer, A + 1)) {
    const size_t From = A + kBearer.size();
    size_t To = From;
    while (To < AText.size() && AText[To] != '"' && AText[To] != '\r' && AText[To] != '\n' && AText[To] != '&' &&
           AText[To] != ' ')
      ++To;
    HideRange(AText, From, To);
  }
}

}  // namespace

std::string MaskLogMessage(std::string_view AMessage) {
  std::string Text(AMessage);
  for (std::string_view Key : kPayloadKeys) MaskPayloadMember(Text, Key);
  for (std::string_view Key : kSecretKeys) {
    MaskSecretMember(Text, Key);
    MaskSecretParameter(Text, Key);
  }
  MaskBearer(Text);
  return Text;
}

}  // namespace common
