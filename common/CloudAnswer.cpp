/*
 * Reads the cloud service's answers through ParseJson. A missing member, a JSON null and the text
 * "null" are treated alike and give empty text or false; text that does not parse gives empty,
 * false or the raw answer, depending on the helper.
 */
#include "common/CloudAnswer.h"

#include "common/Encoding.h"
#include "common/ParamList.h"
#include "common/Text.h"

namespace common {

bool IsJsonValueSet(const TJsonValue* AValue) {
  return AValue && !AValue->IsNull() && !SameTextAscii(AValue->ValueText(), "null");
}

const TJsonValue* FindPath(const TJsonValue& ARoot, std::string_view APath) {
  const TJsonValue* Value = &ARoot;
  // Each dot-separated step descends one level: "a.b" finds a, then b inside it. The first absent
  // step ends the walk with null.
  for (std::string_view Step : TTextParts(APath, '.'))
    if (!(Value = Value->Find(Step))) return nullptr;
  return Value;
}

std::string PathText(const TJsonValue& ARoot, std::string_view APath) {
  const TJsonValue* Value = FindPath(ARoot, APath);
  return IsJsonValueSet(Value) ? Value->ValueText() : std::string();
}

std::string JsonField(std::string_view AJsonText, std::string_view AName) {
  const std::optional<TJsonValue> Root = ParseJson(AJsonText);
  if (!Root) return {};
  const TJsonValue* Value = Root->Find(AName);
  return IsJsonValueSet(Value) ? Value->ValueText() : std::string();
}

bool JsonCodeIs(std::string_view AJsonText, std::string_view ACode) {
  const std::optional<TJsonValue> Root = ParseJson(AJsonText);
  const TJsonValue* Code = Root ? Root->Find("code") : nullptr;
  return IsJsonValueSet(Code) && Code->ValueText() == ACode;
}

std::string ServerErrorText(std::string_view AAnswerText) {
  const std::optional<TJsonValue> Root = ParseJson(AAnswerText);
  const TJsonValue* Message = Root ? Root->Find("message") : nullptr;
  // The whole answer, unchanged, is returned when there is no "message", including when the answer
  // is not JSON at all.
  if (!Message) return std::string(AAnswerText);
  std::string Text = Message->ValueText();
  if (const TJsonValue* Errors = Root->Find("errors")) Text += "\r\n" + WriteJson(*Errors, TJsonEscape::jeAscii);
  return Text;
}

std::string TokenSubject(std::string_view AToken) {
  const size_t First = AToken.find('.');
  if (First == std::string_view::npos) return {};
  // With no second dot, Second is npos, and npos - First - 1 is huge, so substr takes the rest:
  // for "h.p", First is 1 and the payload is "p".
  const size_t Second = AToken.find('.', First + 1);
  // Any std::exception thrown while decoding the payload or parsing it yields an empty subject.
  try {
    const std::optional<TJsonValue> Payload = ParseJson(Base64Decode(AToken.substr(First + 1, Second - First - 1)));
    const TJsonValue* Subject = Payload ? Payload->Find("sub") : nullptr;
    return Subject ? Subject->ValueText() : std::string();
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace common
