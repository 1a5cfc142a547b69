#pragma once
// Cloud calls of the fiscal operations with the contract's acceptance of a 200 answer: a check or
// shift answer must carry a fiscal number (ORDERNUM), a tax-objects answer its data, and a list of
// reserved numbers at least a hundred of them.

#include <string>

#include "common/ConstU.h"
#include "common/ParamList.h"

namespace rivonex::engine {

// SendCommandPost, then a 200 answer that the contract does not accept for AType becomes 406 with
// a message JSON. Never raises for transport failures.
int SendAccepted(const std::string& AMethod, const common::TParamList& AParams, common::TTypeOperation AType,
                 std::string& AAnswer);

}  // namespace rivonex::engine
