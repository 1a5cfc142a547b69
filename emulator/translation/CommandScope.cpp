/*
 * Runs one command's connector calls, receipt printing and trace lines through the engine hooks.
 * Connector calls and printing run inside KeepAliveDuring, with a busy kind for each. The two free
 * helpers read connector answers without failing on odd text.
 */
#include "emulator/translation/CommandScope.h"

#include <optional>

#include "common/Encoding.h"
#include "common/LogMask.h"

namespace quedrin {

TConnectorAnswer TCommandScope::Post(std::string_view APath, const common::TJsonValue& ARequest) {
  TConnectorAnswer Answer;
  FEngine.KeepAliveDuring(TBusyKind::bkConnector,
                          [&] { Answer = FConnector.Post(APath, common::WriteJson(ARequest)); });
  return Answer;
}

void TCommandScope::PrintReceipt(std::string_view ABase64, const std::string& AQrData) {
  // ViewCheck gets the base64 text as it came, before decoding, so a text that is not base64
  // reaches the view before Base64Decode raises.
  FEngine.ViewCheck(ABase64);
  const std::string Text = common::Base64Decode(ABase64);
  FEngine.KeepAliveDuring(TBusyKind::bkPrinting, [&] { FPrinter.Print(Text, AQrData); });
}

void TCommandScope::Trace(std::string_view AText, common::TTypeMessage ALevel) {
  FEngine.WriteTrace(common::MaskLogMessage(AText), ALevel);
}

common::TJsonValue AnswerJson(std::string_view AText) {
  std::optional<common::TJsonValue> Json = common::ParseJson(AText);
  // Any text that does not parse gives an empty object, so a later Find misses instead of failing.
  return Json ? std::move(*Json) : common::TJsonValue::Object();
}

std::string MemberText(const common::TJsonValue& AObject, std::string_view AName) {
  const common::TJsonValue* Member = AObject.Find(AName);
  std::string Text = Member ? Member->ValueText() : std::string();
  return Text == "null" ? std::string() : Text;
}

}  // namespace quedrin
