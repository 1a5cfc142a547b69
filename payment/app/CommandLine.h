#pragma once
// Tolvane's command line: our own "--" options first, then the instance parameter "pN".
#include <filesystem>
#include <string>
#include <vector>

namespace payment::app {

struct TCommandLine {
  bool Headless = false;
  bool ShowHelp = false;
  bool ShowVersion = false;
  int Instance = 0;  // 0..9
  std::filesystem::path ConfigDir;
  std::filesystem::path LogDir;
};

// Raises common::EUsageError for an unknown option, a missing folder, or an instance parameter
// that is not "p" (any case) followed by one digit ("Невірний параметр \"x1\"").
TCommandLine ParseCommandLine(const std::vector<std::string>& AArgs);

extern const char* const kUsage;

}  // namespace payment::app
