/*
 * Tests TSettings against real files in temporary folders: the defaults of a missing file, the key
 * names each setter writes, and how booleans and integers are parsed. It also covers the payment
 * and tax fallbacks and the one-time storing of the tax table. Several tests rewrite config.ini
 * behind an open TSettings to show that each read sees the current file.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <string>

#include "common/Errors.h"
#include "emulator/settings/TSettings.h"
#include "tests/support/TestSupport.h"

namespace {

using quedrin::TaxKey;
using quedrin::TSettings;
using quedrin::TTaxField;
using testsupport::ReadFileText;
using testsupport::TTempDir;

// Replaces config.ini outright, bypassing TSettings, so tests can set up text the setters would
// never write.
void WriteConfig(const TTempDir& ADir, const std::string& AText) { std::ofstream(ADir.Path() / "config.ini") << AText; }

// A plain substring search: a line passes wherever it appears, so neither order nor section
// placement is checked.
bool Holds(const std::string& AText, const std::string& APart) { return AText.find(APart) != std::string::npos; }

TEST(EmulatorSettings, AMissingFileReadsAsTheDefaultsAndStaysMissing) {
  TTempDir Dir;
  TSettings Settings(Dir.Path());
  EXPECT_EQ(Settings.FileName(), Dir.Path() / "config.ini");
  EXPECT_FALSE(Settings.AutoHide());
  EXPECT_EQ(Settings.ArtType(), 0);
  EXPECT_FALSE(Settings.OpenSessionX());
  EXPECT_FALSE(Settings.IsTrace());
  EXPECT_EQ(Settings.ComPort(), 0);
  EXPECT_EQ(Settings.Server(), "http://localhost:8001/");
  EXPECT_EQ(Settings.SizeFont(), 4);
  EXPECT_EQ(Settings.IndentFont(), 9);
  EXPECT_EQ(Settings.PrinterName(), "Не друкувати");
  EXPECT_EQ(Settings.PrintWidth(), 25);
  EXPECT_EQ(Settings.LastNumCheck(), 0);
  EXPECT_EQ(Settings.ApiToken(), "");
  EXPECT_EQ(Settings.DevId(), "Quedrin");
  EXPECT_EQ(Settings.FpNum(), 0);
  // Reading the defaults never creates the file; only setters write it.
  EXPECT_FALSE(std::filesystem::exists(Settings.FileName()));
}

TEST(EmulatorSettings, EveryKeyIsWrittenAtOnceUnderItsNameAndReadBack) {
  TTempDir Dir;
  // The foreign section and the unknown APP key show that writes keep whatever TSettings does not
  // manage.
  WriteConfig(Dir, "[OTHER]\nKEY=kept\n[APP]\nUNKNOWN=also kept\n");
  TSettings Settings(Dir.Path());
  Settings.SetAutoHide(true);
  Settings.SetArtType(2);
  Settings.SetOpenSessionX(true);
  Settings.SetIsTrace(true);
  Settings.SetComPort(7);
  Settings.SetServer("http://127.0.0.1:18001/");
  Settings.SetSizeFont(12);
  Settings.SetIndentFont(11);
  Settings.SetPrinterName("PDF:/tmp/receipt.pdf");
  Settings.SetPrintWidth(42);
  Settings.SetLastNumCheck(1234);
  Settings.SetApiToken("s3cret-token");
  Settings.SetDevId("Dev42");
  Settings.SetFpNum(4000123456);

  const std::string Text = ReadFileText(Settings.FileName());
  // Each expected "KEY=value" pins the exact key name and text form a setter uses, such as "true"
  // for a bool and the plain decimal for FP_NUM.
  for (const char* Line :
       {"KEY=kept", "UNKNOWN=also kept", "AUTO_HIDE=true", "ART_TYPE=2", "OPEN_SESSION_X=true", "IS_TRACE=true",
        "COM_PORT=7", "SERVER=http://127.0.0.1:18001/", "SIZE_FONT=12", "INDENT_FONT=11",
        "PRINTER_NAME=PDF:/tmp/receipt.pdf", "PRINT_WIDTH=42", "LAST_NUM_CHECK=1234", "API_TOKEN=s3cret-token",
        "DEV_ID=Dev42", "FP_NUM=4000123456"})
    EXPECT_TRUE(Holds(Text, Line)) << Line << " in\n" << Text;

  // A second reader of the same file, as the window and the engine's reader thread are.
  TSettings Other(Dir.Path());
  // A second object on the same folder reads everything back, showing that values come from the
  // file and not from the object that wrote them.
  EXPECT_TRUE(Other.AutoHide());
  EXPECT_EQ(Other.ArtType(), 2);
  EXPECT_TRUE(Other.OpenSessionX());
  EXPECT_TRUE(Other.IsTrace());
  EXPECT_EQ(Other.ComPort(), 7);
  EXPECT_EQ(Other.Server(), "http://127.0.0.1:18001/");
  EXPECT_EQ(Other.SizeFont(), 12);
  EXPECT_EQ(Other.IndentFont(), 11);
  EXPECT_EQ(Other.PrinterName(), "PDF:/tmp/receipt.pdf");
  EXPECT_EQ(Other.PrintWidth(), 42);
  EXPECT_EQ(Other.LastNumCheck(), 1234);
  EXPECT_EQ(Other.ApiToken(), "s3cret-token");
  EXPECT_EQ(Other.DevId(), "Dev42");
  EXPECT_EQ(Other.FpNum(), 4000123456);

  Other.SetAutoHide(false);
  Other.SetLastNumCheck(1235);
  // The first object sees the second's writes at once, because every read goes to the file.
  EXPECT_FALSE(Settings.AutoHide());
  EXPECT_EQ(Settings.LastNumCheck(), 1235);
}

TEST(EmulatorSettings, OnlyAutoHideIgnoresTheLetterCaseOfTrue) {
  struct TCase {
    const char* Value;
    bool AutoHide;
    bool Exact;  // OPEN_SESSION_X and IS_TRACE
  };
  // "TRUE" and "True" turn on AutoHide alone; "1", "yes", empty and "true!" turn on nothing.
  for (const TCase& Case : {TCase{"true", true, true}, {"TRUE", true, false}, {"True", true, false},
                            {"false", false, false}, {"1", false, false}, {"yes", false, false},
                            {"", false, false}, {"true!", false, false}}) {
    TTempDir Dir;
    WriteConfig(Dir, std::string("[APP]\nAUTO_HIDE=") + Case.Value + "\nOPEN_SESSION_X=" + Case.Value +
                         "\nIS_TRACE=" + Case.Value + "\n");
    TSettings Settings(Dir.Path());
    EXPECT_EQ(Settings.AutoHide(), Case.AutoHide) << '"' << Case.Value << '"';
    EXPECT_EQ(Settings.OpenSessionX(), Case.Exact) << '"' << Case.Value << '"';
    EXPECT_EQ(Settings.IsTrace(), Case.Exact) << '"' << Case.Value << '"';
  }
}

TEST(EmulatorSettings, IntegerKeysTakeOnlyDecimalIntegersOfTheirRange) {
  // Every getter is wrapped to return a 64-bit value, so the 32-bit readers and FpNum share one
  // loop.
  const std::pair<const char*, std::function<std::int64_t(TSettings&)>> kKeys[] = {
      {"ART_TYPE", &TSettings::ArtType},         {"COM_PORT", &TSettings::ComPort},
      {"SIZE_FONT", &TSettings::SizeFont},       {"INDENT_FONT", &TSettings::IndentFont},
      {"PRINT_WIDTH", &TSettings::PrintWidth},   {"LAST_NUM_CHECK", &TSettings::LastNumCheck},
      {"FP_NUM", &TSettings::FpNum}};
  for (const auto& [Key, Read] : kKeys) {
    const bool Wide = std::string(Key) == "FP_NUM";
    // Empty text, trailing letters, a fraction, a hex form, a dollar prefix, an exponent and a
    // 20-digit number must each raise for every key, FP_NUM included.
    for (const char* Bad : {"", "abc", "12abc", "1.5", "0x10", "$10", "1e3", "99999999999999999999"}) {
      TTempDir Dir;
      WriteConfig(Dir, std::string("[APP]\n") + Key + "=" + Bad + "\n");
      TSettings Settings(Dir.Path());
      EXPECT_THROW(Read(Settings), common::EConvertError) << Key << "=" << Bad;
    }
    TTempDir Dir;
    WriteConfig(Dir, std::string("[APP]\n") + Key + "=4000123456\n");
    TSettings Settings(Dir.Path());
    // 4000123456 exceeds INT32_MAX, so only FP_NUM reads it and the others raise.
    if (Wide)
      EXPECT_EQ(Read(Settings), 4000123456) << Key;
    else
      EXPECT_THROW(Read(Settings), common::EConvertError) << Key << " beyond 32 bits";
    // The file is rewritten under the existing Settings object. Reading -17 back from the new text
    // shows that negative values parse and that nothing is cached.
    WriteConfig(Dir, std::string("[APP]\n") + Key + "=-17\n");
    EXPECT_EQ(Read(Settings), -17) << Key;
  }
}

TEST(EmulatorSettings, TheFiscalNumberTakesSixtyFourBits) {
  TTempDir Dir;
  TSettings Settings(Dir.Path());
  // Round-trips values up to the int64 maximum, reading each through a fresh object.
  for (const std::int64_t Number :
       {std::int64_t{0}, std::int64_t{3000123456}, std::numeric_limits<std::int64_t>::max()}) {
    Settings.SetFpNum(Number);
    EXPECT_EQ(TSettings(Dir.Path()).FpNum(), Number);
  }
  WriteConfig(Dir, "[APP]\nFP_NUM=0004000000123\n");
  EXPECT_EQ(Settings.FpNum(), 4000000123);
  // This is one above the int64 maximum, so the conversion itself must raise.
  WriteConfig(Dir, "[APP]\nFP_NUM=9223372036854775808\n");
  EXPECT_THROW(Settings.FpNum(), common::EConvertError);
}

TEST(EmulatorSettings, PaymentNamesFallBackToTheDefaultsWithoutStoringThem) {
  TTempDir Dir;
  TSettings Settings(Dir.Path());
  // Covers both ends of the 2-19 range and codes just outside it, including a negative one.
  const std::pair<int, const char*> kDefaults[] = {{0, "ГОТІВКА"}, {1, "БЕЗГОТІВКОВА"}, {2, "ІНШЕ"}, {3, "ІНШЕ"},
                                                   {19, "ІНШЕ"},   {20, ""},            {99, ""},    {-1, ""}};
  for (const auto& [Code, Name] : kDefaults) EXPECT_EQ(Settings.GetPay(Code), Name) << Code;
  // Reading the defaults must not create the file.
  EXPECT_FALSE(std::filesystem::exists(Settings.FileName()));

  Settings.SetPay(1, "КАРТКА");
  Settings.SetPay(25, "СЕРТИФІКАТ");
  // An empty name stored for code 2 still reads back as the default.
  Settings.SetPay(2, "");
  EXPECT_EQ(Settings.GetPay(1), "КАРТКА");
  EXPECT_EQ(Settings.GetPay(25), "СЕРТИФІКАТ");
  EXPECT_EQ(Settings.GetPay(2), "ІНШЕ");  // an empty name reads as the default
  EXPECT_EQ(Settings.GetPay(0), "ГОТІВКА");
  const std::string Text = ReadFileText(Settings.FileName());
  EXPECT_TRUE(Holds(Text, "[PAY]\n")) << Text;
  EXPECT_TRUE(Holds(Text, "1=КАРТКА")) << Text;
  // Defaults are never written, so the name for code 0 never appears in the file.
  EXPECT_FALSE(Holds(Text, "ГОТІВКА")) << Text;
}

TEST(EmulatorSettings, TaxKeysAndTheirDefaults) {
  TTempDir Dir;
  TSettings Settings(Dir.Path());
  const char* kLetters[] = {"А", "Б", "В", "Г", "Д", "Е", "С", "З"};
  // 0 and 1 are the numbers of ttVat and ttNoVat in the default table.
  const char* kTypes[] = {"0", "1", "0", "1", "1", "1", "1", "1"};
  const char* kPercents[] = {"20", "0", "7", "0", "0", "0", "0", "0"};
  for (int Group = 1; Group <= quedrin::kTaxGroupCount; ++Group) {
    EXPECT_EQ(TaxKey(TTaxField::tfLetter, Group), "Letter" + std::to_string(Group));
    EXPECT_EQ(TaxKey(TTaxField::tfType, Group), "Type" + std::to_string(Group));
    EXPECT_EQ(TaxKey(TTaxField::tfPercent, Group), "Percent" + std::to_string(Group));
    EXPECT_EQ(Settings.GetTax("Letter" + std::to_string(Group)), kLetters[Group - 1]) << Group;
    EXPECT_EQ(Settings.GetTax("Type" + std::to_string(Group)), kTypes[Group - 1]) << Group;
    EXPECT_EQ(Settings.GetTax("Percent" + std::to_string(Group)), kPercents[Group - 1]) << Group;
  }
  // Percent9 lies outside the eight groups, so it has no default.
  EXPECT_EQ(Settings.GetTax("Percent9"), "");
  EXPECT_EQ(Settings.GetTax("Other"), "");
  EXPECT_FALSE(std::filesystem::exists(Settings.FileName()));

  Settings.SetTax("Percent3", "14");
  Settings.SetTax("Type3", "2");
  EXPECT_EQ(TSettings(Dir.Path()).GetTax("Percent3"), "14");
  EXPECT_EQ(TSettings(Dir.Path()).GetTax("Type3"), "2");
}

TEST(EmulatorSettings, TheFirstStartStoresTheTaxTableOnce) {
  TTempDir Dir;
  // Percent1 is present but empty, which still counts as a first start. Type3=2 is the user's
  // value and must survive.
  WriteConfig(Dir, "[APP]\nPRINT_WIDTH=32\n[TAX]\nType3=2\nPercent1=\n");
  TSettings Settings(Dir.Path());
  EXPECT_TRUE(Settings.StoreTaxDefaults());
  const std::string Text = ReadFileText(Settings.FileName());
  // "Type3=2" in this list shows that the stored value won over the default 0, while the other
  // keys got their defaults.
  for (const char* Line : {"Letter1=А", "Type1=0", "Percent1=20", "Letter2=Б", "Type2=1", "Percent2=0", "Letter3=В",
                           "Type3=2", "Percent3=7", "Letter7=С", "Letter8=З", "Type8=1", "Percent8=0",
                           "PRINT_WIDTH=32"})
    EXPECT_TRUE(Holds(Text, Line)) << Line << " in\n" << Text;
  // Storing the tax table touches only TAX; no PAY section appears.
  EXPECT_FALSE(Holds(Text, "[PAY]")) << Text;

  // Once stored, the table is the user's: nothing is written again.
  Settings.SetTax("Percent3", "9");
  const std::string Before = ReadFileText(Settings.FileName());
  // Percent1 now holds 20, so this call returns false and the file stays byte for byte the same.
  EXPECT_FALSE(Settings.StoreTaxDefaults());
  EXPECT_EQ(ReadFileText(Settings.FileName()), Before);
}

TEST(EmulatorSettings, ATaxTableWithItsFirstPercentIsLeftAsItIs) {
  TTempDir Dir;
  WriteConfig(Dir, "[TAX]\nPercent1=15\n");
  TSettings Settings(Dir.Path());
  EXPECT_FALSE(Settings.StoreTaxDefaults());
  // The file is compared whole, so none of the missing defaults may have been added.
  EXPECT_EQ(ReadFileText(Settings.FileName()), "[TAX]\nPercent1=15\n");
  EXPECT_EQ(Settings.GetTax("Percent1"), "15");
  // Letter1 is absent from the file, yet it reads as its default.
  EXPECT_EQ(Settings.GetTax("Letter1"), "А");
}

}  // namespace
