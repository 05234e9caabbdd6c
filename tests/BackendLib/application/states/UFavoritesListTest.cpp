/*
 * Runs an application's favourites list against an authentication database in SQLite and checks
 * what it loads, decodes, shares and refuses for users of two organisations. A typical test
 * inserts rows in a transaction of its own, picks a user with As, calls the list and compares the
 * answer, the log lines and the rows left behind. Payloads come from the list's own encoder or,
 * for chosen format versions, from a document written step by step here. Two things are shared
 * between steps: the database connection that the list keeps open, which the helpers close before
 * they write or switch user, and the collected log, which tests empty before the call they judge.
 * The share link modes use a core and an application of their own instead of the common fixture.
 */
#include "model/UFavoritesList.h"

#include "UStreams.h"
#include "application/document/UApplication.h"
#include "controls/USnapshotFilter.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "database/USQLiteDatabase.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/core/ProjectDatabase.h"
#include "fixtures/core/ReleaseRepository.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/database/DatabaseTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "log/ULogging.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UTable.h"
#include "views/ULUSnapShot.h"
#include "views/UView.h"

#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// Organisation 1 ("org") holds users 1 (Ann) and 2 (Bob), organisation 2 ("far") user 3 (Cid). The
// application "Zoo" is project 1, with an access row for each user; "Elk" is project 2.
const char* const People =
    "insert into organization (id, code, name, dataCheck) values (1, 'org', 'Org', 'o');"
    "insert into organization (id, code, name, dataCheck) values (2, 'far', 'Far', 'f');"
    "insert into user (id, organizationID, login, name) values (1, 1, 'ann', 'Ann');"
    "insert into user (id, organizationID, login, name) values (2, 1, 'bob', 'Bob');"
    "insert into user (id, organizationID, login, name) values (3, 2, 'cid', 'Cid');"
    "insert into project (id, name, code, config, ordering) values (1, 'Zoo', 'Zoo', 'zoo.lup', 1);"
    "insert into project (id, name, code, config, ordering) values (2, 'Elk', 'Elk', 'elk.lup', 2);"
    "insert into project_user_access (projectID, userID, hasAccess) values (1, 1, 1);"
    "insert into project_user_access (projectID, userID, hasAccess) values (1, 2, 1);"
    "insert into project_user_access (projectID, userID, hasAccess) values (1, 3, 1);";

// The ids are texts because they are assigned to the text fields of the core's user session; they
// must agree with the numeric ids in People.
struct Session {
  const char* user;
  const char* organization;
  const char* organizationCode;
};
const Session Ann{"1", "1", "org"};
const Session Bob{"2", "1", "org"};
const Session Cid{"3", "2", "far"};

// One favourites row; data "payload" stands for a readable payload on the board.
struct Row {
  // Given by the test, not assigned by the database, so that expectations can name a row by its
  // number.
  int id;
  const char* project;
  int user;
  bool isPublic;
  bool isGroup;
  // -1 puts the row at the top level; any other number is a group's id, which need not exist: row
  // 11 names 99 on purpose.
  int parent;
  const char* name;
  double ordering;
  // Left out, it is stored as NULL, and the list's query takes rows with NULL; a number such as
  // the 5 of row 10 keeps the row out of the tree.
  std::optional<int> vxProcessId = std::nullopt;
};

// Groups, private and public favourites of three users over two organisations and applications; the
// orderings are distinct so that every answer has one order.
const std::vector<Row> Rows = {
    {1, "Zoo", 1, false, true, -1, "Ann's group", 1},
    {2, "Zoo", 1, false, false, 1, "Ann private", 2},
    {3, "Zoo", 1, true, false, 1, "Ann public", 3},
    {4, "Zoo", 2, false, true, -1, "Bob's private group", 4},
    {5, "Zoo", 2, false, false, 4, "Bob private", 5},
    {6, "Zoo", 2, false, true, -1, "Bob's shared group", 6},
    {7, "Zoo", 2, true, false, 6, "Bob public", 7},
    {8, "Zoo", 3, true, false, -1, "Cid public", 8},
    {9, "Elk", 1, true, false, -1, "Ann on Elk", 9},
    {10, "Zoo", 1, false, false, -1, "Ann for ideas", 10, 5},
    {11, "Zoo", 1, false, false, 99, "Ann orphan", 11},
    {12, "Zoo", 2, false, true, 6, "Bob's empty group", 12},
};

// The core with the authentication database goes before the application and after it.
struct FavoritesCore : lu_test::SeededUIDs {
  // Declared first because the initialiser of Db reads its path. Members are destroyed in reverse
  // order, so the folder is removed after the core that works in it is gone.
  QTemporaryDir Folder;
  std::string Db = Folder.path().toStdString() + "/databases/authentication.db";
  std::unique_ptr<TCore> Core = std::make_unique<TCore>(atWebLive);
};

// The order of the two bases matters: FavoritesCore is built first, so Core already exists when
// the constructor passes it to TableSetFixture, and it is destroyed last, after the application
// that uses it. With the bases swapped the pointer would be read from a member not yet
// constructed.
class Favorites : protected FavoritesCore, public lu_test::TableSetFixture {
 protected:
  Favorites() : TableSetFixture(Core.get()) {}

  // Set by SetUp. Insert points the payload of each favourite here, so a favourite is readable and
  // not broken until a test replaces its data.
  TDashboard* Board = nullptr;
  TFavoritesList& List = App.Favorites;

  // Writes the database file before the core is given its path, and needs the board before a test
  // can insert rows. Ann is the user unless a test calls As again.
  void SetUp() override {
    TableSetFixture::SetUp();
    lu_test::WriteAuthenticationDatabase(Db, People);
    Core->AuthenticationDatabase.SetPath(Db);
    // Rows are matched by their projectCode, so this makes row 9, stored under "Elk", a favourite
    // of another application.
    App.ApplicationCode = "Zoo";
    Board = App.NavInfo().AddDashboard("Board", "", TUID::TreeRootId(), TUID());
    As(Ann);
  }
  void TearDown() override {
    // Closes a connection the last call kept open before the base class takes its part of the
    // fixture down.
    EndRequest();
    TableSetFixture::TearDown();
  }

  // Switches the user as a new request would: the former user's connection is closed before the
  // session changes. The tree is not reloaded, so a test that looks at it must call LoadFavorites
  // afterwards, and SuperAdminUserName stays as it was.
  void As(const Session& session) {
    EndRequest();
    Core->UserSession.UserId = session.user;
    Core->UserSession.OrganizationId = session.organization;
    Core->UserSession.OrganizationCode = session.organizationCode;
  }
  // What the web handler does after every request.
  void EndRequest() {
    // The check is needed because this also runs when nothing is open, for instance from SetUp or
    // twice in a row.
    if (Core->AuthenticationDatabase.isActive()) Core->AuthenticationDatabase.CloseKeptOpen();
  }

