#include "connector/engine/TZelkor.h"

#include "common/Messages.h"
#include "connector/context/Context.h"
#include "connector/engine/Engine.h"

namespace rivonex::engine::TZelkor {

using namespace common;

TOperationResult Execute(const std::string& ARoute, TParamList&) {
  // The fiscal operations are not part of this version: their routes refuse clearly.
  return {false, MakeMessageJson("Операція \"" + ARoute + "\" недоступна в цій версії Rivonex", tmError)};
}

int SendCommandPost(const std::string& AFunctionName, const TParamList& AParams, std::string& ARes) {
  TCloudReply Reply = Context().Engine().Cloud().Send(AFunctionName, AParams);
  ARes = Reply.NoAnswer ? MakeMessageJson(*Reply.NoAnswer) : std::move(Reply.Body);
  return Reply.Status;
}

}  // namespace rivonex::engine::TZelkor
