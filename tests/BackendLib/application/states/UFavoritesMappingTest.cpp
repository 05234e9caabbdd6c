/*
 * Exercises App.HandleFavoritesMapping, the check behind it (App.FavoritesTest) and the storing,
 * sharing and restoring of favourites, against a real table of favourites in an authentication
 * database. The fixture writes rows whose payloads point at a present or a removed dashboard; a
 * test then sends a subtask through Request or Failure and compares the resulting
 * App.SnapshotMapping, printed as text lines, with what it expects. The handler reports its
 * effects in the shared Updates set, which keeps its flags from one request to the next until a
 * test resets it. Database work is followed by Commit, which closes the connection that was kept
 * open.
 */
#include "UStreams.h"
#include "application/document/UApplication.h"
#include "controls/UFilterListBox.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UNavInfo.h"
#include "database/USQLiteDatabase.h"
#include "fixtures/application/AuthenticatedCore.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/controls/ControlOnAttribute.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/core/ProjectDatabase.h"
#include "fixtures/database/DatabaseTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "tableitems/system/UTableItemLocale.h"
#include "json/UJSONRoutines.h"
#include "log/ULogging.h"
#include "model/USnapshotErrors.h"
#include "storage/document/UFormatVersions.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "service/URequestUpdate.h"
#include "views/ULUSnapShot.h"

#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;
using testing::UnorderedElementsAre;

// Ann (1) and Bob (2) of one organisation on an authentication database in a folder of its own.
struct MappingDatabase : lu_test::AuthenticatedCore {
  // The project code 'sales' and the user ids 1 and 2 are what the favourites rows of
  // FavoritesMapping refer to, so they must change together with the AddRow calls there.
  MappingDatabase()
      : AuthenticatedCore(
            "insert into organization (id, code, name, dataCheck) values (1, 'org', 'Org', 'o');"
            "insert into user (id, organizationID, login, name) values (1, 1, 'ann', 'Ann');"
            "insert into user (id, organizationID, login, name) values (2, 1, 'bob', 'Bob');"
            "insert into project (id, name, code, config, ordering) values (1, 'Sales', 'sales', 'sales.lup', 1);"
            "insert into project_user_access (id, projectID, userID, hasAccess) values (1, 1, 1, 1);"
            "insert into project_user_access (id, projectID, userID, hasAccess) values (2, 1, 2, 1)") {}
};

// A stream that tells when it is destroyed.
class ReleasedStream : public TStringStream {
 public:
  // Keeps the address of the caller's flag, so the flag must outlive the stream; the tests declare
  // it before they create the stream.
  ReleasedStream(std::string text, bool& released) : TStringStream(std::move(text)), FReleased(&released) {}
  ~ReleasedStream() override { *FReleased = true; }

 private:
  bool* FReleased;
};

// The application "sales" opened by Ann: a list box of cities on the right of the dashboard "Board"
// (active). The dashboard Gone was removed; the table favorites holds:
//   1 On board (Ann)          3 Bob on gone (Bob)       5 Elsewhere (Ann, application hr, on Gone)
//   2 On gone (Ann)           4 Group (Ann's group)     6 Damaged (Ann; a payload nobody can read)
class FavoritesMapping : protected MappingDatabase, public lu_test::TableSetFixture {
 protected:
  // MappingDatabase stands first in the base list and is therefore constructed first, so Core
  // exists when TableSetFixture receives its pointer. Swapping the two bases would pass on a
  // pointer from a member not yet constructed.
  FavoritesMapping() : TableSetFixture(Core.get()) {}

  // Written as explicit row ids, so a test can name the favourites it expects in FavoriteIds.
  static constexpr int32_t OnBoard = 1, OnGone = 2, BobOnGone = 3, Group = 4, Elsewhere = 5, Damaged = 6;
  // Never added to the navigation, so a payload that refers to it is reported as
  // fetDashboardMissing. The fixed value also keeps its place in the mapping the same from run to
  // run.
  const TUID Gone = TUID::CreateFixed(0x60E, 1);
  // No favourites row refers to this UID; it gets a mapping entry only where a test adds one.
  const TUID Unknown = TUID::CreateFixed(0xABC, 1);

