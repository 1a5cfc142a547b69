/*
 * Tests the log writer. A TLoggerThread takes lines from the free Log function, or from its own
 * Log, queues them and appends them to a daily file under a fresh temporary folder. A TTestClock
 * sets the time, so it decides the file's date, each line's stamp and when old files fall out of
 * the keep period. The writer writes on its own thread, so a test must call Flush, or destroy the
 * writer, before it reads the file.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "common/DateTime.h"
#include "common/Log.h"
#include "common/ProcessContext.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestSupport.h"

using namespace common;
using namespace testsupport;

namespace fs = std::filesystem;

namespace {

// A writer installed as the process's log, as a program's main does.
struct TInstalledWriter {
  // Members are built in declaration order, so the writer exists before the context takes its
  // address. They are destroyed in reverse, so the scope and the context are gone before the
  // writer's destruction flushes the file.
  TInstalledWriter(TClock& AClock, const fs::path& ADir, std::string_view APrefix = "")
      : Writer(AClock, ADir, APrefix), Context(AClock, &Writer), Scope(Context) {}
  TLoggerThread Writer;
  TProcessContext Context;
  TContextScope Scope;
};

class LogTest : public ::testing::Test {
protected:
  TTempDir FTemp;
  // FTemp is declared before this member, so its path is ready. The folder itself is not created
  // here; tests that put files into it before a writer starts create it themselves.
  const fs::path FDir = FTemp.Path() / "logs";
  TTestClock FClock;
};

}  // namespace

// With an empty prefix the file name is the start date plus ".log". A line reads "stamp
// LEVEL_id:text" and ends in CR LF.
TEST_F(LogTest, WritesFormattedLinesToTheFileOfTheStartDate) {
  fs::path FileName;
  {
    TInstalledWriter Installed(FClock, FDir);
    TLoggerThread& Writer = Installed.Writer;
    FileName = Writer.FileName();
    Log("3000123456", "ExecuteInOffMode START", tmDebug);
    // Trace lines never reach the file: the pattern below has no line for this call.
    Log("", "trace is dropped", tmTrace);
    // A level outside the enumeration is written as UNKNOWN and is not dropped.
    Log("1", "odd level", static_cast<TTypeMessage>(9));
    Log("1", "warn", tmWarning);
  }  // destruction flushes what is still queued
  EXPECT_EQ(FileName.filename().string(), FormatDateTime("yyyymmdd", FClock.Now()) + ".log");
  const std::string Text = ReadFileText(FileName);
  // regex_match must cover the whole text, so the file holds exactly these three lines, in this
  // order.
  const std::regex Line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} DEBUG_3000123456:ExecuteInOffMode START\r\n)"
                        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} UNKNOWN_1:odd level\r\n)"
                        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} WARNING_1:warn\r\n)");
  EXPECT_TRUE(std::regex_match(Text, Line)) << Text;
}

// A Log call with no writer installed is dropped. A second writer on the same date appends to the
// first run's file and does not truncate it.
TEST_F(LogTest, AppendsToAnExistingFileAndIgnoresLinesWithoutAWriter) {
  Log("", "before any writer", tmError);
  { TInstalledWriter Installed(FClock, FDir); Log("", "first run", tmInfo); }
  Log("", "after the writer", tmError);
  fs::path FileName;
  {
    TInstalledWriter Installed(FClock, FDir);
    TLoggerThread& Writer = Installed.Writer;
    FileName = Writer.FileName();
    Log("", "second run", tmInfo);
  }
  const std::string Text = ReadFileText(FileName);
  EXPECT_NE(Text.find("INFO_:first run\r\n"), std::string::npos);
  EXPECT_NE(Text.find("INFO_:second run\r\n"), std::string::npos);
  // The word "writer" occurs only in the two calls made without a writer, so neither of them was
  // written.
  EXPECT_EQ(Text.find("writer"), std::string::npos);
}

// A long value under "pdf" is replaced by a fixed placeholder, so none of the 5000 Q characters
// reach the file.
TEST_F(LogTest, MasksPayloadsBeforeWriting) {
  TInstalledWriter Installed(FClock, FDir);
  TLoggerThread& Writer = Installed.Writer;
  Log("", R"({"pdf":")" + std::string(5000, 'Q') + R"("})", tmDebug);
  // The writer is still alive here, so Flush is what gets the line to disk before the file is
  // read.
  Writer.Flush();
  const std::string Text = ReadFileText(Writer.FileName());
  EXPECT_EQ(Text.find("QQQ"), std::string::npos);
  EXPECT_NE(Text.find(R"({"pdf":"<Дані приховані для відображення>"})"), std::string::npos);
}

// A file smaller than kLogTailBytes comes back whole. A larger one comes back as a heading naming
// the file, followed by the last bytes of the file.
TEST_F(LogTest, GetDataReturnsAtMostTheLastFiveMebibytes) {
  TInstalledWriter Installed(FClock, FDir);
  TLoggerThread& Writer = Installed.Writer;
  const std::string Small(3 * 1024 * 1024, 'a');
  { std::ofstream(Writer.FileName(), std::ios::binary) << Small; }
  EXPECT_EQ(Writer.GetData(), Small);

  std::string Big(8 * 1024 * 1024, 'b');
  // The two bytes of the letter sit at size - kLogTailBytes - 1 and size - kLogTailBytes, so the
  // cut falls between them. The letter's second byte would open the tail, and it is dropped, which
  // leaves kLogTailBytes - 1 bytes after the heading.
  Big.replace(Big.size() - kLogTailBytes - 1, 2, "Ї");  // a two-byte letter split by the cut
  // The marker at the very end shows that the tail reaches the last byte of the file.
  Big.replace(Big.size() - 4, 4, "tail");
  { std::ofstream(Writer.FileName(), std::ios::binary | std::ios::trunc) << Big; }
  const std::string Data = Writer.GetData();
  const std::string Heading = "Початок лога в файлі " + Writer.FileName().string() + "\r\n.........";
  ASSERT_EQ(Data.substr(0, Heading.size()), Heading);
  EXPECT_EQ(Data.size(), Heading.size() + kLogTailBytes - 1);  // the orphaned half of the letter is dropped
  EXPECT_EQ(Data.substr(Data.size() - 4), "tail");
}

// Four threads each write 500 lines, so 2000 lines are expected. No message holds a line break, so
// each line adds exactly one LF.
TEST_F(LogTest, ConcurrentWritersLoseNoLine) {
  fs::path FileName;
  {
    TInstalledWriter Installed(FClock, FDir);
    TLoggerThread& Writer = Installed.Writer;
    FileName = Writer.FileName();
    std::vector<std::thread> Threads;
    for (int T = 0; T < 4; ++T)
      Threads.emplace_back([T] {
        for (int I = 0; I < 500; ++I) Log(std::to_string(T), "line " + std::to_string(I), tmInfo);
      });
    // The threads are joined while the writer still lives, so its destruction flushes every queued
    // line.
    for (auto& Thread : Threads) Thread.join();
  }
  const std::string Text = ReadFileText(FileName);
  EXPECT_EQ(std::count(Text.begin(), Text.end(), '\n'), 2000);
}

namespace {

// Counts matches that do not overlap: each search starts past the last match, so "aa" occurs twice
// in "aaaa".
size_t CountOf(const std::string& AText, std::string_view APart) {
  size_t Count = 0;
  for (size_t At = AText.find(APart); At != std::string::npos; At = AText.find(APart, At + APart.size())) ++Count;
  return Count;
}

// Lines of the file, each without its CR LF; false when a CR or LF stands anywhere but in a CR LF end.
bool SplitLines(const std::string& AText, std::vector<std::string>& ALines) {
  size_t Start = 0;
  while (Start < AText.size()) {
    const size_t End = AText.find("\r\n", Start);
    // A final line without a CR LF makes the whole text fail.
    if (End == std::string::npos) return false;
    ALines.push_back(AText.substr(Start, End - Start));
    // This catches a lone CR or LF inside a line, which the search for CR LF alone would let
    // through.
    if (ALines.back().find_first_of("\r\n") != std::string::npos) return false;
    Start = End + 2;
  }
  return true;
}

}  // namespace

TEST_F(LogTest, WritesEveryCallAsExactlyOneLineWithControlCharactersEscaped) {
  TInstalledWriter Installed(FClock, FDir);
  TLoggerThread& Writer = Installed.Writer;
  // The clock does not move during this test, so every line carries this stamp. Body strips the
  // stamp and the space after it.
  const std::string Stamp = FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", FClock.Now());
  // a till's num_fiscal with a lone CR tried to forge an ERROR line
  Log("1\r" + Stamp + " ERROR_:forged", "ПОЧАТОК nowhere", tmDebug);
  // The explicit length of 16 keeps the embedded NUL and the bytes after it in the message.
  Log("2\n", std::string("a\tb\0c\x01\x1B\x7F|\r|\n|\r\n|", 16), tmInfo);
  Log("3", "NEL\xC2\x85 LS\xE2\x80\xA8 PS\xE2\x80\xA9 Ї\xC2\xA0\\r stays", tmInfo);
  // a multi-line payload (a parameter list) is one line too, masked before it is escaped
  Log("4", "Вхідні дані: num_fiscal=4\r\napi_token=SECRET\r\nx=1", tmDebug);
  Writer.Flush();
  const std::string Text = ReadFileText(Writer.FileName());
  // A NUL must never reach the file; it is written as \x00.
  EXPECT_EQ(Text.find('\0'), std::string::npos);
  std::vector<std::string> Lines;
  ASSERT_TRUE(SplitLines(Text, Lines)) << Text;
  ASSERT_EQ(Lines.size(), 4u) << Text;
  const auto Body = [&](size_t I) { return Lines[I].substr(Stamp.size() + 1); };
  // The lone CR in the id is escaped, so the forged stamp stays inside the first line and starts
  // no ERROR line of its own.
  EXPECT_EQ(Body(0), "DEBUG_1\\r" + Stamp + " ERROR_:forged:ПОЧАТОК nowhere");
  EXPECT_EQ(Body(1), R"(INFO_2\n:a\tb\x00c\x01\x1B\x7F|\r|\n|\r\n|)");
  EXPECT_EQ(Body(2), "INFO_3:NEL\\u0085 LS\\u2028 PS\\u2029 Ї\xC2\xA0\\r stays");
  // The token's value is masked before the CR LF pairs are escaped, so masking still sees the
  // parameter lines.
  EXPECT_EQ(Body(3), R"(DEBUG_4:Вхідні дані: num_fiscal=4\r\napi_token=***\r\nx=1)");
}

TEST_F(LogTest, OptionsDefaultToHalfAGigabyteAndThirtyDays) {
  EXPECT_EQ(TLogOptions{}.MaxFileBytes, 512u * 1024 * 1024);
  EXPECT_EQ(TLogOptions{}.KeepDays, 30);
}

TEST_F(LogTest, DropsLinesPastTheCapWithOneNoticeAlsoAfterARestart) {
  // 65536 bytes. The notice below states this cap in megabytes, as 0.0625.
  const TLogOptions Small{kLogMegabyte / 16, 30};  // 64 KiB
  const std::string Notice = "WARNING_:Лог досяг межі 0.0625 МБ, подальші записи відкинуто\r\n";
  const std::string Filler(1000, 'f');
  fs::path FileName;
  std::uintmax_t CappedSize = 0;
  {
    TLoggerThread Writer(FClock, FDir, "", Small);
    FileName = Writer.FileName();
    // Each line is about 1040 bytes: 24 for stamp and space, 7 for "INFO_1:", the line number,
    // 1000 fillers and the CR LF. Roughly 62 of them fit into 65536 bytes.
    for (int I = 0; I < 100; ++I) Writer.Log("1", "line " + std::to_string(I) + " " + Filler, tmInfo);
    Writer.Flush();
    CappedSize = fs::file_size(FileName);
    // The 24 bytes are the stamp and its space, which go before the notice that may pass the cap.
    EXPECT_LE(CappedSize, Small.MaxFileBytes + Notice.size() + 24);
    // 1100 is a little more than one line, so the file was filled up to the last line that still
    // fitted.
    EXPECT_GT(CappedSize, Small.MaxFileBytes - 1100);  // filled up to the last line that fitted
    for (int I = 0; I < 100; ++I) Writer.Log("1", "later " + Filler, tmError);
    Writer.Flush();
  }
  std::string Text = ReadFileText(FileName);
  // The "later" lines were dropped without a second notice, so the size did not change.
  EXPECT_EQ(fs::file_size(FileName), CappedSize);
  EXPECT_EQ(CountOf(Text, "Лог досяг межі"), 1u);
  EXPECT_EQ(Text.substr(Text.size() - Notice.size()), Notice);
  EXPECT_EQ(Text.find("later"), std::string::npos);
  EXPECT_NE(Text.find("line 60 "), std::string::npos);
  EXPECT_EQ(Text.find("line 70 "), std::string::npos);

  // a restart that day with the same cap keeps the file closed and says nothing more
  {
    // A new writer on the same date finds the file already at the cap and writes nothing, not even
    // another notice.
    TLoggerThread Writer(FClock, FDir, "", Small);
    Writer.Log("1", "after restart", tmError);
  }
  EXPECT_EQ(ReadFileText(FileName), Text);

  // a higher cap opens it again
  {
    TLoggerThread Writer(FClock, FDir, "", TLogOptions{kLogMegabyte, 30});
    Writer.Log("1", "after a higher cap", tmError);
  }
  Text = ReadFileText(FileName);
  // "after a higher cap" is 18 bytes, plus the CR LF, which makes 20.
  EXPECT_EQ(Text.substr(Text.size() - 20), "after a higher cap\r\n");
}

TEST_F(LogTest, RemovesOldDailyFilesOfItsOwnPrefixAtStartAndOnEachNewDate) {
  // mid-January noon: no change of daylight saving time anywhere near
  FClock.Set(std::chrono::sys_days(std::chrono::year(2026) / 1 / 15) + std::chrono::hours(12));
  fs::create_directories(FDir);
  // Builds prefix + date + ".log" for a date the given number of days before the clock.
  const auto DailyName = [this](std::string_view APrefix, int ADaysAgo) {
    return std::string(APrefix) + FormatDateTime("yyyymmdd", FClock.Now() - std::chrono::days(ADaysAgo)) + ".log";
  };
  const auto Touch = [this](const std::string& AName) { std::ofstream(FDir / AName) << "old\r\n"; };
  // Keeping 30 days, the 31-day file goes at start. The 30-day file stays until the date changes,
  // and the 1-day file stays until much later.
  const std::string Removed = DailyName("tv_", 31), NextDay = DailyName("tv_", 30), Recent = DailyName("tv_", 1);
  // These names must survive: no prefix, another prefix, an extra suffix, the prefix not at the
  // start, month 13, a seven-digit date and a .txt extension.
  const std::vector<std::string> Others = {DailyName("", 40), DailyName("qd_", 40), DailyName("tv_", 40) + ".bak",
                                           DailyName("x_tv_", 40), "tv_20251341.log", "tv_2025011.log",
                                           "tv_" + FormatDateTime("yyyymmdd", FClock.Now() - std::chrono::days(40)) + ".txt"};
  for (const std::string& Name : Others) Touch(Name);
  for (const std::string& Name : {Removed, NextDay, Recent}) Touch(Name);
  const std::string Folder = DailyName("tv_", 50);
  fs::create_directories(FDir / Folder);  // a folder is no log
  const std::string StartDate = FormatDateTime("yyyymmdd", FClock.Now());

  TInstalledWriter Installed(FClock, FDir, "tv_");
  TLoggerThread& Writer = Installed.Writer;
  const std::string Own = Writer.FileName().filename().string();
  EXPECT_FALSE(fs::exists(FDir / Removed));
  EXPECT_TRUE(fs::exists(FDir / NextDay));
  EXPECT_TRUE(fs::exists(FDir / Recent));

  const TDateTime Local = FClock.Now();
  // From 12:00, the floor to the day gives midnight, so Local minus midnight is 12 h, and 23 h
  // minus 12 h advances the clock by 11 h to 23:00.
  FClock.Advance(std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::hours(23) - (Local - std::chrono::floor<std::chrono::days>(Local))));
  // Flush gives the writer a chance to see the clock. The date is unchanged, so nothing more is
  // removed.
  Writer.Flush();  // 23:00 of the same date: nothing more
  EXPECT_TRUE(fs::exists(FDir / NextDay));

  // 01:00 of the next date, where NextDay is now 31 days old.
  FClock.Advance(std::chrono::hours(2));  // the next date
  Writer.Flush();
  EXPECT_FALSE(fs::exists(FDir / NextDay));
  EXPECT_TRUE(fs::exists(FDir / Recent));
  for (const std::string& Name : Others) EXPECT_TRUE(fs::exists(FDir / Name)) << Name;
  EXPECT_TRUE(fs::is_directory(FDir / Folder));

  // the writer's own file stays however long the run lasts
  FClock.Advance(std::chrono::days(40));
  Writer.Flush();
  EXPECT_TRUE(fs::exists(Writer.FileName()));
  EXPECT_FALSE(fs::exists(FDir / Recent));
  EXPECT_EQ(Own, "tv_" + StartDate + ".log");

  const std::string Text = ReadFileText(Writer.FileName());
  // Each removal is logged as an INFO line naming the file and the keep period.
  EXPECT_NE(Text.find("INFO_:Видалено старий лог " + Removed + " (старший за 30 днів)\r\n"), std::string::npos) << Text;
  EXPECT_NE(Text.find("INFO_:Видалено старий лог " + NextDay + " (старший за 30 днів)\r\n"), std::string::npos);
}

TEST_F(LogTest, RemovesOnlyItsOwnPrefixesFilesAndNothingWhenToldToKeepNoDays) {
  fs::create_directories(FDir);
  const std::string Old = FormatDateTime("yyyymmdd", FClock.Now() - std::chrono::days(400)) + ".log";
  for (const std::string& Name : {Old, "tv_" + Old}) std::ofstream(FDir / Name) << "old\r\n";
  { TLoggerThread Writer(FClock, FDir, "", TLogOptions{kLogMegabyte, 0}); }
  EXPECT_TRUE(fs::exists(FDir / Old));
  // the connector's prefix is empty: the payment service's tv_ files are not its own
  { TLoggerThread Writer(FClock, FDir); }
  // With an empty prefix the plain date file is its own and goes; the tv_ file stays.
  EXPECT_FALSE(fs::exists(FDir / Old));
  EXPECT_TRUE(fs::exists(FDir / ("tv_" + Old)));
}

TEST_F(LogTest, FlushWaitsForLinesTheWriterThreadAlreadyTook) {
  // The writer thread wakes for every queued line, so a flush often finds the queue already taken
  // and must wait for that batch to reach the file. The short pauses let the thread take it.
  TLoggerThread Writer(FClock, FDir);
  const std::string Line(100, 'x');
  for (int I = 0; I < 2000; ++I) {
    // The size before each line lets the assertion below prove that Flush returned only after the
    // line was on disk.
    const uintmax_t Before = fs::file_size(Writer.FileName());
    Writer.Log("", Line, tmInfo);
    // Pauses of 0 to 99 microseconds make Flush land at different points of the writer thread's
    // work.
    std::this_thread::sleep_for(std::chrono::microseconds(I % 100));
    Writer.Flush();
    ASSERT_GT(fs::file_size(Writer.FileName()), Before) << "line " << I;
  }
}
