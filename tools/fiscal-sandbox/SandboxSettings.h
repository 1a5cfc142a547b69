#pragma once
// How the service answers besides its fiscal state: its clock, the signing certificate and the
// members of the ping that tell the connector how to work. A test sets them through the control
// API; a reset brings the defaults back.

#include <string>
#include <string_view>

#include "tools/fiscal-sandbox/SandboxState.h"

namespace sandbox {

struct TServiceSettings {
  int ClockOffsetSeconds = 0;  // the service's clock against the machine's
  int CertificateDays = 365;   // the signing certificate ends this long after the service's now; 0 or less: ended
  int PingRetryMinutes = 5;    // the connector's upload interval
  bool IgnoreOffDeadline = false;
  std::string LogHost;         // "host:port" of the remote command channel; empty: the ping names none
  std::string CashierName = "Касир Пісочниці";
};

// Applies {"clock_offset_s", "cert_days", "ping_retry", "ignore_off_deadline", "log_host",
// "cashier"} (any of them) to ASettings; raises std::invalid_argument, leaving ASettings as it
// was, for a text that is no object or a member of the wrong kind.
void ApplySettings(std::string_view AJsonText, TServiceSettings& ASettings);

// {"num_fiscal", "blocked", "save_cash_in_box"}: the register and what changes of it; raises
// std::invalid_argument like ApplySettings, and when num_fiscal is missing.
TRegisterChange ParseRegisterChange(std::string_view AJsonText, std::string& AFiscalNum);

}  // namespace sandbox
