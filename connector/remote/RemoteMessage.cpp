/*
 * Turns a register number into its channel name and back, and reads and writes the JSON messages
 * of the remote channel. ReadRequest parses a message. It keeps the message only when it is an
 * object with a boolean true is_request and a checksum equal to MessageChecksum of its own key. It
 * takes data only for GET. AnswerMessage builds the reply under the same checksum rule, so the
 * requester can check an answer with the word it used itself.
 */
#include "connector/remote/RemoteMessage.h"

#include "common/Encoding.h"
#include "common/Json.h"
#include "common/ParamList.h"
#include "connector/remote/Gzip.h"

namespace rivonex::remote {

using namespace common;

namespace {

// RegisterChannel and ChannelRegister share this prefix, so one undoes the other: the prefix
// followed by a register number gives its channel, and stripping the prefix gives the number back.
// A name without the prefix comes back whole.
constexpr std::string_view kChannelPrefix = "rivonex_database_";

// A member's scalar text; empty when absent or null.
std::string MemberText(const TJsonValue& AObject, std::string_view AName) {
  const TJsonValue* Value = AObject.Find(AName);
  return Value ? Value->ValueText() : std::string();
}

}  // namespace

std::string RegisterChannel(std::string_view AFPNum) { return std::string(kChannelPrefix) + std::string(AFPNum); }

std::string ChannelRegister(std::string_view AChannel) {
  return std::string(AChannel.starts_with(kChannelPrefix) ? AChannel.substr(kChannelPrefix.size()) : AChannel);
}

std::string MessageChecksum(std::string_view AKey, std::string_view AChecksumWord) {
  return Md5Hex(std::string(AKey) + std::string(AChecksumWord));
}

std::optional<TRemoteRequest> ReadRequest(std::string_view AMessage, std::string_view AChecksumWord) {
  const std::optional<TJsonValue> Message = ParseJson(AMessage);
  if (!Message || !Message->IsObject()) return std::nullopt;
  const TJsonValue* IsRequest = Message->Find("is_request");
  if (!IsRequest || !IsRequest->IsBool() || !IsRequest->AsBool()) return std::nullopt;
  const TJsonValue* Checksum = Message->Find("checksum");
  // The key is read before the checksum test because the expected checksum is computed from it. A
  // missing or null key is checked against the word alone.
  TRemoteRequest Request{MemberText(*Message, "message_type"), MemberText(*Message, "key"), ""};
  if (!Checksum || !Checksum->IsString() ||
      !SameTextAscii(Checksum->Text(), MessageChecksum(Request.Key, AChecksumWord)))
    return std::nullopt;
  if (UpperAscii(Request.Type) == "GET") Request.Data = MemberText(*Message, "data");
  return Request;
}

std::string AnswerMessage(std::string_view AType, std::string_view AAppId, std::string_view AKey,
                          std::string_view AChecksumWord, std::string_view APayload) {
  TJsonValue Message = TJsonValue::Object();
  Message.Add("message_type", TJsonValue::String(std::string(AType)));
  Message.Add("APP_ID", TJsonValue::String(std::string(AAppId)));
  Message.Add("key", TJsonValue::String(std::string(AKey)));
  Message.Add("checksum", TJsonValue::String(MessageChecksum(AKey, AChecksumWord)));
  Message.Add("data", TJsonValue::String(Base64Text(GzipCompress(APayload))));
  Message.Add("is_request", TJsonValue::Bool(false));
  return WriteJson(Message);
}

}  // namespace rivonex::remote
