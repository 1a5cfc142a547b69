#pragma once
// What the connector translation prints the connector's receipt texts through. Free of Qt, so the
// engine and the translation build and are tested without it.
#include <string>

namespace quedrin {

class IReceiptPrinter {
public:
  virtual ~IReceiptPrinter() = default;
  // Prints one decoded receipt text (lines ended by CR LF) with a QR code of AQrData above the
  // fiscal number line when AQrData is not empty (the rules: ReceiptLayout.h). Never raises: a
  // missing printer or a failed print is logged and the receipt is lost, as the register's
  // command does not depend on it. Called on the engine's reader thread.
  virtual void Print(const std::string& AText, const std::string& AQrData) = 0;
};

}  // namespace quedrin
