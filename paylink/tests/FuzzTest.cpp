// Seeded random and mutated inputs for the frame parser, the link's receive path and the answer
// decoder: no crash, no hang, no sanitizer report, and every good frame that survives is found.

#include <gtest/gtest.h>

#include <random>

#include "paylink/src/Exceptions.h"
#include "paylink/src/Frame.h"
#include "paylink/src/Link.h"
#include "paylink/src/Message.h"
#include "paylink/tests/MemoryTransport.h"

using namespace paylink;
using namespace std::chrono_literals;

namespace {

// The link under test and every generated frame share this session number, so good frames pass the
// session check.
constexpr std::uint32_t Session = 321;

class PaylinkFuzz : public testing::Test {
 protected:
  // A fixed seed makes every run see the same inputs, so a failure repeats exactly.
  std::mt19937 FRandom{20240611};

  // Uniform over 0 to ALimit - 1, so ALimit must be at least 1.
  std::size_t Below(std::size_t ALimit) { return std::uniform_int_distribution<std::size_t>(0, ALimit - 1)(FRandom); }
  std::uint8_t AnyByte() { return static_cast<std::uint8_t>(Below(256)); }

  x_buffer RandomBytes(std::size_t AMaxLength) {
    // The length is drawn from 0 to AMaxLength inclusive, so empty input occurs too.
    x_buffer Bytes(Below(AMaxLength + 1));
    for (auto& Byte : Bytes) Byte = AnyByte();
    return Bytes;
  }

  // A well-formed answer payload with random fields.
  x_buffer RandomAnswer() {
    x_buffer Payload;
    // Four hex digits of answer code 0..9, then 0 to 4 fields. Each name is 1 to 12 copies of one
    // letter, and each value is up to 40 random bytes.
    x_buf_putter(Payload).PutHex(static_cast<std::uint32_t>(Below(10)), 4);
    x_klv_putter Putter(Payload);
    for (std::size_t Field = Below(5); Field > 0; --Field) {
      const x_buffer Value = RandomBytes(40);
      Putter.Put(std::string(1 + Below(12), static_cast<char>('a' + Below(26))), AsText(Value));
    }
    return Payload;
  }

  x_buffer GoodFrame() {
    const auto Type = std::array{TFrameType::ftData, TFrameType::ftAck, TFrameType::ftRefusal}[Below(3)];
    // Sequence numbers stay within 1..999, the range the link uses.
    return BuildFrame(Type, TDirection::diFromTerminal, Session, static_cast<std::uint32_t>(1 + Below(999)), RandomAnswer());
  }

  // Flips, inserts, deletes or overwrites a few bytes.
  void Mutate(x_buffer& ABytes) {
    for (std::size_t Edit = 1 + Below(4); Edit > 0; --Edit) {
      // On an empty buffer At is 0, and only the insert edit changes anything.
      const std::size_t At = ABytes.empty() ? 0 : Below(ABytes.size());
      switch (Below(4)) {
        case 0: if (!ABytes.empty()) ABytes[At] ^= static_cast<std::uint8_t>(1u << Below(8)); break;
        case 1: ABytes.insert(ABytes.begin() + static_cast<std::ptrdiff_t>(At), AnyByte()); break;
        case 2: if (!ABytes.empty()) ABytes.erase(ABytes.begin() + static_cast<std::ptrdiff_t>(At)); break;
        // Overwrites a byte with one of the library-side frame-start bytes or 'F', to forge false
        // starts inside data.
        default: if (!ABytes.empty()) ABytes[At] = std::array<std::uint8_t, 4>{0x01, 0x06, 0x15, 'F'}[Below(4)]; break;
      }
    }
  }

