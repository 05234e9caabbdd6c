// The favourites store of the web client: the tasks that create, rename, move, re-capture, duplicate
// and delete favourites and groups, choose the home favourite and feed the favourite editor, and the
// writers every change goes through. Each change is written on the authentication database's kept-open
// connection and followed by a reload of the list, so the tree always shows the table.

#include "model/UFavoritesList.h"

#include "StringConvert.h"
#include "UAssert.h"
#include "application/document/UApplication.h"
#include "application/states/USnapshotCapture.h"
#include "controls/USnapshotFilter.h"
#include "controls/UTableItemControl.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UNavInfo.h"
#include "database/USQLiteDatabase.h"
#include "database/USQLiteSavepoint.h"
#include "json/UJSONBuilder.h"
#include "json/UParseJson.h"
#include "lu/exception.h"
#include "lu/on_leave.h"
#include "service/UTaskTable.h"
#include "storage/UGroupedList.h"
#include "tables/UMultiDataSet.h"
#include "uid/UUID.h"
#include "views/ULUSnapShot.h"
#include "views/UViewTaskItems.h"

#include <rapidjson/document.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace DudizezAzevoz {
namespace {

// Asserts that there is a core, so the callers below can use its session and database without
// testing for null themselves.
TCore& CoreOf(TApplication& application) {
  LU_ASSERT_MSG(application.Core() != nullptr, "the favourites need the core's session");
  return *application.Core();
}

// Orderings go to the database as decimal text with at most 15 fraction digits, "." as separator.
std::string OrderingText(float ordering) { return FloatToStrSep(static_cast<double>(ordering), 0, 15, ".", ""); }

// Takes 64 bits so that a 32-bit id widens without a cast. Ids are bound to the statements as
// decimal text.
std::string IdText(int64_t id) { return IntToStr(id); }

// Either the administrator flag or the user's own right is enough. The answer decides the isPublic
// column on a write and is also handed to the favourite editor.
bool MayPublish(TApplication& application) {
  const TUserSession& session = CoreOf(application).UserSession;
  return session.IsAdmin || session.MayPublishFavorites;
}

// A 32-bit id of an item the client sent; an id outside that range names no favourite.
int32_t NodeIdOf(const TGroupedListItem& item) {
  // Without this test the cast below could turn a larger number into the id of some other row.
  // Negative ids pass, as -1 stands for an item that is not stored yet.
  if (item.NodeId < INT32_MIN || item.NodeId > INT32_MAX) throw lu::exception("Invalid favorite id.");
  return static_cast<int32_t>(item.NodeId);
}

// An exact copy of the tree, its items owned by the copy.
std::unique_ptr<TGroupedList> CopyOfTree(const TGroupedList& tree) {
  // HandleRequest keeps the copy to put it back after a failure. The copied items still point to
  // the old tree, which is why Owner is set again on each of them.
  auto copy = std::make_unique<TGroupedList>();
  copy->Items = tree.Items;
  for (TGroupedListItem& item : copy->Items) item.Owner = copy.get();
  return copy;
}

// The ancestors of a favourite row cannot be more than the rows there are; a longer walk meets a
// cycle that damaged data left.
constexpr size_t MaxParentWalk = 1 << 20;

// Both fields are named because Find looks at both before it gives up.
lu::exception InvalidFavoritesRequest(const TRequestParameters& params) {
  return lu::exception("Invalid url parameters: " + RequestParameter(params, "type") + ": " +
                       RequestParameter(params, "FavType"));
}

}  // namespace

// One favourites request with its selection read; a task of the table answers it.
class TFavoritesTasks {
 public:
  using TMember = std::string (TFavoritesTasks::*)();

  // The member that answers the task, else the one of the FavType; none when the table has neither.
  static TMember Find(const std::string& task, const std::string& favType);

  // List and Params are held by reference, so the object must not outlive the request being
  // answered.
  TFavoritesTasks(TFavoritesList& list, const TRequestParameters& params)
      : List(list), Params(params), Items(GroupedListItemsFromJson(RequestParameter(params, "items"))) {}

  std::string Run(TMember member) { return (this->*member)(); }

 private:
  TFavoritesList& List;
  const TRequestParameters& Params;
  // Read from the request and independent of the list's tree. The tasks loop over these items
  // while the writers replace the tree through LoadFavorites, which a loop over the tree itself
  // would not survive.
  const std::vector<TGroupedListItem> Items;

