#pragma once
// Quedrin's command line: only our own "--" options.
#include <filesystem>
#include <string>
#include <vector>

namespace quedrin::app {

struct TCommandLine {
  bool Headless = false;
  bool ShowHelp = false;
  bool ShowVersion = false;
  std::filesystem::path ConfigDir;
  std::filesystem::path LogDir;
};

// Raises common::EUsageError for an unknown option, a missing folder or any other argument.
TCommandLine ParseCommandLine(const std::vector<std::string>& AArgs);

extern const char* const kUsage;

}  // namespace quedrin::app
