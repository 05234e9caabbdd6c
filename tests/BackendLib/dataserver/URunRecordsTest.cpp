#include "dataserver/URunRecords.h"

#include "DateUtils.h"
#include "SysUtils.h"
#include "UDateTime.h"
#include "UTextHelpers.h"
#include "core/UCore.h"
#include "database/USchedulerDatabase.h"
#include "dataserver/UInstanceFolders.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/dataserver/InstanceTesting.h"
#include "json/UJSONRoutines.h"
#include "log/ULogging.h"
#include "storage/UJsonMarkedFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;
using lu_test::AssertionReport;
using lu_test::ErrorText;
using lu_test::ReadText;
using testing::AnyOf;
using testing::HasSubstr;
using testing::MatchesRegex;
using testing::StartsWith;

using TStringMap = std::map<std::string, std::string>;

class RunRecords : public lu_test::InstanceFolderTest {
 protected:
  void SetUp() override {
    InstanceFolderTest::SetUp();
    fs::create_directories(EnvFolder());
  }
  TStringMap Record(const std::string& runId) const {
    return ParseJSONToStringMap(ReadText(EnvFolder() + "run-" + runId + ".json"));
  }
  // The local date now, and once more after the call: a test run across midnight sees either.
  static std::string Day() { return FormatDateTime(Now(), "yyyymmdd", "en"); }
};

TEST_F(RunRecords, TheRecordHoldsItsThreeMembersInOrderAndReplacesOneOfItsName) {
  lu_test::WriteText(EnvFolder() + "run-20260101-g0.json", "old");
  WriteRunRecord(*Core, "20260101-g0");
  const std::string text = ReadText(EnvFolder() + "run-20260101-g0.json");
  EXPECT_THAT(text, MatchesRegex("\\{\"datetime\":\"[^\"]+\",\"envtagid\":\"tag1\",\"logfile\":\"[^\"]*\"\\}"));
  const TStringMap record = Record("20260101-g0");
  // The text reads back as a time of today.
  EXPECT_LT(std::abs(StrToDateTime(record.at("datetime")).Val() - Now().Val()), 1.0);
  EXPECT_EQ(record.at("logfile"), SessionLogFileName());
}

TEST_F(RunRecords, SameDayIdsCountUpAndTheTenthSortsAfterTheNinth) {
  const std::string day = Day();
  std::vector<std::string> ids;
  for (int i = 0; i < 11; ++i) ids.push_back(AllocateRunId(*Core));
  const std::string after = Day();
  ASSERT_THAT(ids[0], AnyOf(day + "-0", after + "-0"));
  const std::string used = ids[0].substr(0, 8);
  EXPECT_EQ(ids[1], used + "-1");
  EXPECT_EQ(ids[9], used + "-9");
  EXPECT_EQ(ids[10], used + "-10");
  EXPECT_LT(NaturalCompare(ids[9], ids[10], CompareText), 0);
  for (const std::string& id : ids) EXPECT_EQ(Record(id).at("envtagid"), "tag1");
  // The staged record was renamed, not copied: nothing is left behind in the environment folder.
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(EnvFolder())) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 11u);
}

TEST_F(RunRecords, OnlyATakenNameMovesTheCounterOn) {
  const std::string day = Day();
  // Anything of the name takes it, a folder as well as a file.
  fs::create_directories(EnvFolder() + "run-" + day + "-0.json");
  const std::string id = AllocateRunId(*Core);
  if (id.substr(0, 8) == day) {
    EXPECT_EQ(id, day + "-1");
  }

  // Without the environment folder every number would fail alike: the first failure ends it.
  fs::remove_all(EnvFolder());
  EXPECT_THAT(ErrorText([&] { AllocateRunId(*Core); }),
              MatchesRegex("Failed to allocate run id: .*/datax/_instances/prod/run-[0-9]{8}-0\\.json"));
}

class SchedulerLoop : public lu_test::InstanceFolderTest {
 protected:
  TStringMap Database() const { return ReadJsonMarkedFile(At("shared/_all/scheduler"), "db"); }
  // The live records as "<orgcode> <type> <procid>".
  std::vector<std::string> Records() const {
    const SchedulerDatabaseEntries entries = SchedulerDatabaseEntries::FromStringMap(Database());
    std::vector<std::string> lines;
    for (const SchedulerDatabaseEntry& e : entries.Entries) lines.push_back(e.orgcode + " " + e.type + " " + e.procid);
    return lines;
  }
  lu_test::TInstanceWorker TakeOver(const std::string& org, const std::string& parent, const std::string& runId) {
    return lu_test::TInstanceWorker({"takeover", At("shared"), Root(), org, parent, runId});
  }
};

