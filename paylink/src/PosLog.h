#pragma once
// The optional log file of a handle: each line prefixed with the local date and time and
// flushed at once. Without a file nothing is written.

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#if defined(__GNUC__)
#define PAYLINK_PRINTF(AFormatIndex, AFirstArg) __attribute__((format(printf, AFormatIndex, AFirstArg)))
#else
#define PAYLINK_PRINTF(AFormatIndex, AFirstArg)
#endif

namespace paylink {

class TPosLog {
 public:
  // An empty or null path means no log; a file that cannot be opened also leaves it off.
  explicit TPosLog(const char* APath);
  void Write(const char* AFormat, ...) PAYLINK_PRINTF(2, 3);

 private:
  struct TClose {
    void operator()(std::FILE* AFile) const { std::fclose(AFile); }
  };
  std::unique_ptr<std::FILE, TClose> FFile;
};

// Longest text a log line shows of a name or value; a longer one is cut to this many bytes
// followed by "... (<size> bytes)".
inline constexpr std::size_t MaxLoggedText = 256;

// A caller's text (such as a field name) as it may appear in the log: cut when long.
std::string LoggedText(std::string_view AText);
// A field value as it may appear in the log: secrets masked, images shortened, long values cut.
std::string LoggedValue(std::string_view AName, std::string_view AValue);

}  // namespace paylink