  // The snapshot holds just a dashboard reference and a scope. With a UID that no dashboard has,
  // such as TUID(7, 7), the payload is still readable but the favourite counts as broken.
  std::string Payload(const TUID& dashboard, TSnapshotVisibility scope = svPrivate) {
    TLUSnapShot snapshot;
    snapshot.DashboardRef.UID = dashboard;
    snapshot.Scope = scope;
    return List.EncodeFavoritePayload(snapshot);
  }

  // Fills the table in one transaction, so the rows appear together at the commit. Board must be
  // set already, since its UID goes into the payload of each row that is not a group.
  void Insert(const std::vector<Row>& rows) {
    EndRequest();
    TSQLiteTransaction fill = Core->AuthenticationDatabase.BeginTransaction("fill", dbModeReadWrite);
    for (const Row& row : rows) {
      SqlParams params;
      params.AddAnonymous(std::to_string(row.id));
      params.AddAnonymous(row.project);
      params.AddAnonymous(std::to_string(row.user));
      params.AddAnonymous(row.isPublic);
      params.AddAnonymous(row.isGroup);
      params.AddAnonymous(std::to_string(row.parent));
      params.AddAnonymous(row.name);
      params.AddAnonymous(std::to_string(row.ordering));
      // A group has no snapshot, so its data is the empty text.
      params.AddAnonymous(row.isGroup ? std::string() : Payload(Board->UID()));
      // An absent id is bound as the empty text, which nullif in the statement turns into NULL; 5
      // is bound as "5" and stays.
      params.AddAnonymous(row.vxProcessId ? std::to_string(*row.vxProcessId) : std::string());
      fill.Query("insert into favorites (id, projectCode, userID, isPublic, isGroup, parentID, name, ordering, data, "
                 "vxProcessId) values (?, ?, ?, ?, ?, ?, ?, ?, ?, nullif(?, ''))",
                 params);
    }
    fill.Commit();
  }
  // Binds the values to the question marks in the order given and commits. It changes the table
  // without telling the list, whose tree and cache keep their old state.
  void Execute(const SqlQueryText& sql, std::initializer_list<std::string> values = {}) {
    EndRequest();
    TSQLiteTransaction write = Core->AuthenticationDatabase.BeginTransaction("change", dbModeReadWrite);
    SqlParams params;
    for (const std::string& value : values) params.AddAnonymous(value);
    write.Query(sql, params);
    write.Commit();
  }
  // The cells come back as texts, so tests compare with "7" and not 7. Tests that take [0][0] rely
  // on the statement giving a row, as a count or a select by an existing id does.
  TSqlRows Select(const SqlQueryText& sql, std::initializer_list<std::string> values = {}) {
    EndRequest();
    TSQLiteTransaction read = Core->AuthenticationDatabase.BeginTransaction("check", dbModeReadOnly);
    SqlParams params;
    for (const std::string& value : values) params.AddAnonymous(value);
    TSqlRows rows = read.Query(sql, params);
    read.Commit();
    return rows;
  }
  // Replaces the payload in the row alone. A dashboard that the list has already cached for this
  // id stays in use until ForgetFavoriteDashboard, so call this before the first load unless the
  // cache is what is tested.
  void SetData(int id, const std::string& data) { Execute("update favorites set data = ? where id = ?", {data, std::to_string(id)}); }

  // Keeps the order of the tree, so that comparing with a list of ids checks the ordering as well
  // as the choice of rows.
  std::vector<int64_t> TreeIds() const {
    std::vector<int64_t> ids;
    for (const TGroupedListItem& item : List.Tree().Items) ids.push_back(item.NodeId);
    return ids;
  }
  // Gives null for an id that is not in the tree. The pointer leads into the list's own tree, so
  // look the item up again after a reload.
  const TGroupedListItem* TreeItem(int64_t id) const {
    for (const TGroupedListItem& item : List.Tree().Items)
      if (item.NodeId == id) return &item;
    return nullptr;
  }
  // The grouped-list JSON's nodes by id.
  std::map<int64_t, std::string> ListNodes() {
    // Turns each node into one line of text, so that a test compares all its flags at once and a
    // failure shows them side by side. The map is keyed by node id, which makes the comparison
    // independent of the order of the nodes in the JSON.
    rapidjson::Document json;
    const std::string answer = List.GetAllListJson();
    json.Parse(answer.c_str());
    // Adds the whole JSON to the message of an expectation that fails below.
    SCOPED_TRACE(answer);
    std::map<int64_t, std::string> nodes;
    // ASSERT_TRUE would not compile here, because it returns without a value from a function that
    // has a result.
    EXPECT_TRUE(json.IsObject() && json.HasMember("nodes") && json["nodes"].IsArray());
    for (const rapidjson::Value& node : json["nodes"].GetArray()) {
      std::string text;
      const rapidjson::Value& data = node["data"];
      text += std::string("type=") + node["type"].GetString();
      // The grouped-list writer gives the item's own fields as texts; the data keeps its JSON kinds.
      text += std::string(" enabled=") + node["enabled"].GetString();
      text += std::string(" isowner=") + (data["isowner"].GetBool() ? "1" : "0");
      text += std::string(" isHome=") + (data["isHome"].GetBool() ? "1" : "0");
      // A text in the JSON, "0" or "1", while the three flags around it are booleans; reading it
      // with GetBool would fail.
      text += std::string(" isPublic=") + data["isPublic"].GetString();
      text += std::string(" isbroken=") + (data["isbroken"].GetBool() ? "1" : "0");
      nodes[std::stoll(node["nodeid"].GetString())] = text;
    }
    return nodes;
  }
};

// --- Loading the list ---

struct VisibilityCase {
  const char* name;
  Session session;
  // The tree in load order, then the rows the query gives that the walk up from visible items leaves out.
  std::vector<int64_t> tree;
  // Groups of other users that hold nothing the session's user may see. The reference query
  // returns them because it takes groups of the whole organisation, and the test removes them
  // before comparing.
  std::vector<int64_t> hiddenGroups;
};

class FavoritesVisibility : public Favorites, public testing::WithParamInterface<VisibilityCase> {};

// The same statement as the list's, run by the sqlite3 tool on the same file.
std::vector<int64_t> ToolRows(const std::string& db, const Session& session) {
  // The condition on isGroup lets in the groups of all owners in the organisation, so this result
  // can be longer than the tree. In SQLite a cross join also fixes the order of the loops, with
  // user outside and favorites inside.
  const std::string out = lu_test::Sqlite3(
      db, std::string("select favorites.id from user cross join favorites on user.id = favorites.userID where "
                      "favorites.projectCode = 'Zoo' and user.organizationID = ") +
              session.organization + " and (favorites.isGroup or favorites.isPublic or favorites.userID = " +
              session.user + ") and favorites.vxProcessId is null order by favorites.ordering;");
  std::vector<int64_t> ids;
  size_t start = 0;
  // Cuts the output at each newline: "1\n2\n" gives 1 and 2, and empty output gives no ids. Text
  // after the last newline would not be read.
  for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
    ids.push_back(std::stoll(out.substr(start, end - start)));
  return ids;
}

