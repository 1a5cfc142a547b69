/*
 * Drives a terminal through paylink with one short-lived handle per operation. Each public call
 * refuses to start while a wait runs, opens a TLink on the configured serial port or IP and port,
 * sets any command fields, sends the action and blocks in Wait until a final answer code. It then
 * reads the answer fields through the same handle. TLink's destructor closes the handle on every
 * exit, a raised error included. FIsWaitResponse is the only state shared between calls and is set
 * only while the receive loop runs.
 */
#include "payment/drivers/TTerminal_Kalmex.h"

#include <array>
#include <utility>
#include <vector>

#include "common/CodePage.h"
#include "common/Errors.h"
#include "common/Numbers.h"
#include "paylink.h"
#include "payment/context/Context.h"
#include "payment/drivers/VendorLibraries.h"
#include "payment/settings/TSettings.h"

namespace payment {

// One paylink handle, closed when the operation ends whichever way it ends.
class TTerminal_Kalmex::TLink {
public:
  TLink() = default;
  ~TLink() { pos_close(&FHandle); }
  TLink(const TLink&) = delete;
  TLink& operator=(const TLink&) = delete;

  pos_handle_t Handle() const { return FHandle; }
  // Raises common::EOperationError AError when the link cannot be opened.
  void Open(const std::string& AAddress, const std::string& AError) {
    if (!pos_open(&FHandle, AAddress.c_str(), nullptr)) throw common::EOperationError(AError);
  }

  void Set(const char* AName, const std::string& AValue, std::string_view ADescription) {
    if (!pos_set(FHandle, AName, AValue.c_str()))
      throw common::EOperationError("Не вдалось передати терміналу параметр: \"" + std::string(AName) + "\" - " +
                                    std::string(ADescription));
  }

