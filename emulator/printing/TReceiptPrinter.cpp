/*
 * Turns a receipt text and optional QR data into a printed page. Print checks the printer name and
 * the Qt application, and SelectPrinter builds a QPrinter for either a PDF file or a named queue.
 * PrintReceipt measures the bold monospace font on that printer, lays the text out with
 * LayoutReceipt, places it with PlaceReceipt and paints lines and QR modules through one QPainter.
 * For PDF output the page is sized to the placed receipt before painting starts. A mutex takes
 * calls one at a time, and a std::exception thrown inside is caught and logged as a warning
 * instead of reaching the caller.
 */
#include "emulator/printing/TReceiptPrinter.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

#include "common/Log.h"
#include "emulator/printing/QrSymbol.h"
#include "emulator/printing/ReceiptGeometry.h"
#include "emulator/printing/ReceiptLayout.h"

namespace quedrin {

namespace {

constexpr const char* kFontFamily = "DejaVu Sans Mono";

QString ToQString(std::string_view AText) { return QString::fromUtf8(AText.data(), qsizetype(AText.size())); }

// The printer of a PRINTER_NAME; none when no queue has that name.
std::unique_ptr<QPrinter> SelectPrinter(const std::string& AName) {
  // The rest of the name after the prefix is the output path. The resolution makes one printer
  // pixel one dot of a 203 dpi receipt printer, and full-page mode puts the origin at the paper
  // corner, so the left margin comes only from the geometry.
  if (AName.starts_with(kPdfPrinterPrefix)) {
    auto Printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    Printer->setOutputFileName(ToQString(std::string_view(AName).substr(kPdfPrinterPrefix.size())));
    Printer->setOutputFormat(QPrinter::PdfFormat);
    Printer->setResolution(kPdfDotsPerInch);
    Printer->setFullPage(true);
    return Printer;
  }
  // A null QPrinterInfo means no queue has the name; the caller logs that as a warning instead of
  // throwing.
  const QPrinterInfo Info = QPrinterInfo::printerInfo(ToQString(AName));
  if (Info.isNull()) return nullptr;
  return std::make_unique<QPrinter>(Info, QPrinter::HighResolution);
}

QFont PrintFont(int APointSize) {
  QFont Font(kFontFamily);
  Font.setStyleHint(QFont::Monospace);
  Font.setFixedPitch(true);
  Font.setBold(true);
  Font.setPointSize(APointSize);
  return Font;
}

TFontMeasures Measure(const QFontMetrics& AMetrics) {
  // Metrics built against the printer give printer pixels. The height becomes the line height, and
  // the advances of "O" and of a blank feed the margin and the blank width.
  return {AMetrics.height(), AMetrics.horizontalAdvance(QStringLiteral("O")), AMetrics.horizontalAdvance(QChar(' '))};
}

// A PDF page just large enough for the receipt, with the left margin on the right as well.
void FitPdfPage(QPrinter& APrinter, const TPlacedReceipt& AReceipt, const TReceiptGeometry& AGeometry,
                const QFontMetrics& AMetrics, int APrintWidth, int AQrSide) {
  // Starts at the right end of APrintWidth blanks and widens for any line or code reaching
  // further, so a line longer than the print width still fits on the page. Example: margin 12 and
  // 25 blanks of 10 give 262.
  int Right = AGeometry.LeftMargin + AGeometry.BlankWidth * APrintWidth;
  for (const TPlacedItem& Placed : AReceipt.Items)
    Right = std::max(
        Right,
        Placed.X + (Placed.Item.Kind == pkQrCode ? AQrSide : AMetrics.horizontalAdvance(ToQString(Placed.Item.Text))));
  // Page sizes are in points, 72 to an inch. At 203 dpi, a Right of 262 plus the margin of 12 is
  // 274 pixels, 97.18 points, rounded up to 98. The height adds one line step below Bottom.
  const double PointsPerPixel = 72.0 / APrinter.resolution();
  const QSizeF Size(std::ceil((Right + AGeometry.LeftMargin) * PointsPerPixel),
                    std::ceil((AReceipt.Bottom + AGeometry.LineStep) * PointsPerPixel));
  // ExactMatch keeps the custom size instead of snapping it to a standard paper size.
  APrinter.setPageSize(QPageSize(Size, QPageSize::Point, QString(), QPageSize::ExactMatch));
  APrinter.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
}

// One filled path for all dark modules, so that no seam shows between neighbouring modules.
void DrawQrCode(QPainter& APainter, const TQrSymbol& ASymbol, int AX, int AY) {
  // Dark modules that follow each other in a row merge into one rectangle. A run from column 3
  // through 6 becomes one rectangle at AX + 15 that is 20 pixels wide.
  QPainterPath Dark;
  for (int Row = 0; Row < ASymbol.Side(); ++Row)
    for (int Column = 0; Column < ASymbol.Side();) {
      if (!ASymbol.IsDark(Row, Column)) {
        ++Column;
        continue;
      }
      const int Start = Column;
      while (Column < ASymbol.Side() && ASymbol.IsDark(Row, Column)) ++Column;
      Dark.addRect(AX + Start * kQrModulePixels, AY + Row * kQrModulePixels, (Column - Start) * kQrModulePixels,
                   kQrModulePixels);
    }
  APainter.fillPath(Dark, Qt::black);
}

void PrintReceipt(QPrinter& APrinter, const std::string& AName, TSettings& ASettings, const std::string& AText,
                  const std::string& AQrData) {
  // Metrics are taken on the printer so that they share its pixel units with PlaceReceipt.
  const QFont Font = PrintFont(ASettings.SizeFont());
  const QFontMetrics Metrics(Font, &APrinter);
  const TReceiptGeometry Geometry = ReceiptGeometry(Measure(Metrics), ASettings.IndentFont());
  const int PrintWidth = ASettings.PrintWidth();
  // QR places are looked for only when there is QR data. The symbol is built only when the layout
  // holds such a place, and every place draws that same symbol.
  const std::vector<TPrintItem> Items = LayoutReceipt(AText, !AQrData.empty(), PrintWidth);
  std::optional<TQrSymbol> Symbol;
  if (std::ranges::any_of(Items, [](const TPrintItem& AItem) { return AItem.Kind == pkQrCode; }))
    Symbol.emplace(AQrData);
  // With no symbol the side is 0, and the layout then has no QR item to place.
  const int QrSide = Symbol ? Symbol->Side() * kQrModulePixels : 0;
  const TPlacedReceipt Receipt = PlaceReceipt(Items, Geometry, PrintWidth, QrSide);
  // The page is fitted before painting begins, so the first page already has the receipt's size.
  if (APrinter.outputFormat() == QPrinter::PdfFormat)
    FitPdfPage(APrinter, Receipt, Geometry, Metrics, PrintWidth, QrSide);

  QPainter Painter;
  // begin fails, for example, when the PDF file cannot be created. The message carries the printer
  // name, and Print logs it.
  if (!Painter.begin(&APrinter)) throw std::runtime_error("принтер \"" + AName + "\" не почав друк");
  Painter.setFont(Font);
  Painter.setPen(Qt::black);
  for (const TPlacedItem& Placed : Receipt.Items) {
    if (Placed.Item.Kind == pkQrCode)
      DrawQrCode(Painter, *Symbol, Placed.X, Placed.Y);
    else
      Painter.drawText(QPoint(Placed.X, Placed.Y + Metrics.ascent()), ToQString(Placed.Item.Text));
  }
  if (!Painter.end()) throw std::runtime_error("принтер \"" + AName + "\" не завершив друк");
}

}  // namespace

TReceiptPrinter::TReceiptPrinter(TSettings& ASettings) : FSettings(ASettings) {
  // The first question about printers loads the printer support plugin.
  QPrinterInfo::defaultPrinterName();
}

void TReceiptPrinter::Print(const std::string& AText, const std::string& AQrData) {
  // One lock covers the whole print, settings reads included, so calls from several threads print
  // one after another.
  std::lock_guard Guard(FLock);
  try {
    // Read at each print, so a changed name applies to the next receipt.
    const std::string Name = FSettings.PrinterName();
    // Returns before any log entry, so "no printer" prints and logs nothing.
    if (Name == kNoPrinter) return;
    common::Log("", "Друк (" + Name + ")", common::tmTrace);
    // Without a QGuiApplication, fonts and printers are unavailable. This throw lands in the catch
    // below and becomes a warning.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
      throw std::runtime_error("друк неможливий без QGuiApplication");
    const std::unique_ptr<QPrinter> Printer = SelectPrinter(Name);
    // A missing printer gets its own warning and does not throw.
    if (!Printer) {
      common::Log("", "Помилка пошуку принтера з іменем \"" + Name + "\"", common::tmWarning);
      return;
    }
    PrintReceipt(*Printer, Name, FSettings, AText, AQrData);
  } catch (const std::exception& AError) {
    common::Log("", std::string("Не вдалося надрукувати чек ") + AError.what(), common::tmWarning);
  }
}

}  // namespace quedrin
