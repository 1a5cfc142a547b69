#pragma once
// Where an operation goes when it runs offline: issued from a reserved fiscal number, stored and
// uploaded later.

#include "common/ConstU.h"
#include "connector/engine/Operation.h"

namespace rivonex::engine {

// Issues the operation of AParams offline. Until the offline mode is part of the program it
// refuses with a clear message; it never reports a success it did not achieve.
TOperationResult ExecuteInOffMode(TParamList& AParams, common::TTypeOperation AType);

}  // namespace rivonex::engine
