/*
 * Keeps a user's tree of favourites in step with the authentication database and turns stored
 * payloads back into snapshots. LoadFavorites reads the rows the user may see, finds their
 * dashboards through a cache and replaces the tree; code that changes a payload has to drop its
 * cache entry before that reload. Payloads pass through one encoder and one decoder, and the
 * decoder answers null for what it cannot use. Access is checked apart from decoding, by an
 * ownership test for changes and a visibility test for reading. The home favourite and the share
 * links build on these parts.
 */
#include "model/UFavoritesList.h"

#include "StringConvert.h"
#include "UAssert.h"
#include "UStreams.h"
#include "USslCrypto.h"
#include "application/document/UApplication.h"
#include "controls/USnapshotFilter.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UNavInfo.h"
#include "database/USQLiteDatabase.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "model/ULoadSaveContext.h"
#include "model/USnapshotErrors.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "tableitems/UTableItem.h"
#include "text/UStringRoutines.h"
#include "ukiv/UKivTokens.h"
#include "views/ULUSnapShot.h"
#include "views/UView.h"
#include "views/UViewTaskItems.h"

#include <climits>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Payloads older than these are no longer read: before minor 26 the stored form had no filters by
// UID, and majors 28 up to 37 wrote a form that was withdrawn.
constexpr int32_t MinorOldestFavorite = 26;
// The range is half open: majors 28 to 37 are refused, 38 is read again, and majors below 28 are
// read and then converted.
constexpr int32_t MajorWithdrawnFavoritesFrom = 28;
constexpr int32_t MajorWithdrawnFavoritesUntil = 38;
// Before this minor version a displayable filter value could still be a marked UID reference.
constexpr int32_t MinorDisplayableNames = 179;

// Throws an ordinary exception instead of failing an assertion when the application has no core.
TCore& CoreOf(const TApplication& application) {
  TCore* core = application.Core();
  if (core == nullptr) throw lu::exception("No core for the favourites.");
  return *core;
}

// A core may have no authentication database selected; callers get a reference and need no null
// test.
TSQLiteDatabase& AuthenticationDatabaseOf(const TApplication& application) {
  TSQLiteDatabase* database = CoreOf(application).SelectedAuthenticationDatabase();
  if (database == nullptr) throw lu::exception("No authentication database.");
  return *database;
}

std::string IdText(int64_t id) { return std::to_string(id); }

// Binds the values as text in the order given, which has to match the order of the question marks
// in the statement.
SqlParams Params(std::initializer_list<std::string> values) {
  SqlParams params;
  for (const std::string& value : values) params.AddAnonymous(value);
  return params;
}

// A marked UID reference (ESC, kind, 32 hex digits, ESC, kind) as the name of the item it names.
std::string MarkedValueToDisplayName(TMultiDataSet& dataSet, const std::string& value) {
  // Reads value[1] as the kind, so the caller must have tested the value with IsMarkedValue first.
  try {
    const TUID uid = ParseUIDLiteral(value, value[1], nullptr);
    // An item the data set no longer knows falls through to the placeholder at the end, as does
    // text that does not parse.
    if (TTableItem* item = dataSet.GetAttributeByUID(uid)) return item->DisplayName();
  } catch (const lu::AssertionFailure&) {
    // A failed assertion is passed on; other errors in the value cost only its name.
    throw;
  } catch (const std::exception&) {
  }
  return "<unknown>";
}

// One ESC, one kind, 32 digits, ESC and kind again make 36 characters.
bool IsMarkedValue(const std::string& value) { return value.size() == 36 && value[0] == '\x1b'; }

// The home favourite put back as the user stored it, its problems added to result.
void RestoreHomeFavorite(TApplication& application, const TLUSnapShot& snapshot, TJSONObject& result) {
  // The restore checks the stored values against the current data, and what it reports is written
  // into the JSON.
  snapshot.Restore(&application, rfmRestoreWithValueCheck).WriteJSON(result);
}

}  // namespace

TFavoritesList::~TFavoritesList() = default;

// --- The list ---

