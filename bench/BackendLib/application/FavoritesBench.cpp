// The favourites list of one user over an authentication database file, beside the sqlite3 tool.
// 1. LoadFavorites over 5,000 rows the user sees (5,000 more belong to another application and
//    organisation), warm: every payload's dashboard is cached after the first load. Timed on an open
//    connection and per request (opening the connection, committing and closing it). Beside it the
//    sqlite3 tool runs the same two statements on the same file in one process with ".timer on"; its
//    rows are the check of the loaded tree (ids, parents and names in order).
// 2. A drag through HandleRequest in a table of 100,000 rows of which the user sees 500 (the rest
//    belong to other applications and organisations): a favourite dropped before another in its group,
//    then back, per request with its commit; the tree is checked after every drag. The commit waits for
//    the disk, so its share is printed apart.
// Usage: favorites_bench [--rounds N] [--keep] (--keep leaves the database files and names their folder)

#include "BenchTiming.h"
#include "UInstallLayout.h"
#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UNavInfo.h"
#include "database/USQLiteDatabase.h"
#include "model/UFavoritesList.h"
#include "service/URequestUpdate.h"
#include "uid/UUID.h"
#include "views/ULUSnapShot.h"

#include <QTemporaryDir>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_bench::Clock;
using lu_bench::Fail;
using lu_bench::Median;
using lu_bench::MillisecondsSince;

bool KeepFiles = false;

// Organisation 1 holds users 1 (the bench user) and 2, organisation 2 user 3; the application "Zoo"
// gives each an access row.
const char* const People =
    "insert into organization (id, code, name, dataCheck) values (1, 'org', 'Org', 'o');"
    "insert into organization (id, code, name, dataCheck) values (2, 'far', 'Far', 'f');"
    "insert into user (id, organizationID, login, name) values (1, 1, 'ann', 'Ann');"
    "insert into user (id, organizationID, login, name) values (2, 1, 'bob', 'Bob');"
    "insert into user (id, organizationID, login, name) values (3, 2, 'cid', 'Cid');"
    "insert into project (id, name, code, config, ordering) values (1, 'Zoo', 'Zoo', 'zoo.lup', 1);"
    "insert into project_user_access (projectID, userID, hasAccess) values (1, 1, 1);"
    "insert into project_user_access (projectID, userID, hasAccess) values (1, 2, 1);"
    "insert into project_user_access (projectID, userID, hasAccess) values (1, 3, 1);";

// The rows of one database: the user sees `visible` rows of "Zoo" (groups of 25 favourites, a fifth of
// them a colleague's public ones); `hidden` more lie in other applications and the other organisation,
// half at top level and half in groups of their own.
struct TRowPlan {
  int32_t visible;
  int32_t hidden;
};

struct TBench {
  QTemporaryDir Folder;
  std::string Db;
  std::unique_ptr<TCore> Core;
  std::unique_ptr<TApplication> App;
  TDashboard* Board = nullptr;

  explicit TBench(const std::string& name) {
    const std::string root = Folder.path().toStdString() + "/";
    if (KeepFiles) {
      Folder.setAutoRemove(false);
      std::printf("files of %s: %s\n", name.c_str(), root.c_str());
    }
    TInstallLayout layout = GetInstallLayout();
    layout.FInstallDir = root;
    SetInstallLayout(std::make_unique<TInstallLayout>(layout));
    std::filesystem::create_directories(root + "databases");
    Db = root + "databases/" + name + ".db";
    Core = std::make_unique<TCore>(atWebLive, std::string("{}"));
    Core->UserSession.UserId = "1";
    Core->UserSession.OrganizationId = "1";
    Core->UserSession.OrganizationCode = "org";
    App = std::make_unique<TApplication>(Core.get());
    App->ApplicationCode = "Zoo";
    Board = App->NavInfo().AddDashboard("Board", "", TUID::TreeRootId(), TUID());
  }