  std::string Delete();
  // Stores nothing. A missing or unreadable parent becomes -1, the root.
  std::string NewGroup() { return List.NewGroupJson(StrToIntDef(RequestParameter(Params, "parent"), -1)); }
  std::string SetHome() { return ChangeHome(false); }
  std::string RemoveHome() { return ChangeHome(true); }
  std::string ChangeHome(bool remove);
  // The task's name is passed on because MoveFavorite reads from it where the source is dropped.
  std::string Move() {
    List.MoveFavorite(RequestParameter(Params, "task"), Params);
    return "[]";
  }
  std::string Rename();
  std::string Update();
  std::string Duplicate();
  std::string NewFavorite() { return List.NewFavoriteData(); }
  std::string UpdateFavorite();
  std::string GetFavoriteData() { return List.GetFavoriteData(Params); }
  std::string UpdateFavoritesGroup() { return List.UpdateFavoritesGroup(RequestParameter(Params, "data")); }
};

// Builds two tables from one .def file by including it under two different row macros. The task is
// looked up first, so FavType counts only when the task has no row. HandleRequest turns a null
// result into an exception.
TFavoritesTasks::TMember TFavoritesTasks::Find(const std::string& task, const std::string& favType) {
  struct TTask {
    const char* Name;
    TMember Member;
  };
  static const TTask tasks[] = {
#define FAVORITES_TASK(name, member, parameters) {name, &TFavoritesTasks::member},
#include "application/states/UFavoritesTasks.def"
  };
  static const TTask editorTasks[] = {
#define FAVORITES_EDITOR_TASK(name, member, parameters) {name, &TFavoritesTasks::member},
#include "application/states/UFavoritesTasks.def"
  };
  if (const TTask* found = FindTaskRow(tasks, task)) return found->Member;
  if (const TTask* found = FindTaskRow(editorTasks, favType)) return found->Member;
  return nullptr;
}

// Reading the whole list returns early, without a rerender or a savepoint. Another known task runs
// under a savepoint, with copies of the list's state ready to be put back if it throws.
std::string TFavoritesList::HandleRequest(const TRequestParameters& params, TRequestUpdateSet& updates) {
  const std::string task = RequestParameter(params, "task");
  if (task == "getAllList") return GetAllListJson();
  updates.Include(ruRerender);
  // The selection is read first: a malformed "items" is reported before the task is looked at.
  TFavoritesTasks tasks(*this, params);
  // A request the list does not know is refused before the database is opened for it.
  const TFavoritesTasks::TMember member = TFavoritesTasks::Find(task, RequestParameter(params, "FavType"));
  if (!member) throw InvalidFavoritesRequest(params);
  // A task changes the rows and the list together or neither. The request handler rolls the users'
  // database back after a failed request, as the database layer defines and as a bundle's inner request
  // does too, so a failed task's statements are not kept; the list goes back with them, since a list
  // showing rows the database no longer holds would be plainly wrong. The request's own savepoint, as a
  // failed request inside a bundle leaves the connection running.
  TSQLiteSavepoint savepoint(Database().KeepOpen("favorites request"), "favorites_request", "Favourites change");
  // LoadFavorites replaces the tree, sets the home id anew and fills the dashboard cache, so these
  // three are saved before the task runs.
  std::unique_ptr<TGroupedList> shownTree = CopyOfTree(*FItems);
  const int32_t shownHome = FHomeFavoriteID;
  std::map<int32_t, TUID> shownDashboards = FDashboardCache;
  bool succeeded = false;
  // Runs on a return as well as on an exception, hence the flag. Declared after the savepoint, it
  // is destroyed before it, and it needs no database since it just swaps and assigns the saved
  // state.
  const lu::on_leave restore([&] {
    if (succeeded) return;
    FItems.swap(shownTree);
    FHomeFavoriteID = shownHome;
    FDashboardCache.swap(shownDashboards);
  });
  std::string reply = tasks.Run(member);
  // Released before the flag is set: should the release throw, the list still goes back to its
  // saved state.
  savepoint.Release();
  succeeded = true;
  return reply;
}

