/*
 * Implements the settings as keyed reads and writes on the APP section of the instance's config
 * file, with no cached values. Each getter reads through FFile with its default, and each setter
 * writes one key. Integers go through TextToInt and are range-checked to 32 bits. Booleans are
 * compared to "true" ignoring ASCII case and written as "true" or "false".
 */
#include "payment/settings/TSettings.h"

#include <array>

#include "common/Numbers.h"
#include "common/ParamList.h"

namespace payment {

namespace {

constexpr std::string_view kSection = "APP";

}  // namespace

std::uint32_t LineSpeed(int AIndex) {
  static constexpr std::array<std::uint32_t, kLineSpeedCount> kSpeeds = {2400,  4800,  9600,  14400, 19200,
                                                                         28800, 38400, 57600, 76800, 115200};
  // Index 9, the SPEED_IND default, gives 115200, and index 4 gives 19200. A negative or too large
  // index gives 0 instead of reading past the table.
  return AIndex >= 0 && AIndex < kLineSpeedCount ? kSpeeds[AIndex] : 0;
}

std::filesystem::path SettingsFileName(const std::filesystem::path& AFolder, int AInstance) {
  // Instance 0 keeps the bare name, while instance 3 gives "3config.ini" in the same folder.
  return AFolder / (AInstance == 0 ? std::string("config.ini") : std::to_string(AInstance) + "config.ini");
}

TSettings::TSettings(std::filesystem::path AFolder, int AInstance)
    : FFolder(std::move(AFolder)), FInstance(AInstance), FFile(SettingsFileName(FFolder, AInstance)) {}

int TSettings::ReadInt(std::string_view AKey, int ADefault) {
  // The default goes in as text and is parsed back, so a missing key and a stored key follow the
  // same path.
  const std::string Text = FFile.Read(kSection, AKey, std::to_string(ADefault));
  const long long Value = common::TextToInt(Text);
  // Anything outside int, such as 99999999999, raises the same error type as text that is no
  // number.
  if (Value < INT32_MIN || Value > INT32_MAX) throw common::EConvertError("'" + Text + "' is not a valid integer value");
  return static_cast<int>(Value);
}

bool TSettings::ReadBool(std::string_view AKey) {
  // Only "true" in some letter case reads true; "yes", "1" or an empty value read false.
  return common::SameTextAscii(FFile.Read(kSection, AKey, "false"), "true");
}

void TSettings::WriteInt(std::string_view AKey, int AValue) { FFile.Write(kSection, AKey, std::to_string(AValue)); }

void TSettings::WriteBool(std::string_view AKey, bool AValue) { FFile.Write(kSection, AKey, AValue ? "true" : "false"); }

int TSettings::TerminalInd() { return ReadInt("TERMINAL_IND", 0); }
int TSettings::TypeInd() { return ReadInt("TYPE_IND", kTypeSerial); }
int TSettings::ComPortInd() { return ReadInt("COM_PORT_IND", 0); }
int TSettings::SpeedInd() { return ReadInt("SPEED_IND", 9); }
// Text keys return the stored text unparsed, or empty when the key is missing.
std::string TSettings::Ip() { return FFile.Read(kSection, "IP", ""); }
int TSettings::EthPort() { return ReadInt("ETH_PORT", 2000); }
int TSettings::DelayJson() { return ReadInt("DELAY_JSON", 0); }
bool TSettings::AutoConnect() { return ReadBool("AUTO_CONNECT"); }
std::string TSettings::AppId() { return FFile.Read(kSection, "APP_ID", ""); }
std::string TSettings::Auth() { return FFile.Read(kSection, "AUTH", ""); }
bool TSettings::SaveLogToFile() { return ReadBool("SAVE_LOG_TO_FILE"); }
bool TSettings::AutoHide() { return ReadBool("AUTO_HIDE"); }

void TSettings::SetTerminalInd(int AValue) { WriteInt("TERMINAL_IND", AValue); }
void TSettings::SetTypeInd(int AValue) { WriteInt("TYPE_IND", AValue); }
void TSettings::SetComPortInd(int AValue) { WriteInt("COM_PORT_IND", AValue); }
void TSettings::SetSpeedInd(int AValue) { WriteInt("SPEED_IND", AValue); }
void TSettings::SetIp(std::string_view AValue) { FFile.Write(kSection, "IP", AValue); }
void TSettings::SetEthPort(int AValue) { WriteInt("ETH_PORT", AValue); }
void TSettings::SetDelayJson(int AValue) { WriteInt("DELAY_JSON", AValue); }
void TSettings::SetAutoConnect(bool AValue) { WriteBool("AUTO_CONNECT", AValue); }
void TSettings::SetAppId(std::string_view AValue) { FFile.Write(kSection, "APP_ID", AValue); }
void TSettings::SetSaveLogToFile(bool AValue) { WriteBool("SAVE_LOG_TO_FILE", AValue); }

}  // namespace payment
