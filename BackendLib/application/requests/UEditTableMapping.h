#pragma once

// The mapping of a table's attributes onto another table's structure, for a join edit (the edited join
// onto a scratch join built from the new text) and for a table switch (the table behind a view or a
// dashboard item onto another table): union branches, leaves, base attributes and folders are matched
// automatically, the designer's choices from the mapping editor override them, and the final map gives
// every source attribute its target.

#include "service/URequestUpdate.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/joins/UTableLookupInfo.h"
#include "uid/UUID.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class ISerializeBase;
class TApplication;
class TTable;
class TTableJoin;

enum TMapPurpose : int32_t { mpJoinEdit = 0, mpTableSwitch = 1 };

// A failure the designer sees; its text (when not empty) is the message.
class TableMapException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Values of a branch's or a leaf's target index beside the indexes of the target's entries.
constexpr int32_t idxNeedAutoDetect = -9;
constexpr int32_t idxRemoved = -5;
constexpr int32_t idxNoTarget = -1;
// What a missing or unreadable index element reads as.
constexpr int32_t idxUnreadable = -4242;

// One source leaf: its target leaf and, per public base attribute of its table, the UID text of the
// counterpart in the target leaf's table ("-1" for none, empty while not determined).
struct LeafInfo {
  int32_t PathIdx = idxNeedAutoDetect;
  std::map<TUID, std::string> BaseAttrMap;
};

// One source union branch: its target branch root, its leaves keyed by their PathId text, and the leaf
// entries of the target branch.
struct UnionBranchInfo {
  int32_t TargetBranchIdx = idxNeedAutoDetect;
  std::map<std::string, LeafInfo> LeafPathIdxMap;
  std::vector<int32_t> PossibleTargetIdxList;
};

using TFinalMap = std::map<TUID, std::string>;

class PathMapping {
 public:
  TMapPurpose purpose = mpJoinEdit;
  // None of the three is owned.
  TApplication* FApplication = nullptr;
  TTable* From = nullptr;
  std::set<std::string> SourcePathSet;
  TTable* To = nullptr;
  std::map<TUID, std::string> Errors;
  std::map<int32_t, UnionBranchInfo> UnionBranchPathIdMap;
  std::map<std::string, std::string> OverridePathMap;
  std::map<TUID, std::string> OverrideAttrMap;
  TTableLookupInfo FromTableInfo;
  TTableLookupInfo ToTableInfo;
  std::set<TUID> UnusedAttrSet;
  TFinalMap FinalMap;

  PathMapping(const PathMapping&) = delete;
  PathMapping& operator=(const PathMapping&) = delete;
  virtual ~PathMapping();

  // The folder keys of the table's attributes.
  virtual std::set<std::string> GetFolderKeys(const TTable& table, bool forSource) const = 0;

  // Reloads the designer's choices from "overridemapping", detects what they leave open and builds and
  // validates FinalMap. Changes nothing in the application (in a join edit only the scratch target).
  // Throws TableMapException: with an empty text when Errors holds the failed entries, else with the
  // message. Input from the editor that does not fit the mapping (indexes of no entry, keys of no
  // branch, leaf or folder) is refused before anything is detected.
  void Resolve(const TRequestParameters& params);

  // The steps of Resolve.
  void ResetOverrides(const std::string& overrides);
  void DetectUnionBranches();
  void DetectLeafPaths(int32_t branch, UnionBranchInfo& info);
  void DetectBaseAttributes(const std::string& leafKey, LeafInfo& info);
  std::map<std::string, std::string> BuildAutoPathMap();
  void ApplyAutoPathMap(const std::map<std::string, std::string>& autoMap);
  void AssignAutoGhostFolders();
  TFinalMap BuildFinalMap() const;
  void ValidateFinalMap();

  // The editor's description (saving) or its reply (loading: the three override maps only, without
  // the attribute choices "-9").
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
  std::string ToEditorJson(TLoadSaveEnum mode);
  // Text that is no JSON object fails with "Expected JSON object.".
  void LoadEditorJson(const std::string& text, TLoadSaveEnum mode);