  void Fill(const TRowPlan& plan) {
    // The layer creates only temporary databases; the finished file is moved where it belongs.
    const std::string made = std::filesystem::path(Db).parent_path() / "LUTMPDatabase-favorites.db";
    TLUSnapShot snapshot;
    snapshot.DashboardRef = {Board->UID(), "Board"};
    const std::string payload = App->Favorites.EncodeFavoritePayload(snapshot);
    {
      TSQLiteDatabase database(dbtEndUserInfo, made);
      TSQLiteTransaction fill = database.BeginTransaction("fill", dbModeReadWrite);
      fill.RunQueryScript(People);
      int64_t id = 0;
      const auto insert = [&](const std::string& code, int32_t user, bool isPublic, bool isGroup, int64_t parent,
                              const std::string& name, int64_t ordering) {
        SqlParams params;
        params.AddAnonymous(std::to_string(++id));
        params.AddAnonymous(code);
        params.AddAnonymous(std::to_string(user));
        params.AddAnonymous(isPublic);
        params.AddAnonymous(isGroup);
        params.AddAnonymous(std::to_string(parent));
        params.AddAnonymous(name);
        params.AddAnonymous(std::to_string(ordering));
        params.AddAnonymous(isGroup ? std::string() : payload);
        fill.Query("insert into favorites (id, projectCode, userID, isPublic, isGroup, parentID, name, ordering, "
                   "data) values (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   params);
        return id;
      };
      int64_t ordering = 0;
      int64_t group = -1;
      for (int32_t i = 0; i < plan.visible; ++i) {
        if (i % 26 == 0) {
          group = insert("Zoo", 1, false, true, -1, "Group " + std::to_string(i / 26), ++ordering);
          continue;
        }
        const bool colleague = i % 5 == 0;
        insert("Zoo", colleague ? 2 : 1, colleague, false, group, "Favorite " + std::to_string(i), ++ordering);
      }
      int64_t otherGroup = -1;
      for (int32_t i = 0; i < plan.hidden; ++i) {
        const bool farAway = i % 2 == 0;
        const std::string code = farAway ? "Zoo" : "App" + std::to_string(i % 97);
        const int32_t user = farAway ? 3 : 2;
        if (i % 50 == 0) otherGroup = insert(code, user, false, true, -1, "Other group", ++ordering);
        insert(code, user, true, false, i % 4 < 2 ? -1 : otherGroup, "Other " + std::to_string(i), ++ordering);
      }
      fill.Commit();
    }
    std::filesystem::rename(made, Db);
    // The file just written is flushed first: a commit's sync would otherwise wait for all of it.
    ::sync();
    Core->AuthenticationDatabase.SetPath(Db);
  }

  void EndRequest() {
    if (Core->AuthenticationDatabase.isActive()) Core->AuthenticationDatabase.CloseKeptOpen();
  }
};

// Runs the sqlite3 tool on the file with the script; its standard output.
std::string Sqlite3(const std::string& db, const std::string& script) {
  const std::string scriptFile = db + ".sql";
  std::ofstream(scriptFile) << script;
  const std::string command = "sqlite3 -batch -bail '" + db + "' < '" + scriptFile + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) Fail("sqlite3 did not start");
  std::string out;
  std::array<char, 65536> buffer{};
  for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) out.append(buffer.data(), n);
  if (pclose(pipe) != 0) Fail("sqlite3 failed (is it installed? sudo apt-get install -y sqlite3)");
  return out;
}

const char* const HomeStatement =
    "select project_user_access.homeFavoriteID from project_user_access join project on project.id = "
    "project_user_access.projectID where project.code = 'Zoo' and project_user_access.userID = '1';\n";
const char* const ListStatement =
    "select favorites.id, favorites.parentID, favorites.name, favorites.isGroup, favorites.userID, "
    "favorites.isPublic from user cross join favorites on user.id = favorites.userID where favorites.projectCode = 'Zoo' "
    "and user.organizationID = '1' and (favorites.isGroup or favorites.isPublic or favorites.userID = '1') and "
    "favorites.vxProcessId is null order by favorites.ordering;\n";

// The tree as the tool's rows would give it: id|parentID|name per line.
std::string TreeRows(const TFavoritesList& list) {
  std::string text;
  for (const TGroupedListItem& item : list.Tree().Items)
    text += std::to_string(item.NodeId) + "|" + std::to_string(item.ParentId) + "|" + item.Name + "\n";
  return text;
}

// The tool's time for the two statements, per round: the sum of the "Run Time: real" lines of a round.
std::vector<double> ToolTimes(const std::string& db, int rounds) {
  std::string script = ".output /dev/null\n.timer on\n";
  for (int i = 0; i < rounds; ++i) script += std::string(HomeStatement) + ListStatement;
  const std::string out = Sqlite3(db, script);
  std::vector<double> statements;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("Run Time: real ")) statements.push_back(std::stod(line.substr(15)) * 1000.0);
  if (statements.size() != static_cast<size_t>(rounds) * 2)
    Fail("the tool gave " + std::to_string(statements.size()) + " timer lines");
  std::vector<double> perRound;
  for (size_t i = 0; i + 1 < statements.size(); i += 2) perRound.push_back(statements[i] + statements[i + 1]);
  return perRound;
}

