#pragma once
// The one failure of the terminal link: an exception carrying the text the layers above log and
// compare. Every text the link raises is named here.
#include <stdexcept>
#include <string>

namespace termbridge {

namespace linktext {
inline constexpr const char* kCannotOpenPort = "Cannot open port";
// A read that got no byte within the read timeout; callers compare against this text.
inline constexpr const char* kReadTimeout = "Receiving error Read = 0 bytes ";
inline constexpr const char* kReceivingErrorFormat = "Receiving error RES = %ld ";
inline constexpr const char* kSendingError = "Sending error";
inline constexpr const char* kCannotConnect = "Cannot connect";
inline constexpr const char* kConnectionClosed = "Connection closed";
inline constexpr const char* kEotWaitingForAck = "EOT received while waiting for ACK";
inline constexpr const char* kUnknownByteWaitingForAck = "Unknown byte received while waiting for ACK";
inline constexpr const char* kWaitingForAckSuffix = " while waiting for ACK";
inline constexpr const char* kNakResendLimit = "NAK resend attempts limit exceeded";
inline constexpr const char* kReceiveBufferTooSmall = "Buffer too small to receive a message";
inline constexpr const char* kBodyReceiveError = "Error receiving response body";
inline constexpr const char* kEotReceived = "EOT received";
inline constexpr const char* kUnknownByteWaitingForStx = "Unknown byte received while waiting for STX";
inline constexpr const char* kNakSendLimit = "NAK sending limit exceeded";
inline constexpr const char* kBufferTooSmall = "Buffer too small";
inline constexpr const char* kParseErrorHeader = "Parse error (1)";
inline constexpr const char* kParseErrorValue = "Parse error (2)";
inline constexpr const char* kInvalidTagLength = "Invalid tag length";
inline constexpr const char* kBufferTooShortForString = "Buffer too short for string";
inline constexpr const char* kTagAbsentFormat = "Tag %u is not in the message";
inline constexpr const char* kCommunicationNotSet = "Communication is not set";
inline constexpr const char* kBadArguments = "Bad arguments";
}  // namespace linktext

class ELinkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  // No byte came within the read timeout: for the layers above "no message yet".
  bool IsReadTimeout() const noexcept;
};

// "Receiving error RES = <code> ".
ELinkError ReceivingError(long ACode);

}  // namespace termbridge
