// A program that forgot its QGuiApplication loses the receipt with a logged warning instead of
// being ended by Qt.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/Log.h"
#include "common/ProcessContext.h"
#include "emulator/printing/TReceiptPrinter.h"
#include "emulator/settings/TSettings.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestSupport.h"

namespace {

// PRINTER_NAME points at a PDF file in the temporary folder, so a printer that did run would leave
// that file behind. Its absence at the end shows that nothing was printed.
TEST(ReceiptPrinterWithoutGui, PrintingFailsWithAWarning) {
  testsupport::TTempDir Dir;
  testsupport::TTestClock Clock;
  common::TLoggerThread Log(Clock, Dir.Path() / "logs", "qd_");
  common::TProcessContext Context(Clock, &Log);
  common::TContextScope Scope(Context);
  quedrin::TSettings Settings(Dir.Path());
  const std::filesystem::path Pdf = Dir.Path() / "receipt.pdf";
  Settings.SetPrinterName("PDF:" + Pdf.string());

  quedrin::TReceiptPrinter(Settings).Print("Чек 17\r\n", "");
  // Flush makes the logger write out what it holds before the file is read; without it the warning
  // could still be pending.
  Log.Flush();
  const std::string Text = testsupport::ReadFileText(Log.FileName());
  EXPECT_NE(Text.find("WARNING_:Не вдалося надрукувати чек друк неможливий без QGuiApplication\r\n"), std::string::npos)
      << Text;
  EXPECT_FALSE(std::filesystem::exists(Pdf));
}

}  // namespace
