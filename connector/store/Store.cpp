#include "connector/store/Store.h"

#include <SQLiteCpp/Database.h>

#include <stdexcept>

namespace rivonex::store {

TStore::TStore(std::filesystem::path ADataDir, bool ATestMode) : FDataDir(std::move(ADataDir)), FTestMode(ATestMode) {}

TStore::~TStore() { Disconnect(); }

void TStore::Connect() {
  auto Database = std::make_unique<SQLite::Database>(DatabaseFile().string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  Database->setBusyTimeout(5000);
  // Reports read every stored operation of a shift: up to 64 MiB of pages stay in memory
  // between them instead of the default 2 MiB.
  Database->exec("PRAGMA cache_size = -65536");
  auto Guard = LockDatabase();
  FDatabase = std::move(Database);
}

void TStore::Disconnect() {
  auto Guard = LockDatabase();
  FDatabase.reset();
}

SQLite::Database& TStore::Database() {
  if (!FDatabase) throw std::runtime_error("База даних не підключена");
  return *FDatabase;
}

}  // namespace rivonex::store