void TFavoritesList::LoadFavorites() {
  // Cleared first, so a user without a stored home, or with an unreadable one, ends up with -1.
  FHomeFavoriteID = -1;
  TCore& core = CoreOf(*FApplication);
  const std::string userId = core.UserId();
  const std::string organizationId = core.OrganizationId();
  const std::string& code = FApplication->ApplicationCode;
  TSQLiteTransaction& connection = AuthenticationDatabaseOf(*FApplication).KeepOpen("load favorites");

  // The home belongs to a user within one application, which is why it is kept in the access row
  // and not with the favourite.
  const TSqlRows HomeFavorite = connection.Query(
      "select project_user_access.homeFavoriteID from project_user_access join project on project.id = "
      "project_user_access.projectID where project.code = ? and project_user_access.userID = ?",
      Params({code, userId}));
  // An ordinary user is expected to have exactly one access row. Super administrators and the data
  // server may work without one, so the result is still tested for being empty below.
  LU_ASSERT_REPORT(HomeFavorite.size() == 1 || core.UserIsSuperAdmin() || core.ApplType() == atDataServer,
                   "HomeFavorite.size() == 1 || FApplication->Core->UserIsSuperAdmin() || "
                   "FApplication->Core->ApplType() == atDataServer",
                   __LINE__, "");
  if (!HomeFavorite.empty()) {
    int64_t value = -1;
    // An id beyond 32 bits names no favourite row.
    if (!HomeFavorite[0].empty() && TryStrToInt64(HomeFavorite[0][0], value) && value >= INT32_MIN && value <= INT32_MAX)
      FHomeFavoriteID = static_cast<int32_t>(value);
  }

  // The organisation's users lead: rows of the application that other organisations keep are never read.
  const TSqlRows rows = connection.Query(
      "select favorites.id, favorites.parentID, favorites.name, favorites.isGroup, favorites.userID, "
      "favorites.isPublic from user cross join favorites on user.id = favorites.userID where favorites.projectCode = ? "
      "and user.organizationID = ? and (favorites.isGroup or favorites.isPublic or favorites.userID = ?) and "
      "favorites.vxProcessId is null order by favorites.ordering",
      Params({code, organizationId, userId}));

  // The map finds parents by id but sorts by id too, so the order of the query is kept beside it.
  std::map<int32_t, TGroupedListItem> stored;
  std::vector<int32_t> order;
  order.reserve(rows.size());
  for (const TSqlRow& row : rows) {
    const bool isOwner = row[4] == userId;
    const int32_t id = StrToInt32(row[0]);
    // Called for its effect on the cache: IsEnabled and IsBroken then need no query of their own
    // for these rows.
    GetFavoriteDashboard(id);
    TGroupedListItem item;
    item.NodeId = id;
    int64_t parent = -1;
    // A parent that is null or unreadable puts the row at the root.
    item.ParentId = TryStrToInt64(row[1], parent) ? parent : -1;
    item.Name = row[2];
    item.Data.Add("isowner", isOwner).Add("isHome", id == FHomeFavoriteID).Add("isPublic", row[5]);
    // An unreadable flag leaves the row a group. PublicGroup is a passing mark for a group of
    // another user and is turned into group when the tree is built.
    bool isGroup = true;
    if (TryStrToBool(row[3], isGroup) && !isGroup)
      item.Type = "favorite";
    else
      item.Type = isOwner ? "group" : "PublicGroup";
    stored.insert_or_assign(id, std::move(item));
    order.push_back(id);
  }

  // Another user's group is shown only on the way up from something this user sees.
  std::set<int64_t> needed{-1};
  // Starts from the user's own groups and the favourites the query returned and marks their
  // ancestors. If favourite 9 lies in another user's group 4, itself inside group 2, then 9, 4 and
  // 2 are kept, while another user's group with nothing visible below it is left out.
  for (const auto& [id, item] : stored) {
    if (item.Type == "PublicGroup") continue;
    needed.insert(id);
    int64_t current = item.ParentId;
    // Stops at an ancestor already marked, since the walk that marked it went on from there. This
    // also ends a walk through parents that form a cycle.
    while (!needed.contains(current)) {
      needed.insert(current);
      // The map is keyed by 32-bit ids, so a larger parent is not cast into a wrong key.
      if (current < INT32_MIN || current > INT32_MAX) break;
      const auto parent = stored.find(static_cast<int32_t>(current));
      if (parent == stored.end()) break;
      current = parent->second.ParentId;
    }
  }

  // Built apart from the shown tree, which stays in place until SetTree takes the finished one.
  auto tree = std::make_unique<TGroupedList>();
  for (const int32_t id : order) {
    if (!needed.contains(id)) continue;
    TGroupedListItem& item = tree->Items.emplace_back(stored.at(id));
    item.Owner = tree.get();
    item.Opened = true;
    // The client sees a single group type; the isowner flag still tells whose group it is.
    if (item.Type == "PublicGroup") item.Type = "group";
  }
  SetTree(std::move(tree));
}

