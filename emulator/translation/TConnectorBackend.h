#pragma once
// The printer commands that need the connector, carried out by Rivonex through its local API: the
// figures of the status answers, the shift-age and cash checks, the reports, service input and
// output, sale and return checks and the copy of the last receipt (the contract: FiscalBackend.h).
// Every document registered through Quedrin raises LAST_NUM_CHECK by one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"
#include "emulator/engine/FiscalBackend.h"
#include "emulator/printing/IReceiptPrinter.h"
#include "emulator/settings/TSettings.h"
#include "emulator/translation/CommandScope.h"
#include "emulator/translation/ConnectorClient.h"
#include "emulator/translation/XReport.h"

namespace quedrin {

struct TBackendOptions {
  // The program's version, four dot-separated numbers ("quedrin-ver").
  std::string FVersion;
  // Work without the connector: neutral figures, and operations succeed without calling it.
  bool FSendingOff = false;
};

class TConnectorBackend final : public IFiscalBackend {
 public:
  // ASettings and APrinter must outlive the backend.
  TConnectorBackend(TSettings& ASettings, IReceiptPrinter& APrinter, TBackendOptions AOptions)
      : FSettings(ASettings),
        FPrinter(APrinter),
        FConnector(ASettings, std::move(AOptions.FVersion)),
        FSendingOff(AOptions.FSendingOff) {}

  TLastCheckNumber LastCheckNumber(IEngineHooks& AEngine) override;
  bool ShiftStartKnown() override { return FShiftStart.has_value(); }
  bool ShiftClosed(IEngineHooks& AEngine) override;
  TShiftTotals ShiftTotals(IEngineHooks& AEngine) override;
  TCashFigures CashFigures(IEngineHooks& AEngine) override;
  bool CheckShiftAge(IEngineHooks& AEngine) override;
  TOutcome RunCashInOut(IEngineHooks& AEngine, std::string_view AData) override;
  TOutcome RunReport(IEngineHooks& AEngine, TReportKind AKind, std::string_view AFrom, std::string_view ATo) override;
  TSaleResult RegisterSale(IEngineHooks& AEngine, const std::vector<std::string>& ARecords, std::string_view ACommand,
                           std::string_view AFooter, bool ACashRounding) override;
  void PrintLastCheck(IEngineHooks& AEngine) override;
  void ResetCache() override;

 private:
  struct TLastCheck {
    std::int64_t FNumber = 0;  // 0 when the connector gave none
    std::string FReceipt;      // base64, empty when none
    bool FConnectorFailed = false;
  };

  TCommandScope ScopeFor(IEngineHooks& AEngine) { return TCommandScope(AEngine, FConnector, FPrinter); }
  TXReport XReportFor(TCommandScope& AScope) { return TXReport(AScope, FSettings, FSendingOff); }
  // The cached number unless the receipt is wanted too, else the connector's "shift/lastCheck".
  TLastCheck QueryLastCheck(TCommandScope& AScope, bool AWithReceipt);
  // Fewer than 24 whole hours since the shift start, which the X report gives once.
  bool ShiftAgeAllows(TCommandScope& AScope, TXReport& AReport);
  bool CashInBoxCovers(TXReport& AReport, std::int64_t AKopecks);
  // A shift total: the cached one, else the X report's (which fills the cache).
  std::string Total(std::optional<double>& ACached, TXReport& AReport, std::string_view AGroup);
  // Opens the shift for the X report when the connector's X report says it is closed.
  void OpenShiftFirst(TCommandScope& AScope, common::TJsonValue& ARequest);
  // The connector's answer; with sending off a success without a call.
  TConnectorAnswer PostUnlessOff(TCommandScope& AScope, std::string_view APath, const common::TJsonValue& ARequest);
  // A document registered: LAST_NUM_CHECK + 1, saved and cached as the last local number.
  std::int64_t CountDocument();

  TSettings& FSettings;
  IReceiptPrinter& FPrinter;
  TConnectorClient FConnector;
  const bool FSendingOff;
  // The cached shift figures, unknown while empty.
  std::optional<common::TDateTime> FShiftStart;
  std::optional<std::int64_t> FLocalNumber;
  std::optional<double> FSalesTotal;
  std::optional<double> FReturnsTotal;
};

}  // namespace quedrin
