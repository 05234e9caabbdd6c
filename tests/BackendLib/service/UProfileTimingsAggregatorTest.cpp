/*
 * Follows profile timings from nested scopes to the finished CSV file. TProfileTiming scopes
 * append events to a shared list while timings run, BuildProfileTimingRecords turns that list into
 * records with parents, times and reasons, CompleteProfileTimingRecords fills in missing UIDs from
 * the application, and WriteProfileTimingRecords prints them. Start itself records an event for
 * the total time, so tests that count or index records clear the list right after it. AtMs sets
 * the time at which the following events happen. The last fixture runs the whole path through
 * Toggle and Stop and reads the file back.
 */
#include "service/UProfileTimingsAggregator.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "UExceptions.h"
#include "UStreams.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/service/TimingsTesting.h"
#include "lu/exception.h"
#include "service/UProfileTiming.h"
#include "service/UTimings.h"

#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::HasSubstr;

// The UIDs differ in their first number, so one that ends up in the wrong field shows as a
// mismatch.
const TUID Dashboard(0xDA, 1);
const TUID Item(0x17, 1);
const TUID Level(0x1E, 1);
const TUID Overlay(0x0F, 1);
const TUID Table(0x7A, 1);
const TUID TableItem(0x71, 1);

// An application with one dashboard, one item, one level and one overlay; rows of a test break it.
class FakeApplication : public IProfiledApplication {
 public:
  std::vector<TProfiledLevel> ProfiledLevels() const override { return Levels; }
  std::vector<TProfiledOverlay> ProfiledOverlays() const override { return Overlays; }
  // Tells two situations apart: false means the item is unknown, while true with an empty
  // dashboard means the item exists but belongs to none. The broken-invariant cases expect a
  // different report for each.
  bool FindDashboardOfItem(const TUID& dashboardItem, std::optional<TUID>& dashboard) const override {
    const auto it = Items.find(dashboardItem);
    if (it == Items.end()) return false;
    dashboard = it->second;
    return true;
  }

  // The defaults form one complete chain: Overlay to Level, Level to Item, Item to Dashboard. The
  // members are public so that a test can cut a single link.
  std::vector<TProfiledLevel> Levels{{Level, true, Item}};
  std::vector<TProfiledOverlay> Overlays{{Overlay, Level}};
  std::map<TUID, std::optional<TUID>> Items{{Item, Dashboard}};
};

// Captures what a string stream receives.
std::string CsvOf(const TProfileTimingRecords& records) {
  TStringStream stream;
  WriteProfileTimingRecords(records, stream);
  return stream.Data();
}

// Binary mode keeps line ends as written. A file that cannot be opened gives an empty string, so
// comparisons fail instead of the read.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ProfilerTest : public lu_test::TimingsFixture {
 protected:
  void SetUp() override {
    TimingsFixture::SetUp();
    // The CSV tests expect timestamps that advance with AtMs: the start at 07:08:09 becomes
    // 07:08:10.250 at 1250 ms.
    FWallFollows = true;
  }
  // The records of what the scopes recorded.
  static TProfileTimingRecords Records() { return BuildProfileTimingRecords(ProfileTimingEvents()); }
  // Gives the nesting and the order of all records as one list, so that a single assertion can
  // compare both.
  static std::vector<std::string> Reasons(const TProfileTimingRecords& records) {
    std::vector<std::string> reasons;
    for (const auto& record : records) reasons.push_back(record->Reason);
    return reasons;
  }

  FakeApplication FApp;
};

// The scope keeps the state it had at construction, though Next and End run after Start. Events
// from them would have no matching start, which BuildProfileTimingRecords treats as a broken
// invariant.
TEST_F(ProfilerTest, AScopeOpenedWhileTimingsAreOffRecordsNothing) {
  {
    TProfileTiming off("Render", "", ptcRenderDashboard, Dashboard);
    Timings().Start();
    ProfileTimingEvents().clear();
    off.Next("B");
    off.End();
  }
  EXPECT_TRUE(ProfileTimingEvents().empty());
}

