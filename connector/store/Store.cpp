#include "connector/store/Store.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <stdexcept>

namespace rivonex::store {

TStore::TStore(std::filesystem::path ADataDir, bool ATestMode)
    : FDataDir(std::move(ADataDir)), FTestMode(ATestMode), FConfig(ConfigFile()) {}

TStore::~TStore() { Disconnect(); }

void TStore::Connect() {
  auto Database = std::make_unique<SQLite::Database>(DatabaseFile().string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  Database->setBusyTimeout(5000);
  // Reports read every stored operation of a shift: up to 64 MiB of pages stay in memory
  // between them instead of the default 2 MiB.
  Database->exec("PRAGMA cache_size = -65536");
  // A commit is one write and one flush of the log instead of the rollback journal's several: a
  // sale's records reach the disk in a fraction of the time, and each commit still survives a
  // crash of the process or a loss of power.
  Database->exec("PRAGMA journal_mode = WAL");
  Database->exec("PRAGMA synchronous = FULL");
  auto Guard = LockDatabase();
  FStatements.clear();  // statements of a connection this one replaces
  FDatabase = std::move(Database);
}

void TStore::Disconnect() {
  auto Guard = LockDatabase();
  FStatements.clear();  // statements end before their connection
  FDatabase.reset();
}

SQLite::Database& TStore::Database() {
  if (!FDatabase) throw std::runtime_error("База даних не підключена");
  return *FDatabase;
}

std::unique_ptr<SQLite::Statement> TStore::TakeStatement(std::string_view ASql) {
  if (const auto Kept = FStatements.find(std::string(ASql)); Kept != FStatements.end()) {
    std::unique_ptr<SQLite::Statement> Statement = std::move(Kept->second);
    FStatements.erase(Kept);
    return Statement;
  }
  return std::make_unique<SQLite::Statement>(Database(), std::string(ASql));
}

void TStore::GiveBackStatement(std::string_view ASql, std::unique_ptr<SQLite::Statement> AStatement) {
  // The texts are the program's own, a bounded few; the cap only guards against a mistake.
  constexpr size_t kMostKept = 256;
  if (FStatements.size() >= kMostKept) FStatements.clear();
  FStatements.try_emplace(std::string(ASql), std::move(AStatement));
}

}  // namespace rivonex::store
