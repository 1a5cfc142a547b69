#pragma once
// The one connected card terminal: owns its driver, runs payments and refunds on it and keeps
// the results of the last successful operation for the payment API.
//
// Threads: the window (or main) creates and destroys the controller; payments, refunds,
// GetSerialNum and the accessors come from the HTTP workers. One terminal operation runs at a
// time: an operation that arrives while another runs is refused with "Термінал виконує
// попередню команду." instead of reaching the driver.
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "payment/controller/PosDevice.h"

namespace payment {

// The results of the last successful operation, as the API answers them.
struct TLastOperation {
  std::string RRN;
  std::string AuthCode;
  std::string Epz;
  std::string CardType;
  std::string TerminalID;
  std::string MerchantID;
  double Sum = 0;
  std::string ActionType;  // "PAY", "RETURN", or empty before the first operation
};

// Creates the driver of a terminal index or raises with the reason (DriverTable's CreateDriver).
using TDriverFactory = std::function<std::unique_ptr<IPosDevice>(int AIndex)>;

class TTerminalController {
public:
  // Connects the driver of AIndTerminal; never raises: a failure is logged
  // ("TTerminalController: " + reason) and the controller stays not connected.
  TTerminalController(int AIndTerminal, const TDriverFactory& ACreateDriver);
  // Disconnects ("Термінал відключений") and destroys the driver.
  ~TTerminalController();
  TTerminalController(const TTerminalController&) = delete;
  TTerminalController& operator=(const TTerminalController&) = delete;

  bool Connected() const { return FConnected; }

  // True on success; false with the reason in AMsg ("Terminal not connected", the driver's text).
  bool Sale(double ASum, std::string& AMsg);
  // ARRN goes to the driver unchanged.
  bool Refund(double ASum, const std::string& ARRN, std::string& AMsg);
  // The terminal's identification; raises the driver's error. Connected controllers only.
  std::string GetSerialNum();

  // All values of the last successful operation at once (never a mix of two operations).
  TLastOperation Last() const;
  std::string LastRRN() const { return Last().RRN; }
  std::string LastAuthCode() const { return Last().AuthCode; }
  std::string LastEpz() const { return Last().Epz; }
  std::string LastCardType() const { return Last().CardType; }
  std::string LastTerminalID() const { return Last().TerminalID; }
  std::string LastMerchantID() const { return Last().MerchantID; }
  std::string LastActionType() const { return Last().ActionType; }
  double LastSum() const { return Last().Sum; }

private:
  void Reset();
  void Disconnect();
  bool PerformTerminalOperation(bool AIsReturn, const std::string& ARRN, std::string& AMsg, double ASum);
  // The driver for one operation; raises "Термінал виконує попередню команду." while another runs.
  std::unique_lock<std::mutex> TakeTerminal();

  bool FConnected = false;
  std::unique_ptr<IPosDevice> FDevice;
  std::mutex FOperation;      // held while the driver works
  mutable std::mutex FFields;  // FLast
  TLastOperation FLast;
};

}  // namespace payment
