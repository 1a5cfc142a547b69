#pragma once
// The engine on one end of a real pseudo-terminal pair with recording stand-ins behind it; the
// test is the till on the other end. The process clock stands still at kNow (so dated answers are
// known and keep-alive frames come only when the test moves it), and the process log writes to a
// temporary folder.

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/CodePage.h"
#include "common/DateTime.h"
#include "common/Log.h"
#include "common/ProcessContext.h"
#include "emulator/engine/Frame.h"
#include "emulator/engine/TEmCom.h"
#include "emulator/engine/tests/EngineFakes.h"
#include "platform/serial/tests/PtyPair.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestSupport.h"

namespace quedrintest {

using namespace std::chrono_literals;

// Friday 7 March 2025, 14:05:09 local time.
inline const common::TDateTime kNow{std::chrono::local_days(std::chrono::year(2025) / 3 / 7) + 14h + 5min + 9s};

inline std::chrono::system_clock::time_point SystemTimeOf(common::TDateTime ALocal) {
  return std::chrono::system_clock::from_time_t(common::LocalToUnix(ALocal));
}

// The frames of AAnswers (UTF-8 texts) as the printer sends them.
inline TBytes Frames(const std::vector<std::string>& AAnswers, bool ACrcMode = false) {
  TBytes Bytes;
  for (const std::string& Answer : AAnswers) {
    const TBytes Frame = BuildFrame(common::Utf8ToOem(Answer), ACrcMode);
    Bytes.insert(Bytes.end(), Frame.begin(), Frame.end());
  }
  return Bytes;
}

// Two byte strings or text lists one after the other.
template <class TItem>
std::vector<TItem> operator+(std::vector<TItem> A, const std::vector<TItem>& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

inline std::string AsText(const TBytes& ABytes) { return std::string(ABytes.begin(), ABytes.end()); }

class TEngineRig {
public:
  explicit TEngineRig(bool ATrace = true) {
    FEngine.emplace(TEngineOptions{FPty.Path(), ATrace}, FSettings, FBackend, FView);
  }

  TFakeBackend& Backend() { return FBackend; }
  TFakeSettings& Settings() { return FSettings; }
  TFakeView& View() { return FView; }
  testsupport::TTestClock& Clock() { return FClock; }
  const TPtyPair& Pty() const { return FPty; }

  void Write(const TBytes& ABytes) {
    ASSERT_EQ(::write(FPty.Master(), ABytes.data(), ABytes.size()), static_cast<ssize_t>(ABytes.size()));
  }
  void Write(std::string_view ABytes) { Write(TBytes(ABytes.begin(), ABytes.end())); }
  // The till's frame of a command; AData in UTF-8 goes out in code page 866.
  void SendCommand(std::string_view ACommand, std::string_view AData = {}, bool ACrcMode = false) {
    Write(BuildFrame(std::string(ACommand) + common::Utf8ToOem(AData), ACrcMode));
  }

  // ACount bytes from the printer, or fewer when they do not come within 10 s.
  TBytes Read(std::size_t ACount) {
    TBytes Bytes;
    while (Bytes.size() < ACount) {
      pollfd Wait{FPty.Master(), POLLIN, 0};
      if (::poll(&Wait, 1, 10000) <= 0) break;
      std::array<std::uint8_t, 512> Chunk{};
      const ssize_t Count = ::read(FPty.Master(), Chunk.data(), std::min(Chunk.size(), ACount - Bytes.size()));
      if (Count <= 0) break;
      Bytes.insert(Bytes.end(), Chunk.begin(), Chunk.begin() + Count);
    }
    return Bytes;
  }
  // The printer's next bytes must be exactly AExpected.
  void Expect(const TBytes& AExpected, const std::string& AWhat = {}) {
    EXPECT_EQ(AsText(Read(AExpected.size())), AsText(AExpected)) << AWhat;
  }

  // The log's lines so far as "LEVEL_:message".
  std::vector<std::string> LogLines() {
    FLog.Flush();
    std::vector<std::string> Lines;
    const std::string Text = testsupport::ReadFileText(FLog.FileName());
    for (std::size_t Start = 0, End; (End = Text.find("\r\n", Start)) != std::string::npos; Start = End + 2) {
      const std::string Line = Text.substr(Start, End - Start);
      Lines.push_back(Line.substr(Line.find(' ', Line.find(' ') + 1) + 1));
    }
    return Lines;
  }
  bool Logged(const std::string& ALine) {
    const std::vector<std::string> Lines = LogLines();
    return std::find(Lines.begin(), Lines.end(), ALine) != Lines.end();
  }

  // Moves the clock on by ASteps keep-alive steps, each once the sender sleeps again, so that it
  // sees every step; returns when it sleeps after the last one (a frame due then is written).
  void RunKeepAliveSteps(int ASteps) {
    for (int Step = 0; Step < ASteps; ++Step) {
      ASSERT_TRUE(FClock.WaitForSleepers(1)) << "step " << Step;
      FClock.Advance(45ms);
    }
    ASSERT_TRUE(FClock.WaitForSleepers(1));
  }

private:
  testsupport::TTestClock FClock{SystemTimeOf(kNow)};
  testsupport::TTempDir FDir;
  common::TLoggerThread FLog{FClock, FDir.Path(), "qd_"};
  common::TProcessContext FContext{FClock, &FLog};
  common::TContextScope FScope{FContext};
  TPtyPair FPty;
  TFakeSettings FSettings;
  TFakeBackend FBackend;
  TFakeView FView;
  std::optional<TEmCom> FEngine;
};

}  // namespace quedrintest