// Works on a copy because Enabled and isbroken depend on the dashboards at this moment and should
// not be stored in the kept tree.
std::string TFavoritesList::GetAllListJson() {
  TGroupedList copy;
  copy.Items.reserve(FItems->Items.size());
  for (const TGroupedListItem& item : FItems->Items) {
    TGroupedListItem& added = copy.Items.emplace_back(item);
    added.Owner = &copy;
    // The cast loses nothing, as LoadFavorites fills NodeId from 32-bit ids.
    const int32_t id = static_cast<int32_t>(item.NodeId);
    added.Enabled = IsEnabled(id);
    added.Data.Add("isbroken", IsBroken(id));
  }
  return FrontEndJsonOf(copy, lseSaveFrontEndJson);
}

// A favourite without a known dashboard counts as enabled; IsBroken reports that case separately.
bool TFavoritesList::IsEnabled(int32_t id) {
  TDashboard* dashboard = FApplication->NavInfo().FDashboards.Dashboards.Find(GetFavoriteDashboard(id));
  return dashboard == nullptr || dashboard->IsVisible(FApplication->MultiDataSet());
}

bool TFavoritesList::IsBroken(int32_t id) {
  return FApplication->NavInfo().FDashboards.Dashboards.Find(GetFavoriteDashboard(id)) == nullptr;
}

// Decodes a payload once and then answers from the cache. The UID stays empty when the payload is
// unusable or its dashboard does not exist, and that answer is cached as well, so a damaged
// favourite is not decoded again on each request for the list.
TUID TFavoritesList::GetFavoriteDashboard(int32_t id) {
  if (const auto it = FDashboardCache.find(id); it != FDashboardCache.end()) return it->second;
  TSQLiteTransaction& connection = AuthenticationDatabaseOf(*FApplication).KeepOpen("get snapshot from id");
  const std::unique_ptr<TLUSnapShot> snapshot = LoadFavoriteSnapshot(SelectFavoriteRow(connection, id));
  TUID dashboard;
  if (snapshot && FApplication->NavInfo().FDashboards.Dashboards.Find(snapshot->DashboardRef.UID) != nullptr)
    dashboard = snapshot->DashboardRef.UID;
  FDashboardCache.emplace(id, dashboard);
  return dashboard;
}

// --- Payloads ---

std::string TFavoritesList::EncodeFavoritePayload(const TLUSnapShot& snapshot) const {
  TBXMLDocument document;
  const TBXMLNodePtr root = document.DocumentElementByName("Root");
  // The version goes into the document before the snapshot, because LoadFavoriteSnapshot chooses
  // its way of reading by it.
  TLoadSave save = WriteVersionInfo(document, lseSaveXML);
  TLoadSaveContext context;
  // References are written with their names as well. The context is handed over by address and has
  // to live until the pass below is done.
  context.WriteReferenceNames = true;
  context.DataSet = &FApplication->MultiDataSet();
  save.SetContext(&context);
  // One routine reads and writes the stored form; a plain save pass changes nothing in the snapshot.
  const_cast<TLUSnapShot&>(snapshot).tofromXML(save, root);
  TStringStream stream;
  WriteBXMLContainer(document, stream, "BXML", "");
  return stream.TakeData();
}