// The tree is checked twice, against the ids written in the case and against the query less the
// hidden groups. For Ann the query gives 1, 2, 3, 4, 6, 7, 11 and 12; without 4 and 12 this is 1,
// 2, 3, 6, 7 and 11. A mistake in the hand-written list would therefore show as a disagreement
// with the tool.
TEST_P(FavoritesVisibility, TreeIsTheQueryLessGroupsNotOnTheWayUp) {
  const VisibilityCase& c = GetParam();
  Insert(Rows);
  As(c.session);
  List.LoadFavorites();
  EXPECT_EQ(TreeIds(), c.tree);
  std::vector<int64_t> expected;
  for (const int64_t id : ToolRows(Db, c.session))
    if (std::find(c.hiddenGroups.begin(), c.hiddenGroups.end(), id) == c.hiddenGroups.end()) expected.push_back(id);
  EXPECT_EQ(TreeIds(), expected);
  for (const TGroupedListItem& item : List.Tree().Items) {
    EXPECT_TRUE(item.Opened) << item.NodeId;
    // Each item must point back at the tree that the list holds, not at another tree it may have
    // passed through while loading.
    EXPECT_EQ(item.Owner, &List.Tree()) << item.NodeId;
  }
}

// Row 12 shows the difference between owners: Bob sees his own empty group, while for Ann the same
// group is left out because nothing visible to her lies in it.
INSTANTIATE_TEST_SUITE_P(
    ThreeUsers, FavoritesVisibility,
    testing::Values(
        // Bob's group of private favourites and his empty group are not on Ann's way up; her orphan
        // keeps its parent; ideas, Elk and Cid's organisation are out.
        VisibilityCase{"Ann", Ann, {1, 2, 3, 6, 7, 11}, {4, 12}},
        // Ann's group is shown because her public favourite lies in it.
        VisibilityCase{"Bob", Bob, {1, 3, 4, 5, 6, 7, 12}, {}},
        VisibilityCase{"Cid", Cid, {8}, {}}),
    [](const testing::TestParamInfo<VisibilityCase>& p) { return p.param.name; });

TEST_F(Favorites, ItemsCarryTheirKindOwnerHomeAndVisibility) {
  Insert(Rows);
  // Written before the load because LoadFavorites is what reads the home favourite.
  Execute("update project_user_access set homeFavoriteID = 3 where userID = 1");
  List.LoadFavorites();
  EXPECT_EQ(List.HomeFavoriteID(), 3);
  const TGroupedListItem* group = TreeItem(1);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->Type, "group");
  EXPECT_EQ(group->ParentId, -1);
  EXPECT_EQ(group->Name, "Ann's group");
  EXPECT_EQ(TreeItem(6)->Type, "group");  // another user's group on the way up is a plain group
  // The parent 99 exists nowhere, yet the item stays in the tree with that number instead of being
  // moved to -1.
  EXPECT_EQ(TreeItem(11)->ParentId, 99);
  const std::map<int64_t, std::string> nodes = ListNodes();
  // Groups come out as broken but enabled: their rows hold no payload that could name a dashboard.
  // So isbroken tells something about favourites, not about groups.
  EXPECT_EQ(nodes.at(1), "type=group enabled=True isowner=1 isHome=0 isPublic=0 isbroken=1");
  EXPECT_EQ(nodes.at(2), "type=favorite enabled=True isowner=1 isHome=0 isPublic=0 isbroken=0");
  EXPECT_EQ(nodes.at(3), "type=favorite enabled=True isowner=1 isHome=1 isPublic=1 isbroken=0");
  EXPECT_EQ(nodes.at(6), "type=group enabled=True isowner=0 isHome=0 isPublic=0 isbroken=1");
  EXPECT_EQ(nodes.at(7), "type=favorite enabled=True isowner=0 isHome=0 isPublic=1 isbroken=0");
  // The list's own items keep their data open for the next answer.
  EXPECT_EQ(ListNodes(), nodes);
}

// Broken and enabled are separate answers. A dashboard that exists but is hidden gives a disabled
// favourite that is not broken; a dashboard that does not exist, or a payload that cannot be read,
// gives a broken favourite that stays enabled.
TEST_F(Favorites, BrokenAndHiddenDashboardsAndUnreadablePayloads) {
  TDashboard* hidden = App.NavInfo().AddDashboard("Hidden", "", TUID::TreeRootId(), TUID());
  // An expression that is false for everyone, which hides the dashboard without removing it.
  hidden->VisibilityExpression.SetText("1=0");
  Insert({{1, "Zoo", 1, false, false, -1, "On board", 1},
          {2, "Zoo", 1, false, false, -1, "On hidden", 2},
          {3, "Zoo", 1, false, false, -1, "On nothing", 3},
          {4, "Zoo", 1, false, false, -1, "Damaged", 4}});
  SetData(2, Payload(hidden->UID()));
  // Readable, but no dashboard has this UID.
  SetData(3, Payload(TUID(7, 7)));
  // Begins with the four letters of a real payload, so the damage lies in what follows them.
  SetData(4, "BXML not really");
  List.LoadFavorites();
  // Drops what the load itself logged about row 4. From here on the log must stay empty, so an
  // answer that decoded the damaged payload once more would be seen at the end.
  TakeCollectedLogMessages();
  EXPECT_FALSE(List.IsBroken(1));
  EXPECT_TRUE(List.IsEnabled(1));
  EXPECT_FALSE(List.IsBroken(2));
  EXPECT_FALSE(List.IsEnabled(2));
  EXPECT_TRUE(List.IsBroken(3));
  EXPECT_TRUE(List.IsEnabled(3));
  EXPECT_TRUE(List.IsBroken(4));
  EXPECT_TRUE(List.IsEnabled(4));
  // Answered from the cache: a damaged payload is not decoded (nor warned about) again.
  List.GetAllListJson();
  EXPECT_THAT(TakeCollectedLogMessages(), IsEmpty());
}

