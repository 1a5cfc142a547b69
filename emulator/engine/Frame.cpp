/*
 * Builds outgoing frames and takes incoming bytes apart one at a time, reporting finished frames
 * and link checks; SplitFrame then cuts a frame into command and data. The receiver keeps state
 * between calls, so one object must see every byte in order.
 */
#include "emulator/engine/Frame.h"

#include <stdexcept>

namespace quedrin {

std::uint16_t Crc16Kermit(const std::uint8_t* ABytes, std::size_t ACount) {
  std::uint16_t Crc = 0;
  for (std::size_t I = 0; I < ACount; ++I) {
    Crc ^= ABytes[I];
    // Reflected bitwise CRC: XOR each byte in, then shift right eight times, XORing 0x8408 (0x1021
    // reversed) when a 1 bit drops out.
    for (int Bit = 0; Bit < 8; ++Bit) Crc = static_cast<std::uint16_t>((Crc & 1) != 0 ? (Crc >> 1) ^ 0x8408 : Crc >> 1);
  }
  return Crc;
}

TBytes BuildFrame(std::string_view AText, bool ACrcMode) {
  if (AText.size() > kMaxFrameText)
    throw std::length_error("Кадр задовгий: " + std::to_string(AText.size()) + " символів");
  TBytes Frame;
  Frame.reserve(AText.size() + 5);
  Frame.push_back(kFrameStart);
  Frame.insert(Frame.end(), AText.begin(), AText.end());
  // Three characters give length byte 4; kMaxFrameText keeps it at most 255.
  Frame.push_back(static_cast<std::uint8_t>(AText.size() + 1));
  Frame.push_back(kFrameEnd);
  if (ACrcMode) {
    const std::uint16_t Crc = Crc16Kermit(Frame.data(), Frame.size());
    Frame.push_back(static_cast<std::uint8_t>(Crc & 0xFF));
    Frame.push_back(static_cast<std::uint8_t>(Crc >> 8));
  }
  return Frame;
}

TLineEvent TFrameReceiver::Take(std::uint8_t AByte, bool ACrcMode) {
  // The two CRC bytes are taken unchecked, whatever their value, 00 included.
  if (FCrcBytesLeft > 0) return --FCrcBytesLeft == 0 ? TLineEvent::leFrame : TLineEvent::leNone;
  if (AByte == 0) return TLineEvent::leNone;
  TLineEvent Event = TLineEvent::leNone;
  if (!FInFrame && AByte == kFrameStart) {
    FInFrame = true;
    FFrame.clear();
  } else if (FInFrame && AByte == kFrameEnd) {
    FInFrame = false;
    if (ACrcMode)
      FCrcBytesLeft = 2;
    else
      Event = TLineEvent::leFrame;
  } else if (FInFrame && AByte != kFrameStart) {
    FFrame += static_cast<char>(AByte);
  } else if (!FInFrame && AByte == kLinkCheck) {
    Event = FSecondLinkCheck ? TLineEvent::leLinkCheckPair : TLineEvent::leLinkCheck;
    FSecondLinkCheck = !FSecondLinkCheck;
  }
  if (AByte != kLinkCheck) FSecondLinkCheck = false;
  return Event;
}

std::optional<TCommandFrame> SplitFrame(std::string_view AFrame) {
  if (AFrame.size() < 4) return std::nullopt;
  // For "STATab" plus its length byte, the data is "ab"; a frame of 4 or 5 bytes leaves the data
  // empty.
  return TCommandFrame{std::string(AFrame.substr(0, 4)),
                       AFrame.size() > 5 ? std::string(AFrame.substr(4, AFrame.size() - 5)) : std::string()};
}

}  // namespace quedrin
