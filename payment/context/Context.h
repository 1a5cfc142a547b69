#pragma once
// The payment service's process context: the clock every program has, its settings and its log.
// main builds one and installs it (common::TContextScope); the drivers and the API reach it
// through Context().
#include <string_view>

#include "common/ProcessContext.h"

namespace payment {

class TLog;
class TSettings;

class TContext final : public common::TProcessContext {
public:
  TContext(common::TClock& AClock, TSettings& ASettings, TLog& ALog)
      : TProcessContext(AClock, nullptr), FSettings(ASettings), FLog(ALog) {}
  TSettings& Settings() const { return FSettings; }
  TLog& PaymentLog() const { return FLog; }

private:
  TSettings& FSettings;
  TLog& FLog;
};

// The installed payment context; raises std::logic_error when the process has none.
TContext& Context();

// One line to the installed context's log; dropped when there is none.
void Log(std::string_view AMessage);

}  // namespace payment
