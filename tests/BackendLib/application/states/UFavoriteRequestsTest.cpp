/*
 * Sends the favourites store the requests a client would send and checks the replies, the error
 * texts and the rows that end up in the SQLite file. SetUp fills the favorites table, loads it
 * into the application and copies the file, so that BackToStart can restore it between cases.
 * Request commits and Failure rolls back, standing in for the dispatcher. Rows, Children, Field
 * and HomeOf read the file through the sqlite3 tool, so a test that writes through the store
 * directly calls Commit before it looks. Several refusals answer just as a success does, which is
 * why tests compare the table before and after.
 */
#include "application/document/UApplication.h"
#include "controls/UFilterListBox.h"
#include "controls/USnapshotFilter.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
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
#include "log/ULogging.h"
#include "model/UFavoritesList.h"
#include "service/URequestUpdate.h"
#include "storage/UGroupedList.h"
#include "tableitems/system/UTableItemLocale.h"
#include "views/ULUSnapShot.h"

#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::ElementsAre;
using testing::HasSubstr;

// Two organisations with three users on one authentication database in a folder of its own: Ann (1) and
// Bob (2) of organisation 1, Cid (3) of organisation 2; all may open "sales", Ann also "hr".
struct FavoriteDatabase : lu_test::AuthenticatedCore {
  // The ids are fixed because tests use them directly. Rows of project_user_access carry the home
  // favourite: row 1 is Ann in "sales", 2 is Bob in "sales", 3 is Cid in "sales" and 4 is Ann in
  // "hr".
  FavoriteDatabase()
      : AuthenticatedCore(
            "insert into organization (id, code, name, dataCheck) values (1, 'org', 'Org', 'o');"
            "insert into organization (id, code, name, dataCheck) values (2, 'org2', 'Org 2', 'o');"
            "insert into user (id, organizationID, login, name) values (1, 1, 'ann', 'Ann');"
            "insert into user (id, organizationID, login, name) values (2, 1, 'bob', 'Bob');"
            "insert into user (id, organizationID, login, name) values (3, 2, 'cid', 'Cid');"
            "insert into project (id, name, code, config, ordering) values (1, 'Sales', 'sales', 'sales.lup', 1);"
            "insert into project (id, name, code, config, ordering) values (2, 'People', 'hr', 'hr.lup', 2);"
            "insert into project_user_access (id, projectID, userID, hasAccess) values (1, 1, 1, 1);"
            "insert into project_user_access (id, projectID, userID, hasAccess) values (2, 1, 2, 1);"
            "insert into project_user_access (id, projectID, userID, hasAccess) values (3, 1, 3, 1);"
            "insert into project_user_access (id, projectID, userID, hasAccess) values (4, 2, 1, 1)") {}
};

// The application "sales" opened by Ann, who may publish favourites: a table of cities with a list box on
// the right of the dashboard "Board" (active), beside the dashboard "Other". The table favorites holds:
//   1 Reports (Ann's group)            4 Stock (Ann, top level, 2)      7 Elsewhere (Ann, application hr)
//     2 Sales (Ann, private, 1)        8 Damaged (Ann, public, top level, 3; a payload nobody can read)
//     3 Costs (Ann, public, 2)
//     5 Nested (Ann's group, 3)
//       9 Deep (Ann's group, 1)
//     6 Shared (Bob, public, 4)
//  10 Hidden (Bob, private, top level, 1)
class FavoriteRequests : protected FavoriteDatabase, public lu_test::TableSetFixture {
 protected:
  // Base classes are constructed in the order they are listed, so FavoriteDatabase has made Core
  // before TableSetFixture receives it. Swapping the two bases would pass on a Core that does not
  // exist yet.
  FavoriteRequests() : TableSetFixture(Core.get()) {}

  // These ids equal the ones in the table above, and new rows continue after Hidden: the first row
  // a test adds gets 11, which many expectations rely on.
  static constexpr int32_t Reports = 1, Sales = 2, Costs = 3, Stock = 4, Nested = 5, Shared = 6, Elsewhere = 7,
                           Damaged = 8, Deep = 9, Hidden = 10;
  // Not a favourite payload: a container nobody can read, with the zero bytes a blob may hold.
  inline static const std::string DamagedPayload = std::string("\x00\x01not a container\x00", 18);

