#pragma once
// The engine's settings read from Quedrin's config.ini.

#include "emulator/engine/EngineSettings.h"
#include "emulator/settings/TSettings.h"

namespace quedrin {

class TSettingsForEngine final : public IEngineSettings {
 public:
  // ASettings must outlive this object.
  explicit TSettingsForEngine(TSettings& ASettings) : FSettings(ASettings) {}

  std::int64_t FiscalNumber() override { return FSettings.FpNum(); }
  int ArticleMode() override { return FSettings.ArtType(); }
  // An unset Percent<n> reads as the tax table's default, which is the rate the engine would use
  // for an empty one.
  std::string TaxPercent(int AGroup) override { return FSettings.GetTax(TaxKey(TTaxField::tfPercent, AGroup)); }

 private:
  TSettings& FSettings;
};

}  // namespace quedrin
