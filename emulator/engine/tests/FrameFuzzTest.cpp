// Seeded random and mutated byte streams through the receiving side: no crash, no sanitizer
// report, frames never carry framing bytes, and a good frame after any noise is still found.

#include <gtest/gtest.h>

#include <random>

#include "emulator/engine/Frame.h"

using namespace quedrin;

namespace {

class FrameFuzz : public testing::Test {
protected:
  std::mt19937 FRandom{20250307};

  std::size_t Below(std::size_t ALimit) { return std::uniform_int_distribution<std::size_t>(0, ALimit - 1)(FRandom); }
  std::uint8_t AnyByte() {
    // Framing bytes far more often than chance would give them.
    static constexpr std::uint8_t kSpecial[] = {0x00, kFrameStart, kFrameEnd, kLinkCheck};
    return Below(4) == 0 ? kSpecial[Below(4)] : static_cast<std::uint8_t>(Below(256));
  }

  TBytes RandomBytes(std::size_t AMaxLength) {
    TBytes Bytes(Below(AMaxLength + 1));
    for (auto& Byte : Bytes) Byte = AnyByte();
    return Bytes;
  }

  TBytes GoodFrame(bool ACrcMode) {
    std::string Text;
    for (std::size_t Length = Below(60); Length > 0; --Length) Text += static_cast<char>(0x20 + Below(0xDC));
    return BuildFrame(Text, ACrcMode);
  }

  void Mutate(TBytes& ABytes) {
    for (std::size_t Edit = 1 + Below(4); Edit > 0; --Edit) {
      const std::size_t At = ABytes.empty() ? 0 : Below(ABytes.size());
      switch (Below(3)) {
        case 0: if (!ABytes.empty()) ABytes[At] = AnyByte(); break;
        case 1: ABytes.insert(ABytes.begin() + static_cast<std::ptrdiff_t>(At), AnyByte()); break;
        default: if (!ABytes.empty()) ABytes.erase(ABytes.begin() + static_cast<std::ptrdiff_t>(At)); break;
      }
    }
  }
};

TEST_F(FrameFuzz, TheReceiverTakesAnyStream) {
  for (int Run = 0; Run < 5000; ++Run) {
    const bool CrcMode = Below(2) == 0;
    TBytes Stream;
    for (std::size_t Piece = 1 + Below(6); Piece > 0; --Piece) {
      TBytes Bytes = Below(3) == 0 ? RandomBytes(80) : GoodFrame(CrcMode);
      if (Below(2) == 0) Mutate(Bytes);
      Stream.insert(Stream.end(), Bytes.begin(), Bytes.end());
    }
    TFrameReceiver Receiver;
    for (std::uint8_t Byte : Stream) {
      if (Receiver.Take(Byte, CrcMode) != TLineEvent::leFrame) continue;
      const std::string& Frame = Receiver.Frame();
      ASSERT_EQ(Frame.find_first_of(std::string("\0\xFD\xFE", 3)), std::string::npos);
      if (const std::optional<TCommandFrame> Command = SplitFrame(Frame)) {
        ASSERT_EQ(Command->FName.size(), 4u);
        ASSERT_EQ(Command->FData.size(), Frame.size() > 5 ? Frame.size() - 5 : 0);
      }
    }
    // Whatever came before, a frame end and then a good frame: the good frame comes out whole.
    const TBytes Known = BuildFrame("NULL", CrcMode);
    TBytes Tail{kFrameEnd, 0x01, 0x02};
    Tail.insert(Tail.end(), Known.begin(), Known.end());
    int Frames = 0;
    std::string Last;
    for (std::uint8_t Byte : Tail) {
      if (Receiver.Take(Byte, CrcMode) != TLineEvent::leFrame) continue;
      ++Frames;
      Last = Receiver.Frame();
    }
    ASSERT_GE(Frames, 1) << "run " << Run;
    ASSERT_EQ(Last, std::string("NULL\x05")) << "run " << Run;
  }
}

}  // namespace
