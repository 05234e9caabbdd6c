#pragma once

// The favourites of an application: the tree of favourites and groups the current user may see, the
// user's home favourite, the stored form of a favourite's dashboard state and its share links. The
// rows live in the table favorites of the authentication database; every reader and writer below runs
// on that database's kept-open connection unless it says otherwise. The routines that know snapshots
// and the application are built with the application.

#include "database/USQLiteDatabaseHandle.h"
#include "json/UJSONBuilder.h"
#include "service/URequestUpdate.h"
#include "storage/UGroupedList.h"
#include "uid/UUID.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace DudizezAzevoz {

class TApplication;
class TLUSnapShot;
class TSQLiteDatabase;
class TSQLiteTransaction;

class TFavoritesListBase {
 public:
  TFavoritesListBase();
  TFavoritesListBase(const TFavoritesListBase&) = delete;
  TFavoritesListBase& operator=(const TFavoritesListBase&) = delete;
  virtual ~TFavoritesListBase();

  virtual bool IsEnabled(int32_t) { return true; }
  virtual bool IsBroken(int32_t) { return false; }

  const TGroupedList& Tree() const { return *FItems; }
  // The list takes the tree; the previous one is destroyed. A null tree is a broken invariant.
  void SetTree(std::unique_ptr<TGroupedList> tree);

 protected:
  std::unique_ptr<TGroupedList> FItems;
};

// The list an application holds.
class TFavoritesList : public TFavoritesListBase {
 public:
  explicit TFavoritesList(TApplication& application) : FApplication(&application) {}
  ~TFavoritesList() override;

  TApplication& Application() const { return *FApplication; }
  // -1 when the user has no home favourite.
  int32_t HomeFavoriteID() const { return FHomeFavoriteID; }

  // --- The list ---
  // Replaces the tree and the home favourite by what the session's user may see of this application.
  void LoadFavorites();
  // The tree as the web client's grouped list, each item with "isbroken" and its enabled state.
  std::string GetAllListJson();
  // The favourite's dashboard fits the application: it is gone (true), else whether it is visible.
  bool IsEnabled(int32_t id) override;
  // The favourite's dashboard is not in the application (groups and unreadable favourites included).
  bool IsBroken(int32_t id) override;
  // The UID of the favourite's dashboard when the application has it, else Empty; cached per id.
  TUID GetFavoriteDashboard(int32_t id);
  // The cache entry of a favourite that changed or went away.
  void ForgetFavoriteDashboard(int32_t id) { FDashboardCache.erase(id); }

  // --- Payloads ---
  // The stored form of a snapshot: an enciphered container of one document with root "Root", the
  // version header and the snapshot, each reference with its item's name. Binary: it may hold any byte.
  std::string EncodeFavoritePayload(const TLUSnapShot& snapshot) const;
  // The rows of id, parentID, name, data, isGroup and userID of one favourite (none or one row).
  static TSqlRows SelectFavoriteRow(TSQLiteTransaction& connection, int32_t id);
  // The snapshot of exactly one favourite row, or none for a group, an unreadable, too old or too new
  // payload (the last two log why).
  std::unique_ptr<TLUSnapShot> LoadFavoriteSnapshot(const TSqlRows& rows);
  // On the kept-open connection.
  std::unique_ptr<TLUSnapShot> GetSnapshotFromId(int32_t id);
  // In a read-only transaction of its own, whoever owns the favourite (the designer's favourite test).
  std::unique_ptr<TLUSnapShot> ReadSnapshotFromId(int32_t id);

  // --- Who may read and change a favourite ---
  // The favourite or group belongs to this application and to the session's user; logs why not. Runs on
  // the given transaction, else on the kept-open connection.
  bool UserIsOwnerOfSnapshotOrGroup(int32_t id, TSQLiteTransaction* transaction = nullptr);
  // The session's user may read the favourite by its id: it belongs to this application, its owner is
  // in the session's organisation, and the user owns it or it is public.
  bool UserMayReadFavorite(TSQLiteTransaction& connection, int32_t id);
  // ReadSnapshotFromId of a favourite the session's user may read, else none.
  std::unique_ptr<TLUSnapShot> ReadVisibleSnapshotFromId(int32_t id);

  // --- The home favourite ---
  // Sets (or with remove clears) the session's user's home favourite of this application, reloads the
  // list and answers "[]". Throws "Unable to set home favorite." when the user has no access row, or
  // may not read the favourite, and writes nothing then.
  std::string SetHomeFavorite(int32_t id, bool remove);
  // Restores the home favourite into the application; the restore errors as a JSON object (empty
  // without a home favourite).
  TJSONObject SetHome();

