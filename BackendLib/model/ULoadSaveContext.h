#pragma once

#include "UEnumerations.h"
#include "lu/enums.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/URenameState.h"
#include "uid/UUID.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class TBXMLNode;
class TExpressionString;
class TLoadSave;
class TMultiDataSet;
class TTable;
class TTableJoin;
struct TLoadSaveContext;
struct TLUColor;

// Receives each use that a listing pass meets: (UID, value text, kind, member name, context).
// The callback may change the text it is given.
using TOnUseCallback =
    std::function<void(const TUID&, std::string&, TListUsedType, const std::string&, TLoadSaveContext*)>;

// The options of a reference scan or a UID replacement.
LU_ENUM(TReplaceOption, roSkipVirtualAttributes, roSkipDisabledValues, roSkipMappingHistoryLogging,
        roSkipDependencyValues, roSkipLinkedFilters, roSkipNamedGroups, roAlsoListUsedStrings, roAlsoListSettings,
        roFullAttributesInExpressions, roOnlyMapBaseRefs)
using TReplaceOptions = enums::EnumSet<TReplaceOptionDef, TReplaceOption::Count>;

// Receives each expression member that a listing pass meets: (expression, where the member lies).
using TOnExpressionVisit = std::function<void(TExpressionString&, const std::string&)>;

// The context of one whole-application pass, owned by the caller of the walk and
// pointed to by the TLoadSave of every member it visits.
struct TLoadSaveContext {
  TRenameState Kind = rtNone;
  // Virtual (join) attributes are visited; cleared by the option roSkipVirtualAttributes.
  bool IncludeVirtualAttributes = true;
  // Report plain settings as ltSetting (set by the option roAlsoListSettings).
  bool ListSettings = false;
  // Write the "-$type" descriptions of enumerations also outside the JSON modes.
  bool WriteTypeInfo = false;
  // Also report used strings (option roAlsoListUsedStrings).
  bool ListUsedStrings = false;
  // Also report the names that stand for attributes in expressions (option roFullAttributesInExpressions).
  bool ListNamesInExpressions = false;
  // Named groups are neither read nor written (option roSkipNamedGroups).
  bool SkipNamedGroups = false;
  // Dependency sets of table items are not reported (option roSkipDependencyValues).
  bool SkipDependencyValues = false;
  // Reference members also write the names (set when a snapshot is saved).
  bool WriteReferenceNames = false;
  // The UID mapping reaches base references (on by default); with OnlyMapBaseRefs nothing else.
  bool MapBaseRefs = true;
  bool OnlyMapBaseRefs = false;
  // Disabled values are visited; cleared by the option roSkipDisabledValues.
  bool IncludeDisabledValues = true;
  // A replacement pass over the application records no UID history (option roSkipMappingHistoryLogging).
  bool SkipMappingHistoryLogging = false;
  // A load with this context skips the repairs at its end (the merge repairs the result itself).
  bool SkipLoadRepairs = false;
  // Linked filters are not visited (option roSkipLinkedFilters).
  bool SkipLinkedFilters = false;
  // A reference scan also visits settings that are not in effect (the sort expression of a level
  // that is not sorted by expression); with it off such a scan skips them.
  bool VisitInactiveSettings = true;
  // The section "BuildVersionHistory" is neither read nor written (the undo history sets it).
  bool SkipBuildVersionHistory = false;
  // The document is saved for a three-way merge: join attributes write their paths readably.
  bool SaveForMerge = false;
  // rtApplyFunctionMapping: the rename tables (old name in lower case, replacement text), each applied
  // to every expression as a pass of its own, in order; a later pass sees what an earlier one wrote.
  std::vector<std::unordered_map<std::string, std::string>> FunctionMap;
  // rtApplyFunctionMapping: the load context of the document whose expressions are renamed; its
  // version decides how the tokenizer reads them (the current version when none).
  const TLoadSave* DocumentLoadSave = nullptr;
  // rtApplyUIDMapping: the identifiers to replace.
  std::map<TUID, TUID> UIDMap;
  // rtListUsed: the identifiers whose objects are not listed.
  std::set<TUID> SkipUIDs;
  TMultiDataSet* DataSet = nullptr;
  TTable* CurrentTable = nullptr;
  TTableJoin* CurrentJoin = nullptr;
  // While the expressions of a step that works on a persistent table are visited: that table (it is
  // then also CurrentTable, so that they read its attributes) and the table of the step's own action,
  // whose attributes they may name as well.
  TTable* TargetTable = nullptr;
  TTable* PersistentStepTable = nullptr;
  // The objects being visited, outermost first: (type word, UID text).
  std::vector<std::pair<std::string, std::string>> ObjectPath;
  TOnUseCallback OnUse;
  // Called for every expression member a pass visits.
  std::function<void(TExpressionString&, const std::string&, TLoadSaveContext*)> OnExpression;
  // rtProcessColors: called for every colour member.
  std::function<void(TLUColor&)> OnColor;
  // Told the name of a member before a named group serialises it.
  std::function<void(const std::string&)> OnMemberName;
  // Told the key that identifies the object just read or written ("ViewlevelID" for a layout element);
  // the difference machinery collects these names.
  std::function<void(const std::string&)> IdentityKeyCallback;

  // The source tables of the current join, else the current table alone: one null entry when there
  // is none, which the compiles it is given skip. Defined with the expression members, which know joins.
  std::vector<TTable*> CurrentTables() const;

  // Where the member lies: ".<UID>(<kind>)" for every object being visited, outermost first, then
  // "." and the member name.
  std::string LocationText(const std::string& member) const;
};

// The child element a member reads or writes: found or added when saving; when loading the child found, or
// else a detached empty node of the kind, so that reading never adds to the document it reads.
TBXMLNodePtr MemberChild(const TLoadSave& ToFrom, const TBXMLNodePtr& node, const std::string& name,
                         LUXMLType type = lutKeyValueList);

// A persistent object that a pass or a request reads or writes on its own.
class ISerializeBase {
 public:
  virtual ~ISerializeBase() = default;
  virtual void tofrom(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) = 0;
};

}  // namespace DudizezAzevoz
