#pragma once
// The sandbox's answers to the cloud API under "/api/v2/": every method of the service's contract
// that the connector relies on, answered from TSandboxState and TServiceSettings, with the
// service's refusals (SandboxRefusals.h) where it would refuse.

#include <string>

#include "tools/fiscal-sandbox/SandboxRequest.h"
#include "tools/fiscal-sandbox/SandboxSettings.h"
#include "tools/fiscal-sandbox/SandboxState.h"

namespace sandbox {

struct TSandboxAnswer {
  int Status = 200;
  std::string ContentType = "application/json";
  std::string Body;
};

struct TRouteContext {
  TSandboxState& State;
  TServiceSettings Settings;  // as they were when the request came
  std::string TaxCheckBase;   // base address of the tax service's check page, for QR codes
};

// Answers an authorised request; unknown paths get 404. A method that names a register refuses a
// blocked one (rv_006); one that signs a document refuses an ended certificate (rv_002).
TSandboxAnswer ApiAnswer(const TRouteContext& AContext, const TSandboxRequest& ARequest);

// {"message": AMessage} with AStatus.
TSandboxAnswer MessageAnswer(int AStatus, const std::string& AMessage);

}  // namespace sandbox
