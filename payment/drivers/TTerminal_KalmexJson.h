#pragma once
// The driver of the terminals that speak the JSON line protocol (KalmexJsonProtocol.h) on a serial
// port. Each request is one exchange: the port COM<COM_PORT_IND + 1> is opened exclusively, the
// request written, the answer read up to its NUL byte, and the port closed again. An exchange
// blocks the calling thread until the answer, at most kAnswerLimit on the process clock; a port
// that goes away and an answer without end fail it at once. A second exchange at the same time
// fails to open the port. No lock and no busy flag of its own.
//
// Every failure raises common::EOperationError with its text, except an answer confirming the
// request with an "error" that is no boolean: common::EConvertError.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "payment/controller/PosDevice.h"

namespace payment {

class TTerminal_KalmexJson final : public TPosDevice {
public:
  // How long a terminal may take to answer (a card payment waits for the customer).
  static constexpr std::chrono::milliseconds kAnswerLimit{150000};
  // An answer this long without its NUL byte is no answer of this protocol.
  static constexpr std::size_t kMaxAnswerBytes = 64 * 1024;

  // Checks the link and identifies the terminal (GetSerialNum).
  TTerminal_KalmexJson();
  void Sale(double ASumma) override;
  // ARRN goes to the terminal unless it is blank.
  void Refund(double ASumma, const std::string& ARRN) override;
  // The link check, then the terminal's vendor followed by its model.
  std::string GetSerialNum() override;

private:
  void CheckLink();
  void Pay(std::string_view AMethod, double ASumma, std::string_view ARRN);
};

}  // namespace payment
