/*
 * Implements the dispatch object. The constructor registers every method and property by name.
 * Open and close build or drop a MessageChannel over a serial or TCP transport. Each operation
 * builds a TLV request and hands it to a CBankTxn on FOperationThread. The results and the
 * response record are written under FResultLock and read back by the properties. FOperationLock
 * orders channel changes and operation starts, while the port monitor calls DeviceRemoved from its
 * own thread.
 */
#include "termbridge/banklib/CBankLib.h"

#include <chrono>
#include <cstdio>

#include "common/CodePage.h"
#include "termbridge/link/Communication.h"
#include "termbridge/link/LinkError.h"
#include "termbridge/link/PacketCommStx.h"
#include "termbridge/link/SerialCommRS232.h"
#include "termbridge/link/SerialCommTCPIP.h"

namespace termbridge {

namespace {

using namespace std::chrono_literals;
using platform::TArguments;
using platform::TVariant;

// Values of LastResult. kResultRunning holds from the start of an operation until RunOperation has
// stored its end.
constexpr std::uint8_t kResultSuccess = 0;
constexpr std::uint8_t kResultFailure = 1;
constexpr std::uint8_t kResultRunning = 2;

// Values of LastErrorCode. Codes 1 to 3 index kErrorTexts, and code 4 takes its text from the
// terminal's answer.
constexpr std::uint8_t kErrorOpen = 1;
constexpr std::uint8_t kErrorNotOpen = 2;
constexpr std::uint8_t kErrorExchange = 3;
constexpr std::uint8_t kErrorRefused = 4;

// The ACK wait a connection starts with (each operation raises it to 6 s for its request).
constexpr unsigned kAckWait = 2000;
// Waits in milliseconds passed to the packet layer, like kAckWait.
constexpr unsigned kInterByteWait = 1500;
constexpr unsigned kFirstByteWait = 60000;
// The longest address and port texts CommOpenTCP takes.
constexpr std::size_t kMaxAddressLength = 16;
constexpr std::size_t kMaxPortLength = 8;

// The texts of error codes 1 to 3 by connection kind (COM port, TCP) and language (English,
// Ukrainian, Russian).
constexpr const char* kErrorTexts[3][2][3] = {
    {{"Com port error", "Помилка COM-порту", "Ошибка COM-порта"},
     {"connection not established", "З'єднання не встановлено", "Соединение не установлено"}},
    {{"Com port was not opened", "COM-порт не відкритий", "COM-порт не открыт"},
     {"connection to host is required", "Необхідно встановити з'єднання з терміналом",
      "Необходимо подключиться к терминалу"}},
    {{"Terminal connection error", "Помилка з'єднання", "Ошибка соединения"},
     {"Terminal connection error", "Помилка з'єднання", "Ошибка соединения"}},
};

// Response record tags.
constexpr std::uint32_t kTagStatus = 49;
constexpr std::uint32_t kTagResponseCode = 14;
constexpr std::uint32_t kTagErrorText = 15;

// Tag 1 carries the request type.
TlvMessage Request(std::uint32_t AType) {
  TlvMessage Message(kToTerminal);
  Message.SetInteger(1, AType);
  return Message;
}

}  // namespace

CBankLib::CBankLib() {
  // Adapts a handler that returns nothing to the dispatch signature by returning an empty
  // TVariant.
  const auto Action = [this](auto AAction) {
    return [this, AAction](const TArguments& A) {
      AAction(A);
      return TVariant();
    };
  };
  AddMethod("CommOpen", 2, Action([this](const TArguments& A) { CommOpen(A[0].As<std::uint8_t>(), A[1].As<std::int32_t>()); }));
  AddMethod("CommOpenTCP", 2, [this](const TArguments& A) {
    // Maps true to 0 and false to 1.
    return TVariant(CommOpenTCP(A[0].AsString(), A[1].AsString()) ? 0 : 1);  // S_OK or S_FALSE
  });
  AddMethod("CommClose", 0, Action([this](const TArguments&) { CommClose(); }));
  // Any value is stored; ErrorText treats values above 2 as English.
  AddMethod("SetErrorLang", 1, Action([this](const TArguments& A) { FErrorLanguage = A[0].As<std::uint8_t>(); }));
  // Takes the amount, the added amount and the merchant index. It sends type 1 with 1 at tag 2,
  // and adds tag 45 only when the added amount is non-zero.
  AddMethod("Purchase", 3, Action([this](const TArguments& A) {
              std::lock_guard Guard(FOperationLock);
              FAmount = A[0].As<std::uint32_t>();
              FAddAmount = A[1].As<std::uint32_t>();
              FMerchantIndex = A[2].As<std::uint8_t>();
              TlvMessage Message = Request(1);
              Message.SetInteger(2, 1);
              Message.SetInteger(3, FAmount);
              Message.SetInteger(33, FMerchantIndex);
              if (FAddAmount != 0) Message.SetInteger(45, FAddAmount);
              StartOperation(std::move(Message));
            }));
  AddMethod("Refund", 4, Action([this](const TArguments& A) {
              std::lock_guard Guard(FOperationLock);
              FAmount = A[0].As<std::uint32_t>();
              FAddAmount = A[1].As<std::uint32_t>();
              FMerchantIndex = A[2].As<std::uint8_t>();
              // The RRN is converted from UTF-8 to the single-byte encoding that the record's
              // texts are decoded from.
              FRrn = common::Utf8ToAnsi(A[3].AsString());
              TlvMessage Message = Request(1);
              Message.SetInteger(2, 10);
              Message.SetInteger(3, FAmount);
              Message.SetText(18, FRrn);
              Message.SetInteger(33, FMerchantIndex);
              if (FAddAmount != 0) Message.SetInteger(45, FAddAmount);
              StartOperation(std::move(Message));
            }));
  // The second phase of a sale: a type 5 request with no fields.
  AddMethod("Confirm", 0, Action([this](const TArguments&) {
              std::lock_guard Guard(FOperationLock);
              StartOperation(Request(5));
            }));
  AddMethod("PosGetInfo", 0, Action([this](const TArguments&) {
              std::lock_guard Guard(FOperationLock);
              TlvMessage Message = Request(3);
              Message.SetInteger(27, 8);
              StartOperation(std::move(Message));
            }));
  AddMethod("Cancel", 0, Action([this](const TArguments&) { Cancel(); }));

  // Reads through LastResult, which takes FResultLock itself.
  AddProperty("LastResult", [this] { return TVariant(LastResult()); });
  AddProperty("LastErrorCode", [this] {
    std::lock_guard Guard(FResultLock);
    return TVariant(FLastErrorCode);
  });
  AddProperty("LastErrorDescription", [this] {
    std::lock_guard Guard(FResultLock);
    return TVariant(FLastErrorDescription);
  });
  AddProperty("LastStatMsgCode", [this] {
    std::lock_guard Guard(FResultLock);
    return TVariant(FRecord.StatusCode());
  });
  AddProperty("LastStatMsgDescription", [this] {
    std::lock_guard Guard(FResultLock);
    return TVariant(common::AnsiToUtf8(FRecord.StatusText()));
  });
  AddProperty("DateTime", [this] { return TVariant(DateTime()); });
  AddProperty("ExpDate", [this] { return TVariant(ExpDate()); });
  // Each property captures its own tag and returns that tag's text, converted to UTF-8, from the
  // latest record.
  for (const auto& [Name, Tag] : std::initializer_list<std::pair<const char*, std::uint32_t>>{
           {"pan", 4}, {"TerminalID", 5}, {"MerchantID", 6}, {"AuthCode", 16}, {"CardHolder", 23},
           {"IssuerName", 26}, {"rrn", 18}, {"emvAID", 46}, {"TerminalInfo", 68}, {"ScenarioData", 76}})
    AddProperty(Name, [this, Tag] { return RecordText(Tag); });
  // Integer fields are widened to 64 bits; ResponseCode reads the same tag that RunOperation
  // checks.
  for (const auto& [Name, Tag] : std::initializer_list<std::pair<const char*, std::uint32_t>>{
           {"ResponseCode", 14}, {"InvoiceNum", 17}, {"TotalsDebitAmt", 35}, {"TotalsDebitNum", 34},
           {"TotalsCreditAmt", 37}, {"TotalsCreditNum", 36}, {"TotalsCancelledAmt", 39},
           {"TotalsCancelledNum", 38}, {"SignVerif", 40}, {"TxnNum", 41}, {"Amount", 3}, {"AddAmount", 45},
           {"EntryMode", 50}, {"TxnType", 43}})
    AddProperty(Name, [this, Tag] { return RecordInteger(Tag); });
}

CBankLib::~CBankLib() {
  // CommClose waits out a running operation and joins its thread before the members are destroyed.
  CommClose();
  if (FOperationThread.joinable()) FOperationThread.join();
}

// Any earlier connection is closed first. The result is set to success before opening, so a
// failure in OpenChannel overwrites it with code 1.
void CBankLib::CommOpen(std::uint8_t APort, std::int32_t ABaudRate) {
  CommClose();
  FConnectionKind = TConnectionKind::ckComPort;
  const std::string PortPath = ComPortPath(APort);
  SetResult(kResultSuccess, 0, {});
  if (!OpenChannel([&] { return std::make_unique<SerialCommRS232>(PortPath, ABaudRate); })) return;
  try {
    // The device is watched only after the port has opened; DeviceRemoved is then called on
    // removal.
    FMonitor.Start(PortPath);
  } catch (const std::exception&) {
    // A port that opened has a device node; without one there is nothing to watch.
  }
}

bool CBankLib::CommOpenTCP(const std::string& AAddress, const std::string& APort) {
  CommClose();
  FConnectionKind = TConnectionKind::ckTcp;
  const std::string Address = common::Utf8ToAnsi(AAddress);
  const std::string Port = common::Utf8ToAnsi(APort);
  // Over-long texts are refused before any connection attempt; the result stays as CommClose left
  // it.
  if (Address.size() > kMaxAddressLength || Port.size() > kMaxPortLength) return false;
  SetResult(kResultSuccess, 0, {});
  return OpenChannel([&] { return std::make_unique<SerialCommTCPIP_native>(Address, Port); });
}

template <class TMakeTransport>
bool CBankLib::OpenChannel(TMakeTransport AMakeTransport) {
  // Holding the lock keeps an operation from starting while FChannel is replaced. The new channel
  // is stored only after its packet layer is attached.
  std::lock_guard Guard(FOperationLock);
  try {
    auto Channel = std::make_unique<MessageChannel>(0);
    Channel->AttachPacketLayer(std::make_unique<PacketCommStx>(
        AMakeTransport(), kAckWait, kInterByteWait, kFirstByteWait));
    FChannel = std::move(Channel);
    return true;
  } catch (const std::exception&) {
    // Any std::exception thrown while the transport or packet layer is built becomes error 1, with
    // text chosen by connection kind and language.
    SetResult(kResultFailure, kErrorOpen, ErrorText(kErrorOpen));
    return false;
  }
}

void CBankLib::CommClose() {
  // A running operation gets a second to end on its own, is then cancelled, and is polled every
  // 100 ms until it has ended.
  if (LastResult() == kResultRunning) {
    std::this_thread::sleep_for(1000ms);
    if (LastResult() == kResultRunning) Cancel();
    while (LastResult() == kResultRunning) std::this_thread::sleep_for(100ms);
  }
  SetResult(kResultSuccess, 0, {});
  // The monitor is stopped before FOperationLock is taken.
  FMonitor.Stop();
  std::lock_guard Guard(FOperationLock);
  // The thread is joined before the channel is reset, because the transaction holds a reference to
  // *FChannel.
  if (FOperationThread.joinable()) FOperationThread.join();
  FChannel.reset();
}

// Called with FOperationLock held.
void CBankLib::StartOperation(TlvMessage ARequest) {
  // Without a channel, the result becomes error 2 and no thread starts.
  if (!FChannel) {
    SetResult(kResultFailure, kErrorNotOpen, ErrorText(kErrorNotOpen));
    return;
  }
  // One operation at a time on a connection: a second start while one runs is dropped.
  if (FCurrentTxn) return;
  {
    // Set before the thread starts, so a property read right after the call already sees 2 and an
    // empty record.
    std::lock_guard Guard(FResultLock);
    FLastResult = kResultRunning;
    FRecord.Clear();
  }
  // The previous thread has cleared FCurrentTxn but may still be writing its result. A joinable
  // std::thread must be joined before it is assigned, or std::terminate is called.
  if (FOperationThread.joinable()) FOperationThread.join();
  // Shared with the thread, so Cancel and Stop can reach the transaction while it runs.
  FCurrentTxn = std::make_shared<CBankTxn>(*FChannel, std::move(ARequest));
  FOperationThread = std::thread(&CBankLib::RunOperation, this, FCurrentTxn);
}

void CBankLib::RunOperation(std::shared_ptr<CBankTxn> ATxn) {
  const CBankTxn::TEnd End = ATxn->Run(FRecord, FResultLock);
  {
    std::lock_guard Guard(FOperationLock);
    // Clearing it lets the next operation start. LastResult still reads 2 until the result is
    // stored below.
    FCurrentTxn.reset();
  }
  if (End != CBankTxn::TEnd::enCompleted) {
    // Both a failed and a stopped exchange give error 3.
    SetResult(kResultFailure, kErrorExchange, ErrorText(kErrorExchange));
    return;
  }
  std::lock_guard Guard(FResultLock);
  FLastResult = kResultSuccess;
  FLastErrorCode = 0;
  const std::uint32_t Status = FRecord.Integer(kTagStatus);
  // The terminal refused if the status is 2, or if the status is 0 and the response code is
  // non-zero. For example, status 0 with response code 5 gives LastResult 1, code 4 and the text
  // at tag 15.
  if ((Status == 0 && FRecord.Integer(kTagResponseCode) != 0) || Status == 2) {
    FLastResult = kResultFailure;
    FLastErrorCode = kErrorRefused;
    FLastErrorDescription = common::AnsiToUtf8(FRecord.Text(kTagErrorText));
  }
}

void CBankLib::Cancel() {
  // The lock keeps RunOperation from releasing the transaction during the call. With nothing
  // running, the call does nothing.
  std::lock_guard Guard(FOperationLock);
  if (FCurrentTxn) FCurrentTxn->Cancel();
}

// On the monitor's thread: the running operation is stopped, and once it has ended the connection
// goes (later operations find none open).
void CBankLib::DeviceRemoved() {
  {
    std::lock_guard Guard(FOperationLock);
    // Stop makes Poll return enStopped, which RunOperation records as error 3.
    if (FCurrentTxn) FCurrentTxn->Stop();
  }
  if (LastResult() == kResultRunning) {
    std::this_thread::sleep_for(1000ms);
    while (LastResult() == kResultRunning) std::this_thread::sleep_for(100ms);
  }
  // The thread is joined before the channel is dropped; the monitor itself is not stopped here.
  std::lock_guard Guard(FOperationLock);
  if (FOperationThread.joinable()) FOperationThread.join();
  FChannel.reset();
}

void CBankLib::SetResult(std::uint8_t AResult, std::uint8_t ACode, std::string ADescription) {
  std::lock_guard Guard(FResultLock);
  FLastResult = AResult;
  FLastErrorCode = ACode;
  FLastErrorDescription = std::move(ADescription);
}

std::string CBankLib::ErrorText(int ACode) const {
  // A language above 2 falls back to index 0. The row is ACode - 1, so only codes 1 to 3 are
  // valid; the column is 1 for TCP. For example, code 2 over TCP in language 1 reads
  // kErrorTexts[1][1][1].
  const std::uint8_t Language = FErrorLanguage <= 2 ? FErrorLanguage.load() : 0;
  return kErrorTexts[ACode - 1][FConnectionKind == TConnectionKind::ckTcp][Language];
}

std::uint8_t CBankLib::LastResult() const {
  std::lock_guard Guard(FResultLock);
  return FLastResult;
}

TVariant CBankLib::RecordText(std::uint32_t ATag) const {
  std::lock_guard Guard(FResultLock);
  return TVariant(common::AnsiToUtf8(FRecord.Text(ATag)));
}

TVariant CBankLib::RecordInteger(std::uint32_t ATag) const {
  std::lock_guard Guard(FResultLock);
  return TVariant(std::int64_t(FRecord.Integer(ATag)));
}

std::string CBankLib::DateTime() const {
  std::lock_guard Guard(FResultLock);
  std::string Text;
  // Each tag is printed as at least two zero-padded digits. For example, the values 5, 3, 24, 9,
  // 7, 2 give "050324090702".
  for (const std::uint32_t Tag : {10, 9, 8, 11, 12, 13}) {
    char Part[16];
    std::snprintf(Part, sizeof Part, "%02d", int(FRecord.Integer(Tag)));
    Text += Part;
  }
  return Text;
}

std::string CBankLib::ExpDate() const {
  std::lock_guard Guard(FResultLock);
  char Text[32];
  // Tags 24 and 25 are joined as two zero-padded numbers, for example 7 and 26 give "0726".
  std::snprintf(Text, sizeof Text, "%02d%02d", int(FRecord.Integer(24)), int(FRecord.Integer(25)));
  return Text;
}

}  // namespace termbridge
