#pragma once
// TermBridge.SignLib: purchases, refunds and information requests on a Norvel terminal on a serial
// port, as asynchronous operations. An operation member returns at once; GetLastResult reads 2
// until the operation has ended, then 0 (success) or 1 (failure) with getLastErrorCode (1 the
// exchange failed, 4 the terminal refused) and getLastErrorText. Members are called through the
// dispatch interface by name:
//   setUserTimeOut(ms)  setCommNum(port, baud)  PosPurchase(kopecks, add, host text)
//   PosRefund(kopecks, add, host text)  PosGetInfo()  Cancel()  SetRRN(text)
//   GetLastResult()  getLastErrorCode()  getLastErrorText()  GetRRN()  getAppCode()  getInfoBlock()
#include <cstdint>
#include <string>

#include "platform/Dispatch.h"
#include "termbridge/link/Tlv.h"
#include "termbridge/signlib/CTxnHandler.h"
#include "termbridge/signlib/CTxnWorker.h"

namespace termbridge {

class CSignLib final : public platform::TDispatchObject {
public:
  CSignLib();

private:
  void PosPurchase(std::int32_t ATotal, std::int32_t AAdd, const std::string& AHostText);
  void PosRefund(std::int32_t ATotal, std::int32_t AAdd, const std::string& AHostText);
  void PosGetInfo();
  // Hands ARequest to the worker. Before setCommNum the operation fails at once ("Com port
  // error") rather than leaving the result at "running".
  void Start(const TlvMessage& ARequest);

  CTxnHandler FHandler;
  std::string FRrnToRefund;  // Windows-1251 bytes given to SetRRN
  CTxnWorker FWorker{FHandler};
};

}  // namespace termbridge
