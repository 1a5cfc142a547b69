// The self-update against a local update service: signed archives made by sign-update replace the
// installed programs and keep the old ones; unsigned, tampered, wrong-key, truncated and incomplete
// archives, or any archive without a key, change nothing; the planner's hours and days.

#include <gmock/gmock.h>
#include <httplib.h>
#include <sys/stat.h>
#include <zip.h>

#include <map>
#include <mutex>
#include <thread>

#include "connector/engine/tests/EngineWorld.h"
#include "connector/update/tests/UpdateService.h"
#include "connector/update/UpdatePlanner.h"
#include "connector/update/Updater.h"

using namespace rivonex;
using namespace rivonex::engine;
using namespace rivonex::update;
using namespace common;
using ::testing::ElementsAre;
namespace fs = std::filesystem;

namespace {

// A ZIP of the given entries, as it is, signed or not.
std::string ZipOf(const std::map<std::string, std::string>& AEntries) {
  // Builds a ZIP in memory with no manifest checks, so tests can make unsigned or altered
  // archives.
  zip_error_t Error;
  zip_error_init(&Error);
  zip_source_t* Buffer = zip_source_buffer_create(nullptr, 0, 0, &Error);
  zip_t* Zip = zip_open_from_source(Buffer, ZIP_TRUNCATE, &Error);
  // zip_source_keep keeps the buffer alive past zip_close, which would otherwise free it with the
  // archive; after the close it holds the written archive.
  zip_source_keep(Buffer);
  for (const auto& [Name, Content] : AEntries)
    zip_file_add(Zip, Name.c_str(), zip_source_buffer(Zip, Content.data(), Content.size(), 0), 0);
  zip_close(Zip);
  zip_source_open(Buffer);
  // Seeking to the end and telling gives the archive's size, so the buffer can be allocated before
  // the bytes are read back from the start.
  zip_source_seek(Buffer, 0, SEEK_END);
  const zip_int64_t Size = zip_source_tell(Buffer);
  zip_source_seek(Buffer, 0, SEEK_SET);
  std::string Bytes(static_cast<size_t>(Size), '\0');
  zip_source_read(Buffer, Bytes.data(), Size);
  zip_source_close(Buffer);
  zip_source_free(Buffer);
  return Bytes;
}

// The entries of a ZIP.
std::map<std::string, std::string> EntriesOf(const std::string& ABytes) {
  // Reads every entry without error checks; it is used only on archives the signer produced.
  zip_error_t Error;
  zip_error_init(&Error);
  zip_source_t* Source = zip_source_buffer_create(ABytes.data(), ABytes.size(), 0, &Error);
  zip_t* Zip = zip_open_from_source(Source, ZIP_RDONLY, &Error);
  std::map<std::string, std::string> Entries;
  for (zip_int64_t I = 0; I < zip_get_num_entries(Zip, 0); ++I) {
    zip_stat_t Stat;
    zip_stat_index(Zip, I, 0, &Stat);
    std::string Content(Stat.size, '\0');
    zip_file_t* File = zip_fopen_index(Zip, I, 0);
    zip_fread(File, Content.data(), Stat.size);
    zip_fclose(File);
    Entries.emplace(Stat.name, std::move(Content));
  }
  zip_discard(Zip);
  return Entries;
}

// An installation: quedrin and rivonex installed, tolvane not.
struct TUpdateWorld : TWorld {
  // Signer is built in the initializer list from Keys, which is declared before it and so already
  // exists. Service is declared after Signer, but the body runs only once all members are built,
  // so its Port is known.
  TUpdateWorld() : Signer(Keys.Path(), "maker") {
    TParam::WriteConfig("UPDATE_HOST", "http://127.0.0.1:" + std::to_string(Service.Port));
    TParam::WriteConfig("UPDATE_PUBLIC_KEY", Signer.PublicKey);
    // Only quedrin and rivonex are written, so the archive's tolvane shows that missing programs
    // are not added.
    for (const char* Name : {"quedrin", "rivonex"}) std::ofstream(Programs.Path() / Name) << "old " << Name;
  }
  std::map<std::string, std::string> Folder() const {
    std::map<std::string, std::string> Files;
    // Every file in the folder is listed, so a leftover hidden .new file or an extra kept copy
    // changes the comparison.
    for (const auto& Entry : fs::directory_iterator(Programs.Path()))
      Files.emplace(Entry.path().filename().string(), testsupport::ReadFileText(Entry.path()));
    return Files;
  }
  // Uses the automatic prefix with no Confirm, so a found package installs at once.
  TUpdateCheck Check() { return CheckForUpdate({"CheckNewVersion: ", Programs.Path(), nullptr}); }

