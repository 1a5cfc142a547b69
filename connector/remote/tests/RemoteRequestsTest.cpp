// The answers of the remote command channel, asked through a real redis-server as the maker's
// support asks: the version, the order to upload, the log and the tables.

#include <gmock/gmock.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "common/DateTime.h"
#include "common/Encoding.h"
#include "common/Log.h"
#include "connector/remote/tests/RemoteWorld.h"
#include "connector/store/TDBConnect.h"
#include "connector/store/TParam.h"

namespace rivonex::remote {

namespace {

using namespace common;
using engine::kFP;
using engine::kMorningUnix;
using engine::kTestIdentity;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
namespace TDBConnect = store::TDBConnect;
namespace TParam = store::TParam;

// Twenty characters long, so MaskToken shows "tok1...abcd". The same token also sits in the stored
// requests.
const std::string kToken1 = "tok1-0123456789-abcd";
// Starts with an authorisation scheme, which the mask keeps in front of the credential's first and
// last four characters.
const std::string kBearer2 = "Bearer eyJhbGciOiJub25lIn0.eyJzdWIiOiJ1c2VyLTIifQ.sig-5678";
// Long enough that MaskToken would show part of it. The stored request must show "***" instead,
// because the name "password" holds no "token".
const std::string kPasswordInRequest = "p@ssw0rd-long";

std::vector<std::string> MemberNames(const TJsonValue& AObject) {
  std::vector<std::string> Names;
  for (const auto& [Name, Value] : AObject.Members()) Names.push_back(Name);
  return Names;
}

// Returns "<absent>" for a missing member, so a missing member never equals an expected empty or
// real value.
std::string Text(const TJsonValue& AObject, std::string_view AName) {
  const TJsonValue* Value = AObject.Find(AName);
  return Value ? Value->ValueText() : "<absent>";
}

std::string LocalText(int64_t AUnix) { return DateTimeText(UnixToLocal(AUnix)); }

// A request as the connector stores it: a parameter list with the till's token and a password.
std::string StoredRequest(const std::string& AFPNum) {
  // TParamList's text separates lines with CRLF, as the masked form checked in
  // GetNeverAnswersATokenWhole shows. This is why MaskLine must keep each line's CR.
  return Base64Text(TParamList{{"num_fiscal", AFPNum},
                               {"api_token", kToken1},
                               {"password", kPasswordInRequest},
                               {"local_number", "7"},
                               {"sum", "10"},
                               {"action_type", "SERVICE_INPUT"}}
                        .Text());
}

class RemoteRequests : public ::testing::Test {
protected:
  // Every test starts with a subscription to both registers' channels, with the peer listening on
  // both for answers.
  RemoteRequests() {
    World.Peer.Listen({RegisterChannel(kFP), RegisterChannel(kFP2)});
    World.SubscribeAndWait({RegisterChannel(kFP), RegisterChannel(kFP2)});
  }

  // Rows of two registers in every table, the common settings, and dates a minute and a half
  // apart where a row has two.
  void SeedTables() {
    // kFP's token row gets a certificate end 86400 seconds after kMorningUnix, the time that rows
    // written before the advance carry. kFP2's row has no certificate end, so its CERT_END stays
    // null.
    TDBConnect::AddUpdateToken(kToken1, kFP, UnixToLocal(kMorningUnix + 86400), false);
    TDBConnect::AddUpdateToken(kBearer2, kFP2, std::nullopt, false);
    TDBConnect::SaveReservNum(kFP, "[101,102,103]");
    TDBConnect::SaveReservNum(kFP2, "[201]");
    TDBConnect::SaveSetting(kFP, "APP_NAME", "till-1");
    TDBConnect::SaveSetting(kFP2, "APP_NAME", "till-2");
    TDBConnect::SaveSetting(TDBConnect::kAllFPNum, "OFF_MODE_PRIORITY", "1");
    TDBConnect::AddZReportToArchive(kFP, "14.12.2026", Base64Text("Z"));
    // The 90 seconds split the dates: rows written before the advance carry kMorningUnix, and rows
    // written or changed after it carry kMorningUnix + 90.
    World.Clock.Advance(std::chrono::seconds(90));
    TDBConnect::ChangeStateForOffId(kFP, "101", "", soProgress, toNone);
    // Reservation 102 is put in use with a stored sale request and is the reservation whose
    // USE_DATE is checked as set. The USE_DATE of 103 stays null.
    TDBConnect::ChangeStateForOffId(kFP, "102", StoredRequest(kFP), soUse, toSale);
    TDBConnect::ChangeStateForOffId(kFP, "103", "", soFree, toNone);
    // Each sale gets its register's stored request with its own local number, so every stored DATA
    // holds the token and the password.
    const auto Params = [](const std::string& AFPNum, const std::string& ALocalNumber) {
      TParamList Stored = TParamList::FromText(Base64Decode(StoredRequest(AFPNum)));
      Stored.Set("local_number", ALocalNumber);
      return Stored;
    };
    TDBConnect::AddSale(R"({"id":"s1"})", Params(kFP, "7"), toServiceInOut);
    // toCashWithdrawal is stored as 10 (the test expects Type "10"). That is past the eight named
    // codes, so this sale gets no Type_DEC.
    TDBConnect::AddSale(R"({"id":"s2"})", Params(kFP, "8"), toCashWithdrawal);
    // A sale of kFP2, which the GET on kFP's channel must leave out.
    TDBConnect::AddSale(R"({"id":"s3"})", Params(kFP2, "9"), toServiceInOut);
    TDBConnect::AddLocalNumber(Params(kFP, "10"), "{GUID-1}");
  }

