/*
 * Checks which instance folders and run records the clean-up deletes and which it must keep. Tests
 * lay out instances, index versions and record files on disk, call DeleteOldInstances or
 * DeleteOldRunRecords on the fixture's Server, and then compare what is left. An instance survives
 * through its quota, through being named in an index version, or through being held by a running
 * user; a run record survives through its age or through an instance that refers to it. Two small
 * tests cover the helpers that read a day from an id and collect the used ids from an index.
 */
#include "dataserver/UInstanceCleanup.h"

#include "DateUtils.h"
#include "SysUtils.h"
#include "UDateTime.h"
#include "core/UCore.h"
#include "dataserver/UDataServer.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/dataserver/InstanceTesting.h"
#include "log/ULogging.h"
#include "storage/UJsonMarkedFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;
using lu_test::ErrorText;
using lu_test::WriteText;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;

// Works on one organisation, "north", and one module, "sales". Instance ids are relative to
// OrgFolder(), which therefore ends in "/".
class InstanceCleanup : public lu_test::InstanceFolderTest {
 protected:
  std::string OrgFolder() const { return EnvFolder() + "north/"; }
  // The run ids of the module's instances still in the organisation folder.
  std::set<std::string> Remaining() const {
    // Holds run ids and not instance ids, so two instances in one run would show up as one entry.
    std::set<std::string> runs;
    // Iterating over a missing folder throws, and a clean-up may leave no organisation folder
    // behind.
    if (!fs::exists(OrgFolder())) return runs;
    for (const auto& run : fs::directory_iterator(OrgFolder())) {
      // Index version files lie beside the run folders and have to be passed over.
      if (!run.is_directory()) continue;
      for (const auto& instance : fs::directory_iterator(run.path())) {
        // "runid.txt" is what makes a folder an instance here; a run folder that holds other files
        // does not count as remaining.
        if (fs::exists(instance.path() / "runid.txt")) runs.insert(run.path().filename().string());
      }
    }
    return runs;
  }
  std::vector<std::string> Clean() {
    // Drops what was logged before, so the returned messages belong to this clean-up alone.
    // Without it, a warning from an earlier call could satisfy or spoil a later check.
    TakeCollectedLogMessages();
    Server->DeleteOldInstances(EnvFolder(), "north", "sales");
    return TakeCollectedLogMessages();
  }
  // Publishes a new index version with the given id for "sales". Calling it twice leaves the first
  // version's file readable as well, which the index tests rely on.
  void NameInIndex(const std::string& id) {
    UpdateJsonMarkedFile(OrgFolder(), "index",
                         [&](std::map<std::string, std::string>& index) { index["instance-sales"] = id; });
  }
};

