#pragma once
// The window's items beyond the service operations that the admin command also offers: showing or
// starting a sibling program (Tolvane, Quedrin) and the program's autorun entry.

#include <filesystem>
#include <string>
#include <vector>

#include "connector/shell/OperatorPrompts.h"
#include "connector/shell/ServiceOperations.h"

namespace rivonex::shell {

// This program's executable.
std::filesystem::path ProgramPath();

// Asks the running program AWord (its show channel) to show its window; when none answers, starts
// APath. The memo lines say which happened. Raises std::system_error when APath cannot be started.
std::vector<std::string> ShowOrStartProgram(const std::string& AWord, const std::filesystem::path& APath);

// The sibling ("tolvane" or "quedrin", any letter case): asks a running copy to show its window,
// and when none answers starts it from PATH_PAY (Tolvane; filled with the program folder's copy
// when empty) or from the program's folder (Quedrin).
TOperationOutcome ShowOrStartSibling(const std::string& ASibling, TOperatorPrompts& APrompts);

// Whether this program's autorun entry is set for this very executable.
bool AutorunIsSet();
// Sets or removes the autorun entry; the memo lines say which (or why it could not).
std::vector<std::string> SetAutorun(bool AOn);

// "on" or "off" (after the operator password) sets or removes the autorun entry of this program;
// "status" tells whether it is set for this very executable.
TOperationOutcome ChangeAutorun(const std::string& AChoice, TOperatorPrompts& APrompts);

}  // namespace rivonex::shell