// The cache of dashboards by favourite outlives LoadFavorites: after the row is changed behind the
// list's back, a reload still answers with Board. Code that stores a new payload for an existing
// id must forget that entry, or the old dashboard remains.
TEST_F(Favorites, ReloadsKeepTheCacheUntilAnEntryIsForgotten) {
  Insert({{1, "Zoo", 1, false, false, -1, "Fav", 1}});
  List.LoadFavorites();
  EXPECT_EQ(List.GetFavoriteDashboard(1), Board->UID());
  EndRequest();
  SetData(1, Payload(TUID(7, 7)));
  List.LoadFavorites();
  EXPECT_EQ(List.GetFavoriteDashboard(1), Board->UID());
  List.ForgetFavoriteDashboard(1);
  // The row is decoded again now. Its UID 7, 7 belongs to no dashboard, and the answer is the
  // empty UID, not the one in the payload.
  EXPECT_EQ(List.GetFavoriteDashboard(1), TUID());
}

TEST_F(Favorites, HomeFavoriteRowsAndTheirAbsence) {
  Insert(Rows);
  // NULL in the access row: no home.
  List.LoadFavorites();
  EXPECT_EQ(List.HomeFavoriteID(), -1);
  TakeCollectedLogMessages();
  // Without a home favourite this is a normal, silent case: an empty reply and no log line.
  EXPECT_TRUE(List.SetHome().IsEmpty());
  EXPECT_THAT(TakeCollectedLogMessages(), IsEmpty());

  // A user without an access row: only a superadmin acting as that user may load.
  Execute("delete from project_user_access where userID = 1");
  EXPECT_THAT(lu_test::AssertionLine([&] { List.LoadFavorites(); }),
              HasSubstr("Assertion failed: HomeFavorite.size() == 1 || FApplication->Core->UserIsSuperAdmin() || "
                        "FApplication->Core->ApplType() == atDataServer."));
  // Closes the connection before the next try, as the failed load counts as a request of its own.
  EndRequest();
  Core->UserSession.SuperAdminUserName = "root";
  List.LoadFavorites();
  EXPECT_EQ(List.HomeFavoriteID(), -1);
  // The same tree as with an access row: for a superadmin its absence costs just the home
  // favourite.
  EXPECT_EQ(TreeIds(), (std::vector<int64_t>{1, 2, 3, 6, 7, 11}));
  // Loading is allowed here but setting a home is not, since there is no access row to hold it.
  // The wording depends on whether a superadmin is acting, as the second message shows.
  EXPECT_EQ(lu_test::ErrorText([&] { List.SetHomeFavorite(2, false); }),
            "Unable to set home favorite: impersonated user has no access to this application.");
  Core->UserSession.SuperAdminUserName.clear();
  EXPECT_EQ(lu_test::ErrorText([&] { List.SetHomeFavorite(2, false); }), "Unable to set home favorite.");
}

// After each call both sides are checked, the list's HomeFavoriteID and the column in the
// database, so that neither can change without the other. The 404 in the refused ids is a row that
// does not exist and gets the same message as a forbidden one.
TEST_F(Favorites, SetHomeFavoriteOnlyForFavoritesTheUserMayOpen) {
  Insert(Rows);
  const auto homeOf = [&](const char* user) {
    return Select("select homeFavoriteID from project_user_access where userID = ?", {user})[0][0];
  };
  // Another user's public favourite may be the home; the list reloads with it.
  EXPECT_EQ(List.SetHomeFavorite(7, false), "[]");
  EXPECT_EQ(List.HomeFavoriteID(), 7);
  EXPECT_EQ(homeOf("1"), "7");
  // Another user's private one, one of another application or organisation: refused, nothing written.
  for (const int refused : {5, 9, 8, 404}) {
    EXPECT_EQ(lu_test::ErrorText([&] { List.SetHomeFavorite(refused, false); }), "Unable to set home favorite.")
        << refused;
    EXPECT_EQ(homeOf("1"), "7") << refused;
  }
  // With true the same call takes the home away again: the list goes back to -1 and the cell reads
  // as empty.
  EXPECT_EQ(List.SetHomeFavorite(7, true), "[]");
  EXPECT_EQ(List.HomeFavoriteID(), -1);
  EXPECT_EQ(homeOf("1"), "");
}

// The stored home id is not trusted when it is opened: the visibility rule applies again at that
// moment, because the access row may name a favourite the user cannot see.
TEST_F(Favorites, SetHomeRestoresOnlyAHomeTheUserMayOpen) {
  TDashboard* second = App.NavInfo().AddDashboard("Second", "", TUID::TreeRootId(), TUID());
  Insert(Rows);
  // Favourite 2 gets a dashboard of its own, while the others keep Board. If Second becomes
  // active, it can be due to this favourite alone.
  SetData(2, Payload(second->UID()));
  App.NavInfo().FDashboards.SetActiveDashboard(Board);

  // Ann's own private home favourite opens on its dashboard.
  Execute("update project_user_access set homeFavoriteID = 2 where userID = 1");
  List.LoadFavorites();
  // Loading and restoring the home are two requests here, so SetHome has to work without the
  // connection of the load.
  EndRequest();
  EXPECT_TRUE(List.SetHome().IsEmpty());
  EXPECT_EQ(App.NavInfo().FDashboards.ActiveDashboard, second);

  // Bob's home row names Ann's private favourite: it does not open, and the load says so.
  App.NavInfo().FDashboards.SetActiveDashboard(Board);
  As(Bob);
  Execute("update project_user_access set homeFavoriteID = 2 where userID = 2");
  List.LoadFavorites();
  EndRequest();
  std::string reply;
  // The reply is assigned to a variable outside the lambda because the helper's own result is the
  // text written to stderr.
  const std::string log = lu_test::CapturedStderr([&] { reply = List.SetHome().GetJSON(); });
  EXPECT_EQ(reply, "{}");
  EXPECT_EQ(App.NavInfo().FDashboards.ActiveDashboard, Board);
  EXPECT_THAT(log, HasSubstr("Info: Errors restoring home favorite: {}"));
}

// --- Payloads ---

// A payload of the snapshot stored under the given versions.
std::string PayloadAt(TLUSnapShot& snapshot, TVersionSet major, TVersionSet minor) {
  // Does by hand what the list's encoder does, but with versions of the caller's choice: a root, a
  // version header under it, then the snapshot in the same root, all wrapped in a "BXML"
  // container. The versions given to save go into the header and also steer how the snapshot is
  // written, so the two agree.
  TBXMLDocument document;
  const TBXMLNodePtr root = document.DocumentElementByName("Root");
  TLoadSave save(lseSaveXML, std::move(major), std::move(minor));
  save.tofromVersion(root->AddChild("LumoraVersionInfo", lutKeyValueList, mtDefault), "ProjectVersionMajor",
                     "ProjectVersionMinor");
  TLoadSaveContext context;
  context.WriteReferenceNames = true;
  save.SetContext(&context);
  snapshot.tofromXML(save, root);
  TStringStream stream;
  WriteBXMLContainer(document, stream, "BXML", "");
  return stream.TakeData();
}

