/*
 * Checks how scheduler processes share their state through files in a common folder. Each process
 * holds a lock file whose name appears as procid in its entries, and querying the entries drops
 * those whose lock is no longer held. Starting a run builds on this: the installations listed in
 * installs.json join one after the other and leave with the same run id. The tests therefore
 * depend on which cores and worker processes are alive at each step, since destroying a core gives
 * up its lock.
 */
#include "database/USchedulerDatabase.h"

#include "core/UCore.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/database/SchedulerTesting.h"
#include "osapi/OSFileLock.h"
#include "storage/UJsonMarkedFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <set>
#include <string>
#include <thread>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;
using testing::MatchesRegex;
using TStringMap = std::map<std::string, std::string>;

// Builds the six stored members of one entry, with keys such as "1:runid". The index is passed
// apart from the entry, so a test can state the number an entry has after renumbering. The seventh
// value of an entry is not stored.
TStringMap EntryMembers(int index, const SchedulerDatabaseEntry& e) {
  const std::string p = std::to_string(index) + ":";
  return {{p + "runid", e.runid},         {p + "procid", e.procid}, {p + "orgcode", e.orgcode},
          {p + "installid", e.installid}, {p + "type", e.type},     {p + "entity", e.entity}};
}

TEST(SchedulerDatabaseEntries, StoredFormRoundTripsAndRenumbers) {
  // Members for entry 5 alone give six entries, the first five empty.
  SchedulerDatabaseEntries entries = SchedulerDatabaseEntries::FromStringMap({{"5:type", "lock-cache"}});
  ASSERT_EQ(entries.Entries.size(), 6u);
  EXPECT_EQ(entries.Entries[5].type, "lock-cache");
  // Six entries with six members each: the empty ones are written out too.
  EXPECT_EQ(entries.ToStringMap().size(), 36u);
  EXPECT_EQ(entries.ToStringMap().at("5:type"), "lock-cache");

  // The last value marks an entry for removal. r1 is left out of the stored form, so r2 moves from
  // index 2 to 1 and no gap remains.
  entries.Entries = {{"r0", "p0", "o0", "i0", "t0", "e0", false},
                     {"r1", "p1", "o1", "i1", "t1", "e1", true},
                     {"r2", "p2", "", "i2", "t2", "e2", false}};
  TStringMap expected = EntryMembers(0, entries.Entries[0]);
  expected.merge(EntryMembers(1, entries.Entries[2]));
  EXPECT_EQ(entries.ToStringMap(), expected);
  const SchedulerDatabaseEntries back = SchedulerDatabaseEntries::FromStringMap(expected);
  ASSERT_EQ(back.Entries.size(), 2u);
  EXPECT_EQ(back.Entries[1].runid, "r2");
  // An empty field is stored as a member with an empty value, so it survives the round trip.
  EXPECT_EQ(back.Entries[1].orgcode, "");
}

TEST(SchedulerDatabaseEntries, DamagedMemberNamesAreRefused) {
  // Field names must match exactly, including case. Index n produces n + 1 entries, so the upper
  // bound keeps one damaged key from creating a huge list.
  const struct {
    const char* name;
    const char* key;
    const char* message;
  } cases[] = {
      {"no colon", "0runid", "invalid"},
      {"unknown field", "0:process", "Object is nullptr"},
      {"field case differs", "0:RunId", "Object is nullptr"},
      {"negative index", "-1:runid", "invalid"},
      {"index beyond the bound", "100000:runid", "invalid"},
      {"index not a number", "x:runid", "Cannot convert 'x' to int64"},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(ErrorText([&] {
                  SchedulerDatabaseEntries::FromStringMap({{c.key, "v"}});
                }),
                testing::StartsWith(c.message))
        << c.name;
  }
}

class SchedulerDatabase : public lu_test::SchedulerFolderTest {};

TEST_F(SchedulerDatabase, QueryDropsEntriesOfDeadWritersOnly) {
  auto core = MakeCore("a");
  const std::string own = core->AcquireRunningLock();
  const std::string running = SchedulerFile("running/");
  // A live holder: a lock held through another open file, as another process would hold it.
  const auto held = OSApi::TFileLock::Acquire(running + "held-1.proc.lock");
  ASSERT_TRUE(held);
  // A process that died without removing its file, and one whose file is gone.
  WriteFile(running + "stale-2.proc.lock", "");
  UpdateLocksDatabase(*core, [&](SchedulerDatabaseEntries* db) {
    db->Entries = {{"r", own, "", "i", "x", "1", false},
                   {"r", "held-1", "", "i", "x", "1", false},
                   {"r", "stale-2", "", "i", "x", "1", false},
                   {"r", "gone-3", "", "i", "x", "1", false},
                   {"r", "gone-4", "", "i", "skipped", "1", false},
                   {"r", "../../escape", "", "i", "x", "1", false}};
  });
  WriteFile(At("escape.proc.lock"), "");

  std::vector<std::string> alive;
  UpdateLocksDatabase(*core, [&](SchedulerDatabaseEntries* db) {
    // Clearing first makes the callback repeatable: running it again gives the same list and not a
    // doubled one.
    alive.clear();
    // The predicate comes before the test for a live writer. An entry it turns down is therefore
    // neither returned nor removed, even if its process is gone.
    for (const SchedulerDatabaseEntry* e :
         db->query(*core, [](const SchedulerDatabaseEntry& entry) { return entry.type == "x"; })) {
      alive.push_back(e->procid);
    }
  });
  EXPECT_EQ(alive, (std::vector<std::string>{own, "held-1"}));
  EXPECT_TRUE(std::filesystem::exists(running + "held-1.proc.lock"));
  EXPECT_FALSE(std::filesystem::exists(running + "stale-2.proc.lock"));
  EXPECT_TRUE(std::filesystem::exists(At("escape.proc.lock")));
  // The dead entries are gone from the file; the one the predicate skipped was never tested.
  const TStringMap stored = Database("locks");
  // Three entries of six members remain: own, held-1 and gone-4. The last one moved from index 4
  // to 2 when the dead entries before it were dropped.
  EXPECT_EQ(stored.size(), 18u);
  EXPECT_EQ(stored.at("2:procid"), "gone-4");
}