// The outer scope runs from 0 to 8000 ms, A from 1000 to 3000 and B from 3000 to 7000. That gives
// inclusive times of 8, 2 and 4 seconds, and leaves the outer scope 8 - 2 - 4 = 2 seconds of its
// own.
TEST_F(ProfilerTest, NextClosesAStepAndOpensTheNextOfTheSameActivity) {
  Timings().Start();
  ProfileTimingEvents().clear();
  {
    TProfileTiming outer("Outer", "", ptcDetailGeneral, TUID());
    AtMs(1000);
    TProfileTiming step("Load", "A", ptcDetailDataCache, Table, {{"rows", "10"}});
    AtMs(3000);
    step.Next("B");
    AtMs(7000);
    step.End();
    // The step is already closed, so neither this call nor its destructor adds another event.
    step.End();
    AtMs(8000);
  }
  const TProfileTimingRecords records = Records();
  ASSERT_EQ(records.size(), 3u);
  const TProfileTimingRecord& a = *records[1];
  const TProfileTimingRecord& b = *records[2];
  EXPECT_EQ(a.Event.SubActivity, "A");
  // Next replaces just the sub-activity; main activity, category, UID and properties carry over
  // from the scope.
  EXPECT_EQ(b.Event.SubActivity, "B");
  EXPECT_EQ(b.Event.MainActivity, "Load");
  EXPECT_EQ(b.Event.Category, ptcDetailDataCache);
  EXPECT_EQ(b.Event.UID, Table);
  EXPECT_EQ(b.Event.Properties.at("rows"), "10");
  // Parent is a plain pointer to a record owned by the same list, so it is valid no longer than
  // that list.
  EXPECT_EQ(a.Parent, records[0].get());
  EXPECT_EQ(b.Parent, records[0].get());
  // Ids count from 0 in the order in which the activities started, with B as the third.
  EXPECT_EQ(b.TimingId, 2u);
  // Days takes nanoseconds, here the 2 seconds from 1000 to 3000 ms. The tolerance of 1e-9 day is
  // under a tenth of a millisecond.
  EXPECT_NEAR(a.InclusiveTime, Days(2000000000), 1e-9);
  EXPECT_NEAR(b.InclusiveTime, Days(4000000000), 1e-9);
  EXPECT_NEAR(records[0]->InclusiveTime, Days(8000000000), 1e-9);
  // Both children are taken off the parent's time.
  EXPECT_NEAR(records[0]->Duration, Days(2000000000), 1e-9);
  EXPECT_THAT(Reasons(records), testing::ElementsAre("Outer->", "Outer->Load.A->", "Outer->Load.B->"));
  // Two starts, the next, one end of the twice-ended step and the outer end.
  EXPECT_EQ(ProfileTimingEvents().size(), 5u);
}

TEST_F(ProfilerTest, EnclosingScopesGiveTheReasonAndTheUids) {
  Timings().Start();
  ProfileTimingEvents().clear();
  {
    // Locals are destroyed in reverse order, so the ends arrive properly nested, the innermost
    // first.
    TProfileTiming dashboard("Dashboard", "", ptcRenderDashboard, Dashboard);
    TProfileTiming item("Item", "render", ptcRenderDashboardItem, Item);
    TProfileTiming level("Level", "", ptcRenderLevel, Level);
    TProfileTiming table("InitTable", "", ptcInitializeTable, Table);
    TProfileTiming tableItem("InitItem", "", ptcInitializeTableItem, TableItem);
    TProfileTiming detail("Sort", "", ptcDetailTableItemSort, TUID());
  }
  const TProfileTimingRecords records = Records();
  ASSERT_EQ(records.size(), 6u);
  const TProfileTimingRecord& detail = *records[5];
  // Each enclosing scope adds its main activity, then a dot and the sub-activity if there is one,
  // then an arrow.
  EXPECT_EQ(detail.Reason, "Dashboard->Item.render->Level->InitTable->InitItem->Sort->");
  // Seen from the detail outwards, the nearest table scope gives the first attribute and the
  // outermost gives the last.
  EXPECT_EQ(detail.FirstAttributeUID, TableItem);
  EXPECT_EQ(detail.LastAttributeUID, Table);
  EXPECT_EQ(detail.DashboardUID, Dashboard);
  EXPECT_EQ(detail.DashboardItemUID, Item);
  EXPECT_EQ(detail.LevelUID, Level);
  EXPECT_TRUE(detail.OverlayUID.empty());
  // UIDs pass from outer to inner scopes only: the item was opened outside the level, so its
  // record does not carry the level's UID.
  EXPECT_TRUE(records[1]->LevelUID.empty());
}