// An item that was removed along with its group earlier in the loop has no row any more, so the
// ownership test skips it. With group 4 and its child 9 of the same user selected, deleting 4
// takes 9 along and the turn of 9 does nothing.
std::string TFavoritesTasks::Delete() {
  for (const TGroupedListItem& item : Items) {
    const int32_t id = NodeIdOf(item);
    if (!List.UserIsOwnerOfSnapshotOrGroup(id)) continue;
    // Clearing the home reloads the list, so FHomeFavoriteID no longer names this row when it is
    // deleted.
    if (id == List.FHomeFavoriteID) List.SetHomeFavorite(id, true);
    List.RemoveFromDatabase(id);
  }
  return "[]";
}

// Setting and clearing differ in the flag alone; the id is range-checked before the database is
// touched.
std::string TFavoritesTasks::ChangeHome(bool remove) {
  const TGroupedListItem item = ParseEditItem(RequestParameter(Params, "item"));
  List.SetHomeFavorite(NodeIdOf(item), remove);
  return "[]";
}

// Reads the stored payload and writes it back under the new name. Ordering -1 leaves the position
// alone, but the parent is written as the client sent it, so the item has to carry its current
// parent to stay where it is.
std::string TFavoritesTasks::Rename() {
  const TGroupedListItem item = ParseEditItem(RequestParameter(Params, "item"));
  const int32_t id = NodeIdOf(item);
  if (List.UserIsOwnerOfSnapshotOrGroup(id)) {
    const std::unique_ptr<TLUSnapShot> snapshot = List.GetSnapshotFromId(id);
    List.StoreKeepingUnreadablePayload(snapshot.get(), id, RequestParameter(Params, "newname"),
                                       TFavoritesList::ParentIdOf(item), -1);
  }
  return R"({"success":true})";
}

// One captured state can replace one payload, so an empty or multiple selection is refused before
// anything is read.
std::string TFavoritesTasks::Update() {
  if (Items.size() != 1) throw lu::exception("Unable to update multiple favorites at the same time");
  const TGroupedListItem& item = Items.front();
  const int32_t id = NodeIdOf(item);
  if (List.UserIsOwnerOfSnapshotOrGroup(id)) {
    const std::unique_ptr<TLUSnapShot> old = List.GetSnapshotFromId(id);
    // Without the stored state there is no visibility to keep; nothing is written.
    if (!old) {
      if (List.IsGroupRow(id)) throw lu::exception("Unable to update a group of favorites.");
      throw lu::exception("Unable to update the favorite: its stored state cannot be read.");
    }
    const std::unique_ptr<TLUSnapShot> current = List.CaptureCurrentState();
    // The writer derives isPublic from the scope, so the old scope is carried over to keep a
    // re-capture from changing who sees the favourite.
    current->Scope = old->Scope;
    // For the current home the flag sets the home again after the write. Ordering -1 keeps the
    // place among the siblings.
    List.UpdateAddSnapshotOrGroupToDatabase(current.get(), id, item.Name, TFavoritesList::ParentIdOf(item),
                                            id == List.FHomeFavoriteID, -1);
  }
  return "[]";
}

// InTree tests that the user sees the row, not that the user owns it, so another user's public
// favourite can be copied and the copy belongs to the current user. A group is copied as a single
// row; its children are not followed.
std::string TFavoritesTasks::Duplicate() {
  for (const TGroupedListItem& item : Items) {
    const int32_t id = NodeIdOf(item);
    if (!List.InTree(id)) continue;
    const std::unique_ptr<TLUSnapShot> snapshot = List.GetSnapshotFromId(id);
    // Copying an unreadable favourite would make a group of it.
    if (!snapshot && !List.IsGroupRow(id)) continue;
    // With the original at 2, a sibling at 3 moves to 4 and the copy is stored at 2, so original
    // and copy both come before that sibling.
    const float ordering = List.GetSortValue(id);
    const int32_t parent = TFavoritesList::ParentIdOf(item);
    List.IncreaseAllSortvaluesAboveForParent(ordering, parent);
    // Id -1 makes the writer insert a row. The writer also reloads the tree, so DuplicateName
    // counts this copy when the next item is handled.
    List.UpdateAddSnapshotOrGroupToDatabase(snapshot.get(), -1, List.DuplicateName(item.Name), parent, false, ordering);
  }
  return "[]";
}

