/*
 * Drives the terminal through one component object kept for the driver's life. Each call starts an
 * asynchronous component operation and then polls it in Wait until it leaves the running state; a
 * failure is raised before any result is read.
 */
#include "payment/drivers/TTerminal_Norvel_NT250.h"

#include <string>

#include "common/Errors.h"
#include "common/Text.h"
#include "payment/context/Context.h"
#include "payment/drivers/VendorLibraries.h"
#include "payment/settings/TSettings.h"

namespace payment {

namespace {

using platform::TVariant;

// What the component reports while an operation runs.
constexpr int kRunning = 2;
// The operation was refused by the terminal or the card holder.
constexpr int kRefused = 4;
// The component's wait for each answer byte; a cancel takes effect within it.
constexpr int kUserTimeOutMs = 400;

}  // namespace

TTerminal_Norvel_NT250::TTerminal_Norvel_NT250() {
  Terminal = vendor::CreateRegisteredComponent(kProgId);
  Terminal->Invoke("setUserTimeOut", {TVariant(kUserTimeOutMs)});
  const int Port = vendor::PortNumber();
  if (Port == 0) throw common::EOperationError(std::string(vendor::kNoPortText));
  // The port and speed are given before GetSerialNum below; the speed is passed as the integer
  // from LineSpeed.
  Terminal->Invoke("setCommNum", {TVariant(Port), TVariant(int(LineSpeed(Context().Settings().SpeedInd())))});
  GetSerialNum();
  // GetSerialNum fills none of these, so the last-payment fields start empty.
  FLastEPZ.clear();
  FLastCardType.clear();
  FLastTerminalID.clear();
  FLastMerchantID.clear();
}

void TTerminal_Norvel_NT250::Sale(double ASumma) {
  Terminal->Invoke("PosPurchase", {TVariant(vendor::Kopecks(ASumma)), TVariant(0), TVariant(0)});
  Wait();
  ReadPaymentResult();
}

void TTerminal_Norvel_NT250::Refund(double ASumma, const std::string&) {
  Terminal->Invoke("PosRefund", {TVariant(vendor::Kopecks(ASumma)), TVariant(0), TVariant(0)});
  Wait();
  ReadPaymentResult();
}

std::string TTerminal_Norvel_NT250::GetSerialNum() {
  Terminal->Invoke("PosGetInfo");
  Wait();
  return common::Utf8Copy(Terminal->Invoke("getInfoBlock").AsString(), 21, 8);
}

void TTerminal_Norvel_NT250::Wait() {
  while (Terminal->Invoke("getLastResult").AsInteger() == kRunning) vendor::PauseBetweenPolls();
  if (Terminal->Invoke("getLastResult").AsInteger() == 0) return;
  const auto Code = Terminal->Invoke("getLastErrorCode").As<int>();
  // Code 4 gets a fixed cancel text. Any other code takes the component's own text: code 7 with
  // the text "T", for example, gives "T Код помилки: 7".
  if (Code == kRefused) throw common::EOperationError("Операція відмінена. Код помилки: " + std::to_string(Code));
  throw common::EOperationError(Terminal->Invoke("getLastErrorText").AsString() +
                                " Код помилки: " + std::to_string(Code));
}

void TTerminal_Norvel_NT250::ReadPaymentResult() {
  // Only the RRN and the approval code are read; the other last-payment fields keep their values.
  FLastRRN = Terminal->Invoke("getRRN").AsString();
  FLastAuthCode = Terminal->Invoke("getAppCode").AsString();
}

}  // namespace payment
