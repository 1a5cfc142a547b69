/*
 * Tests SetAutorun and CheckAutorun against the config folder FConfig: writing, recognising,
 * replacing and removing the entry, a failing write, how awkward paths are quoted in Exec and read
 * back, and which hand-made entries count as this copy's.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include "platform/Autorun.h"
#include "platform/DesktopNames.h"
#include "platform/desktop/tests/DesktopTestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using platform::CheckAutorun;
using platform::kRivonexWord;
using platform::SetAutorun;

class AutorunTest : public desktoptest::TDesktopTest {
 protected:
  // The file name assumes kRivonexWord is the text Rivonex, as does the expected Name= line below.
  fs::path EntryPath() const { return FConfig.Path() / "autostart" / "Rivonex.desktop"; }

  // The line of the written entry that begins with AKey and '='.
  std::string EntryLine(const std::string& AKey) const {
    std::istringstream Entry(testsupport::ReadFileText(EntryPath()));
    for (std::string Line; std::getline(Entry, Line);)
      if (Line.starts_with(AKey + "=")) return Line;
    // No such line gives an empty string, which then fails any comparison with an expected Exec
    // line.
    return {};
  }

  void WriteEntry(const std::string& AText) const {
    fs::create_directories(EntryPath().parent_path());
    // Entries are written by hand so that CheckAutorun is tested on files it did not produce.
    std::ofstream(EntryPath()) << AText;
  }
};

TEST_F(AutorunTest, TheEntryIsWrittenRecognisedAndRemoved) {
  const fs::path Program = "/opt/rivonex/rivonex";
  // Nothing has been written yet, so a missing file must read as not set.
  EXPECT_FALSE(CheckAutorun(kRivonexWord, Program));

  SetAutorun(kRivonexWord, Program, true);
  EXPECT_EQ(testsupport::ReadFileText(EntryPath()),
            "[Desktop Entry]\nType=Application\nName=Rivonex\nExec=/opt/rivonex/rivonex\n");
  EXPECT_TRUE(CheckAutorun(kRivonexWord, Program));
  EXPECT_FALSE(CheckAutorun(kRivonexWord, "/opt/rivonex-copy/rivonex")) << "another copy of the program";
  EXPECT_FALSE(CheckAutorun(platform::kTolvaneWord, Program)) << "another program's entry";

  // Writing from another path overwrites the single entry for the word, so the first copy loses
  // it.
  SetAutorun(kRivonexWord, "/opt/rivonex-copy/rivonex", true);
  EXPECT_FALSE(CheckAutorun(kRivonexWord, Program)) << "replaced by the other copy";

  SetAutorun(kRivonexWord, Program, false);
  EXPECT_FALSE(fs::exists(EntryPath()));
  EXPECT_FALSE(CheckAutorun(kRivonexWord, "/opt/rivonex-copy/rivonex"));
  EXPECT_NO_THROW(SetAutorun(kRivonexWord, Program, false)) << "nothing to remove";
  // An empty folder shows the .partial file was renamed rather than left beside the entry.
  EXPECT_EQ(fs::directory_iterator(EntryPath().parent_path()), fs::directory_iterator()) << "a partial file stayed";
}

TEST_F(AutorunTest, AnEntryThatCannotBeWrittenRaises) {
  // A plain file named autostart makes create_directories fail, so SetAutorun must raise instead
  // of returning quietly.
  std::ofstream(FConfig.Path() / "autostart") << "a file where the folder belongs";
  EXPECT_THROW(SetAutorun(kRivonexWord, "/opt/rivonex/rivonex", true), std::exception);
}

struct TExecCase {
  const char* FLabel;
  const char* FPath;
  // The Exec line of the file: the path quoted when it holds a reserved character, the escapes
  // of quoting applied inside and the file's string escapes over that.
  const char* FExec;
};

// Only the label is printed, so a failing case is named instead of dumped byte by byte.
void PrintTo(const TExecCase& ACase, std::ostream* AOut) { *AOut << ACase.FLabel; }

class AutorunPathTest : public AutorunTest, public testing::WithParamInterface<TExecCase> {};

TEST_P(AutorunPathTest, IsQuotedAsDesktopEntriesRequireAndReadBack) {
  const fs::path Program = GetParam().FPath;
  SetAutorun(kRivonexWord, Program, true);
  EXPECT_EQ(EntryLine("Exec"), GetParam().FExec);
  EXPECT_TRUE(CheckAutorun(kRivonexWord, Program));
  // A path that differs only by one trailing character must not match, so recognition is an exact
  // comparison, not a prefix test.
  EXPECT_FALSE(CheckAutorun(kRivonexWord, Program.string() + "2"));
}

// Each Exec passes through two layers. For Dollar, Quoted wraps the path and puts a backslash
// before $, then StringEscaped doubles that backslash into \\$. Newline is quoted, and its newline
// becomes \n only in the string escapes. Percent is doubled to %% and needs no quotes.
INSTANTIATE_TEST_SUITE_P(
    Paths, AutorunPathTest,
    testing::Values(TExecCase{"Plain", "/opt/rivonex/rivonex", "Exec=/opt/rivonex/rivonex"},
                    TExecCase{"Cyrillic", "/home/каса/Програми/rivonex", "Exec=/home/каса/Програми/rivonex"},
                    TExecCase{"Space", "/opt/My Programs/rivonex", R"(Exec="/opt/My Programs/rivonex")"},
                    TExecCase{"Apostrophe", "/opt/it's/rivonex", R"(Exec="/opt/it's/rivonex")"},
                    TExecCase{"Dollar", "/opt/a$b/rivonex", R"(Exec="/opt/a\\$b/rivonex")"},
                    TExecCase{"Backtick", "/opt/a`b/rivonex", R"(Exec="/opt/a\\`b/rivonex")"},
                    TExecCase{"DoubleQuote", "/opt/a\"b/rivonex", R"(Exec="/opt/a\\"b/rivonex")"},
                    TExecCase{"Backslash", "/opt/a\\b/rivonex", R"(Exec="/opt/a\\\\b/rivonex")"},
                    TExecCase{"Newline", "/opt/a\nb/rivonex", R"(Exec="/opt/a\nb/rivonex")"},
                    TExecCase{"Percent", "/opt/100%/rivonex", "Exec=/opt/100%%/rivonex"},
                    TExecCase{"Parentheses", "/opt/(x86)/rivonex", R"(Exec="/opt/(x86)/rivonex")"}),
    [](const testing::TestParamInfo<TExecCase>& AInfo) { return std::string(AInfo.param.FLabel); });

struct TEntryCase {
  const char* FLabel;
  const char* FEntry;
  bool FRecognised;
};

void PrintTo(const TEntryCase& ACase, std::ostream* AOut) { *AOut << ACase.FLabel; }

class AutorunEntryTest : public AutorunTest, public testing::WithParamInterface<TEntryCase> {};

TEST_P(AutorunEntryTest, IsThisCopysOnlyWhenExecIsExactlyItsPath) {
  WriteEntry(GetParam().FEntry);
  EXPECT_EQ(CheckAutorun(kRivonexWord, "/opt/r/rivonex"), GetParam().FRecognised);
}

// Blanks around the key and value and needless quotes are accepted. A second argument, another
// letter case, an Exec outside [Desktop Entry], a commented line, an unclosed quote and text after
// a quote are all rejected.
INSTANTIATE_TEST_SUITE_P(
    Entries, AutorunEntryTest,
    testing::Values(
        TEntryCase{"BlanksAround", "[Desktop Entry]\nExec=  /opt/r/rivonex  \n", true},
        TEntryCase{"BlanksAroundEquals", "[Desktop Entry]\nType=Application\nExec = /opt/r/rivonex\n", true},
        TEntryCase{"QuotedWithoutNeed", "[Desktop Entry]\nExec=\"/opt/r/rivonex\"\n", true},
        TEntryCase{"OtherGroupsAround",
                   "# made by hand\n[Other]\nExec=/x\n"
                   "[Desktop Entry]\nExec=/opt/r/rivonex\n"
                   "[Desktop Action A]\nExec=/y\n",
                   true},
        TEntryCase{"WithArguments", "[Desktop Entry]\nExec=/opt/r/rivonex AUTO_HIDE\n", false},
        TEntryCase{"OtherCase", "[Desktop Entry]\nExec=/opt/r/RIVONEX\n", false},
        TEntryCase{"Empty", "[Desktop Entry]\nExec=\n", false},
        TEntryCase{"NoExec", "[Desktop Entry]\nType=Application\nName=Rivonex\n", false},
        TEntryCase{"OnlyInAnotherGroup", "[Desktop Action A]\nExec=/opt/r/rivonex\n", false},
        TEntryCase{"CommentedOut", "[Desktop Entry]\n#Exec=/opt/r/rivonex\n", false},
        TEntryCase{"UnclosedQuote", "[Desktop Entry]\nExec=\"/opt/r/rivonex\n", false},
        TEntryCase{"TextAfterQuote", "[Desktop Entry]\nExec=\"/opt/r/rivonex\"x\n", false}),
    [](const testing::TestParamInfo<TEntryCase>& AInfo) { return std::string(AInfo.param.FLabel); });

// Exec= yields no arguments, while Exec="" yields one empty argument that would equal the empty
// path; the empty-path check in CheckAutorun rejects both.
TEST_F(AutorunTest, AnEmptyPathIsNeverRecognised) {
  WriteEntry("[Desktop Entry]\nExec=\n");
  EXPECT_FALSE(CheckAutorun(kRivonexWord, ""));
  WriteEntry("[Desktop Entry]\nExec=\"\"\n");
  EXPECT_FALSE(CheckAutorun(kRivonexWord, ""));
}

}  // namespace
