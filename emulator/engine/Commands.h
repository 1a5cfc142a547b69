#pragma once
// The printer's side of the conversation: what it answers to a received frame or link check, and
// the state of the connection (the receipt being built, the last command that succeeded).
//
// A well-formed frame is answered "WAIT", then the command's own answers, then "DONE" when the
// command succeeded, then "READY". Command names are matched case-sensitively; a command the
// table does not know succeeds without doing anything. Reader thread only.

#include <string>
#include <string_view>

#include "emulator/engine/EngineSettings.h"
#include "emulator/engine/FiscalBackend.h"
#include "emulator/engine/Frame.h"
#include "emulator/engine/FrameSender.h"
#include "emulator/engine/Receipt.h"

namespace quedrin {

class TCommandProcessor {
public:
  // Every argument must outlive the processor.
  TCommandProcessor(TFrameSender& ASender, IEngineHooks& AHooks, IEngineSettings& ASettings, IFiscalBackend& ABackend)
      : FSender(ASender), FHooks(AHooks), FSettings(ASettings), FBackend(ABackend) {}

  // AFrame: the bytes between FD and FE. Raises what the command raises (after "WAIT" went out);
  // the caller hands that to HandleFailure.
  void HandleFrame(std::string_view AFrame);
  // A link-check byte ends CRC mode; the second of a pair is answered "READY".
  void HandleLinkCheck(bool APaired);
  // A failure while a byte was handled: logged as "ReadComm: " + message, then "READY". The
  // connection's state stays as it is.
  void HandleFailure(std::string_view AMessage);

private:
  using THandler = bool (TCommandProcessor::*)(const TCommandFrame&);
  struct TCommandRow {
    std::string_view FName;
    THandler FHandler;
  };
  static const TCommandRow kCommands[];

  bool Run(const TCommandFrame& ACommand);
  bool Send(std::string_view AText) { return FSender.Send(AText); }
  // Sends the frames that tell the till how an operation failed; true when all were written.
  bool SendRefusal(TOutcome AOutcome);
  // SendRefusal as a command's result: always false.
  bool Refuse(TOutcome AOutcome);
  // The backend's last check number; a connector refusal is reported to the till first.
  std::int64_t LastCheckNumber();
  bool Report(TReportKind AKind, std::string_view AFrom = {}, std::string_view ATo = {});

  // The handlers, one per row of the table; each returns the command's success.
  bool Status(const TCommandFrame& ACommand);
  bool Date(const TCommandFrame& ACommand);
  bool Registration(const TCommandFrame& ACommand);
  bool Totals(const TCommandFrame& ACommand);
  bool Modem(const TCommandFrame& ACommand);
  bool Unsupported(const TCommandFrame& ACommand);
  bool PrinterSetup(const TCommandFrame& ACommand);
  bool CrcSwitch(const TCommandFrame& ACommand);
  bool Sync(const TCommandFrame& ACommand);
  bool CashInOut(const TCommandFrame& ACommand);
  bool CopyLastCheck(const TCommandFrame& ACommand);
  bool Nothing(const TCommandFrame& ACommand);
  bool ArticleProgramming(const TCommandFrame& ACommand);
  bool XReport(const TCommandFrame& ACommand);
  bool ZReport(const TCommandFrame& ACommand);
  bool PeriodReport(const TCommandFrame& ACommand);
  bool ClearFooter(const TCommandFrame& ACommand);
  bool FooterLine(const TCommandFrame& ACommand);
  bool OpenReceipt(const TCommandFrame& ACommand);
  bool CancelReceipt(const TCommandFrame& ACommand);
  bool TagCode(const TCommandFrame& ACommand);
  bool Item(const TCommandFrame& ACommand);
  bool Payment(const TCommandFrame& ACommand);
  bool CashRounding(const TCommandFrame& ACommand);
  bool TaxTable(const TCommandFrame& ACommand);
  bool Cash(const TCommandFrame& ACommand);

  TFrameSender& FSender;
  IEngineHooks& FHooks;
  IEngineSettings& FSettings;
  IFiscalBackend& FBackend;
  TReceipt FReceipt;
  std::string FLastCommand = "0000";
};

}  // namespace quedrin
