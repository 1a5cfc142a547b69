/*
 * Test fixture helpers: a store on the data folder, startup through the real connect path, raw SQL
 * run under the store's lock, and row counts.
 */
#include "connector/store/tests/StoreTestEnv.h"

#include <SQLiteCpp/Database.h>

#include "connector/store/DbQuery.h"
#include "connector/store/TDBConnect.h"

using namespace rivonex::store;

StoreFixture::StoreFixture(bool ATestMode) : FStore(std::make_unique<TStore>(DataDir(), ATestMode)) {}

void StoreFixture::Bootstrap() { TDBConnect::CreateAndConnectDB(); }

void StoreFixture::Sql(const std::string& ASql) {
  // The guard holds the database lock until the statement finishes.
  auto Guard = FStore->LockDatabase();
  FStore->Database().exec(ASql);
}

int64_t StoreFixture::CountRows(const std::string& ATable, const std::string& AWhere) {
  return DbSelectInt("SELECT COUNT(*) FROM " + ATable + " WHERE " + AWhere);
}
