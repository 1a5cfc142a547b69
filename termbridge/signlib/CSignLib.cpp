/*
 * Exposes the payment object's operations by name through the dispatch interface. The purchase,
 * refund and information members build request messages and hand them to the worker. The getters
 * read back the handler's recorded outcome and the texts of the last answer. Text is UTF-8 on the
 * caller's side and Windows-1251 inside messages. The port, baud rate and user timeout are read
 * from the handler at each start, so a change affects only operations started afterwards.
 */
#include "termbridge/signlib/CSignLib.h"

#include "common/CodePage.h"

namespace termbridge {

namespace {

using platform::TArguments;
using platform::TVariant;

// The handler accepts only an answer whose type is this value plus one.
constexpr std::uint32_t kTypeRequest = 8;
constexpr std::uint32_t kOperationPurchase = 1;
constexpr std::uint32_t kOperationRefund = 2;
constexpr std::uint32_t kOperationInfo = 32;

constexpr std::uint32_t kTagAuthCode = 16;
constexpr std::uint32_t kTagRrn = 25;
constexpr std::uint32_t kTagInfoBlock = 50;

// A purchase or refund request; ARrn (Windows-1251) goes with a refund when not empty.
TlvMessage PaymentRequest(std::uint32_t AOperation, std::int32_t ATotal, std::int32_t AAdd,
                          const std::string& AHostText, const std::string& ARrn) {
  TlvMessage Request(kToTerminal);
  Request.SetInteger(1, kTypeRequest);
  // A negative amount keeps its two's-complement bits as an unsigned value; for example, -1 goes
  // as 0xFFFFFFFF.
  Request.SetInteger(6, static_cast<std::uint32_t>(ATotal));
  Request.SetInteger(7, static_cast<std::uint32_t>(AAdd));
  // Purchases pass an empty RRN, so only refunds can carry tag 25.
  if (!ARrn.empty()) Request.SetText(25, ARrn);
  Request.SetInteger(28, AOperation);
  Request.SetText(29, common::Utf8ToAnsi(AHostText));
  Request.SetInteger(30, 0);
  Request.SetInteger(31, 0);
  return Request;
}

}  // namespace

CSignLib::CSignLib() {
  // The number given to AddMethod matches how many arguments each lambda reads from A.
  AddMethod("Cancel", 0, [this](const TArguments&) {
    FWorker.Cancel();
    return TVariant();
  });
  AddMethod("PosPurchase", 3, [this](const TArguments& A) {
    PosPurchase(A[0].As<std::int32_t>(), A[1].As<std::int32_t>(), A[2].AsString());
    return TVariant();
  });
  AddMethod("PosRefund", 3, [this](const TArguments& A) {
    PosRefund(A[0].As<std::int32_t>(), A[1].As<std::int32_t>(), A[2].AsString());
    return TVariant();
  });
  AddMethod("PosGetInfo", 0, [this](const TArguments&) {
    PosGetInfo();
    return TVariant();
  });
  AddMethod("setUserTimeOut", 1, [this](const TArguments& A) {
    FHandler.SetUserTimeOut(A[0].As<std::int32_t>());
    return TVariant();
  });
  AddMethod("setCommNum", 2, [this](const TArguments& A) {
    FHandler.SetCommNum(A[0].As<std::uint8_t>(), A[1].As<std::int32_t>());
    return TVariant();
  });
  AddMethod("SetRRN", 1, [this](const TArguments& A) {
    // The converted RRN is kept for every later PosRefund; nothing in this file clears it.
    FRrnToRefund = common::Utf8ToAnsi(A[0].AsString());
    return TVariant();
  });
  AddMethod("getAppCode", 0, [this](const TArguments&) { return TVariant(common::AnsiToUtf8(FHandler.AnswerText(kTagAuthCode))); });
  AddMethod("GetRRN", 0, [this](const TArguments&) { return TVariant(common::AnsiToUtf8(FHandler.AnswerText(kTagRrn))); });
  AddMethod("getInfoBlock", 0, [this](const TArguments&) {
    return TVariant(common::AnsiToUtf8(FHandler.AnswerText(kTagInfoBlock)));
  });
  // The result reads 2 from the moment an operation is offered until the worker finishes it.
  AddMethod("GetLastResult", 0, [this](const TArguments&) { return TVariant(FHandler.Outcome().FResult); });
  AddMethod("getLastErrorCode", 0, [this](const TArguments&) { return TVariant(FHandler.Outcome().FErrorCode); });
  AddMethod("getLastErrorText", 0, [this](const TArguments&) {
    return TVariant(common::AnsiToUtf8(FHandler.Outcome().FErrorText));
  });
}

void CSignLib::PosPurchase(std::int32_t ATotal, std::int32_t AAdd, const std::string& AHostText) {
  Start(PaymentRequest(kOperationPurchase, ATotal, AAdd, AHostText, {}));
}

void CSignLib::PosRefund(std::int32_t ATotal, std::int32_t AAdd, const std::string& AHostText) {
  Start(PaymentRequest(kOperationRefund, ATotal, AAdd, AHostText, FRrnToRefund));
}

void CSignLib::PosGetInfo() {
  TlvMessage Request(kToTerminal);
  Request.SetInteger(1, kTypeRequest);
  Request.SetInteger(28, kOperationInfo);
  Start(Request);
}

void CSignLib::Start(const TlvMessage& ARequest) {
  const std::optional<std::uint8_t> Port = FHandler.Port();
  if (!Port) {
    // Nothing can be running yet: the port is set before any operation is accepted.
    FHandler.Begin();
    // Begin before Finish also clears the last answer's texts, so the getters show nothing from an
    // earlier operation.
    FHandler.Finish(TOutcome{kResultFailure, kErrorExchange, "Com port error"});
    return;
  }
  // The result of Offer is not used: a request offered while another runs is dropped, and the
  // running operation's outcome is the one reported.
  FWorker.Offer(ARequest, *Port, FHandler.BaudRate(), FHandler.UserTimeOut());
}

}  // namespace termbridge
