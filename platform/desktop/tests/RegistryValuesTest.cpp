/*
 * Tests ReadRegistryString against a registry.ini that each test writes into its own settings
 * folder, under a subfolder named for the program word. In that file a section header is a key
 * path and each entry is name=value. The parameterized cases cover key-path and letter-case
 * matching, and show that every miss reads as an empty string. The two fixed tests show that a
 * missing or foreign file yields nothing and that nothing is cached between reads.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "platform/RegistryValues.h"
#include "platform/desktop/tests/DesktopTestEnvironment.h"

namespace {

using platform::ReadRegistryString;

// One lookup: the key path and value name passed to ReadRegistryString, and the text it must
// return; FLabel also names the test instance.
struct TValueCase {
  const char* FLabel;
  const char* FKeyPath;
  const char* FName;
  const char* FValue;
};

// Makes gtest print only the label when a case fails, instead of the raw struct bytes.
void PrintTo(const TValueCase& ACase, std::ostream* AOut) { *AOut << ACase.FLabel; }

class RegistryValuesTest : public desktoptest::TDesktopTest {
 protected:
  // FConfig is what XDG_CONFIG_HOME points to for this test, so each call fully replaces the file
  // that the program word's lookups read.
  void WriteRegistry(const char* AText) const {
    std::filesystem::create_directories(FConfig.Path() / "Rivonex");
    std::ofstream(FConfig.Path() / "Rivonex" / "registry.ini") << AText;
  }
};

class RegistryValueTest : public RegistryValuesTest, public testing::WithParamInterface<TValueCase> {};

TEST_P(RegistryValueTest, IsReadFromItsKeysSection) {
  WriteRegistry(
      "[SOFTWARE\\Rivonex]\n"
      "sa=кодове слово\n"
      "empty=\n"
      "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run]\n"
      "Rivonex=/opt/rivonex/rivonex\n");
  // Taken together, the cases show that a leading backslash is optional, that key and name match
  // in any letter case, and that an empty value reads the same as a missing one.
  EXPECT_EQ(ReadRegistryString("Rivonex", GetParam().FKeyPath, GetParam().FName), GetParam().FValue);
}

INSTANTIATE_TEST_SUITE_P(
    Values, RegistryValueTest,
    testing::Values(
        TValueCase{"Present", "\\SOFTWARE\\Rivonex", "sa", "кодове слово"},
        TValueCase{"KeyPathFromTheRoot", "SOFTWARE\\Rivonex", "sa", "кодове слово"},
        TValueCase{"OtherLetterCase", "\\software\\RIVONEX", "SA", "кодове слово"},
        TValueCase{"LongerKeyPath", "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "Rivonex",
                   "/opt/rivonex/rivonex"},
        TValueCase{"EmptyValue", "\\SOFTWARE\\Rivonex", "empty", ""},
        TValueCase{"MissingValue", "\\SOFTWARE\\Rivonex", "password", ""},
        TValueCase{"ValueOfAnotherKey", "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "sa", ""},
        TValueCase{"MissingKey", "\\SOFTWARE\\Tolvane", "sa", ""}),
    [](const testing::TestParamInfo<TValueCase>& AInfo) { return std::string(AInfo.param.FLabel); });

// The first read runs before any file exists; the second asks for another program word, whose
// folder was never written.
TEST_F(RegistryValuesTest, AMissingFileHoldsNoValues) {
  EXPECT_EQ(ReadRegistryString("Rivonex", "\\SOFTWARE\\Rivonex", "sa"), "");
  WriteRegistry("[SOFTWARE\\Rivonex]\nsa=secret\n");
  EXPECT_EQ(ReadRegistryString("Tolvane", "\\SOFTWARE\\Rivonex", "sa"), "") << "another program's file";
}

// The second read must see the rewritten file, so a read must not reuse what an earlier call saw.
TEST_F(RegistryValuesTest, AnEditAppliesToTheNextRead) {
  WriteRegistry("[SOFTWARE\\Rivonex]\nsa=first\n");
  EXPECT_EQ(ReadRegistryString("Rivonex", "\\SOFTWARE\\Rivonex", "sa"), "first");
  WriteRegistry("[SOFTWARE\\Rivonex]\nsa=second\n");
  EXPECT_EQ(ReadRegistryString("Rivonex", "\\SOFTWARE\\Rivonex", "sa"), "second");
}

}  // namespace