std::string TFavoritesTasks::UpdateFavorite() {
  // An unreadable flag is false.
  bool makeHome = false;
  if (!TryStrToBool(RequestParameter(Params, "MakeHome"), makeHome)) makeHome = false;
  // The parts travel as JSON texts and are parsed by the callee. An empty InsertAfter asks for no
  // particular position.
  List.UpdateFavorite(RequestParameter(Params, "SnapshotJson"), RequestParameter(Params, "ItemJson"),
                      RequestParameter(Params, "ExtraData"), makeHome, RequestParameter(Params, "InsertAfter"));
  return R"({"success":true})";
}

// A move rewrites the source's parent and, for a drop beside the target, its ordering, after the
// siblings have made room. A task that is neither DragOver nor DragBefore drops the source after
// the target.
void TFavoritesList::MoveFavorite(const std::string& task, const TRequestParameters& params) {
  const TGroupedListItem source = ParseEditItem(RequestParameter(params, "sourceObj"));
  const TGroupedListItem target = ParseEditItem(RequestParameter(params, "targetObj"));
  const int32_t sourceId = NodeIdOf(source);
  const int32_t targetId = NodeIdOf(target);
  // The user must own both rows. A drop on the row itself or beside its own direct child is
  // refused here; deeper descendants are caught by the walk up the table below.
  const bool allowed = UserIsOwnerOfSnapshotOrGroup(sourceId) && UserIsOwnerOfSnapshotOrGroup(targetId) &&
                       sourceId != targetId && sourceId != target.ParentId;
  if (allowed) {
    // Only groups take items.
    const std::string move = task == "DragOver" && target.Type == "favorite" ? "DragBefore" : task;
    // A drop over a group makes that group the parent, while a drop beside the target shares the
    // target's parent.
    const int32_t parent = move == "DragOver" ? targetId : ParentIdOf(target);
    // A group dropped into its own subtree would leave the root in a cycle with everything below it.
    if (!IsInSubtreeOfRow(parent, sourceId)) {
      const std::unique_ptr<TLUSnapShot> snapshot = GetSnapshotFromId(sourceId);
      // Stays -1 for a drop into a group, so the row keeps its stored ordering number among its
      // new siblings.
      float ordering = -1;
      if (move != "DragOver") {
        // With the target at 2, DragBefore uses the threshold 1.99: the target moves to 3 and the
        // source takes 2. Dropping after uses 2.01: the target stays, a sibling at 3 moves to 4
        // and the source takes 3. The margin of 0.01 keeps rounding from deciding whether the
        // target itself moves.
        const float sibling = GetSortValue(targetId);
        const double threshold = move == "DragBefore" ? static_cast<double>(sibling) - 0.01
                                                      : static_cast<double>(sibling) + 0.01;
        IncreaseAllSortvaluesAboveForParent(static_cast<float>(threshold), parent);
        ordering = move == "DragBefore" ? sibling : sibling + 1;
      }
      StoreKeepingUnreadablePayload(snapshot.get(), sourceId, source.Name, parent, ordering);
    }
  }
  // A refused move has written nothing, yet the tree is still read again from the table.
  LoadFavorites();
}

// A null snapshot means either a group or a favourite that cannot be read, and IsGroupRow tells
// them apart. Passing an unreadable favourite on to the full writer would replace its payload with
// an empty one.
void TFavoritesList::StoreKeepingUnreadablePayload(TLUSnapShot* snapshot, int32_t id, const std::string& name,
                                                   int32_t parent, float ordering) {
  if (snapshot || IsGroupRow(id)) {
    UpdateAddSnapshotOrGroupToDatabase(snapshot, id, name, parent, false, ordering);
    return;
  }
  // A payload this program cannot read (damaged, or from a newer version) is kept as it is, and so is
  // its visibility: only the place and the name change.
  if (!UserIsOwnerOfSnapshotOrGroup(id)) {
    LoadFavorites();
    return;
  }
  TSQLiteTransaction& connection = Database().KeepOpen("UpdateAddSnapshotOrGroupToDatabase");
  SqlParams values;
  values.AddAnonymous(name);
  values.AddAnonymous(IdText(parent));
  // A negative ordering means that none was given, so the column is left out of the statement.
  // Zero is a real position.
  if (ordering >= 0) {
    values.AddAnonymous(OrderingText(ordering));
    values.AddAnonymous(IdText(id));
    connection.Query("update favorites set name = ?, parentID = ?, ordering = ? where id = ?", values);
  } else {
    values.AddAnonymous(IdText(id));
    connection.Query("update favorites set name = ?, parentID = ? where id = ?", values);
  }
  LoadFavorites();
}

