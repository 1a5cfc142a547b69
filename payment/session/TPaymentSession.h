#pragma once
// Connecting and disconnecting the terminal as the window's buttons (or a headless start) do:
// the choices are checked and stored, the controller connects the chosen terminal and the payment
// API starts on the instance's port. A failed connection puts the settings back as they were.
// Window (main) thread only.
#include <memory>
#include <string>

#include "payment/api/TApiService.h"
#include "payment/controller/TTerminalController.h"

namespace payment {

class TSettings;

// The connection as the window's controls give it.
struct TConnectChoice {
  int Terminal = 0;
  int Type = 0;        // kTypeSerial or kTypeEthernet
  int ComPort = 0;     // port number minus one
  int Speed = 9;       // index of the line speed table
  std::string Ip;      // as typed, blanks allowed ("192.168.  1. 10")
  std::string EthPort; // digits, or empty
  int Delay = 0;       // seconds after the JSON terminal's ping
};

// The choice the settings hold (what a headless start connects).
TConnectChoice StoredChoice(TSettings& ASettings);

enum class TConnectOutcome {
  coConnected,     // terminal connected, API listening
  coRefused,       // the choice was refused before anything changed; Message says why
  coNotConnected,  // the terminal did not connect (the reason is in the log); settings restored
  coApiFailed,     // the terminal connected but the API port could not be opened; Message says why
};

struct TConnectResult {
  TConnectOutcome Outcome;
  std::string Message;
};

class TPaymentSession {
public:
  // ACreateDriver: the driver table (tests give their own).
  TPaymentSession(TSettings& ASettings, TDriverFactory ACreateDriver);
  ~TPaymentSession();
  TPaymentSession(const TPaymentSession&) = delete;
  TPaymentSession& operator=(const TPaymentSession&) = delete;

  TConnectResult Connect(const TConnectChoice& AChoice);
  // Stops the API and releases the terminal; nothing when not connected.
  void Disconnect();

  bool Connected() const { return FController != nullptr; }
  bool Serving() const { return FService != nullptr; }

private:
  TSettings& FSettings;
  TDriverFactory FCreateDriver;
  std::unique_ptr<TTerminalController> FController;
  std::unique_ptr<api::TApiService> FService;
};

}  // namespace payment
