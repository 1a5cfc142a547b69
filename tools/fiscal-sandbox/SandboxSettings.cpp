/*
 * Parses the control API's bodies for settings and register changes. Both start with
 * ControlObject, which raises std::invalid_argument for text that is not a JSON object. Members
 * that are absent keep their current value or stay unset.
 */
#include "tools/fiscal-sandbox/SandboxSettings.h"

#include <stdexcept>

#include "tools/fiscal-sandbox/SandboxMembers.h"

namespace sandbox {

using namespace common;

namespace {

TJsonValue ControlObject(std::string_view AJsonText) {
  std::optional<TJsonValue> Json = ParseJson(AJsonText);
  if (!Json || !Json->IsObject()) throw std::invalid_argument("the body must be a JSON object");
  return std::move(*Json);
}

}  // namespace

void ApplySettings(std::string_view AJsonText, TServiceSettings& ASettings) {
  const TJsonValue Json = ControlObject(AJsonText);
  // Work is done on a copy, which is moved into ASettings only after every member has been read. A
  // member reader that raises therefore leaves ASettings untouched.
  TServiceSettings Settings = ASettings;
  Settings.ClockOffsetSeconds = IntMember(Json, "clock_offset_s").value_or(Settings.ClockOffsetSeconds);
  Settings.CertificateDays = IntMember(Json, "cert_days").value_or(Settings.CertificateDays);
  Settings.PingRetryMinutes = IntMember(Json, "ping_retry").value_or(Settings.PingRetryMinutes);
  Settings.IgnoreOffDeadline = BoolMember(Json, "ignore_off_deadline").value_or(Settings.IgnoreOffDeadline);
  Settings.LogHost = TextMember(Json, "log_host").value_or(Settings.LogHost);
  Settings.CashierName = TextMember(Json, "cashier").value_or(Settings.CashierName);
  ASettings = std::move(Settings);
}

TRegisterChange ParseRegisterChange(std::string_view AJsonText, std::string& AFiscalNum) {
  const TJsonValue Json = ControlObject(AJsonText);
  const std::optional<std::string> FiscalNum = TextMember(Json, "num_fiscal");
  if (!FiscalNum || FiscalNum->empty()) throw std::invalid_argument("num_fiscal is required");
  // Absent flags stay empty optionals, so TSandboxState::Change leaves those register fields as
  // they are.
  TRegisterChange Change{BoolMember(Json, "blocked"), BoolMember(Json, "save_cash_in_box")};
  // The out-parameter is written only after every check has passed.
  AFiscalNum = *FiscalNum;
  return Change;
}

}  // namespace sandbox
