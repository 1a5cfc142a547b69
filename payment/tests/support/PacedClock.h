#pragma once
// A process clock for tests of drivers that wait for another thread: every sleep moves the clock
// on at once, as the self-advancing clock does, and while paced also takes a twentieth of its
// length in real time, so that thread can answer within the driver's limit (a 150 s limit waits
// 7.5 s at most). Unpaced, a wait for an answer runs out at once.
#include <atomic>
#include <thread>

#include "payment/tests/support/PaymentTestContext.h"

namespace paymenttest {

class TPacedClock final : public common::TClock {
public:
  std::chrono::system_clock::time_point SystemNow() const override { return FInner.SystemNow(); }
  bool Sleep(std::chrono::milliseconds ADuration, const common::TStopSignal* AStop = nullptr) override {
    if (FPaced) std::this_thread::sleep_for(ADuration / 20);
    return FInner.Sleep(ADuration, AStop);
  }
  void SetPaced(bool APaced) { FPaced = APaced; }

private:
  TSelfAdvancingClock FInner;
  std::atomic<bool> FPaced = true;
};

// ABase's settings and log with a paced clock, installed for the scope of the object.
class TPacedContext {
public:
  explicit TPacedContext(TPaymentTestContext& ABase) : FContext(FClock, ABase.Settings(), ABase.PaymentLog()) {}
  TPacedClock& Clock() { return FClock; }

private:
  TPacedClock FClock;
  payment::TContext FContext;
  common::TContextScope FScope{FContext};
};

}  // namespace paymenttest