  void SetUp() override {
    TableSetFixture::SetUp();
    // Matches the userID text "1" in Ann's rows; FavoritesTest(false) looks at the favourites of
    // this user alone.
    Core->UserSession.UserId = "1";
    Core->UserSession.OrganizationId = "1";
    App.ApplicationCode = "sales";
    // The names a restore reports are translated in the application's language.
    App.GetTableItemLocale(NoDependencyTracking)->SetLocale("en");
    // The row count of 3 goes with the three city names given to the attribute below.
    TTable* cities = AddTestTable("Cities", TUID::CreateUnique(), 3);
    TTableItem* city = lu_test::AddPlainAttribute(cities, "City", adtString, {"Gent", "Luik", "Brugge"});
    List = lu_test::AddControlOn<TFilterListBox>(*cities, "List", city);
    TNavInfo& navigation = App.NavInfo();
    Board = navigation.AddDashboard("Board", "", TUID::TreeRootId(), TUID());
    Board->FiltersRight.FiltersList.push_back({{List->UID(), List->Name()}});
    navigation.FDashboards.SetActiveDashboard(Board);

    // The payload takes the UID of Board, so the rows can be written only after the dashboard
    // exists.
    AddRow(OnBoard, "1", "sales", "On board", false, Payload(Board->UID(), "Board"));
    AddRow(OnGone, "1", "sales", "On gone", false, Payload(Gone, "Gone"));
    AddRow(BobOnGone, "2", "sales", "Bob on gone", false, Payload(Gone, "Gone"));
    AddRow(Group, "1", "sales", "Group", true, "");
    AddRow(Elsewhere, "1", "hr", "Elsewhere", false, Payload(Gone, "Gone"));
    // The explicit length is needed because the text begins with a zero byte: built from the
    // pointer alone, the string would be empty. It counts 2 leading bytes, 15 characters of text
    // and 1 closing zero byte, 18 in total.
    AddRow(Damaged, "1", "sales", "Damaged", false, std::string("\x00\x01not a container\x00", 18));
    Commit();
    TakeCollectedLogMessages();
  }

  // Sets just the dashboard reference and lets the application encode it, so a row holds the same
  // form of payload the application can decode. The name is stored too and later becomes the name
  // of the scanned entry.
  std::string Payload(const TUID& dashboard, const std::string& name) const {
    TLUSnapShot snapshot;
    snapshot.DashboardRef.UID = dashboard;
    snapshot.DashboardRef.Name = name;
    return App.Favorites.EncodeFavoritePayload(snapshot);
  }
  void AddRow(int32_t id, const std::string& user, const std::string& project, const std::string& name, bool isGroup,
              const std::string& data) {
    // The values are bound to the question marks by position: id, projectCode, userID, isGroup,
    // name, data. Note that the project goes before the user here, the reverse of this method's
    // parameters.
    SqlParams row;
    for (const std::string& text : {std::to_string(id), project, user}) row.AddAnonymous(text);
    row.AddAnonymous(isGroup);
    row.AddAnonymous(name);
    row.AddAnonymous(data);
    // KeepOpen leaves the connection open after the insert, so a run of AddRow calls has to end
    // with Commit.
    Core->AuthenticationDatabase.KeepOpen("fixture")
        .Query("insert into favorites (id, projectCode, userID, isPublic, isGroup, parentID, name, ordering, data) "
               "values (?, ?, ?, 0, ?, -1, ?, 1, ?)",
               row);
  }
  // What the dispatcher does after every request.
  void Commit() {
    // The check lets Commit follow a request that left no connection open.
    if (Core->AuthenticationDatabase.isActive()) Core->AuthenticationDatabase.CloseKeptOpen();
  }

  // A mapping request without an upload, its reply's body.
  std::string Request(const TRequestParameters& params, std::unique_ptr<TStream> upload = nullptr) {
    // The stream is handed over with the call. An exception from the handler passes straight
    // through, and then neither Commit runs nor LastContentType changes; requests expected to fail
    // go through Failure instead.
    TWebResponse reply = App.HandleFavoritesMapping(params, Updates, std::move(upload));
    Commit();
    LastContentType = reply.Headers["Content-Type"];
    return reply.TakeText();
  }
  // Returns the text of the exception the handler throws. It does not commit, and since its
  // parameter owns the upload, the stream is gone by the end of the statement that calls it.
  std::string Failure(const TRequestParameters& params, std::unique_ptr<TStream> upload = nullptr) {
    return lu_test::ErrorText<std::exception>([&] { App.HandleFavoritesMapping(params, Updates, std::move(upload)); });
  }
  // Wraps the text in a stream, which stands for the uploaded file.
  std::string Paste(const std::string& file) {
    return Request({{"subtask", "Paste"}}, std::make_unique<TStringStream>(file));
  }

