#pragma once
// What the engine leaves to the connector side: the figures of its status answers, the shift
// checks, the reports, service input and output, the sale and the copy of the last receipt.
// The engine builds and sends every frame the till receives; an operation tells it how it ended
// and the engine answers accordingly.
//
// Contract of every implementation:
// - Every call runs on the engine's reader thread while the till waits for the answers to one
//   command, so calls never overlap. Within one call the connector's X report ("shift/xReport") is
//   asked for at most once and reused for every value the call reads; the next call asks again.
// - Expected refusals (the connector's answer other than 200, the shift-age and cash checks, bad
//   data of service input and output) are values, TOutcome. Failures without an answer (no
//   connection, time-out) and malformed data (non-digits where a record layout holds digits, an
//   unknown tax letter) raise: the engine logs "ReadComm: " + message, answers "READY" and skips
//   whatever it would have done after the call (after a payment the receipt stays open with the
//   payment as its last record, and further items are refused until CANC).
// - Every connector call runs inside AEngine.KeepAliveDuring(bkConnector, ...) and every printing
//   inside AEngine.KeepAliveDuring(bkPrinting, ...), so the till hears that the printer still works.
//   Receipt texts the connector returns ("text_print", base64) go to AEngine.ViewCheck before they
//   are printed; the implementation's log lines go to AEngine.WriteTrace.
// - The cached shift figures (sales and returns totals, last local check number, shift start) are
//   the implementation's; they start unknown, so every engine gets a backend of its own.
// - Sending off (the window's option to work without the connector): the figures are the neutral
//   values stated below and operations succeed without calling the connector.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ConstU.h"

namespace quedrin {

// The engine's side of an operation.
enum class TBusyKind {
  bkConnector,  // keep-alive frame "WRK"
  bkPrinting,   // keep-alive frame "PRN"
};

class IEngineHooks {
public:
  // Runs AWork while a keep-alive frame of AKind goes to the till about every 540 ms (for at most
  // 81 s); the frames stop before this returns, also when AWork raises (the exception passes on).
  virtual void KeepAliveDuring(TBusyKind AKind, const std::function<void()>& AWork) = 0;
  // Adds a receipt text (base64, as the connector returns it) to the window's receipt view, only
  // while tracing is on. Raises common::EConvertError for text that is not base64.
  virtual void ViewCheck(std::string_view ABase64) = 0;
  // One line of the trace log, only while tracing is on; level tmTrace lines are never written.
  virtual void WriteTrace(std::string_view AText, common::TTypeMessage ALevel) = 0;

protected:
  ~IEngineHooks() = default;
};

// How an operation ended, and so what the till is told besides the operation's own answer.
enum class TOutcome {
  ocDone,             // success
  ocBadData,          // "SOFTPARAM"
  ocShiftTooOld,      // "SOFTNREP", then "SOFT24HOUR": the shift has been open for 24 hours or more
  ocNotEnoughCash,    // "SOFTNEED"
  ocConnectorFailed,  // "QUEDRIN": the connector answered other than 200 (the answer is logged)
  ocOutOfOrder,       // "SOFTPROTOC"
};

struct TLastCheckNumber {
  std::int64_t FNumber = 0;  // 0 when the connector did not give one
  bool FConnectorFailed = false;
};

// Amounts in hryvnias as the connector writes numbers ("1234.5"); empty when not known.
struct TShiftTotals {
  std::string FSales;
  std::string FReturns;
};
struct TCashFigures {
  std::string FServiceInput;
  std::string FServiceOutput;
  std::string FCashInBox;
};

enum class TReportKind {
  rkX,       // ZREP: "shift/xReport"
  rkZ,       // NREP: "shift" with "action_type" "Z_REPORT" (the shift start becomes unknown)
  rkPeriod,  // IREP, FIRP: "shift/zReport/period" with "from" and "to"
};

struct TSaleResult {
  TOutcome FOutcome = TOutcome::ocDone;
  // With ocDone: the local number the check got (the new LAST_NUM_CHECK) and its total in kopecks
  // (the payment record's total of the sale or the return, truncated to kopecks, without the cash
  // rounding).
  std::int64_t FCheckNumber = 0;
  std::int64_t FTotalKopecks = 0;
};

class IFiscalBackend {
public:
  virtual ~IFiscalBackend() = default;

  // --- figures of the status answers (CONF, GLCN, CFIS, CCAS) ---

  // The last local check number without its receipt text: the cached one, else the connector's
  // "shift/lastCheck" (which fills the cache); with sending off the LAST_NUM_CHECK setting.
  // FConnectorFailed: the connector refused (logged "Report (error): " + answer); the engine then
  // sends "QUEDRIN" before its answer.
  virtual TLastCheckNumber LastCheckNumber(IEngineHooks& AEngine) = 0;
  // True once the shift start is known (read by the shift-age check, forgotten by the Z report).
  virtual bool ShiftStartKnown() = 0;
  // True only when the shift start is not known and the X report's "shift_state" reads "false".
  virtual bool ShiftClosed(IEngineHooks& AEngine) = 0;
  // The cached totals, else the X report's "sum" of "real" and of "ret" (which fill the cache).
  virtual TShiftTotals ShiftTotals(IEngineHooks& AEngine) = 0;
  // The X report's "service_input", "service_output" and "cash_in_box", all from one X report;
  // "0" each with sending off.
  virtual TCashFigures CashFigures(IEngineHooks& AEngine) = 0;

  // --- checks and operations ---

  // PREP: false when the shift has been open for 24 hours or more (true with sending off, and
  // while the shift start stays unknown).
  virtual bool CheckShiftAge(IEngineHooks& AEngine) = 0;
  // CAIO with its data as received: "I" (input) or another letter (output), then the amount in
  // kopecks, 10 digits. ocDone, ocBadData (10 characters or fewer), ocShiftTooOld,
  // ocNotEnoughCash (output beyond the cash in the box), ocConnectorFailed. The engine forgets the
  // cached figures (ResetCache) after every outcome but ocDone.
  virtual TOutcome RunCashInOut(IEngineHooks& AEngine, std::string_view AData) = 0;
  // ZREP, NREP, IREP, FIRP. AFrom and ATo: dates "dd.mm.yyyy" of rkPeriod, else empty. The
  // connector's receipt text is shown and printed. ocDone or ocConnectorFailed.
  virtual TOutcome RunReport(IEngineHooks& AEngine, TReportKind AKind, std::string_view AFrom, std::string_view ATo) = 0;
  // COMP, comp: registers the sale or return of ARecords (item records, then the payment record
  // last, as the till sent them: code page 866, each beginning with its 4-letter command and
  // possibly ending with "#*" + tag code + "*#"). ACommand: "COMP" or "comp"; AFooter: the TEXT
  // lines joined by backslash and "n" (UTF-8); ACashRounding: SZKR's flag. ocDone (with the check
  // number and total), ocOutOfOrder (the last record does not begin with ACommand),
  // ocNotEnoughCash (a cash return beyond the cash in the box), ocConnectorFailed.
  virtual TSaleResult RegisterSale(IEngineHooks& AEngine, const std::vector<std::string>& ARecords,
                                   std::string_view ACommand, std::string_view AFooter, bool ACashRounding) = 0;
  // COPY: shows and prints the last receipt again when the connector has one; nothing to report.
  virtual void PrintLastCheck(IEngineHooks& AEngine) = 0;
  // Forgets the sales and returns totals and the last local check number; the shift start stays.
  virtual void ResetCache() = 0;
};

}  // namespace quedrin
