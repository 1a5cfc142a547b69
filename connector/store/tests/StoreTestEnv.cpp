#include "StoreTestEnv.h"

#include <SQLiteCpp/Database.h>

#include <cstdlib>

#include "DbQuery.h"
#include "TDBConnect.h"

namespace {

// A memory-backed folder when the system has one: every commit syncs the file, which on a disk
// makes the tests wait on flushes that prove nothing here.
std::filesystem::path TempRoot() {
  std::error_code Ignored;
  if (!std::getenv("TMPDIR") && std::filesystem::is_directory("/dev/shm", Ignored)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

}  // namespace

TTempDir::TTempDir() {
  std::string Template = (TempRoot() / "store_test_XXXXXX").string();
  if (!mkdtemp(Template.data())) throw std::runtime_error("mkdtemp failed");
  FPath = Template;
}

TTempDir::~TTempDir() {
  std::error_code Ignored;
  std::filesystem::remove_all(FPath, Ignored);
}

StoreFixture::StoreFixture(bool ATestMode) : FStore(std::make_unique<TStore>(DataDir(), ATestMode)) {}

void StoreFixture::Bootstrap() { TDBConnect::CreateAndConnectDB(); }

void StoreFixture::Sql(const std::string& ASql) {
  auto Guard = FStore->Lock();
  FStore->Database().exec(ASql);
}

int64_t StoreFixture::CountRows(const std::string& ATable, const std::string& AWhere) {
  return DbSelectInt("SELECT COUNT(*) FROM " + ATable + " WHERE " + AWhere);
}