  // Each entry of the mapping as "UID type parent ids -> targets".
  std::vector<std::string> Entries() const {
    // Lines come in the iteration order of the mapping. An entry with ids 2 and 3 and one cleared
    // slot ends in "Gone { 2 3 } -> empty"; one without ids or slots ends in "{ } ->".
    std::vector<std::string> lines;
    for (const auto& [uid, entry] : App.SnapshotMapping) {
      std::string line = uid.ToString() + " " + std::to_string(entry.type.ToInt()) + " " + entry.Name + " {";
      for (const int32_t id : entry.FavoriteIds) line += " " + std::to_string(id);
      line += " } ->";
      // A slot that holds an empty UID prints as "empty", so it can be told from an entry with no
      // slot at all.
      for (const TUID& target : entry.MapTo) line += " " + (target.empty() ? std::string("empty") : target.ToString());
      lines.push_back(line);
    }
    return lines;
  }
  // Builds the line Entries gives for the same data. Each id and each target must bring its own
  // leading space, as in " 2 3", because Entries puts one before every item.
  std::string Entry(const TUID& uid, int type, const std::string& name, const std::string& ids,
                    const std::string& targets = "") const {
    return uid.ToString() + " " + std::to_string(type) + " " + name + " {" + ids + " } ->" + targets;
  }
  // The type fetControlMissing and the name "Kept" differ from the fetDashboardMissing and "Gone"
  // of a scanned entry, so a comparison shows whether an existing entry was kept or made anew.
  void AddEntry(const TUID& uid, std::vector<TUID> mapTo, std::set<int32_t> ids = {}) {
    TSnapshotUIDError entry;
    entry.type = fetControlMissing;
    entry.UID = uid;
    entry.Name = "Kept";
    entry.MapTo = std::move(mapTo);
    entry.FavoriteIds = std::move(ids);
    App.SnapshotMapping.emplace(uid, std::move(entry));
  }
  // The JSON text of the member at the path of member names; "<missing>" when there is none.
  static std::string Member(const std::string& json, std::initializer_list<const char*> path) {
    // Walks down one member name at a time and gives up as soon as a value is no object or lacks
    // the name. For the path Favorites, Filters the text {"Favorites":{"Filters":[]}} gives "[]".
    rapidjson::Document document;
    document.Parse(json.c_str(), json.size());
    if (document.HasParseError()) return "<not JSON>";
    const rapidjson::Value* at = &document;
    for (const char* name : path) {
      if (!at->IsObject() || !at->HasMember(name)) return "<missing>";
      at = &(*at)[name];
    }
    // Writing the value again yields compact JSON, so the expected texts don't depend on the
    // spacing of the reply.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    at->Accept(writer);
    return buffer.GetString();
  }
  std::vector<std::string> UpdateNames() const {
    std::vector<std::string> names;
    // Flags outside this table go unseen, so a flag a test is to check must be added here. The
    // names come out in the order of the table, whatever the order in which the flags were set.
    const std::pair<TRequestUpdateDef, const char*> flags[] = {{ruSettings, "ruSettings"},
                                                               {ruIncreaseDashboardStateTag, "ruIncreaseDashboardStateTag"},
                                                               {ruRerender, "ruRerender"},
                                                               {ruNavigation, "ruNavigation"}};
    for (const auto& [flag, name] : flags)
      if (Updates.Contains(flag)) names.push_back(name);
    return names;
  }

  // Set in SetUp and used by the tests as plain pointers; nothing here deletes them.
  TFilterListBox* List = nullptr;
  TDashboard* Board = nullptr;
  // Flags add up over requests. A test that checks the flags of one request assigns an empty set
  // just before it.
  TRequestUpdateSet Updates;
  std::string LastContentType;
};

// --- The test of every favourite ---