// The two scopes are not nested, so neither can take a UID from an enclosing one. The lookups go
// from overlay to level, on to the item and then to the dashboard, and both records have to end
// with the same three UIDs.
TEST_F(ProfilerTest, MissingUidsComeFromTheApplication) {
  Timings().Start();
  ProfileTimingEvents().clear();
  { TProfileTiming overlay("Overlay", "", ptcRenderOverlay, Overlay); }
  { TProfileTiming level("Level", "", ptcRenderLevel, Level); }
  const TProfileTimingRecords records = Records();
  CompleteProfileTimingRecords(records, FApp);
  for (const auto& record : records) {
    EXPECT_EQ(record->LevelUID, Level) << record->Reason;
    EXPECT_EQ(record->DashboardItemUID, Item) << record->Reason;
    EXPECT_EQ(record->DashboardUID, Dashboard) << record->Reason;
  }
}

TEST_F(ProfilerTest, RecordsThatContradictTheApplicationAreBrokenInvariants) {
  const struct {
    const char* name;
    // A plain function pointer is enough, because the lambdas capture nothing and change the
    // application they are given.
    void (*breakIt)(FakeApplication&);
    TProfileTimingCategoryDef category;
    TUID uid;
    // Matched as part of the failure text; in one case it is the asserted condition itself.
    const char* report;
  } cases[] = {
      {"overlayWithoutLevel", [](FakeApplication& a) { a.Overlays[0].LevelUID.reset(); }, ptcRenderOverlay, Overlay,
       "Found overlay without level"},
      {"levelWithoutView", [](FakeApplication& a) { a.Levels[0].HasView = false; }, ptcRenderLevel, Level,
       "Found level without view"},
      {"levelWithoutItem", [](FakeApplication& a) { a.Levels[0].DashboardItemUID.reset(); }, ptcRenderLevel, Level,
       "Found level without dashboard item"},
      {"levelGoneWithoutAttributes", [](FakeApplication& a) { a.Levels.clear(); }, ptcRenderLevel, Level,
       "!record->FirstAttribute.empty() && !record->LastAttribute.empty()"},
      {"itemGone", [](FakeApplication& a) { a.Items.clear(); }, ptcRenderDashboardItem, Item,
       "Dashboard item no longer exists. Was it deleted during the profile?"},
      {"itemWithoutDashboard", [](FakeApplication& a) { a.Items[Item].reset(); }, ptcRenderDashboardItem, Item,
       "Object is nullptr"},
  };
  for (const auto& c : cases) {
    // Created anew for each case, so a link cut by one does not affect the next.
    FakeApplication app;
    c.breakIt(app);
    // The type is not set, so the event counts as a start. No end is needed, since records can be
    // built for scopes that are still open.
    TProfileTimingEvent start;
    start.MainActivity = "Render";
    start.Category = c.category;
    start.UID = c.uid;
    const TProfileTimingRecords records = BuildProfileTimingRecords({start});
    testing::internal::CaptureStderr();
    const std::string report =
        lu_test::ErrorText<lu::AssertionFailure>([&] { CompleteProfileTimingRecords(records, app); });
    testing::internal::GetCapturedStderr();
    EXPECT_THAT(report, HasSubstr(c.report)) << c.name;
  }
}

// The table's start has no end, so it encloses the level and supplies the attribute UIDs. That is
// the difference from the levelGoneWithoutAttributes case: the missing level is then tolerated,
// and the item UID simply stays empty.
TEST_F(ProfilerTest, AVanishedLevelOfATableInitialisationIsAccepted) {
  FApp.Levels.clear();
  TProfileTimingEvent table;
  table.Category = ptcInitializeTable;
  table.UID = Table;
  TProfileTimingEvent level;
  level.Category = ptcRenderLevel;
  level.UID = Level;
  const TProfileTimingRecords records = BuildProfileTimingRecords({table, level});
  CompleteProfileTimingRecords(records, FApp);
  EXPECT_TRUE(records[1]->DashboardItemUID.empty());
}

