#pragma once
#include <string>
#include <string_view>

#include "ConstU.h"

// {"message": text, "type": level name}: the body of every refusal and warning.
std::string MakeMessageJson(std::string_view AMessage, TTypeMessage ALevel);

// An operation failure carrying its user-facing (Ukrainian) text.
class EOperationError : public std::exception {
public:
  explicit EOperationError(std::string AMessage) : FMessage(std::move(AMessage)) {}
  const char* what() const noexcept override { return FMessage.c_str(); }

private:
  std::string FMessage;
};
