// Journal of checks in flight and the Z report archive.

#include <gmock/gmock.h>

#include "common/Encoding.h"
#include "connector/store/DbQuery.h"
#include "connector/store/TDBConnect.h"
#include "connector/store/tests/StoreTestEnv.h"

using namespace rivonex::store;
using namespace common;

namespace {

using namespace TDBConnect;

// Two register numbers show that rows of one register do not affect the other.
constexpr const char* kFP = "4000000001";
constexpr const char* kFP2 = "4000000002";
// Seconds in a day, used to age journal rows.
constexpr int64_t kDay = 86400;

using StoreJournal = StoreDbFixture;

// Collects one column as text, in row order.
std::vector<std::string> Column(const TDbRows& ARows, const std::string& AName) {
  std::vector<std::string> Values;
  for (const TDbRow& Row : ARows) Values.push_back(Row.Text(AName));
  return Values;
}

TEST_F(StoreJournal, LocalNumbersAreTheRowIdsOfTheJournal) {
  const TParamList Params{{"num_fiscal", kFP}, {"total_sum", "10"}};
  // The returned number is the journal row ID, so a second call gives First + 1. DATA holds the
  // parameter text in Base64, and a repeated GUID throws.
  const int64_t First = AddLocalNumber(Params, "{GUID-1}");
  const int64_t Second = AddLocalNumber(Params, "{GUID-2}");
  EXPECT_GT(First, 0);
  EXPECT_EQ(Second, First + 1);
  const TDbRows Rows = GetDataByTable("E_LOCAL_NUMBER", kFP);
  ASSERT_EQ(Rows.size(), 2u);
  EXPECT_EQ(Rows[0].Int("ID"), First);
  EXPECT_EQ(Rows[0].Text("GUID"), "{GUID-1}");
  EXPECT_EQ(Rows[0].Text("DATA"), Base64Text(Params.Text()));
  EXPECT_THROW(AddLocalNumber(Params, "{GUID-1}"), std::exception);
  DeleteLocalNumber("{GUID-1}");
  // An empty register number returns rows of every register.
  EXPECT_EQ(Column(GetDataByTable("E_LOCAL_NUMBER", ""), "GUID"), (std::vector<std::string>{"{GUID-2}"}));
}

TEST_F(StoreJournal, InFlightChecksAreThoseNewerThanTheLastRecordedOperation) {
  // The sale at DATE 5000 is the last recorded operation. Only the local number dated after it
  // (5001) is in flight; 4000 and an equal 5000 are not.
  AddSale("{}", TParamList{{"num_fiscal", kFP2}, {"local_number", "1"}}, toSale);
  Sql("UPDATE E_SALE SET DATE = 5000");
  for (const char* Guid : {"{OLD}", "{SAME}", "{NEW}"}) AddLocalNumber(TParamList{{"num_fiscal", kFP}}, Guid);
  Sql("UPDATE E_LOCAL_NUMBER SET DATE = 4000 WHERE GUID = '{OLD}';"
      "UPDATE E_LOCAL_NUMBER SET DATE = 5000 WHERE GUID = '{SAME}';"
      "UPDATE E_LOCAL_NUMBER SET DATE = 5001 WHERE GUID = '{NEW}'");
  EXPECT_EQ(Column(ExistsLocalNumber(), "GUID"), (std::vector<std::string>{"{NEW}"}));
}

TEST_F(StoreJournal, ClearOldLocalNumberKeepsFifteenDays) {
  for (const char* Guid : {"{16 DAYS}", "{14 DAYS}"}) AddLocalNumber(TParamList{{"num_fiscal", kFP}}, Guid);
  // One row is aged 16 days and one 14; only the 14-day row survives. After Disconnect the
  // clean-up must not throw.
  DbExecute("UPDATE E_LOCAL_NUMBER SET DATE = ?1 WHERE GUID = '{16 DAYS}'", {NowUnix() - 16 * kDay});
  DbExecute("UPDATE E_LOCAL_NUMBER SET DATE = ?1 WHERE GUID = '{14 DAYS}'", {NowUnix() - 14 * kDay});
  ClearOldLocalNumber();
  EXPECT_EQ(Column(GetDataByTable("E_LOCAL_NUMBER", ""), "GUID"), (std::vector<std::string>{"{14 DAYS}"}));
  FStore->Disconnect();
  EXPECT_NO_THROW(ClearOldLocalNumber());
}

TEST_F(StoreJournal, ArchiveKeepsOnlyTheLatestDatePerRegister) {
  // A later date for kFP drops that register's earlier rows, while kFP2 keeps its own. Two rows on
  // the same date are both kept, in insertion order.
  AddZReportToArchive(kFP, "01.03.2026", "UjE=");
  AddZReportToArchive(kFP2, "01.03.2026", "UjI=");
  AddZReportToArchive(kFP, "02.03.2026", "UjM=");
  AddZReportToArchive(kFP, "02.03.2026", "UjQ=");
  EXPECT_FALSE(ExistsZReportArchive(kFP, "01.03.2026"));
  EXPECT_TRUE(ExistsZReportArchive(kFP, "02.03.2026"));
  EXPECT_TRUE(ExistsZReportArchive(kFP2, "01.03.2026"));
  EXPECT_EQ(Column(GetZReportArchive(kFP, "02.03.2026"), "Z_REPORT"), (std::vector<std::string>{"UjM=", "UjQ="}));
  EXPECT_TRUE(GetZReportArchive(kFP, "01.03.2026").empty());
}

}  // namespace
