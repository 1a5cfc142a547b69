#include "payment/drivers/TTerminal_KalmexJson.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <system_error>

#include "common/Errors.h"
#include "common/Numbers.h"
#include "common/ProcessContext.h"
#include "common/Utf8.h"
#include "payment/context/Context.h"
#include "payment/drivers/KalmexJsonProtocol.h"
#include "payment/settings/TSettings.h"
#include "platform/SerialPort.h"

namespace payment {
namespace {

using namespace std::chrono_literals;
using namespace kalmexjson;

// The terminal gets this long to start answering before the first read.
constexpr auto kAnswerPause = 50ms;
// One wait for a byte; the answer limit is checked between them on the process clock.
constexpr auto kReadInterval = 50ms;
// A request is a few hundred bytes: even at 2400 bit/s it leaves within two seconds.
constexpr auto kWriteTimeout = 5s;

std::string SystemText(const platform::TSerialError& AError) {
  return std::system_category().message(AError.SystemError());
}

platform::TSerialPort OpenPort(const std::string& APortName) {
  try {
    return platform::TSerialPort(APortName);
  } catch (const platform::TSerialError&) {
    throw common::EOperationError("Неможливо відкрити " + APortName);
  }
}

// 8 data bits, no parity and one stop bit (one and a half stop bits with 8 data bits is a framing
// ordinary ports refuse, and terminals on USB ignore framing anyway). A port that refuses the line
// is reported rather than used with whatever framing it had.
void PreparePort(platform::TSerialPort& APort, const std::string& APortName) {
  platform::TLineSettings Line;
  Line.FBitRate = LineSpeed(Context().Settings().SpeedInd());
  try {
    APort.Configure(Line);
    APort.Purge(platform::TPurge::puBoth);
  } catch (const platform::TSerialError& E) {
    throw common::EOperationError("Неможливо налаштувати " + APortName + " (" + SystemText(E) + ")");
  }
}

enum class TReadEnd { reAnswer, reTimeOut, reTooLong, reReadError };

struct TReceived {
  std::string FBytes;
  TReadEnd FEnd = TReadEnd::reTimeOut;
  std::string FReadError;  // the system's text for reReadError
};

// Reads byte by byte up to the first NUL. The limit is checked whenever no further byte is
// waiting, so bytes already received (the NUL among them) are never dropped for lateness.
TReceived ReadAnswer(platform::TSerialPort& APort) {
  const common::TClock& Clock = common::Process().Clock();
  const auto Start = Clock.SystemNow();
  TReceived Received;
  try {
    for (;;) {
      std::uint8_t Byte = 0;
      if (APort.Read({&Byte, 1}, kReadInterval) == 1) {
        Received.FBytes += static_cast<char>(Byte);
        if (Byte == 0) {
          Received.FEnd = TReadEnd::reAnswer;
          return Received;
        }
        if (Received.FBytes.size() >= TTerminal_KalmexJson::kMaxAnswerBytes) {
          Received.FEnd = TReadEnd::reTooLong;
          return Received;
        }
        if (APort.BytesWaiting() > 0) continue;
      }
      if (Clock.SystemNow() - Start >= TTerminal_KalmexJson::kAnswerLimit) return Received;
    }
  } catch (const platform::TSerialError& E) {
    Received.FEnd = TReadEnd::reReadError;
    Received.FReadError = SystemText(E);
    return Received;
  }
}

// One request and its answer. A port that goes away or an answer without end fails the exchange
// at once; without a complete answer the result is a failure with an empty text.
TAnswer Exchange(std::string_view AMethod, const std::string& ARequest) {
  Log("Запит: " + WithoutNul(ARequest));
  const std::string PortName = "COM" + std::to_string(Context().Settings().ComPortInd() + 1);
  platform::TSerialPort Port = OpenPort(PortName);
  PreparePort(Port, PortName);
  try {
    Port.Write({reinterpret_cast<const std::uint8_t*>(ARequest.data()), ARequest.size()}, kWriteTimeout);
  } catch (const platform::TSerialError&) {
    throw common::EOperationError("ProcessMsgCom: Error send data");
  }
  common::Process().Clock().Sleep(kAnswerPause);

  const TReceived Received = ReadAnswer(Port);
  std::string Text;  // stays empty without a complete answer
  TAnswer Answer;
  if (Received.FEnd == TReadEnd::reAnswer) {
    Text = common::ToValidUtf8(WithoutNul(Received.FBytes));
    Log("Відповідь: " + Text);
    Answer = EvaluateAnswer(AMethod, Text);
  }
  if (common::Trim(Text).empty() && !Received.FBytes.empty())
    Log("tmpStr = \"" + common::ToValidUtf8(Received.FBytes) + "\"");
  if (Received.FEnd == TReadEnd::reReadError)
    throw common::EOperationError("ProcessMsgCom: Error read data (" + Received.FReadError + ")");
  if (Received.FEnd == TReadEnd::reTooLong)
    throw common::EOperationError("ProcessMsgCom: Error read data (no end of the answer within " +
                                  std::to_string(TTerminal_KalmexJson::kMaxAnswerBytes) + " bytes)");
  return Answer;
}

}  // namespace

TTerminal_KalmexJson::TTerminal_KalmexJson() {
  GetSerialNum();
  FLastEPZ.clear();
  FLastCardType.clear();
  FLastTerminalID.clear();
  FLastMerchantID.clear();
}

void TTerminal_KalmexJson::CheckLink() {
  TSettings& Settings = Context().Settings();
  switch (Settings.TypeInd()) {
    case kTypeSerial: {
      if (Settings.ComPortInd() == -1) throw common::EOperationError("Номер COM-порту не вказаний!");
      const TAnswer Answer = Exchange(kPingMethod, PingRequest());
      if (!Answer.FSuccess) throw common::EOperationError("Не вдалося виконати PingDevice: " + Answer.FText);
      // Some terminals need a moment after the ping before they take the next request.
      if (const int Delay = Settings.DelayJson(); Delay > 0) common::Process().Clock().Sleep(std::chrono::seconds(Delay));
      return;
    }
    case kTypeEthernet:
      return;  // no ping: the window never starts this driver over Ethernet
    default:
      throw common::EOperationError("Невідомий тип підключення");
  }
}

std::string TTerminal_KalmexJson::GetSerialNum() {
  CheckLink();
  const TAnswer Answer = Exchange(kServiceMethod, IdentifyRequest());
  if (!Answer.FSuccess) throw common::EOperationError("Не вдалося виконати ServiceMessage: " + Answer.FText);
  return AnswerMember(Answer.FObject, "vendor") + AnswerMember(Answer.FObject, "model");
}

void TTerminal_KalmexJson::Pay(std::string_view AMethod, double ASumma, std::string_view ARRN) {
  const TAnswer Answer = Exchange(AMethod, PaymentRequest(AMethod, ASumma, ARRN));
  if (!Answer.FSuccess) throw common::EOperationError("Error Pay(" + std::string(AMethod) + "): " + Answer.FText);
  FLastRRN = AnswerMember(Answer.FObject, "rrn");
  FLastAuthCode = AnswerMember(Answer.FObject, "approvalCode");
  FLastEPZ = AnswerMember(Answer.FObject, "pan");
  FLastCardType = AnswerMember(Answer.FObject, "issuerName");
  FLastTerminalID = AnswerMember(Answer.FObject, "terminalId");
  FLastMerchantID = AnswerMember(Answer.FObject, "merchant");
}

void TTerminal_KalmexJson::Sale(double ASumma) {
  Log("Sale: " + common::FormatFixed2(ASumma));
  Pay(kPurchaseMethod, ASumma, {});
}

void TTerminal_KalmexJson::Refund(double ASumma, const std::string& ARRN) {
  Log("Refund: " + common::FormatFixed2(ASumma));
  Pay(kRefundMethod, ASumma, ARRN);
}

}  // namespace payment