// The first eight characters must all be digits and form a real calendar day; what follows them is
// ignored. "2026123" is too short, "20261341" has month 13 and "20260230" is 30 February, and each
// gives the value 0.
TEST(InstanceDates, TheFirstEightCharactersOfTheIdGiveTheDay) {
  EXPECT_EQ(InstanceDate("20261231-0/sales.abcdef/").Val(), EncodeDate(2026, 12, 31).Val());
  EXPECT_EQ(InstanceDate("20260228").Val(), EncodeDate(2026, 2, 28).Val());
  for (const char* id : {"", "2026123", "20261341-0/", "2026-1-1/x/", "x0261231-0/", "20260230-0/"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(InstanceDate(id).Val(), 0);
  }
}

TEST(InstancesInUse, EveryInstanceKeyOfAnIndexVersionCounts) {
  // Starts with an entry to show that ids are added to the set and not put in its place, so
  // several index versions can be gathered into one set.
  std::set<std::string> inUse{"kept/"};
  // A key counts when it begins with "instance-", even with nothing after the dash. "instances"
  // lacks the dash and "xinstance-a" has the prefix in the wrong place.
  CollectInstancesInUse(inUse, {{"build-module-a", "b1"},
                                {"instance-a", "r1/a.x/"},
                                {"instance-", "r2/b.x/"},
                                {"instances", "r3/c.x/"},
                                {"xinstance-a", "r4/d.x/"}});
  EXPECT_EQ(inUse, (std::set<std::string>{"kept/", "r1/a.x/", "r2/b.x/"}));
}

// Instances of one module, newest run first in each row's list; what the quotas leave.
TEST_F(InstanceCleanup, QuotasPerStatusClassKeepTheNewestAndTheWeekRuleDropsOldErrors) {
  // Without settings, two ok instances and one error are kept. "fixed" shares the ok quota and
  // "blocked" the error quota. The week is measured from the oldest ok instance that is kept: with
  // that one on 20261220, an error of 20261212 is eight days older and goes, while one of 20261214
  // is six days older and stays.
  const struct {
    const char* name;
    std::string settings;
    // Pairs of run id and status; an empty status makes an instance whose status is unknown.
    std::vector<std::pair<std::string, std::string>> instances;
    std::set<std::string> remaining;
  } cases[] = {
      {"defaults: two ok and one error",
       "",
       {{"20261220-3", "ok"}, {"20261220-2", "error"}, {"20261220-1", "ok"}, {"20261220-0", "ok"}},
       {"20261220-3", "20261220-2", "20261220-1"}},
      {"fixed counts as ok, blocked as error",
       "",
       {{"20261220-3", "fixed"}, {"20261220-2", "blocked"}, {"20261220-1", "error"}, {"20261220-0", "ok"}},
       {"20261220-3", "20261220-2", "20261220-0"}},
      {"an error more than a week older than the oldest kept ok one",
       "",
       {{"20261220-1", "ok"}, {"20261220-0", "ok"}, {"20261212-0", "error"}},
       {"20261220-1", "20261220-0"}},
      {"an error less than a week older stays",
       "",
       {{"20261220-1", "ok"}, {"20261220-0", "ok"}, {"20261214-0", "error"}},
       {"20261220-1", "20261220-0", "20261214-0"}},
      {"one unknown instance newer than every finished one stays",
       "",
       {{"20261222-0", ""}, {"20261221-0", ""}, {"20261220-0", "ok"}},
       {"20261222-0", "20261220-0"}},
      {"an unknown instance older than a kept one goes",
       "",
       {{"20261220-1", "ok"}, {"20261220-0", ""}},
       {"20261220-1"}},
      {"runs in natural order: the tenth is newer than the ninth",
       "",
       {{"20261220-10", "ok"}, {"20261220-9", "ok"}, {"20261220-8", "ok"}},
       {"20261220-10", "20261220-9"}},
      {"no ok instance is kept with a quota of 0",
       "\"KeepInstancesOk\": 0",
       {{"20261220-2", "ok"}, {"20261220-1", "fixed"}, {"20261220-0", "error"}},
       {"20261220-0"}},
      {"a negative quota keeps them all",
       "\"KeepInstancesOk\": -1, \"KeepInstancesError\": 0",
       {{"20261220-3", "ok"}, {"20261220-2", "ok"}, {"20261220-1", "error"}, {"20261220-0", "ok"}},
       {"20261220-3", "20261220-2", "20261220-0"}},
      {"a quota that is no number is the default",
       "\"KeepInstancesOk\": \"three\"",
       {{"20261220-2", "ok"}, {"20261220-1", "ok"}, {"20261220-0", "ok"}},
       {"20261220-2", "20261220-1"}},
  };
  // The environment folder is emptied and the core made anew for each row, so neither instances
  // nor quotas carry over to the next one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(EnvFolder());
    MakeCore(c.settings);
    for (const auto& [runId, status] : c.instances) MakeInstance("north", runId, "sales", status);
    // Another module's instances are not counted.
    MakeInstance("north", "20261201-0", "other", "ok");
    const std::vector<std::string> logged = Clean();
    // A deletion that failed would also leave an instance behind, so this tells "kept by the
    // rules" apart from "could not be removed".
    EXPECT_THAT(logged, Not(Contains(testing::HasSubstr("deletion failed"))));
    std::set<std::string> expected = c.remaining;
    // The other module's run is older than the sales runs and would be the first to go if the
    // quotas counted across modules.
    expected.insert("20261201-0");
    EXPECT_EQ(Remaining(), expected);
  }
}

// Three ok instances against the default quota of two make the oldest one go. Its run folder stays
// because of the notes file, whereas a folder with nothing in it is removed even if no instance
// was ever in it.
TEST_F(InstanceCleanup, EmptyRunFoldersGoAndOtherFoldersStay) {
  MakeInstance("north", "20261220-2", "sales", "ok");
  MakeInstance("north", "20261220-1", "sales", "ok");
  const std::string old = MakeInstance("north", "20261220-0", "sales", "ok");
  WriteText(OrgFolder() + "20261220-0/notes.txt", "kept");
  fs::create_directories(OrgFolder() + "empty");
  Clean();
  EXPECT_FALSE(fs::exists(OrgFolder() + old));
  EXPECT_TRUE(fs::exists(OrgFolder() + "20261220-0/notes.txt"));
  EXPECT_FALSE(fs::exists(OrgFolder() + "empty"));
  EXPECT_TRUE(fs::exists(OrgFolder() + "20261220-2"));
  // Without an index the clean-up starts none.
  EXPECT_TRUE(ListJsonMarkers(OrgFolder(), "index").empty());
}

