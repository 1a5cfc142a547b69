/*
 * Checks TLog's line format, day files, masking and named-file writes against a fixed test clock
 * and a temporary folder. SetUp captures window lines into FLines, so the window output and the
 * file output can be compared. Stamp formats the clock's time the way each line is expected to
 * begin.
 */
#include <gtest/gtest.h>

#include <regex>
#include <vector>

#include "common/DateTime.h"
#include "payment/log/TLog.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace std::chrono;
using payment::TLog;
using testsupport::ReadFileText;
using testsupport::TTempDir;
using testsupport::TTestClock;

class PaymentLog : public ::testing::Test {
protected:
  TTempDir FDir;
  // Non-zero milliseconds make the .zzz part of the stamp take part in the comparisons.
  TTestClock FClock{sys_days{2026y / 12 / 14} + 10h + 15min + 2s + 123ms};
  TLog FLog{FClock, FDir.Path()};
  std::vector<std::string> FLines;

  void SetUp() override {
    FLog.SetLineOutput([this](const std::string& ALine) { FLines.push_back(ALine); });
  }
  std::string Stamp() const { return common::FormatDateTime("dd.mm.yyyy hh:nn:ss.zzz", FClock.Now()); }
};

TEST_F(PaymentLog, ALineIsTheLocalTimeABlankAndTheMessage) {
  FLog.Log("Термінал підключений");
  ASSERT_EQ(FLines.size(), 1u);
  EXPECT_EQ(FLines[0], Stamp() + " Термінал підключений");
  EXPECT_TRUE(std::regex_match(FLines[0], std::regex(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{3} .*)")));
}

TEST_F(PaymentLog, TheFileIsWrittenOnlyWhileSwitchedOnOneFilePerDay) {
  FLog.Log("before");
  EXPECT_TRUE(std::filesystem::is_empty(FDir.Path()));
  FLog.SetSaveToFile(true);
  const auto FirstDay = FLog.DayFile();
  // The day file name comes from the clock, so advancing it by 24 hours switches to a different
  // file.
  EXPECT_EQ(FirstDay.filename().string(), "tv_" + common::FormatDateTime("yyyymmdd", FClock.Now()) + ".log");
  FLog.Log("line one\r\nwith a break");
  FClock.Advance(hours(24));
  FLog.Log("next day");
  FLog.SetSaveToFile(false);
  FLog.Log("after");
  EXPECT_NE(FLog.DayFile(), FirstDay);
  const std::string First = ReadFileText(FirstDay);
  // Searching from position 11 skips the space after the ten-character date and finds the one
  // after the time. CR and LF inside a message are stored as escaped text, and each line ends with
  // CR LF.
  EXPECT_EQ(First.substr(First.find(' ', 11) + 1), "line one\\r\\nwith a break\r\n");
  EXPECT_NE(ReadFileText(FLog.DayFile()).find(" next day\r\n"), std::string::npos);
  EXPECT_EQ(ReadFileText(FLog.DayFile()).find("after"), std::string::npos);
  EXPECT_EQ(FLines.size(), 4u);  // the window sees every line
}

TEST_F(PaymentLog, SecretsAreMaskedInBothOutputs) {
  FLog.SetSaveToFile(true);
  FLog.Log("Request(POST): guid={A}; sum=1; auth=Bearer s3cret-token");
  ASSERT_EQ(FLines.size(), 1u);
  // The masked text must be gone from both the window line and the day file.
  EXPECT_EQ(FLines[0].find("s3cret"), std::string::npos) << FLines[0];
  EXPECT_EQ(ReadFileText(FLog.DayFile()).find("s3cret"), std::string::npos);
}

TEST_F(PaymentLog, ALineToANamedFileIgnoresTheSwitch) {
  // The file is written even though saving is off and the sub folder does not exist yet; the
  // window output stays empty.
  FLog.Log(FDir.Path() / "sub" / "extra.log", "one");
  EXPECT_EQ(ReadFileText(FDir.Path() / "sub" / "extra.log"), Stamp() + " one\r\n");
  EXPECT_TRUE(FLines.empty());
}

}  // namespace
