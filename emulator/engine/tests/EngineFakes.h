#pragma once
// Recording stand-ins for what the engine leaves to others: the connector side, the settings and
// the window's receipt view. The canned answers are set by the test before the till sends the
// command that reads them; what the engine handed over is recorded under a lock, since the engine
// calls from its reader thread.

#include <array>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "emulator/engine/EngineSettings.h"
#include "emulator/engine/FiscalBackend.h"
#include "emulator/engine/ReceiptView.h"

namespace quedrintest {

using namespace quedrin;

class TFakeSettings final : public IEngineSettings {
public:
  std::int64_t FFiscalNumber = 4000123456;
  int FArticleMode = 2;
  std::array<std::string, 7> FPercents;  // groups 1-7, empty: the built-in rates

  std::int64_t FiscalNumber() override { return FFiscalNumber; }
  int ArticleMode() override { return FArticleMode; }
  std::string TaxPercent(int AGroup) override { return FPercents.at(static_cast<std::size_t>(AGroup - 1)); }
};

class TFakeView final : public IReceiptView {
public:
  void AddReceipt(const std::string& AText) override {
    std::lock_guard Guard(FLock);
    FReceipts.push_back(AText);
  }
  std::vector<std::string> Receipts() const {
    std::lock_guard Guard(FLock);
    return FReceipts;
  }

private:
  mutable std::mutex FLock;
  std::vector<std::string> FReceipts;
};

// One registered sale as the engine handed it over.
struct TSaleCall {
  std::vector<std::string> FRecords;
  std::string FCommand;
  std::string FFooter;
  bool FCashRounding = false;
};

class TFakeBackend final : public IFiscalBackend {
public:
  // Canned answers.
  TLastCheckNumber FLastCheck{42, false};
  bool FShiftStartKnown = false;
  bool FShiftClosed = true;
  TShiftTotals FTotals{"1234.56", "7.5"};
  TCashFigures FCash{"100", "25.5", "874.5"};
  bool FShiftAgeOk = true;
  TOutcome FCashInOut = TOutcome::ocDone;
  TOutcome FReport = TOutcome::ocDone;
  TSaleResult FSale{TOutcome::ocDone, 43, 2550};
  // Runs inside every operation (not the figures), with the engine's hooks: keep-alive frames,
  // receipt texts, log lines, or an exception.
  std::function<void(IEngineHooks&)> FDuringOperation;

  // What the engine asked for, in order: "LastCheckNumber", "RunReport(rkPeriod, 01.02.2025, 28.02.2025)", ...
  std::vector<std::string> Calls() const {
    std::lock_guard Guard(FLock);
    return FCalls;
  }
  std::vector<TSaleCall> Sales() const {
    std::lock_guard Guard(FLock);
    return FSales;
  }

  TLastCheckNumber LastCheckNumber(IEngineHooks&) override {
    Record("LastCheckNumber");
    return FLastCheck;
  }
  bool ShiftStartKnown() override {
    Record("ShiftStartKnown");
    return FShiftStartKnown;
  }
  bool ShiftClosed(IEngineHooks&) override {
    Record("ShiftClosed");
    return FShiftClosed;
  }
  TShiftTotals ShiftTotals(IEngineHooks&) override {
    Record("ShiftTotals");
    return FTotals;
  }
  TCashFigures CashFigures(IEngineHooks&) override {
    Record("CashFigures");
    return FCash;
  }
  bool CheckShiftAge(IEngineHooks& AEngine) override {
    Operation(AEngine, "CheckShiftAge");
    return FShiftAgeOk;
  }
  TOutcome RunCashInOut(IEngineHooks& AEngine, std::string_view AData) override {
    Operation(AEngine, "RunCashInOut(" + std::string(AData) + ")");
    return FCashInOut;
  }
  TOutcome RunReport(IEngineHooks& AEngine, TReportKind AKind, std::string_view AFrom, std::string_view ATo) override {
    static constexpr const char* kKinds[] = {"rkX", "rkZ", "rkPeriod"};
    Operation(AEngine, std::string("RunReport(") + kKinds[static_cast<int>(AKind)] + ", " + std::string(AFrom) + ", " +
                           std::string(ATo) + ")");
    return FReport;
  }
  TSaleResult RegisterSale(IEngineHooks& AEngine, const std::vector<std::string>& ARecords, std::string_view ACommand,
                           std::string_view AFooter, bool ACashRounding) override {
    {
      std::lock_guard Guard(FLock);
      FSales.push_back(TSaleCall{ARecords, std::string(ACommand), std::string(AFooter), ACashRounding});
    }
    Operation(AEngine, "RegisterSale(" + std::string(ACommand) + ")");
    return FSale;
  }
  void PrintLastCheck(IEngineHooks& AEngine) override { Operation(AEngine, "PrintLastCheck"); }
  void ResetCache() override { Record("ResetCache"); }

private:
  void Record(std::string ACall) {
    std::lock_guard Guard(FLock);
    FCalls.push_back(std::move(ACall));
  }
  void Operation(IEngineHooks& AEngine, std::string ACall) {
    Record(std::move(ACall));
    if (FDuringOperation) FDuringOperation(AEngine);
  }

  mutable std::mutex FLock;
  std::vector<std::string> FCalls;
  std::vector<TSaleCall> FSales;
};

}  // namespace quedrintest