TSqlRows FavoriteRow(const std::string& data, const std::string& isGroup = "0") {
  // One row as LoadFavoriteSnapshot expects it, by position: the data is the fourth cell, the
  // group flag the fifth, and the sixth comes back as the snapshot's FOwnerUserID. A change in the
  // order of the list's columns must be repeated here.
  return {{"1", "-1", "Fav", data, isGroup, "2"}};
}

// A version pair with its expected outcome; an empty log text means that the list must stay
// silent, whether or not the payload is read.
struct GateCase {
  const char* name;
  int32_t major;
  int32_t minor;
  bool read;
  const char* log;
};

class FavoritePayloadGates : public Favorites, public testing::WithParamInterface<GateCase> {};

TEST_P(FavoritePayloadGates, OldWithdrawnAndNewerPayloads) {
  const GateCase& c = GetParam();
  TLUSnapShot snapshot;
  snapshot.DashboardRef.UID = Board->UID();
  const std::string data = PayloadAt(snapshot, TVersionSet(c.major, {}), TVersionSet(c.minor, {}));
  // Drops the lines that writing the payload may have caused, so that the rest comes from reading
  // it.
  TakeCollectedLogMessages();
  const std::unique_ptr<TLUSnapShot> loaded = List.LoadFavoriteSnapshot(FavoriteRow(data));
  EXPECT_EQ(loaded != nullptr, c.read);
  if (loaded) {
    EXPECT_EQ(loaded->FOwnerUserID, "2");
  }
  // Old payloads also warn about the names their conversion does not know; only the list's own lines count.
  std::vector<std::string> log;
  // Keeps the lines that contain "Favorite" with a capital, which the list's own warnings do.
  for (const std::string& line : TakeCollectedLogMessages())
    if (line.find("Favorite") != std::string::npos) log.push_back(line);
  if (*c.log == '\0') {
    EXPECT_THAT(log, IsEmpty());
  } else {
    EXPECT_THAT(log, ElementsAre(HasSubstr(c.log)));
  }
}

// The cases sit on both sides of each limit: minor 25 is refused and 26 read; majors 28 and 37 are
// refused, while their neighbours 27 and 38 are read. These refusals are silent; a major one above
// the current is the case that leaves a warning. TooNew is relative to the current version, so it
// needs no change when that number rises.
INSTANTIATE_TEST_SUITE_P(
    Versions, FavoritePayloadGates,
    testing::Values(GateCase{"MinorBelow26", CurrentMajorFormatVersion, 25, false, ""},
                    GateCase{"Minor26", CurrentMajorFormatVersion, 26, true, ""},
                    GateCase{"Major28", 28, CurrentMinorFormatVersion, false, ""},
                    GateCase{"Major37", 37, CurrentMinorFormatVersion, false, ""},
                    GateCase{"Major38", 38, CurrentMinorFormatVersion, true, ""},
                    GateCase{"Major27", 27, CurrentMinorFormatVersion, true, ""},
                    GateCase{"TooNew", CurrentMajorFormatVersion + 1, CurrentMinorFormatVersion, false,
                             "Warning: Favorite too new, ignored."}),
    [](const testing::TestParamInfo<GateCase>& p) { return p.param.name; });

// Separates rows that are no favourite from favourites that are damaged. No row, two rows or a
// group give null in silence; bad data gives null and exactly one warning.
TEST_F(Favorites, UnreadableRowsGiveNoSnapshot) {
  const std::string good = Payload(Board->UID());
  TakeCollectedLogMessages();
  EXPECT_EQ(List.LoadFavoriteSnapshot({}), nullptr);
  EXPECT_EQ(List.LoadFavoriteSnapshot({FavoriteRow(good)[0], FavoriteRow(good)[0]}), nullptr);
  EXPECT_EQ(List.LoadFavoriteSnapshot(FavoriteRow(good, "1")), nullptr);
  EXPECT_THAT(TakeCollectedLogMessages(), IsEmpty());
  // A wrong beginning, a payload cut in half and no data at all. The half keeps its correct first
  // bytes, so the check cannot stop at those.
  for (const std::string& damaged : {std::string("XXXX1234"), good.substr(0, good.size() / 2), std::string()}) {
    EXPECT_EQ(List.LoadFavoriteSnapshot(FavoriteRow(damaged)), nullptr);
    EXPECT_THAT(TakeCollectedLogMessages(), ElementsAre(HasSubstr("Warning: Favorite may be corrupted (")));
  }
  // An isGroup text that is no boolean is the conversion's error, not a missing favourite.
  EXPECT_NE(lu_test::ErrorText<std::exception>([&] { List.LoadFavoriteSnapshot(FavoriteRow(good, "maybe")); }),
            "(no exception)");
}

