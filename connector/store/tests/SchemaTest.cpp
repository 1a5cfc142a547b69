// Creating zelkor.db on a new file, upgrading a file of an older version, and the schema helpers.

#include <gmock/gmock.h>

#include <fstream>
#include <set>
#include <sstream>

#include "common/Log.h"
#include "connector/store/DbQuery.h"
#include "connector/store/TDBConnect.h"
#include "connector/store/TParam.h"
#include "connector/store/tests/StoreTestEnv.h"

using namespace rivonex::store;
using namespace common;
using namespace testsupport;

using ::testing::HasSubstr;

namespace {

// "name type notnull" of every column of a table.
std::set<std::string> ColumnLayout(const std::string& ATable) {
  std::set<std::string> Columns;
  for (const TDbRow& Row : DbSelect("SELECT name, type, \"notnull\" FROM pragma_table_info(?1)", {ATable}))
    Columns.insert(Row.Text("name") + " " + Row.Text("type") + " " + Row.Text("notnull"));
  return Columns;
}

// The columns of each unique index of a table, upper-cased and comma-separated.
std::set<std::string> UniqueKeys(const std::string& ATable) {
  std::set<std::string> Keys;
  // Unique indexes include those SQLite builds itself for UNIQUE constraints, such as the one from
  // "ID INTEGER NOT NULL UNIQUE", which is why each table lists "ID".
  for (const TDbRow& Index : DbSelect("SELECT name FROM pragma_index_list(?1) WHERE \"unique\" = 1", {ATable})) {
    std::string Key;
    for (const TDbRow& Column : DbSelect("SELECT name FROM pragma_index_info(?1) ORDER BY seqno", {Index.Text("name")}))
      Key += (Key.empty() ? "" : ",") + UpperAscii(Column.Text("name"));
    Keys.insert(Key);
  }
  return Keys;
}

// Every schema object with its SQL, sorted by type and name, so two texts are equal only if
// nothing was added, dropped or altered.
std::string SchemaText() {
  std::string Text;
  for (const TDbRow& Row : DbSelect("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name"))
    Text += Row.Text("type") + "|" + Row.Text("name") + "|" + Row.Text("tbl_name") + "|" + Row.Text("sql") + "\n";
  return Text;
}

struct TTableLayout {
  std::string Table;
  std::set<std::string> Columns;
  std::set<std::string> UniqueKeys;
};

// E_SALE must have two unique keys over the same three columns in different orders: one matching
// the older UNIQUE constraint and one beginning with FP_NUM.
const std::vector<TTableLayout> kLayout = {
    {"E_RESERV_NUM",
     {"ID INTEGER 1", "NUM TEXT 1", "FP_NUM TEXT 1", "CREATE_DATE INTEGER 1", "USE_DATE INTEGER 0", "TYPE INTEGER 1",
      "DATA TEXT 0", "STATE INTEGER 1"},
     {"ID", "NUM,FP_NUM"}},
    {"E_USER",
     {"ID INTEGER 1", "API_TOKEN TEXT 1", "FP_NUM TEXT 1", "LAST_TIME INTEGER 1", "CERT_END INTEGER 0",
      "USER_ID TEXT 0", "FULL_NAME TEXT 0"},
     {"ID", "FP_NUM,API_TOKEN"}},
    {"E_SETTING", {"ID INTEGER 1", "FP_NUM TEXT 1", "NAME TEXT 1", "VALUE TEXT 0"}, {"ID", "FP_NUM,NAME"}},
    {"E_SALE",
     {"ID INTEGER 1", "FP_NUM TEXT 1", "API_TOKEN TEXT 1", "ANSWER TEXT 1", "LOCAL_NUMBER INTEGER 1", "SUM_CASH REAL 1",
      "Type INTEGER 1", "ACTION_TYPE TEXT 0", "DATA TEXT 1", "DATE INTEGER 1"},
     {"ID", "LOCAL_NUMBER,FP_NUM,TYPE", "FP_NUM,LOCAL_NUMBER,TYPE"}},
    {"E_LOCAL_NUMBER",
     {"ID INTEGER 1", "FP_NUM TEXT 1", "GUID TEXT 1", "DATA TEXT 1", "DATE INTEGER 1"},
     {"ID", "GUID"}},
    {"E_Z_REPORT", {"ID INTEGER 1", "FP_NUM TEXT 1", "DATE TEXT 1", "Z_REPORT TEXT 1"}, {"ID"}},
};

// The layout of the version before the Z archive, certificate dates, user ids and action types.
constexpr const char* kOlderLayout = R"(
CREATE TABLE E_RESERV_NUM (ID INTEGER NOT NULL UNIQUE, NUM TEXT NOT NULL, FP_NUM TEXT NOT NULL,
  CREATE_DATE INTEGER NOT NULL, USE_DATE INTEGER NULL, TYPE INTEGER NOT NULL, DATA TEXT NULL,
  STATE INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(ID AUTOINCREMENT), UNIQUE(NUM, FP_NUM));
CREATE TABLE E_USER (ID INTEGER NOT NULL UNIQUE, API_TOKEN TEXT NOT NULL, FP_NUM TEXT NOT NULL,
  LAST_TIME INTEGER NOT NULL, PRIMARY KEY(ID AUTOINCREMENT), UNIQUE(FP_NUM, API_TOKEN));
CREATE TABLE E_SETTING (ID INTEGER NOT NULL UNIQUE, FP_NUM TEXT NOT NULL, NAME TEXT NOT NULL, VALUE TEXT NULL,
  PRIMARY KEY(ID AUTOINCREMENT), UNIQUE(FP_NUM, NAME));
CREATE TABLE E_SALE (ID INTEGER NOT NULL UNIQUE, FP_NUM TEXT NOT NULL, API_TOKEN TEXT NOT NULL,
  ANSWER TEXT NOT NULL, LOCAL_NUMBER INTEGER NOT NULL, SUM_CASH REAL NOT NULL, Type INTEGER NOT NULL,
  DATA TEXT NOT NULL, DATE INTEGER NOT NULL, PRIMARY KEY(ID AUTOINCREMENT), UNIQUE(LOCAL_NUMBER, FP_NUM, Type));
CREATE TABLE E_LOCAL_NUMBER (ID INTEGER NOT NULL UNIQUE, FP_NUM TEXT NOT NULL, GUID TEXT NOT NULL UNIQUE,
  DATA TEXT NOT NULL, DATE INTEGER NOT NULL, PRIMARY KEY(ID AUTOINCREMENT));
INSERT INTO E_USER (API_TOKEN, FP_NUM, LAST_TIME) VALUES ('old-token', '4000000001', 1700000000);
INSERT INTO E_SALE (FP_NUM, API_TOKEN, ANSWER, LOCAL_NUMBER, SUM_CASH, Type, DATA, DATE)
  VALUES ('4000000001', 'old-token', 'e30=', 7, 12.5, 2, '', 1700000000);
)";

