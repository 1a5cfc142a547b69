#pragma once
// The fiscal engine's operations: class-level functions over the context's engine, store and
// settings. Any thread may call them.

#include <string>

#include "common/ParamList.h"

namespace rivonex::engine {

using common::TParamList;

namespace TZelkor {

// What an operation answers: its JSON answer and whether it succeeded.
struct TOperationResult {
  bool Success = false;
  std::string Answer;
};

// Runs the fiscal operation of ARoute (a lower-case dispatcher route such as "check/sale" or
// "shift") for the request parameters. Never raises: failures come back as a refusal answer.
TOperationResult Execute(const std::string& ARoute, TParamList& AParams);

// Sends every line of AParams to the cloud API method AFunctionName (the path below "api/v2/")
// and waits at most TIME_OUT seconds. Returns the answer's HTTP status with its body in ARes, or
// 500 with a message JSON when no answer arrived in time, the transport failed or the shut-down
// cancelled the call (the stopping message). Never raises for transport failures.
int SendCommandPost(const std::string& AFunctionName, const TParamList& AParams, std::string& ARes);

}  // namespace TZelkor

}  // namespace rivonex::engine
