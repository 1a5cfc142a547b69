#pragma once
// The fiscal engine's operations: class-level functions over the context's engine, store and
// settings. Any thread may call them.

#include <string>

#include "common/ConstU.h"
#include "common/ParamList.h"
#include "connector/engine/Operation.h"

namespace rivonex::engine {

using common::TParamList;

namespace TZelkor {

// Runs the fiscal operation of ARoute (a lower-case dispatcher route such as "check/sale" or
// "shift") for the request parameters: the pre-checks that protect the register, the mode
// (online, offline, or forced online when AExecuteOnlineMode is set by the upload of stored
// operations), the route's handler, then the local bookkeeping and the shift state of the request.
// Never raises for a refusal or a cloud failure: they come back as the answer.
TOperationResult Execute(const std::string& ARoute, TParamList& AParams, bool AExecuteOnlineMode = false);
// Execute for a register with its last used token (the scheduled Z report, the main window).
TOperationResult ExecuteRequest(const std::string& AFPNum, const std::string& AActionType, const std::string& AMethodName);

// Sends every line of AParams to the cloud API method AFunctionName (the path below "api/v2/")
// and waits at most TIME_OUT seconds. Returns the answer's HTTP status with its body in ARes, or
// 500 with a message JSON when no answer arrived in time, the transport failed or the shut-down
// cancelled the call (the stopping message). Never raises for transport failures.
int SendCommandPost(const std::string& AFunctionName, const TParamList& AParams, std::string& ARes);

// The PDF (Base64) of a stored check of any kind, rendered from its request ADataBody at the
// PDF's width with the QR picture of its check-verification link; empty, with the cause logged,
// when it cannot be made. A QR that cannot be made leaves the PDF without its picture.
std::string GeneratePDF(const common::TReservCheck& ACheck, const TParamList& ADataBody);

}  // namespace TZelkor

}  // namespace rivonex::engine
