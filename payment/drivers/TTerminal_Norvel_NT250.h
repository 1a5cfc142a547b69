#pragma once
// The Norvel NT250 on a serial port through the TermBridge.SignLib component: one component
// object for the driver's life, one asynchronous operation at a time, polled until it ends.
#include <memory>

#include "payment/controller/PosDevice.h"
#include "platform/Dispatch.h"

namespace payment {

class TTerminal_Norvel_NT250 final : public TPosDevice {
public:
  inline static constexpr const char* kProgId = "TermBridge.SignLib";

  // Creates the component, gives it the port and identifies the terminal. Raises
  // common::EOperationError when the component is not registered, no port is set or the terminal
  // does not answer.
  TTerminal_Norvel_NT250();
  void Sale(double ASumma) override;
  // The RRN of the refunded payment does not reach this terminal.
  void Refund(double ASumma, const std::string& ARRN) override;
  // Characters 21 to 28 of the terminal's information block.
  std::string GetSerialNum() override;

private:
  // Polls until the running operation has ended; raises its failure.
  void Wait();
  void ReadPaymentResult();

  std::unique_ptr<platform::IDispatch> Terminal;
};

}  // namespace payment
