#pragma once
// TermBridge.BankLib: a Norvel terminal over a serial port or TCP with an explicit connection
// (CommOpen or CommOpenTCP ... CommClose) and a two-phase sale (Purchase or Refund, then Confirm
// once the results are read). Each operation runs on a thread of its own; LastResult reads 2 until
// it has ended, then 0 or 1 with LastErrorCode (1 the connection could not be opened, 2 none is
// open, 3 the exchange failed, 4 the terminal refused) and LastErrorDescription. Members are
// called through the dispatch interface by name; properties are read by name without arguments.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/Dispatch.h"
#include "termbridge/banklib/CBankTxn.h"
#include "termbridge/banklib/TResponseRecord.h"
#include "termbridge/link/MessageChannel.h"
#include "termbridge/link/PortMonitor.h"

namespace termbridge {

class CBankLib final : public platform::TDispatchObject {
public:
  CBankLib();
  // Closes a connection still open.
  ~CBankLib() override;

private:
  enum class TConnectionKind : std::uint8_t { ckComPort = 0, ckTcp = 1 };

  void CommOpen(std::uint8_t APort, std::int32_t ABaudRate);
  // False when it did not connect.
  bool CommOpenTCP(const std::string& AAddress, const std::string& APort);
  void CommClose();
  // Opens the channel over ATransport's packet layer; a failure sets error code 1.
  template <class TMakeTransport>
  bool OpenChannel(TMakeTransport AMakeTransport);
  void StartOperation(TlvMessage ARequest);
  void RunOperation(std::shared_ptr<CBankTxn> ATxn);
  void Cancel();
  void DeviceRemoved();

  void SetResult(std::uint8_t AResult, std::uint8_t ACode, std::string ADescription);
  // The text of error code ACode (1 to 3) in the chosen language for the connection kind.
  std::string ErrorText(int ACode) const;
  std::uint8_t LastResult() const;

  // Properties of the response record.
  platform::TVariant RecordText(std::uint32_t ATag) const;
  platform::TVariant RecordInteger(std::uint32_t ATag) const;
  std::string DateTime() const;
  std::string ExpDate() const;

  std::atomic<std::uint8_t> FErrorLanguage = 0;
  std::atomic<TConnectionKind> FConnectionKind = TConnectionKind::ckComPort;
  std::uint32_t FAmount = 0;
  std::uint32_t FAddAmount = 0;
  std::uint8_t FMerchantIndex = 0;
  std::string FRrn;  // Windows-1251 bytes

  // Guards the channel, the current transaction and starting operations.
  mutable std::mutex FOperationLock;
  std::unique_ptr<MessageChannel> FChannel;
  std::shared_ptr<CBankTxn> FCurrentTxn;
  std::thread FOperationThread;

  // Guards the results and the response record.
  mutable std::mutex FResultLock;
  std::uint8_t FLastResult = 1;
  std::uint8_t FLastErrorCode = 1;
  std::string FLastErrorDescription = "Connection is not established";
  TResponseRecord FRecord;

  CPortMonitor FMonitor{[this] { DeviceRemoved(); }};
};

}  // namespace termbridge
