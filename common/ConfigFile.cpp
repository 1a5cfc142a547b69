#include "common/ConfigFile.h"

// Values are UTF-8 bytes passed through unchanged.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <chrono>
#include <stdexcept>

namespace common {

namespace {

// File times advance by the kernel's tick, not by the nanosecond: two writes of the same size
// within one tick leave the same stamp. A file changed this recently is parsed again on every
// read until it is older than any tick.
constexpr std::chrono::seconds kSettleTime{2};

bool SameTime(const timespec& A, const timespec& B) { return A.tv_sec == B.tv_sec && A.tv_nsec == B.tv_nsec; }

bool Settled(const timespec& AChanged) {
  // File times are wall-clock times, so the wall clock judges their age.
  const auto Changed = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(AChanged.tv_sec) + std::chrono::nanoseconds(AChanged.tv_nsec)));
  return std::chrono::system_clock::now() - Changed > kSettleTime;
}

}  // namespace

struct TConfigFile::TParsed {
  CSimpleIniA Ini;
};

bool TConfigFile::TStamp::operator==(const TStamp& AOther) const {
  return Device == AOther.Device && Inode == AOther.Inode && Size == AOther.Size &&
         SameTime(Modified, AOther.Modified) && SameTime(Changed, AOther.Changed);
}

TConfigFile::TConfigFile(std::filesystem::path APath) : FPath(std::move(APath)) {}

TConfigFile::~TConfigFile() = default;

std::optional<TConfigFile::TStamp> TConfigFile::StampOf(const std::filesystem::path& APath) {
  struct stat Status {};
  if (::stat(APath.c_str(), &Status) != 0) return std::nullopt;
  return TStamp{Status.st_dev, Status.st_ino, Status.st_size, Status.st_mtim, Status.st_ctim};
}

TConfigFile::TParsed& TConfigFile::Current() {
  std::optional<TStamp> Stamp = StampOf(FPath);
  if (FParsed && FTrusted && Stamp == FStamp) return *FParsed;
  auto Parsed = std::make_unique<TParsed>();
  Parsed->Ini.SetUnicode(true);
  Parsed->Ini.SetSpaces(false);
  Parsed->Ini.LoadFile(FPath.c_str());  // a missing file reads as all defaults
  FParsed = std::move(Parsed);
  FTrusted = !Stamp || Settled(Stamp->Changed);
  FStamp = Stamp;
  return *FParsed;
}

std::string TConfigFile::Read(std::string_view ASection, std::string_view AKey, std::string_view ADefault) {
  std::lock_guard Guard(FMutex);
  return Current().Ini.GetValue(std::string(ASection).c_str(), std::string(AKey).c_str(), std::string(ADefault).c_str());
}

void TConfigFile::Write(std::string_view ASection, std::string_view AKey, std::string_view AValue) {
  std::lock_guard Guard(FMutex);
  CSimpleIniA& Ini = Current().Ini;
  Ini.SetValue(std::string(ASection).c_str(), std::string(AKey).c_str(), std::string(AValue).c_str());
  std::filesystem::create_directories(FPath.parent_path());
  const bool Saved = Ini.SaveFile(FPath.c_str()) >= 0;
  // Parsed again on the next read in every case: after a failed save the file still holds the
  // old value, which is what a read must see.
  FParsed.reset();
  if (!Saved) throw std::runtime_error("Неможливо записати " + FPath.string());
}

}  // namespace common
