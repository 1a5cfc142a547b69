/*
 * Builds the requests of the terminal's JSON protocol and reads its answers. Each request is an
 * object with the method, step 0 and optional params, written as ASCII JSON and ended by a NUL.
 * WithoutNul strips NULs from received bytes. EvaluateAnswer decides success and keeps the parsed
 * object, and AnswerMember picks values from it.
 */
#include "payment/drivers/KalmexJsonProtocol.h"

#include <algorithm>

#include "common/Errors.h"
#include "common/Numbers.h"

namespace payment::kalmexjson {
namespace {

using common::TJsonValue;

constexpr char kEnd = '\0';

TJsonValue RequestObject(std::string_view AMethod) {
  return TJsonValue::Object().Add("method", TJsonValue::String(std::string(AMethod))).Add("step", TJsonValue::Number(0));
}

// The message on the line: ASCII JSON (other characters as \u escapes) and its NUL.
std::string Framed(const TJsonValue& ARequest) { return common::WriteJson(ARequest, common::TJsonEscape::jeAscii) + kEnd; }

bool ErrorReported(const TJsonValue& AError) {
  // Only a JSON boolean is accepted; anything else raises a conversion error instead of being read
  // as true or false.
  if (!AError.IsBool()) throw common::EConvertError("'" + AError.ValueText() + "' is not a valid boolean value");
  return AError.AsBool();
}

}  // namespace

// The ping alone carries an extra NUL in front of the message.
std::string PingRequest() { return kEnd + Framed(RequestObject(kPingMethod)); }

std::string IdentifyRequest() {
  return Framed(RequestObject(kServiceMethod)
                    .Add("params", TJsonValue::Object().Add("msgType", TJsonValue::String("identify"))));
}

std::string PaymentRequest(std::string_view AMethod, double AAmount, std::string_view ARRN) {
  TJsonValue Params = TJsonValue::Object()
                          .Add("discount", TJsonValue::String(""))
                          .Add("amount", TJsonValue::String(common::FormatWireFixed2(AAmount)))
                          .Add("merchantId", TJsonValue::String("0"));
  // The rrn member is sent only when the RRN has more than blanks, and then as given, untrimmed.
  if (!common::Trim(ARRN).empty()) Params.Add("rrn", TJsonValue::String(std::string(ARRN)));
  return Framed(RequestObject(AMethod).Add("params", std::move(Params)));
}

std::string WithoutNul(std::string_view ABytes) {
  std::string Text(ABytes);
  std::erase(Text, kEnd);
  return Text;
}

TAnswer EvaluateAnswer(std::string_view AMethod, std::string AText) {
  TAnswer Answer{false, std::move(AText), {}};
  std::optional<TJsonValue> Parsed = common::ParseJson(Answer.FText);
  // Text that is not a JSON object fails, with the raw text as the message and no object.
  if (!Parsed || !Parsed->IsObject()) return Answer;
  const TJsonValue* Method = Parsed->Find("method");
  // Success needs the answer's method to match the request's; an error member can then only turn
  // it to failure. For example, {"method":"X","error":true,"errorDescription":"D"} for X fails
  // with the text D.
  Answer.FSuccess = Method != nullptr && Method->ValueText() == AMethod;
  if (const TJsonValue* Error = Parsed->Find("error")) {
    if (Answer.FSuccess) {
      Answer.FSuccess = !ErrorReported(*Error);
    } else if (const TJsonValue* Params = Parsed->Find("params"); Params != nullptr && Params->IsObject()) {
      // The terminal answered with another message, such as a busy notice.
      if (const TJsonValue* MsgType = Params->Find("msgType")) Answer.FText = "msgType: " + MsgType->ValueText();
    }
    if (const TJsonValue* Description = Parsed->Find("errorDescription");
        !Answer.FSuccess && Description != nullptr && !Description->ValueText().empty())
      Answer.FText = Description->ValueText();
  }
  Answer.FObject = std::move(*Parsed);
  return Answer;
}

std::string AnswerMember(const TJsonValue& AAnswer, std::string_view AName) {
  const TJsonValue* Params = AAnswer.Find("params");
  // Looks in params when that is an object, else in the whole answer. A member missing from params
  // is not looked for at the top level.
  const TJsonValue* Member = (Params != nullptr && Params->IsObject() ? *Params : AAnswer).Find(AName);
  return Member != nullptr ? Member->ValueText() : std::string();
}

}  // namespace payment::kalmexjson