  // The steps depend on each other: the session and application code come before LoadFavorites,
  // the dashboards before the payloads that name them, and the rows before the load and the file
  // copy.
  void SetUp() override {
    TableSetFixture::SetUp();
    Core->UserSession.UserId = "1";
    Core->UserSession.OrganizationId = "1";
    Core->UserSession.MayPublishFavorites = true;
    App.ApplicationCode = "sales";
    // Capturing translates display names into the application's language.
    App.GetTableItemLocale(NoDependencyTracking)->SetLocale("en");
    // The list box needs a real attribute with values, since one test selects "Luik" and expects
    // to find it in a stored favourite.
    TTable* cities = AddTestTable("Cities", TUID::CreateUnique(), 3);
    TTableItem* city = lu_test::AddPlainAttribute(cities, "City", adtString, {"Gent", "Luik", "Brugge"});
    List = lu_test::AddControlOn<TFilterListBox>(*cities, "List", city);
    TNavInfo& navigation = App.NavInfo();
    Board = navigation.AddDashboard("Board", "", TUID::TreeRootId(), TUID());
    Other = navigation.AddDashboard("Other", "", TUID::TreeRootId(), TUID());
    // Placing the list box on Board makes it a filter of that dashboard. Other gets none, so the
    // two can be told apart in captured states.
    Board->FiltersRight.FiltersList.push_back({{List->UID(), List->Name()}});
    // Capturing takes the active dashboard, so new favourites refer to Board until a test
    // activates Other.
    navigation.FDashboards.SetActiveDashboard(Board);

    // The visibility is held twice, in the payload's Scope and in the isPublic column. The rows
    // below keep the two in step: Costs and Shared get the public payload, the private favourites
    // the other one.
    const std::string onBoard = Payload(Board->UID(), svPrivate);
    const std::string publicOnBoard = Payload(Board->UID(), svPublic);
    // Groups carry an empty payload, so their lines from Rows end in a length of 0.
    AddRow(Reports, "1", "sales", "Reports", -1, 1, false, true, "");
    AddRow(Sales, "1", "sales", "Sales", Reports, 1, false, false, onBoard);
    AddRow(Costs, "1", "sales", "Costs", Reports, 2, true, false, publicOnBoard);
    AddRow(Stock, "1", "sales", "Stock", -1, 2, false, false, onBoard);
    AddRow(Nested, "1", "sales", "Nested", Reports, 3, false, true, "");
    AddRow(Shared, "2", "sales", "Shared", Reports, 4, true, false, publicOnBoard);
    AddRow(Elsewhere, "1", "hr", "Elsewhere", -1, 3, false, false, onBoard);
    AddRow(Damaged, "1", "sales", "Damaged", -1, 3, true, false, DamagedPayload);
    AddRow(Deep, "1", "sales", "Deep", Nested, 1, false, true, "");
    AddRow(Hidden, "2", "sales", "Hidden", -1, 1, false, false, onBoard);
    // The rows were inserted by plain SQL, past the store, so its tree in memory knows them only
    // after this load.
    App.Favorites.LoadFavorites();
    Commit();
    // Copied after Commit has closed the connection, so the copy holds the finished rows and no
    // half-written state.
    std::filesystem::copy_file(DatabasePath(), DatabasePath() + ".start",
                               std::filesystem::copy_options::overwrite_existing);
    // Drops what the setup logged, so that a test looking at the log later finds only messages it
    // caused itself.
    TakeCollectedLogMessages();
  }
  // The table as the fixture made it, for the next row of a table of cases.
  void BackToStart() {
    // Closes a connection that is still open before the file beneath it is replaced.
    Commit();
    std::filesystem::copy_file(DatabasePath() + ".start", DatabasePath(),
                               std::filesystem::copy_options::overwrite_existing);
    // Replacing the file does not touch the tree in memory, so it is read again. The Commit after
    // it closes the connection the load may have left open.
    App.Favorites.LoadFavorites();
    Commit();
  }

  // The stored form of a favourite of the dashboard with the visibility.
  std::string Payload(const TUID& dashboard, TSnapshotVisibility scope) const {
    // Only the dashboard and the visibility are filled in, so such a favourite holds no filters.
    TLUSnapShot snapshot;
    snapshot.DashboardRef.UID = dashboard;
    snapshot.Scope = scope;
    return App.Favorites.EncodeFavoritePayload(snapshot);
  }
  // Writes directly to the table, without the store's checks on rights, owner or ordering. That is
  // how rows of Bob, of "hr" and with a broken payload can be made while Ann is logged in.
  void AddRow(int32_t id, const std::string& user, const std::string& project, const std::string& name,
              int32_t parent, double ordering, bool isPublic, bool isGroup, const std::string& data) {
    // The question marks are filled by position, so the values must be added in the order of the
    // column list: id, projectCode, userID, isPublic, isGroup, parentID, name, ordering, data.
    SqlParams row;
    for (const std::string& text : {std::to_string(id), project, user})
      row.AddAnonymous(text);
    row.AddAnonymous(isPublic);
    row.AddAnonymous(isGroup);
    row.AddAnonymous(std::to_string(parent));
    row.AddAnonymous(name);
    row.AddAnonymous(std::to_string(ordering));
    row.AddAnonymous(data);
    Core->AuthenticationDatabase.KeepOpen("fixture")
        .Query("insert into favorites (id, projectCode, userID, isPublic, isGroup, parentID, name, ordering, data) "
               "values (?, ?, ?, ?, ?, ?, ?, ?, ?)",
               row);
  }
  // What the dispatcher does after a request that succeeded.
  void Commit() {
    // Some requests never open the database, hence the check before closing.
    if (Core->AuthenticationDatabase.isActive()) Core->AuthenticationDatabase.CloseKeptOpen();
  }
  // A request of the favourites store, committed like a successful one.
  std::string Request(const TRequestParameters& params) {
    // Updates is passed along and keeps what earlier requests put in. A test that checks one
    // request on its own has to empty it first.
    std::string reply = App.Favorites.HandleRequest(params, Updates);
    Commit();
    return reply;
  }
  // The text of the error a request fails with, its statements rolled back as the dispatcher does.
  std::string Failure(const TRequestParameters& params) {
    // The text is taken before the rollback, so a comparison of Rows afterwards shows what remains
    // once the failed request's statements are undone.
    std::string text = lu_test::ErrorText<std::exception>([&] { App.Favorites.HandleRequest(params, Updates); });
    if (Core->AuthenticationDatabase.isActive()) Core->AuthenticationDatabase.RollbackKeptOpen();
    return text;
  }
  // The lines of the tool's output, without their line ends.
  static std::vector<std::string> Lines(const std::string& text) {
    // "a\nb\n" gives {"a", "b"}: the line end at the close adds no empty line, and an empty text
    // gives an empty vector.
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find('\n', at);
      // Without a further line end, end is npos and the length becomes huge; substr cuts it at the
      // end of the text, so the last line is still taken whole.
      lines.push_back(text.substr(at, end - at));
      at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
  }
  // The rows as the sqlite3 tool reads them from the file: id, owner, application, isPublic, isGroup,
  // parentID, name, ordering and the payload's length.
  std::vector<std::string> Rows(const std::string& where = "1") const {
    // A separate process reads the file, so uncommitted changes do not show here. Ordering by id
    // makes two results comparable with ==. The default condition "1" is true for each row.
    return Lines(lu_test::Sqlite3(
        DatabasePath(), "select id, userID, projectCode, isPublic, isGroup, parentID, name, ordering, length(data) "
                        "from favorites where " + where + " order by id;"));
  }
  // "id|parentID|ordering" of the rows below the parent, in their order.
  std::vector<std::string> Children(int32_t parent) const {
    // Rows of other users and applications are included, as moves shift those too. The id settles
    // equal orderings: 11 with ordering 1.0 is listed after 2 with 1.0.
    return Lines(lu_test::Sqlite3(DatabasePath(), "select id, parentID, ordering from favorites where "
                                                  "parentID = " + std::to_string(parent) + " order by ordering, id;"));
  }
  // The column may be any SQL expression, which lets a test compare several values at once by
  // joining them with '|'. A missing row gives an empty text.
  std::string Field(int32_t id, const std::string& column) const {
    std::string text =
        lu_test::Sqlite3(DatabasePath(), "select " + column + " from favorites where id = " + std::to_string(id) + ";");
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  std::string HomeOf(const std::string& accessRow) const {
    // The tool prints a null as an empty text, so coalesce turns it into "none" to make an unset
    // home visible.
    std::string text = lu_test::Sqlite3(
        DatabasePath(), "select coalesce(homeFavoriteID, 'none') from project_user_access where id = " + accessRow + ";");
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  // Changes the file behind the store's back, so a test calls LoadFavorites afterwards to let the
  // store see the new home.
  void SetHomeOf(const std::string& accessRow, int32_t id) const {
    lu_test::Sqlite3(DatabasePath(), "update project_user_access set homeFavoriteID = " + std::to_string(id) +
                                         " where id = " + accessRow + ";");
  }
  // Builds the JSON of a tree node as a client sends it. What it claims need not match the table:
  // a test may pass another parent or name on purpose. Type and name are inserted unescaped, so
  // they must hold no quotes or backslashes.
  static std::string Item(int32_t id, int32_t parent = -1, const std::string& type = "favorite",
                          const std::string& name = "") {
    return R"({"nodeid":)" + std::to_string(id) + R"(,"parentid":)" + std::to_string(parent) + R"(,"type":")" + type +
           R"(","name":")" + name + R"("})";
  }
  static std::string Member(const std::string& json, const char* name) {
    // Gives the member as JSON text, so a string keeps its quotes and an object can be sent back
    // as a request parameter. "<missing>" is not valid JSON and so cannot be mistaken for a real
    // member.
    rapidjson::Document document;
    document.Parse(json.c_str(), json.size());
    if (document.HasParseError() || !document.IsObject() || !document.HasMember(name)) return "<missing>";
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document[name].Accept(writer);
    return buffer.GetString();
  }

  // Set in SetUp and only pointed to here; the fixture does not delete them.
  TFilterListBox* List = nullptr;
  TDashboard* Board = nullptr;
  TDashboard* Other = nullptr;
  // Collects what the requests of one test ask for. Each test runs on a new fixture object, so it
  // starts empty.
  TRequestUpdateSet Updates;
};

