#pragma once
// The check operations of the dispatcher: a sale or return, a service cash input or output, a
// cash withdrawal and sending a receipt to the customer; with their cash limits, the local check
// number, repeat detection, the shift-open guards and the rule that lets a failed online call be
// redone offline.

#include <cstdint>
#include <string>

#include "connector/engine/Operation.h"

namespace rivonex::engine {

TOperationResult DoSale(TOperation& AOperation);
TOperationResult DoService(TOperation& AOperation);
TOperationResult DoCashWithdrawal(TOperation& AOperation);
TOperationResult DoSendToCustomer(TOperation& AOperation);

// A journal entry for the operation; its number becomes the local number unless the caller gave
// one. 0 when the entry could not be made.
int64_t GetNextLocalNumber(TParamList& AParams, const std::string& AOperationId);
// Whether a failed online call may be redone offline.
bool CanGoOffline(int AStatus, const std::string& AToken, const std::string& AAnswer);

// The register's shift before a money operation: 0 open, 1 closed, 2 unknown (offline allowed),
// 3 unknown (offline not allowed).
enum class TShiftCheck { scOpen = 0, scClosed = 1, scGoOffline = 2, scFailed = 3 };
TShiftCheck CheckShiftOpen(const TParamList& AParams);
// Opens a closed shift when the request asks for it (OPEN_SHIFT); the refusal is in AAnswer.
TShiftCheck EnsureShiftOpenOnline(const TParamList& AParams, std::string& AAnswer);
TOperationResult EnsureShiftOpenOffline(const TParamList& AParams);

}  // namespace rivonex::engine
