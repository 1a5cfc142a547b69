// Program settings in config.ini, section APP.

#include <gmock/gmock.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "common/Numbers.h"
#include "connector/store/TParam.h"
#include "connector/store/tests/StoreTestEnv.h"

using namespace rivonex::store;
using namespace common;

namespace {

using ::testing::HasSubstr;

// The ATestMode flag passes through to StoreFixture. The helpers write and read the raw bytes of
// the store's config file, bypassing TParam.
class StoreConfig : public StoreFixture {
 protected:
  explicit StoreConfig(bool ATestMode = false) : StoreFixture(ATestMode) {}
  void WriteFile(const std::string& AText) {
    // Creates the data directory first, so the file can be written in a fresh fixture. Binary mode
    // keeps the text byte for byte.
    std::filesystem::create_directories(DataDir());
    std::ofstream(FStore->ConfigFile(), std::ios::binary) << AText;
  }
  std::string FileText() {
    std::ifstream File(FStore->ConfigFile(), std::ios::binary);
    std::stringstream Text;
    Text << File.rdbuf();
    return Text.str();
  }
};

// Runs the same checks on a store in test mode, where the test-mode defaults apply.
class StoreConfigTestMode : public StoreConfig {
 protected:
  StoreConfigTestMode() : StoreConfig(true) {}
};

TEST_F(StoreConfig, TimeOutOrvaneIsClampedAndNonNumericReadsDefault) {
  struct TCase {
    const char* Stored;
    int Expected;
  };
  // Each case traces the clamp in GetTimeOutOrvane: a value below the range rises to 28, one above
  // falls to 60, "abc" reads the default 28, and values inside the range stay.
  for (const TCase& Case : {TCase{"10", 28}, TCase{"100", 60}, TCase{"abc", 28}, TCase{"45", 45}, TCase{"60", 60}}) {
    SCOPED_TRACE(Case.Stored);
    TParam::WriteConfig("TIME_OUT_ORVANE", Case.Stored);
    EXPECT_EQ(TParam::GetTimeOutOrvane(), Case.Expected);
  }
}

TEST_F(StoreConfig, LogLimitsReadWholeNumbersFromOneUpElseTheirDefaults) {
  EXPECT_EQ(TParam::GetLogMaxFileMb(), 512);
  EXPECT_EQ(TParam::GetLogKeepDays(), 30);
  struct TCase {
    const char* Stored;
    int MaxFileMb, KeepDays;
  };
  // " 1 " is accepted as 1. Fractions, empty text, text that will not convert, values below 1 and
  // values beyond int all fall back to each key's own default.
  for (const TCase& Case : {TCase{"64", 64, 64}, TCase{" 1 ", 1, 1}, TCase{"0", 512, 30}, TCase{"-5", 512, 30},
                            TCase{"abc", 512, 30}, TCase{"2.5", 512, 30}, TCase{"99999999999", 512, 30}, TCase{"", 512, 30}}) {
    SCOPED_TRACE(Case.Stored);
    TParam::WriteConfig("LOG_MAX_FILE_MB", Case.Stored);
    TParam::WriteConfig("LOG_KEEP_DAYS", Case.Stored);
    EXPECT_EQ(TParam::GetLogMaxFileMb(), Case.MaxFileMb);
    EXPECT_EQ(TParam::GetLogKeepDays(), Case.KeepDays);
  }
}

TEST_F(StoreConfig, RemoteChannelSettingsHaveNoBuiltInSecretsAndFallBackToTheirDefaults) {
  EXPECT_EQ(TParam::GetRemoteUser(), "ostavel");
  EXPECT_EQ(TParam::GetRemotePassword(), "");
  EXPECT_EQ(TParam::GetRemoteChecksumWord(), "");
  EXPECT_EQ(TParam::GetRemotePort(), 24170);
  EXPECT_EQ(TParam::GetRemoteSubscribePeriod(), 600);
  struct TCase {
    const char* Stored;
    int Port, Period;
  };
  // The same text is written to both keys: the port keeps 0 and -1 as they are, while the period
  // falls back to 600.
  for (const TCase& Case : {TCase{"6379", 6379, 6379}, TCase{"abc", 24170, 600}, TCase{"0", 0, 600}, TCase{"-1", -1, 600}}) {
    SCOPED_TRACE(Case.Stored);
    TParam::WriteConfig("REMOTE_PORT", Case.Stored);
    TParam::WriteConfig("REMOTE_SUBSCRIBE_PERIOD", Case.Stored);
    EXPECT_EQ(TParam::GetRemotePort(), Case.Port);
    EXPECT_EQ(TParam::GetRemoteSubscribePeriod(), Case.Period);
  }
  TParam::WriteConfig("REMOTE_USER", "support");
  TParam::WriteConfig("REMOTE_PASSWORD", "p");
  TParam::WriteConfig("REMOTE_CHECKSUM_WORD", "w");
  EXPECT_EQ(TParam::GetRemoteUser(), "support");
  EXPECT_EQ(TParam::GetRemotePassword(), "p");
  EXPECT_EQ(TParam::GetRemoteChecksumWord(), "w");
}

// The fixture starts with no config file, so every getter reads its built-in default until the
// setter creates the file.
TEST_F(StoreConfig, MissingFileReadsDefaultsAndTheFirstWriteCreatesIt) {
  EXPECT_EQ(TParam::GetLocalPort(), 8001);
  EXPECT_EQ(TParam::GetTimeOut(), 28);
  EXPECT_EQ(TParam::GetTimeOutOrvane(), 28);
  EXPECT_TRUE(TParam::GetCheckAllFontBold());
  EXPECT_FALSE(TParam::GetSqliteTempIsMemory());
  TParam::SetAutoUpdateFrom(7);
  EXPECT_TRUE(std::filesystem::exists(FStore->ConfigFile()));
  EXPECT_EQ(TParam::GetAutoUpdateFrom(), 7);
}

TEST_F(StoreConfigTestMode, LocalPortDefaultsTo8000InTestMode) { EXPECT_EQ(TParam::GetLocalPort(), 8000); }

TEST_F(StoreConfig, WritingKeepsOtherSectionsAndKeys) {
  // Both sections are written before any setter runs, so the check below proves that a setter
  // keeps what it did not touch.
  WriteFile("[OTHER]\nKEEP=other value\n\n[APP]\nLOCAL_PORT=9100\nPATH_PAY=/opt/pay\n");
  TParam::SetPathSign("/opt/sign");
  TParam::SetAutoHide(true);
  EXPECT_EQ(TParam::GetLocalPort(), 9100);
  EXPECT_EQ(TParam::GetPathPay(), "/opt/pay");
  EXPECT_EQ(TParam::GetPathSign(), "/opt/sign");
  EXPECT_TRUE(TParam::GetAutoHide());
  const std::string Text = FileText();
  EXPECT_THAT(Text, HasSubstr("[OTHER]"));
  EXPECT_THAT(Text, HasSubstr("KEEP=other value"));
}

// All four keys go through ReadInt, which lets the conversion error escape instead of using the
// default.
TEST_F(StoreConfig, NonNumericIntegersRaise) {
  for (const char* Key : {"TIME_OUT", "LOCAL_PORT", "AUTO_UPDATE_FROM", "AUTO_UPDATE_TO"})
    TParam::WriteConfig(Key, "soon");
  EXPECT_THROW(TParam::GetTimeOut(), EConvertError);
  EXPECT_THROW(TParam::GetLocalPort(), EConvertError);
  EXPECT_THROW(TParam::GetAutoUpdateFrom(), EConvertError);
  EXPECT_THROW(TParam::GetAutoUpdateTo(), EConvertError);
}

// "TRUE" counts as true but "1" does not, and the setter stores the lowercase spelling.
TEST_F(StoreConfig, BooleansAreTrueOnlyForTrueInAnyCase) {
  TParam::WriteConfig("SKIP_ROUND", "TRUE");
  EXPECT_TRUE(TParam::GetSkipRound());
  TParam::WriteConfig("SKIP_ROUND", "1");
  EXPECT_FALSE(TParam::GetSkipRound());
  TParam::SetAutoUpdate(false);
  EXPECT_THAT(FileText(), HasSubstr("AUTO_UPDATE=false"));
  EXPECT_FALSE(TParam::GetAutoUpdate());
}

}  // namespace

