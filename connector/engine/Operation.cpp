/*
 * Builds the failed results that handlers return, with the refusal or message turned into a
 * message JSON as the answer.
 */
#include "connector/engine/Operation.h"

#include "common/Messages.h"

namespace rivonex::engine {

TOperationResult TOperationResult::Refused(const TRefusal& ARefusal) { return {false, common::MakeMessageJson(ARefusal)}; }

TOperationResult TOperationResult::Refused(const std::string& AMessage, common::TTypeMessage ALevel) {
  return {false, common::MakeMessageJson(AMessage, ALevel)};
}

}  // namespace rivonex::engine
