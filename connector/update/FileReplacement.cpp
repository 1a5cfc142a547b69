/*
 * Swaps one installed program for the archive's copy so that a working file stays reachable at
 * each step. The new bytes go to a hidden sibling that is created exclusively and synced. The
 * installed file is then renamed aside under a time suffix, and the sibling is renamed onto the
 * installed name. A failed last rename moves the kept file back.
 */
#include "connector/update/FileReplacement.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "common/DateTime.h"
#include "common/Log.h"
#include "common/ParamList.h"
#include "common/ProcessContext.h"

namespace rivonex::update {

using namespace common;
namespace fs = std::filesystem;

namespace {

// The installed program whose name equals AName ignoring case; empty when there is none.
fs::path InstalledProgram(const fs::path& AFolder, const std::string& AName) {
  // An unreadable folder sets Error and ends the loop at once, so the result is empty.
  std::error_code Error;
  for (const fs::directory_entry& Entry : fs::directory_iterator(AFolder, Error))
    if (Entry.is_regular_file(Error) && SameTextAscii(Entry.path().filename().string(), AName)) return Entry.path();
  return {};
}

// Writes AContent to APath (created, mode 0755) and syncs it to the disk.
bool WriteSynced(const fs::path& APath, const std::string& AContent) {
  // O_EXCL makes the open fail when the path already exists, which is why the caller removes a
  // stale copy first; the umask still reduces the 0755.
  const int Fd = open(APath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
  if (Fd < 0) return false;
  size_t Done = 0;
  while (Done < AContent.size()) {
    const ssize_t Written = write(Fd, AContent.data() + Done, AContent.size() - Done);
    // A write that returns 0 or an error ends the loop, and the short count then makes the result
    // false.
    if (Written <= 0) break;
    Done += static_cast<size_t>(Written);
  }
  const bool Ok = Done == AContent.size() && fsync(Fd) == 0;
  // The descriptor is closed on every path, and a failing close also makes the result false.
  return close(Fd) == 0 && Ok;
}

void SyncFolder(const fs::path& AFolder) {
  const int Fd = open(AFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Fd < 0) return;
  fsync(Fd);
  close(Fd);
}

}  // namespace

bool ReplaceFileFromZip(const TUpdateArchive& AArchive, const std::string& AName, const fs::path& AFolder) {
  const std::optional<std::string> Content = AArchive.File(AName);
  if (!Content) return false;
  const fs::path Installed = InstalledProgram(AFolder, AName);
  if (Installed.empty()) return false;
  // Name keeps the installed spelling, so a file found ignoring case stays under its own name.
  const std::string Name = Installed.filename().string();
  // The sibling sits in the same folder, so both renames stay on one filesystem.
  const fs::path Fresh = AFolder / ("." + Name + ".new");
  std::error_code Ignored;
  fs::remove(Fresh, Ignored);  // left by an update that stopped half-way
  if (!WriteSynced(Fresh, *Content)) {
    Log("", "Помилка підчас збереження файлу " + Name, tmWarning);
    fs::remove(Fresh, Ignored);
    return false;
  }
  const fs::path Kept = AFolder / (Name + FormatDateTime("yyyymmdd_hhnnss", Now()));
  if (std::rename(Installed.c_str(), Kept.c_str()) != 0) {
    Log("", "Не вдалося перейменувати " + Name, tmError);
    fs::remove(Fresh, Ignored);
    return false;
  }
  // Between the two renames no file carries the installed name.
  if (std::rename(Fresh.c_str(), Installed.c_str()) != 0) {
    Log("", "Помилка підчас збереження файлу " + Name, tmWarning);
    if (std::rename(Kept.c_str(), Installed.c_str()) == 0)
      Log("", "Відновлення файлу " + Name, tmDebug);
    else
      Log("", "Помилка відновлення файлу " + Name, tmError);
    return false;
  }
  // Syncing the folder makes the renames durable; its own failure is not reported.
  SyncFolder(AFolder);
  Log("", "Оновлення файлу " + Name + " виконано успішно", tmDebug);
  return true;
}

}  // namespace rivonex::update