// A negative id inserts a row; another id updates that row if the user owns it. A null snapshot
// stands for a group, stored with empty data. Whether or not an update was allowed, the cache
// entry is dropped and the list reloaded. The result is the row's id, new after an insert.
int32_t TFavoritesList::UpdateAddSnapshotOrGroupToDatabase(TLUSnapShot* snapshot, int32_t id,
                                                           const std::string& name, int32_t parent, bool makeHome,
                                                           float ordering) {
  TCore& core = CoreOf(*FApplication);
  const std::string data = snapshot ? EncodeFavoritePayload(*snapshot) : std::string();
  // Takes both the public scope and the right to publish. The payload keeps the scope as given, so
  // column and payload can differ.
  const bool isPublic = snapshot && snapshot->Scope == svPublic && MayPublish(*FApplication);
  const bool isGroup = snapshot == nullptr;
  TSQLiteTransaction& connection = Database().KeepOpen("UpdateAddSnapshotOrGroupToDatabase");
  if (id < 0) {
    std::string orderingText = OrderingText(ordering);
    // Without an ordering the new row goes last under its parent: siblings at 1, 2 and 5 give 6,
    // and a parent without children gives 1.
    if (ordering < 0) {
      SqlParams byParent;
      byParent.AddAnonymous(IdText(parent));
      const TSqlRows MaxId = connection.Query(
          "select coalesce(max(ordering) + 1, 1) from favorites where parentID = ?", byParent);
      LU_ASSERT(MaxId.size() == 1 && MaxId[0].size() == 1);
      orderingText = MaxId[0][0];
    }
    // The new row names the session's user as its owner, so a user without a row in the user table
    // is refused before the insert.
    SqlParams byUser;
    byUser.AddAnonymous(core.UserId());
    if (connection.Query("select ID from user where id = ?", byUser).size() != 1)
      throw lu::exception("User not found.");
    SqlParams row;
    row.AddAnonymous(FApplication->ApplicationCode);
    row.AddAnonymous(core.UserId());
    row.AddAnonymous(isPublic);
    row.AddAnonymous(isGroup);
    row.AddAnonymous(IdText(parent));
    row.AddAnonymous(name);
    row.AddAnonymous(data);
    row.AddAnonymous(orderingText);
    connection.Query(
        "insert into favorites (projectCode, userID, isPublic, isGroup, parentID, name, data, ordering) "
        "values (?, ?, ?, ?, ?, ?, ?, ?)",
        row);
    // Read directly after the insert, because a further insert on this connection would replace
    // the value.
    const int64_t inserted = connection.LastInsertRowId();
    LU_ASSERT_MSG(inserted >= 0 && inserted <= INT32_MAX, "favorite ids fit 32 bits");
    id = static_cast<int32_t>(inserted);
  } else if (UserIsOwnerOfSnapshotOrGroup(id)) {
    // Owner, application and isGroup are not part of the update, so the row keeps what the insert
    // gave it.
    SqlParams values;
    values.AddAnonymous(data);
    values.AddAnonymous(name);
    values.AddAnonymous(isPublic);
    values.AddAnonymous(IdText(parent));
    if (ordering >= 0) {
      values.AddAnonymous(OrderingText(ordering));
      values.AddAnonymous(IdText(id));
      connection.Query("update favorites set data = ?, name = ?, isPublic = ?, parentID = ?, ordering = ? where id = ?",
                       values);
    } else {
      values.AddAnonymous(IdText(id));
      connection.Query("update favorites set data = ?, name = ?, isPublic = ?, parentID = ? where id = ?", values);
    }
  }
  // Has to come before the reload: LoadFavorites asks for the dashboard of the rows it reads and
  // would otherwise get the one cached for the old payload.
  FDashboardCache.erase(id);
  LoadFavorites();
  // Comes last because SetHomeFavorite checks the stored row, and a new favourite has its id only
  // after the insert.
  if (makeHome) SetHomeFavorite(id, false);
  return id;
}

