// The engine's settings as config.ini holds them.
#include <gtest/gtest.h>

#include <fstream>

#include "common/Errors.h"
#include "emulator/translation/TSettingsForEngine.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace quedrin;

// The engine's view reads config.ini again on every call: a tax slot left empty reads as "0", and
// one absent from the file takes the table default.
TEST(SettingsForEngine, ReadsTheFileAsItIsAtEveryCall) {
  testsupport::TTempDir Dir;
  std::ofstream(Dir.Path() / "config.ini") << "[APP]\nFP_NUM=4000123456\nART_TYPE=2\n[TAX]\nPercent3=5\nPercent4=\n";
  TSettings Settings(Dir.Path());
  TSettingsForEngine Engine(Settings);
  EXPECT_EQ(Engine.FiscalNumber(), 4000123456);
  EXPECT_EQ(Engine.ArticleMode(), 2);
  EXPECT_EQ(Engine.TaxPercent(3), "5");
  EXPECT_EQ(Engine.TaxPercent(1), "20") << "the tax table's default, the rate the engine would use";
  EXPECT_EQ(Engine.TaxPercent(4), "0");

  // A second TSettings writes the same file, and Engine sees its values on its next call.
  TSettings Window(Dir.Path());
  Window.SetArtType(1);
  Window.SetTax("Percent3", "7");
  EXPECT_EQ(Engine.ArticleMode(), 1);
  EXPECT_EQ(Engine.TaxPercent(3), "7");
  Window.SetFpNum(42);
  EXPECT_EQ(Engine.FiscalNumber(), 42);

  // A non-numeric ART_TYPE written straight into the file makes the next read throw.
  std::ofstream(Dir.Path() / "config.ini") << "[APP]\nART_TYPE=two\n";
  EXPECT_THROW(Engine.ArticleMode(), common::EConvertError);
}

}  // namespace
