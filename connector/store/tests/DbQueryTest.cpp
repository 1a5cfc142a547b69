// The road of statements to the connection: prepared statements are kept and used again, so a
// statement must come back clean after every use, whatever that use did.

#include <gmock/gmock.h>

#include <SQLiteCpp/Database.h>

#include "connector/store/DbQuery.h"
#include "connector/store/tests/StoreTestEnv.h"

using namespace rivonex::store;

namespace {

using StoreQueries = StoreDbFixture;

constexpr const char* kInsert = "INSERT INTO E_SETTING (FP_NUM, NAME, VALUE) VALUES (?1, ?2, ?3)";
constexpr const char* kValues = "SELECT VALUE FROM E_SETTING WHERE FP_NUM = ?1 ORDER BY VALUE";

std::vector<std::string> Values(const std::string& AFPNum) {
  std::vector<std::string> Texts;
  for (const TDbRow& Row : DbSelect(kValues, {AFPNum})) Texts.push_back(Row.Text("VALUE"));
  return Texts;
}

TEST_F(StoreQueries, AStatementUsedAgainSeesNewRowsAndItsNewParameters) {
  EXPECT_TRUE(Values("1").empty());
  DbExecute(kInsert, {"1", "a", "x"});
  DbExecute(kInsert, {"2", "a", "y"});
  EXPECT_EQ(Values("1"), std::vector<std::string>{"x"});
  EXPECT_EQ(Values("2"), std::vector<std::string>{"y"});
  // A parameter left out reads null, not the value of the previous use.
  EXPECT_EQ(DbSelectInt("SELECT COUNT(*) FROM E_SETTING WHERE FP_NUM = ?1 OR ?2 IS NULL", {"1"}), 2);
  EXPECT_EQ(DbSelectInt("SELECT COUNT(*) FROM E_SETTING WHERE FP_NUM = ?1 OR ?2 IS NULL", {"1", "set"}), 1);
}

TEST_F(StoreQueries, AFailedStatementRunsAgainAndATransactionRolledBackLeavesNothing) {
  DbExecute(kInsert, {"1", "a", "x"});
  EXPECT_THROW(DbExecute(kInsert, {"1", "a", "again"}), SQLite::Exception);  // the unique key
  DbExecute(kInsert, {"1", "b", "z"});
  EXPECT_THROW(DbInTransaction([](TDbSession& ASession) {
                 ASession.Execute(kInsert, {"1", "c", "lost"});
                 ASession.Execute(kInsert, {"1", "a", "clash"});
               }),
               SQLite::Exception);
  EXPECT_EQ(Values("1"), (std::vector<std::string>{"x", "z"}));
}

TEST_F(StoreQueries, TheSameQueryRunsInsideItsOwnRowsAndAPartReadStatementHoldsNothingOpen) {
  for (const char* Value : {"1", "2", "3"}) DbExecute(kInsert, {"9", Value, Value});
  std::vector<std::string> Pairs;
  TDbSession Session;
  Session.ForEachRow(kValues, {"9"}, [&](TDbRow& AOuter) {
    Session.ForEachRow(kValues, {"9"}, [&](TDbRow& AInner) { Pairs.push_back(AOuter.Text("VALUE") + AInner.Text("VALUE")); });
  });
  EXPECT_EQ(Pairs.size(), 9u);
  EXPECT_EQ(Pairs.front(), "11");
  EXPECT_EQ(Pairs.back(), "33");
  // Only the first row read: the statement is kept, but not left open on the file.
  EXPECT_TRUE(Session.Exists(kValues, {"9"}));
  SQLite::Database Other(FStore->DatabaseFile().string(), SQLite::OPEN_READWRITE);
  EXPECT_EQ(Other.execAndGet("PRAGMA wal_checkpoint(TRUNCATE)").getInt(), 0) << "a reader still holds the log";
}

}  // namespace