// Whatever its status and age, an instance that a readable index version names stays.
TEST_F(InstanceCleanup, InstancesNamedByAnyIndexVersionStay) {
  // With both quotas at 0, being named in an index version is what holds these instances.
  MakeCore("\"KeepInstancesOk\": 0, \"KeepInstancesError\": 0");
  const std::string current = MakeInstance("north", "20261220-2", "sales", "ok");
  const std::string superseded = MakeInstance("north", "20261220-1", "sales", "error");
  MakeInstance("north", "20261220-0", "sales", "ok");
  // The order matters: the second call supersedes the first version, and the instance it named
  // must still be kept.
  NameInIndex(superseded);
  NameInIndex(current);
  // An older version file that a reader may still hold, written by hand as a slower writer would.
  WriteText(OrgFolder() + "slow.index.json", "{\"instance-sales\": \"20261220-0/sales.abcdef/\"}");
  Clean();
  EXPECT_EQ(Remaining(), (std::set<std::string>{"20261220-2", "20261220-1", "20261220-0"}));

  // With the file gone, nothing names 20261220-0 any more, and the next clean-up takes it. The
  // other two are still named.
  fs::remove(OrgFolder() + "slow.index.json");
  Clean();
  EXPECT_EQ(Remaining(), (std::set<std::string>{"20261220-2", "20261220-1"}));
}

TEST_F(InstanceCleanup, ADamagedIndexVersionEndsTheCallBeforeAnythingMoves) {
  // The quota of 0 would delete the instance if the clean-up got as far as deleting.
  MakeCore("\"KeepInstancesOk\": 0");
  MakeInstance("north", "20261220-0", "sales", "ok");
  WriteText(OrgFolder() + "broken.index.json", "{\"instance-sales\": ");
  // The wording of the parse error is left open; ErrorText gives "(no exception)" when the call
  // returns normally.
  EXPECT_NE(ErrorText([&] { Clean(); }), "(no exception)");
  EXPECT_EQ(Remaining(), (std::set<std::string>{"20261220-0"}));
  // The damaged file is left as it was, neither repaired nor removed.
  EXPECT_EQ(lu_test::ReadText(OrgFolder() + "broken.index.json"), "{\"instance-sales\": ");
}

// With a single ok instance kept, the clean-up lets the superseded index versions age and
// publishes a version of its own before it reads them; otherwise it leaves the index alone.
TEST_F(InstanceCleanup, KeepingOneOkInstanceWaitsAndRenewsTheIndex) {
  MakeInstance("north", "20261220-0", "sales", "ok");
  NameInIndex("20261220-0/sales.abcdef/");
  const std::string before = GetJsonMarkedFileVersion(OrgFolder(), "index");
  // The default quota of two applies here, so the index version must be the same afterwards.
  Clean();
  EXPECT_EQ(GetJsonMarkedFileVersion(OrgFolder(), "index"), before);

  MakeCore("\"KeepInstancesOk\": 1");
  // Shortens or lengthens the wait for this Server; the check below must use the same 300 ms.
  Server->InstanceIndexSettleTime = std::chrono::milliseconds(300);
  const auto start = std::chrono::steady_clock::now();
  Clean();
  // Only a lower bound is checked, so a slow machine cannot fail it, and the steady clock is not
  // moved by changes to the system time.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_NE(GetJsonMarkedFileVersion(OrgFolder(), "index"), before);
  // The renewed version differs in its marker but must carry the same entries.
  EXPECT_EQ(ReadJsonMarkedFile(OrgFolder(), "index").at("instance-sales"), "20261220-0/sales.abcdef/");
}

// The instance folder that a process has selected is never moved while it holds it: the
// clean-up warns and tries again next time.
TEST_F(InstanceCleanup, AnInstanceInUseStaysUntilItsUserLetsGo) {
  // A quota of 0 marks the instance for deletion in every clean-up below, so its survival depends
  // on the holder alone.
  MakeCore("\"KeepInstancesOk\": 0");
  const std::string id = MakeInstance("north", "20261220-0", "sales", "ok");
  const std::string warning = "Warning: deletion failed for " + id + ". Is it still in use?";

  // A request server in a process of its own.
  lu_test::TInstanceWorker server({"select", Root(), "prod", "north", id});
  // Waiting for this line makes sure that the other process holds the folder before the clean-up
  // starts; otherwise the two would race.
  ASSERT_EQ(server.NextLine(), "selected");
  EXPECT_THAT(Clean(), Contains(warning));
  EXPECT_EQ(Remaining(), (std::set<std::string>{"20261220-0"}));
  // Finish ends the other process, and its hold with it, before the next holder is tried.
  EXPECT_EQ(server.Finish(), 0);

  // A core of this process.
  {
    // The inner block limits the hold to this core's lifetime: its destruction at the closing
    // brace frees the folder for the clean-up that follows.
    TCore reader(atWebLive, lu_test::SharedRootSettings(At("shared"), "\"Environments\": [\"prod\"]"));
    reader.SetInstance("prod", "north", id);
    EXPECT_THAT(Clean(), Contains(warning));
    EXPECT_EQ(Remaining(), (std::set<std::string>{"20261220-0"}));
  }
  EXPECT_THAT(Clean(), Not(Contains(warning)));
  EXPECT_THAT(Remaining(), IsEmpty());
  // Nothing is left that a late reader could select.
  TCore late(atWebLive, lu_test::SharedRootSettings(At("shared"), "\"Environments\": [\"prod\"]"));
  EXPECT_NE(ErrorText([&] { late.SetInstance("prod", "north", id); }), "(no exception)");
}