  // The field's value (Windows-1251 on the link) as UTF-8.
  std::string Get(const char* AName, std::string_view ADescription) const {
    // The buffer starts zero-filled and its full size is given to pos_get; the text is taken up to
    // its first zero byte.
    std::vector<char> Buffer(kFieldBufferSize, '\0');
    if (!pos_get(FHandle, AName, Buffer.data(), kFieldBufferSize))
      throw common::EOperationError("Не вдалось зчитати із терміналу параметр: \"" + std::string(AName) + "\" - " +
                                    std::string(ADescription));
    return common::AnsiToUtf8(Buffer.data());
  }

private:
  pos_handle_t FHandle = nullptr;
};

namespace {

enum class TNextStep { nsStop, nsWait, nsBreak };

// What an answer code means for the wait: the operation's end, a notice or keep-alive to wait
// past, or a question the till cannot answer (the operation is broken off).
TNextStep NextStep(std::int32_t ACode) {
  // A code in neither list, such as a question from the terminal, yields nsBreak.
  for (const std::int32_t Final : {RESP_ERROR, RESP_BREAK, RESP_TIMEOUT, RESP_CONFIRM, RESP_DECLINE, RESP_WRONG_MAC})
    if (ACode == Final) return TNextStep::nsStop;
  for (const std::int32_t Notice : {RESP_MESSAGE, RESP_IDENTIFIER, RESP_KEEPALIVE})
    if (ACode == Notice) return TNextStep::nsWait;
  return TNextStep::nsBreak;
}

// Raises the failure of a final answer code; every other code is success.
void Judge(std::int32_t ACode) {
  // RESP_CONFIRM is final in NextStep but is not listed here, so it counts as success.
  const std::array<std::pair<std::int32_t, const char*>, 5> Failures = {{
      {RESP_TIMEOUT, "Сплив час очікування відповіді терміналу."},
      {RESP_BREAK, "Операція перервана терміналом."},
      {RESP_DECLINE, "Операція відхилена терміналом або процессінговим центром."},
      {RESP_WRONG_MAC, "Невірне поле MAC в команді, переданій терміналу."},
      {RESP_ERROR, "Помилка відповіді від терминалу."},
  }};
  for (const auto& [Code, Text] : Failures)
    if (ACode == Code) throw common::EOperationError(Text);
}

}  // namespace

void TTerminal_Kalmex::Open(TLink& ALink) {
  TSettings& Settings = Context().Settings();
  switch (Settings.TypeInd()) {
    case kTypeSerial: {
      const int Port = vendor::PortNumber();
      // PortNumber 0 means no port is set; a port number of 3, for example, gives the address
      // "COM3".
      if (Port == 0) throw common::EOperationError(std::string(vendor::kNoPortText));
      const std::string Address = "COM" + std::to_string(Port);
      ALink.Open(Address, "Не вдалося підключитись до порту - " + Address);
      break;
    }
    case kTypeEthernet: {
      if (Settings.Ip().empty()) throw common::EOperationError(std::string(vendor::kNoIpText));
      const std::string Address = Settings.Ip() + ":" + std::to_string(Settings.EthPort());
      ALink.Open(Address, "Не вдалось підключитись до " + Address);
      break;
    }
    // Any other type leaves the handle null, so the check below raises the generic connection
    // text.
    default:
      break;
  }
  if (ALink.Handle() == nullptr) throw common::EOperationError("Не вдалось підключитись до терміналу");
}

// The serial number is dropped; the call only makes construction raise when the terminal cannot be
// reached.
TTerminal_Kalmex::TTerminal_Kalmex() { GetSerialNum(); }

void TTerminal_Kalmex::SendAction(TLink& ALink, std::int32_t AAction, std::string_view ADescription) {
  if (!pos_send(ALink.Handle(), AAction))
    throw common::EOperationError("Не вдалось передати терміналу команду: \"" + std::to_string(AAction) + "\" - " +
                                  std::string(ADescription));
  Wait(ALink);
}

void TTerminal_Kalmex::Wait(TLink& ALink) {
  // A Wait that finds the flag already set returns at once, without receiving or judging.
  if (FIsWaitResponse) return;
  FIsWaitResponse = true;
  std::int32_t Code = RESP_ERROR;
  for (bool Waiting = true; Waiting;) {
    // Each receive waits up to kReceiveTimeoutMs, and notices and keep-alives start a new receive,
    // so the whole loop may run far longer than one timeout.
    Code = pos_receive(ALink.Handle(), kReceiveTimeoutMs);
    switch (NextStep(Code)) {
      case TNextStep::nsStop:
        Waiting = false;
        break;
      case TNextStep::nsWait:
        break;
      case TNextStep::nsBreak:
        // The loop keeps receiving only if the break was sent; otherwise it ends on the last code
        // received.
        Waiting = pos_send(ALink.Handle(), ACTION_BREAK);
        break;
    }
  }
  // Cleared before judging, so a failure code does not leave later operations refused as busy.
  FIsWaitResponse = false;
  Judge(Code);
}

std::string TTerminal_Kalmex::GetSerialNum() {
  vendor::RefuseWhileWaiting(FIsWaitResponse);
  TLink Link;
  Open(Link);
  SendAction(Link, ACTION_POS_INFO, "Запит параметрів терміналу");
  return Link.Get(POS_SERIAL_NUMBER, "Серійний номер");
}

void TTerminal_Kalmex::Pay(std::int32_t AAction, std::string_view ADescription, double ASumma) {
  vendor::RefuseWhileWaiting(FIsWaitResponse);
  TLink Link;
  Open(Link);
  // 980 is the ISO 4217 numeric code of the hryvnia; both fields are set before SendAction sends
  // the action.
  Link.Set(POS_AMOUNT, std::to_string(vendor::Kopecks(ASumma)), "Сума операції");
  Link.Set(POS_CURRENCY, "980", "Код валюти UAH");
  SendAction(Link, AAction, ADescription);
  // These fields are assigned only when SendAction returned without raising, so a failed operation
  // leaves the previous payment's values in place.
  FLastRRN = Link.Get(POS_TRANS_CODE, "Код транзакції RRN (Reference Number)");
  FLastAuthCode = Link.Get(POS_TRANS_APPROVAL, "Код авторизації");
  FLastEPZ = Link.Get(POS_CARD_PAN, "Номер карти клієнта");
  FLastCardType = Link.Get(POS_CARD_TYPE, "Тип карти");
  FLastTerminalID = Link.Get(POS_TERMINAL_ID, "Ідентифікатор терміналу");
  FLastMerchantID = Link.Get(POS_MERCHANT_ID, "MID");
}

void TTerminal_Kalmex::Sale(double ASumma) {
  Log("Sale: " + common::FormatFixed2(ASumma));
  Pay(ACTION_PAYMENT, "Оплата", ASumma);
}

void TTerminal_Kalmex::Refund(double ASumma, const std::string& /*ARRN: not passed to the terminal*/) {
  Log("Refund: " + common::FormatFixed2(ASumma));
  Pay(ACTION_RETURN, "Повернення товару", ASumma);
}

}  // namespace payment
