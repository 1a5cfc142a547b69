/*
 * Masks secrets in the remote channel's answers. MaskToken keeps an authorisation scheme and
 * shortens the rest through MaskCredential. MaskCredential counts UTF-8 characters via
 * CharacterStarts, so a cut never falls inside a multibyte character. MaskStoredRequest decodes
 * the base64 parameter list, masks it line by line with MaskLine, restores the same line endings
 * and encodes the result again.
 */
#include "connector/remote/TokenMask.h"

#include <array>
#include <vector>

#include "common/Encoding.h"
#include "common/Errors.h"
#include "common/LogMask.h"
#include "common/ParamList.h"
#include "common/Text.h"
#include "common/Utf8.h"

namespace rivonex::remote {

using namespace common;

namespace {

constexpr std::string_view kHidden = "***";
constexpr size_t kShownChars = 4;
constexpr std::array<std::string_view, 2> kAuthSchemes = {"Bearer ", "Basic "};

// The byte offset of every character of a UTF-8 text, and its end.
std::vector<size_t> CharacterStarts(std::string_view AText) {
  std::vector<size_t> Starts;
  for (size_t At = 0; At < AText.size(); At += NextUtf8Char(AText.substr(At)).Length) Starts.push_back(At);
  Starts.push_back(AText.size());
  return Starts;
}

std::string MaskCredential(std::string_view ACredential) {
  const std::vector<size_t> Starts = CharacterStarts(ACredential);
  const size_t Characters = Starts.size() - 1;
  // A credential of up to eight characters would show everything as head and tail, so it is hidden
  // completely. With nine characters, "abcdefghi" becomes "abcd...fghi".
  if (Characters <= 2 * kShownChars) return std::string(kHidden);
  const size_t HeadEnd = Starts[kShownChars];
  const size_t TailStart = Starts[Characters - kShownChars];
  return std::string(ACredential.substr(0, HeadEnd)) + "..." + std::string(ACredential.substr(TailStart));
}

bool ContainsToken(std::string_view AName) { return LowerAscii(AName).find("token") != std::string::npos; }

// One name=value line (without its line break), the value masked when the name is a secret's.
std::string MaskLine(std::string_view ALine) {
  const size_t Eq = ALine.find('=');
  if (Eq == std::string_view::npos || !IsSecretName(ALine.substr(0, Eq))) return std::string(ALine);
  const std::string_view Name = ALine.substr(0, Eq);
  std::string_view Value = ALine.substr(Eq + 1);
  const bool CarriageReturn = Value.ends_with('\r');
  // A CRLF line arrives here with its CR. The CR is taken off before masking and put back
  // afterwards, so the line ending survives.
  if (CarriageReturn) Value.remove_suffix(1);
  return std::string(Name) + "=" + (ContainsToken(Name) ? MaskToken(Value) : std::string(kHidden)) +
         (CarriageReturn ? "\r" : "");
}

}  // namespace

std::string MaskToken(std::string_view AToken) {
  for (std::string_view Scheme : kAuthSchemes)
    if (AToken.size() > Scheme.size() && SameTextAscii(AToken.substr(0, Scheme.size()), Scheme))
      return std::string(AToken.substr(0, Scheme.size())) + MaskCredential(AToken.substr(Scheme.size()));
  return MaskCredential(AToken);
}

std::string MaskStoredRequest(std::string_view ABase64) {
  std::string Text;
  try {
    Text = Base64Decode(ABase64);
  } catch (const EConvertError&) {
    return std::string(ABase64);
  }
  std::string Masked;
  // Keeping empty parts preserves blank lines in the stored text.
  for (std::string_view Line : TTextParts(Text, '\n', TEmptyParts::epKeep)) Masked += MaskLine(Line) + "\n";
  // The parts end at each LF: the last line's LF comes back only when the text had one.
  if (!Text.ends_with('\n') && !Masked.empty()) Masked.pop_back();
  return Base64Text(Masked);
}

}  // namespace rivonex::remote
