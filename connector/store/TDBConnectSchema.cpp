// The tables of zelkor.db, the start-up that creates or upgrades them, and the schema helpers.

#include <algorithm>
#include <array>
#include <filesystem>
#include <stdexcept>

#include "common/ParamList.h"
#include "common/Log.h"
#include "connector/context/Context.h"
#include "connector/store/DbQuery.h"
#include "connector/store/Store.h"
#include "connector/store/TDBConnect.h"
#include "connector/store/TParam.h"

namespace rivonex::store {

using namespace common;

namespace TDBConnect {

namespace {

constexpr const char* kCreateReservNum = R"(CREATE TABLE "E_RESERV_NUM" (
  "ID" INTEGER NOT NULL UNIQUE,
  "NUM" TEXT NOT NULL,
  "FP_NUM" TEXT NOT NULL,
  "CREATE_DATE" INTEGER NOT NULL,
  "USE_DATE" INTEGER NULL,
  "TYPE" INTEGER NOT NULL,
  "DATA" TEXT NULL,
  "STATE" INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY("ID" AUTOINCREMENT),
  UNIQUE("NUM", "FP_NUM")
);)";

constexpr const char* kCreateUser = R"(CREATE TABLE "E_USER" (
  "ID" INTEGER NOT NULL UNIQUE,
  "API_TOKEN" TEXT NOT NULL,
  "FP_NUM" TEXT NOT NULL,
  "LAST_TIME" INTEGER NOT NULL,
  "CERT_END" INTEGER NULL,
  "USER_ID" TEXT NULL,
  "FULL_NAME" TEXT NULL,
  PRIMARY KEY("ID" AUTOINCREMENT),
  UNIQUE("FP_NUM", "API_TOKEN")
);)";

constexpr const char* kCreateSetting = R"(CREATE TABLE "E_SETTING" (
  "ID" INTEGER NOT NULL UNIQUE,
  "FP_NUM" TEXT NOT NULL,
  "NAME" TEXT NOT NULL,
  "VALUE" TEXT NULL,
  PRIMARY KEY("ID" AUTOINCREMENT),
  UNIQUE("FP_NUM", "NAME")
);)";

constexpr const char* kCreateSale = R"(CREATE TABLE "E_SALE" (
  "ID" INTEGER NOT NULL UNIQUE,
  "FP_NUM" TEXT NOT NULL,
  "API_TOKEN" TEXT NOT NULL,
  "ANSWER" TEXT NOT NULL,
  "LOCAL_NUMBER" INTEGER NOT NULL,
  "SUM_CASH" REAL NOT NULL,
  "Type" INTEGER NOT NULL,
  "ACTION_TYPE" TEXT NULL,
  "DATA" TEXT NOT NULL,
  "DATE" INTEGER NOT NULL,
  PRIMARY KEY("ID" AUTOINCREMENT),
  UNIQUE("LOCAL_NUMBER", "FP_NUM", "Type")
);)";

constexpr const char* kCreateLocalNumber = R"(CREATE TABLE "E_LOCAL_NUMBER" (
  "ID" INTEGER NOT NULL UNIQUE,
  "FP_NUM" TEXT NOT NULL,
  "GUID" TEXT NOT NULL UNIQUE,
  "DATA" TEXT NOT NULL,
  "DATE" INTEGER NOT NULL,
  PRIMARY KEY("ID" AUTOINCREMENT)
);)";

constexpr const char* kCreateZReport = R"(CREATE TABLE IF NOT EXISTS "E_Z_REPORT" (
  "ID" INTEGER NOT NULL UNIQUE,
  "FP_NUM" TEXT NOT NULL,
  "DATE" TEXT NOT NULL,
  "Z_REPORT" TEXT NOT NULL,
  PRIMARY KEY("ID" AUTOINCREMENT)
);)";

constexpr const char* kCreateLocalNumIndex =
    R"(CREATE UNIQUE INDEX "ux_local_num" ON "E_SALE" ("FP_NUM", "LOCAL_NUMBER", "TYPE");)";

// Every request reads the register's first, latest and last recorded operations, and the reports
// read its operations in the order they were recorded: without these each of them sorts every
// stored operation of the register, large answers and all.
constexpr const char* kCreateSaleRegisterIndex = R"(CREATE INDEX "ix_sale_fp" ON "E_SALE" ("FP_NUM");)";
constexpr const char* kCreateSaleDateIndex = R"(CREATE INDEX "ix_sale_date" ON "E_SALE" ("FP_NUM", "DATE");)";
// Every operation counts the register's free reserved numbers and its checks waiting for upload;
// without this each count reads the numbers of every register.
constexpr const char* kCreateReservStateIndex = R"(CREATE INDEX "ix_reserv_state" ON "E_RESERV_NUM" ("FP_NUM", "STATE");)";

