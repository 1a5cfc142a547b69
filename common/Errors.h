#pragma once
// Every exception type of the suite's programs. Failures inside an operation raise one of these
// with their user-facing (mostly Ukrainian) text and are caught at the operation's boundary;
// expected refusals are values (common/Refusal.h), not exceptions.

#include <stdexcept>

namespace common {

// An operation failure carrying its user-facing text.
class EOperationError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A text that does not convert; the message is the runtime's conversion message.
class EConvertError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// An outgoing HTTP call that produced no answer (refused, unresolved, TLS, timed out).
class EHttpTransportError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// An outgoing HTTP call ended by its stop signal (see THttpRequest::Stop) rather than answered.
class EHttpCancelled : public EHttpTransportError {
public:
  using EHttpTransportError::EHttpTransportError;
};

// A Redis server that cannot be reached or refuses a command; the message says which server and why.
class ERedisError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A start-up failure that ends the program; the message is shown to the user.
class EFatalStartup : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

}  // namespace common