TEST_F(FavoritesMapping, TheTestListsEachProblemOncePerFavoriteOfTheApplication) {
  // Of the six rows, 1 is on an existing dashboard, 4 is a group, 5 belongs to hr and 6 can't be
  // read, which leaves 2 and 3. Without allUsers Bob's row 3 drops out as well.
  const struct {
    const char* name;
    bool allUsers;
    std::vector<int32_t> favorites;
  } cases[] = {
      {"every user's, groups, unreadable favourites and other applications left out", true, {OnGone, BobOnGone}},
      {"only the session's user's", false, {OnGone}},
  };
  for (const auto& row : cases) {
    const std::vector<TSnapshotUIDError> found = App.FavoritesTest(row.allUsers);
    // Must stop the test on a mismatch, since the loop below indexes row.favorites by the size of
    // found.
    ASSERT_EQ(found.size(), row.favorites.size()) << row.name;
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].type, fetDashboardMissing) << row.name;
      EXPECT_EQ(found[i].UID, Gone) << row.name;
      // The two problems share the UID of Gone but stay separate here, each with a single
      // favourite id; it is the scan that joins them into one entry.
      EXPECT_EQ(found[i].FavoriteIds, std::set<int32_t>{row.favorites[i]}) << row.name;
    }
  }
  EXPECT_TRUE(App.SnapshotMapping.empty()) << "the test alone maps nothing";
}

TEST_F(FavoritesMapping, TheTestOfAnApplicationWithoutFavoritesFindsNothing) {
  // No row has this project code, so even the test over all users has nothing to look at.
  App.ApplicationCode = "none";
  EXPECT_TRUE(App.FavoritesTest(true).empty());
  // Two entries the scan won't find again: this one has no target and is dropped, while the next
  // has one and is kept.
  AddEntry(Unknown, {});
  AddEntry(Gone, {Board->UID()});
  Request({{"subtask", "Scan"}});
  EXPECT_THAT(Entries(), ElementsAre(Entry(Gone, fetControlMissing, "Kept", ""," " + Board->UID().ToString())))
      << "what maps to nothing goes";
  // The export lists the problems found in favourites, not the mapping, so the array is empty
  // although an entry for Gone remains.
  const std::string file = Request({{"subtask", "Export"}});
  EXPECT_EQ(Member(file, {"Favorites", "Filters"}), "[]");
}

// --- Scan ---

TEST_F(FavoritesMapping, AScanKeepsOneEntryPerItemNamingEveryFavoriteOfTheLatestScan) {
  // Id 7 stands for a favourite of an earlier scan. It must disappear from the entry that survives
  // too, because ids describe the latest scan only.
  AddEntry(Unknown, {}, {7});
  AddEntry(TUID::CreateFixed(0xFEE, 1), {Board->UID()}, {7});
  const std::string reply = Request({{"subtask", "Scan"}});
  // Gone is found in favourites 2 and 3 and gets one entry with both ids. The kept entry has its
  // target but no ids left, as this scan didn't find it.
  const std::vector<std::string> expected{
      Entry(Gone, fetDashboardMissing, "Gone", " 2 3"),
      Entry(TUID::CreateFixed(0xFEE, 1), fetControlMissing, "Kept", "", " " + Board->UID().ToString())};
  EXPECT_EQ(Entries(), expected) << "the entry without a mapping and not found again is gone";
  EXPECT_THAT(UpdateNames(), ElementsAre("ruSettings", "ruIncreaseDashboardStateTag"));
  EXPECT_EQ(LastContentType, "application/json");
  EXPECT_THAT(Member(reply, {"LumoraVersionInfo"}), HasSubstr("ProjectVersionMajor"));
  EXPECT_THAT(Member(reply, {"Mapping"}), HasSubstr("\"FavoriteIds\""));

  // Ids are replaced rather than appended, so scanning again leaves " 2 3" instead of growing the
  // list.
  EXPECT_EQ(Request({{"subtask", "Scan"}}), reply) << "a second scan gives the same entries and ids";
  EXPECT_EQ(Entries(), expected);
}

// --- AddMap and MapTo ---