TEST_F(Favorites, PayloadIsBinaryAndSurvivesTheTable) {
  TLUSnapShot snapshot;
  snapshot.Scope = svPublic;
  snapshot.LocaleString = "nl";
  // Enciphered bytes, not text: which bytes they are follows from the whole document, its version too.
  // The stored name is varied until the payload holds a zero byte, so that the table is seen to keep it.
  std::string data;
  // Tries "Board", "Board " and so on, up to 63 trailing spaces, and stops at the first payload
  // with a zero byte. The first round runs because data is still empty and so holds none.
  for (int32_t n = 0; n < 64 && data.find('\0') == std::string::npos; ++n) {
    snapshot.DashboardRef = {Board->UID(), "Board" + std::string(static_cast<std::size_t>(n), ' ')};
    data = List.EncodeFavoritePayload(snapshot);
  }
  // Stops the test if no name gave a zero byte, since the checks below would then prove nothing
  // about keeping one.
  ASSERT_NE(data.find('\0'), std::string::npos);
  // Skips the four plain letters at the start. The cast is needed because char may be signed, and
  // a byte such as 0x80 would then compare as negative.
  ASSERT_TRUE(std::any_of(data.begin() + 4, data.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
  EXPECT_EQ(data.substr(0, 4), "BXML");
  Insert({{1, "Zoo", 1, false, false, -1, "Fav", 1}});
  SetData(1, data);
  // SQLite's length of a text stops at the first zero character; as a blob it counts all bytes.
  // Without the cast the number would be too small for this payload.
  EXPECT_EQ(Select("select length(cast(data as blob)) from favorites where id = 1")[0][0], std::to_string(data.size()));
  const std::unique_ptr<TLUSnapShot> loaded = List.GetSnapshotFromId(1);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->DashboardRef.UID, Board->UID());
  EXPECT_EQ(loaded->Scope, svPublic);
  EXPECT_EQ(loaded->LocaleString, "nl");
  // The owner comes from the row, which belongs to user 1; the snapshot was encoded without one.
  EXPECT_EQ(loaded->FOwnerUserID, "1");
  EXPECT_FALSE(loaded->FOldFavorite);
  // The stored document: root "Root", the version header, then the snapshot.
  TStringStream stream(data);
  // Reads the bytes without the list, so the layout of the document is checked apart from the code
  // that decodes favourites.
  const TBXMLDocumentPtr document = ReadBXMLContainer(stream, "");
  EXPECT_EQ(document->DocumentElement()->FName, "Root");
  EXPECT_NE(document->DocumentElement()->FindChild("LumoraVersionInfo"), nullptr);
}

// --- Old favourites ---

class OldFavorites : public Favorites {
 protected:
  // A favourite stored before references carried UIDs: its one chart is known by its name.
  static std::string OldPayload(const std::string& viewName) {
    TLUSnapShot snapshot;
    // One entry is enough, but needed: the chart node that is rewritten below exists because of
    // it.
    snapshot.ViewportSettingsList.emplace_back();
    TBXMLDocument document;
    const TBXMLNodePtr root = document.DocumentElementByName("Root");
    // Major 27 is a version that the payload gates still let through, so the old form reaches the
    // conversion.
    TLoadSave save(lseSaveXML, TVersionSet(27, {}), TVersionSet(CurrentMinorFormatVersion, {}));
    save.tofromVersion(root->AddChild("LumoraVersionInfo", lutKeyValueList, mtDefault), "ProjectVersionMajor",
                       "ProjectVersionMinor");
    snapshot.tofromXML(save, root);
    const TBXMLNodePtr chart = root->FindChild("ViewportSettingsList")->FChildNodes.at(0)->FindChild("ViewInternalName");
    // Removes the parts of the reference that were just written and puts the bare name in as the
    // node's value, leaving nothing but the name to identify the chart.
    chart->FChildNodes.clear();
    chart->SetValue(viewName);
    TStringStream stream;
    WriteBXMLContainer(document, stream, "BXML", "");
    return stream.TakeData();
  }
  // Throws the log away, since converting old payloads gives warnings that these tests do not
  // judge. The result is null if the payload is refused, so callers assert on it first.
  std::unique_ptr<TLUSnapShot> Decode(const std::string& data) {
    std::unique_ptr<TLUSnapShot> snapshot = List.LoadFavoriteSnapshot(FavoriteRow(data));
    TakeCollectedLogMessages();
    return snapshot;
  }
};

// A view known only by its name gets a new UID on every decode, which the application's view mapping
// keeps under that name.
TEST_F(OldFavorites, AViewKnownByNameGetsANewUIDThatTheViewMappingKeeps) {
  const std::string data = OldPayload("Sales chart");
  const std::unique_ptr<TLUSnapShot> first = Decode(data);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->FOldFavorite);
  EXPECT_EQ(first->ViewportSettingsList.at(0).ViewInternalName.UID, TUID::UnconvertedOldId());
  EXPECT_EQ(first->DashboardRef.Name, "Sales chart");
  ASSERT_EQ(App.ViewMapping.size(), 1u);
  // A copy and not a reference: the second decode overwrites this entry, and the former UID is
  // needed for the comparison.
  const TChartRef mapped = App.ViewMapping.at("Sales chart");
  EXPECT_EQ(mapped.Name, "");
  EXPECT_FALSE(mapped.UID.empty());
  // The dashboard's UID is computed from the view's, so it changes along with it: two decodes of
  // the same old payload name different dashboards.
  EXPECT_EQ(first->DashboardRef.UID, TUID::Combine(mapped.UID, TUID::UnconvertedOldId()));

  const std::unique_ptr<TLUSnapShot> second = Decode(data);
  ASSERT_NE(second, nullptr);
  // The entry is replaced under the same name, so decoding again does not make the mapping grow.
  ASSERT_EQ(App.ViewMapping.size(), 1u);
  EXPECT_NE(App.ViewMapping.at("Sales chart").UID, mapped.UID);
  EXPECT_EQ(App.ViewMapping.at("Sales chart").Name, "");
}

// A name found in ChartNameMapping leads to a known view. If that view lies on a dashboard, the
// snapshot gets this dashboard's UID; if it lies on none, the UID is combined from the view's, as
// for a view known by name alone.
TEST_F(OldFavorites, AMappedViewOnADashboardNamesThatDashboardElseTheUIDDerivedFromIt) {
  TDashboard* other = App.NavInfo().AddDashboard("Other", "", TUID::TreeRootId(), TUID());
  // The dashboard takes ownership of the new item; chart is a borrowed pointer, cast back because
  // the call returns a more general type.
  auto* chart = static_cast<TDashboardItemView*>(
      other->AddDashboardItem(std::make_unique<TDashboardItemView>(other, "Chart", dtCenterPane), TUID::TreeRootId()));
  // A UID that no view on a dashboard has, standing in the mapping all the same.
  const TUID gone(0x1234, 0x5678);
  DataSet.ChartNameMapping["Chart"] = chart->FView->UID();
  DataSet.ChartNameMapping["Gone"] = gone;
  const std::unique_ptr<TLUSnapShot> onOther = Decode(OldPayload("Chart"));
  ASSERT_NE(onOther, nullptr);
  EXPECT_EQ(onOther->DashboardRef.UID, other->UID());
  EXPECT_EQ(onOther->DashboardRef.Name, "Chart");
  const std::unique_ptr<TLUSnapShot> nowhere = Decode(OldPayload("Gone"));
  ASSERT_NE(nowhere, nullptr);
  EXPECT_EQ(nowhere->DashboardRef.UID, TUID::Combine(gone, TUID::UnconvertedOldId()));
}