constexpr std::array kCreateTables = {kCreateReservNum, kCreateUser,        kCreateSetting,
                                      kCreateSale,      kCreateLocalNumber, kCreateZReport};

// One upgrade of a file made by an older version: AName is a column of ATable when AColumn,
// else an object of sqlite_master on ATable; ASql adds it.
struct TMigration {
  const char* Table;
  const char* Name;
  bool Column;
  const char* Sql;
};

constexpr std::array<TMigration, 9> kMigrations = {{
    {"E_Z_REPORT", "E_Z_REPORT", false, kCreateZReport},
    {"E_USER", "CERT_END", true, R"(ALTER TABLE "E_USER" ADD "CERT_END" INTEGER NULL;)"},
    {"E_SALE", "ACTION_TYPE", true, R"(ALTER TABLE "E_SALE" ADD "ACTION_TYPE" TEXT NULL;)"},
    {"E_USER", "USER_ID", true, R"(ALTER TABLE "E_USER" ADD "USER_ID" TEXT NULL;)"},
    {"E_USER", "FULL_NAME", true, R"(ALTER TABLE "E_USER" ADD "FULL_NAME" TEXT NULL;)"},
    {"E_SALE", "ux_local_num", false, kCreateLocalNumIndex},
    {"E_SALE", "ix_sale_fp", false, kCreateSaleRegisterIndex},
    {"E_SALE", "ix_sale_date", false, kCreateSaleDateIndex},
    {"E_RESERV_NUM", "ix_reserv_state", false, kCreateReservStateIndex},
}};

constexpr std::array kTables = {"E_RESERV_NUM", "E_USER", "E_SETTING", "E_SALE", "E_LOCAL_NUMBER", "E_Z_REPORT"};

// A file without a single table is new, also when an interrupted first start left it empty.
bool IsEmptyDatabase() { return !DbExists("SELECT 1 FROM sqlite_master WHERE type = 'table'"); }

void CreateTables() {
  DbInTransaction([](TDbSession& ASession) {
    for (const char* Sql : kCreateTables) ASession.Execute(Sql);
    for (const char* Sql : {kCreateLocalNumIndex, kCreateSaleRegisterIndex, kCreateSaleDateIndex, kCreateReservStateIndex}) ASession.Execute(Sql);
  });
}

bool IsMissing(const TMigration& AMigration) {
  return AMigration.Column ? !CheckExistField(AMigration.Table, AMigration.Name)
                           : !CheckExistRecord(AMigration.Table, AMigration.Name);
}

// Upgrades in order; the first failure stops the rest and start-up goes on.
void UpdateDB() {
  try {
    for (const TMigration& Migration : kMigrations)
      if (IsMissing(Migration)) ExecuteSql(Migration.Sql);
  } catch (const std::exception& E) {
    Log("", std::string("UpdateDB: ") + E.what(), tmWarning);
  }
}

void TidyDatabase() {
  try {
    if (TParam::GetSqliteTempIsMemory()) ExecuteSql("PRAGMA temp_store = MEMORY;");
    ExecuteSql("VACUUM;");
  } catch (const std::exception& E) {
    Log("", std::string("CreateAndConnectDB: ") + E.what(), tmWarning);
  }
}

}  // namespace

void CreateAndConnectDB() {
  TStore& Store = Context().Store();
  const bool Existed = std::filesystem::exists(Store.DatabaseFile());
  std::error_code Error;
  std::filesystem::create_directories(Store.DataDir(), Error);
  if (Error) throw std::runtime_error("Неможливо створити базу");
  Store.Connect();
  if (!Existed || IsEmptyDatabase())
    CreateTables();
  else
    UpdateDB();
  TidyDatabase();
}

bool ExecuteSql(const std::string& ASql) {
  DbExecute(ASql);
  return true;
}

bool CheckExistField(const std::string& ATableName, const std::string& AFieldName) {
  return DbExists("SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2 COLLATE NOCASE", {ATableName, AFieldName});
}

bool CheckExistRecord(const std::string& ATableName, const std::string& AFieldName) {
  return DbExists("SELECT 1 FROM sqlite_master WHERE tbl_name = ?1 AND name = ?2", {ATableName, AFieldName});
}

TDbRows GetDataByTable(const std::string& ATableName, const std::string& AFPNum) {
  // The name comes from a remote request: only a known table's own name reaches the SQL text.
  const auto Table = std::find_if(kTables.begin(), kTables.end(),
                                  [&](const char* AKnown) { return SameTextAscii(AKnown, ATableName); });
  if (Table == kTables.end()) throw std::invalid_argument("Невідома таблиця \"" + ATableName + "\"");
  const std::string Select = std::string("SELECT * FROM \"") + *Table + "\"";
  if (AFPNum.empty()) return DbSelect(Select + " ORDER BY ID");
  return DbSelect(Select + " WHERE FP_NUM = ?1 ORDER BY ID", {AFPNum});
}

}  // namespace TDBConnect

}  // namespace rivonex::store
