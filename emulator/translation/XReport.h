#pragma once
// The connector's X report ("shift/xReport") as one command reads it: asked for at most once, on
// the first value the command needs, and reused for every later one. With sending off nothing is
// asked and every value reads empty.

#include <optional>
#include <string>
#include <string_view>

#include "common/Json.h"
#include "emulator/settings/TSettings.h"
#include "emulator/translation/CommandScope.h"

namespace quedrin {

class TXReport {
 public:
  // AScope and ASettings must outlive the report.
  TXReport(TCommandScope& AScope, TSettings& ASettings, bool ASendingOff)
      : FScope(AScope), FSettings(ASettings), FSendingOff(ASendingOff) {}

  // The text of AKey, inside the object ASubkey when that is given and the report has it; empty
  // when the report lacks it or reads null, and when the connector refused the report (logged as
  // a warning). Raises common::EHttpTransportError when the connector did not answer.
  std::string Value(std::string_view AKey, std::string_view ASubkey = {});

 private:
  const common::TJsonValue& Report();

  TCommandScope& FScope;
  TSettings& FSettings;
  const bool FSendingOff;
  // Empty until asked for; an empty object when the connector refused it.
  std::optional<common::TJsonValue> FReport;
};

}  // namespace quedrin
