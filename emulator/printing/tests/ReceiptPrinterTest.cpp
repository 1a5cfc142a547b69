/*
 * End-to-end tests that print through TReceiptPrinter into a PDF in a temporary folder, each print
 * on a thread of its own, and read the result back with the PdfReadback tools: text lines, fonts,
 * word boxes, decoded QR codes and boxes of dark pixels. Before the settings and the printer, the
 * fixture builds a test clock, a logger writing into the folder and a process context scope, so
 * printer warnings land in a log file the tests read back. Settings change through TSettings
 * setters, or by rewriting its file before a print, because the printer reads them at each print.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/Log.h"
#include "common/ProcessContext.h"
#include "emulator/printing/ReceiptGeometry.h"
#include "emulator/printing/TReceiptPrinter.h"
#include "emulator/printing/tests/PdfReadback.h"
#include "emulator/settings/TSettings.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using quedrin::testing::InkBox;
using quedrin::testing::PdfFontNames;
using quedrin::testing::PdfLines;
using quedrin::testing::PdfWords;
using quedrin::testing::ScanCodes;
using quedrin::testing::TBox;
using quedrin::testing::TPdfWord;
using testsupport::ReadFileText;
using testsupport::TTempDir;

using TLines = std::vector<std::string>;

// 25 stars match the print width of 25, so the block's first line is skipped when closing stars
// are searched for.
const std::string kStars(25, '*');
// The decoded code must equal this exactly.
const std::string kQrData = "https://cabinet.tax.gov.ua/cashregs/check?id=2873&fn=4000123456&date=20261213&sm=120.50";

// Receipt lines as wide as the default print width of 25 characters, as the connector sends them.
const std::string kReceiptHead = "ТОВ \"Ромашка\"\r\n" + kStars + "\r\nДякуємо за покупку!\r\n" + kStars +
                                 "\r\nХліб                25.00\r\n";

std::vector<std::string> NonEmpty(std::vector<std::string> ALines) {
  // The vertical gap the QR code takes can come out of pdftotext as empty lines; these are dropped
  // before comparing.
  std::erase(ALines, "");
  return ALines;
}

class ReceiptPrinterTest : public ::testing::Test {
protected:
  // Every test prints into FPdf unless it sets another name.
  void SetUp() override { FSettings.SetPrinterName("PDF:" + FPdf.string()); }

  // On a thread of its own, as the engine's reader thread prints.
  void Print(const std::string& AText, const std::string& AQrData = "") {
    // The lambda captures by reference, which holds because join waits before the arguments go out
    // of scope.
    std::thread([&] { FPrinter.Print(AText, AQrData); }).join();
  }

  std::string LogText() {
    // Flush first, so the logger thread has written every pending entry before the file is read.
    FLog.Flush();
    return ReadFileText(FLog.FileName());
  }

  // The words of a PDF printed line by line, in print order.
  std::vector<std::vector<TPdfWord>> PrintedLines(const fs::path& APdf) {
    std::vector<std::vector<TPdfWord>> Lines;
    for (const TPdfWord& Word : PdfWords(APdf)) {
      // Words whose tops are within 0.01 point of each other form one line; this relies on
      // pdftotext listing them in reading order.
      if (Lines.empty() || std::abs(Lines.back().front().Box.Top - Word.Box.Top) > 0.01) Lines.emplace_back();
      Lines.back().push_back(Word);
    }
    return Lines;
  }

  // Members are built in this order: the logger needs the clock and the folder, the scope needs
  // the context, and the printer keeps a reference to the settings. They are destroyed in reverse.
  TTempDir FDir;
  testsupport::TTestClock FClock;
  common::TLoggerThread FLog{FClock, FDir.Path() / "logs", "qd_"};
  common::TProcessContext FContext{FClock, &FLog};
  common::TContextScope FScope{FContext};
  quedrin::TSettings FSettings{FDir.Path()};
  quedrin::TReceiptPrinter FPrinter{FSettings};
  const fs::path FPdf = FDir.Path() / "receipt.pdf";
};

TEST_F(ReceiptPrinterTest, PrintsTheLinesInOrderInBoldMonospaceAndLosesTheTextAfterTheLastLineEnd) {
  Print("ТОВ \"Ромашка\"\r\nКаса 1   Чек № 17\r\n\r\nХліб 1 x 25.00\r\nВтрачений рядок");
  // Runs of blanks read back as one space, the empty line stays, and "Втрачений рядок" has no CR
  // LF, so it is missing.
  EXPECT_EQ(PdfLines(FPdf), (TLines{"ТОВ \"Ромашка\"", "Каса 1 Чек № 17", "", "Хліб 1 x 25.00"}));
  const std::vector<std::string> Fonts = PdfFontNames(FPdf);
  ASSERT_EQ(Fonts.size(), 1u);
  // Exactly one font is embedded, the bold DejaVu Sans Mono.
  EXPECT_NE(Fonts[0].find("DejaVuSansMono-Bold"), std::string::npos) << Fonts[0];
  // An empty log means the print raised no warning.
  EXPECT_EQ(LogText(), "");
}

TEST_F(ReceiptPrinterTest, TheFooterBlockPrintsJustBeforeTheReceiptTotal) {
  Print(kReceiptHead + "Підсумок чеку       25.00\r\nГотівка             25.00\r\n");
  // The block moves before the total line even though the phrase there is in mixed case.
  EXPECT_EQ(PdfLines(FPdf), (TLines{"ТОВ \"Ромашка\"", "Хліб 25.00", kStars, "Дякуємо за покупку!", kStars,
                                    "Підсумок чеку 25.00", "Готівка 25.00"}));
}

TEST_F(ReceiptPrinterTest, WithoutTheReceiptTotalTheFooterBlockIsNotPrinted) {
  Print(kReceiptHead + "Готівка             25.00\r\n");
  EXPECT_EQ(PdfLines(FPdf), (TLines{"ТОВ \"Ромашка\"", "Хліб 25.00", "Готівка 25.00"}));
}

TEST_F(ReceiptPrinterTest, TheQrCodeStandsCentredDirectlyAboveTheFiscalNumberLine) {
  // With 40 blanks and 40 digits, the ruler line spans exactly the print width.
  FSettings.SetPrintWidth(40);
  FSettings.SetSizeFont(10);
  const std::string Ruler = "1234567890123456789012345678901234567890";  // 40 characters
  Print(Ruler + "\r\nЧек 17\r\nФН ПРРО 4000123456\r\nКінець\r\n", kQrData);
  EXPECT_EQ(NonEmpty(PdfLines(FPdf)), (TLines{Ruler, "Чек 17", "ФН ПРРО 4000123456", "Кінець"}));
  EXPECT_EQ(ScanCodes(FPdf), TLines{kQrData});

  const auto Lines = PrintedLines(FPdf);
  ASSERT_EQ(Lines.size(), 4u);
  const TBox Above = Lines[1].front().Box;
  const TBox FiscalNumber = Lines[2].front().Box;
  // The code and nothing else stands between the line before and the fiscal number line.
  const TBox Between{0, Above.Bottom, 1000, FiscalNumber.Top};
  EXPECT_EQ(ScanCodes(FPdf, Between), TLines{kQrData});
  const std::optional<TBox> Code = InkBox(FPdf, Between);
  ASSERT_TRUE(Code);
  // 5 printer pixels a module: the symbol is a whole number of modules wide (21, 25, 29, ...).
  constexpr double Module = quedrin::kQrModulePixels * 72.0 / quedrin::kPdfDotsPerInch;
  const double Modules = (Code->Right - Code->Left) / Module;
  EXPECT_NEAR(Modules, std::round(Modules), 0.25);
  // QR symbols are 21 + 4(n − 1) modules wide, so the width modulo 4 is 1. The light quiet zone
  // makes no ink and stays outside the box.
  EXPECT_EQ(std::lround(Modules) % 4, 1);
  EXPECT_NEAR(Code->Bottom - Code->Top, Code->Right - Code->Left, 0.5);
  // Its quiet zone of 4 modules parts it from the lines, a little less from the one above, whose
  // line step is shorter than its text.
  EXPECT_NEAR(FiscalNumber.Top - Code->Bottom, 4 * Module, 0.5);
  // 3 modules are about 5.3 points and 4 modules about 7.1.
  EXPECT_GT(Code->Top - Above.Bottom, 3 * Module);
  EXPECT_LT(Code->Top - Above.Bottom, 4 * Module);
  // Centred on 40 blanks from the page's left edge; the ruler line measures the blanks.
  const TBox RulerBox = Lines[0].front().Box;
  // The code is centred on 40 blanks measured from the page edge rather than from the margin, so
  // its centre lies at half the ruler's width, not at the ruler's centre.
  EXPECT_NEAR((Code->Left + Code->Right) / 2, (RulerBox.Right - RulerBox.Left) / 2, 1.5);
}

TEST_F(ReceiptPrinterTest, WithoutQrDataNoCodeIsPrinted) {
  Print("Чек 17\r\nФН ПРРО 4000123456\r\n");
  EXPECT_EQ(PdfLines(FPdf), (TLines{"Чек 17", "ФН ПРРО 4000123456"}));
  // zbarimg finds nothing, so the list is empty.
  EXPECT_EQ(ScanCodes(FPdf), TLines{});
}

TEST_F(ReceiptPrinterTest, FontSizeAndLineSpacingFollowTheSettings) {
  struct TMeasured {
    double Advance;  // of one character
    double Pitch;    // from line to line
    double Left;
    double FirstTop;
  };
  // Each call prints into FPdf again, replacing the previous PDF.
  const auto PrintAndMeasure = [&](int ASize, int AIndent) {
    FSettings.SetSizeFont(ASize);
    FSettings.SetIndentFont(AIndent);
    Print("0123456789\r\nА\r\nБ\r\n");
    const auto Lines = PrintedLines(FPdf);
    if (Lines.size() != 3) throw std::runtime_error("three lines expected");
    const TBox First = Lines[0].front().Box;
    // The advance is the width of ten digits over 10, and the pitch is the distance between the
    // tops of the first two lines.
    return TMeasured{(First.Right - First.Left) / 10, Lines[1].front().Box.Top - First.Top, First.Left, First.Top};
  };
  const TMeasured Small = PrintAndMeasure(6, 8);
  const TMeasured Large = PrintAndMeasure(12, 8);
  const TMeasured Spaced = PrintAndMeasure(12, 12);
  // Twice the point size gives twice the advance. Indent 12 against 8 gives 1.5 times the pitch
  // and leaves the advance unchanged.
  EXPECT_NEAR(Large.Advance / Small.Advance, 2.0, 0.05);
  EXPECT_NEAR(Spaced.Pitch / Large.Pitch, 1.5, 0.05);
  EXPECT_NEAR(Spaced.Advance, Large.Advance, 0.01);
  for (const TMeasured& Measured : {Small, Large, Spaced}) {
    // The margin is 1.2 letters "O" wide, and the first line one line step below the top.
    EXPECT_NEAR(Measured.Left, 1.2 * Measured.Advance, 0.5);
    EXPECT_NEAR(Measured.FirstTop, Measured.Pitch, 0.5);
  }
}

TEST_F(ReceiptPrinterTest, NotPrintingTouchesNoPrinterAndLogsNothing) {
  FSettings.SetPrinterName("Не друкувати");
  Print("Чек 17\r\nФН ПРРО 4000123456\r\n", kQrData);
  EXPECT_EQ(LogText(), "");
  // Only the settings file and the log folder may be there afterwards, so no PDF or other file was
  // created.
  for (const fs::directory_entry& Entry : fs::directory_iterator(FDir.Path()))
    EXPECT_TRUE(Entry.path().filename() == "config.ini" || Entry.path().filename() == "logs") << Entry.path();
}

TEST_F(ReceiptPrinterTest, APrinterNobodyHasIsLoggedAsAWarning) {
  FSettings.SetPrinterName("Немає такого принтера");
  Print("Чек 17\r\n");
  // The logger writes a warning with the "WARNING_:" prefix and ends it with CR LF.
  EXPECT_NE(LogText().find("WARNING_:Помилка пошуку принтера з іменем \"Немає такого принтера\"\r\n"),
            std::string::npos)
      << LogText();
}

TEST_F(ReceiptPrinterTest, FailuresAreLoggedAsWarningsAndNothingIsPrinted) {
  // The path lies in a folder that does not exist, so QPainter::begin cannot create the file.
  const std::string NoFolder = "PDF:" + (FDir.Path() / "absent" / "receipt.pdf").string();
  struct TCase {
    const char* Name;
    std::string Settings;
    std::string QrData;
    std::string Logged;
  };
  for (const TCase& Case : {
           TCase{"a file that cannot be made", "PRINTER_NAME=" + NoFolder, "",
                 "принтер \"" + NoFolder + "\" не почав друк"},
           TCase{"a font size that is no number", "PRINTER_NAME=PDF:" + FPdf.string() + "\nSIZE_FONT=12pt", "",
                 "'12pt' is not a valid integer value"},
           TCase{"QR data that no symbol holds", "PRINTER_NAME=PDF:" + FPdf.string(), std::string(8000, 'a'),
                 "QR-код: 8000 байт даних не вміщує жоден символ"},
       }) {
    // Writing the file directly allows values that the setters would not take, such as a font size
    // that is not a number.
    std::ofstream(FSettings.FileName()) << "[APP]\n" << Case.Settings << "\n";
    Print("Чек 17\r\nФН ПРРО 4000123456\r\n", Case.QrData);
    EXPECT_NE(LogText().find("WARNING_:Не вдалося надрукувати чек " + Case.Logged + "\r\n"), std::string::npos)
        << Case.Name << "\n"
        << LogText();
    // Every failure comes before or at QPainter::begin, so no PDF is left at FPdf.
    EXPECT_FALSE(fs::exists(FPdf)) << Case.Name;
  }
}

}  // namespace