// Removes a row and then, by recursion, its children. Since the row is deleted before its children
// are looked up, parents that form a cycle cannot keep the recursion going. A row the user does
// not own stays, and so does what lies below it.
void TFavoritesList::RemoveFromDatabase(int32_t id) {
  FDashboardCache.erase(id);
  TSQLiteTransaction& connection = Database().KeepOpen("favorite:RemoveFromDatabase");
  if (UserIsOwnerOfSnapshotOrGroup(id)) {
    SqlParams byId;
    byId.AddAnonymous(IdText(id));
    // Other users may have the same favourite as their home, so the reference is cleared in their
    // access rows too.
    connection.Query("update project_user_access set homeFavoriteID = NULL where homeFavoriteID = ?", byId);
    connection.Query("delete from favorites where id = ?", byId);
    // Children of other users stay, with a parent that no longer exists.
    const TSqlRows children = connection.Query("select id from favorites where parentID = ?", byId);
    for (const TSqlRow& child : children) RemoveFromDatabase(StrToInt32(child.at(0)));
  }
  LoadFavorites();
}

// Opens a gap of one under the parent. Rows strictly above the threshold move up, whoever owns
// them; a row exactly at the threshold stays.
void TFavoritesList::IncreaseAllSortvaluesAboveForParent(float threshold, int32_t parent) {
  TSQLiteTransaction& connection = Database().KeepOpen("IncreaseAllSortvaluesAboveForParent");
  SqlParams values;
  values.AddAnonymous(IdText(parent));
  values.AddAnonymous(OrderingText(threshold));
  connection.Query("update favorites set ordering = ordering + 1 where parentID = ? and ordering > ?", values);
}

float TFavoritesList::GetSortValue(int32_t id) {
  TSQLiteTransaction& connection = Database().KeepOpen("GetSortValue");
  SqlParams byId;
  byId.AddAnonymous(IdText(id));
  const TSqlRows rows = connection.Query("select ordering from favorites where id = ?", byId);
  // For a missing row the result is -1, the value the writers take as no ordering given.
  if (rows.size() != 1) return -1;
  return static_cast<float>(StrToFloat(rows[0].at(0)));
}

// Counts the names in the tree that begin with the copy's name. Copying "Sales" gives "Sales -
// Copy" the first time and "Sales - Copy (2)" the second.
std::string TFavoritesList::DuplicateName(const std::string& name) const {
  const std::string copy = name + " - Copy";
  size_t count = 0;
  for (const TGroupedListItem& item : FItems->Items)
    if (item.Name.starts_with(copy)) ++count;
  return count == 0 ? copy : copy + " (" + std::to_string(count + 1) + ")";
}

// Feeds the group editor with the keys UpdateFavoritesGroup expects back. The nodeid -1 makes that
// call insert a group.
std::string TFavoritesList::NewGroupJson(int32_t parent) const {
  TJSONObject json;
  json.Add("parentid", parent).Add("nodeid", -1);
  return json.GetJSON();
}

