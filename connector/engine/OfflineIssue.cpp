#include "connector/engine/OfflineIssue.h"

#include "common/Log.h"

namespace rivonex::engine {

using namespace common;

TOperationResult ExecuteInOffMode(TParamList& AParams, TTypeOperation) {
  const std::string Text = "Офлайн режим недоступний в цій версії Rivonex. Операцію не виконано";
  Log(AParams.Value("num_fiscal"), Text, tmError);
  return TOperationResult::Refused(Text, tmError);
}

}  // namespace rivonex::engine