  // A stream of good, mutated and random pieces.
  x_buffer Stream() {
    x_buffer All;
    for (std::size_t Piece = 1 + Below(6); Piece > 0; --Piece) {
      // One piece in three is raw noise and the rest are whole frames. Half of all pieces are then
      // mutated.
      x_buffer Bytes = Below(3) == 0 ? RandomBytes(64) : GoodFrame();
      if (Below(2) == 0) Mutate(Bytes);
      All.insert(All.end(), Bytes.begin(), Bytes.end());
    }
    return All;
  }
};

TEST_F(PaylinkFuzz, FrameParserConsumesAnyInput) {
  for (int Run = 0; Run < 5000; ++Run) {
    x_buffer Buffer = Stream();
    const std::size_t Before = Buffer.size();
    std::size_t Frames = 0;
    while (const auto Frame = ExtractFrame(Buffer, LibraryFrameStarts)) {
      // A frame is its payload plus at least 21 bytes: 17 header bytes and 4 CRC digits. No frame
      // can be longer than the input.
      ASSERT_GE(Frame->FPayload.size() + FrameOverhead, 21u);
      ASSERT_LE(Frame->FPayload.size() + FrameOverhead, Before);
      ++Frames;
    }
    // Frames don't overlap, so their overhead alone never exceeds the input size.
    ASSERT_LE(Frames * FrameOverhead, Before);
    // What stays is at most one partial frame waiting for its rest.
    ASSERT_TRUE(Buffer.empty() || Buffer[0] == 0x01 || Buffer[0] == 0x06 || Buffer[0] == 0x15) << Run;
  }
}

TEST_F(PaylinkFuzz, GoodFramesAfterNoiseAreAllFound) {
  for (int Run = 0; Run < 2000; ++Run) {
    x_buffer Noise = RandomBytes(40);
    // Frame-start bytes are removed from the noise so that no false start can swallow the good
    // frames after it.
    std::erase_if(Noise, [](std::uint8_t AByte) { return AByte == 0x01 || AByte == 0x06 || AByte == 0x15; });
    const x_buffer First = GoodFrame();
    const x_buffer Second = GoodFrame();
    x_buffer Buffer = Noise;
    Buffer.insert(Buffer.end(), First.begin(), First.end());
    Buffer.insert(Buffer.end(), Second.begin(), Second.end());
    const auto A = ExtractFrame(Buffer, LibraryFrameStarts);
    const auto B = ExtractFrame(Buffer, LibraryFrameStarts);
    ASSERT_TRUE(A && B) << Run;
    // The payload lies between the 17-byte header and the 4-digit CRC.
    ASSERT_EQ(A->FPayload, x_buffer(First.begin() + 17, First.end() - 4));
    ASSERT_EQ(B->FPayload, x_buffer(Second.begin() + 17, Second.end() - 4));
    ASSERT_TRUE(Buffer.empty());
  }
}

TEST_F(PaylinkFuzz, AnswerDecoderAcceptsOrRefusesCleanly) {
  for (int Run = 0; Run < 10000; ++Run) {
    x_buffer Payload = Below(2) == 0 ? RandomBytes(80) : RandomAnswer();
    if (Below(2) == 0) Mutate(Payload);
    try {
      const TAnswer Answer = DecodeAnswer(Payload);
      std::size_t Carried = 4;
      // 4 bytes for the answer code, and at least a 16-byte field header (12 name + 4 length) plus
      // the value per field. A decoded answer can't account for more bytes than it was given.
      for (const TField& Field : Answer.FFields) Carried += 16 + Field.FValue.size();
      ASSERT_LE(Carried, Payload.size());
    } catch (const x_getter_exception&) {
    }
  }
}

TEST_F(PaylinkFuzz, LinkReceiveSurvivesAnyStream) {
  for (int Run = 0; Run < 2000; ++Run) {
    TMemoryTransport::TState State;
    // A fresh link and state per run, so bytes left over from one stream never reach the next.
    comm_lnk_cmd Link(std::make_unique<TMemoryTransport>(State), Session);
    const x_buffer All = Stream();
    // Delivered in random chunks, as a line would.
    for (std::size_t At = 0; At < All.size();) {
      // Chunks of 1 to 32 bytes, with the last one cut to what remains.
      const std::size_t Size = std::min(All.size() - At, 1 + Below(32));
      State.FIncoming.emplace_back(All.begin() + static_cast<std::ptrdiff_t>(At), All.begin() + static_cast<std::ptrdiff_t>(At + Size));
      At += Size;
    }
    // The poll cap bounds each run even if Receive stops draining chunks. Link and decode errors
    // are caught, since bad frames may rightly throw.
    for (int Poll = 0; Poll < 64 && !State.FIncoming.empty(); ++Poll) {
      try {
        if (const auto Payload = Link.Receive(0ms)) {
          try {
            DecodeAnswer(*Payload);
          } catch (const x_getter_exception&) {
          }
        }
      } catch (const x_link_exception&) {
      }
    }
  }
}

}  // namespace
