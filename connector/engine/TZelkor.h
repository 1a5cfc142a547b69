#pragma once
// The fiscal engine's operations: free functions over the process's TEngine, TStore and settings.

#include <string>

#include "common/ParamList.h"

namespace rivonex::engine {

using common::TParamList;

namespace TZelkor {

// Sends every line of AParams to the cloud API method AFunctionName (the path below "api/v2/")
// and waits at most TIME_OUT seconds. Returns the answer's HTTP status with its body in ARes, or
// 500 with a message JSON when no answer arrived in time or the transport failed.
int SendCommandPost(const std::string& AFunctionName, const TParamList& AParams, std::string& ARes);

}  // namespace TZelkor

}  // namespace rivonex::engine
