#pragma once
// The printable forms of a receipt that the service hands out: plain text, a QR code image
// (PNG) of the tax service's check page, and a PDF of the text.

#include <string>

#include "tools/fiscal-sandbox/SandboxState.h"

namespace sandbox {

std::string ReceiptText(const TReceipt& AReceipt);
// The tax service's check page for the receipt, below ATaxCheckBase ("https://host").
std::string ReceiptQrData(const TReceipt& AReceipt, const std::string& ATaxCheckBase);

// QR Code (level L) of AText as a greyscale PNG; raises std::runtime_error on failure.
std::string QrPng(const std::string& AText);
// A one-page PDF of the text's lines in a monospaced font; raises std::runtime_error on failure.
std::string TextPdf(const std::string& AText);

}  // namespace sandbox
