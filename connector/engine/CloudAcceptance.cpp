#include "connector/engine/CloudAcceptance.h"

#include "common/CloudAnswer.h"
#include "common/Log.h"
#include "common/Messages.h"
#include "connector/engine/TZelkor.h"

namespace rivonex::engine {

using namespace common;

namespace {

constexpr int kNotAccepted = 406;

bool Accepted(TTypeOperation AType, const std::string& AAnswer) {
  const std::optional<TJsonValue> Root = ParseJson(AAnswer);
  if (AType == toObject) {
    const TJsonValue* Data = Root ? Root->Find("data") : nullptr;
    return Data && (Data->IsObject() || Data->IsArray());
  }
  const bool NeedsFiscalNumber =
      AType == toSale || AType == toServiceInOut || AType == toCashWithdrawal || AType == toSession || AType == toMode;
  return !NeedsFiscalNumber || (Root && !PathText(*Root, "ORDERNUM").empty());
}

}  // namespace

int SendAccepted(const std::string& AMethod, const TParamList& AParams, TTypeOperation AType, std::string& AAnswer) {
  const int Status = TZelkor::SendCommandPost(AMethod, AParams, AAnswer);
  if (Status != 200 || Accepted(AType, AAnswer)) return Status;
  const std::string Text = AType == toObject ? "TaxOblect. Відповідь не має тіла або відсутні дані"
                                             : "CheckResponce. Відповідь не має тіла або відсутнє поле \"ORDERNUM\"";
  Log(AParams.Value("num_fiscal"), Text, tmError);
  AAnswer = MakeMessageJson(Text, tmError);
  return kNotAccepted;
}

}  // namespace rivonex::engine
