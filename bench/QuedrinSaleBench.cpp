// A 50-item sale from the till's first frame to the printed receipt: the till (till-sim's protocol
// side) on one end of a pseudo-terminal, the printer engine with Quedrin's backend on the other,
// the real rivonex program with the fiscal sandbox as its cloud, and the receipt printed into a PDF.
// Where the time goes:
//   - the serial line: the frames of PREP and the 50 FISC items with their answers (the engine
//     records the items, nothing else is called), and the bytes a real line would carry at the
//     printer's 115 200 bit/s (8E2: 12 bits a byte), which a pseudo-terminal does not take;
//   - Rivonex: the COMP exchange (the sale registered) less the printing within it;
//   - printing: the receipt's print job, timed around the printer.
//   build/default/bench/quedrin_sale_bench [sales]
#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/CodePage.h"
#include "connector/app/tests/RivonexUnderTest.h"
#include "emulator/engine/Frame.h"
#include "emulator/engine/TEmCom.h"
#include "emulator/engine/tests/EngineFakes.h"
#include "emulator/printing/TReceiptPrinter.h"
#include "emulator/translation/RecordFields.h"
#include "emulator/translation/TConnectorBackend.h"
#include "emulator/translation/TSettingsForEngine.h"
#include "emulator/translation/tests/Records.h"
#include "platform/serial/tests/PtyPair.h"
#include "tools/till-sim/TillClient.h"

using namespace quedrin;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

