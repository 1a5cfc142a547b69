/*
 * Fetches the connector's X report lazily for one command and reads its members as text. When
 * sending is off or the connector refuses, an empty object stands in, so every value reads empty.
 */
#include "emulator/translation/XReport.h"

#include "emulator/translation/CommonFields.h"

namespace quedrin {

namespace {
constexpr std::string_view kPath = "shift/xReport";
}  // namespace

const common::TJsonValue& TXReport::Report() {
  if (FReport) return *FReport;
  if (FSendingOff) return FReport.emplace(common::TJsonValue::Object());
  const common::TJsonValue Request = CommonFields(FSettings, kPath);
  FScope.Trace("GetDataFromXReport (json): " + common::WriteJson(Request), common::tmTrace);
  const TConnectorAnswer Answer = FScope.Post(kPath, Request);
  if (!Answer.FSuccess) FScope.Trace("GetDataFromXReport (warning): " + Answer.FText, common::tmWarning);
  // The refusal is cached like a real answer, so a later value in the same command does not ask
  // again.
  return FReport.emplace(Answer.FSuccess ? AnswerJson(Answer.FText) : common::TJsonValue::Object());
}

std::string TXReport::Value(std::string_view AKey, std::string_view ASubkey) {
  const common::TJsonValue* Scope = &Report();
  // A subkey that is missing or null falls back to the top level, so AKey is then looked up there.
  if (!ASubkey.empty())
    if (const common::TJsonValue* Inner = Scope->Find(ASubkey); Inner && !Inner->IsNull()) Scope = Inner;
  return MemberText(*Scope, AKey);
}

}  // namespace quedrin