TEST_F(FavoritesMapping, SlotsAreAddedAndSet) {
  const std::string board = Board->UID().ToString();
  // Only the slot at the index changes: with two empty slots, index 1 and the UID of Board give "
  // empty" followed by the board. Index 0 on an entry without slots first creates the slot.
  const struct {
    const char* name;
    std::vector<TUID> before;
    TRequestParameters params;
    std::string after;
  } cases[] = {
      {"a slot added", {Board->UID()}, {{"subtask", "AddMap"}, {"UID", Gone.ToString()}}, " " + board + " empty"},
      {"index 0 of no slot adds it first", {}, {{"subtask", "MapTo"}, {"UID", Gone.ToString()}, {"index", "0"},
                                                {"value", board}}, " " + board},
      {"the second slot set", {TUID(), TUID()}, {{"subtask", "MapTo"}, {"UID", Gone.ToString()}, {"index", "1"},
                                                 {"value", board}}, " empty " + board},
      {"\"-0\" clears a slot", {Board->UID()}, {{"subtask", "MapTo"}, {"UID", Gone.ToString()}, {"index", "0"},
                                                {"value", "-0"}}, " empty"},
  };
  for (const auto& row : cases) {
    App.SnapshotMapping.clear();
    AddEntry(Gone, row.before);
    // Clears the flags of the previous row; otherwise ruSettings could be left over from it.
    Updates = {};
    Request(row.params);
    EXPECT_THAT(Entries(), ElementsAre(Entry(Gone, fetControlMissing, "Kept", "", row.after))) << row.name;
    EXPECT_THAT(UpdateNames(), ElementsAre("ruSettings")) << row.name;
  }
}

TEST_F(FavoritesMapping, BadSlotRequestsChangeNothing) {
  const std::string board = Board->UID().ToString();
  const std::string gone = Gone.ToString();
  // The index must name an existing slot, with 0 on an entry without slots as the one exception:
  // index 1 is refused both with no slot and with one slot. A UID in braces counts as malformed.
  const struct {
    const char* name;
    std::vector<TUID> before;
    TRequestParameters params;
    std::string error;
  } cases[] = {
      {"AddMap of a malformed UID", {}, {{"subtask", "AddMap"}, {"UID", "G0NE"}}, "Invalid UID."},
      {"AddMap of no UID", {}, {{"subtask", "AddMap"}}, "Invalid UID."},
      {"AddMap of an item without an entry", {}, {{"subtask", "AddMap"}, {"UID", Unknown.ToString()}}, "Invalid item."},
      {"MapTo of an item without an entry", {},
       {{"subtask", "MapTo"}, {"UID", Unknown.ToString()}, {"index", "0"}, {"value", board}}, "Invalid item."},
      {"index 1 of no slot", {}, {{"subtask", "MapTo"}, {"UID", gone}, {"index", "1"}, {"value", board}},
       "Outside map index."},
      {"index past the slots", {Board->UID()}, {{"subtask", "MapTo"}, {"UID", gone}, {"index", "1"}, {"value", board}},
       "Outside map index."},
      {"a negative index", {Board->UID()}, {{"subtask", "MapTo"}, {"UID", gone}, {"index", "-1"}, {"value", board}},
       "Outside map index."},
      {"an index that is no number", {Board->UID()},
       {{"subtask", "MapTo"}, {"UID", gone}, {"index", "first"}, {"value", board}},
       "Cannot convert 'first' to int32"},
      {"a malformed value of a slot", {Board->UID()},
       {{"subtask", "MapTo"}, {"UID", gone}, {"index", "0"}, {"value", "{" + board + "}"}}, "Invalid UID."},
  };
  for (const auto& row : cases) {
    App.SnapshotMapping.clear();
    AddEntry(Gone, row.before);
    // Taken before the request, so the comparison covers type, name, ids and targets and not just
    // the number of slots.
    const std::vector<std::string> before = Entries();
    Updates = {};
    EXPECT_EQ(Failure(row.params), row.error) << row.name;
    EXPECT_EQ(Entries(), before) << row.name;
    EXPECT_TRUE(UpdateNames().empty()) << row.name;
  }
  // The first slot is made before the value is read; it stays, empty, when the value is refused.
  App.SnapshotMapping.clear();
  AddEntry(Gone, {});
  const std::vector<std::string> before = Entries();
  // Guards before[0] in the last comparison, where the refused value has added " empty" to the
  // line.
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(Failure({{"subtask", "MapTo"}, {"UID", gone}, {"index", "0"}, {"value", "board"}}), "Invalid UID.");
  EXPECT_EQ(Entries(), std::vector<std::string>{before[0] + " empty"});
}

TEST_F(FavoritesMapping, AnotherSubtaskOnlyAnswersTheMapping) {
  AddEntry(Gone, {Board->UID()});
  // The scan fills the ids of Gone first, so the reply to compare with already holds the final
  // state of the mapping.
  const std::string mapping = Request({{"subtask", "Scan"}});
  // Subtask names are matched exactly: "scan" in lower case doesn't scan, it answers the mapping
  // as an unknown name does and sets none of the checked flags.
  for (const char* subtask : {"", "scan", "Unknown"}) {
    Updates = {};
    EXPECT_EQ(Request({{"subtask", subtask}}), mapping) << subtask;
    EXPECT_TRUE(UpdateNames().empty()) << subtask;
  }
}

