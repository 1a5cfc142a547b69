#pragma once
// One run of a fiscal operation's handler: the request's parameters, the journal key of a money
// operation and the mode it runs in, which a handler may switch from online to offline.

#include <cstdint>
#include <string>

#include "common/ParamList.h"
#include "common/Refusal.h"

namespace rivonex::engine {

using common::TParamList;
using common::TRefusal;

enum class TOperationMode : uint8_t {
  omOnline = 0,        // to the cloud service; may switch to offline when the failure allows it
  omOffline = 1,       // issued from a reserved number and uploaded later
  omForcedOnline = 2,  // the upload of a stored operation: no pre-checks, limits or offline switch
};

// What an operation answers: its JSON answer (a message JSON on refusal) and whether it succeeded.
struct TOperationResult {
  bool Success = false;
  std::string Answer;

  static TOperationResult Refused(const TRefusal& ARefusal);
  static TOperationResult Refused(const std::string& AMessage, common::TTypeMessage ALevel = common::tmError);
};

struct TOperation {
  TParamList& Params;
  TOperationMode& Mode;
  std::string OperationId;  // the local-number journal key of a money operation; empty on a rerun
};

}  // namespace rivonex::engine