TEST_F(SchedulerDatabase, ALiveProcesssLockFileIsNeverTakenForStale) {
  // The limit of 5 leaves room for the one unit the worker asks for, so the lock can be granted at
  // once.
  WriteFile(SchedulerFile("limits.json"), R"({"cache": 5})");
  lu_test::TLockWorker worker(At("shared"), At("b"), "cache=1");
  const std::string granted = worker.NextLine(60000);
  ASSERT_THAT(granted, MatchesRegex("granted .{8}-[0-9]+")) << worker.Process().readAllStandardError().toStdString();
  // The prefix "granted " is eight characters long, and the rest of the line is the process id.
  const std::string procId = granted.substr(8);
  const std::string lockFile = SchedulerFile("running/" + procId + ".proc.lock");

  auto core = MakeCore("a");
  // This is more than a read: the query also deletes stale lock files, and the shortened list is
  // written back.
  const auto liveLocks = [&] {
    std::vector<std::string> procIds;
    UpdateLocksDatabase(*core, [&](SchedulerDatabaseEntries* db) {
      procIds.clear();
      for (const SchedulerDatabaseEntry* e : db->query(*core)) procIds.push_back(e->procid);
    });
    return procIds;
  };
  EXPECT_EQ(liveLocks(), std::vector<std::string>{procId});
  EXPECT_TRUE(std::filesystem::exists(lockFile));

  // Killed, the worker cannot remove its file; its lock ends with it all the same.
  worker.Kill();
  // Has to be checked before liveLocks runs again, because that call is what removes the file left
  // behind by the killed worker.
  EXPECT_TRUE(std::filesystem::exists(lockFile));
  EXPECT_TRUE(liveLocks().empty());
  EXPECT_FALSE(std::filesystem::exists(lockFile));
  EXPECT_TRUE(Database("locks").empty());
}

TEST_F(SchedulerDatabase, ProcessLockLivesWithItsCore) {
  std::string lockFile;
  {
    auto core = MakeCore("a");
    const std::string procId = core->AcquireRunningLock();
    EXPECT_THAT(procId, MatchesRegex(".{8}-[0-9]+"));
    // A core holds one process lock, and asking again returns the same id without making a second
    // file.
    EXPECT_EQ(core->AcquireRunningLock(), procId);
    lockFile = SchedulerFile("running/" + procId + ".proc.lock");
    EXPECT_EQ(OSApi::ProbeLockFile(lockFile), OSApi::TLockFileState::lfsHeld);
  }
  EXPECT_FALSE(std::filesystem::exists(lockFile));
  // The folder for the lock file is not created on demand, so a missing one is an error.
  EXPECT_THAT(ErrorText([&] { AcquireProcessLock(At("missing")); }), testing::HasSubstr("CreateUniqueFile failed"));
}

TEST_F(SchedulerDatabase, CoreFindsTheSchedulerFolder) {
  // This folder exists but has no _all inside, which the last row needs. It is also the
  // configuration root of the cores below.
  std::filesystem::create_directory(At("a"));
  const struct {
    const char* name;
    std::string sharedRoot;
    const char* message;
  } cases[] = {
      {"no shared data root", "", "no shared lockdir"},
      {"root missing", At("nowhere"), "Invalid shared data root, it doesn't exist."},
      {"root without _all", At("a"), "no shared lockdir"},
  };
  for (const auto& c : cases) {
    const auto core = lu_test::MakeCoreAt(At("a/"), atDataServer, c.sharedRoot.empty() ? "{}" : lu_test::SharedRootSettings(c.sharedRoot));
    EXPECT_EQ(ErrorText([&] { core->SharedLockDir("locks"); }), c.message) << c.name;
  }
  const auto unshared = lu_test::MakeCoreAt(At("a/"), atDataServer);
  // Without a shared root LocksPath returns an empty string, whereas SharedLockDir throws.
  EXPECT_EQ(unshared->LocksPath(), "");
  // A relative shared data root counts from the configuration root.
  const auto relative = lu_test::MakeCoreAt(At("a/"), atDataServer, lu_test::SharedRootSettings("../shared"));
  // The relative part is appended as written and not resolved, so the expected path still contains
  // "a/../".
  EXPECT_EQ(relative->SharedLockDir(""), At("a/../shared/_all/"));
  EXPECT_TRUE(std::filesystem::is_directory(relative->LocksPath()));
  // The installation is identified by its configuration root without the closing slash. This is
  // the value found as installid in the entries.
  EXPECT_EQ(relative->InstallId(), At("a"));
}

