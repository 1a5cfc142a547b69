#include "common/LogMask.h"

#include <algorithm>
#include <array>

#include "common/ParamList.h"

namespace common {

namespace {

constexpr std::string_view kHiddenPayload = "<Дані приховані для відображення>";
constexpr std::string_view kHiddenSecret = "***";
// A name holding any of these, in any letter case, is a secret's: its value never reaches the log
// in any form below (access_token, API_TOKEN, Client-Secret, user[password] ...).
constexpr std::array<std::string_view, 5> kSecretNames = {"token", "password", "passwd", "secret", "authorization"};
// Authorisation schemes whose credential is hidden wherever it stands.
constexpr std::array<std::string_view, 2> kAuthSchemes = {"bearer", "basic"};
constexpr std::array<std::string_view, 4> kPayloadNames = {"pdf", "text_print", "qr", "logotype"};
// A payload member stays readable while `"name":"value` (written without spaces) is at most this long.
constexpr size_t kVisiblePayloadMember = 20;
constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";

char LowerChar(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; }

template <size_t N>
bool IsListed(std::string_view AName, const std::array<std::string_view, N>& ANames) {
  return std::any_of(ANames.begin(), ANames.end(),
                     [AName](std::string_view Listed) { return SameTextAscii(AName, Listed); });
}

// AText holds APart, ASCII letters compared without regard to case.
bool ContainsTextAscii(std::string_view AText, std::string_view APart) {
  return std::search(AText.begin(), AText.end(), APart.begin(), APart.end(),
                     [](char A, char B) { return LowerChar(A) == LowerChar(B); }) != AText.end();
}

// Longer text is a value, never a name (and is not searched).
constexpr size_t kMaxNameLength = 256;

bool IsLetterOrDigit(char C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9'); }

// Characters of a header name.
bool IsHeaderNameChar(char C) { return IsLetterOrDigit(C) || C == '_' || C == '-' || C == '.'; }

// Characters of a parameter name, bracket paths and percent escapes included (user[password]).
bool IsParamNameChar(char C) { return IsHeaderNameChar(C) || C == '[' || C == ']' || C == '%'; }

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

// The end of the object or array opened at AOpen: past its matching bracket (strings inside read
// whole), or the end of the text when the line was cut inside it.
size_t FindStructureEnd(const std::string& AText, size_t AOpen) {
  size_t Depth = 0;
  for (size_t I = AOpen; I < AText.size(); ++I) {
    const char C = AText[I];
    if (C == '"') {
      I = FindClosingQuote(AText, I);
      if (I == std::string::npos) return AText.size();
    } else if (C == '{' || C == '[') {
      ++Depth;
    } else if ((C == '}' || C == ']') && --Depth == 0) {
      return I + 1;
    }
  }
  return AText.size();
}

// The value of a secret member starts at APos and is hidden whatever its type: a string's whole
// content (an unterminated one everything to the end, as the line may have been cut), an object or
// array whole with its brackets, and anything else (number, true, false, null) to the next
// separator.
size_t HideSecretValue(std::string& AText, size_t APos) {
  if (AText[APos] == '"') {
    const size_t Close = FindClosingQuote(AText, APos);
    return HideRange(AText, APos + 1, Close == std::string::npos ? AText.size() : Close);
  }
  if (AText[APos] == '{' || AText[APos] == '[') return HideRange(AText, APos, FindStructureEnd(AText, APos));
  return HideRange(AText, APos, FindOrEnd(AText, ",}])\"' \t\r\n\v\f", APos));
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
// the JSON (or unbalanced quotes in it) cannot shift the reading. A name holding a backslash is a
// piece of a string with escaped quotes, never a member's name.
void MaskJsonMembers(std::string& AText) {
  size_t Open = AText.find('"');
  while (Open != std::string::npos) {
    const size_t Close = AText.find('"', Open + 1);
    if (Close == std::string::npos) return;
    const std::string_view Name(AText.data() + Open + 1, Close - Open - 1);
    const bool Escaped = Name.find('\\') != std::string_view::npos;
    const bool Secret = !Escaped && IsSecretName(Name);
    size_t Next = Close;
    if (Secret || IsListed(Name, kPayloadNames)) {
      const size_t Colon = SkipChars(AText, Close + 1, kWhiteSpace);
      if (Colon < AText.size() && AText[Colon] == ':') {
        const size_t Value = SkipChars(AText, Colon + 1, kWhiteSpace);
        if (Value < AText.size())
          Next = Secret ? HideSecretValue(AText, Value) : HidePayloadValue(AText, Value, Name.size());
      }
    }
    Open = AText.find('"', Next);
  }
}

// name=value in parameter lists, query strings and form bodies: the name is the whole run of name
// characters before "=", the value runs to a line break, "&" or the end.
void MaskParameters(std::string& AText) {
  size_t Eq = AText.find('=');
  while (Eq != std::string::npos) {
    size_t NameStart = Eq;
    while (NameStart > 0 && IsParamNameChar(AText[NameStart - 1])) --NameStart;
    size_t Next = Eq + 1;
    if (IsSecretName(std::string_view(AText).substr(NameStart, Eq - NameStart)))
      Next = HideRange(AText, Eq + 1, FindOrEnd(AText, "\r\n&", Eq + 1));
    Eq = AText.find('=', Next);
  }
}

// "Name: value" heading a line, as HTTP headers are written (the name only of header name
// characters); the value runs to the end of the line.
void MaskHeaders(std::string& AText) {
  size_t LineStart = 0;
  while (LineStart < AText.size()) {
    size_t NameEnd = LineStart;
    while (NameEnd < AText.size() && IsHeaderNameChar(AText[NameEnd])) ++NameEnd;
    size_t LineEnd = NameEnd;
    if (NameEnd > LineStart && NameEnd < AText.size() && AText[NameEnd] == ':' &&
        IsSecretName(std::string_view(AText).substr(LineStart, NameEnd - LineStart))) {
      const size_t Value = SkipChars(AText, NameEnd + 1, " \t");
      LineEnd = HideRange(AText, Value, FindOrEnd(AText, "\r\n", Value));
    }
    const size_t Feed = AText.find('\n', LineEnd);
    if (Feed == std::string::npos) return;
    LineStart = Feed + 1;
  }
}

// The length of the white space character at APos, written as it is or escaped as in a JSON string
// (\t, \n, \r, \f, \u0009 ...); 0 when there is none.
size_t WhiteSpaceLength(const std::string& AText, size_t APos) {
  if (APos >= AText.size()) return 0;
  if (kWhiteSpace.find(AText[APos]) != std::string_view::npos) return 1;
  if (AText[APos] != '\\' || APos + 1 >= AText.size()) return 0;
  if (std::string_view("tnrf").find(AText[APos + 1]) != std::string_view::npos) return 2;
  if (AText[APos + 1] != 'u' || APos + 6 > AText.size()) return 0;
  constexpr std::array<std::string_view, 6> kEscapedSpaces = {"0009", "000a", "000b", "000c", "000d", "0020"};
  return IsListed(std::string_view(AText).substr(APos + 2, 4), kEscapedSpaces) ? 6 : 0;
}

// The end of a credential starting at APos: white space (JSON escapes of it included), a quote,
// "&" or the end; any other backslash takes the character after it along (an escaped quote inside a
// JSON string).
size_t FindCredentialEnd(const std::string& AText, size_t APos) {
  for (size_t I = APos; I < AText.size(); ++I) {
    if (WhiteSpaceLength(AText, I) > 0 || std::string_view("\"'&").find(AText[I]) != std::string_view::npos) return I;
    if (AText[I] == '\\') ++I;
  }
  return AText.size();
}

// A word may start at APos: it is the start of the text or follows neither a letter, a digit nor
// "_" (the letter or digit that ends an escape such as \t or \u0020 does not count).
bool StartsAWord(const std::string& AText, size_t APos) {
  if (APos == 0 || (!IsLetterOrDigit(AText[APos - 1]) && AText[APos - 1] != '_')) return true;
  return (APos >= 2 && WhiteSpaceLength(AText, APos - 2) == 2) || (APos >= 6 && WhiteSpaceLength(AText, APos - 6) == 6);
}

// "Bearer <credential>" and "Basic <credential>" anywhere: the scheme in any letter case, not
// glued to a word before it, then any run of white space (JSON escapes of it included).
void MaskAuthSchemes(std::string& AText) {
  size_t At = AText.find_first_of("Bb");
  while (At != std::string::npos) {
    size_t Next = At + 1;
    if (StartsAWord(AText, At)) {
      for (std::string_view Scheme : kAuthSchemes) {
        const size_t After = At + Scheme.size();
        if (WhiteSpaceLength(AText, After) == 0 ||
            !SameTextAscii(std::string_view(AText).substr(At, Scheme.size()), Scheme))
          continue;
        size_t From = After;
        while (const size_t Space = WhiteSpaceLength(AText, From)) From += Space;
        Next = std::max(After, HideRange(AText, From, FindCredentialEnd(AText, From)));
        break;
      }
    }
    At = AText.find_first_of("Bb", Next);
  }
}

}  // namespace

bool IsSecretName(std::string_view AName) {
  return AName.size() <= kMaxNameLength &&
         std::any_of(kSecretNames.begin(), kSecretNames.end(),
                     [AName](std::string_view Part) { return ContainsTextAscii(AName, Part); });
}

std::string MaskLogMessage(std::string_view AMessage) {
  std::string Text(AMessage);
  // Credentials first: a secret's value that is cut short at a space ("authorization": Basic x)
  // must not leave the credential after it.
  MaskAuthSchemes(Text);
  MaskJsonMembers(Text);
  MaskParameters(Text);
  MaskHeaders(Text);
  return Text;
}

void AppendLogEscaped(std::string& ALine, std::string_view AText) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  const auto Byte = [AText](size_t I) { return I < AText.size() ? static_cast<unsigned char>(AText[I]) : 0u; };
  ALine.reserve(ALine.size() + AText.size());
  for (size_t I = 0; I < AText.size(); ++I) {
    const unsigned char C = Byte(I);
    if (C == '\r') {
      ALine += "\\r";
    } else if (C == '\n') {
      ALine += "\\n";
    } else if (C == '\t') {
      ALine += "\\t";
    } else if (C < 0x20 || C == 0x7F) {
      ALine += "\\x";
      ALine += kHex[C >> 4];
      ALine += kHex[C & 0x0F];
    } else if (C == 0xC2 && Byte(I + 1) >= 0x80 && Byte(I + 1) <= 0x9F) {  // U+0080..U+009F
      ALine += "\\u00";
      ALine += kHex[Byte(I + 1) >> 4];
      ALine += kHex[Byte(I + 1) & 0x0F];
      ++I;
    } else if (C == 0xE2 && Byte(I + 1) == 0x80 && (Byte(I + 2) == 0xA8 || Byte(I + 2) == 0xA9)) {
      ALine += Byte(I + 2) == 0xA8 ? "\\u2028" : "\\u2029";
      I += 2;
    } else {
      ALine += static_cast<char>(C);
    }
  }
}

}  // namespace common
