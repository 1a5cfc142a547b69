#pragma once
// The messages of the remote command channel: JSON objects published on a register's channel,
// requests and answers told apart by "is_request", each with a key chosen by the requester and the
// key's checksum, which only a party that knows the checksum word can make.

#include <optional>
#include <string>
#include <string_view>

namespace rivonex::remote {

// The channel of one register.
std::string RegisterChannel(std::string_view AFPNum);
// The register of a channel: the name without the channel prefix.
std::string ChannelRegister(std::string_view AChannel);

// MD5 of the key followed by the checksum word, in lower-case hex.
std::string MessageChecksum(std::string_view AKey, std::string_view AChecksumWord);

struct TRemoteRequest {
  std::string Type;  // as sent
  std::string Key;   // empty when absent or null
  std::string Data;  // the table name of a GET; empty for the other types
};

// The request a message carries, or nothing when it is to be dropped: not a JSON object, no
// "is_request": true, or a "checksum" that is missing or not the key's (compared without regard to
// case). Never raises.
std::optional<TRemoteRequest> ReadRequest(std::string_view AMessage, std::string_view AChecksumWord);

// The answer's JSON text: message_type, APP_ID, key, checksum, data (APayload compressed with gzip
// and base64-encoded) and is_request false, in this order.
std::string AnswerMessage(std::string_view AType, std::string_view AAppId, std::string_view AKey,
                          std::string_view AChecksumWord, std::string_view APayload);

}  // namespace rivonex::remote
