#pragma once
// The Norvel NT250 through the TermBridge.BankLib component, on a serial port or TCP: a new
// component object and connection for every operation, a sale in two phases (the payment, then
// its confirmation once the results are read), each phase polled until it ends. The connection
// is closed on every way out of an operation.
#include <atomic>
#include <memory>
#include <string>

#include "payment/controller/PosDevice.h"
#include "platform/Dispatch.h"

namespace payment {

// The results of a payment as the component reports them, every value as text.
struct TPosReturnValues {
  std::string LastResult, ResponseCode, TerminalID, MerchantID, PAN, RRN, AuthCode, DateTime, InvoiceNum, ExpDate,
      CardHolder, IssuerName, TotalsDebitNum, TotalsDebitAmt, TotalsCreditNum, TotalsCreditAmt, TotalsCancelledNum,
      TotalsCancelledAmt, SignVerif, TxnNum, Amount, AddAmount, TxnType, EntryMode, emvAID, ScenarioData,
      LastErrorCode, LastErrorDescription;
};

class TTerminal_Norvel_NT250_Bank final : public TPosDevice {
public:
  inline static constexpr const char* kProgId = "TermBridge.BankLib";

  // Identifies the terminal (GetSerialNum).
  TTerminal_Norvel_NT250_Bank();
  // Failures raise common::EOperationError "Помилка: " + the reason.
  void Sale(double ASumma) override;
  // As Sale; the RRN of the refunded payment does not reach this terminal.
  void Refund(double ASumma, const std::string& ARRN) override;
  // Characters 21 to 28 of the terminal's information.
  std::string GetSerialNum() override;

private:
  class TConnection;
  // APay: the component's member that starts the payment, with its arguments.
  void Pay(const char* AMember, const platform::TArguments& AArguments);
  void Wait(platform::IDispatch& ATerminal);
  void ReadReturnValues(platform::IDispatch& ATerminal);

  std::atomic<bool> FIsWaitResponse = false;
  TPosReturnValues FReturnValues;
};

}  // namespace payment