  testsupport::TTempDir Keys, Programs, Work;
  TSigner Signer;
  TUpdateService Service;
};

const std::map<std::string, std::string> kNewFiles{
    {"quedrin", "new quedrin"}, {"tolvane", "new tolvane"}, {"rivonex", "new rivonex"}};

TEST(Update, ASignedArchiveReplacesTheInstalledProgramsAndKeepsTheOldOnes) {
  TUpdateWorld World;
  World.Service.Package = World.Signer.Archive(World.Work.Path(), kNewFiles);

  const TUpdateCheck Check = World.Check();

  EXPECT_EQ(Check.Result, TUpdateResult::urInstalled);
  EXPECT_TRUE(Check.Restart);
  EXPECT_THAT(Check.Memo, ElementsAre("Доступна нова версія. Буде виконано оновлення програми",
                                      "Буде виконано перезавантаження Rivonex"));
  // The kept copies carry the suffix that FormatDateTime gives for Now() in the test world.
  EXPECT_EQ(World.Folder(), (std::map<std::string, std::string>{{"quedrin", "new quedrin"},
                                                                {"quedrin20261214_090000", "old quedrin"},
                                                                {"rivonex", "new rivonex"},
                                                                {"rivonex20261214_090000", "old rivonex"}}))
      << "no tolvane where none was installed, and no temporary file left";
  struct stat Info {};
  ASSERT_EQ(stat((World.Programs.Path() / "rivonex").c_str(), &Info), 0);
  // Only the permission bits are compared, so the file-type bits of st_mode do not matter.
  EXPECT_EQ(Info.st_mode & 0777, 0755u);

  // The service notes every request, so this shows exactly one download was made for the check.
  ASSERT_EQ(World.Service.Requests.size(), 1u);
  const httplib::Request& Asked = World.Service.Requests[0];
  EXPECT_EQ(Asked.get_param_value("version"), kTestIdentity.Version);
  EXPECT_EQ(Asked.get_param_value("update"), "1");
  EXPECT_EQ(Asked.get_param_value("session_id"), kTestIdentity.SessionId);
  EXPECT_EQ(Asked.get_header_value("rv-session-id"), kTestIdentity.SessionId);
  EXPECT_EQ(Asked.get_header_value("rivonex-ver"), kTestIdentity.Version);
  EXPECT_EQ(Asked.get_header_value("Accept"), "application/octet-stream");
  // The DEBUG_ prefix confirms that the success line is logged at debug level.
  EXPECT_THAT(World.LogText(), ::testing::HasSubstr("DEBUG_:Оновлення файлу rivonex виконано успішно\r\n"));
}

TEST(Update, AnArchiveThatIsNotTheMakersChangesNothing) {
  struct TCase {
    const char* Name;
    std::function<std::string(TUpdateWorld&)> Package;
    std::string Reason;
  };
  const std::vector<TCase> Cases{
      {"unsigned", [](TUpdateWorld&) { return ZipOf(kNewFiles); }, "архів оновлення не підписаний"},
      {"tampered",
       [](TUpdateWorld& AWorld) {
         // Rebuilding from the signer's own entries keeps manifest.json and manifest.sig intact,
         // so the signature still verifies and the refusal comes from the digest of rivonex.
         std::map<std::string, std::string> Entries = EntriesOf(AWorld.Signer.Archive(AWorld.Work.Path(), kNewFiles));
         Entries["rivonex"] = "something else";
         return ZipOf(Entries);
       },
       "файл rivonex не відповідає підпису"},
      {"a listed file missing",
       [](TUpdateWorld& AWorld) {
         std::map<std::string, std::string> Entries = EntriesOf(AWorld.Signer.Archive(AWorld.Work.Path(), kNewFiles));
         // The manifest still lists tolvane, so the check for listed files refuses.
         Entries.erase("tolvane");
         return ZipOf(Entries);
       },
       "в архіві оновлення немає файлу tolvane"},
      {"signed with another key",
       [](TUpdateWorld& AWorld) { return TSigner(AWorld.Keys.Path(), "other").Archive(AWorld.Work.Path(), kNewFiles); },
       "підпис архіву оновлення невірний"},
      {"truncated",
       [](TUpdateWorld& AWorld) {
         const std::string Whole = AWorld.Signer.Archive(AWorld.Work.Path(), kNewFiles);
         // Cutting off the second half removes the ZIP's central directory, which sits at the end,
         // so the archive cannot be opened.
         return Whole.substr(0, Whole.size() / 2);
       },
       "архів оновлення пошкоджений"},
      {"no key set",
       [](TUpdateWorld& AWorld) {
         // Clearing the key after the world set it makes Open refuse before it reads the otherwise
         // valid archive.
         TParam::WriteConfig("UPDATE_PUBLIC_KEY", "");
         return AWorld.Signer.Archive(AWorld.Work.Path(), kNewFiles);
       },
       "ключ перевірки оновлень (UPDATE_PUBLIC_KEY) не задано"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Each case gets a fresh world, so neither the key cleared by the last case nor the files of
    // earlier cases carry over.
    TUpdateWorld World;
    const auto Before = World.Folder();
    World.Service.Package = Case.Package(World);

    const TUpdateCheck Check = World.Check();

    EXPECT_EQ(Check.Result, TUpdateResult::urRefused);
    EXPECT_FALSE(Check.Restart);
    // back() is used because the notice of a new version is added as the first memo line before
    // verification.
    EXPECT_EQ(Check.Memo.back(), "CheckNewVersion: " + Case.Reason);
    // The folder must match exactly, so not even a kept copy or a temporary file may appear.
    EXPECT_EQ(World.Folder(), Before);
    EXPECT_THAT(World.LogText(), ::testing::HasSubstr("WARNING_:CheckNewVersion: " + Case.Reason + "\r\n"));
  }
}

TEST(Update, NothingNewerOrNotConfirmedChangesNothing) {
  TUpdateWorld World;
  const auto Before = World.Folder();
  // With no package the service answers 404, and the check reports no update with an empty memo.
  const TUpdateCheck None = World.Check();
  EXPECT_EQ(None.Result, TUpdateResult::urNoUpdate);
  EXPECT_TRUE(None.Memo.empty());

  World.Service.Package = World.Signer.Archive(World.Work.Path(), kNewFiles);
  std::vector<std::string> Asked;
  // Uses the operator's prefix with a Confirm that declines; it must be asked exactly once and
  // nothing installed.
  const TUpdateCheck Declined = CheckForUpdate({"CheckNewInst: ", World.Programs.Path(), [&](const std::string& AQuestion) {
                                                  Asked.push_back(AQuestion);
                                                  return false;
                                                }});
  EXPECT_EQ(Declined.Result, TUpdateResult::urRefused);
  EXPECT_THAT(Asked, ElementsAre("Доступна нова версія. Встановити?"));
  EXPECT_EQ(World.Folder(), Before);
}

TEST(UpdatePlanner, TheHoursAndDaysOfTheAutomaticUpdate) {
  TWorld World;
  using namespace std::chrono;
  // Builds a local time from a day, an hour and a minute.
  const auto At = [](year_month_day ADay, hours AHour, minutes AMinute) {
    return TDateTime(local_days(ADay) + AHour + AMinute);
  };
  const year_month_day Friday = 2026y / 12 / 18, Saturday = 2026y / 12 / 19;
  // Before any setting is made the planner is off, so even a weekend night hour is allowed.
  EXPECT_TRUE(UpdateTickAllowed(At(Saturday, 3h, 0min))) << "the planner is off by default";
  TParam::SetAutoUpdatePlanner(true);
  TParam::SetAutoUpdateFrom(10);
  TParam::SetAutoUpdateTo(11);
  TParam::SetAutoUpdateOnlyWorkDay(true);
  // 10:00 and 10:59 fall inside From 10 to To 11, while 9:59 and 11:00 fall outside.
  EXPECT_TRUE(UpdateTickAllowed(At(Friday, 10h, 59min)));
  EXPECT_TRUE(UpdateTickAllowed(At(Friday, 10h, 0min)));
  EXPECT_FALSE(UpdateTickAllowed(At(Friday, 11h, 0min)));
  EXPECT_FALSE(UpdateTickAllowed(At(Friday, 9h, 59min)));
  // This Saturday time is inside the hours; it is refused while work-days-only is on and allowed
  // once that is off.
  EXPECT_FALSE(UpdateTickAllowed(At(Saturday, 10h, 30min)));
  TParam::SetAutoUpdateOnlyWorkDay(false);
  EXPECT_TRUE(UpdateTickAllowed(At(Saturday, 10h, 30min)));
}

}  // namespace
