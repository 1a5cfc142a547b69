/*
 * Opens the till's port and routes each byte the reader thread delivers. The frame receiver turns
 * bytes into events (a whole frame, a single link check or a pair) and the command processor
 * answers each one through the sender, which the receiver also asks for the current CRC mode.
 */
#include "emulator/engine/TEmCom.h"

#include "common/Errors.h"

namespace quedrin {

namespace {

platform::TSerialPort OpenPort(const std::string& AName) {
  try {
    platform::TSerialPort Port(AName);
    platform::TLineSettings Line;
    Line.FBitRate = 115200;
    Line.FDataBits = 8;
    Line.FParity = platform::TParity::paEven;
    Line.FStopBits = platform::TStopBits::sbTwo;
    Port.Configure(Line);
    return Port;
  } catch (const platform::TSerialError&) {
    // Any serial error while opening or configuring becomes this one error, naming the port as
    // given, so COM7 stays COM7.
    throw common::EOperationError("Неможливо відкрити " + AName);
  }
}

}  // namespace

TEmCom::TEmCom(const TEngineOptions& AOptions, IEngineSettings& ASettings, IFiscalBackend& ABackend,
               IReceiptView& AView)
    : FPort(OpenPort(AOptions.FPortName)),
      FSender(FPort),
      FHooks(FSender, AView, AOptions.FTrace),
      FProcessor(FSender, FHooks, ASettings, ABackend),
      FReader(
          FPort, [this](std::uint8_t AByte) { TakeByte(AByte); },
          [this](std::string_view AMessage) { FHooks.WriteTrace("ReadComm: " + std::string(AMessage), common::tmError); }) {}

void TEmCom::TakeByte(std::uint8_t AByte) {
  try {
    switch (FReceiver.Take(AByte, FSender.CrcMode())) {
      case TLineEvent::leNone: break;
      case TLineEvent::leFrame: FProcessor.HandleFrame(FReceiver.Frame()); break;
      case TLineEvent::leLinkCheck: FProcessor.HandleLinkCheck(false); break;
      case TLineEvent::leLinkCheckPair: FProcessor.HandleLinkCheck(true); break;
    }
  } catch (const std::exception& E) {
    FProcessor.HandleFailure(E.what());
  }
}

}  // namespace quedrin
