#include "kalmexax/TerminalControl.h"

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "common/CodePage.h"

namespace kalmexax {
namespace {

using TSteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kInfoPrefix = "Kalmex POS serial: ";
static_assert(std::char_traits<char>::length(kInfoPrefix) == 19, "the serial starts at character 20");

// How long the terminal may take for its next answer.
constexpr auto kAnswerLimit = 120s;
// One receive; PosClose stops a waiting payment within it.
constexpr std::int32_t kReceiveSliceMs = 200;
// Stored before each receive: an answer replaces the stored fields, so while it is still there
// nothing arrived, and a RESP_TIMEOUT is the slice's and not the terminal's.
constexpr const char* kNothingYetField = "kx_no_answer";
constexpr std::int32_t kFieldBufferSize = 10241;

// The final answer code of the command sent: notices and keep-alives are waited past, any other
// question is broken off. RESP_TIMEOUT when the terminal is silent for kAnswerLimit or AStop is
// requested; RESP_ERROR when the link fails.
std::int32_t AwaitAnswer(pos_handle_t AHandle, const std::stop_token& AStop) {
  auto Deadline = TSteadyClock::now() + kAnswerLimit;
  for (;;) {
    if (AStop.stop_requested() || TSteadyClock::now() >= Deadline) return RESP_TIMEOUT;
    pos_set(AHandle, kNothingYetField, "1");
    const std::int32_t Code = pos_receive(AHandle, kReceiveSliceMs);
    if (Code == RESP_TIMEOUT && pos_get_length(AHandle, kNothingYetField) > 0) continue;
    for (const std::int32_t Final : {RESP_ERROR, RESP_BREAK, RESP_TIMEOUT, RESP_CONFIRM, RESP_DECLINE, RESP_WRONG_MAC})
      if (Code == Final) return Code;
    const bool Notice = Code == RESP_MESSAGE || Code == RESP_IDENTIFIER || Code == RESP_KEEPALIVE;
    if (!Notice && !pos_send(AHandle, ACTION_BREAK)) return RESP_ERROR;
    Deadline = TSteadyClock::now() + kAnswerLimit;
  }
}

// The field's value as UTF-8, empty when the answer lacks it.
std::string Field(pos_handle_t AHandle, const char* AName) {
  std::vector<char> Buffer(kFieldBufferSize, '\0');
  if (!pos_get(AHandle, AName, Buffer.data(), kFieldBufferSize)) return {};
  return common::AnsiToUtf8(Buffer.data());
}

// The event's code for a final answer code.
std::int32_t CompletionCode(std::int32_t AAnswer) {
  if (AAnswer == RESP_CONFIRM) return 0;
  if (AAnswer == RESP_ERROR) return kLinkFailure;  // RESP_ERROR is 0, which means approved here
  return AAnswer;
}

}  // namespace

TTerminalControl::TTerminalControl() {
  using platform::TArguments;
  using platform::TVariant;
  AddProperty(
      "TransportType", [this] { return TVariant(FTransportType); },
      [this](const TVariant& AValue) { FTransportType = AValue.AsInteger(); });
  AddMethod("CommOpenTCP", 2, [this](const TArguments& A) {
    FTcpAddress = A[0].AsString() + ":" + std::to_string(A[1].As<std::uint16_t>());
    return TVariant(0);
  });
  AddMethod("PosOpen", 1, [this](const TArguments& A) {
    PosOpen(A[0].AsInteger());
    return TVariant(0);
  });
  AddMethod("PosGetInfo", 0, [this](const TArguments&) { return TVariant(PosGetInfo()); });
  AddMethod("PosPurchase", 2, [this](const TArguments& A) {
    PosPurchase(A[0].AsDouble());
    return TVariant(0);
  });
  AddMethod("TrxRRN", 0, [this](const TArguments&) { return TVariant(Result(&TTrxResult::FRRN)); });
  AddMethod("TrxPAN", 0, [this](const TArguments&) { return TVariant(Result(&TTrxResult::FPAN)); });
  AddProperty("ApprovalCode", [this] { return TVariant(Result(&TTrxResult::FApprovalCode)); });
  AddProperty("IssuerName", [this] { return TVariant(Result(&TTrxResult::FIssuerName)); });
  AddProperty("TerminalID", [this] { return TVariant(Result(&TTrxResult::FTerminalID)); });
  AddProperty("MerchantId", [this] { return TVariant(Result(&TTrxResult::FMerchantId)); });
  AddMethod("PosClose", 0, [this](const TArguments&) {
    PosClose();
    return TVariant(0);
  });
}

TTerminalControl::~TTerminalControl() { PosClose(); }

void TTerminalControl::CheckNotPurchasing() const {
  if (FPurchasing) throw std::runtime_error("Термінал виконує попередню операцію");
}

void TTerminalControl::CheckReady() const {
  CheckNotPurchasing();
  if (FHandle == nullptr) throw std::runtime_error("Зв'язок з терміналом не відкрито");
}

void TTerminalControl::PosOpen(std::int64_t APort) {
  CheckNotPurchasing();
  PosClose();
  const bool Tcp = FTransportType == kTransportTcp;
  if (Tcp && FTcpAddress.empty()) throw std::runtime_error("Адресу терміналу не задано (CommOpenTCP)");
  const std::string Address = Tcp ? FTcpAddress : "COM" + std::to_string(APort);
  if (!pos_open(&FHandle, Address.c_str(), nullptr))
    throw std::runtime_error("Не вдалось підключитись до " + Address);
}

std::string TTerminalControl::PosGetInfo() {
  CheckReady();
  const std::int32_t Code = pos_send(FHandle, ACTION_POS_INFO) ? AwaitAnswer(FHandle, {}) : RESP_ERROR;
  if (Code != RESP_CONFIRM)
    throw std::runtime_error("Термінал не надав своїх даних. Код відповіді: " + std::to_string(CompletionCode(Code)));
  return kInfoPrefix + Field(FHandle, POS_SERIAL_NUMBER);
}

void TTerminalControl::PosPurchase(double AAmount) {
  CheckReady();
  if (FPayment.joinable()) FPayment.join();  // the previous payment's thread, already done
  {
    std::lock_guard Guard(FResultLock);
    FResult = {};
  }
  const std::int32_t Action = AAmount < 0 ? ACTION_RETURN : ACTION_PAYMENT;
  // Kopecks rounded half to even, as the tills round them.
  const std::string Kopecks = std::to_string(static_cast<std::int64_t>(std::nearbyint(std::fabs(AAmount) * 100)));
  FPurchasing = true;
  FPayment = std::jthread([this, Action, Kopecks](std::stop_token AStop) { Purchase(Action, Kopecks, AStop); });
}

void TTerminalControl::Purchase(std::int32_t AAction, const std::string& AKopecks, std::stop_token AStop) {
  pos_set(FHandle, POS_AMOUNT, AKopecks.c_str());
  pos_set(FHandle, POS_CURRENCY, "980");
  const std::int32_t Answer = pos_send(FHandle, AAction) ? AwaitAnswer(FHandle, AStop) : RESP_ERROR;
  if (Answer == RESP_CONFIRM) {
    std::lock_guard Guard(FResultLock);
    FResult = {Field(FHandle, POS_TRANS_CODE),    Field(FHandle, POS_CARD_PAN),    Field(FHandle, POS_TRANS_APPROVAL),
               Field(FHandle, POS_CARD_TYPE), Field(FHandle, POS_TERMINAL_ID), Field(FHandle, POS_MERCHANT_ID)};
  }
  FPurchasing = false;
  if (!AStop.stop_requested()) FireEvent("OnTrxComplete", {platform::TVariant(), platform::TVariant(CompletionCode(Answer))});
}

void TTerminalControl::PosClose() {
  if (FPayment.joinable()) {
    FPayment.request_stop();
    FPayment.join();
  }
  pos_close(&FHandle);
}

std::string TTerminalControl::Result(std::string TTrxResult::*AField) const {
  std::lock_guard Guard(FResultLock);
  return FResult.*AField;
}

}  // namespace kalmexax