// Another program (or a person) edits config.ini while the connector runs: the next read sees the
// edit, however soon it comes and whether or not the size changes.
TEST_F(StoreConfig, EditsByAnotherProgramApplyToTheNextRead) {
  // Each step changes the file a different way: an in-place rewrite of the same size, a
  // replacement by rename, and removal. After removal the default 28 comes back.
  WriteFile("[APP]\nTIME_OUT=31\n");
  EXPECT_EQ(TParam::GetTimeOut(), 31);
  WriteFile("[APP]\nTIME_OUT=32\n");  // in place, same size, within the same tick of the file clock
  EXPECT_EQ(TParam::GetTimeOut(), 32);
  const std::filesystem::path Replacement = DataDir() / "config.new";
  std::ofstream(Replacement, std::ios::binary) << "[APP]\nTIME_OUT=33\n";
  std::filesystem::rename(Replacement, FStore->ConfigFile());
  EXPECT_EQ(TParam::GetTimeOut(), 33);
  std::filesystem::remove(FStore->ConfigFile());
  EXPECT_EQ(TParam::GetTimeOut(), 28);
}

TEST_F(StoreConfig, AnEditOfASettledFileIsSeen) {
  WriteFile("[APP]\nTIME_OUT=41\n");
  // Past the file clock's coarseness, so the parsed file is kept between reads.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  EXPECT_EQ(TParam::GetTimeOut(), 41);
  EXPECT_EQ(TParam::GetTimeOut(), 41);
  // Written after two cached reads of the settled file; the next read must still return the new
  // value.
  WriteFile("[APP]\nTIME_OUT=42\n");
  EXPECT_EQ(TParam::GetTimeOut(), 42);
}
