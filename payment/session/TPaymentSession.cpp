/*
 * Checks a connection choice, writes it into the settings, then builds the terminal controller and
 * the API service on top of it. When the controller does not connect, the settings writes are
 * undone. The anonymous helpers snapshot and restore the touched keys and normalise the typed
 * address and port. Disconnect and the destructor reset the service before the controller, because
 * the service is made from *FController.
 */
#include "payment/session/TPaymentSession.h"

#include <algorithm>

#include "common/Numbers.h"
#include "payment/drivers/DriverTable.h"
#include "payment/settings/TSettings.h"

namespace payment {

namespace {

// The settings a connection attempt changes, to put back when it fails.
struct TRemembered {
  int Terminal;
  int Type;
  std::string Ip;
  int ComPort;
  int EthPort;
  int Speed;
  bool AutoConnect;

  static TRemembered Read(TSettings& ASettings) {
    return {ASettings.TerminalInd(), ASettings.TypeInd(), ASettings.Ip(),         ASettings.ComPortInd(),
            ASettings.EthPort(),     ASettings.SpeedInd(), ASettings.AutoConnect()};
  }
  void Restore(TSettings& ASettings) const {
    ASettings.SetTerminalInd(Terminal);
    ASettings.SetTypeInd(Type);
    ASettings.SetIp(Ip);
    ASettings.SetComPortInd(ComPort);
    ASettings.SetEthPort(EthPort);
    ASettings.SetSpeedInd(Speed);
    ASettings.SetAutoConnect(AutoConnect);
  }
};

// Removes only space characters, the blanks the address field allows between its parts; tabs and
// other whitespace stay.
std::string WithoutBlanks(std::string AText) {
  std::erase(AText, ' ');
  return AText;
}

// The TCP port text as a number, 2000 when it is none.
int EthPortOf(const std::string& AText) {
  // Any text TextToInt rejects gives the default port, including the empty text of a blank field.
  try {
    return static_cast<int>(common::TextToInt(AText));
  } catch (const common::EConvertError&) {
    return 2000;
  }
}

}  // namespace

// The stored ETH_PORT goes back to text, so a headless start passes through the same parsing
// Connect applies to typed input.
TConnectChoice StoredChoice(TSettings& ASettings) {
  return {ASettings.TerminalInd(), ASettings.TypeInd(), ASettings.ComPortInd(),  ASettings.SpeedInd(),
          ASettings.Ip(),          std::to_string(ASettings.EthPort()), ASettings.DelayJson()};
}

TPaymentSession::TPaymentSession(TSettings& ASettings, TDriverFactory ACreateDriver)
    : FSettings(ASettings), FCreateDriver(std::move(ACreateDriver)) {}

TPaymentSession::~TPaymentSession() { Disconnect(); }

TConnectResult TPaymentSession::Connect(const TConnectChoice& AChoice) {
  const bool Ethernet = AChoice.Type == kTypeEthernet;
  // Ethernet is refused for terminal 1 and the JSON terminal before any setting is read or
  // written. The bounds check guards the name table and gives an empty name for an index outside
  // it.
  if (Ethernet && (AChoice.Terminal == 1 || AChoice.Terminal == kJsonTerminal)) {
    const bool Known = AChoice.Terminal >= 0 && AChoice.Terminal < static_cast<int>(kTerminalNames.size());
    return {TConnectOutcome::coRefused,
            std::string(Known ? kTerminalNames[AChoice.Terminal] : "") + " не підтримує підключення Ethernet"};
  }
  const std::string Ip = Ethernet ? WithoutBlanks(AChoice.Ip) : std::string();
  // The length test is on the address with blanks removed, so a short address padded with blanks
  // is still refused; the message quotes the address as typed.
  if (Ethernet && Ip.size() < 10) return {TConnectOutcome::coRefused, "Невірна IP адреса \"" + AChoice.Ip + "\""};

  // The snapshot is taken before the first write so Restore can write the old values back key by
  // key.
  const TRemembered Before = TRemembered::Read(FSettings);
  FSettings.SetTerminalInd(AChoice.Terminal);
  FSettings.SetTypeInd(AChoice.Type);
  FSettings.SetIp(Ip);
  FSettings.SetComPortInd(AChoice.ComPort);
  FSettings.SetEthPort(EthPortOf(AChoice.EthPort));
  FSettings.SetSpeedInd(AChoice.Speed);
  // AutoConnect is set true for every accepted choice, before it is known whether the terminal
  // connects.
  FSettings.SetAutoConnect(true);
  FSettings.SetDelayJson(AChoice.Delay);

  // The connection is judged through Connected() right after construction.
  auto Controller = std::make_unique<TTerminalController>(AChoice.Terminal, FCreateDriver);
  if (!Controller->Connected()) {
    // The local controller is destroyed on return and FController keeps its previous value.
    Before.Restore(FSettings);
    return {TConnectOutcome::coNotConnected, ""};
  }
  // The controller is stored before the service is built, so an API failure still leaves
  // Connected() true and Serving() false, with the new settings kept.
  FController = std::move(Controller);
  try {
    FService = std::make_unique<api::TApiService>(FSettings.ApiPort(), *FController);
  } catch (const std::exception& E) {
    return {TConnectOutcome::coApiFailed, E.what()};
  }
  return {TConnectOutcome::coConnected, ""};
}

void TPaymentSession::Disconnect() {
  FService.reset();
  FController.reset();
}

}  // namespace payment
