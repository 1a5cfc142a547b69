#pragma once
// The driver of Kalmex terminals over the paylink library (paylink.h). It holds no link between
// operations: each one opens a paylink handle to COM<COM_PORT_IND + 1> or to IP:ETH_PORT (by
// TYPE_IND), sets the command's fields, sends the action, waits for the final answer code, reads
// the answer's fields and closes the handle again, also after an error.
//
// An operation blocks the calling thread until the terminal has finished (paylink waits on real
// time, up to two minutes an answer, and the terminal's notices and keep-alives prolong the wait).
// A second operation while one waits is refused with the busy text. Every failure raises
// common::EOperationError with its text.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "payment/controller/PosDevice.h"

namespace payment {

class TTerminal_Kalmex final : public TPosDevice {
public:
  // How long one pos_receive waits for the terminal's next answer.
  static constexpr std::int32_t kReceiveTimeoutMs = 120000;
  // The buffer a field is read into, its terminating zero included.
  static constexpr std::int32_t kFieldBufferSize = 10241;

  // Identifies the terminal (GetSerialNum).
  TTerminal_Kalmex();
  void Sale(double ASumma) override;
  // ARRN is not passed: the terminal finds the payment itself.
  void Refund(double ASumma, const std::string& ARRN) override;
  // The terminal's "pos_serial".
  std::string GetSerialNum() override;

private:
  class TLink;
  // The link of the configured connection type, opened.
  static void Open(TLink& ALink);
  void Pay(std::int32_t AAction, std::string_view ADescription, double ASumma);
  void SendAction(TLink& ALink, std::int32_t AAction, std::string_view ADescription);
  // Receives until a final answer code and judges it.
  void Wait(TLink& ALink);

  std::atomic<bool> FIsWaitResponse = false;
};

}  // namespace payment
