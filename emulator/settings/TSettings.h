#pragma once
// The printer emulator's settings: config.ini in the settings folder, with the program's keys in
// section APP, the payment form names in PAY and the tax table in TAX. Every read sees the file as
// it is now and every write saves it at once, keeping other sections and keys intact. Safe from any
// thread; the process keeps one object per file, so that writes from the window and from the
// engine's reader thread never overtake each other. API_TOKEN is a secret: callers never log it.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/ConfigFile.h"

namespace quedrin {

// PRINTER_NAME that switches printing off.
inline constexpr std::string_view kNoPrinter = "Не друкувати";

// Tax types of the Type<n> keys.
enum TTaxType : int { ttVat = 0, ttNoVat = 1, ttExcise = 2 };

struct TTaxGroup {
  std::string_view Letter;
  TTaxType Type;
  int Percent;
};

inline constexpr int kTaxGroupCount = 8;

// Tax groups 1-8 (at index 0-7) as a new settings file gets them. Group 8 is not taxed.
inline constexpr std::array<TTaxGroup, kTaxGroupCount> kDefaultTaxTable = {{
    {"А", ttVat, 20},
    {"Б", ttNoVat, 0},
    {"В", ttVat, 7},
    {"Г", ttNoVat, 0},
    {"Д", ttNoVat, 0},
    {"Е", ttNoVat, 0},
    {"С", ttNoVat, 0},
    {"З", ttNoVat, 0},
}};

enum class TTaxField { tfLetter, tfType, tfPercent };

// The TAX key of a field of tax group AGroup (1-8): "Letter3", "Type3", "Percent3".
std::string TaxKey(TTaxField AField, int AGroup);

// The payment form name of a code that PAY leaves empty: 0 "ГОТІВКА", 1 "БЕЗГОТІВКОВА", 2-19
// "ІНШЕ", empty for any other code.
std::string_view DefaultPaymentName(int ACode);

// config.ini in AFolder.
std::filesystem::path SettingsFileName(const std::filesystem::path& AFolder);

class TSettings {
public:
  explicit TSettings(const std::filesystem::path& AFolder);

  const std::filesystem::path& FileName() const { return FFile.Path(); }

  // A missing key reads as its default. Integer keys raise common::EConvertError for a value that
  // is no decimal integer (or lies outside their type); AUTO_HIDE is on for "true" in any letter
  // case, OPEN_SESSION_X and IS_TRACE only for exactly "true".
  bool AutoHide();
  int ArtType();
  bool OpenSessionX();
  bool IsTrace();
  // 1-20; 0 for none.
  int ComPort();
  // The connector's base address, ending with "/".
  std::string Server();
  // Points.
  int SizeFont();
  // Line step in tenths of the text height.
  int IndentFont();
  // A printer queue, "PDF:<path>" for a PDF file, or kNoPrinter.
  std::string PrinterName();
  // Characters per receipt line.
  int PrintWidth();
  int LastNumCheck();
  std::string ApiToken();
  std::string DevId();
  std::int64_t FpNum();

  // Writes raise std::runtime_error when the file cannot be saved.
  void SetAutoHide(bool AValue);
  void SetArtType(int AValue);
  void SetOpenSessionX(bool AValue);
  void SetIsTrace(bool AValue);
  void SetComPort(int AValue);
  void SetServer(std::string_view AValue);
  void SetSizeFont(int AValue);
  void SetIndentFont(int AValue);
  void SetPrinterName(std::string_view AValue);
  void SetPrintWidth(int AValue);
  void SetLastNumCheck(int AValue);
  void SetApiToken(std::string_view AValue);
  void SetDevId(std::string_view AValue);
  void SetFpNum(std::int64_t AValue);

  // The name PAY holds for a payment code, or DefaultPaymentName when it holds none (the defaults
  // are shown and used, never stored on their own).
  std::string GetPay(int ACode);
  void SetPay(int ACode, std::string_view AName);

  // A TAX value; a key of the tax table (TaxKey) that holds nothing reads as its default, any
  // other key as empty.
  std::string GetTax(std::string_view AKey);
  void SetTax(std::string_view AKey, std::string_view AValue);
  // On first start (Percent1 holds nothing) saves the whole tax table as GetTax reads it, so the
  // defaults are stored; otherwise changes nothing. True when it saved.
  bool StoreTaxDefaults();

private:
  std::string ReadApp(std::string_view AKey, std::string_view ADefault);
  void WriteApp(std::string_view AKey, std::string_view AValue);
  int ReadInt(std::string_view AKey, int ADefault);
  void WriteInt(std::string_view AKey, std::int64_t AValue);
  void WriteBool(std::string_view AKey, bool AValue);

  common::TConfigFile FFile;
};

}  // namespace quedrin