// Both types refer to the innermost open scope. As the first event in the list, either one finds
// the stack empty.
TEST_F(ProfilerTest, EndAndNextWithoutAnOpenScopeAreBrokenInvariants) {
  for (const TProfileTimingType type : {pttEnd, pttNext}) {
    TProfileTimingEvent event;
    event.Type = type;
    testing::internal::CaptureStderr();
    EXPECT_THAT(lu_test::ErrorText<lu::AssertionFailure>([&] { BuildProfileTimingRecords({event}); }),
                HasSubstr("Assertion failed: !stack.empty()."));
    testing::internal::GetCapturedStderr();
  }
}

TEST_F(ProfilerTest, OnlyTheThreadThatStartedTheTimingsRecords) {
  // Start fixes the calling thread as the one allowed to record; the scope in the other thread
  // then fails the comparison of ids.
  Timings().Start();
  std::string report;
  std::thread other([&] {
    testing::internal::CaptureStderr();
    report = lu_test::ErrorText<lu::AssertionFailure>([] { TProfileTiming scope("x", "", ptcDetailGeneral, TUID()); });
    testing::internal::GetCapturedStderr();
  });
  // The other thread writes the report, so it must not be read before the join.
  other.join();
  EXPECT_THAT(report, HasSubstr("Assertion failed: TimerThread == std::this_thread::get_id()."));
}

// The outer scope lasts from 1000 to 3000 ms and the inner one from 1250 to 2000. Inclusive times
// are therefore 2 s and 0.75 s, and the outer duration is 2 - 0.75 = 1.25 s.
TEST_F(ProfilerTest, TheCsvQuotesEveryCellAndListsThePropertyKeys) {
  Timings().Start();
  ProfileTimingEvents().clear();
  AtMs(1000);
  {
    // Quotes in a key and in a value show that both are doubled inside their cells. The keys are
    // given out of order, while the header lists "a" first.
    TProfileTiming outer("Render", "", ptcRenderDashboard, Dashboard, {{"b'key", "it's"}, {"a", "1"}});
    AtMs(1250);
    TProfileTiming inner("Sort", "step", ptcDetailTableItemSort, TUID(), {{"a", "2"}});
    AtMs(2000);
    inner.End();
    AtMs(3000);
  }
  const std::string d = Dashboard.ToString();
  // A UID that is not set is printed as 32 zeros, not as an empty cell.
  const std::string z = std::string(32, '0');
  // Durations are printed as points in time counted from 1899-12-30, the zero day of TDateTime, so
  // 2 seconds reads 00:00:02. Milliseconds appear only when they are not zero. The inner scope has
  // no "b'key", so its row ends with an empty cell without quotes.
  EXPECT_EQ(CsvOf(Records()),
            "Timestamp,Category,MainActivity,SubActivity,UID,InclusiveTime,Duration,TimingId,ParentTimingId,"
            "DashboardUID,DashboardItemUID,LevelUID,OverlayUID,FirstAttributeUID,LastAttributeUID,Reason,'a','b''key'\n"
            "'2024-05-06 07:08:10','ptcRenderDashboard','Render','','" +
                d + "','1899-12-30 00:00:02','1899-12-30 00:00:01.250','0','','" + d + "','" + z + "','" + z + "','" +
                z + "','" + z + "','" + z +
                "','Render->','1','it''s'\n"
                "'2024-05-06 07:08:10.250','ptcDetailTableItemSort','Sort','step','" +
                z + "','1899-12-30 00:00:00.750','1899-12-30 00:00:00.750','1','0','" + d + "','" + z + "','" + z +
                "','" + z + "','" + z + "','" + z + "','Render->Sort.step->','2',\n");
}

TEST_F(ProfilerTest, WithoutPropertiesTheHeaderEndsAfterReason) {
  Timings().Start();
  ProfileTimingEvents().clear();
  {
    TProfileTiming open("Open", "", ptcDetailGeneral, TUID());
    AtMs(500);
  }
  const std::string csv = CsvOf(Records());
  // The comma after Reason is written even when no property column follows, and the rows end with
  // one as well. The final quote in the pattern is the first character of the first row.
  EXPECT_THAT(csv, HasSubstr(",Reason,\n'"));
  EXPECT_THAT(csv, testing::EndsWith("'Open->',\n"));
}

