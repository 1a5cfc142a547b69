/*
 * Maps the named settings onto keys of a config file with three sections, turning each stored text
 * into a typed value and filling gaps with built-in defaults. Every getter reads through FFile and
 * every setter writes through it, so nothing is cached between calls. Payment names and tax fields
 * fall back to defaults computed on each read instead of stored ones. StoreTaxDefaults is the one
 * step that writes the tax defaults into the file.
 */
#include "emulator/settings/TSettings.h"

#include <cstdint>
#include <optional>

#include "common/Numbers.h"
#include "common/ParamList.h"

namespace quedrin {

namespace {

constexpr std::string_view kAppSection = "APP";
constexpr std::string_view kPaySection = "PAY";
constexpr std::string_view kTaxSection = "TAX";

// The order in which StoreTaxDefaults and the key lookup visit the fields of one group.
constexpr TTaxField kTaxFields[] = {TTaxField::tfLetter, TTaxField::tfType, TTaxField::tfPercent};

// Renders one field of a default group as the file would store it, with Type written as its
// number; group 1 gives "А", "0" and "20".
std::string DefaultTaxValue(TTaxField AField, const TTaxGroup& AGroup) {
  switch (AField) {
    case TTaxField::tfLetter:
      return std::string(AGroup.Letter);
    case TTaxField::tfType:
      return std::to_string(AGroup.Type);
    case TTaxField::tfPercent:
      return std::to_string(AGroup.Percent);
  }
  // Reached only for a value outside the three enumerators, and keeps the function from ending
  // without a return.
  return {};
}

// The default of a key of the tax table; none for any other key. Keys compare as the file's do,
// ignoring the letter case.
std::optional<std::string> DefaultTaxValue(std::string_view AKey) {
  // Scans all 24 keys (8 groups times 3 fields) and builds each name in turn. "percent3" matches
  // TaxKey(tfPercent, 3) and returns "7", taken from group 3 at index 2.
  for (int Group = 1; Group <= kTaxGroupCount; ++Group)
    for (TTaxField Field : kTaxFields)
      if (common::SameTextAscii(AKey, TaxKey(Field, Group))) return DefaultTaxValue(Field, kDefaultTaxTable[Group - 1]);
  return std::nullopt;
}

}  // namespace

std::string TaxKey(TTaxField AField, int AGroup) {
  const std::string Group = std::to_string(AGroup);
  switch (AField) {
    case TTaxField::tfLetter:
      return "Letter" + Group;
    case TTaxField::tfType:
      return "Type" + Group;
    case TTaxField::tfPercent:
      return "Percent" + Group;
  }
  return {};
}

std::string_view DefaultPaymentName(int ACode) {
  if (ACode == 0) return "ГОТІВКА";
  if (ACode == 1) return "БЕЗГОТІВКОВА";
  // Codes 2 to 19 share one generic name. Codes from 20 upward and below 0 have none, so GetPay
  // returns empty for them.
  if (ACode >= 2 && ACode <= 19) return "ІНШЕ";
  return {};
}

std::filesystem::path SettingsFileName(const std::filesystem::path& AFolder) { return AFolder / "config.ini"; }

TSettings::TSettings(const std::filesystem::path& AFolder) : FFile(SettingsFileName(AFolder)) {}

std::string TSettings::ReadApp(std::string_view AKey, std::string_view ADefault) {
  return FFile.Read(kAppSection, AKey, ADefault);
}

void TSettings::WriteApp(std::string_view AKey, std::string_view AValue) { FFile.Write(kAppSection, AKey, AValue); }

int TSettings::ReadInt(std::string_view AKey, int ADefault) {
  // The default goes in as text, so a missing key and a stored value pass through the same
  // conversion; the default 25 reads as "25" and then as 25.
  const std::string Text = ReadApp(AKey, std::to_string(ADefault));
  const long long Value = common::TextToInt(Text);
  // TextToInt yields a 64-bit value. A stored 4000123456 is above INT32_MAX (2147483647), so it
  // raises here, though FP_NUM accepts it.
  if (Value < INT32_MIN || Value > INT32_MAX)
    throw common::EConvertError("'" + Text + "' is not a valid integer value");
  return static_cast<int>(Value);
}

// Takes a 64-bit value so that FP_NUM can share this writer; int callers widen.
void TSettings::WriteInt(std::string_view AKey, std::int64_t AValue) { WriteApp(AKey, std::to_string(AValue)); }

void TSettings::WriteBool(std::string_view AKey, bool AValue) { WriteApp(AKey, AValue ? "true" : "false"); }

// AutoHide compares without letter case, while the next two use exact equality. So "TRUE" turns
// AutoHide on but leaves OpenSessionX and IsTrace off.
bool TSettings::AutoHide() { return common::SameTextAscii(ReadApp("AUTO_HIDE", "false"), "true"); }
int TSettings::ArtType() { return ReadInt("ART_TYPE", 0); }
bool TSettings::OpenSessionX() { return ReadApp("OPEN_SESSION_X", "false") == "true"; }
bool TSettings::IsTrace() { return ReadApp("IS_TRACE", "false") == "true"; }
int TSettings::ComPort() { return ReadInt("COM_PORT", 0); }
std::string TSettings::Server() { return ReadApp("SERVER", "http://localhost:8001/"); }
int TSettings::SizeFont() { return ReadInt("SIZE_FONT", 4); }
int TSettings::IndentFont() { return ReadInt("INDENT_FONT", 9); }
std::string TSettings::PrinterName() { return ReadApp("PRINTER_NAME", kNoPrinter); }
int TSettings::PrintWidth() { return ReadInt("PRINT_WIDTH", 25); }
int TSettings::LastNumCheck() { return ReadInt("LAST_NUM_CHECK", 0); }
std::string TSettings::ApiToken() { return ReadApp("API_TOKEN", ""); }
std::string TSettings::DevId() { return ReadApp("DEV_ID", "Quedrin"); }
// Skips ReadInt's 32-bit range check. The all-zero default converts to 0, and leading zeros as in
// "0004000000123" give 4000000123.
std::int64_t TSettings::FpNum() { return common::TextToInt(ReadApp("FP_NUM", "0000000000")); }

void TSettings::SetAutoHide(bool AValue) { WriteBool("AUTO_HIDE", AValue); }
void TSettings::SetArtType(int AValue) { WriteInt("ART_TYPE", AValue); }
void TSettings::SetOpenSessionX(bool AValue) { WriteBool("OPEN_SESSION_X", AValue); }
void TSettings::SetIsTrace(bool AValue) { WriteBool("IS_TRACE", AValue); }
void TSettings::SetComPort(int AValue) { WriteInt("COM_PORT", AValue); }
void TSettings::SetServer(std::string_view AValue) { WriteApp("SERVER", AValue); }
void TSettings::SetSizeFont(int AValue) { WriteInt("SIZE_FONT", AValue); }
void TSettings::SetIndentFont(int AValue) { WriteInt("INDENT_FONT", AValue); }
void TSettings::SetPrinterName(std::string_view AValue) { WriteApp("PRINTER_NAME", AValue); }
void TSettings::SetPrintWidth(int AValue) { WriteInt("PRINT_WIDTH", AValue); }
void TSettings::SetLastNumCheck(int AValue) { WriteInt("LAST_NUM_CHECK", AValue); }
void TSettings::SetApiToken(std::string_view AValue) { WriteApp("API_TOKEN", AValue); }
void TSettings::SetDevId(std::string_view AValue) { WriteApp("DEV_ID", AValue); }
void TSettings::SetFpNum(std::int64_t AValue) { WriteInt("FP_NUM", AValue); }

std::string TSettings::GetPay(int ACode) {
  std::string Name = FFile.Read(kPaySection, std::to_string(ACode), "");
  // An empty stored name counts as absent, so writing "" for a code brings its default back on the
  // next read.
  return Name.empty() ? std::string(DefaultPaymentName(ACode)) : Name;
}

void TSettings::SetPay(int ACode, std::string_view AName) { FFile.Write(kPaySection, std::to_string(ACode), AName); }

std::string TSettings::GetTax(std::string_view AKey) {
  std::string Value = FFile.Read(kTaxSection, AKey, "");
  if (!Value.empty()) return Value;
  // Only the 24 table keys have a default; any other key without a value reads as empty.
  return DefaultTaxValue(AKey).value_or("");
}

void TSettings::SetTax(std::string_view AKey, std::string_view AValue) { FFile.Write(kTaxSection, AKey, AValue); }

bool TSettings::StoreTaxDefaults() {
  // Percent1 alone decides whether the table was stored. An empty "Percent1=" line counts as not
  // stored, so the table is written even when other TAX keys already hold values.
  if (!FFile.Read(kTaxSection, TaxKey(TTaxField::tfPercent, 1), "").empty()) return false;
  for (int Group = 1; Group <= kTaxGroupCount; ++Group)
    for (TTaxField Field : kTaxFields) {
      const std::string Key = TaxKey(Field, Group);
      // GetTax returns the stored value when there is one, so keys the user already set, such as
      // Type3=2, are kept and only empty keys get their defaults. Each SetTax saves the file.
      SetTax(Key, GetTax(Key));
    }
  return true;
}

}  // namespace quedrin
