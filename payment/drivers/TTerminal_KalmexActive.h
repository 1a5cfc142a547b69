#pragma once
// The driver of Kalmex terminals over the component "KalmexAx.TerminalControl" (libkalmexax.so,
// kalmexax/TerminalControl.h). It holds no component between operations: each one creates a
// control, opens it on COM<COM_PORT_IND + 1> or IP:ETH_PORT (by TYPE_IND), works, and closes and
// frees it again, also after an error.
//
// A payment starts on the control's own thread; the driver sleeps on the process clock in 500 ms
// steps until the control's OnTrxComplete event (which comes on that thread) or 150 000 ms. A
// second operation while one waits is refused with the busy text. Failures of sales and refunds
// raise common::EOperationError beginning with "Помилка: " twice; GetSerialNum raises the
// failure's own text.
#include <atomic>
#include <chrono>
#include <string>

#include "payment/controller/PosDevice.h"

namespace platform {
class IDispatch;
}

namespace payment {

class TTerminal_KalmexActive final : public TPosDevice {
public:
  static constexpr const char* kProgId = "KalmexAx.TerminalControl";
  // How long a payment may take before the driver gives up on its event.
  static constexpr std::chrono::milliseconds kPaymentLimit{150000};

  // Identifies the terminal (GetSerialNum).
  TTerminal_KalmexActive();
  void Sale(double ASumma) override;
  // ARRN is not passed: the terminal finds the payment itself.
  void Refund(double ASumma, const std::string& ARRN) override;
  // Characters 20 to 31 of the control's PosGetInfo text.
  std::string GetSerialNum() override;

private:
  // ASign +1 sale, -1 refund.
  void Purchase(int ASign, double ASumma);
  void ReadResult(platform::IDispatch& AControl);

  std::atomic<int> FResponceCode = -1;     // set by the control's event, on its thread
  std::atomic<bool> FIsWaitResponse = false;  // cleared by the same event
};

}  // namespace payment
