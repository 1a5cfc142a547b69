/*
 * Checks each XDG folder against a set value, an empty value and an unset variable. HOME and
 * TMPDIR point at new temporary folders, so each fallback is known in advance. XdgDataDirs is
 * checked against a table of lists.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/XdgFolders.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TScopedVariable;

struct TFolderCase {
  const char* FLabel;
  fs::path (*FFolder)();
  const char* FVariable;
  // The folder when the variable is unset or empty, given HOME and TMPDIR of the fixture.
  fs::path (*FFallback)(const fs::path& AHome, const fs::path& ATemp);
};

// Makes test output show the case's label instead of the struct's bytes.
void PrintTo(const TFolderCase& ACase, std::ostream* AOut) { *AOut << ACase.FLabel; }

class XdgFolderTest : public testing::TestWithParam<TFolderCase> {
 protected:
  testsupport::TTempDir FHome;
  testsupport::TTempDir FTemp;
  // These members are declared after FHome and FTemp, so those folders already exist when the
  // variables are set from their paths.
  TScopedVariable FHomeVariable{"HOME", FHome.Path().string()};
  TScopedVariable FTempVariable{"TMPDIR", FTemp.Path().string()};
};

TEST_P(XdgFolderTest, IsTheVariableElseItsFallback) {
  const TFolderCase& Case = GetParam();
  // The fallback is computed before the variable under test is changed.
  const fs::path Fallback = Case.FFallback(FHome.Path(), FTemp.Path());
  {
    TScopedVariable Set(Case.FVariable, "/srv/elsewhere");
    EXPECT_EQ(Case.FFolder(), "/srv/elsewhere");
  }
  {
    TScopedVariable Empty(Case.FVariable, "");
    EXPECT_EQ(Case.FFolder(), Fallback);
  }
  // This last state holds until the end of the test.
  TScopedVariable Unset(Case.FVariable, std::nullopt);
  EXPECT_EQ(Case.FFolder(), Fallback);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, XdgFolderTest,
    testing::Values(
        TFolderCase{"ConfigHome", platform::XdgConfigHome, "XDG_CONFIG_HOME",
                    [](const fs::path& AHome, const fs::path&) { return AHome / ".config"; }},
        TFolderCase{"RuntimeDir", platform::XdgRuntimeDir, "XDG_RUNTIME_DIR",
                    [](const fs::path&, const fs::path& ATemp) { return ATemp; }}),
    [](const testing::TestParamInfo<TFolderCase>& AInfo) { return std::string(AInfo.param.FLabel); });

TEST(XdgDataDirs, AreTheVariablesFoldersElseTheSystemOnes) {
  const std::vector<fs::path> System{"/usr/local/share", "/usr/share"};
  struct TCase {
    std::optional<std::string> Value;
    std::vector<fs::path> Expected;
  };
  // A trailing slash is kept and empty segments are dropped. An empty or unset variable gives the
  // system list.
  for (const TCase& C : {
           TCase{"/opt/a:/opt/b/", {"/opt/a", "/opt/b/"}},
           TCase{":/opt/a::", {"/opt/a"}},
           TCase{"", System},
           TCase{std::nullopt, System},
       }) {
    TScopedVariable Dirs("XDG_DATA_DIRS", C.Value);
    EXPECT_EQ(platform::XdgDataDirs(), C.Expected) << C.Value.value_or("(unset)");
  }
}

}  // namespace