TEST_F(FavoriteRequests, OnlyTheListLeavesTheUpdatesAlone) {
  // Commit follows each request, also one that only reads, so no connection stays open between the
  // steps.
  const std::string tree = Request({{"task", "getAllList"}});
  EXPECT_EQ(tree, App.Favorites.GetAllListJson());
  EXPECT_TRUE(Updates.Empty());
  EXPECT_EQ(Request({{"task", "newGroup"}, {"parent", "1"}}), R"({"parentid":1,"nodeid":-1})");
  EXPECT_EQ(Updates, TRequestUpdateSet{ruRerender});
  // The set adds up over requests, so without emptying it the next check would pass on the entry
  // left by newGroup.
  Updates = {};
  EXPECT_THAT(Failure({{"task", "delete"}, {"items", "["}}), HasSubstr("JSON parsing failed"));
  EXPECT_EQ(Updates, TRequestUpdateSet{ruRerender}) << "asked for before the items are read";
  // Also before the task is looked at: an unknown one asks for it, and its selection is read first.
  Updates = {};
  EXPECT_EQ(Failure({{"type", "groupedstore"}, {"FavType", "nope"}}), "Invalid url parameters: groupedstore: nope");
  EXPECT_EQ(Updates, TRequestUpdateSet{ruRerender});
  EXPECT_THAT(Failure({{"type", "groupedstore"}, {"FavType", "nope"}, {"items", "["}}), HasSubstr("JSON parsing failed"));
}

TEST_F(FavoriteRequests, NewGroupsAreTheClientsUntilItStoresThem) {
  const std::vector<std::string> before = Rows();
  // The node id -1 marks a group that is not stored: only the parent is echoed. A parent that is
  // no number becomes -1, the top level.
  EXPECT_EQ(Request({{"task", "newGroup"}, {"parent", "5"}}), R"({"parentid":5,"nodeid":-1})");
  EXPECT_EQ(Request({{"task", "newGroup"}, {"parent", "five"}}), R"({"parentid":-1,"nodeid":-1})");
  EXPECT_EQ(Rows(), before);
  // Stored at the end of its parent; a parent without children starts at 1.
  EXPECT_EQ(Request({{"task", ""}, {"FavType", "updateFavoritesGroup"},
                     {"data", R"({"Name":"Plans","parentid":1,"nodeid":-1})"}}),
            R"({"success":true})");
  EXPECT_EQ(Request({{"task", ""}, {"FavType", "updateFavoritesGroup"},
                     {"data", R"({"Name":"Empty","parentid":9,"nodeid":-1})"}}),
            R"({"success":true})");
  // The highest ordering in Reports is 4, held by Shared, so Plans gets 5. Deep had no children,
  // so Empty gets 1. Both payloads have length 0.
  EXPECT_THAT(Rows("id > 10"), ElementsAre("11|1|sales|0|1|1|Plans|5.0|0", "12|1|sales|0|1|9|Empty|1.0|0"));
  // An existing group of the user takes the new name and parent.
  Request({{"task", ""}, {"FavType", "updateFavoritesGroup"}, {"data", R"({"Name":"Moved","parentid":-1,"nodeid":9})"}});
  // The ordering stays 1.0 although the top level already reaches 3: changing a group does not
  // append it to its new parent.
  EXPECT_EQ(Field(Deep, "name || '|' || parentID || '|' || ordering"), "Moved|-1|1.0");
}