namespace {

constexpr int kItems = 50;
constexpr double kLineBytesPerSecond = 115200.0 / 12;

// The printer, timed.
class TTimedPrinter final : public IReceiptPrinter {
public:
  explicit TTimedPrinter(IReceiptPrinter& APrinter) : FPrinter(APrinter) {}
  void Print(const std::string& AText, const std::string& AQrData) override {
    const auto Start = Clock::now();
    FPrinter.Print(AText, AQrData);
    FLast = Clock::now() - Start;
  }
  Ms Last() const { return FLast; }

private:
  IReceiptPrinter& FPrinter;
  Ms FLast{0};
};

// The bytes of a command's frame and of its answers on the line (CRC mode off).
std::size_t LineBytes(std::string_view ACommand, std::string_view AData, const tillsim::TExchange& AExchange) {
  std::size_t Bytes = BuildFrame(std::string(ACommand) + common::Utf8ToOem(AData), false).size();
  for (const tillsim::TAnswerFrame& Answer : AExchange.FAnswers)
    Bytes += BuildFrame(common::Utf8ToOem(Answer.FText), false).size();
  return Bytes;
}

struct TSale {
  Ms Serial{0};
  std::size_t SerialBytes = 0;
  Ms Rivonex{0};
  Ms Printing{0};
  Ms Total{0};
};

double Median(std::vector<double> AValues) {
  std::sort(AValues.begin(), AValues.end());
  return AValues[AValues.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int Sales = argc > 1 ? std::atoi(argv[1]) : 20;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int QtArgc = 1;
  char Name[] = "quedrin_sale_bench";
  char* QtArgv[] = {Name, nullptr};
  QGuiApplication Application(QtArgc, QtArgv);

  testsupport::TRivonexUnderTest Rivonex;
  testsupport::TTempDir Dir;
  TSettings Settings(Dir.Path());
  Settings.SetServer("http://127.0.0.1:" + std::to_string(Rivonex.Port()) + "/");
  Settings.SetApiToken("bench-token");
  Settings.SetFpNum(4000);
  Settings.SetOpenSessionX(true);
  Settings.SetPrintWidth(32);
  Settings.SetPrinterName("PDF:" + (Dir.Path() / "receipt.pdf").string());
  TSettingsForEngine EngineSettings(Settings);
  TReceiptPrinter Printer(Settings);
  TTimedPrinter Timed(Printer);
  TConnectorBackend Backend(Settings, Timed, {"1.0.0.1", false});
  quedrintest::TFakeView View;
  TPtyPair Line;
  TEmCom Engine(TEngineOptions{Line.Path(), false}, EngineSettings, Backend, View);
  tillsim::TTillClient Till(Line.Master(), std::chrono::seconds(60));
  Till.Send("ZREP");  // opens the shift

  std::vector<std::string> Items;
  for (int Item = 0; Item < kItems; ++Item) {
    quedrintest::TLongItem Record;
    Record.FName1 = "Товар " + std::to_string(Item + 1);
    Record.FCost = Record.FPrice = 1000 + Item;
    Record.FTaxFields[0] = "002000";
    Items.push_back(common::OemToUtf8(RecordData(quedrintest::LongRecord(Record))));
  }
  std::int64_t Total = 0;
  for (int Item = 0; Item < kItems; ++Item) Total += 1000 + Item;
  // Paid by card: a cash total would have to be a multiple of 10 kopecks.
  const std::string Payment =
      common::OemToUtf8(RecordData(quedrintest::FixedPaymentRecord(Total, 0, 0, 0, Total, 0)));

  std::vector<TSale> Done;
  for (int Sale = 0; Sale < Sales; ++Sale) {
    TSale Figures;
    const auto Start = Clock::now();
    Figures.SerialBytes += LineBytes("PREP", "", Till.Send("PREP"));
    for (const std::string& Item : Items) Figures.SerialBytes += LineBytes("FISC", Item, Till.Send("FISC", Item));
    const auto ItemsDone = Clock::now();
    const tillsim::TExchange Answer = Till.Send("COMP", Payment);
    const auto End = Clock::now();
    Figures.SerialBytes += LineBytes("COMP", Payment, Answer);
    const bool Registered = std::ranges::any_of(
        Answer.FAnswers, [](const tillsim::TAnswerFrame& AFrame) { return AFrame.FText.starts_with("COMP"); });
    if (!Answer.FCompleted || !Registered) {
      std::fprintf(stderr, "sale %d was not registered:", Sale + 1);
      for (const tillsim::TAnswerFrame& Frame : Answer.FAnswers) std::fprintf(stderr, " %s", Frame.FText.c_str());
      const std::string Log = Rivonex.LogText();
      std::fprintf(stderr, "\n%s\n", Log.substr(Log.size() > 3000 ? Log.size() - 3000 : 0).c_str());
      return 1;
    }
    Figures.Serial = ItemsDone - Start;
    Figures.Printing = Timed.Last();
    Figures.Rivonex = Ms(End - ItemsDone) - Figures.Printing;
    Figures.Total = End - Start;
    Done.push_back(Figures);
  }

  const auto Column = [&](auto AField) {
    std::vector<double> Values;
    for (const TSale& Sale : Done) Values.push_back(AField(Sale));
    return Median(Values);
  };
  const double Serial = Column([](const TSale& S) { return S.Serial.count(); });
  const double RivonexMs = Column([](const TSale& S) { return S.Rivonex.count(); });
  const double PrintingMs = Column([](const TSale& S) { return S.Printing.count(); });
  const double TotalMs = Column([](const TSale& S) { return S.Total.count(); });
  const double LineMs = Done.front().SerialBytes / kLineBytesPerSecond * 1000;
  std::printf("A %d-item sale, median of %d sales (pseudo-terminal, real rivonex and sandbox, PDF printer):\n", kItems,
              Sales);
  std::printf("  till's first frame to the printed receipt  %8.1f ms\n", TotalMs);
  std::printf("  serial line: PREP and %d FISC frames       %8.1f ms (%zu bytes each sale)\n", kItems, Serial,
              Done.front().SerialBytes);
  std::printf("  Rivonex: the sale registered (COMP)       %8.1f ms\n", RivonexMs);
  std::printf("  printing the receipt                      %8.1f ms\n", PrintingMs);
  std::printf("On a real line at 115200 bit/s (8E2) the same bytes take %.0f ms more: about %.0f ms a sale.\n",
              LineMs, TotalMs + LineMs);
  return 0;
}
