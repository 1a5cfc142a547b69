#include "emulator/translation/CommonFields.h"

namespace quedrin {

// Builds the request that connector calls start from: shared members from the settings, and the
// check-opening members only for the two check paths.
common::TJsonValue CommonFields(TSettings& ASettings, std::string_view APath) {
  using common::TJsonValue;
  TJsonValue Request = TJsonValue::Object();
  Request.Add("num_fiscal", TJsonValue::Number(ASettings.FpNum()));
  Request.Add("api_token", TJsonValue::String(ASettings.ApiToken()));
  Request.Add("print_width", TJsonValue::Number(ASettings.PrintWidth()));
  Request.Add("no_pdf", TJsonValue::Bool(true));
  if (APath == "check/service" || APath == "check/sale") {
    Request.Add("open_shift", TJsonValue::Bool(true));
    // The next local number, e.g. a last check of 41 gives 42.
    Request.Add("local_number", TJsonValue::Number(ASettings.LastNumCheck() + 1LL));
  }
  return Request;
}

}  // namespace quedrin