class StoreSchema : public StoreFixture {
 protected:
  // Writes a file of an older version, as a previous installation left it.
  void WriteOlderFile(const std::string& ASql) {
    // The folder is created here because this path opens the file through Connect alone, and the
    // older SQL must run before Bootstrap touches it.
    std::filesystem::create_directories(DataDir());
    FStore->Connect();
    Sql(ASql);
    FStore->Disconnect();
  }

  // Used on both new and upgraded files, so both must end with identical columns, keys and named
  // indexes.
  void ExpectCurrentLayout() {
    for (const TTableLayout& Layout : kLayout) {
      SCOPED_TRACE(Layout.Table);
      EXPECT_EQ(ColumnLayout(Layout.Table), Layout.Columns);
      EXPECT_EQ(UniqueKeys(Layout.Table), Layout.UniqueKeys);
    }
    for (const char* Index : {"ux_local_num", "ix_sale_fp", "ix_sale_date"})
      EXPECT_TRUE(TDBConnect::CheckExistRecord("E_SALE", Index)) << Index;
    EXPECT_TRUE(TDBConnect::CheckExistRecord("E_RESERV_NUM", "ix_reserv_state"));
  }
};

TEST_F(StoreSchema, NewFileGetsTheSixTablesInOrderWithTheirKeys) {
  Bootstrap();
  std::vector<std::string> Tables;
  // Rows of sqlite_master follow creation order; sqlite_sequence is left out because SQLite
  // creates it for AUTOINCREMENT.
  for (const TDbRow& Row :
       DbSelect("SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' ORDER BY rowid"))
    Tables.push_back(Row.Text("name"));
  EXPECT_EQ(Tables, (std::vector<std::string>{"E_RESERV_NUM", "E_USER", "E_SETTING", "E_SALE", "E_LOCAL_NUMBER",
                                              "E_Z_REPORT"}));
  ExpectCurrentLayout();
  // AUTOINCREMENT keeps SQLite from reusing the ids of deleted rows.
  for (const TTableLayout& Layout : kLayout)
    EXPECT_THAT(DbSelectText("SELECT sql FROM sqlite_master WHERE name = ?1", {Layout.Table}),
                HasSubstr("AUTOINCREMENT"))
        << Layout.Table;
}

TEST_F(StoreSchema, SecondStartOnAnUpToDateFileChangesNothing) {
  Bootstrap();
  const std::string Before = SchemaText();
  FStore->Disconnect();
  Bootstrap();
  EXPECT_EQ(SchemaText(), Before);
}

TEST_F(StoreSchema, OlderFileIsBroughtUpToDateAndKeepsItsRows) {
  WriteOlderFile(kOlderLayout);
  Bootstrap();
  ExpectCurrentLayout();
  // The user and the sale written by the older version survive: its token is still the last one,
  // and its 12.5 is the cash in the box.
  EXPECT_EQ(TDBConnect::GetLastApiToken("4000000001"), "old-token");
  EXPECT_EQ(TDBConnect::CurrentSumInBox("4000000001"), 12.5);

  const std::string Upgraded = SchemaText();
  FStore->Disconnect();
  Bootstrap();
  EXPECT_EQ(SchemaText(), Upgraded);
}

