#pragma once
// The sandbox's answers to the cloud API under "/api/v2/": the part of the service's contract
// that the connector relies on, answered from TSandboxState.

#include <string>

#include "tools/fiscal-sandbox/SandboxRequest.h"
#include "tools/fiscal-sandbox/SandboxState.h"

namespace sandbox {

struct TSandboxAnswer {
  int Status = 200;
  std::string ContentType = "application/json";
  std::string Body;
};

struct TRouteContext {
  TSandboxState& State;
  std::string TaxCheckBase;  // base address of the tax service's check page, for QR codes
};

// Answers an authorised request; unknown paths get 404.
TSandboxAnswer ApiAnswer(const TRouteContext& AContext, const TSandboxRequest& ARequest);

// {"message": AMessage} with AStatus.
TSandboxAnswer MessageAnswer(int AStatus, const std::string& AMessage);

}  // namespace sandbox
