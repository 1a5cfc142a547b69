/*
 * Runs the till's commands. HandleFrame splits a received frame, traces it and answers WAIT. It
 * then looks the name up in kCommands and runs that handler, adding DONE when the handler returns
 * true and READY in every case. Handlers build their answers with the Answers functions and send
 * them through Send. Fiscal work goes to FBackend and receipt building to FReceipt. RefusalFrames
 * turns each failed outcome into a fixed set of frames. The backend cache is reset after a Z
 * report and after a failed sale or cash movement. FLastCommand keeps the last non-query command
 * that succeeded, for the status answer.
 */
#include "emulator/engine/Commands.h"

#include <array>
#include <cctype>
#include <vector>

#include "common/CodePage.h"
#include "common/ProcessContext.h"
#include "emulator/engine/Answers.h"

namespace quedrin {

namespace {

using common::tmError;
using common::tmInfo;

// Characters AFrom (1-based) to AFrom + ACount - 1 of AText, as far as it reaches.
std::string_view Slice(std::string_view AText, std::size_t AFrom, std::size_t ACount) {
  // A start past the end gives an empty view, and substr shortens ACount to what is left, so
  // Slice("abcdefgh", 5, 9) is "efgh".
  return AFrom > AText.size() ? std::string_view() : AText.substr(AFrom - 1, ACount);
}

// "yyyymmdd" as "dd.mm.yyyy".
std::string PeopleDate(std::string_view ADate) {
  // A short or empty text leaves parts empty; an empty text gives "..".
  return std::string(Slice(ADate, 7, 2)) + "." + std::string(Slice(ADate, 5, 2)) + "." + std::string(Slice(ADate, 1, 4));
}

// Queries do not become the last command that the status answer reports.
bool IsQuery(std::string_view AName) {
  std::string Lower(AName);
  // The comparison ignores case, so both "CONF" and "CONf" count as queries.
  for (char& C : Lower) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return Lower == "conf" || Lower == "csin" || Lower == "sync" || Lower == "getd";
}

// ocShiftTooOld sends two frames; ocDone sends none, so SendRefusal with it writes nothing and
// returns true.
std::vector<std::string_view> RefusalFrames(TOutcome AOutcome) {
  switch (AOutcome) {
    case TOutcome::ocDone: return {};
    case TOutcome::ocBadData: return {"SOFTPARAM"};
    case TOutcome::ocShiftTooOld: return {"SOFTNREP", "SOFT24HOUR"};
    case TOutcome::ocNotEnoughCash: return {"SOFTNEED"};
    case TOutcome::ocConnectorFailed: return {"QUEDRIN"};
    case TOutcome::ocOutOfOrder: return {"SOFTPROTOC"};
  }
  // Reached only for a value outside the listed enumerators.
  return {};
}

}  // namespace

// Names must match exactly, case included, so "COMP" and "comp" each need a row. The first
// matching row wins, and a name not listed runs Nothing and succeeds.
const TCommandProcessor::TCommandRow TCommandProcessor::kCommands[] = {
    {"CONF", &TCommandProcessor::Status},
    {"CONf", &TCommandProcessor::Status},
    {"GETD", &TCommandProcessor::Date},
    {"GLCN", &TCommandProcessor::Registration},
    {"CFIS", &TCommandProcessor::Totals},
    {"MDMD", &TCommandProcessor::Modem},
    {"NALG", &TCommandProcessor::Unsupported},
    {"PRON", &TCommandProcessor::Unsupported},
    {"pset", &TCommandProcessor::PrinterSetup},
    {"CSIN", &TCommandProcessor::CrcSwitch},
    {"SYNC", &TCommandProcessor::Sync},
    {"CAIO", &TCommandProcessor::CashInOut},
    {"COPY", &TCommandProcessor::CopyLastCheck},
    {"NULL", &TCommandProcessor::Nothing},
    {"ARTD", &TCommandProcessor::ArticleProgramming},
    {"ZREP", &TCommandProcessor::XReport},
    {"NREP", &TCommandProcessor::ZReport},
    {"IREP", &TCommandProcessor::PeriodReport},
    {"FIRP", &TCommandProcessor::PeriodReport},
    {"CTXT", &TCommandProcessor::ClearFooter},
    {"TEXT", &TCommandProcessor::FooterLine},
    {"PREP", &TCommandProcessor::OpenReceipt},
    {"CANC", &TCommandProcessor::CancelReceipt},
    {"TGCD", &TCommandProcessor::TagCode},
    {"FISC", &TCommandProcessor::Item},
    {"BFIS", &TCommandProcessor::Item},
    {"FICD", &TCommandProcessor::Item},
    {"BFCD", &TCommandProcessor::Item},
    {"COMP", &TCommandProcessor::Payment},
    {"comp", &TCommandProcessor::Payment},
    {"SZKR", &TCommandProcessor::CashRounding},
    {"CNAL", &TCommandProcessor::TaxTable},
    {"CCAS", &TCommandProcessor::Cash},
};

void TCommandProcessor::HandleFrame(std::string_view AFrame) {
  if (std::optional<TCommandFrame> Command = SplitFrame(AFrame)) {
    // The name is converted to UTF-8 before the lookup in Run, as the table's names are compared
    // as UTF-8 text.
    Command->FName = common::OemToUtf8(Command->FName);
    FHooks.WriteTrace("Команда: " + Command->FName + ", Дані: " +
                          (Command->FData.empty() ? std::string("<відсутні>") : common::OemToUtf8(Command->FData)),
                      tmInfo);
    Send("WAIT");
    if (Run(*Command)) {
      // Only a handler that returned true updates FLastCommand, and only for non-queries.
      if (!IsQuery(Command->FName)) FLastCommand = Command->FName;
      Send("DONE");
    }
  } else {
    FHooks.WriteTrace("Некоректні дані: " + common::OemToUtf8(AFrame), tmError);
    // A frame that cannot be split gets SOFTPARAM with no WAIT before it, then READY.
    Send("SOFTPARAM");
  }
  Send("READY");
}

void TCommandProcessor::HandleLinkCheck(bool APaired) {
  // A link check always turns CRC mode off, just as CSIN does with data other than "1".
  FSender.SetCrcMode(false);
  FHooks.WriteTrace("Descript: Перевірка зв'язку (55)", tmInfo);
  // READY is sent only for a paired check.
  if (APaired) Send("READY");
}

void TCommandProcessor::HandleFailure(std::string_view AMessage) {
  FHooks.WriteTrace("ReadComm: " + std::string(AMessage), tmError);
  Send("READY");
}

bool TCommandProcessor::Run(const TCommandFrame& ACommand) {
  for (const TCommandRow& Row : kCommands)
    if (Row.FName == ACommand.FName) return (this->*Row.FHandler)(ACommand);
  return Nothing(ACommand);
}

bool TCommandProcessor::SendRefusal(TOutcome AOutcome) {
  bool Written = true;
  // Send is evaluated first, so every frame is sent even after one fails; the result is true only
  // if all were written.
  for (std::string_view Frame : RefusalFrames(AOutcome)) Written = Send(Frame) && Written;
  return Written;
}

bool TCommandProcessor::Refuse(TOutcome AOutcome) {
  SendRefusal(AOutcome);
  return false;
}

std::int64_t TCommandProcessor::LastCheckNumber() {
  const TLastCheckNumber Last = FBackend.LastCheckNumber(FHooks);
  // On a connector failure the QUEDRIN frame is sent, yet the caller still goes on and answers
  // with whatever number came back.
  if (Last.FConnectorFailed) SendRefusal(TOutcome::ocConnectorFailed);
  return Last.FNumber;
}

bool TCommandProcessor::Report(TReportKind AKind, std::string_view AFrom, std::string_view ATo) {
  const TOutcome Outcome = FBackend.RunReport(FHooks, AKind, AFrom, ATo);
  // Done returns true; any other outcome sends its refusal frames and returns false.
  return Outcome == TOutcome::ocDone || Refuse(Outcome);
}

bool TCommandProcessor::Status(const TCommandFrame& ACommand) {
  // The number is fetched before the answer is built, so a refusal frame, if any, comes before the
  // status answer.
  const std::int64_t LastNumber = LastCheckNumber();
  TStatusFigures Figures;
  Figures.FCommand = ACommand.FName;
  Figures.FFiscalNumber = FSettings.FiscalNumber();
  Figures.FShiftStartKnown = FBackend.ShiftStartKnown();
  Figures.FLastCheckNumber = LastNumber;
  Figures.FLastCommand = FLastCommand;
  return Send(StatusAnswer(Figures, common::Now()));
}

bool TCommandProcessor::Date(const TCommandFrame&) { return Send(DateAnswer(common::Now())); }

bool TCommandProcessor::Registration(const TCommandFrame&) {
  const std::int64_t LastNumber = LastCheckNumber();
  const int ArticleMode = FSettings.ArticleMode();
  return Send(RegistrationAnswer(LastNumber, ArticleMode, FBackend.ShiftClosed(FHooks)));
}

bool TCommandProcessor::Totals(const TCommandFrame&) {
  const TShiftTotals Shift = FBackend.ShiftTotals(FHooks);
  return Send(TotalsAnswer(KopecksOf(Shift.FSales), KopecksOf(Shift.FReturns)));
}

bool TCommandProcessor::Modem(const TCommandFrame& ACommand) {
  // MDMD whose data does not start with "27" succeeds with no answer frame.
  return !ACommand.FData.starts_with("27") || Send(ModemAnswer(common::Now()));
}

// Returning false with no frame means the till gets only WAIT and READY.
bool TCommandProcessor::Unsupported(const TCommandFrame&) { return false; }

bool TCommandProcessor::PrinterSetup(const TCommandFrame&) { return Send("pset010000"); }

bool TCommandProcessor::CrcSwitch(const TCommandFrame& ACommand) {
  FSender.SetCrcMode(ACommand.FData == "1");
  return true;
}

// Echoes the received data back after "SYNC".
bool TCommandProcessor::Sync(const TCommandFrame& ACommand) { return Send("SYNC" + common::OemToUtf8(ACommand.FData)); }

bool TCommandProcessor::CashInOut(const TCommandFrame& ACommand) {
  const TOutcome Outcome = FBackend.RunCashInOut(FHooks, ACommand.FData);
  if (Outcome == TOutcome::ocDone) return true;
  const bool Written = SendRefusal(Outcome);
  // For bad data and connector failure, the single refusal frame is traced either as sent or as
  // failed to send.
  if (Outcome == TOutcome::ocBadData || Outcome == TOutcome::ocConnectorFailed) {
    const std::string Answer(RefusalFrames(Outcome).front());
    if (Written)
      FHooks.WriteTrace("Відповідь: " + Answer, common::tmDebug);
    else
      FHooks.WriteTrace("Помилка для " + Answer, tmError);
  }
  // Every failed cash movement resets the cache, whatever the outcome.
  FBackend.ResetCache();
  return false;
}

bool TCommandProcessor::CopyLastCheck(const TCommandFrame&) {
  FBackend.PrintLastCheck(FHooks);
  return true;
}

bool TCommandProcessor::Nothing(const TCommandFrame&) { return true; }

bool TCommandProcessor::ArticleProgramming(const TCommandFrame&) {
  Send("SOFTBADART");
  return false;
}

bool TCommandProcessor::XReport(const TCommandFrame&) { return Report(TReportKind::rkX); }

bool TCommandProcessor::ZReport(const TCommandFrame&) {
  const bool Done = Report(TReportKind::rkZ);
  // The cache is reset whether the report succeeded or not.
  FBackend.ResetCache();
  return Done;
}

bool TCommandProcessor::PeriodReport(const TCommandFrame& ACommand) {
  // The data holds two 8-character dates, the start at positions 1-8 and the end at 9-16, each
  // turned into dd.mm.yyyy; missing characters leave parts empty.
  return Report(TReportKind::rkPeriod, PeopleDate(Slice(ACommand.FData, 1, 8)), PeopleDate(Slice(ACommand.FData, 9, 8)));
}

bool TCommandProcessor::ClearFooter(const TCommandFrame&) {
  FReceipt.ClearFooter();
  return true;
}

bool TCommandProcessor::FooterLine(const TCommandFrame& ACommand) {
  // The footer text is up to 43 characters starting at position 4; the first three characters are
  // skipped.
  FReceipt.AddFooterLine(common::OemToUtf8(Slice(ACommand.FData, 4, 43)));
  return true;
}

bool TCommandProcessor::OpenReceipt(const TCommandFrame&) {
  // BeginOpening is checked before the shift age, so an out-of-order PREP is refused without
  // asking the backend.
  if (!FReceipt.BeginOpening()) return Refuse(TOutcome::ocOutOfOrder);
  if (!FBackend.CheckShiftAge(FHooks)) return Refuse(TOutcome::ocShiftTooOld);
  FReceipt.Open();
  return true;
}

bool TCommandProcessor::CancelReceipt(const TCommandFrame&) {
  FReceipt.Discard();
  return true;
}

bool TCommandProcessor::TagCode(const TCommandFrame& ACommand) {
  FReceipt.SetTagCode(ACommand.FData);
  return true;
}

bool TCommandProcessor::Item(const TCommandFrame& ACommand) {
  if (!FReceipt.AddItem(ACommand.FName, ACommand.FData)) return Refuse(TOutcome::ocOutOfOrder);
  // Every accepted item is answered with this same fixed frame.
  return Send("FISC0000000000");
}

bool TCommandProcessor::Payment(const TCommandFrame& ACommand) {
  // The payment is added to FReceipt first; the whole receipt, with its footer and rounding
  // choice, then goes to RegisterSale.
  if (!FReceipt.AddPayment(ACommand.FName, ACommand.FData)) return Refuse(TOutcome::ocOutOfOrder);
  const TSaleResult Sale =
      FBackend.RegisterSale(FHooks, FReceipt.Records(), ACommand.FName, FReceipt.Footer(), FReceipt.CashRounding());
  const bool Done = Sale.FOutcome == TOutcome::ocDone ? Send(SaleAnswer(Sale.FCheckNumber, Sale.FTotalKopecks))
                                                      : Refuse(Sale.FOutcome);
  // The receipt is discarded whether the sale succeeded or not, so the next receipt starts empty.
  FReceipt.Discard();
  if (!Done) FBackend.ResetCache();
  return Done;
}

bool TCommandProcessor::CashRounding(const TCommandFrame& ACommand) {
  // A first data character of '1' turns rounding on and any other turns it off; empty data leaves
  // it unchanged.
  if (!ACommand.FData.empty()) FReceipt.SetCashRounding(ACommand.FData.front() == '1');
  return true;
}

bool TCommandProcessor::TaxTable(const TCommandFrame& ACommand) {
  // CNAL with any data answers the tax names; without data it answers the rates from the settings.
  if (!ACommand.FData.empty()) return Send(TaxNamesAnswer());
  std::array<std::string, 7> Percents;
  // Settings groups are numbered from 1, while the array starts at 0.
  for (std::size_t Group = 0; Group < Percents.size(); ++Group) Percents[Group] = FSettings.TaxPercent(int(Group) + 1);
  return Send(TaxRatesAnswer(Percents, common::Now()));
}

bool TCommandProcessor::Cash(const TCommandFrame&) {
  const TCashFigures Figures = FBackend.CashFigures(FHooks);
  // Each figure is a hryvnia text converted to whole kopecks before it is padded into the answer.
  return Send(CashAnswer(KopecksOf(Figures.FServiceInput), KopecksOf(Figures.FServiceOutput), KopecksOf(Figures.FCashInBox)));
}

}  // namespace quedrin