// Works on the "run-<id>.json" files that lie directly in the environment folder.
class RunRecordCleanup : public lu_test::InstanceFolderTest {
 protected:
  // Sets the two ages separately: fileDays moves the file's own time back, and 0 leaves it new,
  // while the body carries the "datetime". The body is written unchecked, so it can also be broken
  // JSON.
  void Record(const std::string& runId, int fileDays, const std::string& body) const {
    const std::string path = EnvFolder() + "run-" + runId + ".json";
    WriteText(path, body);
    if (fileDays > 0) Age(path, fileDays);
  }
  // A TDateTime counts in days, so taking daysAgo from its value moves it back by whole days.
  static std::string Written(int daysAgo) {
    return "{\"datetime\": \"" + DateTimeToStr(TDateTime(Now().Val() - daysAgo), StandardFormatSettings) + "\"}";
  }
};

// A record goes only when both its file and its "datetime" are older than a week and no
// instance names it.
TEST_F(RunRecordCleanup, OldUnreferencedRecordsGo) {
  // Old in both respects and referred to by no instance, this is the one record that goes. The
  // next has a new file with an old "datetime", and the one after it the reverse; either is enough
  // to keep a record.
  Record("20261201-0", 10, Written(10));
  Record("20261201-1", 0, Written(10));
  Record("20261201-2", 10, Written(1));
  Record("20261201-3", 10, Written(10));
  Record("20261201-4", 10, "{\"envtagid\": \"tag1\"}");
  // Broken JSON, like the unreadable date in the next record, keeps the record however old its
  // file is.
  Record("20261201-5", 10, "{\"datetime\": ");
  Record("20261201-6", 10, "{\"datetime\": \"no date\"}");
  MakeInstance("north", "20261201-3", "sales", "ok");
  // A reference deep below another organisation counts too.
  WriteText(EnvFolder() + "_org/deeper/x/runid.txt", "20261201-4");
  // Old enough, but its name does not begin with "run-", so the clean-up does not treat it as a
  // record.
  WriteText(EnvFolder() + "notarun.json", "{}");
  Age(EnvFolder() + "notarun.json", 10);
  Server->DeleteOldRunRecords();
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(EnvFolder()))
    if (entry.is_regular_file()) left.push_back(entry.path().filename().string());
  // ElementsAre compares in order and a folder listing has no fixed order, so the names are sorted
  // first.
  std::sort(left.begin(), left.end());
  EXPECT_THAT(left, ElementsAre("notarun.json", "run-20261201-1.json", "run-20261201-2.json", "run-20261201-3.json",
                                "run-20261201-4.json", "run-20261201-5.json", "run-20261201-6.json"));
}

// A reference that lists as a file but cannot be read protects nothing, and the clean-up goes on.
TEST_F(RunRecordCleanup, UnreadableReferenceIsSkipped) {
  // Two equally old records: the first has no readable reference, the second is named by a proper
  // instance. The first being gone shows that the clean-up ran on past the unreadable reference,
  // and the second being there shows that good references still count.
  Record("20261201-0", 10, Written(10));
  Record("20261201-1", 10, Written(10));
  MakeInstance("north", "20261201-1", "sales", "ok");
  // Reading the process's own memory at offset 0 fails for every user, root too.
  fs::create_directories(EnvFolder() + "_org/x");
  fs::create_symlink("/proc/self/mem", EnvFolder() + "_org/x/runid.txt");
  EXPECT_NO_THROW(Server->DeleteOldRunRecords());
  EXPECT_FALSE(fs::exists(EnvFolder() + "run-20261201-0.json"));
  EXPECT_TRUE(fs::exists(EnvFolder() + "run-20261201-1.json"));
}

}  // namespace
}  // namespace DudizezAzevoz
