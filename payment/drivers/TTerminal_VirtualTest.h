#pragma once
// The test terminal: needs no hardware, approves everything after about two seconds with fixed
// values, so the service can be tried end to end.
#include "payment/controller/PosDevice.h"

namespace payment {

class TTerminal_VirtualTest final : public TPosDevice {
public:
  // Identifies itself once (one wait).
  TTerminal_VirtualTest();
  void Sale(double ASumma) override;
  void Refund(double ASumma, const std::string& ARRN) override;
  std::string GetSerialNum() override;

private:
  // Four sleeps of 500 ms on the process clock.
  void Wait();
  void SetFixedResult();

  bool FIsWaitResponse = false;
};

}  // namespace payment
