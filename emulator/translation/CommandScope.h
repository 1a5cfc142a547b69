#pragma once
// What one command's work uses of the engine, the connector and the printer: connector calls and
// printing while the till hears the keep-alive frames, receipt texts for the window's view, and
// trace lines with the secrets masked. Lives for one call of the backend, on the reader thread.

#include <string>
#include <string_view>

#include "common/ConstU.h"
#include "common/Json.h"
#include "emulator/engine/FiscalBackend.h"
#include "emulator/printing/IReceiptPrinter.h"
#include "emulator/translation/ConnectorClient.h"

namespace quedrin {

class TCommandScope {
 public:
  // All three must outlive the scope.
  TCommandScope(IEngineHooks& AEngine, TConnectorClient& AConnector, IReceiptPrinter& APrinter)
      : FEngine(AEngine), FConnector(AConnector), FPrinter(APrinter) {}

  // Posts ARequest to the connector's APath while "WRK" frames go to the till. Raises
  // common::EHttpTransportError when no answer came.
  TConnectorAnswer Post(std::string_view APath, const common::TJsonValue& ARequest);
  // Shows a receipt text of the connector (base64) in the window's view, then prints it decoded,
  // with a QR code of AQrData when that is not empty, while "PRN" frames go to the till. Raises
  // common::EConvertError for text that is not base64.
  void PrintReceipt(std::string_view ABase64, const std::string& AQrData = {});
  // One line of the trace log; secrets such as the API token appear masked.
  void Trace(std::string_view AText, common::TTypeMessage ALevel);

 private:
  IEngineHooks& FEngine;
  TConnectorClient& FConnector;
  IReceiptPrinter& FPrinter;
};

// A connector's answer text as JSON; an empty object when it is none.
common::TJsonValue AnswerJson(std::string_view AText);

// The text of a member of a connector's answer (see TJsonValue::ValueText); empty when it is
// missing or null, or reads "null".
std::string MemberText(const common::TJsonValue& AObject, std::string_view AName);

}  // namespace quedrin