  // --- Sharing ---
  // The favourite's share link, made (with its hash) on the first request; empty for a group, an
  // unreadable favourite and a favourite the user does not own.
  std::string GetShareLink(int32_t id);
  // The web client's request for a link of params["item"].
  std::string GetShareableFavorite(const TRequestParameters& params);
  // The favourite of this application with that hash whose owner is in the session's organisation.
  std::unique_ptr<TLUSnapShot> GetSnapshotFromHash(const std::string& hash);
  // The name of the favourite with that hash; a hash that names no favourite is a broken invariant.
  std::string GetFavoriteNameByShareHash(const std::string& hash);

  // --- The favourites store (UFavoriteRequests.cpp) ---
  // The client's task params["task"] (FavType for the favourite editor). Every task but "getAllList"
  // asks the client to render again. A change the user may not make is skipped with the usual answer.
  // A task that fails leaves the rows and the list as they were.
  std::string HandleRequest(const TRequestParameters& params, TRequestUpdateSet& updates);
  // Stores a favourite (with a snapshot) or a group (without): a new row for an id below 0, else the
  // user's own row. A negative ordering appends a new row at the end of its parent and keeps an existing
  // row's ordering. Answers the row's id.
  int32_t UpdateAddSnapshotOrGroupToDatabase(TLUSnapShot* snapshot, int32_t id, const std::string& name,
                                             int32_t parent, bool makeHome, float ordering);
  // Removes the user's own row and the user's rows below it, and clears it as anyone's home favourite.
  void RemoveFromDatabase(int32_t id);
  // Shifts by one every row under the parent (of any application and owner) ordered above the threshold.
  void IncreaseAllSortvaluesAboveForParent(float threshold, int32_t parent);
  // The row's ordering; -1 unless there is exactly one row.
  float GetSortValue(int32_t id);
  // The name of a copy: "Sales - Copy", then "Sales - Copy (2)" and so on.
  std::string DuplicateName(const std::string& name) const;
  // The client's new group under the parent, which it stores later.
  std::string NewGroupJson(int32_t parent) const;
  // The favourite editor's save; answers the stored id, or the item's id when the user may not change it.
  int32_t UpdateFavorite(const std::string& snapshotJson, const std::string& itemJson, const std::string& extraData,
                         bool makeHome, const std::string& insertAfter);
  // Creates or renames and moves a group from the client's JSON object ("Name", "parentid", "nodeid").
  std::string UpdateFavoritesGroup(const std::string& data);
  // The current dashboard state with the filters of the active dashboard.
  std::unique_ptr<TLUSnapShot> CaptureCurrentState();
  // The favourite editor's JSON for a new favourite of the current state.
  std::string NewFavoriteData();
  // The favourite editor's JSON for params["item"]; that of a new favourite unless the user owns it.
  std::string GetFavoriteData(const TRequestParameters& params);
  // A favourite of the idea-collection product: stored at top level, never in the list. Its id.
  int32_t AddAutomationOpportunity(TLUSnapShot& snapshot);

 private:
  // The tasks of HandleRequest but "getAllList", from their table.
  friend class TFavoritesTasks;
  // The tasks "DragBefore", "DragAfter" and "DragOver".
  void MoveFavorite(const std::string& task, const TRequestParameters& params);
  // Stores the user's favourite or group under the name, parent and ordering; a favourite whose stored
  // state cannot be read keeps its payload and visibility.
  void StoreKeepingUnreadablePayload(TLUSnapShot* snapshot, int32_t id, const std::string& name,
                                     int32_t parent, float ordering);
  TSQLiteDatabase& Database() const;
  static int32_t ParentIdOf(const TGroupedListItem& item);
  bool InTree(int32_t id) const;
  bool IsGroupRow(int32_t id);
  // The row id is ancestor or lies below it, following the stored parents.
  bool IsInSubtreeOfRow(int32_t id, int32_t ancestor);

  // The dashboard of each favourite read so far, by favourite id.
  std::map<int32_t, TUID> FDashboardCache;
  int32_t FHomeFavoriteID = -1;
  TApplication* FApplication;
};

// A new share hash: 128 random bits from the system's cryptographic generator, as 32 upper-case
// hexadecimal digits.
std::string NewFavoriteShareHash();

}  // namespace DudizezAzevoz
