#pragma once
// "KalmexAx.TerminalControl": a Kalmex terminal behind the late-bound component interface, over
// paylink. Members (names without regard to case; texts UTF-8):
//
//   TransportType            property, read-write: 0 serial port (default), 2 TCP.
//   CommOpenTCP(ip, port)    notes the terminal's TCP address for the next PosOpen; gives 0.
//   PosOpen(port)            opens the link: serial "COM<port>", or with TransportType 2 the
//                            address of CommOpenTCP (port is then 0). Gives 0; raises when the
//                            terminal cannot be reached.
//   PosGetInfo()             asks the terminal for its data; the text "Kalmex POS serial: "
//                            followed by its serial number, so characters 20 to 31 (counting
//                            from 1) are the serial. Raises when the terminal does not answer it.
//   PosPurchase(amount, 0)   starts a payment of amount hryvnias (negative: a refund of its
//                            absolute value) on a thread of its own and gives 0 at once. Its end
//                            raises the event OnTrxComplete(sender, code) on that thread: sender
//                            is empty (variants carry no object references), code 0 approved,
//                            else paylink's answer code (RESP_DECLINE, RESP_BREAK, ...) or
//                            kLinkFailure when the link failed.
//   TrxRRN(), TrxPAN()       the last payment's RRN and card number.
//   ApprovalCode, IssuerName, TerminalID, MerchantId
//                            read-only properties of the last payment.
//   PosClose()               stops a payment still waiting (without its event), closes the link;
//                            gives 0. The object's destruction does the same.
//
// PosOpen, PosGetInfo and PosPurchase raise while a payment runs. Members may be called from any
// one thread at a time; the results may be read while a payment runs.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "paylink.h"
#include "platform/Dispatch.h"

namespace kalmexax {

// The event's code for a payment whose link failed (never a paylink answer code).
inline constexpr std::int32_t kLinkFailure = -2;

class TTerminalControl final : public platform::TDispatchObject {
public:
  static constexpr std::int64_t kTransportSerial = 0;
  static constexpr std::int64_t kTransportTcp = 2;

  TTerminalControl();
  ~TTerminalControl() override;

private:
  // The values of an approved payment, as the terminal gave them.
  struct TTrxResult {
    std::string FRRN;
    std::string FPAN;
    std::string FApprovalCode;
    std::string FIssuerName;
    std::string FTerminalID;
    std::string FMerchantId;
  };

  void PosOpen(std::int64_t APort);
  std::string PosGetInfo();
  void PosPurchase(double AAmount);
  void PosClose();
  // The payment thread: the whole exchange and the event.
  void Purchase(std::int32_t AAction, const std::string& AKopecks, std::stop_token AStop);
  std::string Result(std::string TTrxResult::*AField) const;
  // Raises unless the link is open and no payment runs.
  void CheckReady() const;
  void CheckNotPurchasing() const;

  std::int64_t FTransportType = kTransportSerial;
  std::string FTcpAddress;
  pos_handle_t FHandle = nullptr;  // used by the payment thread while FPurchasing
  std::atomic<bool> FPurchasing = false;
  mutable std::mutex FResultLock;
  TTrxResult FResult;
  std::jthread FPayment;
};

}  // namespace kalmexax
