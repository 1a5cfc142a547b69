#include "connector/api/RequestIntake.h"

#include "common/HttpClient.h"
#include "common/JsonParams.h"
#include "common/Text.h"

namespace rivonex::api {

using namespace common;

namespace {

// Length of the valid UTF-8 sequence starting at AText[APos], or 0.
size_t Utf8SequenceLength(std::string_view AText, size_t APos) {
  const auto Byte = [&](size_t I) { return static_cast<unsigned char>(AText[I]); };
  const unsigned char Lead = Byte(APos);
  if (Lead < 0x80) return 1;
  size_t Length;
  unsigned Min;
  if ((Lead & 0xE0) == 0xC0) Length = 2, Min = 0x80;
  else if ((Lead & 0xF0) == 0xE0) Length = 3, Min = 0x800;
  else if ((Lead & 0xF8) == 0xF0) Length = 4, Min = 0x10000;
  else return 0;
  if (APos + Length > AText.size()) return 0;
  unsigned Code = Lead & (0x7F >> Length);
  for (size_t I = 1; I < Length; ++I) {
    if ((Byte(APos + I) & 0xC0) != 0x80) return 0;
    Code = (Code << 6) | (Byte(APos + I) & 0x3F);
  }
  const bool Surrogate = Code >= 0xD800 && Code <= 0xDFFF;
  return (Code < Min || Code > 0x10FFFF || Surrogate) ? 0 : Length;
}

}  // namespace

std::string NormalisePath(std::string_view APath) {
  std::string Path(APath);
  if (!Path.empty() && Path.front() == '/') Path.erase(0, 1);
  const std::string Lower = LowerAscii(Path);
  if (const size_t Prefix = Lower.find("api/v2/"); Prefix != std::string::npos) Path.erase(Prefix, 7);
  return Path;
}

std::string RoutingPath(std::string_view ANormalisedPath) {
  const std::string Lower = LowerAscii(ANormalisedPath);
  return Lower.find("tax_objects") != std::string::npos ? "tax_objects" : std::string(ANormalisedPath);
}

std::string ToValidUtf8(std::string_view ABytes) {
  std::string Out;
  Out.reserve(ABytes.size());
  for (size_t I = 0; I < ABytes.size();) {
    if (const size_t Length = Utf8SequenceLength(ABytes, I)) {
      Out.append(ABytes.substr(I, Length));
      I += Length;
    } else {
      Out += "\xEF\xBF\xBD";
      ++I;
    }
  }
  return Out;
}

void AddQueryParams(std::string_view AQueryText, TParamList& AList) {
  for (std::string_view Pair : TTextParts(AQueryText, '&')) {
    const size_t Eq = Pair.find('=');
    const std::string Name = ToValidUtf8(UrlDecode(Pair.substr(0, Eq)));
    const std::string Value = Eq == std::string_view::npos ? "" : ToValidUtf8(UrlDecode(Pair.substr(Eq + 1)));
    AList.Add(Name, SingleLineText(Value));
  }
}

TParamList BuildRequestParams(TServiceRequest& ARequest, const std::string& ANormalisedPath) {
  TParamList List;
  AddQueryParams(ARequest.Query(), List);
  if (ARequest.Header("Content-Type").starts_with("application/x-www-form-urlencoded")) AddQueryParams(ARequest.Body, List);
  List.Add("DEV_URL", ANormalisedPath);
  List.Add("DEV_COMMAND", ARequest.Method);
  for (const char* Name : {"developer-id", "1s-driver-ver", "quedrin-ver"})
    if (std::string Value = ToValidUtf8(ARequest.Header(Name)); !Value.empty()) List.Add(Name, Value);
  if (std::string Authorization = ToValidUtf8(ARequest.Header("authorization")); !Authorization.empty())
    List.Add("api_token", Authorization);
  if (!ARequest.Body.empty()) JsonToParams(std::move(ARequest.Body), List);
  return List;
}

}  // namespace rivonex::api
