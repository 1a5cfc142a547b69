/*
 * Checks how ParseCommandLine reads the program's arguments. Its own -- options come first, and
 * only the first remaining argument has a meaning. It also checks that the default data and log
 * folders follow the XDG variables, falling back to HOME.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "connector/app/CommandLine.h"

using namespace rivonex::app;

TEST(CommandLine, TakesOurOptionsFirstAndThenTheEstablishedArgument) {
  // "DEBUG" in capitals turns on test mode, just as "debug" does further down.
  const TCommandLine Line = ParseCommandLine({"--headless", "--data-dir", "/d", "--log-dir", "/l", "DEBUG"});
  EXPECT_TRUE(Line.Headless);
  EXPECT_TRUE(Line.TestMode);
  EXPECT_FALSE(Line.AutoHide);
  EXPECT_EQ(Line.DataDir, "/d");
  EXPECT_EQ(Line.LogDir, "/l");
  EXPECT_TRUE(ParseCommandLine({"auto_hide"}).AutoHide);
  EXPECT_FALSE(ParseCommandLine({"something", "debug"}).TestMode) << "only the first argument has a meaning";
  // An option without its value throws, and so does an unknown option.
  EXPECT_THROW(ParseCommandLine({"--data-dir"}), std::invalid_argument);
  EXPECT_THROW(ParseCommandLine({"--port", "1"}), std::invalid_argument);
}

TEST(CommandLine, DefaultFoldersFollowTheXdgVariables) {
  ::setenv("XDG_DATA_HOME", "/x/data", 1);
  ::setenv("XDG_STATE_HOME", "/x/state", 1);
  // Without test mode the data folder gets the "_R" suffix. "debug" drops that suffix.
  EXPECT_EQ(ParseCommandLine({}).DataDir, "/x/data/Rivonex_R");
  EXPECT_EQ(ParseCommandLine({"debug"}).DataDir, "/x/data/Rivonex");
  EXPECT_EQ(ParseCommandLine({}).LogDir, "/x/state/Rivonex/Logs");
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("XDG_STATE_HOME");
  ::setenv("HOME", "/home/u", 1);
  // With the XDG variables unset, the folders fall back to HOME's .local/share and .local/state.
  EXPECT_EQ(ParseCommandLine({}).DataDir, "/home/u/.local/share/Rivonex_R");
  EXPECT_EQ(ParseCommandLine({}).LogDir, "/home/u/.local/state/Rivonex/Logs");
}
