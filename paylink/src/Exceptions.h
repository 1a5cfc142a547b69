#pragma once
// Failures of the link stack: a message and the place where it arose.

#include <stdexcept>
#include <string>

namespace paylink {

class x_exception : public std::runtime_error {
 public:
  x_exception(const std::string& AMessage, std::string APlace, int ASystemError = 0)
      : std::runtime_error(AMessage), FPlace(std::move(APlace)), FSystemError(ASystemError) {}
  const std::string& Place() const noexcept { return FPlace; }
  // The operating system's error number behind the failure, 0 when there is none.
  int SystemError() const noexcept { return FSystemError; }

 private:
  std::string FPlace;
  int FSystemError;
};

class x_comm_exception : public x_exception {
  using x_exception::x_exception;
};

class x_link_exception : public x_exception {
  using x_exception::x_exception;
};

// The peer never acknowledged a frame: the one failure that opening retries.
class x_no_ack_exception : public x_link_exception {
 public:
  x_no_ack_exception() : x_link_exception("Can't send a request", "comm_lnk_cmd::send") {}
};

class x_getter_exception : public x_exception {
  using x_exception::x_exception;
};

class x_putter_exception : public x_exception {
  using x_exception::x_exception;
};

}  // namespace paylink