TEST_F(Favorites, BeforeMinor179MarkedValuesShowTheirItemsName) {
  TTable* table = AddTestTable("Orders", TUID::CreateUnique());
  TTableItem* amount = AddItem(table, "Amount");
  // The literal is split after \x1b because A is a hexadecimal digit too: written together,
  // "\x1bA" would be read as one longer escape and not as the escape character followed by a
  // letter.
  const auto marked = [](const TUID& uid) { return std::string("\x1b" "A") + uid.ToString() + "\x1b" "A"; };
  TLUSnapShot snapshot;
  snapshot.DashboardRef.UID = Board->UID();
  // A reference into the snapshot's list, changed again further down; appending another filter to
  // that list could leave it dangling.
  TSnapshotFilter& filter = snapshot.FiltersAndValues.emplace_back();
  // Before minor 179 the stored values are also the displayable ones.
  const std::string notAUid = std::string("\x1b" "A") + std::string(34, 'z');
  // In this order the values are a known item, a well-formed UID of nothing, a marker followed by
  // no UID, the same text without its escape character, and plain text. The first shows the item's
  // name, the next two "<unknown>", and the last two pass unchanged because they do not start with
  // the marker.
  filter.Values = {marked(amount->UID()), marked(TUID(9, 99)), notAUid, notAUid.substr(1), "plain"};
  // Captures the snapshot by reference, so each call encodes it as it is at that moment, including
  // the displayable values added before the second call.
  const auto decoded = [&](int32_t minor) {
    return List.LoadFavoriteSnapshot(
        FavoriteRow(PayloadAt(snapshot, TVersionSet(CurrentMajorFormatVersion, {}), TVersionSet(minor, {}))));
  };
  const std::unique_ptr<TLUSnapShot> old = decoded(178);
  ASSERT_NE(old, nullptr);
  ASSERT_EQ(old->FiltersAndValues.size(), 1u);
  EXPECT_THAT(old->FiltersAndValues[0].DisplayableValues,
              ElementsAre(amount->DisplayName(), "<unknown>", "<unknown>", notAUid.substr(1), "plain"));
  // From minor 179 the displayable values are stored and stay as they are.
  filter.DisplayableValues = filter.Values;
  const std::unique_ptr<TLUSnapShot> current = decoded(179);
  ASSERT_NE(current, nullptr);
  // The marks are still in the texts: from this version on the values are taken as stored, with no
  // lookup of names.
  EXPECT_EQ(current->FiltersAndValues[0].DisplayableValues, filter.Values);
}

// --- Ownership and visibility by id ---

TEST_F(Favorites, OwnershipAnswersAndTheirLogLines) {
  Insert(Rows);
  struct Case {
    int id;
    bool owner;
    const char* log;
  };
  // Ann is the user throughout. Group 1 counts as hers just like favourite 2. Row 9 is hers too,
  // but lies in another application, and that is answered with false and an error; 404 gives false
  // without a line, as there is nothing to own.
  for (const Case& c : {Case{2, true, ""}, Case{1, true, ""}, Case{7, false, "Warning: This favorite does not belong to you."},
                        Case{9, false, "Error: This favorite does not belong to this application."},
                        Case{404, false, ""}}) {
    TakeCollectedLogMessages();
    EXPECT_EQ(List.UserIsOwnerOfSnapshotOrGroup(c.id), c.owner) << c.id;
    const std::vector<std::string> log = TakeCollectedLogMessages();
    if (*c.log == '\0') {
      EXPECT_THAT(log, IsEmpty()) << c.id;
    } else {
      EXPECT_THAT(log, ElementsAre(HasSubstr(c.log))) << c.id;
    }
  }
}

// The rule for one id is not quite the rule of the tree. Row 10 is missing from Ann's tree because
// of its vxProcessId, yet she can read it by id. ReadSnapshotFromId applies no visibility at all,
// so a caller that acts for a user needs the other method.
TEST_F(Favorites, ReadingByIdFollowsTheVisibilityRule) {
  Insert(Rows);
  struct Case {
    const char* name;
    Session session;
    int id;
    bool visible;
  };
  const Case cases[] = {
      {"own private", Ann, 2, true},
      {"colleague's public", Bob, 3, true},
      {"colleague's private", Bob, 2, false},
      {"other organisation's public", Ann, 8, false},
      {"public of another application", Bob, 9, false},
      {"own favourite for ideas", Ann, 10, true},
      {"missing", Ann, 404, false},
  };
  for (const Case& c : cases) {
    As(c.session);
    EXPECT_EQ(List.ReadVisibleSnapshotFromId(c.id) != nullptr, c.visible) << c.name;
    // The designer's test reads every favourite.
    if (c.id != 404) {
      EXPECT_NE(List.ReadSnapshotFromId(c.id), nullptr) << c.name;
    }
  }
}

// --- Sharing ---

