#pragma once
// The connector's local store for the life of the process: the data folder with config.ini and
// zelkor.db, the test-mode switch, and the one database connection shared by every thread.
// Created once at start-up (or by a test); TDBConnect and TParam reach it through Current().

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

  // The store of this process; raises when none is open.
  static TStore& Current();

  const std::filesystem::path& DataDir() const { return FDataDir; }
  std::filesystem::path ConfigFile() const { return FDataDir / "config.ini"; }
  std::filesystem::path DatabaseFile() const { return FDataDir / "zelkor.db"; }
  bool TestMode() const { return FTestMode; }

  // Opens (creating when missing) zelkor.db; the schema is TDBConnect's business.
  void Connect();
  void Disconnect();
  bool Connected() const { return FDatabase != nullptr; }
  // The shared connection; every statement runs under Lock().
  SQLite::Database& Database();
  std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock(FDbMutex); }

private:
  std::filesystem::path FDataDir;
  bool FTestMode;
  std::recursive_mutex FDbMutex;
  std::unique_ptr<SQLite::Database> FDatabase;
};

}  // namespace rivonex::store
