#pragma once
// The members every request to the connector begins with.

#include <string_view>

#include "common/Json.h"
#include "emulator/settings/TSettings.h"

namespace quedrin {

// "num_fiscal" (FP_NUM), "api_token", "print_width", "no_pdf" true; for "check/service" and
// "check/sale" also "open_shift" true and "local_number" = LAST_NUM_CHECK + 1. Raises
// common::EConvertError for a setting that does not convert.
common::TJsonValue CommonFields(TSettings& ASettings, std::string_view APath);

}  // namespace quedrin