// Saves what the favourite editor sends. The view state comes from the JSON, but the filters are
// captured afresh from the application for the chosen names, and the row is then placed after the
// given item.
int32_t TFavoritesList::UpdateFavorite(const std::string& snapshotJson, const std::string& itemJson,
                                       const std::string& extraData, bool makeHome, const std::string& insertAfter) {
  auto snapshot = std::make_unique<TLUSnapShot>();
  snapshot->tofromXML(FrontEndLoad(), ParseJsonObjectNode(snapshotJson));

  // The UIDs are copied out of the parsed document, which is gone at the end of the block.
  std::vector<TUID> chosen;
  {
    rapidjson::Document extra;
    ParseJson(extra, extraData, JsonExpectObject, false);
    const auto filters = extra.FindMember("Filters");
    // The editor's extra data has to hold a Filters array even when no filter is chosen.
    LU_ASSERT_REPORT(filters != extra.MemberEnd() && filters->value.IsArray(), "v.IsArray()", __LINE__, "");
    for (const rapidjson::Value& filter : filters->value.GetArray()) {
      const auto name = filter.IsObject() ? filter.FindMember("FilterName") : filter.MemberEnd();
      const bool isText = filter.IsObject() && name != filter.MemberEnd() && name->value.IsString();
      chosen.push_back(TUID::FromString(isText ? std::string_view(name->value.GetString(), name->value.GetStringLength())
                                               : std::string_view()));
    }
  }
  TGroupedListItem item = ParseEditItem(itemJson);
  std::optional<TGroupedListItem> after;
  if (!insertAfter.empty()) after = ParseEditItem(insertAfter);

  // Filter values in the client's JSON are dropped; the loop below fills the list again. If the
  // snapshot's dashboard is not found, the favourite is stored without filters.
  snapshot->FiltersAndValues.clear();
  if (TDashboard* dashboard = FApplication->NavInfo().FDashboards.Dashboards.Find(snapshot->DashboardRef.UID)) {
    const TDependencyCallback& deps = snapshot->FDependencyCallback;
    std::unordered_set<TUID> onDashboard;
    for (const TControlRef& ref : dashboard->GetFilterUIDs(false, deps, false)) onDashboard.insert(ref.UID);
    // The chosen filters are a set: each control is captured once.
    const std::set<TUID> distinct(chosen.begin(), chosen.end());
    for (const TUID& uid : distinct) {
      // A chosen UID may name an item that is gone or is not a control. Such a UID is skipped and
      // the others are still captured.
      TTableItem* found = FApplication->MultiDataSet().GetAttributeByUID(uid);
      TTableItem* resolved = found ? found->ResolveForTable(0, found->Table()) : nullptr;
      TTableItemControl* control = resolved ? resolved->AsControl() : nullptr;
      if (control == nullptr) continue;
      // The capture is told whether the control belongs to the dashboard itself or was chosen in
      // addition.
      CaptureSnapshotControl(*snapshot, *FApplication, *control, onDashboard.contains(found->UID()), true);
    }
  }

  const int32_t id = NodeIdOf(item);
  // For a stored favourite of another user nothing is written, and the id goes back unchanged.
  // This must stand before the siblings are shifted below.
  if (id != -1 && !UserIsOwnerOfSnapshotOrGroup(id)) return id;
  float ordering = -1;
  // After a group means inside it, with the ordering left at -1. After a favourite means beside
  // it: with that favourite at 4, a sibling at 5 moves to 6 and the saved row takes 4.
  if (after) {
    item.ParentId = after->ParentId;
    if (after->Type == "group") {
      item.ParentId = after->NodeId;
    } else {
      ordering = GetSortValue(NodeIdOf(*after));
      IncreaseAllSortvaluesAboveForParent(ordering, ParentIdOf(*after));
    }
  }
  return UpdateAddSnapshotOrGroupToDatabase(snapshot.get(), id, item.Name, ParentIdOf(item), makeHome, ordering);
}

// Creates a group when nodeid is negative and otherwise stores the name and parent of an existing
// one. The null snapshot marks the row as a group for the writer.
std::string TFavoritesList::UpdateFavoritesGroup(const std::string& data) {
  rapidjson::Document document;
  ParseJson(document, data, JsonExpectObject, false);
  const auto name = document.FindMember("Name");
  const auto parent = document.FindMember("parentid");
  const auto node = document.FindMember("nodeid");
  // The three fields are checked together before any write. IsInt accepts just numbers that fit 32
  // bits, so no range test is needed afterwards.
  const bool wellFormed = name != document.MemberEnd() && name->value.IsString() && parent != document.MemberEnd() &&
                          parent->value.IsInt() && node != document.MemberEnd() && node->value.IsInt();
  if (!wellFormed)
    throw lu::exception(R"(The group needs the text "Name" and the integers "parentid" and "nodeid".)");
  UpdateAddSnapshotOrGroupToDatabase(nullptr, node->value.GetInt(),
                                     std::string(name->value.GetString(), name->value.GetStringLength()),
                                     parent->value.GetInt(), false, -1);
  return R"({"success":true})";
}

// Captures the application as it stands, with those filters of the active dashboard that the data
// set still knows. Without an active dashboard the filter list is empty.
std::unique_ptr<TLUSnapShot> TFavoritesList::CaptureCurrentState() {
  std::vector<TUID> filters;
  if (const TDashboard* dashboard = FApplication->NavInfo().FDashboards.ActiveDashboard) {
    for (const TControlRef& ref : dashboard->GetFilterUIDs(false, NoDependencyTracking, false))
      if (FApplication->MultiDataSet().GetAttributeByUID(ref.UID) != nullptr) filters.push_back(ref.UID);
  }
  return TLUSnapShot::CaptureFromApplication(stFavorite, FApplication, filters);
}

