/*
 * Checks how organisations that run as separate processes unite their parts of a table through
 * shared folders and a scheduler database. The first tests call the cycle, code and folder checks
 * directly. OrganizationUnionSchedule then plays organisation A inside the test process and writes
 * the other organisations' entries by hand, while OrganizationUnionProcesses starts real workers
 * on one folder. Both look at the same stored state: "orguniontable" entries announce a finished
 * part, "waitingfor" entries record who waits for whom, and the part itself is a T.lun file in the
 * organisation's cache folder.
 */
#include "data/UOrganizationUnion.h"

#include "SysUtils.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TestPrograms.h"
#include "fixtures/database/SchedulerTesting.h"
#include "storage/UJsonMarkedFile.h"
#include "tables/UVisualizationDataSet.h"

#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// A pair {"a", "b"} is a directed wait. The diamond reaches d on two ways but offers no way back
// to a, so reaching a name twice must not count as a cycle.
TEST(OrganizationWaits, CyclesAreFoundThroughEveryChain) {
  struct Case {
    const char* Name;
    std::vector<TOrganizationWait> Waits;
    bool Cycle;
  };
  const std::vector<Case> cases = {
      {"none", {}, false},
      {"one wait", {{"a", "b"}}, false},
      {"two wait for each other", {{"a", "b"}, {"b", "a"}}, true},
      {"chain", {{"a", "b"}, {"b", "c"}, {"c", "d"}}, false},
      {"diamond", {{"a", "b"}, {"a", "c"}, {"b", "d"}, {"c", "d"}}, false},
      {"three in a ring", {{"a", "b"}, {"b", "c"}, {"c", "a"}}, true},
      // The chain is joined in the middle before it is closed: a closure kept only at the ends of
      // each new wait misses this one.
      {"four joined in the middle", {{"a", "b"}, {"c", "d"}, {"b", "c"}, {"d", "a"}}, true},
      {"ring beside a chain", {{"x", "y"}, {"a", "b"}, {"b", "c"}, {"c", "b"}}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(OrganizationWaitsFormCycle(c.Waits), c.Cycle) << c.Name;
}

// The refused codes are empty or hold a character other than an ASCII letter, a digit, '-' or '_'.
// "_none" passes as a plain name, although the union tests below show that a load skips it.
TEST(OrganizationCodes, OnlyPlainNamesBecomeFolders) {
  struct Case {
    const char* Code;
    bool Valid;
  };
  const std::vector<Case> cases = {
      {"ACME", true}, {"org-2_b", true}, {"_none", true}, {"", false},     {"..", false},  {".", false},
      {"a/b", false}, {"../x", false},   {"*", false},    {"a b", false},  {"a\\b", false}, {"é", false},
      {"a.b", false}, {"a:b", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidOrganizationCode(c.Code), c.Valid) << "'" << c.Code << "'";
}

class SharedDataFolders : public lu_test::TempFolderTest {
 protected:
  // The fields are the data root with its closing slash, the share id, the environment, the
  // application and the table. The application shows up in the path only without a share id:
  // "S/A/env/LUNCache/" against "B/env/app/LUNCache/".
  TSharedDataLayout Layout(const std::string& shareId) const { return {At("root/"), shareId, "env", "app", "T"}; }
  // A failed ASSERT leaves just this helper; the calling test runs on.
  void MakeFolder(const std::string& path) const { ASSERT_TRUE(ForceDirectories(At("root/" + path))); }
};

TEST_F(SharedDataFolders, WithAndWithoutShareId) {
  MakeFolder("S/A");
  // The result is relative to the data root and ends in a slash, so callers put the root in front
  // and the file name behind it.
  EXPECT_EQ(SharedDataFolder(Layout("S"), "A"), "S/A/env/LUNCache/");
  // The environment's folder below the organisation's is made on the way.
  EXPECT_TRUE(DirectoryExists(At("root/S/A/env")));
  // Without a share id the folders down to the application must exist beforehand; the case "no
  // share id, no folder" below fails for want of them.
  MakeFolder("B/env/app");
  EXPECT_EQ(SharedDataFile(Layout(""), "B"), "B/env/app/LUNCache/T.lun");
}

TEST_F(SharedDataFolders, RefusedNamesAndMissingFolders) {
  MakeFolder("S/A");
  // "S/../x" would lead to this existing folder, so the refusal of the code "../x" must come from
  // the check of the code and not from a missing folder. The last check of the test makes sure
  // that no "env" was made in it on the way.
  MakeFolder("x");
  struct Case {
    const char* Name;
    std::string ShareId;
    std::string Code;
    std::string Message;
  };
  const std::vector<Case> cases = {
      {"share id leaves the root", "../S", "A", "Invalid ShareId"},
      {"share id with a .. step", "S/../S", "A", "Invalid ShareId"},
      {"code leaves the share", "S", "../x", "Invalid organization code for: T: ../x"},
      {"code with a slash", "S", "A/..", "Invalid organization code for: T: A/.."},
      {"code that matches all", "S", "*", "Invalid organization code for: T: *"},
      {"empty code", "S", "", "Invalid organization code for: T: "},
      {"code without folder", "S", "B", "Shared directory not found for: T: S/B/"},
      {"no share id, no folder", "", "A", "Shared directory not found for: T: A/env/app/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lu_test::ErrorText([&] { SharedDataFolder(Layout(c.ShareId), c.Code); }), c.Message) << c.Name;
  }
  EXPECT_FALSE(DirectoryExists(At("x/env")));
}

// The test process as the process of organisation A in a cache generation run, on one scheduler
// folder with the shared data root of the share id "S".
class OrganizationUnionSchedule : public lu_test::SchedulerFolderTest {
 protected:
  // The lock comes before the entry because it yields the process id stored there. The "orgloop"
  // entry stands for the organisation's running loop, without which an announcement is refused.
  // Self names the part as share id and table, "S/T".
  void SetUp() override {
    SchedulerFolderTest::SetUp();
    Core = MakeCore("install", R"("Environments": ["env"])");
    Core->SetEnvironment("env", "tag");
    Core->RunId = "20260101-g0";
    Core->UserSession.OrganizationCode = "A";
    ProcId = Core->AcquireRunningLock();
    AddEntry({"20260101-g0", ProcId, "A", Core->InstallId(), "orgloop", "", false});
    Self = {"20260101-g0", "A", Core->InstallId(), "S/T"};
  }
  // Entries are given as run, process, organisation, install id, type, entity and a flag. The
  // tests use the id of the running test process for the other organisations too, so that their
  // entries count as those of a live process.
  void AddEntry(const SchedulerDatabaseEntry& entry) {
    UpdateSchedulerDatabase(*Core, [&](SchedulerDatabaseEntries* db) { db->Entries.push_back(entry); });
  }
  // The entries as stored, also those of processes that have ended.
  std::vector<SchedulerDatabaseEntry> Stored(const std::string& type) const {
    std::vector<SchedulerDatabaseEntry> result;
    for (const SchedulerDatabaseEntry& e : SchedulerDatabaseEntries::FromStringMap(Database("scheduler")).Entries) {
      if (e.type == type) result.push_back(e);
    }
    return result;
  }
  // Tests compare this before and after a call to tell whether the call wrote to the database.
  std::string Version() const { return GetJsonMarkedFileVersion(SchedulerFile("scheduler"), "db"); }
  // Writes the organisation's part of T with two records whose column "Org" holds the code.
  void WritePart(const std::string& org, const std::string& runId) {
    // SharedDataFolder makes the environment's folder but refuses a missing organisation folder,
    // so that one has to be made first.
    ASSERT_TRUE(ForceDirectories(At("shared/S/" + org)));
    const TSharedDataLayout layout = Layout();
    const std::string folder = At("shared/") + SharedDataFolder(layout, org);
    ASSERT_TRUE(ForceDirectories(folder));
    TVisualizationDataSet part;
    part.FRecordCount = 2;
    part.AddColumn("Org")->Values.SetValues({org, org});
    part.FRunInformation.DataRunId = runId;
    part.FRunInformation.OrganizationCode = org;
    // The stop times differ by organisation: 'A' is 65 and gives 46065, 'B' is 66 and gives 46066.
    part.FRunInformation.QueryStopTime = TDateTime(46000.0 + static_cast<double>(org[0]));
    part.SaveNativeFile(folder + "T.lun");
  }
  TSharedDataLayout Layout() const { return {Core->DataRoot("S"), "S", "env", "app", "T"}; }
  // The load points to Core and Run without owning them, so it must not outlive the fixture. The
  // small limits let a wait that is not met end quickly in its timeout.
  TOrganizationUnionLoad Load() const {
    TOrganizationUnionLoad load;
    load.Scheduler = Core.get();
    load.Run = &Run;
    load.Self = Self;
    load.Layout = Layout();
    load.Limits = {0.01, 0.01};
    return load;
  }
  // The "Org" values in record order, as "B,B,A,A". A missing column gives "?" for each record, so
  // it shows up in the failed comparison.
  static std::string Orgs(const TVisualizationDataSet& data) {
    const TDataSetColumn* column = data.FindAttributeValues("Org");
    std::string text;
    for (int32_t r = 0; r < data.FRecordCount; ++r) {
      text += (r == 0 ? "" : ",") + std::string(column ? column->Values.ValueString(r) : "?");
    }
    return text;
  }

  // Run id and organisation repeat those of Core and Self, so that all three describe one process
  // of one run.
  class TRun : public IDataRunContext {
   public:
    std::string MailReportId() const override { return {}; }
    std::string OrganizationCode() const override { return "A"; }
    std::string OrganizationName() const override { return {}; }
    std::string DataRunId() const override { return "20260101-g0"; }
  } Run;
  std::unique_ptr<TCore> Core;
  std::string ProcId;
  TOrganizationUnionParticipant Self;
};

TEST_F(OrganizationUnionSchedule, AnnouncementNeedsTheOrganisationLoop) {
  AnnounceOrganizationUnionPart(*Core, Self);
  const std::vector<SchedulerDatabaseEntry> parts = Stored("orguniontable");
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].procid, ProcId);
  EXPECT_EQ(parts[0].orgcode, "A");
  EXPECT_EQ(parts[0].entity, "S/T");
  EXPECT_EQ(parts[0].runid, "20260101-g0");
  // SetUp stored a loop entry for A alone, so the lookup for B finds none and the assertion's text
  // names the count it expected.
  Self.OrgCode = "B";
  EXPECT_NE(lu_test::AssertionReport([&] { AnnounceOrganizationUnionPart(*Core, Self); }).find("dbe.size() == 1"),
            std::string::npos);
}

// B's part is stored before the call, so the wait ends at its first look. An unchanged version
// shows that not even a short-lived wait entry was written.
TEST_F(OrganizationUnionSchedule, AnnouncedPartCostsOneLookAndWritesNothing) {
  AddEntry({"20260101-g0", ProcId, "B", Core->InstallId(), "orguniontable", "S/T", false});
  const std::string before = Version();
  WaitForOrganizationUnionPart(*Core, Self, "B", {0.01, 0.01});
  EXPECT_EQ(Version(), before);
  EXPECT_TRUE(Stored("waitingfor").empty());
}

// The entity of a wait holds the awaited organisation, the share id and the table: "C/S/T2" stored
// for B means that B waits for C. The entries give B to C, D to A and C to D, and A's wait for B
// would close the ring. The tables differ, so the ring runs through organisations and not through
// tables.
TEST_F(OrganizationUnionSchedule, WaitThatClosesACycleIsRefusedAndNotWritten) {
  // Waits of the organisations b, c and d for parts of other tables, recorded by live processes.
  AddEntry({"20260101-g0", ProcId, "B", Core->InstallId(), "waitingfor", "C/S/T2", false});
  AddEntry({"20260101-g0", ProcId, "D", Core->InstallId(), "waitingfor", "A/S/T4", false});
  AddEntry({"20260101-g0", ProcId, "C", Core->InstallId(), "waitingfor", "D/S/T3", false});
  const std::string before = Version();
  EXPECT_EQ(lu_test::ErrorText([&] { WaitForOrganizationUnionPart(*Core, Self, "B", {0.01, 0.01}); }),
            "circular reference deadlock detected");
  EXPECT_EQ(Version(), before);
  // Once the part that closes the ring is there, the same wait is no cycle.
  AddEntry({"20260101-g0", ProcId, "A", Core->InstallId(), "orguniontable", "S/T4", false});
  // B's own part makes the call return instead of running into its limit.
  AddEntry({"20260101-g0", ProcId, "B", Core->InstallId(), "orguniontable", "S/T", false});
  WaitForOrganizationUnionPart(*Core, Self, "B", {0.01, 0.01});
}

TEST_F(OrganizationUnionSchedule, LoadUnitesThePartsInCodeOrder) {
  WritePart("A", "20260101-g0");
  WritePart("B", "20260101-g0");
  // Only B is announced by hand; the load announces A's part itself, as the next test shows.
  AddEntry({"20260101-g0", ProcId, "B", Core->InstallId(), "orguniontable", "S/T", false});
  TOrganizationUnionLoad load = Load();
  load.AddOrganizationCodeAttr = true;
  // The parts follow the order of this list, B before A, and "_none" adds no records. The expected
  // stop time is B's, the later of the two.
  const TOrganizationUnionData united = LoadOrganizationUnionScheduled(load, {"_none", "B", "A"});
  EXPECT_EQ(Orgs(*united.Data), "B,B,A,A");
  EXPECT_TRUE(united.Data->HasColumn("OrganizationCode"));
  EXPECT_EQ(united.QueryStopTime.Val(), 46000.0 + 'B');
  EXPECT_TRUE(Stored("waitingfor").empty());
}

// The load announces A's part even when it has nothing to unite, since other organisations may be
// waiting for it.
TEST_F(OrganizationUnionSchedule, OnlyNoneLoadsNothing) {
  const TOrganizationUnionData united = LoadOrganizationUnionScheduled(Load(), {"_none"});
  EXPECT_EQ(united.Data->FRecordCount, 0);
  EXPECT_EQ(Stored("orguniontable").size(), 1u);
}

TEST_F(OrganizationUnionSchedule, FailedLoadsLeaveNoWaitBehind) {
  WritePart("A", "20260101-g0");
  // The cache folder exists without a file, so the second case fails on loading the part and not
  // on finding its folder.
  ASSERT_TRUE(ForceDirectories(At("shared/S/B/env/LUNCache")));
  struct Case {
    const char* Name;
    bool Announced;
    const char* PartRun;  // null: no part file
    std::string Message;
  };
  // The cases share one database and entries stay in it. "never announced" has to come first,
  // because B counts as announced from the second case on.
  const std::vector<Case> cases = {
      {"never announced", false, nullptr, "Initialize Errors: UpdateJsonMarkedFile timed out (db)"},
      {"announced without file", true, nullptr, "Failed to load lun in organizationunion for: T: B"},
      {"part of another run", true, "20251231-g3", "Wrong datarunid in organizationunion for: T: B"},
  };
  for (const Case& c : cases) {
    // A part file of an earlier case must not serve the next one.
    DeleteFile(At("shared/S/B/env/LUNCache/T.lun"));
    if (c.PartRun) WritePart("B", c.PartRun);
    if (c.Announced) AddEntry({"20260101-g0", ProcId, "B", Core->InstallId(), "orguniontable", "S/T", false});
    EXPECT_EQ(lu_test::ErrorText([&] { LoadOrganizationUnionScheduled(Load(), {"A", "B"}); }), c.Message) << c.Name;
    EXPECT_TRUE(Stored("waitingfor").empty()) << c.Name;
  }
}

// A process of one organisation: OrganizationUnionWorker.cpp.
class TUnionWorker {
 public:
  // Starting does not wait for the worker, so tests must read Result or await an entry before they
  // rely on what it has done. The run id passed is fixed; partRunId can differ from it to give the
  // part of another run.
  TUnionWorker(const std::string& shared, const std::string& config, const std::string& org, const std::string& table,
               const std::string& codes, const std::string& minutes, const std::string& partRunId = "20260101-g0") {
    // The worker's core needs its configuration root.
    QDir().mkpath(QString::fromStdString(config));
    FProcess.start(QString::fromStdString(lu_test::ProgramBesideTest("organization_union_worker")),
                   QStringList{QString::fromStdString(shared), QString::fromStdString(config),
                               QString::fromStdString(org), "20260101-g0", QString::fromStdString(table),
                               QString::fromStdString(codes), "0.01", QString::fromStdString(minutes),
                               QString::fromStdString(partRunId)});
  }
  // A worker that is still waiting for a part must not outlive its test.
  ~TUnionWorker() {
    FProcess.kill();
    FProcess.waitForFinished(10000);
  }
  // The result line; empty when none came in time.
  std::string Result(int milliseconds = 60000) {
    // One read may bring part of a line, so the loop goes on until a whole line is there. The time
    // limit applies to each wait, not to their sum; a wait also fails when the process has ended.
    while (!FProcess.canReadLine()) {
      if (!FProcess.waitForReadyRead(milliseconds)) break;
    }
    return FProcess.canReadLine() ? FProcess.readLine().trimmed().toStdString() : std::string();
  }
  // Ends the worker once it has its result; its entries count as gone from then on.
  void Finish() {
    FProcess.closeWriteChannel();
    FProcess.waitForFinished(10000);
  }

 private:
  QProcess FProcess;
};

class OrganizationUnionProcesses : public lu_test::SchedulerFolderTest {
 protected:
  void SetUp() override {
    SchedulerFolderTest::SetUp();
    ASSERT_TRUE(ForceDirectories(At("install")));
  }
  // The caller must keep the returned pointer as long as the worker's entries are to count:
  // dropping it kills the process, and entries of ended processes count as gone.
  std::unique_ptr<TUnionWorker> Start(const std::string& org, const std::string& table, const std::string& codes,
                                      const std::string& minutes = "2",
                                      const std::string& partRunId = "20260101-g0") {
    return std::make_unique<TUnionWorker>(At("shared"), At("install"), org, table, codes, minutes, partRunId);
  }
  // The stored entries of the type, of ended processes too.
  std::vector<SchedulerDatabaseEntry> Stored(const std::string& type) const {
    std::vector<SchedulerDatabaseEntry> result;
    for (const SchedulerDatabaseEntry& e : SchedulerDatabaseEntries::FromStringMap(Database("scheduler")).Entries) {
      if (e.type == type) result.push_back(e);
    }
    return result;
  }
  bool HasEntry(const std::string& type, const std::string& org, const std::string& entity) const {
    for (const SchedulerDatabaseEntry& e : Stored(type)) {
      if (e.orgcode == org && e.entity == entity) return true;
    }
    return false;
  }
  // Waits until the entry is stored; false after a minute.
  bool AwaitEntry(const std::string& type, const std::string& org, const std::string& entity) const {
    // 6000 looks with pauses of 10 ms make 60 seconds, and reading the database adds to that.
    for (int i = 0; i < 6000; ++i) {
      if (HasEntry(type, org, entity)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

TEST_F(OrganizationUnionProcesses, PreAnnouncedAndWaitedParts) {
  // C has announced its part before anybody asks; A must wait for B, which comes later.
  const auto c = Start("C", "T", "C");
  EXPECT_EQ(c->Result(), "loaded C,C");
  const auto a = Start("A", "T", "A,B,C");
  ASSERT_TRUE(AwaitEntry("waitingfor", "A", "B/S/T"));
  EXPECT_FALSE(HasEntry("waitingfor", "A", "C/S/T"));
  // B needs A's part while A is still waiting for B. Both can finish because a process announces
  // its own part before it waits for others.
  const auto b = Start("B", "T", "A,B");
  EXPECT_EQ(b->Result(), "loaded A,A,B,B");
  EXPECT_EQ(a->Result(), "loaded A,A,B,B,C,C");
  EXPECT_TRUE(Stored("waitingfor").empty());
  EXPECT_EQ(Stored("orguniontable").size(), 3u);
}

// B's load refuses its own part, yet the part is announced. A therefore finds it and refuses it as
// well, instead of waiting until the timeout.
TEST_F(OrganizationUnionProcesses, PartOfAnotherRunIsRefused) {
  const auto b = Start("B", "T", "B", "2", "20251231-g7");
  EXPECT_EQ(b->Result(), "error Wrong datarunid in organizationunion for: T: B");
  const auto a = Start("A", "T", "A,B");
  EXPECT_EQ(a->Result(), "error Wrong datarunid in organizationunion for: T: B");
}

TEST_F(OrganizationUnionProcesses, TimedOutWaitIsRemovedByItsProcess) {
  // 0.02 minutes are 1.2 seconds.
  const auto a = Start("A", "T", "A,B", "0.02");
  EXPECT_EQ(a->Result(), "error Initialize Errors: UpdateJsonMarkedFile timed out (db)");
  a->Finish();
  // Read as stored: an entry of an ended process would still be there had it not removed it.
  EXPECT_TRUE(Stored("waitingfor").empty());
}

// The workers start one after the other, and each wait must be stored before the next worker
// starts. Started together, any of the four could be the one that closes the ring and is refused.
TEST_F(OrganizationUnionProcesses, FourOrganisationsWaitingInARing) {
  // Each organisation loads a table of its own united with the next one's: a waits for b, c for
  // d, b for c, and d, waiting for a, would close the ring.
  const auto a = Start("a", "Ta", "a,b");
  ASSERT_TRUE(AwaitEntry("waitingfor", "a", "b/S/Ta"));
  const auto c = Start("c", "Tc", "c,d");
  ASSERT_TRUE(AwaitEntry("waitingfor", "c", "d/S/Tc"));
  const auto b = Start("b", "Tb", "b,c");
  ASSERT_TRUE(AwaitEntry("waitingfor", "b", "c/S/Tb"));
  const auto d = Start("d", "Td", "d,a");
  EXPECT_EQ(d->Result(), "error circular reference deadlock detected");
  EXPECT_FALSE(HasEntry("waitingfor", "d", "a/S/Td"));
  // The waits of a, b and c stay, as these workers are still running within their two minutes.
  EXPECT_EQ(Stored("waitingfor").size(), 3u);
}

}  // namespace
