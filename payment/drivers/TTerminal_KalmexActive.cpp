/*
 * Drives a terminal through a scriptable control that is created afresh for each operation. Each
 * operation builds a TOpenControl and opens it on the configured link, then invokes the control's
 * members. The control's destructor detaches the event handler and calls PosClose. Payments are
 * asynchronous: the OnTrxComplete handler runs on the control's thread, stores the answer code and
 * clears FIsWaitResponse, and the calling thread polls that flag. These two atomics are the state
 * shared between the threads.
 */
#include "payment/drivers/TTerminal_KalmexActive.h"

#include <algorithm>
#include <memory>

#include "common/Errors.h"
#include "common/Numbers.h"
#include "common/ProcessContext.h"
#include "common/Text.h"
#include "payment/context/Context.h"
#include "payment/drivers/VendorLibraries.h"
#include "payment/settings/TSettings.h"
#include "platform/Dispatch.h"

namespace payment {
namespace {

using namespace std::chrono_literals;
using platform::TVariant;

// The serial number's place in the PosGetInfo text: characters 20 to 31.
constexpr std::size_t kSerialStart = 20;
constexpr std::size_t kSerialLength = 12;

// A control created and opened for one operation; PosClose and freeing it end the operation,
// whichever way it ends.
class TOpenControl {
public:
  TOpenControl() : FControl(vendor::CreateRegisteredComponent(TTerminal_KalmexActive::kProgId)) {}
  ~TOpenControl() {
    // The handler captures the driver's this, so it is detached before closing; PosClose failures
    // are only logged because the destructor must not throw.
    FControl->Advise({});
    try {
      FControl->Invoke("PosClose");
    } catch (const std::exception& E) {
      Log(std::string("PosClose: ") + E.what());
    }
  }
  TOpenControl(const TOpenControl&) = delete;
  TOpenControl& operator=(const TOpenControl&) = delete;

  platform::IDispatch& operator*() const { return *FControl; }
  platform::IDispatch* operator->() const { return FControl.get(); }

  // The link of the configured connection type.
  void Open() {
    TSettings& Settings = Context().Settings();
    switch (Settings.TypeInd()) {
      case kTypeSerial:
        FControl->PutProperty("TransportType", TVariant(0));
        if (Settings.ComPortInd() == -1) throw common::EOperationError(std::string(vendor::kNoPortText));
        // A serial link passes the port number straight to PosOpen; Ethernet opens TCP first and
        // then calls PosOpen with 0.
        FControl->Invoke("PosOpen", {TVariant(vendor::PortNumber())});
        return;
      case kTypeEthernet:
        FControl->PutProperty("TransportType", TVariant(2));
        if (Settings.Ip().empty()) throw common::EOperationError(std::string(vendor::kNoIpText));
        FControl->Invoke("CommOpenTCP", {TVariant(Settings.Ip()), TVariant(Settings.EthPort())});
        FControl->Invoke("PosOpen", {TVariant(0)});
        return;
      default:
        return;
    }
  }

private:
  std::unique_ptr<platform::IDispatch> FControl;
};

std::string WithoutNul(std::string AText) {
  // Removes every NUL, not only the trailing ones: "12\0\0" becomes "12".
  std::erase(AText, '\0');
  return AText;
}

// Runs AOperation, raising any failure again as "Помилка: " + its text.
template <typename TOperation>
void PrefixingErrors(TOperation AOperation) {
  try {
    AOperation();
  } catch (const std::exception& E) {
    // Each nesting adds one prefix: Sale wraps Purchase, which wraps again, so a failed sale reads
    // "Помилка: Помилка: <text>".
    throw common::EOperationError(std::string("Помилка: ") + E.what());
  }
}

}  // namespace

TTerminal_KalmexActive::TTerminal_KalmexActive() { GetSerialNum(); }

std::string TTerminal_KalmexActive::GetSerialNum() {
  vendor::RefuseWhileWaiting(FIsWaitResponse);
  TOpenControl Control;
  Control.Open();
  const std::string Info = Control->Invoke("PosGetInfo").AsString();
  const std::string Serial = common::Utf8Copy(Info, kSerialStart, kSerialLength);
  // The pause runs while the control is still open; PosClose follows only when Serial is returned.
  common::Process().Clock().Sleep(2000ms);
  return Serial;
}

void TTerminal_KalmexActive::Purchase(int ASign, double ASumma) {
  PrefixingErrors([&] {
    vendor::RefuseWhileWaiting(FIsWaitResponse);
    common::TClock& Clock = common::Process().Clock();
    Clock.Sleep(750ms);
    TOpenControl Control;
    Control.Open();
    Clock.Sleep(100ms);
    // The flag is set before Advise and PosPurchase, so an event that arrives at once clears it
    // and is not overwritten afterwards. A code of -1 marks that no event has come.
    FIsWaitResponse = true;
    FResponceCode = -1;
    Control->Advise([this](std::string_view AEvent, const platform::TArguments& AArguments) {
      if (AEvent != "OnTrxComplete") return;
      // The answer code is the event's argument at index 1.
      FResponceCode = AArguments.at(1).As<int>();
      FIsWaitResponse = false;
    });
    // The signed amount, for example -12.5 for a refund of 12.50, is passed as a double and is not
    // converted to kopecks.
    Control->Invoke("PosPurchase", {TVariant(ASign * ASumma), TVariant(0)});
    const auto Start = Clock.SystemNow();
    while (FIsWaitResponse && Clock.SystemNow() - Start <= kPaymentLimit) Clock.Sleep(500ms);
    // The flag is also cleared on a timeout, so the next operation is not refused as busy. A
    // timeout leaves the code at -1 and raises "Код відповіді: -1".
    FIsWaitResponse = false;
    if (FResponceCode != 0)
      throw common::EOperationError("Виникла помилка. Код відповіді: " + std::to_string(FResponceCode));
    ReadResult(*Control);
  });
}

void TTerminal_KalmexActive::ReadResult(platform::IDispatch& AControl) {
  FLastRRN = WithoutNul(AControl.Invoke("TrxRRN").AsString());
  FLastAuthCode = WithoutNul(AControl.Invoke("ApprovalCode").AsString());
  FLastCardType = WithoutNul(AControl.Invoke("IssuerName").AsString());
  FLastTerminalID = WithoutNul(AControl.Invoke("TerminalID").AsString());
  FLastMerchantID = WithoutNul(AControl.Invoke("MerchantId").AsString());
  FLastEPZ = WithoutNul(AControl.Invoke("TrxPAN").AsString());
}

void TTerminal_KalmexActive::Sale(double ASumma) {
  Log("Sale: " + common::FormatFixed2(ASumma));
  vendor::RefuseWhileWaiting(FIsWaitResponse);
  // The busy check runs before the wrapper, so the busy text raised here carries no prefix.
  PrefixingErrors([&] { Purchase(+1, ASumma); });
}

void TTerminal_KalmexActive::Refund(double ASumma, const std::string& /*ARRN: not passed to the terminal*/) {
  Log("Refund: " + common::FormatFixed2(ASumma));
  vendor::RefuseWhileWaiting(FIsWaitResponse);
  PrefixingErrors([&] { Purchase(-1, ASumma); });
}

}  // namespace payment