// --- Export and Paste ---

TEST_F(FavoritesMapping, AnExportedFilePastedGivesWhatAScanGives) {
  const std::string file = Request({{"subtask", "Export"}});
  EXPECT_EQ(LastContentType, "application/plain");
  EXPECT_TRUE(UpdateNames().empty());
  EXPECT_TRUE(App.SnapshotMapping.empty()) << "an export maps nothing";
  EXPECT_THAT(Member(file, {"LumoraVersionInfo"}), HasSubstr("ProjectVersionMajor"));
  const std::string filters = Member(file, {"Favorites", "Filters"});
  // The file keeps one record per favourite, so the same missing dashboard appears twice, once for
  // Ann's favourite and once for Bob's.
  EXPECT_THAT(filters, HasSubstr("\"FavoriteIds\":[\"2\"]"));
  EXPECT_THAT(filters, HasSubstr("\"FavoriteIds\":[\"3\"]"));

  // Scanned first for its reply, then cleared, so that the paste starts from an empty mapping. It
  // must join the file's two records for Gone into one entry with ids 2 and 3 to give the same
  // text.
  const std::string scanned = Request({{"subtask", "Scan"}});
  App.SnapshotMapping.clear();
  Updates = {};
  EXPECT_EQ(Paste(file), scanned);
  // Unlike a scan, a paste doesn't set ruIncreaseDashboardStateTag.
  EXPECT_THAT(UpdateNames(), ElementsAre("ruSettings"));
}

// Earlier builds wrote minor 213 in the header of an exported file; such a file still pastes.
TEST_F(FavoritesMapping, AFileExportedAtTheEarlierMinor213StillPastes) {
  std::string file = Request({{"subtask", "Export"}});
  // Header values are written as JSON strings. Searching with both quotes matches the whole
  // number, not the beginning of a longer one.
  const std::string minor = "\"ProjectVersionMinor\":\"" + std::to_string(CurrentMinorFormatVersion) + "\"";
  const std::size_t at = file.find(minor);
  // Without a match, replace would be called at npos and throw std::out_of_range; stopping here
  // shows the file instead.
  ASSERT_NE(at, std::string::npos) << file;
  file.replace(at, minor.size(), "\"ProjectVersionMinor\":\"213\"");

  const std::string scanned = Request({{"subtask", "Scan"}});
  App.SnapshotMapping.clear();
  Updates = {};
  EXPECT_EQ(Paste(file), scanned);
  EXPECT_THAT(UpdateNames(), ElementsAre("ruSettings"));
}

TEST_F(FavoritesMapping, APasteKeepsTheMappingOfKnownEntriesAndBringsThatOfNewOnes) {
  const TUID other = TUID::CreateFixed(0x07E, 1);
  const TUID added = TUID::CreateFixed(0xADD, 1);
  // The known entry for Gone differs from its record in name, target and ids. Only the ids are
  // taken from the file: 9 gives way to 4, while "Kept" and the target Board stay.
  AddEntry(Gone, {Board->UID()}, {9});
  // No version header: read at this program's versions, so the type stays as written.
  const std::string file = R"({"Sheet":{"Filters":[)"
                           R"({"type":"4","UID":")" + Gone.ToString() +
                           R"(","Name":"Renamed","MapTo":[")" + other.ToString() + R"("],"FavoriteIds":["4"]},)"
                           R"({"type":"2","UID":")" + added.ToString() +
                           R"(","Name":"Added","MapTo":[")" + other.ToString() + R"("],"FavoriteIds":["5"]}]},)"
                           R"("Empty":{}})";
  // Records are read from the "Filters" of a section not named "Favorites", and a section without
  // "Filters" is passed over. The second record has no entry yet, so its type, name, target and
  // ids are all taken over.
  Paste(file);
  EXPECT_THAT(Entries(),
              ElementsAre(Entry(Gone, fetControlMissing, "Kept", " 4", " " + Board->UID().ToString()),
                          Entry(added, fetAttrbuteMissing, "Added", " 5", " " + other.ToString())));
}

