#pragma once
// The service's refusals as the connector reads them: a status and a JSON body with "message",
// plus "errors" (the failing fields of a 422) and "code" where the service gives them. The
// refusals the contract names are kept in one table, so the sandbox's own answers and the ones a
// test scripts by name (see TFault) are the same.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/Json.h"

namespace sandbox {

using common::TJsonValue;

class ERefusal : public std::runtime_error {
public:
  // ACode and AErrors: null when the answer has no such member.
  ERefusal(int AStatus, const std::string& AMessage, TJsonValue ACode = {}, TJsonValue AErrors = {});
  int Status() const { return FStatus; }
  // {"message", "errors" (when given), "code" (when given)}
  TJsonValue Json() const;

private:
  int FStatus;
  TJsonValue FCode;
  TJsonValue FErrors;
};

enum class TRefusalKind {
  rkCertificateEnded,     // 403 rv_002
  rkNotFound,             // 404 rv_004: no such document
  rkAlreadyRegistered,    // 400 rv_005: the document (its offline number) is there already
  rkBlocked,              // 403 rv_006: the register is blocked
  rkSignatureForbidden,   // 403 rv_007
  rkShiftOnOtherRegister, // 400 code -2
  rkOneSigner,            // 400 code -2
  rkShiftAlreadyOpen,     // 400 code -2
  rkShiftClosed,          // 400 code -15
  rkNotEnoughCash,        // 400
  rkUpdateRequired,       // 400
  rkUnauthorised,         // 401
  rkUnavailable,          // 503
};

ERefusal Refusal(TRefusalKind AKind);
// The kind a test names in a fault: "rv_002", "rv_004", "rv_005", "rv_006", "rv_007",
// "shift_on_other_register", "one_signer", "shift_already_open", "shift_closed",
// "not_enough_cash", "update_required", "unauthorised", "unavailable".
std::optional<TRefusalKind> RefusalNamed(std::string_view AName);

// 422 {"message": "The given data was invalid.", "errors": {AField: [AProblem]}}
ERefusal InvalidData(const std::string& AField, const std::string& AProblem);
// 409 {"message": AMessage}: the request does not fit the register's state.
ERefusal Conflict(const std::string& AMessage);

}  // namespace sandbox