 protected:
  PathMapping(TMapPurpose mapPurpose, TTable& from, TTable& to, TApplication& application);
  void Init();

 private:
  // Refuses what came back from the editor and names nothing of this mapping.
  void CheckOverrides() const;
};

class PathMappingForJoinEdit : public PathMapping {
 public:
  // to is a scratch join built from the new text: no attributes, not in the data set.
  PathMappingForJoinEdit(TTable& from, TTable& to, TApplication& application);
  std::set<std::string> GetFolderKeys(const TTable& table, bool forSource) const override;
};

class PathMappingForViewTable : public PathMapping {
 public:
  // object is the view or dashboard item whose table is switched from from to to.
  PathMappingForViewTable(TTable& from, TTable& to, TApplication& application, ISerializeBase& object);
  std::set<std::string> GetFolderKeys(const TTable& table, bool forSource) const override;

  // Source UID -> target UID, adding the ghosts to To. Every entry is checked before the first ghost
  // is made: one that cannot be turned into a UID throws "Failed finalmap" and To stays as it was.
  std::unordered_map<TUID, TUID> FinalMapping();
};

// Helpers of the mapping.
// The entries of a join table's lookup tree, or one leaf "?Fake" with PathId (0,1) for another table.
void LoadTablePathEntries(TTableLookupInfo& list, const TTable& table);
// prefix + every folder of name: a.b.c gives prefix a.b., prefix a., prefix.
void AddFolderKeys(std::set<std::string>& set, const std::string& prefix, const std::string& name);
// The shape of the subtree at index: aliases, tables, joins and unions.
std::string PathSignature(const TTableLookupInfo& list, int32_t index);
// The subtree at an entry as a readable text.
std::string PathDescription(const TTableLookupPathEntry& entry);
// The union branch roots in order; allDistinct false when two have the same description.
std::vector<const TTableLookupPathEntry*> CollectBranchEntries(const TTableLookupInfo& list, bool& allDistinct);
// The wrapping sum of FNV-1a 64 over TablePath + "|" + table UID of every entry with a table below
// and at the entry; independent of the order of children.
uint64_t BranchHash(const TTableLookupPathEntry& entry);
uint64_t Fnv1a64(std::string_view bytes);
// Removes every marker "?..." up to its next ".": ?Path.Orders.?Ghost.Name gives Orders.Name.
std::string StripPathMarkers(std::string text);

}  // namespace DudizezAzevoz

namespace DudizezAzevoz {

// One exchange of a join's edit to a new text in the internal notation: a scratch join of that text and
// the edited join's name, in the application's data set without being one of its tables, validated
// first; then the application's join of the edited join's UID ("Cast failed" for none) mapped onto it.
// exchange resolves the mapping and answers whether the edit applies; then that join takes the text and
// the mapping's final map. Answers that join, or null, with nothing mapped, when the text is no valid
// join expression. The designer's request and the built-in tests' edits share it.
TTableJoin* ExchangeJoinEdit(TApplication& application, const TTableJoin& edited, const std::string& internalText,
                             const std::function<bool(PathMapping& mapping)>& exchange);

// The designer's requests. Each builds its mapping and resolves it with the request's "overridemapping";
// unless "apply" is exactly "1" the reply is the editor's description (a failed resolve shows its
// message under the empty UID), else the mapping is applied and the reply is {"success": true}.
// The join edit reads "tableid" (the join table) and "joinexpression" (its new text).
std::string EditJoinTableRequest(TApplication& application, const TRequestParameters& params,
                                 TRequestUpdateSet& updates);
// The switches read the object's "viewid" or "itemid", "oldtableid" and "newtableid"; an object that
// already uses the new table answers success at once, one on neither table "TableID mismatch.".
std::string ChangeViewTableRequest(TApplication& application, const TRequestParameters& params,
                                   TRequestUpdateSet& updates);
std::string ChangeDashboardItemTableRequest(TApplication& application, const TRequestParameters& params,
                                            TRequestUpdateSet& updates);

}  // namespace DudizezAzevoz