// LoadFavoriteSnapshot reads these columns by position: 3 is the payload, 4 the group flag and 5
// the owner. A change of order here has to be made there too.
TSqlRows TFavoritesList::SelectFavoriteRow(TSQLiteTransaction& connection, int32_t id) {
  return connection.Query("select id, parentID, name, data, isGroup, userID from favorites where id = ?",
                          Params({IdText(id)}));
}

// Answers null for a missing row, a group, a damaged container and a version that is too old,
// withdrawn or too new. It makes no access check; that is left to the callers.
std::unique_ptr<TLUSnapShot> TFavoritesList::LoadFavoriteSnapshot(const TSqlRows& rows) {
  if (rows.size() != 1) return nullptr;
  const TSqlRow& row = rows[0];
  if (StrToBool(row[4])) return nullptr;

  TBXMLDocumentPtr document;
  try {
    TStringStream stream(row[3]);
    document = ReadBXMLContainer(stream, "");
  } catch (const std::exception& e) {
    // The payload is stored input: whatever it trips, the assertion reporter included, costs only this
    // favourite.
    Log(std::string("Warning: Favorite may be corrupted (") + e.what() + ")");
    return nullptr;
  }

  auto snapshot = std::make_unique<TLUSnapShot>();
  // The owner comes from the row, not from the payload.
  snapshot->FOwnerUserID = row[5];
  // Starts with the current version, then takes the one the document states, on which the tests
  // below depend.
  TLoadSave load(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  load.FromVersionInfo(*document);
  if (!load.includesMinor(MinorOldestFavorite)) return nullptr;
  // Major 30 includes 28 but not 38 and is refused; major 40 includes both and major 20 neither,
  // so these two go on.
  if (load.includesMajor(MajorWithdrawnFavoritesFrom) && !load.includesMajor(MajorWithdrawnFavoritesUntil))
    return nullptr;
  // A newer payload is left unread instead of half understood. The null result lets a rename or a
  // move keep the stored bytes.
  if (!load.isMajorSupportedBy(ApplicationCurrentMajorVersion)) {
    Log("Warning: Favorite too new, ignored.");
    return nullptr;
  }
  snapshot->tofromXML(load, document->DocumentElement());

  // Majors 28 to 37 have already been refused, so this takes in just the payloads from before 28.
  if (!load.includesMajor(MajorWithdrawnFavoritesFrom)) {
    snapshot->FOldFavorite = true;
    // Resolves the references old favourites hold by name through the application's old names.
    {
      // The scratch document is thrown away. What counts is that the save pass visits the
      // references in the snapshot and the context's kind has them mapped on the way.
      TBXMLDocument scratch;
      const TBXMLNodePtr root = scratch.DocumentElementByName("LumoraProjectFile");
      TLoadSaveContext context;
      context.Kind = rtApplyOldNameMapping;
      context.DataSet = &FApplication->MultiDataSet();
      TLoadSave pass(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
      pass.SetContext(&context);
      snapshot->tofromXML(pass, root);
    }
    // An old favourite pointed to a view. Its first viewport entry yields a dashboard name and a
    // UID combined from the view's, and a dashboard that really contains the view replaces that
    // UID.
    if (!snapshot->ViewportSettingsList.empty()) {
      const TChartRef& view = snapshot->ViewportSettingsList.front().ViewInternalName;
      snapshot->DashboardRef.Name = view.Name;
      // A view known only by its name gets a new UID, which the view mapping keeps under that name.
      TUID viewUID = view.UID;
      if (viewUID == TUID::UnconvertedOldId()) {
        viewUID = TUID::CreateUnique();
        FApplication->ViewMapping[view.Name] = {viewUID, ""};
      }
      if (!viewUID.empty()) snapshot->DashboardRef.UID = TUID::Combine(viewUID, TUID::UnconvertedOldId());
      for (const std::unique_ptr<TDashboard>& dashboard : FApplication->NavInfo().FDashboards)
        for (TView* item : dashboard->GetViewItems(false))
          if (item->UID() == view.UID) {
            snapshot->DashboardRef.UID = dashboard->UID();
            break;
          }
    }
  }

  // Runs after the references have been resolved and leaves plain text values as they are.
  if (!load.includesMinor(MinorDisplayableNames))
    for (TSnapshotFilter& filter : snapshot->FiltersAndValues)
      for (std::string& value : filter.DisplayableValues)
        if (IsMarkedValue(value)) value = MarkedValueToDisplayName(FApplication->MultiDataSet(), value);
  return snapshot;
}

// Uses the kept-open connection and so sees what the current request has already written. It does
// not ask whether the user may read the row.
std::unique_ptr<TLUSnapShot> TFavoritesList::GetSnapshotFromId(int32_t id) {
  TSQLiteTransaction& connection = AuthenticationDatabaseOf(*FApplication).KeepOpen("get snapshot from id");
  return LoadFavoriteSnapshot(SelectFavoriteRow(connection, id));
}

// Reads in a transaction of its own and ends it before the payload is decoded, which needs no
// database.
std::unique_ptr<TLUSnapShot> TFavoritesList::ReadSnapshotFromId(int32_t id) {
  TSQLiteTransaction transaction =
      AuthenticationDatabaseOf(*FApplication).BeginTransaction("get snapshot from id", dbModeReadOnly);
  const TSqlRows rows = SelectFavoriteRow(transaction, id);
  transaction.Commit();
  return LoadFavoriteSnapshot(rows);
}

// --- Who may read and change a favourite ---

bool TFavoritesList::UserIsOwnerOfSnapshotOrGroup(int32_t id, TSQLiteTransaction* transaction) {
  // A caller inside its own transaction passes it in, so the check reads through that one;
  // otherwise the kept-open connection is used.
  TSQLiteTransaction& connection = transaction != nullptr ? *transaction
                                                          : AuthenticationDatabaseOf(*FApplication)
                                                                .KeepOpen("UserIsOwnerOfSnapshotOrGroup");
  const TSqlRows rows =
      connection.Query("select userID, projectCode from favorites where id = ?", Params({IdText(id)}));
  // An id without a row, such as -1 for a new item, is answered without a log entry.
  if (rows.size() != 1) return false;
  // A row of another application is refused even if the same user owns it.
  if (rows[0][1] != FApplication->ApplicationCode) {
    Log("Error: This favorite does not belong to this application.");
    return false;
  }
  if (rows[0][0] == CoreOf(*FApplication).UserId()) return true;
  Log("Warning: This favorite does not belong to you.");
  return false;
}

// The row must belong to this application and to the user's organisation, and be public or the
// user's own. Unlike the list's query it has no exception for groups, so another user's private
// group does not pass.
bool TFavoritesList::UserMayReadFavorite(TSQLiteTransaction& connection, int32_t id) {
  const TCore& core = CoreOf(*FApplication);
  const TSqlRows rows = connection.Query(
      "select favorites.id from favorites join user on user.id = favorites.userID where favorites.id = ? and "
      "favorites.projectCode = ? and user.organizationID = ? and (favorites.isPublic or favorites.userID = ?)",
      Params({IdText(id), FApplication->ApplicationCode, core.OrganizationId(), core.UserId()}));
  return rows.size() == 1;
}

// The check and the read share one transaction, so both see the same state of the row. The payload
// is not fetched at all when the check fails.
std::unique_ptr<TLUSnapShot> TFavoritesList::ReadVisibleSnapshotFromId(int32_t id) {
  TSQLiteTransaction transaction =
      AuthenticationDatabaseOf(*FApplication).BeginTransaction("get snapshot from id", dbModeReadOnly);
  const bool visible = UserMayReadFavorite(transaction, id);
  const TSqlRows rows = visible ? SelectFavoriteRow(transaction, id) : TSqlRows();
  transaction.Commit();
  return visible ? LoadFavoriteSnapshot(rows) : nullptr;
}

// --- The home favourite ---

std::string TFavoritesList::SetHomeFavorite(int32_t id, bool remove) {
  const TCore& core = CoreOf(*FApplication);
  TSQLiteTransaction& connection = AuthenticationDatabaseOf(*FApplication).KeepOpen("Set favorite home");
  const TSqlRows access = connection.Query(
      "select project_user_access.id from project_user_access join project on project.id = "
      "project_user_access.projectID where project.code = ? and project_user_access.userID = ?",
      Params({FApplication->ApplicationCode, core.UserId()}));
  // The home is stored in the access row, so without one there is nothing to update. A super
  // administrator gets a message that points to the impersonated user.
  if (access.empty()) {
    if (core.UserIsSuperAdmin())
      throw lu::exception("Unable to set home favorite: impersonated user has no access to this application.");
    throw lu::exception("Unable to set home favorite.");
  }
  if (remove) {
    // Clearing does not look at the id: it empties the home of this user in this application,
    // whatever it was.
    connection.Query("update project_user_access set homeFavoriteID = NULL where id = ?", Params({access[0][0]}));
  } else {
    // Only a favourite the user may open can open with the application.
    if (!UserMayReadFavorite(connection, id)) throw lu::exception("Unable to set home favorite.");
    connection.Query("update project_user_access set homeFavoriteID = ? where id = ?",
                     Params({IdText(id), access[0][0]}));
  }
  // The reload brings FHomeFavoriteID and the isHome flags up to date.
  LoadFavorites();
  return "[]";
}

TJSONObject TFavoritesList::SetHome() {
  TJSONObject result;
  // Without a home the result is an empty object and the database is not opened.
  if (FHomeFavoriteID < 0) return result;
  const int32_t home = FHomeFavoriteID;
  TSQLiteTransaction transaction =
      AuthenticationDatabaseOf(*FApplication).BeginTransaction("get snapshot for SetHome", dbModeReadOnly);
  const TSqlRows rows = SelectFavoriteRow(transaction, home);
  // Called for the lines it logs about a foreign favourite; the result does not decide whether the
  // home opens.
  UserIsOwnerOfSnapshotOrGroup(home, &transaction);
  // Whether the home may open is the row's visibility, the one the list shows, not the payload's
  // scope: a favourite marked public by a user who may not publish is stored private with a public
  // payload.
  const bool visible = UserMayReadFavorite(transaction, home);
  transaction.Commit();
  const std::unique_ptr<TLUSnapShot> snapshot = LoadFavoriteSnapshot(rows);
  const bool allowed = snapshot != nullptr && visible;
  // Nothing is restored for a home that is unreadable or not visible to the user, and the result
  // stays empty.
  if (allowed) RestoreHomeFavorite(*FApplication, *snapshot, result);
  // A home whose dashboard is hidden is logged too, although it has been restored.
  if (!allowed || !IsEnabled(home)) {
    const std::string text = result.GetJSON();
    Log("Info: Errors restoring home favorite: " + text);
  }
  return result;
}

// --- Sharing ---

// A share link is a capability token, so its hash comes from OpenSSL's random bytes, in the form of a
// UID's text: 32 upper-case hexadecimal digits.
std::string NewFavoriteShareHash() {
  // Sixteen bytes at two digits each give the 32 digits.
  const std::vector<uint8_t> bytes = SslRandomBytes(16);
  return BytesToHex(bytes.data(), bytes.size());
}

// Answers an empty text for a group, an unreadable favourite or one the user does not own, before
// any hash is made.
std::string TFavoritesList::GetShareLink(int32_t id) {
  TSQLiteDatabase& database = AuthenticationDatabaseOf(*FApplication);
  {
    TSQLiteTransaction& connection = database.KeepOpen("get snapshot from id");
    if (!LoadFavoriteSnapshot(SelectFavoriteRow(connection, id))) return {};
  }
  if (!UserIsOwnerOfSnapshotOrGroup(id)) return {};
  TSQLiteTransaction& connection = database.KeepOpen("selectAndUpdateHash");
  const TSqlRows rows = connection.Query("select shareHash from favorites where id = ?", Params({IdText(id)}));
  std::string hash;
  // An existing hash is used again, so links handed out earlier keep working.
  if (rows.size() == 1 && !rows[0][0].empty()) {
    hash = rows[0][0];
  } else {
    hash = NewFavoriteShareHash();
    connection.Query("update favorites set shareHash = ? where id = ?", Params({hash, IdText(id)}));
  }
  // The connection reference above must not be used after this; what follows needs only the hash
  // and the core.
  database.CloseKeptOpen();

  const TCore& core = CoreOf(*FApplication);
  std::vector<std::string> parts;
  const std::string organization = core.OrganizationCode();
  // The organisation is named only when it differs from the default, which keeps the common link
  // short.
  if (organization != core.ServerSettings.DefaultOrganizationCode && organization != "_org")
    parts.push_back("o=" + BytesToHex(organization.data(), organization.size()));
  const std::string& code = FApplication->ApplicationCode;
  // Hexadecimal text needs no escaping in a URL: the code "AB" becomes module=4142. This part is
  // present in each link, so the question mark below is followed by at least one parameter.
  parts.push_back("module=" + BytesToHex(code.data(), code.size()));
  if (core.HasSelection() && core.ConfigurationMode() == cmInstance) {
    const std::string environment = core.Environment();
    if (environment != core.ServerSettings.DefaultEnvironment)
      parts.push_back("environment=" + BytesToHex(environment.data(), environment.size()));
  }
  std::string link = core.BaseUrlOverride() + "?";
  for (size_t i = 0; i < parts.size(); ++i) link += (i == 0 ? "" : "&") + parts[i];
  // The hash stands in the fragment, which a browser does not send to the server with the page
  // request.
  return link + "#fav=" + hash;
}

std::string TFavoritesList::GetShareableFavorite(const TRequestParameters& params) {
  const auto it = params.find("item");
  const TGroupedListItem item = ParseEditItem(it == params.end() ? std::string() : it->second);
  const std::string link = GetShareLink(static_cast<int32_t>(item.NodeId));
  // The empty link covers several refusals; the client is told only that there is none.
  if (link.empty()) {
    Log("Error: Hash cannot be generated.");
    return "{\"result\":false}";
  }
  TJSONObject reply;
  reply.Add("result", true).Add("url", link);
  return reply.GetJSON();
}

// Whoever holds the hash may open the favourite, private or not, provided its owner is in the same
// organisation and it belongs to this application. Otherwise the answer is null.
std::unique_ptr<TLUSnapShot> TFavoritesList::GetSnapshotFromHash(const std::string& hash) {
  TSQLiteDatabase& database = AuthenticationDatabaseOf(*FApplication);
  TSQLiteTransaction& connection = database.KeepOpen("get snapshot from hash");
  const TSqlRows found = connection.Query(
      "select f.id, u.organizationID from favorites f join user u on u.id = f.userID where f.shareHash = ? and "
      "f.projectCode = ?",
      Params({hash, FApplication->ApplicationCode}));
  if (found.size() != 1) return nullptr;
  if (found[0][1] != CoreOf(*FApplication).OrganizationId()) return nullptr;
  const TSqlRows rows = SelectFavoriteRow(connection, StrToInt32(found[0][0]));
  // The rows have been read by now, so the connection can be closed before the payload is decoded.
  database.CloseKeptOpen();
  return LoadFavoriteSnapshot(rows);
}

std::string TFavoritesList::GetFavoriteNameByShareHash(const std::string& hash) {
  TSQLiteTransaction& connection = AuthenticationDatabaseOf(*FApplication).KeepOpen("GetFavoriteName");
  const TSqlRows qres = connection.Query("select name from favorites where shareHash = ?", Params({hash}));
  // The hash has to name exactly one favourite with a non-empty name; an unknown hash fails here
  // instead of giving an empty name.
  LU_ASSERT(qres.size() == 1 && qres[0].size() == 1 && !qres[0][0].empty());
  return qres[0][0];
}

}  // namespace DudizezAzevoz
