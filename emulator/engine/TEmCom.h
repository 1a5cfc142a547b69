#pragma once
// The printer emulator's engine: owns the till's serial port, reads it on a thread of its own and
// answers the till as the printer would (Commands.h), leaving the connector's work to the backend
// (FiscalBackend.h). One engine per open port; the window creates it on "Open COM" and destroys it
// on "Close" and at exit.

#include <string>

#include "emulator/engine/Commands.h"
#include "emulator/engine/EngineHooks.h"
#include "emulator/engine/EngineSettings.h"
#include "emulator/engine/FiscalBackend.h"
#include "emulator/engine/Frame.h"
#include "emulator/engine/FrameSender.h"
#include "emulator/engine/LineReader.h"
#include "emulator/engine/ReceiptView.h"
#include "platform/SerialPort.h"

namespace quedrin {

struct TEngineOptions {
  // "COM" + the COM_PORT setting, or a device path.
  std::string FPortName;
  // IS_TRACE: the trace log and the receipt view are on.
  bool FTrace = false;
};

class TEmCom {
public:
  // Opens the port (exclusively; 115200 bit/s, 8 data bits, even parity, two stop bits) and starts
  // reading it. Raises common::EOperationError "Неможливо відкрити " + port name when the port cannot
  // be opened. The settings, the backend and the view must outlive the engine; the backend must be
  // a fresh one (its caches unknown).
  TEmCom(const TEngineOptions& AOptions, IEngineSettings& ASettings, IFiscalBackend& ABackend, IReceiptView& AView);
  // Stops the reader (a command being handled is finished first) and closes the port.
  ~TEmCom() = default;
  TEmCom(const TEmCom&) = delete;
  TEmCom& operator=(const TEmCom&) = delete;

private:
  // Handles one byte from the till; a failure is reported to the till and the reading goes on.
  void TakeByte(std::uint8_t AByte);

  platform::TSerialPort FPort;
  TFrameSender FSender;
  TEngineHooks FHooks;
  TCommandProcessor FProcessor;
  TFrameReceiver FReceiver;
  // Last: its thread starts once everything it uses exists, and ends before any of it goes.
  TLineReader FReader;
};

}  // namespace quedrin
