/*
 * Checks PrepareSettingsFolder on temporary folders: which config.ini the user ends up with for
 * each mix of machine-wide and own files, and the message when the folder cannot be made. It also
 * checks that AllUsersSettingsFolder follows XDG_DATA_HOME.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "emulator/settings/SettingsFolder.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ReadFileText;
using testsupport::TTempDir;

// Creates the parent folders first, because ofstream does not, and then writes AText as it stands.
void WriteFile(const std::filesystem::path& APath, const std::string& AText) {
  std::filesystem::create_directories(APath.parent_path());
  std::ofstream(APath) << AText;
}

TEST(EmulatorSettingsFolder, ANewUserGetsTheMachineWideFileAndKeepsTheirOwnOnceTheyHaveOne) {
  struct TCase {
    const char* Name;
    std::optional<std::string> Shared;  // the machine-wide config.ini, if any
    std::optional<std::string> Own;     // the user's config.ini, if any
    std::optional<std::string> Expected;
  };
  const TCase Cases[] = {
      {"first start, nothing to copy", std::nullopt, std::nullopt, std::nullopt},
      {"first start with a machine-wide file", "[APP]\nSERVER=http://shared/\n", std::nullopt,
       "[APP]\nSERVER=http://shared/\n"},
      {"the user's own file", "[APP]\nSERVER=http://shared/\n", "[APP]\nSERVER=http://own/\n",
       "[APP]\nSERVER=http://own/\n"},
  };
  // Each case gets a fresh temporary folder, so files from one case never reach the next.
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTempDir Dir;
    const auto Folder = Dir.Path() / "config" / "Quedrin";
    const auto Shared = Dir.Path() / "data" / "Quedrin";
    if (Case.Shared) WriteFile(Shared / "config.ini", *Case.Shared);
    if (Case.Own) WriteFile(Folder / "config.ini", *Case.Own);
    // Every case expects success; a missing shared file, as in the first case, is not an error.
    EXPECT_EQ(quedrin::PrepareSettingsFolder(Folder, Shared), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_directory(Folder));
    if (Case.Expected)
      EXPECT_EQ(ReadFileText(Folder / "config.ini"), *Case.Expected);
    else
      EXPECT_FALSE(std::filesystem::exists(Folder / "config.ini"));
  }
}

TEST(EmulatorSettingsFolder, AFolderThatCannotBeCreatedIsReportedByName) {
  TTempDir Dir;
  // A plain file named config sits where the parent folder must go, so creating the folder fails
  // and the shared file, though present, is never copied.
  WriteFile(Dir.Path() / "config", "a file where the folder would go");
  const auto Folder = Dir.Path() / "config" / "Quedrin";
  WriteFile(Dir.Path() / "data" / "Quedrin" / "config.ini", "[APP]\n");
  EXPECT_EQ(quedrin::PrepareSettingsFolder(Folder, Dir.Path() / "data" / "Quedrin"),
            "Не вдалося створити папку \"" + Folder.string() + "\"");
}

TEST(EmulatorSettingsFolder, TheMachineWideFolderFollowsXdgDataHome) {
  testsupport::TScopedVariable DataHome("XDG_DATA_HOME", "/srv/shared");
  EXPECT_EQ(quedrin::AllUsersSettingsFolder(), std::filesystem::path("/srv/shared/Quedrin"));
}

}  // namespace