TEST_F(FavoritesMapping, ACheckedPasteChangesNothing) {
  AddEntry(Gone, {});
  bool released = false;
  // With overwrite set to "check" the content isn't parsed: this text would otherwise fail as
  // JSON.
  EXPECT_EQ(Request({{"subtask", "Paste"}, {"overwrite", "check"}},
                    std::make_unique<ReleasedStream>("not even JSON", released)),
            R"({"exists":[]})");
  EXPECT_TRUE(released);
  EXPECT_THAT(Entries(), ElementsAre(Entry(Gone, fetControlMissing, "Kept", "")));
  EXPECT_TRUE(UpdateNames().empty());
}

TEST_F(FavoritesMapping, BadPastesChangeNothingAndReleaseTheUpload) {
  // withFile separates a request without a stream from one whose stream is empty, as they give
  // different errors. Errors are compared by their beginning, because the parser's own explanation
  // follows the position.
  const struct {
    const char* name;
    bool withFile;
    std::string file;
    std::string error;
  } cases[] = {
      {"no uploaded file", false, "", "The request carries no file to paste."},
      {"an empty file", true, "", "JSON parsing failed at position 0: "},
      {"no JSON", true, "Filters: none", "JSON parsing failed at position 0: "},
      {"an array", true, "[]", "Expected JSON object."},
      {"a bad UID in a record", true, R"({"Sheet":{"Filters":[{"UID":"G0NE"}]}})", "Invalid UID."},
  };
  // Added once, before the loop: no case may change it, so it serves them all.
  AddEntry(Gone, {}, {9});
  for (const auto& row : cases) {
    bool released = false;
    std::unique_ptr<TStream> upload;
    if (row.withFile) upload = std::make_unique<ReleasedStream>(row.file, released);
    Updates = {};
    EXPECT_THAT(Failure({{"subtask", "Paste"}}, std::move(upload)), StartsWith(row.error)) << row.name;
    // Without a file no stream is made and the flag stays false, hence the comparison with
    // withFile.
    EXPECT_EQ(released, row.withFile) << row.name;
    EXPECT_THAT(Entries(), ElementsAre(Entry(Gone, fetControlMissing, "Kept", " 9"))) << row.name;
    EXPECT_TRUE(UpdateNames().empty()) << row.name;
  }
  bool released = false;
  Failure({{"subtask", "AddMap"}, {"UID", "x"}}, std::make_unique<ReleasedStream>("{}", released));
  EXPECT_TRUE(released) << "a failing request of another subtask releases the upload too";
}

// --- Translation ---

TEST_F(FavoritesMapping, TranslationFillsTheVariables) {
  EXPECT_EQ(App.Translate("Missing {{name}}", NoDependencyTracking, {{"name", "Gone"}}), "Missing Gone");
  // An application built on a null pointer, without the fixture's locale, must fill in the
  // variables just the same.
  TApplication alone(nullptr);
  EXPECT_EQ(alone.Translate("Missing {{name}}", NoDependencyTracking, {{"name", "Gone"}}), "Missing Gone");
}

// --- Built-in favourite rows ---

// A favourite of the current state stored for the session's user; its id.
class FavoriteRows : public FavoritesMapping {
 protected:
  // Captures the state as it is at the call, so a test sets its controls first. The commit closes
  // the connection before the favourite is read back.
  int32_t CreateFavorite() {
    const std::unique_ptr<TLUSnapShot> snapshot = App.Favorites.CaptureCurrentState();
    const int32_t id = App.Favorites.UpdateAddSnapshotOrGroupToDatabase(snapshot.get(), -1, "F", -1, false, -1);
    Commit();
    return id;
  }
  std::vector<std::string> Selected() const {
    return List->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking);
  }
  // Proves the selection empty before a restore, so that a later match can't come from values left
  // in the list.
  void ResetAndCheckCleared() {
    App.ResetAllControls(true);
    EXPECT_TRUE(Selected().empty());
  }
  void RestoreFromShareLink(const std::string& reply) {
    const std::string url = ParseJSONToStringMap(reply)["url"];
    // The hash is what follows the last '=', so a url ending in "=abc" gives "abc".
    const size_t at = url.rfind('=');
    // A failed ASSERT leaves only this helper, and the calling test goes on. Without it, npos + 1
    // would wrap to 0 and the whole url would be taken for the hash.
    ASSERT_NE(at, std::string::npos) << reply;
    const std::unique_ptr<TLUSnapShot> shared = App.Favorites.GetSnapshotFromHash(url.substr(at + 1));
    Commit();
    ASSERT_TRUE(shared) << url;
    shared->Restore(&App, rfmTestWithValueCheck);
  }
};