TEST_F(SchedulerDatabase, RunIdsCountUpPerDay) {
  const std::string folder = SchedulerFile("scheduler/");
  std::filesystem::create_directories(folder);
  EXPECT_EQ(IssueSchedulerRunId(folder, "20240131"), "20240131-g0");
  EXPECT_EQ(IssueSchedulerRunId(folder, "20240131"), "20240131-g1");
  // A new date starts again at g0, whatever number the day before had reached.
  EXPECT_EQ(IssueSchedulerRunId(folder, "20240201"), "20240201-g0");
  // The file keeps the latest id only; the key of the earlier day is gone.
  EXPECT_EQ(ReadJsonMarkedFile(folder, "runid"), (TStringMap{{"20240201-g0", "1"}}));
}

TEST_F(SchedulerDatabase, ALoneInstallationObtainsARunId) {
  auto core = MakeCore("a");
  const std::string first = InitializeSchedulerRun(*core);
  EXPECT_THAT(first, MatchesRegex("[0-9]{8}-g0"));
  const TStringMap stored = Database("scheduler");
  EXPECT_EQ(stored.at("0:runid"), first);
  EXPECT_EQ(stored.at("0:type"), "started");
  EXPECT_EQ(stored.at("0:entity"), "ver-2.1");
  EXPECT_EQ(stored.at("0:orgcode"), "*");
  EXPECT_EQ(stored.at("0:installid"), core->InstallId());
  // The next run of the day, once the first process has ended.
  core.reset();
  // The first eight characters are the date, so "20240131-g0" would be followed by "20240131-g1".
  EXPECT_EQ(InitializeSchedulerRun(*MakeCore("a")), first.substr(0, 8) + "-g1");
}

TEST_F(SchedulerDatabase, InstallsListIsChecked) {
  auto core = MakeCore("a");
  // An empty list differs from having no list: without the file an installation runs alone, but a
  // list that exists must name it. Relative paths are resolved before the check, and the message
  // shows both forms.
  const struct {
    const char* name;
    std::string installs;
    std::string message;
  } cases[] = {
      {"empty list", "[]", "Scheduler: self install not in install list."},
      {"missing install", R"([{"path": "../../a"}, {"path": "../../x"}])",
       "Scheduler: Invalid install in installs.json: ../../x: " + At("x")},
      {"not an array", R"({"path": "../../a"})", "Expected JSON array."},
  };
  for (const auto& c : cases) {
    WriteFile(SchedulerFile("installs.json"), c.installs);
    EXPECT_EQ(ErrorText([&] { InitializeSchedulerRun(*core); }), c.message) << c.name;
  }
}

TEST_F(SchedulerDatabase, InstallationsOfOneRunShareItsRunId) {
  auto a = MakeCore("a");
  auto b = MakeCore("b");
  // One path is relative and the other absolute, and both must be matched to their installations.
  WriteFile(SchedulerFile("installs.json"), R"([{"path": "../../a"}, {"path": ")" + At("b") + R"("}])");
  // The call does not return until b has joined, so it needs a thread of its own. Without the
  // async policy it might be deferred until first.get().
  std::future<std::string> first = std::async(std::launch::async, [&] { return InitializeSchedulerRun(*a); });
  // Wait until a has joined, then start a second process of a and the other installation.
  for (int i = 0; i < 600 && Database("scheduler").count("0:installid") == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(Database("scheduler").at("0:installid"), a->InstallId());
  EXPECT_EQ(ErrorText([&] { InitializeSchedulerRun(*MakeCore("a")); }), "run in progress (self)");
  // With b the list is complete, so both calls return, and both must give the same id.
  const std::string second = InitializeSchedulerRun(*b);
  EXPECT_EQ(first.get(), second);
  EXPECT_THAT(second, MatchesRegex("[0-9]{8}-g0"));

  // A third installation that arrives once the others have started is too late.
  auto c = MakeCore("c");
  // The cores a and b are still alive here, so their entries keep the run in progress. Adding c to
  // the list does not let it join a run that has already started.
  WriteFile(SchedulerFile("installs.json"), R"([{"path": "../../a"}, {"path": "../../b"}, {"path": "../../c"}])");
  EXPECT_EQ(ErrorText([&] { InitializeSchedulerRun(*c); }), "run in progress (other)");
  // An installation that the others do not list.
  WriteFile(SchedulerFile("installs.json"), R"([{"path": "../../c"}])");
  EXPECT_EQ(ErrorText([&] { InitializeSchedulerRun(*c); }), "run in progress (not listed in installs.json)");
}

}  // namespace
}  // namespace DudizezAzevoz