TEST_F(FavoriteRequests, AppendingTakesTheHighestOrderingOfTheParentOverEveryApplicationAndOwner) {
  // In the calls below the first -1 asks for a new row and the last -1 asks for a place at the
  // end. Any other id changes that row, as the calls for Costs in the next test show.
  const std::unique_ptr<TLUSnapShot> state = App.Favorites.CaptureCurrentState();
  // Top level: Damaged and Elsewhere (of hr) hold 3.
  EXPECT_EQ(App.Favorites.UpdateAddSnapshotOrGroupToDatabase(state.get(), -1, "Top", -1, false, -1), 11);
  // In Reports Shared (Bob's) holds 4.
  EXPECT_EQ(App.Favorites.UpdateAddSnapshotOrGroupToDatabase(state.get(), -1, "In", Reports, false, -1), 12);
  // A given ordering is stored as it is, with no search for the highest. 0.5 has an exact binary
  // form, so the float reads back as 0.5.
  EXPECT_EQ(App.Favorites.UpdateAddSnapshotOrGroupToDatabase(state.get(), -1, "Given", Reports, false, 0.5f), 13);
  Commit();
  // The lines are matched only up to the payload's length, which depends on the captured state.
  EXPECT_THAT(Rows("id > 10"),
              ElementsAre(testing::StartsWith("11|1|sales|0|0|-1|Top|4.0|"), testing::StartsWith("12|1|sales|0|0|1|In|5.0|"),
                          testing::StartsWith("13|1|sales|0|0|1|Given|0.5|")));
}

TEST_F(FavoriteRequests, APublicFavoriteOfAUserWhoMayNotPublishIsStoredPrivate) {
  // A favourite becomes public when its own scope is public and the user is an administrator or
  // may publish. The last row has both rights and still gives 0, since rights alone do not publish
  // a private favourite.
  const struct {
    const char* name;
    bool admin;
    bool mayPublish;
    TSnapshotVisibility scope;
    const char* isPublic;
  } rows[] = {
      {"a publisher's public favourite", false, true, svPublic, "1"},
      {"an administrator's public favourite", true, false, svPublic, "1"},
      {"a public favourite of a user without either right", false, false, svPublic, "0"},
      {"a publisher's private favourite", true, true, svPrivate, "0"},
  };
  for (const auto& row : rows) {
    Core->UserSession.IsAdmin = row.admin;
    Core->UserSession.MayPublishFavorites = row.mayPublish;
    TLUSnapShot snapshot;
    snapshot.DashboardRef.UID = Board->UID();
    snapshot.Scope = row.scope;
    // The case's text doubles as the favourite's name. The cases run on one database without a
    // reset, so the id must come from the return value.
    const int32_t id = App.Favorites.UpdateAddSnapshotOrGroupToDatabase(&snapshot, -1, row.name, -1, false, -1);
    Commit();
    EXPECT_EQ(Field(id, "isPublic"), row.isPublic) << row.name;
    // The same holds for an existing row.
    App.Favorites.UpdateAddSnapshotOrGroupToDatabase(&snapshot, Costs, "Costs", Reports, false, -1);
    Commit();
    EXPECT_EQ(Field(Costs, "isPublic"), row.isPublic) << row.name;
  }
}

TEST_F(FavoriteRequests, ANewRowNeedsTheSessionsUserInTheUserTable) {
  // No user has this id. The name and parent in the request are valid, so only the lookup of the
  // user can stop it.
  Core->UserSession.UserId = "99";
  const std::vector<std::string> before = Rows();
  EXPECT_EQ(Failure({{"task", ""}, {"FavType", "updateFavoritesGroup"},
                     {"data", R"({"Name":"Plans","parentid":-1,"nodeid":-1})"}}),
            "User not found.");
  EXPECT_EQ(Rows(), before);
}