TEST_F(SchedulerLoop, ChildrenTakeOverTheirRecordsAndTheParentClosesWhatIsLeft) {
  const std::string runId = InitializeSchedulerRun(*Core);
  const std::string parent = Core->AcquireRunningLock();
  OpenOrganizationLoop(*Core, runId, {"north", "", "south"});
  // The "started" record is closed; one record per organisation, the empty code as "_org".
  EXPECT_THAT(Records(),
              testing::ElementsAre("north orgloop " + parent, "_org orgloop " + parent, "south orgloop " + parent));
  EXPECT_EQ(Database().at("0:runid"), runId);
  EXPECT_EQ(Database().at("0:installid"), Core->InstallId());
  EXPECT_EQ(Database().at("0:entity"), "");

  lu_test::TInstanceWorker north = TakeOver("north", parent, runId);
  lu_test::TInstanceWorker empty = TakeOver("", parent, runId);
  const std::string northLine = north.NextLine();
  const std::string emptyLine = empty.NextLine();
  ASSERT_THAT(northLine, StartsWith("taken "));
  ASSERT_THAT(emptyLine, StartsWith("taken "));
  const std::string northChild = northLine.substr(6);
  const std::string emptyChild = emptyLine.substr(6);
  EXPECT_THAT(Records(), testing::ElementsAre("north orgloop " + northChild, "_org orgloop " + emptyChild,
                                              "south orgloop " + parent));
  // The third child dies before its take-over.
  lu_test::TInstanceWorker south({"exit", "3"});
  south.ErrorOutput();

  // After a take-over the parent's closing finds nothing of its own and writes nothing.
  const std::string version = GetJsonMarkedFileVersion(At("shared/_all/scheduler"), "db");
  CloseOrganizationLoopAfterChild(*Core, "north");
  EXPECT_EQ(GetJsonMarkedFileVersion(At("shared/_all/scheduler"), "db"), version);
  // The record the dead child never took is closed by the parent.
  CloseOrganizationLoopAfterChild(*Core, "south");
  EXPECT_THAT(Records(), testing::ElementsAre("north orgloop " + northChild, "_org orgloop " + emptyChild));

  // A taken record lives as long as its child: the next query after the child's end closes it.
  EXPECT_EQ(north.Finish(), 0);
  UpdateSchedulerDatabase(*Core, [&](SchedulerDatabaseEntries* db) { db->query(*Core); });
  EXPECT_THAT(Records(), testing::ElementsAre("_org orgloop " + emptyChild));
  EXPECT_EQ(empty.Finish(), 0);
}

TEST_F(SchedulerLoop, EachUpdateChecksWhatItFinds) {
  const std::string openCheck =
      "Assertion failed: e.size() == 1 && e[0]->type == \"started\" && e[0]->orgcode == \"*\" && e[0]->runid == "
      "grunid && e[0]->installid == Core.InstallId().";
  const std::string takeOverCheck =
      "Assertion failed: e.size() == 1 && e[0]->type == \"orgloop\" && e[0]->runid == P.value_keep(\"datarun\") && "
      "e[0]->installid == Core.InstallId().";
  // A loop of a process that holds no "started" record, as with an explicit "datarun".
  EXPECT_THAT(AssertionReport([&] { OpenOrganizationLoop(*Core, "20260101-g0", {"north"}); }), HasSubstr(openCheck));
  const std::string runId = InitializeSchedulerRun(*Core);
  EXPECT_THAT(AssertionReport([&] { OpenOrganizationLoop(*Core, runId + "x", {"north"}); }), HasSubstr(openCheck));
  // A real organisation coded "_org" would meet the empty code's record: refused before writing.
  EXPECT_EQ(ErrorText([&] { OpenOrganizationLoop(*Core, runId, {"north", "_org"}); }), "Invalid organization: _org");
  OpenOrganizationLoop(*Core, runId, {"north", "south", "south"});
  // The loop is open once: its "started" record is gone.
  EXPECT_THAT(AssertionReport([&] { OpenOrganizationLoop(*Core, runId, {"west"}); }), HasSubstr(openCheck));
  const std::string parent = Core->AcquireRunningLock();

  // A child of another run, a child whose organisation has two records, and one whose
  // organisation is not in the loop.
  lu_test::TInstanceWorker otherRun = TakeOver("north", parent, "20260101-g9");
  EXPECT_THAT(otherRun.ErrorOutput(), HasSubstr(takeOverCheck));
  lu_test::TInstanceWorker doubled = TakeOver("south", parent, runId);
  EXPECT_THAT(doubled.ErrorOutput(), HasSubstr(takeOverCheck));
  lu_test::TInstanceWorker unknown = TakeOver("east", parent, runId);
  EXPECT_THAT(unknown.ErrorOutput(), HasSubstr(takeOverCheck));
  EXPECT_THAT(AssertionReport([&] { CloseOrganizationLoopAfterChild(*Core, "south"); }),
              HasSubstr("Assertion failed: e.size() <= 1."));
  // None of the failed checks wrote anything.
  EXPECT_EQ(Records(), (std::vector<std::string>{"north orgloop " + parent, "south orgloop " + parent,
                                                 "south orgloop " + parent}));
}

TEST_F(SchedulerLoop, ADamagedDatabaseIsRefusedAndLeftAsItWas) {
  const std::string folder = At("shared/_all/scheduler/");
  fs::create_directories(folder);
  UpdateJsonMarkedFile(folder, "db", [](TStringMap& map) { map["nocolon"] = "x"; });
  EXPECT_EQ(ErrorText([&] { CloseOrganizationLoopAfterChild(*Core, "north"); }), "invalid");
  EXPECT_EQ(Database(), (TStringMap{{"nocolon", "x"}}));
}

}  // namespace
}  // namespace DudizezAzevoz
