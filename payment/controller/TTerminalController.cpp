/*
 * Wraps one driver behind two mutexes. FOperation is held for the whole driver call and taken with
 * try_to_lock, so a concurrent request fails at once instead of queueing. FFields guards only the
 * stored last result, so readers never wait for the terminal. A successful operation reads all six
 * driver values and stores them, with the sum and action type, in one assignment.
 */
#include "payment/controller/TTerminalController.h"

#include <exception>

#include "common/Errors.h"
#include "common/Numbers.h"
#include "payment/context/Context.h"

namespace payment {

TTerminalController::TTerminalController(int AIndTerminal, const TDriverFactory& ACreateDriver) {
  // Clears everything first, so a failed driver leaves the controller not connected and with an
  // empty last result.
  Reset();
  try {
    FDevice = ACreateDriver(AIndTerminal);
    FConnected = true;
    Log("Термінал підключений");
  } catch (const std::exception& E) {
    FDevice.reset();
    Log(std::string("TTerminalController: ") + E.what());
  }
}

TTerminalController::~TTerminalController() { Disconnect(); }

void TTerminalController::Reset() {
  {
    std::lock_guard Guard(FFields);
    FLast = {};
  }
  FDevice.reset();
  FConnected = false;
}

void TTerminalController::Disconnect() {
  if (FConnected) {
    // A request still at the terminal keeps the driver until it is done.
    std::lock_guard Guard(FOperation);
    Reset();
  }
  // Logged on every disconnect, even when nothing was ever connected, so the destructor always
  // writes this line.
  Log("Термінал відключений");
}

std::unique_lock<std::mutex> TTerminalController::TakeTerminal() {
  std::unique_lock Guard(FOperation, std::try_to_lock);
  if (!Guard.owns_lock()) throw common::EOperationError("Термінал виконує попередню команду.");
  return Guard;
}

bool TTerminalController::PerformTerminalOperation(bool AIsReturn, const std::string& ARRN, std::string& AMsg,
                                                   double ASum) {
  if (!FConnected) {
    AMsg = "Terminal not connected";
    return false;
  }
  const char* ActionType = AIsReturn ? "RETURN" : "PAY";
  Log(std::string("PerformTerminalOperation: ") + ActionType + ", " + common::FormatFixed2(ASum));
  try {
    const std::unique_lock Terminal = TakeTerminal();
    if (AIsReturn)
      FDevice->Refund(ASum, ARRN);
    else
      FDevice->Sale(ASum);
    // The values are collected while the terminal lock is held, then published under FFields. A
    // driver that raises leaves FLast unchanged.
    TLastOperation Done{FDevice->LastRRN(),        FDevice->LastAuthCode(),   FDevice->LastEPZ(),
                        FDevice->LastCardType(),   FDevice->LastTerminalID(), FDevice->LastMerchantID(),
                        ASum,                      ActionType};
    std::lock_guard Guard(FFields);
    FLast = std::move(Done);
    return true;
  } catch (const std::exception& E) {
    AMsg = E.what();
    Log(std::string("PerformTerminalOperation: ") + E.what());
    return false;
  }
}

bool TTerminalController::Sale(double ASum, std::string& AMsg) { return PerformTerminalOperation(false, "", AMsg, ASum); }

bool TTerminalController::Refund(double ASum, const std::string& ARRN, std::string& AMsg) {
  return PerformTerminalOperation(true, ARRN, AMsg, ASum);
}

std::string TTerminalController::GetSerialNum() {
  const std::unique_lock Terminal = TakeTerminal();
  return FDevice->GetSerialNum();
}

TLastOperation TTerminalController::Last() const {
  std::lock_guard Guard(FFields);
  return FLast;
}

}  // namespace payment
