/*
 * Checks TSettings against files in temporary folders. It covers per-instance names and ports,
 * defaults for a missing file, writes that keep other sections and keys, parse errors for
 * integers, and the line speed table. Each test constructs its settings directly, so nothing is
 * shared between tests.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "common/Errors.h"
#include "payment/settings/TSettings.h"
#include "tests/support/TestSupport.h"

namespace {

using payment::TSettings;
using testsupport::ReadFileText;
using testsupport::TTempDir;

TEST(PaymentSettings, EachInstanceHasItsOwnFileAndPort) {
  TTempDir Dir;
  // The port is 8004 plus the instance, giving 8004, 8007 and 8013.
  for (const auto& [Instance, Name, Port] : {std::tuple{0, "config.ini", 8004}, {3, "3config.ini", 8007},
                                             {9, "9config.ini", 8013}}) {
    TSettings Settings(Dir.Path(), Instance);
    EXPECT_EQ(Settings.FileName(), Dir.Path() / Name);
    EXPECT_EQ(Settings.ApiPort(), Port);
  }
}

TEST(PaymentSettings, AMissingFileReadsAsTheDefaults) {
  TTempDir Dir;
  // Points at a folder that does not exist, so every getter falls back to its default.
  TSettings Settings(Dir.Path() / "absent", 0);
  EXPECT_EQ(Settings.TerminalInd(), 0);
  EXPECT_EQ(Settings.TypeInd(), 0);
  EXPECT_EQ(Settings.ComPortInd(), 0);
  EXPECT_EQ(Settings.SpeedInd(), 9);
  EXPECT_EQ(Settings.Ip(), "");
  EXPECT_EQ(Settings.EthPort(), 2000);
  EXPECT_EQ(Settings.DelayJson(), 0);
  EXPECT_FALSE(Settings.AutoConnect());
  EXPECT_EQ(Settings.AppId(), "");
  EXPECT_EQ(Settings.Auth(), "");
  EXPECT_FALSE(Settings.SaveLogToFile());
  EXPECT_FALSE(Settings.AutoHide());
}

TEST(PaymentSettings, WritesKeepWhatElseTheFileHoldsAndApplyAtOnce) {
  TTempDir Dir;
  // The pre-written file holds another section, a stored AUTH and an uppercase TRUE, to show all
  // of them survive the writes.
  std::ofstream(Dir.Path() / "2config.ini") << "[OTHER]\nKEY=kept\n[APP]\nAUTH=Bearer s3cret\nAUTO_HIDE=TRUE\n";
  TSettings Settings(Dir.Path(), 2);
  Settings.SetTerminalInd(4);
  // A negative value is stored and read back as written; the setters enforce no range.
  Settings.SetComPortInd(-1);
  Settings.SetIp("192.168.1.10");
  Settings.SetAutoConnect(true);
  Settings.SetAppId("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
  const std::string Text = ReadFileText(Dir.Path() / "2config.ini");
  EXPECT_NE(Text.find("KEY=kept"), std::string::npos) << Text;
  EXPECT_NE(Text.find("AUTO_CONNECT=true"), std::string::npos) << Text;
  EXPECT_NE(Text.find("TERMINAL_IND=4"), std::string::npos) << Text;
  // A second TSettings on the same file sees the write, so no value is held back in memory.
  EXPECT_EQ(TSettings(Dir.Path(), 2).ComPortInd(), -1);
  EXPECT_EQ(Settings.Auth(), "Bearer s3cret");
  EXPECT_TRUE(Settings.AutoHide());  // "true" in any letter case
  EXPECT_EQ(Settings.AppId(), "{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
  // Another instance's file is untouched.
  EXPECT_FALSE(std::filesystem::exists(Dir.Path() / "config.ini"));
}

TEST(PaymentSettings, AnIntegerKeyThatIsNoIntegerRaisesAndABooleanThatIsNotTrueIsFalse) {
  TTempDir Dir;
  // 99999999999 is a valid number beyond 32 bits, so it fails the range check rather than the
  // parse.
  std::ofstream(Dir.Path() / "config.ini") << "[APP]\nSPEED_IND=fast\nTERMINAL_IND=99999999999\nAUTO_CONNECT=yes\n";
  TSettings Settings(Dir.Path(), 0);
  EXPECT_THROW(Settings.SpeedInd(), common::EConvertError);
  EXPECT_THROW(Settings.TerminalInd(), common::EConvertError);
  EXPECT_FALSE(Settings.AutoConnect());
}

TEST(PaymentSettings, LineSpeedTable) {
  const std::uint32_t Expected[] = {2400, 4800, 9600, 14400, 19200, 28800, 38400, 57600, 76800, 115200};
  for (int Index = 0; Index < payment::kLineSpeedCount; ++Index) EXPECT_EQ(payment::LineSpeed(Index), Expected[Index]);
  EXPECT_EQ(payment::LineSpeed(-1), 0u);
  // Index 10 is one past the last entry of the table.
  EXPECT_EQ(payment::LineSpeed(10), 0u);
}

}  // namespace
