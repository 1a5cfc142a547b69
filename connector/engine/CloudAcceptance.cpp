/*
 * Sends a fiscal command through TZelkor::SendCommandPost and looks at the body only when the
 * status is 200. Other statuses are passed on unchanged. A 200 body that Objection rejects for the
 * operation type is logged under num_fiscal and returned as a warning message JSON with status
 * 406.
 */
#include "connector/engine/CloudAcceptance.h"

#include <optional>

#include "common/CloudAnswer.h"
#include "common/Log.h"
#include "common/Messages.h"
#include "connector/engine/TZelkor.h"

namespace rivonex::engine {

using namespace common;

namespace {

constexpr int kNotAccepted = 406;

constexpr size_t kFewestReservedNumbers = 100;

// What the contract objects to in a 200 answer of AType; none when it accepts the answer.
std::optional<std::string> Objection(TTypeOperation AType, const std::string& AAnswer) {
  // A body that does not parse leaves Root empty, which counts as an objection for every type
  // except send and the reports, which accept any body.
  const std::optional<TJsonValue> Root = ParseJson(AAnswer);
  switch (AType) {
    case toReserved:
      if (!Root || !Root->IsArray()) return "toReserved. Відповідь не має тіла";
      // A reserved-numbers answer must be a JSON array with at least 100 items.
      if (Root->Items().size() < kFewestReservedNumbers) return "toReserved. К-ть офлайн номерів менша 100";
      return std::nullopt;
    case toObject: {
      const TJsonValue* Data = Root && Root->IsObject() ? Root->Find("data") : nullptr;
      if (Data && (Data->IsObject() || Data->IsArray())) return std::nullopt;
      return "TaxOblect. Відповідь не має тіла або відсутні дані";
    }
    case toSend:
    case toXReport:
    case toZReportPer: return std::nullopt;
    default:
      // Every other type, checks included, needs an object with a non-empty ORDERNUM.
      if (Root && Root->IsObject() && !PathText(*Root, "ORDERNUM").empty()) return std::nullopt;
      return "CheckResponce. Відповідь не має тіла або відсутнє поле \"ORDERNUM\"";
  }
}

}  // namespace

int SendAccepted(const std::string& AMethod, const TParamList& AParams, TTypeOperation AType, std::string& AAnswer) {
  const int Status = TZelkor::SendCommandPost(AMethod, AParams, AAnswer);
  if (Status != 200) return Status;
  const std::optional<std::string> Text = Objection(AType, AAnswer);
  if (!Text) return Status;
  Log(AParams.Value("num_fiscal"), *Text, tmWarning);
  AAnswer = MakeMessageJson(*Text, tmWarning);
  return kNotAccepted;
}

}  // namespace rivonex::engine