TEST_F(Favorites, ShareHashIsMadeOnceAndKept) {
  Insert(Rows);
  // Equal to Ann's own organisation code, so the link carries no organisation part.
  Core->ServerSettings.DefaultOrganizationCode = "org";
  const std::string link = List.GetShareLink(2);
  ASSERT_THAT(link, HasSubstr("#fav="));
  // 5 is the length of "#fav=", so the hash is all that follows it.
  const std::string hash = link.substr(link.find("#fav=") + 5);
  EXPECT_EQ(hash.size(), 32u);
  EXPECT_EQ(hash.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(Select("select shareHash from favorites where id = 2")[0][0], hash);
  EXPECT_FALSE(Core->AuthenticationDatabase.isActive());
  // The second call must return the stored hash. A new one on each call would overwrite it and
  // break the links handed out before.
  EXPECT_EQ(List.GetShareLink(2), link);
  EXPECT_NE(NewFavoriteShareHash(), NewFavoriteShareHash());
  // Another favourite gets a hash of its own; a favourite for ideas has one too.
  const std::string other = List.GetShareLink(10);
  EXPECT_NE(other.substr(other.find("#fav=") + 5), hash);
}

// The refused ids are a group, a favourite of Bob, one of another application, Ann's own with
// damaged data and a row that does not exist. All give an empty link.
TEST_F(Favorites, NoLinkForGroupsUnreadableAndOthersFavorites) {
  Insert(Rows);
  SetData(11, "damaged");
  for (const int id : {1, 7, 9, 11, 404}) {
    EXPECT_EQ(List.GetShareLink(id), "") << id;
    EndRequest();
  }
  // A refusal must leave no trace: a hash written before the checks would make the count differ
  // from 0.
  EXPECT_EQ(Select("select count(*) from favorites where shareHash is not null")[0][0], "0");
  TakeCollectedLogMessages();
  EXPECT_EQ(List.GetShareableFavorite({{"item", R"({"nodeid":7,"parentid":6,"name":"Bob public"})"}}),
            R"({"result":false})");
  // Looks for this line among others, since the refusal of Bob's favourite may log its own reason
  // as well.
  EXPECT_THAT(TakeCollectedLogMessages(), testing::Contains("Error: Hash cannot be generated."));
  const std::string reply = List.GetShareableFavorite({{"item", R"({"nodeid":2,"parentid":1,"name":"Ann private"})"}});
  EXPECT_THAT(reply, testing::StartsWith(R"({"result":true,"url":")"));
  EXPECT_THAT(reply, HasSubstr("#fav="));
  // Malformed JSON raises an exception and is not turned into a reply with result false, so the
  // caller has to deal with both.
  EXPECT_THAT(lu_test::ErrorText<std::exception>([&] { List.GetShareableFavorite({{"item", "{nodeid"}}); }),
              testing::Not("(no exception)"));
}

// The session's organisation code, the server's default and the application code are the inputs
// that vary; the organisation id and the user stay Ann's.
struct LinkCase {
  const char* name;
  const char* organizationCode;
  const char* defaultOrganization;
  const char* code;
  const char* expected;  // the link up to "#fav="
};

class ShareLinks : public Favorites, public testing::WithParamInterface<LinkCase> {};

// Each text in the link is written as two hexadecimal digits per byte: "Zoo" becomes 5A6F6F and
// "far" 666172. A space and a slash therefore need no escaping, and a character of two bytes gives
// four digits.
TEST_P(ShareLinks, QueryPartsAreHexOfTheirTexts) {
  const LinkCase& c = GetParam();
  App.ApplicationCode = c.code;
  // Stored under the code of the case, because a favourite of any other application would give no
  // link.
  Insert({{1, c.code, 1, false, false, -1, "Fav", 1}});
  Core->UserSession.OrganizationCode = c.organizationCode;
  Core->ServerSettings.DefaultOrganizationCode = c.defaultOrganization;
  const std::string link = List.GetShareLink(1);
  EXPECT_EQ(link.substr(0, link.find("#fav=")), c.expected);
}

// The organisation part appears in one case, where "far" differs from the default "org". A code
// equal to the default, an empty one and "_org" leave it out.
INSTANTIATE_TEST_SUITE_P(
    Table, ShareLinks,
    testing::Values(
        // No BaseUrlOverride and no session URL: the link starts with "?".
        LinkCase{"DefaultOrganization", "org", "org", "Zoo", "?module=5A6F6F"},
        LinkCase{"NoOrganizationCode", "", "org", "Zoo", "?module=5A6F6F"},
        LinkCase{"UnderscoreOrg", "_org", "org", "Zoo", "?module=5A6F6F"},
        LinkCase{"OtherOrganization", "far", "org", "Zoo", "?o=666172&module=5A6F6F"},
        LinkCase{"BytesOfTheCode", "org", "org", "a b/\xc3\xa9", "?module=6120622FC3A9"}),
    [](const testing::TestParamInfo<LinkCase>& p) { return p.param.name; });

// The hash replaces the rule of private and public, but not the other limits: the reader must be
// of the owner's organisation and in the favourite's application. Otherwise the answer is null,
// the same as for an unknown hash.
TEST_F(Favorites, SnapshotByHashForTheOwnersOrganizationOnly) {
  Insert(Rows);
  const std::string link = List.GetShareLink(2);
  const std::string hash = link.substr(link.find("#fav=") + 5);
  EndRequest();
  // A private favourite opens for a colleague, not for another organisation.
  As(Bob);
  const std::unique_ptr<TLUSnapShot> shared = List.GetSnapshotFromHash(hash);
  ASSERT_NE(shared, nullptr);
  // Still Ann, although Bob opened it: the owner is that of the row, not the reader.
  EXPECT_EQ(shared->FOwnerUserID, "1");
  EXPECT_FALSE(Core->AuthenticationDatabase.isActive());
  EXPECT_EQ(List.GetFavoriteNameByShareHash(hash), "Ann private");
  As(Cid);
  EXPECT_EQ(List.GetSnapshotFromHash(hash), nullptr);
  As(Bob);
  EXPECT_EQ(List.GetSnapshotFromHash("00000000000000000000000000000000"), nullptr);
  App.ApplicationCode = "Elk";
  EXPECT_EQ(List.GetSnapshotFromHash(hash), nullptr);
  // Asking for a name demands that the hash exists and asserts if it does not, unlike
  // GetSnapshotFromHash, which gives null.
  EXPECT_THAT(lu_test::AssertionLine([&] { List.GetFavoriteNameByShareHash("nothing"); }),
              HasSubstr("qres.size() == 1"));
}

// Share links in the configuration modes: "environment=" only for an instance outside the default
// environment.
struct ModeCase {
  const char* name;
  // True selects an instance of the environment "prod"; false selects a workspace, which has no
  // environment part in its links.
  bool instance;
  const char* defaultEnvironment;
  const char* expected;
};

class ShareLinkModes : public lu_test::TempFolderTest, public testing::WithParamInterface<ModeCase> {};

TEST_P(ShareLinkModes, EnvironmentOnlyInInstanceModeOutsideTheDefault) {
  const ModeCase& c = GetParam();
  // Set before the core is made, so that UIDs created from here on are the same in each run; this
  // fixture does not derive from the one that the other tests get their seed through.
  SetUUIDSeed(FixedUUIDSeed());
  const std::string root = At("cfg") + "/";
  const std::string settings = lu_test::SettingsWithEnvironments(
      {"prod"}, std::string("\"DefaultEnvironment\": \"") + c.defaultEnvironment + "\"");
  lu_test::TCoreOnRoot core(root, atWebLive, settings);
  core->UserSession.UserId = "1";
  core->UserSession.OrganizationId = "1";
  core->UserSession.OrganizationCode = "org";
  core->ServerSettings.DefaultOrganizationCode = "org";
  if (c.instance) {
    lu_test::SelectInstance(*core, "prod", "inst1", lu_test::WriteRelease(root, "prod", {{"readme.txt", "x"}}));
  } else {
    lu_test::SelectWorkspace(*core, "alice/ws");
  }
  // The path is asked of the core after the instance or workspace is chosen, and not set by the
  // test as in the other fixture.
  lu_test::WriteAuthenticationDatabase(core->AuthenticationDatabase.Path(), People);
  // Declared after the core, so it is destroyed before the core it points to.
  TApplication app(core.get());
  app.ApplicationCode = "Zoo";
  {
    // The inner block ends the transaction before the link is asked for, which needs the database
    // itself to store the hash.
    TSQLiteTransaction fill = core->AuthenticationDatabase.BeginTransaction("fill", dbModeReadWrite);
    // An empty snapshot will do: a link needs a payload that can be read, not one that names an
    // existing dashboard.
    TLUSnapShot snapshot;
    SqlParams params;
    params.AddAnonymous(app.Favorites.EncodeFavoritePayload(snapshot));
    fill.Query("insert into favorites (id, projectCode, userID, parentID, name, ordering, data) values (1, 'Zoo', 1, "
               "-1, 'Fav', 1, ?)",
               params);
    fill.Commit();
  }
  const std::string link = app.Favorites.GetShareLink(1);
  EXPECT_EQ(link.substr(0, link.find("#fav=")), c.expected);
}

// With the default "production" the instance in "prod" gets environment=70726F64, the bytes of
// "prod" in hexadecimal. The workspace has the same default and gets none, so the mode counts as
// well as the comparison of names.
INSTANTIATE_TEST_SUITE_P(
    Modes, ShareLinkModes,
    testing::Values(ModeCase{"Workspace", false, "production", "?module=5A6F6F"},
                    ModeCase{"InstanceOutsideTheDefault", true, "production", "?module=5A6F6F&environment=70726F64"},
                    ModeCase{"InstanceOfTheDefault", true, "prod", "?module=5A6F6F"}),
    [](const testing::TestParamInfo<ModeCase>& p) { return p.param.name; });

}  // namespace
