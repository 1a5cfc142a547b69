/*
 * Turns an HTTP request into the parameter list the operations read: query and form fields, the
 * connector's own DEV_ lines, selected headers, then the flattened JSON body. Identity values that
 * end up in cloud request headers are refused when they hold a control character, whether they
 * came as a header, a field or a JSON value. The other helpers normalise the path for routing and
 * make caller text printable for logs and answers.
 */
#include "connector/api/RequestIntake.h"

#include <algorithm>
#include <array>

#include "common/HttpClient.h"
#include "common/JsonParams.h"
#include "common/Text.h"
#include "common/Utf8.h"

namespace rivonex::api {

using namespace common;

namespace {

// Values that the cloud client puts into the headers (and the address) of its requests.
constexpr std::array<std::string_view, 4> kIdentityNames = {"api_token", "developer-id", "1s-driver-ver", "quedrin-ver"};

// The unsigned cast keeps bytes 0x80 and above, which make up multi-byte UTF-8 characters, from
// counting as control characters.
bool IsControlCharacter(char C) { return static_cast<unsigned char>(C) < 0x20 || C == '\x7F'; }

bool HasControlCharacter(std::string_view AText) { return std::any_of(AText.begin(), AText.end(), IsControlCharacter); }

TRefusal ControlCharacterRefusal(std::string_view AName) {
  return {"Параметр \"" + std::string(AName) + "\" містить недопустимі керуючі символи", tmError};
}

// The first identity value among lines [AFrom, ATo) of the list that holds a control character
// once read back from the list's single-line form (a line break travels there as "\n").
TCheckResult CheckIdentityLines(const TParamList& AList, size_t AFrom, size_t ATo) {
  for (size_t I = AFrom; I < ATo; ++I) {
    const TParamLine& Line = AList.Lines()[I];
    // Names match regardless of ASCII letter case, so "API_TOKEN" sent as a field is checked too.
    for (std::string_view Name : kIdentityNames)
      if (SameTextAscii(Line.Name, Name) && HasControlCharacter(MultiLineText(Line.Value)))
        return ControlCharacterRefusal(Name);
  }
  return std::nullopt;
}

}  // namespace

std::string PrintableText(std::string_view AText, size_t AMaxBytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  size_t Shown = std::min(AText.size(), AMaxBytes);
  while (Shown < AText.size() && Shown > 0 && (static_cast<unsigned char>(AText[Shown]) & 0xC0) == 0x80) --Shown;
  std::string Out;
  // Room for the shown bytes and "..."; each escape adds three more bytes beyond that.
  Out.reserve(Shown + 3);
  for (const char C : AText.substr(0, Shown)) {
    if (IsControlCharacter(C)) {
      Out += "\\x";
      Out += kHex[static_cast<unsigned char>(C) >> 4];
      // Only the low nibble is used, so sign extension of a char does not change the digit.
      Out += kHex[C & 15];
    } else {
      Out += C;
    }
  }
  if (Shown < AText.size()) Out += "...";
  return Out;
}

std::string NormalisePath(std::string_view APath) {
  std::string Path(APath);
  // Only one slash is removed: "//x" keeps one.
  if (!Path.empty() && Path.front() == '/') Path.erase(0, 1);
  const std::string Lower = LowerAscii(Path);
  // The search runs on the lower-case copy but erases from Path; ASCII lowering keeps byte
  // offsets, so the rest of the path keeps its case. The first "api/v2/" is removed wherever it
  // stands, not only at the start.
  if (const size_t Prefix = Lower.find("api/v2/"); Prefix != std::string::npos) Path.erase(Prefix, 7);
  return Path;
}

std::string RoutingPath(std::string_view ANormalisedPath) {
  const std::string Lower = LowerAscii(ANormalisedPath);
  // Any path that holds tax_objects, in any letter case, routes as tax_objects.
  return Lower.find("tax_objects") != std::string::npos ? "tax_objects" : std::string(ANormalisedPath);
}

void AddQueryParams(std::string_view AQueryText, TParamList& AList) {
  // The default mode skips empty parts, so "&a=1&&" adds only a.
  for (std::string_view Pair : TTextParts(AQueryText, '&')) {
    const size_t Eq = Pair.find('=');
    // With no "=", substr up to npos takes the whole pair as the name and the value is empty. Both
    // are repaired to valid UTF-8 after decoding, because the decoded bytes are arbitrary.
    const std::string Name = ToValidUtf8(UrlDecode(Pair.substr(0, Eq)));
    const std::string Value = Eq == std::string_view::npos ? "" : ToValidUtf8(UrlDecode(Pair.substr(Eq + 1)));
    AList.Add(Name, SingleLineText(Value));
  }
}

TRefusable<TParamList> BuildRequestParams(TServiceRequest& ARequest, const std::string& ANormalisedPath) {
  TParamList List;
  AddQueryParams(ARequest.Query(), List);
  // starts_with accepts a parameter suffix such as "; charset=utf-8"; any other body is left for
  // the JSON step.
  if (ARequest.Header("Content-Type").starts_with("application/x-www-form-urlencoded")) AddQueryParams(ARequest.Body, List);
  // Marks where the caller's query and form lines end, so the later identity check covers them and
  // the body lines but not the DEV_ and header lines, which AddHeader checks itself.
  const size_t FieldsEnd = List.Size();
  // The connector's own lines: a caller's field of the same name does not stand in for them.
  List.Set("DEV_URL", ANormalisedPath);
  List.Set("DEV_COMMAND", ARequest.Method);
  // Header values are taken as they came (a header holds no line break).
  const auto AddHeader = [&](const char* AHeader, std::string_view AName) -> TCheckResult {
    const std::string Value = ToValidUtf8(ARequest.Header(AHeader));
    if (HasControlCharacter(Value)) return ControlCharacterRefusal(AName);
    // An absent or empty header adds no line.
    if (!Value.empty()) List.Add(AName, Value);
    return std::nullopt;
  };
  for (const char* Name : {"developer-id", "1s-driver-ver", "quedrin-ver"})
    if (TCheckResult Refusal = AddHeader(Name, Name)) return std::move(*Refusal);
  // The authorization header is stored under the name api_token.
  if (TCheckResult Refusal = AddHeader("authorization", "api_token")) return std::move(*Refusal);
  const size_t BodyStart = List.Size();
  if (!ARequest.Body.empty()) JsonToParams(std::move(ARequest.Body), List);
  // Identity lines are checked only after the body is flattened, so a body line can refuse the
  // request too.
  if (TCheckResult Refusal = CheckIdentityLines(List, 0, FieldsEnd)) return std::move(*Refusal);
  if (TCheckResult Refusal = CheckIdentityLines(List, BodyStart, List.Size())) return std::move(*Refusal);
  return List;
}

}  // namespace rivonex::api
