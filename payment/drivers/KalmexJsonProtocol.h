#pragma once
// The line protocol of the JSON terminals: the requests byte for byte and the reading of an
// answer. A message is one ASCII JSON text ended by a NUL byte; the ping also begins with one.
// Pure functions: the port exchange is the driver's.
#include <string>
#include <string_view>

#include "common/Json.h"

namespace payment::kalmexjson {

// The request methods; an answer names the method it answers.
inline constexpr std::string_view kPingMethod = "PingDevice";
inline constexpr std::string_view kServiceMethod = "ServiceMessage";
inline constexpr std::string_view kPurchaseMethod = "Purchase";
inline constexpr std::string_view kRefundMethod = "Refund";

std::string PingRequest();
// The identification request (ServiceMessage "identify").
std::string IdentifyRequest();
// A purchase or refund of AAmount hryvnias (AMethod kPurchaseMethod or kRefundMethod). ARRN, the
// refunded payment's RRN, is sent as given unless it is blank.
std::string PaymentRequest(std::string_view AMethod, double AAmount, std::string_view ARRN);

// The bytes without their NUL bytes: a request as logged, an answer as evaluated.
std::string WithoutNul(std::string_view ABytes);

struct TAnswer {
  bool FSuccess = false;
  // The terminal's failure text when it gave one (errorDescription, "msgType: ..."), otherwise the
  // answer text; empty when no answer came.
  std::string FText;
  // The answer when it is a JSON object, null otherwise.
  common::TJsonValue FObject;
};

// The answer text (UTF-8, without NUL bytes) to a request of AMethod. It succeeds when it names
// AMethod and does not report an error. Raises common::EConvertError when such an answer carries an
// "error" that is no JSON boolean.
TAnswer EvaluateAnswer(std::string_view AMethod, std::string AText);

// A member of the answer: inside its "params" object when it has one, else at the top level;
// numbers and booleans as their JSON text, a missing member empty.
std::string AnswerMember(const common::TJsonValue& AAnswer, std::string_view AName);

}  // namespace payment::kalmexjson