// Fills the editor from the current state and stores nothing. The ids of -1 make UpdateFavorite
// insert a row when the editor saves.
std::string TFavoritesList::NewFavoriteData() {
  const std::unique_ptr<TLUSnapShot> snapshot = CaptureCurrentState();
  TGroupedListItem item;
  item.NodeId = -1;
  item.ParentId = -1;
  item.ItemId = "-1";
  std::string output;
  snapshot->WriteFavoriteJSON(output, item, FApplication, MayPublish(*FApplication));
  return output;
}

std::string TFavoritesList::GetFavoriteData(const TRequestParameters& params) {
  TGroupedListItem item = ParseEditItem(RequestParameter(params, "item"));
  const int32_t id = NodeIdOf(item);
  const std::unique_ptr<TLUSnapShot> snapshot = GetSnapshotFromId(id);
  // A group, an unreadable favourite or one of another user opens the editor as a new favourite.
  // Its id is then -1, so saving cannot overwrite the row that was asked for.
  if (!snapshot || !UserIsOwnerOfSnapshotOrGroup(id)) return NewFavoriteData();
  std::string output;
  snapshot->WriteFavoriteJSON(output, item, FApplication, MayPublish(*FApplication));
  return output;
}

// Inserts at the root with ordering 0, then marks the row. LoadFavorites skips rows whose
// vxProcessId is set, so the second reload takes the entry out of the tree that the insert's own
// reload had put it in.
int32_t TFavoritesList::AddAutomationOpportunity(TLUSnapShot& snapshot) {
  const int32_t id = UpdateAddSnapshotOrGroupToDatabase(&snapshot, -1, "Automation opportunity", -1, false, 0);
  TSQLiteTransaction& connection = Database().KeepOpen("UpdateAddSnapshotOrGroupToDatabase");
  SqlParams values;
  values.AddAnonymous("<In Progress>");
  values.AddAnonymous(IdText(id));
  connection.Query("update favorites set vxUrl = ?, vxProcessId = -1 where id = ?", values);
  LoadFavorites();
  return id;
}

TSQLiteDatabase& TFavoritesList::Database() const { return CoreOf(*FApplication).AuthenticationDatabase; }

// The same range rule as for node ids; -1 passes and stands for the root.
int32_t TFavoritesList::ParentIdOf(const TGroupedListItem& item) {
  if (item.ParentId < INT32_MIN || item.ParentId > INT32_MAX) throw lu::exception("Invalid favorite id.");
  return static_cast<int32_t>(item.ParentId);
}

// The tree holds what the last LoadFavorites let this user see, so being in it answers for
// visibility, not ownership.
bool TFavoritesList::InTree(int32_t id) const {
  for (const TGroupedListItem& item : FItems->Items)
    if (item.NodeId == id) return true;
  return false;
}

// A missing row or an unreadable flag counts as no group, so callers do not mistake a damaged
// favourite for one.
bool TFavoritesList::IsGroupRow(int32_t id) {
  TSQLiteTransaction& connection = Database().KeepOpen("get snapshot from id");
  SqlParams byId;
  byId.AddAnonymous(IdText(id));
  const TSqlRows rows = connection.Query("select isGroup from favorites where id = ?", byId);
  bool group = false;
  return rows.size() == 1 && TryStrToBool(rows[0].at(0), group) && group;
}

// Walks from id up through the parents in the table, and id itself counts as part of the subtree.
// With 7 inside 5 inside 3, the call (7, 3) visits 7, 5, 3 and is true; (3, 7) reaches the root
// and is false.
bool TFavoritesList::IsInSubtreeOfRow(int32_t id, int32_t ancestor) {
  TSQLiteTransaction& connection = Database().KeepOpen("UpdateAddSnapshotOrGroupToDatabase");
  std::unordered_set<int32_t> seen;
  for (int32_t at = id; at >= 0 && seen.size() < MaxParentWalk; ) {
    if (at == ancestor) return true;
    // Meeting an id twice means the stored parents form a cycle that does not contain the
    // ancestor.
    if (!seen.insert(at).second) return false;
    SqlParams byId;
    byId.AddAnonymous(IdText(at));
    const TSqlRows rows = connection.Query("select parentID from favorites where id = ?", byId);
    // The parse writes the parent into the loop variable, which is the step upwards. A missing row
    // or an unreadable parent ends the walk.
    if (rows.size() != 1 || !TryStrToInt32(rows[0].at(0), at)) return false;
  }
  return false;
}

}  // namespace DudizezAzevoz