TEST_F(StoreSchema, FailedUpgradeStopsTheRestIsLoggedAndStartGoesOn) {
  // No E_USER at all: adding CERT_END fails, so the later steps must not run.
  WriteOlderFile(R"(CREATE TABLE E_SALE (ID INTEGER PRIMARY KEY AUTOINCREMENT, FP_NUM TEXT NOT NULL,
    LOCAL_NUMBER INTEGER NOT NULL, Type INTEGER NOT NULL);)");
  // The logger writes to a temporary folder, and the context scope routes the store's log through
  // it, so the warning can be read back from its file.
  TTempDir LogDir;
  TLoggerThread Logger(FClock, LogDir.Path());
  rivonex::TContext Logged(FClock, &Logger, *FStore, nullptr);
  TContextScope Scope(Logged);

  // The upgrade error is logged, not thrown, so the start completes.
  ASSERT_NO_THROW(Bootstrap());
  Logger.Flush();

  // E_Z_REPORT is created before the E_USER step, so it exists; ACTION_TYPE and ux_local_num come
  // after that step and are missing.
  EXPECT_TRUE(TDBConnect::CheckExistRecord("E_Z_REPORT", "E_Z_REPORT"));
  EXPECT_FALSE(TDBConnect::CheckExistField("E_SALE", "ACTION_TYPE"));
  EXPECT_FALSE(TDBConnect::CheckExistRecord("E_SALE", "ux_local_num"));
  std::ifstream File(Logger.FileName());
  std::stringstream Text;
  Text << File.rdbuf();
  // The entry carries the warning level and the UpdateDB prefix, and it names the table that
  // failed.
  EXPECT_THAT(Text.str(), HasSubstr("WARNING_:UpdateDB: "));
  EXPECT_THAT(Text.str(), HasSubstr("E_USER"));
}

TEST_F(StoreSchema, FileLeftEmptyByAnInterruptedFirstStartIsCreatedAsNew) {
  std::filesystem::create_directories(DataDir());
  // A zero-byte file, as a first start stopped before writing would leave, is treated as new and
  // gets the full layout.
  std::ofstream(FStore->DatabaseFile()).close();
  Bootstrap();
  ExpectCurrentLayout();
}

TEST_F(StoreSchema, DataFolderThatCannotBeCreatedIsReported) {
  std::ofstream(DataDir()).close();  // a file where the folder should be
  try {
    Bootstrap();
    FAIL() << "no error";
  } catch (const std::exception& E) {
    // The exact message is checked, not just that something was thrown.
    EXPECT_STREQ(E.what(), "Неможливо створити базу");
  }
}

// The setting is read on connecting: "true" gives temp_store 2 (memory) and "false" gives 0
// (default); each case disconnects so the next start reads the new value.
TEST_F(StoreSchema, TempStoreFollowsTheSetting) {
  struct TCase {
    const char* Setting;
    int64_t TempStore;
  };
  for (const TCase& Case : {TCase{"true", 2}, TCase{"false", 0}}) {
    SCOPED_TRACE(Case.Setting);
    TParam::WriteConfig("SQLITE_TEMP_IS_MEMORY", Case.Setting);
    Bootstrap();
    EXPECT_EQ(DbSelectInt("PRAGMA temp_store"), Case.TempStore);
    FStore->Disconnect();
  }
}

TEST_F(StoreSchema, ConnectionKeepsUpTo64MiBOfPages) {
  Bootstrap();
  // A negative cache_size counts KiB, so -65536 is 64 MiB whatever the page size.
  EXPECT_EQ(DbSelectInt("PRAGMA cache_size"), -65536);
}

// GetDataByTable takes a known table name in any case, and an empty register returns all rows; any
// other name, including names followed by extra SQL and the empty name, throws invalid_argument.
TEST_F(StoreSchema, GetDataByTableReadsOnlyTheKnownTables) {
  Bootstrap();
  TDBConnect::SaveSetting("4000000001", "A", "1");
  TDBConnect::SaveSetting("4000000002", "A", "2");
  EXPECT_EQ(TDBConnect::GetDataByTable("E_SETTING", "").size(), 2u);
  const TDbRows Rows = TDBConnect::GetDataByTable("e_setting", "4000000002");
  ASSERT_EQ(Rows.size(), 1u);
  EXPECT_EQ(Rows[0].Text("FP_NUM"), "4000000002");
  for (const char* Name : {"sqlite_master", "E_SETTING; DELETE FROM E_SETTING", "E_SETTING\" --", ""})
    EXPECT_THROW(TDBConnect::GetDataByTable(Name, ""), std::invalid_argument) << Name;
  // Both rows remain, so no part of the rejected names was run.
  EXPECT_EQ(CountRows("E_SETTING"), 2);
}

}  // namespace
