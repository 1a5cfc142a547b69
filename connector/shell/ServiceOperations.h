#pragma once
// The service operations of the main window's list, run by "Виконати" in the window and by
// `rivonex admin` on a running service: upload, the register's status, its deletion, the Z report
// and its schedule, the offline reset, token replacement and the PDF exports, guarded by the
// operator password and, for four of them, the one-day code word. Each writes what the window
// shows in its memo. Runs inside the service process (it uses the store and the engine of the
// installed context); one operation at a time.

#include <string>
#include <vector>

#include "connector/shell/OperatorPrompts.h"

namespace rivonex::shell {

// The list's first item: every register.
inline constexpr const char* kAllRegisters = "Всі";

// By position in the list; positions 2 to 10 appear only while a register is selected.
enum class TServiceOperation : int {
  soUpload = 0,
  soAllowZUser = 1,
  soStatus = 2,
  soDeleteRegister = 3,
  soDeleteOffline = 4,
  soZReport = 5,
  soResetOffline = 6,
  soReplaceToken = 7,
  soExportSales = 8,
  soExportOffline = 9,
  soScheduleZ = 10,
};

// The registers the database knows, in register order.
std::vector<std::string> KnownRegisters();

// The list's texts for the selection (kAllRegisters or a register number).
std::vector<std::string> OperationTexts(const std::string& ASelection);

struct TOperationOutcome {
  // True when the operation ran; false when it was refused, not confirmed or had nothing to act on.
  bool Ran = false;
  // What the window writes into its memo, line by line.
  std::vector<std::string> Memo;
};

// Runs the operation on the selection as "Виконати" does. Never raises: failures are memo lines.
TOperationOutcome ExecuteServiceOperation(TServiceOperation AOperation, const std::string& ASelection,
                                          TOperatorPrompts& APrompts);

// The operator password check of every protected action: true when no password is set (registry
// value "sa" of SOFTWARE\Rivonex absent or empty) or the answer matches it.
bool OperatorPasswordAccepted(TOperatorPrompts& APrompts);

}  // namespace rivonex::shell