void LoadBench(int rounds) {
  TBench bench("load");
  bench.Fill({5000, 5000});
  TFavoritesList& list = bench.App->Favorites;

  const Clock::time_point coldStart = Clock::now();
  list.LoadFavorites();
  bench.EndRequest();
  const double cold = MillisecondsSince(coldStart);
  if (list.Tree().Items.size() != 5000) Fail("the tree holds " + std::to_string(list.Tree().Items.size()) + " items");
  // The list statement's rows, cut to the columns the tree keeps as they are.
  const std::string toolRows = Sqlite3(
      bench.Db,
      ".mode list\n.separator |\nselect favorites.id, favorites.parentID, favorites.name from user cross join favorites "
      "on user.id = favorites.userID where favorites.projectCode = 'Zoo' and user.organizationID = '1' and "
      "(favorites.isGroup or favorites.isPublic or favorites.userID = '1') and favorites.vxProcessId is null order by "
      "favorites.ordering;\n");
  if (TreeRows(list) != toolRows) Fail("the loaded tree differs from the tool's rows");

  std::vector<double> perRequest;
  std::vector<double> onOpenConnection;
  for (int i = 0; i < rounds; ++i) {
    Clock::time_point start = Clock::now();
    list.LoadFavorites();
    bench.EndRequest();
    perRequest.push_back(MillisecondsSince(start));
    bench.Core->AuthenticationDatabase.KeepOpen("bench");
    start = Clock::now();
    list.LoadFavorites();
    onOpenConnection.push_back(MillisecondsSince(start));
    bench.EndRequest();
  }
  if (TreeRows(list) != toolRows) Fail("a reloaded tree differs from the tool's rows");
  const double tool = Median(ToolTimes(bench.Db, rounds));
  const double open = Median(onOpenConnection);
  std::printf("LoadFavorites, 5,000 visible of 10,000 rows (median of %d)\n", rounds);
  std::printf("  first load (every payload decoded once): %8.2f ms\n", cold);
  std::printf("  warm, on an open connection:             %8.2f ms\n", open);
  std::printf("  warm, per request (open, commit, close): %8.2f ms\n", Median(perRequest));
  std::printf("  sqlite3 tool, the same two statements:   %8.2f ms\n", tool);
  std::printf("  ratio warm / tool:                       %8.2f x (target <= 3 x, and <= 50 ms)\n", open / tool);
}

std::string ItemJson(const TGroupedListItem& item) {
  return "{\"nodeid\":" + std::to_string(item.NodeId) + ",\"parentid\":" + std::to_string(item.ParentId) +
         ",\"name\":\"" + item.Name + "\",\"type\":\"" + item.Type + "\"}";
}

void DragBench(int rounds) {
  TBench bench("drag");
  bench.Fill({500, 99500});
  TFavoritesList& list = bench.App->Favorites;
  list.LoadFavorites();
  bench.EndRequest();
  if (list.Tree().Items.size() != 500) Fail("the drag tree holds " + std::to_string(list.Tree().Items.size()));
  // Two favourites of the first group: the third is dropped before the first, then the first (now
  // second) before it again, so every round ends where it began.
  const std::vector<TGroupedListItem>& items = list.Tree().Items;
  const TGroupedListItem group = items[0];
  std::vector<TGroupedListItem> children;
  for (const TGroupedListItem& item : items)
    if (item.ParentId == group.NodeId && item.Type == "favorite" && item.Data.Buffer.find("\"isowner\":true") != std::string::npos)
      children.push_back(item);
  if (children.size() < 3) Fail("the first group has too few of the user's favourites");
  const TGroupedListItem a = children[0];
  const TGroupedListItem c = children[2];

  const auto positionOf = [&](int64_t id) {
    const std::vector<TGroupedListItem>& now = list.Tree().Items;
    for (size_t i = 0; i < now.size(); ++i)
      if (now[i].NodeId == id) return static_cast<int64_t>(i);
    Fail("a dragged favourite left the tree");
  };
  std::vector<double> loads;
  for (int i = 0; i < rounds; ++i) {
    const Clock::time_point start = Clock::now();
    list.LoadFavorites();
    bench.EndRequest();
    loads.push_back(MillisecondsSince(start));
  }
  std::vector<double> drags;
  std::vector<double> commits;
  for (int i = 0; i < rounds; ++i) {
    for (const auto& [source, target] : {std::pair{c, a}, std::pair{a, c}}) {
      const TRequestParameters params{
          {"task", "DragBefore"}, {"sourceObj", ItemJson(source)}, {"targetObj", ItemJson(target)}};
      TRequestUpdateSet updates;
      const Clock::time_point start = Clock::now();
      const std::string reply = list.HandleRequest(params, updates);
      const Clock::time_point handled = Clock::now();
      bench.EndRequest();
      drags.push_back(MillisecondsSince(start));
      commits.push_back(MillisecondsSince(handled));
      if (reply != "[]") Fail("the drag answered " + reply);
      if (positionOf(source.NodeId) >= positionOf(target.NodeId)) Fail("the dragged favourite is not before its target");
    }
  }
  if (list.Tree().Items.size() != 500) Fail("a drag changed the number of items");
  std::printf("A drag through HandleRequest, 500 visible of 100,000 rows (median of %zu drags)\n", drags.size());
  std::printf("  per request (two loads of the list):     %8.2f ms (target <= 20 ms)\n", Median(drags));
  std::printf("  of which the commit (the disk's sync):   %8.2f ms\n", Median(commits));
  std::printf("  LoadFavorites alone, per request:        %8.2f ms\n", Median(loads));
}

}  // namespace

int main(int argc, char** argv) {
  SetUUIDSeed(FixedUUIDSeed());
  int rounds = 15;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    if (std::strcmp(argv[i], "--keep") == 0) KeepFiles = true;
  }
  LoadBench(rounds);
  DragBench(rounds);
  return 0;
}
