#pragma once
// The connector's local store for the life of the process: the data folder with config.ini and
// zelkor.db, the test-mode switch, the one database connection shared by every thread, and the
// process's view-input-data switch. Owned by the process context; TDBConnect and TParam reach it
// through rivonex::Context().Store().

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>

namespace SQLite {
class Database;
}

namespace rivonex::store {

class TStore {
public:
  TStore(std::filesystem::path ADataDir, bool ATestMode);
  ~TStore();
  TStore(const TStore&) = delete;
  TStore& operator=(const TStore&) = delete;

  const std::filesystem::path& DataDir() const { return FDataDir; }
  std::filesystem::path ConfigFile() const { return FDataDir / "config.ini"; }
  std::filesystem::path DatabaseFile() const { return FDataDir / "zelkor.db"; }
  bool TestMode() const { return FTestMode; }

  // Opens (creating when missing) zelkor.db; the schema is TDBConnect's business. Raises when the
  // file cannot be opened.
  void Connect();
  void Disconnect();

  // The connection's lock: one session (DbQuery.h) at a time runs statements.
  std::unique_lock<std::mutex> LockDatabase() { return std::unique_lock(FDbMutex); }
  // The open connection; call only while holding LockDatabase(). Raises when not connected.
  SQLite::Database& Database();

  // One reader or writer of config.ini at a time within the process.
  std::mutex& ConfigMutex() { return FConfigMutex; }

  bool ViewInputData() const { return FViewInputData; }
  void SetViewInputData(bool AValue) { FViewInputData = AValue; }

private:
  std::filesystem::path FDataDir;
  bool FTestMode;
  std::mutex FDbMutex;
  std::unique_ptr<SQLite::Database> FDatabase;
  std::mutex FConfigMutex;
  std::atomic<bool> FViewInputData{false};
};

}  // namespace rivonex::store
