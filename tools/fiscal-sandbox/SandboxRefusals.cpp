/*
 * Builds the service's refusals as ERefusal exceptions whose Json gives the answer body. Named
 * refusals come from one constant table, searched linearly both by kind (Refusal, via RowOf) and
 * by test-facing name (RefusalNamed). InvalidData and Conflict build 422 and 409 refusals outside
 * the table.
 */
#include "tools/fiscal-sandbox/SandboxRefusals.h"

#include <array>

namespace sandbox {

namespace {

struct TRefusalRow {
  TRefusalKind Kind;
  std::string_view Name;
  int Status;
  std::string_view Message;
  std::string_view Code;  // a text code, or a number's text when NumericCode; empty: no code
  bool NumericCode;
};

// Each TRefusalKind needs a row here, or RowOf raises std::logic_error for it. Names should stay
// unique, since RefusalNamed returns the first match.
constexpr std::array kRefusals{
    TRefusalRow{TRefusalKind::rkCertificateEnded, "rv_002", 403, "Закінчився строк дії КЕП", "rv_002", false},
    TRefusalRow{TRefusalKind::rkNotFound, "rv_004", 404, "Документ не знайдено", "rv_004", false},
    TRefusalRow{TRefusalKind::rkAlreadyRegistered, "rv_005", 400, "Документ з цим номером вже зареєстровано", "rv_005",
                false},
    TRefusalRow{TRefusalKind::rkBlocked, "rv_006", 403, "Касу заблоковано", "rv_006", false},
    TRefusalRow{TRefusalKind::rkSignatureForbidden, "rv_007", 403, "Підпис даного типу документу заборонено", "rv_007",
                false},
    TRefusalRow{TRefusalKind::rkShiftOnOtherRegister, "shift_on_other_register", 400,
                "ДПС цим підписом відкрита зміна на іншому ПРРО", "-2", true},
    TRefusalRow{TRefusalKind::rkOneSigner, "one_signer", 400, "ДПС у зміні може бути лише один підписант", "-2", true},
    TRefusalRow{TRefusalKind::rkShiftAlreadyOpen, "shift_already_open", 400, "ДПС зміна вже відкрита", "-2", true},
    TRefusalRow{TRefusalKind::rkShiftClosed, "shift_closed", 400, "Зміна не відкрита", "-15", true},
    TRefusalRow{TRefusalKind::rkNotEnoughCash, "not_enough_cash", 400, "Недостатньо коштів у касі", "", false},
    TRefusalRow{TRefusalKind::rkUpdateRequired, "update_required", 400, "Потрібно оновити Rivonex", "", false},
    TRefusalRow{TRefusalKind::rkUnauthorised, "unauthorised", 401, "Невірний токен доступу", "", false},
    TRefusalRow{TRefusalKind::rkUnavailable, "unavailable", 503, "Сервіс тимчасово недоступний", "", false},
};

const TRefusalRow& RowOf(TRefusalKind AKind) {
  for (const TRefusalRow& Row : kRefusals)
    if (Row.Kind == AKind) return Row;
  throw std::logic_error("a refusal kind without a row");
}

}  // namespace

ERefusal::ERefusal(int AStatus, const std::string& AMessage, TJsonValue ACode, TJsonValue AErrors)
    : std::runtime_error(AMessage), FStatus(AStatus), FCode(std::move(ACode)), FErrors(std::move(AErrors)) {}

// Members are added in the order message, errors, code, and a null member is left out rather than
// written as null.
TJsonValue ERefusal::Json() const {
  TJsonValue Body = TJsonValue::Object().Add("message", TJsonValue::String(what()));
  if (!FErrors.IsNull()) Body.Add("errors", FErrors);
  if (!FCode.IsNull()) Body.Add("code", FCode);
  return Body;
}

ERefusal Refusal(TRefusalKind AKind) {
  const TRefusalRow& Row = RowOf(AKind);
  TJsonValue Code;
  // An empty Code leaves Code null, so the body has no "code". NumericCode writes it as a JSON
  // number: shift_closed gives status 400 with {"message": ..., "code": -15}, while rv_004 gives
  // 404 with the string "rv_004".
  if (!Row.Code.empty())
    Code = Row.NumericCode ? TJsonValue::Number(std::string(Row.Code)) : TJsonValue::String(std::string(Row.Code));
  return ERefusal(Row.Status, std::string(Row.Message), std::move(Code));
}

std::optional<TRefusalKind> RefusalNamed(std::string_view AName) {
  for (const TRefusalRow& Row : kRefusals)
    if (Row.Name == AName) return Row.Kind;
  return std::nullopt;
}

ERefusal InvalidData(const std::string& AField, const std::string& AProblem) {
  TJsonValue Errors = TJsonValue::Object().Add(AField, TJsonValue::Array().Push(TJsonValue::String(AProblem)));
  return ERefusal(422, "The given data was invalid.", {}, std::move(Errors));
}

// No code and no errors, so the body holds only the message.
ERefusal Conflict(const std::string& AMessage) { return ERefusal(409, AMessage); }

}  // namespace sandbox
