#pragma once
// Receipts on paper through Qt's printing. PRINTER_NAME selects the printer: kNoPrinter prints
// nothing, "PDF:<path>" prints into that PDF file (a page as large as the receipt, at the
// resolution of a receipt printer), any other name is a CUPS queue. The print font is DejaVu Sans
// Mono bold (any fixed-pitch font when it is missing) of SIZE_FONT points; the rest of the page
// follows ReceiptLayout.h and ReceiptGeometry.h, with the QR code 5 printer pixels a module.
//
// Qt needs a QGuiApplication (a QApplication will do) for fonts and printers: the program creates
// one on its main thread, with the offscreen platform when there is no display, and keeps it
// while this object lives. Printing itself runs on any thread; calls are taken one at a time.
#include <mutex>
#include <string>
#include <string_view>

#include "emulator/printing/IReceiptPrinter.h"
#include "emulator/settings/TSettings.h"

namespace quedrin {

// The PRINTER_NAME prefix of a PDF file ("PDF:/tmp/receipt.pdf").
inline constexpr std::string_view kPdfPrinterPrefix = "PDF:";
// Printer pixels per inch of a PDF print, as a thermal receipt printer has them.
inline constexpr int kPdfDotsPerInch = 203;

class TReceiptPrinter final : public IReceiptPrinter {
public:
  // Reads the printer settings from ASettings at every print; ASettings must outlive this object.
  // Loads Qt's printer support, which is not safe to load from two threads at once: construct on
  // the main thread before the engine starts.
  explicit TReceiptPrinter(TSettings& ASettings);

  // Logs "Помилка пошуку принтера з іменем \"<name>\"" when no printer has the name and
  // "Не вдалося надрукувати чек <message>" when printing fails (both as warnings); without a
  // QGuiApplication printing fails.
  void Print(const std::string& AText, const std::string& AQrData) override;

private:
  TSettings& FSettings;
  std::mutex FLock;
};

}  // namespace quedrin
