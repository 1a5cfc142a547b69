#pragma once
// config.ini as the process reads it. Settings are read on every request, so the parsed file is
// kept and parsed again only when the file changes (its identity, size or times): a read costs
// one stat instead of an open, a read and a parse, and an edit by hand or by another program
// still applies to the next read. One reader or writer at a time within the process.

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace common {

class TConfigFile {
public:
  explicit TConfigFile(std::filesystem::path APath);
  ~TConfigFile();
  TConfigFile(const TConfigFile&) = delete;
  TConfigFile& operator=(const TConfigFile&) = delete;

  const std::filesystem::path& Path() const { return FPath; }

  // The value of AKey in ASection; ADefault when the key or the whole file is missing.
  std::string Read(std::string_view ASection, std::string_view AKey, std::string_view ADefault);
  // Sets AKey in ASection and saves the file (creating its folder). Raises when it cannot be saved.
  void Write(std::string_view ASection, std::string_view AKey, std::string_view AValue);

private:
  struct TParsed;

  // What tells one state of the file from another; none for a missing file.
  struct TStamp {
    dev_t Device;
    ino_t Inode;
    off_t Size;
    timespec Modified;
    timespec Changed;
    bool operator==(const TStamp& AOther) const;
  };

  static std::optional<TStamp> StampOf(const std::filesystem::path& APath);
  // The parsed file as it is now; call with FMutex held.
  TParsed& Current();

  const std::filesystem::path FPath;
  std::mutex FMutex;
  std::unique_ptr<TParsed> FParsed;
  std::optional<TStamp> FStamp;
  bool FTrusted = false;
};

}  // namespace common