TEST_F(FavoriteRequests, MovesShiftTheSiblingsOfEveryOwner) {
  // Before Costs (2), Stock takes 2 and the siblings from there on move up by one: Costs 3, Nested
  // 4, Bob's Shared 5. After Sales (1) gives the same. Dropped on the group Nested, Stock keeps
  // its own 2 beside Deep's 1. Nested placed after Stock (2) takes 3, which pushes Elsewhere of
  // "hr" and Damaged from 3 to 4.
  const struct {
    const char* name;
    const char* task;
    std::string source;
    std::string target;
    int32_t parent;
    std::vector<std::string> children;
  } rows[] = {
      {"before a favourite", "DragBefore", Item(Stock), Item(Costs, Reports),
       Reports, {"2|1|1.0", "4|1|2.0", "3|1|3.0", "5|1|4.0", "6|1|5.0"}},
      {"after a favourite", "DragAfter", Item(Stock), Item(Sales, Reports),
       Reports, {"2|1|1.0", "4|1|2.0", "3|1|3.0", "5|1|4.0", "6|1|5.0"}},
      {"over a favourite, which takes nothing: before it", "DragOver", Item(Stock), Item(Costs, Reports),
       Reports, {"2|1|1.0", "4|1|2.0", "3|1|3.0", "5|1|4.0", "6|1|5.0"}},
      {"over a group, keeping the ordering", "DragOver", Item(Stock), Item(Nested, Reports, "group"),
       Nested, {"9|5|1.0", "4|5|2.0"}},
      {"a group after a top-level favourite", "DragAfter", Item(Nested, Reports, "group"), Item(Stock),
       -1, {"1|-1|1.0", "10|-1|1.0", "4|-1|2.0", "5|-1|3.0", "7|-1|4.0", "8|-1|4.0"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The reply is "[]" for a refused move as well, so only the rows below prove that the move
    // took place.
    EXPECT_EQ(Request({{"task", row.task}, {"sourceObj", row.source}, {"targetObj", row.target}}), "[]");
    EXPECT_EQ(Children(row.parent), row.children);
    // Each case counts on the starting orderings, and the move just made has shifted them.
    BackToStart();
  }
}

TEST_F(FavoriteRequests, MovesTheUserMayNotMakeChangeNothing) {
  const struct {
    const char* name;
    const char* task;
    std::string source;
    std::string target;
  } rows[] = {
      {"onto itself", "DragOver", Item(Nested, Reports, "group"), Item(Nested, Reports, "group")},
      {"a group onto its direct child", "DragOver", Item(Reports, -1, "group"), Item(Nested, Reports, "group")},
      {"a group before its direct child", "DragBefore", Item(Reports, -1, "group"), Item(Sales, Reports)},
      // The groups would leave the root in a cycle and take their favourites out of every tree.
      {"a group onto a deeper descendant", "DragOver", Item(Reports, -1, "group"), Item(Deep, Nested, "group")},
      {"a group after a deeper descendant", "DragAfter", Item(Reports, -1, "group"), Item(Deep, Nested, "group")},
      {"another user's favourite", "DragOver", Item(Shared, Reports), Item(Nested, Reports, "group")},
      {"onto another user's favourite", "DragBefore", Item(Stock), Item(Shared, Reports)},
      {"onto a favourite of another application", "DragBefore", Item(Stock), Item(Elsewhere)},
      {"onto the root", "DragOver", Item(Stock), Item(-1, -2, "root")},
  };
  // Taken once for the whole loop: no case may change a row, so nothing has to be restored in
  // between and a change by one case would show up in those after it.
  const std::vector<std::string> before = Rows();
  for (const auto& row : rows) {
    EXPECT_EQ(Request({{"task", row.task}, {"sourceObj", row.source}, {"targetObj", row.target}}), "[]") << row.name;
    EXPECT_EQ(Rows(), before) << row.name;
  }
  // A refusal is not visible in the reply; for a favourite of another user it is found in the log.
  EXPECT_THAT(TakeCollectedLogMessages(), testing::Contains(HasSubstr("This favorite does not belong to you.")));
}

TEST_F(FavoriteRequests, RenamingChangesOnlyTheUsersOwnRows) {
  // The item names the row by its id and the new name comes separately. Parent and visibility stay
  // as stored.
  EXPECT_EQ(Request({{"task", "rename"}, {"item", Item(Sales, Reports)}, {"newname", "Revenue"}}),
            R"({"success":true})");
  EXPECT_EQ(Field(Sales, "name || '|' || parentID || '|' || isPublic"), "Revenue|1|0");
  EXPECT_EQ(Request({{"task", "rename"}, {"item", Item(Nested, Reports, "group")}, {"newname", "Inner"}}),
            R"({"success":true})");
  EXPECT_EQ(Field(Nested, "name"), "Inner");
  // The two requests below target Bob's favourite and Ann's own in "hr". Both report success, so
  // the unchanged rows are the actual check.
  const std::vector<std::string> before = Rows();
  EXPECT_EQ(Request({{"task", "rename"}, {"item", Item(Shared, Reports)}, {"newname", "Mine"}}),
            R"({"success":true})");
  EXPECT_EQ(Request({{"task", "rename"}, {"item", Item(Elsewhere)}, {"newname", "Mine"}}), R"({"success":true})");
  EXPECT_EQ(Rows(), before);
}

// A payload the program cannot read may come from a newer version: renaming and moving it keep it as it
// is, and keep it public; re-capturing it would need its visibility and is refused.
TEST_F(FavoriteRequests, AnUnreadablePayloadSurvivesRenamesAndMoves) {
  // Read as hex because the payload holds zero bytes, at which text output could stop.
  const std::string payload = Field(Damaged, "hex(data)");
  // 18 bytes make 36 digits, starting and ending with 00. This shows that the fixture stored the
  // payload whole; the later comparisons mean nothing otherwise.
  ASSERT_EQ(payload, "00016E6F74206120636F6E7461696E657200");
  EXPECT_EQ(Request({{"task", "rename"}, {"item", Item(Damaged)}, {"newname", "Renamed"}}), R"({"success":true})");
  EXPECT_EQ(Field(Damaged, "name || '|' || isPublic || '|' || hex(data)"), "Renamed|1|" + payload);
  EXPECT_EQ(Request({{"task", "DragBefore"}, {"sourceObj", Item(Damaged, -1, "favorite", "Renamed")},
                     {"targetObj", Item(Costs, Reports)}}),
            "[]");
  // Costs held 2, so the row dropped before it takes 2 and Reports as its parent. The next move,
  // onto the group Nested, changes the parent to 5 and keeps the 2.
  EXPECT_EQ(Field(Damaged, "name || '|' || parentID || '|' || ordering || '|' || isPublic || '|' || hex(data)"),
            "Renamed|1|2.0|1|" + payload);
  EXPECT_EQ(Request({{"task", "DragOver"}, {"sourceObj", Item(Damaged, Reports, "favorite", "Renamed")},
                     {"targetObj", Item(Nested, Reports, "group")}}),
            "[]");
  EXPECT_EQ(Field(Damaged, "parentID || '|' || ordering || '|' || isPublic || '|' || hex(data)"),
            "5|2.0|1|" + payload);

  // The two refusals differ: the favourite fails because of its unreadable state, the group
  // because it is a group.
  const std::vector<std::string> before = Rows();
  EXPECT_EQ(Failure({{"task", "update"}, {"items", "[" + Item(Damaged, Nested, "favorite", "Renamed") + "]"}}),
            "Unable to update the favorite: its stored state cannot be read.");
  EXPECT_EQ(Failure({{"task", "update"}, {"items", "[" + Item(Nested, Reports, "group", "Nested") + "]"}}),
            "Unable to update a group of favorites.");
  EXPECT_EQ(Rows(), before);
  EXPECT_EQ(Field(Damaged, "hex(data)"), payload);
}

TEST_F(FavoriteRequests, UpdateReplacesTheStateAndKeepsTheVisibilityAndTheHome) {
  // Costs is made the home so that a replacement which deletes and inserts the row, or clears the
  // home, would be noticed.
  SetHomeOf("1", Costs);
  App.Favorites.LoadFavorites();
  Commit();
  // The stored payload refers to Board, so finding Other in it afterwards proves that the current
  // state was captured again.
  App.NavInfo().FDashboards.SetActiveDashboard(Other);
  EXPECT_EQ(Request({{"task", "update"}, {"items", "[" + Item(Costs, Nested, "favorite", "Costs now") + "]"}}), "[]");
  // Name and parent come from the item sent, which says Nested (5) while the row was in Reports.
  // Ordering and visibility come from the stored row.
  EXPECT_EQ(Field(Costs, "name || '|' || parentID || '|' || isPublic || '|' || ordering"), "Costs now|5|1|2.0");
  EXPECT_EQ(HomeOf("1"), "3");
  // Reading a snapshot uses the kept-open connection too, so Commit closes it before the sqlite3
  // tool is used again.
  const std::unique_ptr<TLUSnapShot> stored = App.Favorites.GetSnapshotFromId(Costs);
  Commit();
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->DashboardRef.UID, Other->UID());
  EXPECT_EQ(stored->Scope, svPublic);

  // A private one stays private.
  Request({{"task", "update"}, {"items", "[" + Item(Sales, Reports, "favorite", "Sales") + "]"}});
  EXPECT_EQ(Field(Sales, "isPublic"), "0");
  const std::vector<std::string> before = Rows();
  EXPECT_EQ(Request({{"task", "update"}, {"items", "[" + Item(Shared, Reports, "favorite", "Shared") + "]"}}), "[]")
      << "another user's favourite is left alone";
  EXPECT_EQ(Rows(), before);
  EXPECT_EQ(Failure({{"task", "update"}, {"items", "[" + Item(Sales) + "," + Item(Stock) + "]"}}),
            "Unable to update multiple favorites at the same time");
  // An empty list gets the same message as two items: exactly one is accepted.
  EXPECT_EQ(Failure({{"task", "update"}, {"items", "[]"}}), "Unable to update multiple favorites at the same time");
}

TEST_F(FavoriteRequests, DuplicatesSitBesideTheirOriginal) {
  EXPECT_EQ(Request({{"task", "duplicate"}, {"items", "[" + Item(Sales, Reports, "favorite", "Sales") + "]"}}), "[]");
  EXPECT_EQ(Request({{"task", "duplicate"}, {"items", "[" + Item(Sales, Reports, "favorite", "Sales") + "]"}}), "[]");
  // Each copy takes the original's ordering after its greater siblings moved up.
  EXPECT_THAT(Rows("id > 10"), ElementsAre(testing::StartsWith("11|1|sales|0|0|1|Sales - Copy|1.0|"),
                                           testing::StartsWith("12|1|sales|0|0|1|Sales - Copy (2)|1.0|")));
  // The first copy moves Costs, Nested and Shared from 2, 3, 4 to 3, 4, 5 and the second to 4, 5,
  // 6. Sales and its copies share ordering 1, where the id decides.
  EXPECT_EQ(Children(Reports), (std::vector<std::string>{"2|1|1.0", "11|1|1.0", "12|1|1.0", "3|1|4.0", "5|1|5.0",
                                                         "6|1|6.0"}));
  // A name that already ends in the suffix gets another one; counting starts only when the result
  // is taken, so "Sales", with two copies present, gives (3).
  EXPECT_EQ(App.Favorites.DuplicateName("Sales - Copy"), "Sales - Copy - Copy");
  EXPECT_EQ(App.Favorites.DuplicateName("Sales"), "Sales - Copy (3)");

  BackToStart();
  // Another user's public favourite becomes the user's own; a group is copied empty; an unreadable
  // favourite and an item outside the user's tree are skipped.
  Request({{"task", "duplicate"},
           {"items", "[" + Item(Shared, Reports, "favorite", "Shared") + "," + Item(Deep, Nested, "group", "Deep") +
                         "," + Item(Damaged, -1, "favorite", "Damaged") + "," + Item(Elsewhere, -1, "favorite", "E") +
                         "," + Item(Hidden, -1, "favorite", "Hidden") + "]"}});
  // The copy of Shared belongs to user 1 and stays public, as Ann may publish. It keeps Shared's
  // ordering 4, as Deep's copy keeps 1. The absence of a third row shows that the other three
  // items were skipped.
  EXPECT_THAT(Rows("id > 10"), ElementsAre(testing::StartsWith("11|1|sales|1|0|1|Shared - Copy|4.0|"),
                                           "12|1|sales|0|1|5|Deep - Copy|1.0|0"));
}

TEST_F(FavoriteRequests, DeletingAGroupLeavesAnotherUsersFavoriteAndClearsEveryHome) {
  // Ann's home lies in the group that will be deleted and so does Bob's, which tests that homes
  // are cleared for users other than the one who deletes.
  SetHomeOf("1", Sales);
  SetHomeOf("2", Costs);
  App.Favorites.LoadFavorites();
  Commit();
  EXPECT_EQ(Request({{"task", "delete"}, {"items", "[" + Item(Reports, -1, "group") + "]"}}), "[]");
  // Rows 1, 2, 3, 5 and 9 are gone, the last two being nested groups. Shared keeps parentID 1
  // although that group no longer exists.
  EXPECT_THAT(Rows(), ElementsAre(testing::StartsWith("4|"), testing::StartsWith("6|2|sales|1|0|1|Shared|"),
                                  testing::StartsWith("7|"), testing::StartsWith("8|"), testing::StartsWith("10|")));
  EXPECT_EQ(HomeOf("1"), "none");
  EXPECT_EQ(HomeOf("2"), "none");
  // The store's own copy of the home must be cleared along with the table.
  EXPECT_EQ(App.Favorites.HomeFavoriteID(), -1);
  const std::vector<std::string> before = Rows();
  EXPECT_EQ(Request({{"task", "delete"}, {"items", "[" + Item(Shared) + "," + Item(Elsewhere) + "]"}}), "[]");
  EXPECT_EQ(Rows(), before);
}

TEST_F(FavoriteRequests, TheHomeFavoriteIsOneTheUserMaySee) {
  EXPECT_EQ(Request({{"task", "SetHome"}, {"item", Item(Costs, Reports)}}), "[]");
  EXPECT_EQ(HomeOf("1"), "3");
  EXPECT_EQ(App.Favorites.HomeFavoriteID(), Costs);
  // Bob's public favourite may be Ann's home, Bob's private one may not.
  EXPECT_EQ(Request({{"task", "SetHome"}, {"item", Item(Shared, Reports)}}), "[]");
  EXPECT_EQ(HomeOf("1"), "6");
  EXPECT_EQ(Failure({{"task", "SetHome"}, {"item", Item(Hidden)}}), "Unable to set home favorite.");
  EXPECT_EQ(Failure({{"task", "SetHome"}, {"item", Item(Elsewhere)}}), "Unable to set home favorite.");
  // The two refused requests leave the earlier home in place instead of clearing it.
  EXPECT_EQ(HomeOf("1"), "6");
  EXPECT_EQ(Request({{"task", "RemoveHome"}, {"item", Item(Shared, Reports)}}), "[]");
  EXPECT_EQ(HomeOf("1"), "none");
}

TEST_F(FavoriteRequests, BadInputWritesNothing) {
  // This and the snapshot are valid, so that each editor case below breaks a single parameter and
  // its error can come only from there.
  const std::string extra = R"({"Filters":[]})";
  const std::string snapshot = Member(App.Favorites.NewFavoriteData(), "Data");
  const struct {
    const char* name;
    TRequestParameters params;
    // Compared as a whole. Positions count from 0, and a text that ends too early reports its
    // length: "[{" gives 2 and the ten characters of {"nodeid": give 10.
    std::string error;
  } rows[] = {
      {"items", {{"task", "delete"}, {"items", "[{"}}, "JSON parsing failed at position 2: Missing a name for object member."},
      {"items that are no array", {{"task", "delete"}, {"items", "{}"}}, "Expected JSON array."},
      {"an item", {{"task", "rename"}, {"item", "nodeid"}, {"newname", "x"}},
       "JSON parsing failed at position 1: Invalid value."},
      // An empty text is an item that names no favourite.
      {"no item to make the home", {{"task", "SetHome"}}, "Unable to set home favorite."},
      {"a dragged item", {{"task", "DragOver"}, {"sourceObj", "[]"}, {"targetObj", Item(Nested, 1, "group")}},
       "Expected JSON object."},
      {"a target", {{"task", "DragBefore"}, {"sourceObj", Item(Stock)}, {"targetObj", R"({"nodeid":})"}},
       "JSON parsing failed at position 10: Invalid value."},
      {"a snapshot", {{"task", ""}, {"FavType", "updateFavorite"}, {"SnapshotJson", "{"}, {"ItemJson", Item(-1)},
                      {"ExtraData", extra}}, "JSON parsing failed at position 1: Missing a name for object member."},
      {"an item of the editor", {{"task", ""}, {"FavType", "updateFavorite"}, {"SnapshotJson", snapshot},
                                 {"ItemJson", "[]"}, {"ExtraData", extra}}, "Expected JSON object."},
      {"the chosen filters", {{"task", ""}, {"FavType", "updateFavorite"}, {"SnapshotJson", snapshot},
                              {"ItemJson", Item(-1)}, {"ExtraData", "x"}},
       "JSON parsing failed at position 0: Invalid value."},
      {"a chosen filter that is no UID", {{"task", ""}, {"FavType", "updateFavorite"}, {"SnapshotJson", snapshot},
                                          {"ItemJson", Item(-1)}, {"ExtraData", R"({"Filters":[{"FilterName":"12"}]})"}},
       "Invalid UID."},
      {"the item to insert after", {{"task", ""}, {"FavType", "updateFavorite"}, {"SnapshotJson", snapshot},
                                    {"ItemJson", Item(-1)}, {"ExtraData", extra}, {"InsertAfter", "{]"}},
       "JSON parsing failed at position 1: Missing a name for object member."},
      {"a group", {{"task", ""}, {"FavType", "updateFavoritesGroup"}, {"data", "[]"}}, "Expected JSON object."},
      {"a group without its parent", {{"task", ""}, {"FavType", "updateFavoritesGroup"},
                                      {"data", R"({"Name":"G","nodeid":-1})"}},
       R"(The group needs the text "Name" and the integers "parentid" and "nodeid".)"},
      {"a group with a name that is no text", {{"task", ""}, {"FavType", "updateFavoritesGroup"},
                                               {"data", R"({"Name":1,"parentid":-1,"nodeid":-1})"}},
       R"(The group needs the text "Name" and the integers "parentid" and "nodeid".)"},
      {"a FavType outside the four", {{"type", "groupedstore"}, {"task", "rename2"}, {"FavType", "newfavorite"}},
       "Invalid url parameters: groupedstore: newfavorite"},
      {"no task and no FavType", {{"type", "groupedstore"}}, "Invalid url parameters: groupedstore: "},
  };
  const std::vector<std::string> before = Rows();
  // Run without restoring the table, since the comparison after each case ensures that the next
  // one starts from the same rows.
  for (const auto& row : rows) {
    EXPECT_EQ(Failure(row.params), row.error) << row.name;
    EXPECT_EQ(Rows(), before) << row.name;
  }
}

TEST_F(FavoriteRequests, ChosenFiltersThatAreNoListAreABrokenEditor) {
  const std::string snapshot = Member(App.Favorites.NewFavoriteData(), "Data");
  // The JSON is valid but Filters is an object where an array is required. This ends in a failed
  // assertion instead of a reported error, so the request is run through AssertionLine and not
  // through Failure.
  const std::string line = lu_test::AssertionLine([&] {
    App.Favorites.HandleRequest({{"task", ""}, {"FavType", "updateFavorite"}, {"SnapshotJson", snapshot},
                                 {"ItemJson", Item(-1)}, {"ExtraData", R"({"Filters":{}})"}},
                                Updates);
  });
  EXPECT_THAT(line, HasSubstr("Assertion failed: v.IsArray()."));
}

TEST_F(FavoriteRequests, TheEditorStoresTheChosenFiltersOfItsDashboard) {
  // Selected before NewFavoriteData, which captures the current state; the value reaches the
  // stored favourite through the snapshot taken from it.
  List->SetSelectedValues({"Luik"}, StandardFormatSettings);
  const std::string data = App.Favorites.NewFavoriteData();
  // The editor's node ids are strings, and "-1" marks a favourite that is not stored yet.
  EXPECT_THAT(Member(data, "Item"), HasSubstr(R"("nodeid":"-1")"));
  const std::string snapshot = Member(data, "Data");
  // Belongs to no filter or dashboard, and stands first for a filter and later for a dashboard
  // that no longer exists.
  const TUID gone = TUID::CreateUnique();
  const std::string extra = R"({"Filters":[{"FilterName":")" + List->UID().ToString() + R"("},{"FilterName":")" +
                            gone.ToString() + R"("}]})";
  // Inserted after Sales in Reports, as home.
  EXPECT_EQ(Request({{"task", ""}, {"FavType", "updateFavorite"}, {"SnapshotJson", snapshot},
                     {"ItemJson", Item(-1, -1, "favorite", "Luik")}, {"ExtraData", extra}, {"MakeHome", "true"},
                     {"InsertAfter", Item(Sales, Reports)}}),
            R"({"success":true})");
  // The new row 11 takes the ordering of Sales (1) and follows it by its higher id. Costs, Nested
  // and Shared move from 2, 3, 4 to 3, 4, 5.
  EXPECT_EQ(Children(Reports), (std::vector<std::string>{"2|1|1.0", "11|1|1.0", "3|1|3.0", "5|1|4.0", "6|1|5.0"}));
  EXPECT_EQ(HomeOf("1"), "11");
  std::unique_ptr<TLUSnapShot> stored = App.Favorites.GetSnapshotFromId(11);
  Commit();
  ASSERT_NE(stored, nullptr);
  ASSERT_EQ(stored->FiltersAndValues.size(), 1u) << "the filter that no longer exists is left out";
  EXPECT_EQ(stored->FiltersAndValues[0].FilterName.UID, List->UID());
  EXPECT_TRUE(stored->FiltersAndValues[0].IsOnCurrentDashboard);
  EXPECT_EQ(stored->FiltersAndValues[0].Values, std::vector<std::string>{"Luik"});

  // After a group: at the end of that group. A snapshot of a dashboard that is gone keeps no filter.
  std::string elsewhere = snapshot;
  const size_t board = elsewhere.find(Board->UID().ToString());
  ASSERT_NE(board, std::string::npos);
  // The length replaced is that of a UID's text, 32 characters. A change to that form would leave
  // a broken id in the snapshot.
  elsewhere.replace(board, 32, gone.ToString());
  EXPECT_EQ(Request({{"task", ""}, {"FavType", "updateFavorite"}, {"SnapshotJson", elsewhere},
                     {"ItemJson", Item(-1, -1, "favorite", "Gone")}, {"ExtraData", extra},
                     {"InsertAfter", Item(Nested, Reports, "group")}}),
            R"({"success":true})");
  // Nested holds Deep with ordering 1, so the favourite is appended with 2.
  EXPECT_EQ(Field(12, "parentID || '|' || ordering"), "5|2.0");
  stored = App.Favorites.GetSnapshotFromId(12);
  Commit();
  ASSERT_NE(stored, nullptr);
  // The reference to the missing dashboard is stored as sent; only the filters are dropped,
  // although List itself still exists.
  EXPECT_EQ(stored->DashboardRef.UID, gone);
  EXPECT_TRUE(stored->FiltersAndValues.empty());

  // Another user's favourite is not changed.
  const std::vector<std::string> before = Rows();
  EXPECT_EQ(Request({{"task", ""}, {"FavType", "updateFavorite"}, {"SnapshotJson", snapshot},
                     {"ItemJson", Item(Shared, Reports, "favorite", "Mine")}, {"ExtraData", extra}}),
            R"({"success":true})");
  EXPECT_EQ(Rows(), before);
}

