/*
 * Writes timestamped lines to a handle's log and prepares caller text and field values for it,
 * cutting long text and masking names that hold secrets.
 */
#include "paylink/src/PosLog.h"

#include <cstdarg>
#include <ctime>

namespace paylink {
namespace {

bool IsSecret(std::string_view AName) {
  // The two image fields start with ic_ but are not masked; LoggedValue shortens them to 10 bytes
  // instead.
  if (AName == "ic_imgfoto" || AName == "ic_imgsign") return false;
  return AName.starts_with("ic_") || AName == "verif_code" || AName == "verif_ncode" || AName == "mac_key" ||
         AName == "card_cvv2" || AName == "track1" || AName == "track2" || AName == "track3";
}

// The text when it has at most AKeep bytes, else its first AKeep bytes and its size.
std::string Shortened(std::string_view AText, std::size_t AKeep) {
  if (AText.size() <= AKeep) return std::string(AText);
  // Example: 300 bytes with AKeep 256 give the first 256 bytes followed by "... (300 bytes)".
  return std::string(AText.substr(0, AKeep)) + "... (" + std::to_string(AText.size()) + " bytes)";
}

}  // namespace

TPosLog::TPosLog(const char* APath) {
  if (APath != nullptr && *APath != '\0') FFile.reset(std::fopen(APath, "a"));
}

void TPosLog::Write(const char* AFormat, ...) {
  if (!FFile) return;
  const std::time_t Now = std::time(nullptr);
  std::tm Local{};
  // localtime_r fills a local copy instead of localtime's shared result; the prefix reads
  // day.month.year hour:minute:second.
  localtime_r(&Now, &Local);
  std::fprintf(FFile.get(), "%02u.%02u.%04u %02u:%02u:%02u ", static_cast<unsigned>(Local.tm_mday),
               static_cast<unsigned>(Local.tm_mon + 1), static_cast<unsigned>(Local.tm_year + 1900),
               static_cast<unsigned>(Local.tm_hour), static_cast<unsigned>(Local.tm_min),
               static_cast<unsigned>(Local.tm_sec));
  std::va_list Arguments;
  va_start(Arguments, AFormat);
  std::vfprintf(FFile.get(), AFormat, Arguments);
  va_end(Arguments);
  std::fputc('\n', FFile.get());
  // Flushed per line so the log is complete up to the last call even if the process ends abruptly.
  std::fflush(FFile.get());
}

std::string LoggedText(std::string_view AText) { return Shortened(AText, MaxLoggedText); }

std::string LoggedValue(std::string_view AName, std::string_view AValue) {
  if (IsSecret(AName)) return "****";
  if (AName == "ic_imgfoto" || AName == "ic_imgsign")
    return std::string(AValue.substr(0, 10)) + "... (" + std::to_string(AValue.size()) + " bytes)";
  return Shortened(AValue, MaxLoggedText);
}

}  // namespace paylink
