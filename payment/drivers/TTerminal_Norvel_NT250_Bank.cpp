/*
 * Drives a bank terminal through a component that TConnection creates, connects and releases for
 * each operation. Pay and GetSerialNum refuse to start while busy, start a component call, poll it
 * in Wait and read the results. Pay then copies the record into the last-payment fields, sends
 * Confirm and waits again. FIsWaitResponse is set only while Wait polls, and FReturnValues keeps
 * the full record of the last read.
 */
#include "payment/drivers/TTerminal_Norvel_NT250_Bank.h"

#include <utility>

#include "common/Errors.h"
#include "common/Text.h"
#include "payment/context/Context.h"
#include "payment/drivers/VendorLibraries.h"
#include "payment/settings/TSettings.h"

namespace payment {

namespace {

using platform::TArguments;
using platform::TVariant;

constexpr int kRunning = 2;
constexpr int kRefused = 4;

// The members that follow ResponseCode in the record, in its order, with the record's fields.
constexpr std::pair<const char*, std::string TPosReturnValues::*> kPaymentMembers[] = {
    {"ResponseCode", &TPosReturnValues::ResponseCode},
    {"TerminalID", &TPosReturnValues::TerminalID},
    {"MerchantID", &TPosReturnValues::MerchantID},
    {"pan", &TPosReturnValues::PAN},
    {"rrn", &TPosReturnValues::RRN},
    {"AuthCode", &TPosReturnValues::AuthCode},
    {"DateTime", &TPosReturnValues::DateTime},
    {"InvoiceNum", &TPosReturnValues::InvoiceNum},
    {"ExpDate", &TPosReturnValues::ExpDate},
    {"CardHolder", &TPosReturnValues::CardHolder},
    {"IssuerName", &TPosReturnValues::IssuerName},
    {"TotalsDebitNum", &TPosReturnValues::TotalsDebitNum},
    {"TotalsDebitAmt", &TPosReturnValues::TotalsDebitAmt},
    {"TotalsCreditNum", &TPosReturnValues::TotalsCreditNum},
    {"TotalsCreditAmt", &TPosReturnValues::TotalsCreditAmt},
    {"TotalsCancelledNum", &TPosReturnValues::TotalsCancelledNum},
    {"TotalsCancelledAmt", &TPosReturnValues::TotalsCancelledAmt},
    {"SignVerif", &TPosReturnValues::SignVerif},
    {"TxnNum", &TPosReturnValues::TxnNum},
    {"Amount", &TPosReturnValues::Amount},
    {"AddAmount", &TPosReturnValues::AddAmount},
    {"TxnType", &TPosReturnValues::TxnType},
    {"EntryMode", &TPosReturnValues::EntryMode},
    {"emvAID", &TPosReturnValues::emvAID},
};

std::string Text(platform::IDispatch& ATerminal, const char* AMember) { return ATerminal.Invoke(AMember).AsString(); }

}  // namespace

// One component object with its connection open for one operation; closed again (and the object
// released) whatever way the operation ends.
class TTerminal_Norvel_NT250_Bank::TConnection {
public:
  TConnection() : FTerminal(vendor::CreateRegisteredComponent(kProgId)) {
    FTerminal->Invoke("SetErrorLang", {TVariant(0)});
    // Error texts are chosen with SetErrorLang first, and CommClose runs before any open.
    FTerminal->Invoke("CommClose");
    TSettings& Settings = Context().Settings();
    switch (Settings.TypeInd()) {
      case kTypeSerial: {
        const int Port = vendor::PortNumber();
        if (Port == 0) throw common::EOperationError(std::string(vendor::kNoPortText));
        FTerminal->Invoke("CommOpen", {TVariant(Port), TVariant(int(LineSpeed(Settings.SpeedInd())))});
        break;
      }
      case kTypeEthernet: {
        const std::string Ip = Settings.Ip();
        if (Ip.empty()) throw common::EOperationError(std::string(vendor::kNoIpText));
        FTerminal->Invoke("CommOpenTCP", {TVariant(Ip), TVariant(Settings.EthPort())});
        break;
      }
      // Any other connection type opens no link and raises nothing here.
      default:
        break;
    }
  }
  ~TConnection() {
    try {
      FTerminal->Invoke("CommClose");
    } catch (const std::exception&) {
      // The object is released anyway, which ends its connection.
    }
  }
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  platform::IDispatch& Terminal() { return *FTerminal; }

private:
  std::unique_ptr<platform::IDispatch> FTerminal;
};

TTerminal_Norvel_NT250_Bank::TTerminal_Norvel_NT250_Bank() { GetSerialNum(); }

void TTerminal_Norvel_NT250_Bank::Sale(double ASumma) {
  // Amounts go in kopecks through vendor::Kopecks; the refund passes one argument more than the
  // purchase.
  Pay("Purchase", {TVariant(vendor::Kopecks(ASumma)), TVariant(0), TVariant(1)});
}

void TTerminal_Norvel_NT250_Bank::Refund(double ASumma, const std::string&) {
  Pay("Refund", {TVariant(vendor::Kopecks(ASumma)), TVariant(0), TVariant(1), TVariant(0)});
}

std::string TTerminal_Norvel_NT250_Bank::GetSerialNum() {
  vendor::RefuseWhileWaiting(FIsWaitResponse);
  TConnection Connection;
  Connection.Terminal().Invoke("PosGetInfo");
  Wait(Connection.Terminal());
  // The serial number is read only after the wait succeeded; the connection closes when the
  // function returns.
  return common::Utf8Copy(Text(Connection.Terminal(), "TerminalInfo"), 21, 8);
}

void TTerminal_Norvel_NT250_Bank::Pay(const char* AMember, const TArguments& AArguments) {
  // The busy refusal is outside the try, so its text carries no prefix. Every failure inside, the
  // connection's included, gets "Помилка: ".
  vendor::RefuseWhileWaiting(FIsWaitResponse);
  try {
    TConnection Connection;
    platform::IDispatch& Terminal = Connection.Terminal();
    Terminal.Invoke(AMember, AArguments);
    Wait(Terminal);
    ReadReturnValues(Terminal);
    // These fields are copied before Confirm, so a failed confirmation still leaves this payment's
    // values in them while the operation raises.
    FLastRRN = FReturnValues.RRN;
    FLastAuthCode = FReturnValues.AuthCode;
    FLastEPZ = FReturnValues.PAN;
    FLastCardType = FReturnValues.IssuerName;
    FLastTerminalID = FReturnValues.TerminalID;
    FLastMerchantID = FReturnValues.MerchantID;
    // Confirm is a second component operation, polled the same way; the connection closes only
    // after it ends.
    Terminal.Invoke("Confirm");
    Wait(Terminal);
  } catch (const std::exception& E) {
    throw common::EOperationError(std::string("Помилка: ") + E.what());
  }
}

// The operation's own error code and description are reported (the last status message the
// terminal showed says nothing about why the operation failed).
void TTerminal_Norvel_NT250_Bank::Wait(platform::IDispatch& ATerminal) {
  // exchange returns the old value, so a Wait that finds the flag set returns at once without
  // polling.
  if (FIsWaitResponse.exchange(true)) return;
  while (ATerminal.Invoke("LastResult").AsInteger() == kRunning) vendor::PauseBetweenPolls();
  const bool Succeeded = ATerminal.Invoke("LastResult").AsInteger() == 0;
  // The flag is cleared before any error is raised, so a failed operation does not leave the
  // driver busy.
  FIsWaitResponse = false;
  if (Succeeded) return;
  const auto Code = ATerminal.Invoke("LastErrorCode").As<int>();
  if (Code == kRefused) throw common::EOperationError("Операція відмінена. Код помилки: " + std::to_string(Code));
  throw common::EOperationError(Text(ATerminal, "LastErrorDescription") + " Код помилки: " + std::to_string(Code));
}

void TTerminal_Norvel_NT250_Bank::ReadReturnValues(platform::IDispatch& ATerminal) {
  FReturnValues.LastErrorCode = Text(ATerminal, "LastErrorCode");
  FReturnValues.LastErrorDescription = Text(ATerminal, "LastErrorDescription");
  FReturnValues.LastResult = Text(ATerminal, "LastResult");
  FReturnValues.ResponseCode = Text(ATerminal, "ResponseCode");
  // A ResponseCode of "20" counts as completed even when LastResult is "1"; any other LastResult
  // is completed outright.
  const bool Completed = FReturnValues.LastResult != "1" || FReturnValues.ResponseCode == "20";
  // An incomplete answer still reads the full record when LastErrorCode is "4"; otherwise the
  // members below keep the previous read's values. For example, LastResult "1", ResponseCode "05"
  // and LastErrorCode "4" read the table but not ScenarioData.
  if (!Completed && FReturnValues.LastErrorCode != "4") return;
  for (const auto& [Member, Field] : kPaymentMembers) FReturnValues.*Field = Text(ATerminal, Member);
  if (Completed) FReturnValues.ScenarioData = Text(ATerminal, "ScenarioData");
}

}  // namespace payment