TEST_F(FavoriteRows, AProcessGraphsSlidersComeBackExactly) {
  // The cast is valid because the item handed over is itself a TDashboardItemProcessGraph.
  auto* graph = static_cast<TDashboardItemProcessGraph*>(Board->AddDashboardItem(
      std::make_unique<TDashboardItemProcessGraph>(Board, "view2", dtCenterPane, List->Table()->UID()),
      TUID::TreeRootId()));
  // A reference to the live settings: both the lambda and the restore change this object, and the
  // checks at the end read it.
  TProcessGraphEndUserSettings& state = graph->Settings->SliderState;
  // The two frequency percentages are -1 in both calls; the five parameters are what differs
  // between the saved and the later state.
  const auto set = [&](bool together, double duration, TEdgeMetric metric, double complexity, bool automatic) {
    state.ActivityFreqPercentage = -1;
    state.EdgeFreqPercentage = -1;
    state.AnimationsStartAtSameTime = together;
    state.AnimationDuration = duration;
    state.EdgeMetricType = metric;
    state.ComplexitySliderPercentage = complexity;
    state.ComplexitySliderAuto = automatic;
  };
  set(true, 50.0, emCaseFreq, 50.0, false);
  // Must lie between the two calls of set: it stores the first state, and the second then changes
  // each of the five values, so a restore that skips one is noticed.
  const int32_t id = CreateFavorite();
  set(false, 75.0, emAvgWT, -1.0, true);
  const std::unique_ptr<TLUSnapShot> favorite = App.Favorites.GetSnapshotFromId(id);
  ASSERT_TRUE(favorite);
  EXPECT_TRUE(favorite->Restore(&App, rfmRestoreWithValueCheck).empty());
  Commit();
  // The -1 has to be stored as a value of its own, since a stored entry without
  // ActivityFreqPercentage is read as 100.
  EXPECT_EQ(state.ActivityFreqPercentage, -1);
  EXPECT_EQ(state.EdgeFreqPercentage, -1);
  EXPECT_TRUE(state.AnimationsStartAtSameTime);
  EXPECT_EQ(state.AnimationDuration, 50.0);
  EXPECT_EQ(state.EdgeMetricType.ToInt(), 4);
  EXPECT_EQ(state.ComplexitySliderPercentage, 50.0);
  EXPECT_FALSE(state.ComplexitySliderAuto);
}

TEST_F(FavoriteRows, AShareLinkGivesTheFavoritesStateAfterAnUpdate) {
  List->SetSelectedValues({"Gent", "Luik", "Brugge"}, StandardFormatSettings);
  if (!List->Initialized()) List->Initialize();
  const int32_t id = CreateFavorite();
  // The link is made once, before the update, and the same reply is used again at the end. This
  // call takes a single item object, whereas the update below takes an array of them.
  const std::string reply = App.Favorites.GetShareableFavorite({{"item", R"({"nodeid":)" + std::to_string(id) + "}"}});
  Commit();
  ResetAndCheckCleared();
  RestoreFromShareLink(reply);
  EXPECT_THAT(Selected(), UnorderedElementsAre("Gent", "Luik", "Brugge"));

  // Overwrites the stored favourite with a selection that lacks "Luik", so the old state and the
  // new can be told apart.
  List->SetSelectedValues({"Gent", "Brugge"}, StandardFormatSettings);
  App.Favorites.HandleRequest({{"task", "update"}, {"items", R"([{"nodeid":)" + std::to_string(id) + "}]"}}, Updates);
  Commit();
  ResetAndCheckCleared();
  const std::unique_ptr<TLUSnapShot> updated = App.Favorites.GetSnapshotFromId(id);
  ASSERT_TRUE(updated);
  updated->Restore(&App, rfmRestoreWithValueCheck);
  Commit();
  EXPECT_THAT(Selected(), UnorderedElementsAre("Gent", "Brugge"));
  ResetAndCheckCleared();
  // The old link now gives the updated selection: it leads to the favourite as stored, not to a
  // copy made when the link was created.
  RestoreFromShareLink(reply);
  EXPECT_THAT(Selected(), UnorderedElementsAre("Gent", "Brugge"));
}

}  // namespace
