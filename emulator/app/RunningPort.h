#pragma once
// The open till port: the engine with the connector backend and the settings it reads. Destroying
// it closes the port. The window holds one while its port is open; a headless start holds one for
// the whole run.
#include <memory>
#include <string>

#include "emulator/engine/TEmCom.h"
#include "emulator/printing/IReceiptPrinter.h"
#include "emulator/settings/TSettings.h"
#include "emulator/translation/TConnectorBackend.h"
#include "emulator/translation/TSettingsForEngine.h"
#include "emulator/ui/MainWindow.h"

namespace quedrin::app {

class TRunningPort final : public ui::IOpenPort {
public:
  // Raises common::EOperationError "Неможливо відкрити COMn" when the port cannot be opened.
  TRunningPort(TSettings& ASettings, IReceiptPrinter& APrinter, const std::string& AVersion,
               const ui::TPortRequest& ARequest)
      : FEngineSettings(ASettings),
        FBackend(ASettings, APrinter, {AVersion, ARequest.SendingOff}),
        FEngine(ARequest.Engine, FEngineSettings, FBackend, ARequest.View) {}

private:
  TSettingsForEngine FEngineSettings;
  TConnectorBackend FBackend;
  TEmCom FEngine;  // last: it stops reading before the backend goes
};

}  // namespace quedrin::app