TEST_F(ProfilerTest, AScopeStillOpenHasNoInclusiveTime) {
  Timings().Start();
  ProfileTimingEvents().clear();
  // Closes at the end of the test, after the records have been built, so the list holds a start
  // without an end.
  TProfileTiming open("Open", "", ptcDetailGeneral, TUID());
  AtMs(500);
  const TProfileTimingRecords records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]->InclusiveTime, 0.0);
  EXPECT_THAT(CsvOf(records), HasSubstr("'1899-12-30 00:00:00','1899-12-30 00:00:00'"));
}

TEST_F(ProfilerTest, ACategoryOutsideTheEnumerationIsRefused) {
  TProfileTimingEvent start;
  start.Category = ProfileTimingNoCategory;
  // The lambda covers both building and writing, so the test holds whichever of the two steps
  // refuses the value.
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { CsvOf(BuildProfileTimingRecords({start})); }),
            "Invalid enum value.");
}

TEST(ProfileFileName, EncodesTheSuperAdministrator) {
  TProfilerSession session;
  // An empty identity leaves just the suffix. Otherwise the identity is percent-encoded, dots
  // included, which ordinary URL encoding would leave alone.
  EXPECT_EQ(ProfileFileName(session), "_profile.csv");
  session.SuperAdminIdentity = "ann.lee@example.com";
  EXPECT_EQ(ProfileFileName(session), "ann%2Elee%40example%2Ecom_profile.csv");
}

TEST(ProfilerUrl, NamesTheUserTheFileAndAnOrganisationOtherThanTheDefault) {
  // The values are encoded: the space in the user id becomes %20, and root_profile.csv becomes
  // root%5Fprofile%2Ecsv.
  const std::string start =
      "https://host/app?impersonate=u%201&viewer=1&environment=VI-Vadedide&profiler-file=root%5Fprofile%2Ecsv"
      "&module=VI-Vadedide";
  const struct {
    const char* name;
    // The code "_org" counts as no organisation, and the default one adds nothing to the URL. Any
    // other is appended as parameter o, with "&" written as %26 so that it does not start a new
    // parameter.
    const char* organization;
    std::string url;
  } cases[] = {
      {"none", "_org", start},
      {"default", "main", start},
      {"other", "acme&co", start + "&o=acme%26co"},
  };
  for (const auto& c : cases) {
    TProfilerSession session;
    session.SuperAdminIdentity = "root";
    session.LocalUserId = "u 1";
    session.OrganizationCode = c.organization;
    session.DefaultOrganizationCode = "main";
    session.BaseUrlOverride = "https://host/app";
    EXPECT_EQ(ProfilerUrl(session), c.url) << c.name;
  }
}

// Stopping with aggregation writes the profile below a server data folder of the test.
class ProfileFileTest : public ProfilerTest {
 protected:
  void SetUp() override {
    ProfilerTest::SetUp();
    ASSERT_TRUE(FTemp.isValid());
    // The closing slash matters, because ProfilePath appends the rest directly. The fixture
    // creates neither this folder nor profiledata below it, so that is left to the code that
    // writes the profile.
    FSession.ServerDataPath = FTemp.path().toStdString() + "/serverdata/";
    FSession.SuperAdminIdentity = "root";
  }
  std::string ProfilePath() const { return FSession.ServerDataPath + "profiledata/root_profile.csv"; }

  // Removes the folder and its content when the fixture is destroyed after each test.
  QTemporaryDir FTemp;
  TProfilerSession FSession;
};