TEST_F(FavoriteRequests, TheEditorReadsOnlyTheUsersOwnFavorites) {
  // Serves as the expected reply for favourites the editor may not or cannot read. Nothing below
  // changes the current state, so capturing it again gives the same text.
  const std::string fresh = App.Favorites.NewFavoriteData();
  const std::string own = Request({{"task", ""}, {"FavType", "GetFavoriteData"}, {"item", Item(Sales, Reports)}});
  EXPECT_THAT(Member(own, "Item"), HasSubstr(R"("nodeid":"2")"));
  // One favourite of another user, one with an unreadable payload and one group: each is answered
  // with the data of a new favourite instead of an error.
  for (const int32_t id : {Shared, Damaged, Reports})
    EXPECT_EQ(Request({{"task", ""}, {"FavType", "GetFavoriteData"}, {"item", Item(id)}}), fresh) << id;
  EXPECT_EQ(Request({{"task", ""}, {"FavType", "newFavorite"}}), fresh);
}

TEST_F(FavoriteRequests, AnAutomationOpportunityNeverShowsInTheList) {
  const std::unique_ptr<TLUSnapShot> state = App.Favorites.CaptureCurrentState();
  const int32_t id = App.Favorites.AddAutomationOpportunity(*state);
  Commit();
  EXPECT_EQ(id, 11);
  // In the table the row sits at the top level like an ordinary favourite, so the parent alone
  // would not keep it out of the list.
  EXPECT_EQ(Field(id, "name || '|' || parentID || '|' || ordering || '|' || vxUrl || '|' || vxProcessId"),
            "Automation opportunity|-1|0.0|<In Progress>|-1");
  // Checked by id on the store's tree, because the name could also belong to a favourite of the
  // user.
  for (const TGroupedListItem& item : App.Favorites.Tree().Items) EXPECT_NE(item.NodeId, id);
}

}  // namespace
