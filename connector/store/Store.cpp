#include "connector/store/Store.h"

#include <SQLiteCpp/Database.h>

#include <atomic>
#include <stdexcept>

namespace rivonex::store {

namespace {
std::atomic<TStore*> GCurrentStore{nullptr};
}

TStore::TStore(std::filesystem::path ADataDir, bool ATestMode) : FDataDir(std::move(ADataDir)), FTestMode(ATestMode) {
  TStore* Expected = nullptr;
  if (!GCurrentStore.compare_exchange_strong(Expected, this)) throw std::logic_error("a store is already open");
}

TStore::~TStore() {
  Disconnect();
  GCurrentStore = nullptr;
}

TStore& TStore::Current() {
  TStore* Store = GCurrentStore.load();
  if (!Store) throw std::logic_error("the store is not open");
  return *Store;
}

void TStore::Connect() {
  auto Guard = Lock();
  FDatabase = std::make_unique<SQLite::Database>(DatabaseFile().string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  FDatabase->setBusyTimeout(5000);
}

void TStore::Disconnect() {
  auto Guard = Lock();
  FDatabase.reset();
}

SQLite::Database& TStore::Database() {
  if (!FDatabase) throw std::runtime_error("База даних не підключена");
  return *FDatabase;
}

}  // namespace rivonex::store