// The first Toggle starts the timings; the second stops them, writes the file and empties the
// event list. The total runs from 0 to 4000 ms and the level from 1000 to 1500, so the total
// time's own duration is 4 - 0.5 = 3.5 s.
TEST_F(ProfileFileTest, ToggleStartsAndThenWritesTheProfileWithTheTotalTime) {
  Timings().Toggle(FSession, &FApp);
  EXPECT_TRUE(Timings().Running());
  AtMs(1000);
  {
    TProfileTiming level("Level", "", ptcRenderLevel, Level);
    AtMs(1500);
  }
  AtMs(4000);
  Timings().Toggle(FSession, &FApp);
  EXPECT_FALSE(Timings().Running());
  EXPECT_TRUE(ProfileTimingEvents().empty());
  const std::string csv = ReadAll(ProfilePath());
  const std::string d = Dashboard.ToString();
  const std::string i = Item.ToString();
  const std::string l = Level.ToString();
  EXPECT_THAT(csv, HasSubstr("\n'2024-05-06 07:08:09','ptcDetailTotalTime','Total time','Start','"));
  EXPECT_THAT(csv, HasSubstr("'1899-12-30 00:00:04','1899-12-30 00:00:03.500','0','',"));
  EXPECT_THAT(csv, HasSubstr("'1899-12-30 00:00:00.500','1899-12-30 00:00:00.500','1','0','" + d + "','" + i + "','" +
                             l + "',"));
  EXPECT_THAT(csv, testing::EndsWith("'Total time.Start->Level->',\n"));
}

TEST_F(ProfileFileTest, StopWithoutAggregationKeepsTheEvents) {
  Timings().Start();
  // The application may be null here, because it is needed for aggregation only.
  Timings().Stop(FSession, nullptr, false);
  // The start and the end of the total time.
  EXPECT_EQ(ProfileTimingEvents().size(), 2u);
  EXPECT_FALSE(FileExists(ProfilePath()));
  // Without events there is nothing to write.
  ProfileTimingEvents().clear();
  // The timings have already been stopped, so this call is also a second Stop in a row.
  Timings().Stop(FSession, &FApp, true);
  EXPECT_FALSE(FileExists(ProfilePath()));
}

TEST_F(ProfileFileTest, AggregationNeedsTheApplicationAndAWritableFolder) {
  Timings().Start();
  testing::internal::CaptureStderr();
  EXPECT_THAT(lu_test::ErrorText<lu::AssertionFailure>([&] { Timings().Stop(FSession, nullptr, true); }),
              HasSubstr("Assertion failed: app."));
  testing::internal::GetCapturedStderr();

  // A file where the folder should be fails for every user, root too.
  std::ofstream(FTemp.path().toStdString() + "/file") << "x";
  // The path now leads through a regular file, so no folder can be created below it, and the
  // failure shows up when the profile is opened for writing.
  FSession.ServerDataPath = FTemp.path().toStdString() + "/file/";
  EXPECT_THAT(lu_test::ErrorText<FileError>([&] { AggregateProfileTimings(FSession, &FApp); }),
              testing::StartsWith("Failed to open file: "));
}

}  // namespace
}  // namespace DudizezAzevoz

namespace {

TEST(ProfilePropertyNames, EveryKeyOnceInByteOrder) {
  using namespace DudizezAzevoz;
  const std::vector<std::vector<std::pair<std::string, std::string>>> cases[] = {
      {},
      {{}, {}},
      {{{"rows", "1"}, {"b", "2"}}, {{"rows", "3"}, {"Zeta", "4"}, {"", "5"}}, {{"rowsX", "6"}, {"\xC3\xA9", "7"}}},
  };
  // Keys shared by several records appear once. By bytes, the empty key comes first, capitals
  // precede small letters, and "rows" precedes the longer "rowsX". The key starting with 0xC3
  // comes last only if bytes are compared as unsigned; as signed values they would be negative and
  // sort ahead of the letters.
  const std::vector<std::string> expected[] = {{}, {}, {"", "Zeta", "b", "rows", "rowsX", "\xC3\xA9"}};
  // The index ties the two arrays together, so a new case needs its expected list at the same
  // position.
  for (size_t c = 0; c < std::size(cases); ++c) {
    TProfileTimingRecords records;
    for (const auto& properties : cases[c]) {
      auto record = std::make_unique<TProfileTimingRecord>();
      for (const auto& [key, value] : properties) record->Event.Properties[key] = value;
      records.push_back(std::move(record));
    }
    EXPECT_EQ(CollectProfilePropertyNames(records), expected[c]) << c;
  }
}

}  // namespace
