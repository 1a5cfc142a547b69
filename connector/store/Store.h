#pragma once
// The connector's local store for the life of the process: the data folder with config.ini and
// zelkor.db, the test-mode switch, the settings of config.ini, the one database connection shared by every thread, and the
// process's view-input-data switch. Owned by the process context; TDBConnect and TParam reach it
// through rivonex::Context().Store().

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/ConfigFile.h"

namespace SQLite {
class Database;
class Statement;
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
  // The connection's prepared statements, kept by their text: every request runs the same few
  // dozen, and preparing one costs more than running it. A statement taken is the caller's until
  // it gives it back reset, so one in use is never handed out twice. Only while holding
  // LockDatabase(); taking raises as preparing does.
  std::unique_ptr<SQLite::Statement> TakeStatement(std::string_view ASql);
  void GiveBackStatement(std::string_view ASql, std::unique_ptr<SQLite::Statement> AStatement);

  common::TConfigFile& Config() { return FConfig; }

  bool ViewInputData() const { return FViewInputData; }
  void SetViewInputData(bool AValue) { FViewInputData = AValue; }

private:
  std::filesystem::path FDataDir;
  bool FTestMode;
  std::mutex FDbMutex;
  std::unique_ptr<SQLite::Database> FDatabase;
  std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> FStatements;
  common::TConfigFile FConfig;
  std::atomic<bool> FViewInputData{false};
};

}  // namespace rivonex::store