  // The rows of a GET answer.
  std::vector<TJsonValue> Rows(const std::string& ATable, const std::string& AType = "GET") {
    // Ask without a channel asks on kFP's channel, as the register lists of the GET tests show.
    const TAnswer Answer = World.Ask(AType, ATable);
    const std::optional<TJsonValue> Rows = ParseJson(Answer.Payload);
    // Throwing puts the payload in the failure, for example an error text from GetJsonRecord,
    // instead of failing later on an empty list.
    if (!Rows || !Rows->IsArray()) throw std::runtime_error("not a JSON array: " + Answer.Payload);
    return Rows->Items();
  }

  TRemoteWorld World;
};

}  // namespace

TEST_F(RemoteRequests, AnAnswerComesOnTheRequestsChannelWithTheKeyItsChecksumAndTheDataGzippedInBase64) {
  const std::string Channel = RegisterChannel(kFP2);
  const TAnswer Answer = World.Ask("DO_PING", "", Channel);
  EXPECT_EQ(Answer.Channel, Channel);
  // The member order is the order in which AnswerMessage adds the members.
  EXPECT_THAT(MemberNames(Answer.Message), ElementsAre("message_type", "APP_ID", "key", "checksum", "data", "is_request"));
  EXPECT_EQ(Answer.Member("message_type"), "DO_PING");
  EXPECT_EQ(Answer.Member("APP_ID"), kAppId);
  // The answer's checksum follows the same rule as a request's, computed over the key the request
  // chose.
  EXPECT_EQ(Answer.Member("checksum"), Md5Hex(Answer.Member("key") + kWord));
  EXPECT_TRUE(Answer.Message.Find("is_request")->IsBool());
  EXPECT_FALSE(Answer.Message.Find("is_request")->AsBool());
  EXPECT_EQ(Answer.Payload, "OK");
}

TEST_F(RemoteRequests, DoPingOrdersTheUploadOfStoredOfflineOperations) {
  ASSERT_FALSE(World.Engine.Flags().SendOfflineNow);
  EXPECT_EQ(World.Ask("DO_PING").Payload, "OK");
  EXPECT_TRUE(World.Engine.Flags().SendOfflineNow);
}

TEST_F(RemoteRequests, VersionAnswersTheSystemTheProgramAndItsSettingsInOrder) {
  // Settings written as text come back typed: the booleans as JSON booleans and the hours as
  // numbers.
  TParam::WriteConfig("SQLITE_TEMP_IS_MEMORY", "true");
  TParam::WriteConfig("AUTO_UPDATE_PLANNER", "true");
  TParam::WriteConfig("AUTO_UPDATE_FROM", "7");
  TParam::WriteConfig("AUTO_UPDATE_TO", "9");
  TParam::WriteConfig("AUTO_UPDATE_ONLY_WORK_DAY", "false");
  const std::optional<TJsonValue> Version = ParseJson(World.Ask("VERSION").Payload);
  ASSERT_TRUE(Version && Version->IsObject());
  EXPECT_THAT(MemberNames(*Version),
              ElementsAre("OS", "COMP", "APP", "session_id", "APP_ID", "temp_store_is_memory", "auto_update",
                          "auto_update_planner", "auto_update_from", "auto_update_to", "auto_update_only_work_day"));
  utsname System{};
  ASSERT_EQ(uname(&System), 0);
  // Uses the same 256-byte limit as the answer, so a long host name still compares equal.
  char Host[257] = {};
  ASSERT_EQ(gethostname(Host, 256), 0);
  // Only the system name and release are matched; the substring test leaves the version part free.
  EXPECT_THAT(Text(*Version, "OS"), HasSubstr(std::string(System.sysname) + " " + System.release));
  EXPECT_EQ(Text(*Version, "COMP"), Host);
  EXPECT_EQ(Text(*Version, "APP"), kTestIdentity.Version);
  EXPECT_EQ(Text(*Version, "session_id"), kTestIdentity.SessionId);
  EXPECT_EQ(Text(*Version, "APP_ID"), kAppId);
  struct TSetting {
    const char* Name;
    TJsonKind Kind;
    const char* Value;
  };
  // auto_update is not written above, so its expected true is the value the setting reads as
  // without it.
  for (const TSetting& S : {TSetting{"temp_store_is_memory", TJsonKind::jkBool, "true"},
                            TSetting{"auto_update", TJsonKind::jkBool, "true"},
                            TSetting{"auto_update_planner", TJsonKind::jkBool, "true"},
                            TSetting{"auto_update_from", TJsonKind::jkNumber, "7"},
                            TSetting{"auto_update_to", TJsonKind::jkNumber, "9"},
                            TSetting{"auto_update_only_work_day", TJsonKind::jkBool, "false"}}) {
    EXPECT_EQ(Version->Find(S.Name)->Kind(), S.Kind) << S.Name;
    EXPECT_EQ(Text(*Version, S.Name), S.Value) << S.Name;
  }
}

TEST_F(RemoteRequests, LogAnswersTheLogUpToTheRequestMaskedAsWritten) {
  // The log writer masks api_token when the line is written, so the read-out must already carry
  // "***".
  Log(kFP, "перед запитом api_token=abcdef123456", tmInfo);
  const std::string Payload = World.Ask("LOG").Payload;
  EXPECT_THAT(Payload, HasSubstr("INFO_" + std::string(kFP) + ":перед запитом api_token=***"));
  EXPECT_THAT(Payload, Not(HasSubstr("abcdef123456")));
}

TEST_F(RemoteRequests, GetAnswersTheChannelsRegisterOnlyButUsersAndSettingsOfEveryRegister) {
  SeedTables();
  struct TCase {
    const char* Type;
    const char* Table;
    std::vector<std::string> Registers;  // FP_NUM of each row, in order
  };
  for (const TCase& C : {
           // Type and table names vary in letter case. E_RESERV_NUM shows kFP's three reservations
           // without kFP2's 201. E_USER and E_SETTING show every register, and E_SETTING also
           // shows the row for all registers.
           TCase{"GET", "E_RESERV_NUM", {kFP, kFP, kFP}},
           TCase{"get", "E_SALE", {kFP, kFP}},
           TCase{"Get", "e_local_number", {kFP}},
           TCase{"GET", "E_Z_REPORT", {kFP}},
           TCase{"GET", "E_USER", {kFP, kFP2}},
           TCase{"get", "E_SETTING", {kFP, kFP2, TDBConnect::kAllFPNum}},
       }) {
    std::vector<std::string> Registers;
    for (const TJsonValue& Row : Rows(C.Table, C.Type)) Registers.push_back(Text(Row, "FP_NUM"));
    EXPECT_EQ(Registers, C.Registers) << C.Type << " " << C.Table;
  }
}

TEST_F(RemoteRequests, GetDecodesDatesTypesAndStatesBesideTheirColumns) {
  SeedTables();
  const std::string Created = LocalText(kMorningUnix);
  const std::string Used = LocalText(kMorningUnix + 90);

  const std::vector<TJsonValue> Reserved = Rows("E_RESERV_NUM");
  ASSERT_EQ(Reserved.size(), 3u);
  // Companions stand right after their columns. DATA has no companion: it is a stored request,
  // which is only masked.
  EXPECT_THAT(MemberNames(Reserved[2]), ElementsAre("ID", "NUM", "FP_NUM", "CREATE_DATE", "CREATE_DATE_DEC", "USE_DATE",
                                                    "TYPE", "TYPE_DEC", "DATA", "STATE", "STATE_DEC"))
      << "a null USE_DATE has no companion";
  struct TReservedCase {
    std::string Num, Type, State;
  };
  // TYPE_DEC and STATE_DEC read the codes through the name tables. None is 0 and Sale is 2;
  // Progress, Use and Free are 1 to 3.
  for (size_t I = 0; const TReservedCase& C : {TReservedCase{"101", "None", "Progress"}, TReservedCase{"102", "Sale", "Use"},
                                               TReservedCase{"103", "None", "Free"}}) {
    const TJsonValue& Row = Reserved[I++];
    EXPECT_EQ(Text(Row, "NUM"), C.Num);
    EXPECT_EQ(Text(Row, "CREATE_DATE"), std::to_string(kMorningUnix));
    EXPECT_EQ(Text(Row, "CREATE_DATE_DEC"), Created) << C.Num;
    EXPECT_EQ(Text(Row, "TYPE_DEC"), C.Type) << C.Num;
    EXPECT_EQ(Text(Row, "STATE_DEC"), C.State) << C.Num;
  }
  // Only 102 was put in use after the advance, so its USE_DATE reads 90 seconds later than its
  // creation.
  EXPECT_EQ(Text(Reserved[1], "USE_DATE_DEC"), Used);

  const std::vector<TJsonValue> Sales = Rows("E_SALE");
  ASSERT_EQ(Sales.size(), 2u);
  // E_SALE's column is spelled "Type", so its companion is "Type_DEC".
  EXPECT_EQ(Text(Sales[0], "Type_DEC"), "ServiceInOut");
  // Sales were added after the advance, so their DATE decodes to the later time.
  EXPECT_EQ(Text(Sales[0], "DATE_DEC"), Used);
  EXPECT_EQ(Text(Sales[1], "Type"), "10");
  EXPECT_EQ(Sales[1].Find("Type_DEC"), nullptr) << "a type past 7 has no name";

  const std::vector<TJsonValue> Users = Rows("E_USER");
  ASSERT_EQ(Users.size(), 2u);
  EXPECT_EQ(Text(Users[0], "LAST_TIME_DEC"), Created);
  EXPECT_EQ(Text(Users[0], "CERT_END_DEC"), LocalText(kMorningUnix + 86400));
  // kFP2's token has no certificate end, and a null column gets no companion.
  EXPECT_EQ(Users[1].Find("CERT_END_DEC"), nullptr);

  EXPECT_EQ(Text(Rows("E_LOCAL_NUMBER").at(0), "DATE_DEC"), Used);
  EXPECT_EQ(Rows("E_Z_REPORT").at(0).Find("DATE_DEC"), nullptr) << "the archive's date is a text of its own";
}

TEST_F(RemoteRequests, GetNeverAnswersATokenWhole) {
  SeedTables();
  const std::vector<TJsonValue> Users = Rows("E_USER");
  EXPECT_EQ(Text(Users.at(0), "API_TOKEN"), "tok1...abcd");
  EXPECT_EQ(Text(Users.at(1), "API_TOKEN"), "Bearer eyJh...5678");
  // In each stored request, the token keeps four characters at each end and the password becomes
  // "***". The lines are still joined by CRLF.
  const std::string MaskedRequest = "api_token=tok1...abcd\r\npassword=***";
  for (const char* Table : {"E_SALE", "E_RESERV_NUM", "E_LOCAL_NUMBER"}) {
    const TAnswer Answer = World.Ask("GET", Table);
    // The raw payload is checked too, so the token appears neither in the plain members nor
    // anywhere undecoded.
    EXPECT_THAT(Answer.Payload, Not(HasSubstr(kToken1))) << Table;
    const std::optional<TJsonValue> Dump = ParseJson(Answer.Payload);
    ASSERT_TRUE(Dump) << Table;
    bool SeenRequest = false;
    for (const TJsonValue& Row : Dump->Items()) {
      if (Text(Row, "DATA").empty()) continue;
      const std::string Data = Base64Decode(Text(Row, "DATA"));
      EXPECT_THAT(Data, HasSubstr("num_fiscal=" + std::string(kFP) + "\r\n" + MaskedRequest)) << Table;
      EXPECT_THAT(Data, Not(HasSubstr(kPasswordInRequest))) << Table;
      SeenRequest = true;
    }
    // Each of the three tables must have had at least one row with a stored request, or the
    // masking checks would pass without checking anything.
    EXPECT_TRUE(SeenRequest) << Table;
  }
  // E_SALE's own API_TOKEN column is masked by the rule that applies to every table.
  EXPECT_EQ(Text(Rows("E_SALE").at(0), "API_TOKEN"), "tok1...abcd") << "the sale's own token column";
}

TEST_F(RemoteRequests, GetOfAnUnknownTableAnswersTheErrorAndLogsIt) {
  // The answer is the exception's text itself. The same text goes to the log as a warning with no
  // register.
  EXPECT_EQ(World.Ask("GET", "E_NOPE").Payload, "Невідома таблиця \"E_NOPE\"");
  EXPECT_THAT(World.LogText(), HasSubstr("WARNING_:GetJsonRecord: Невідома таблиця \"E_NOPE\""));
}

}  // namespace rivonex::remote
