// The fixture's side of the table-map dialog: the handles of a join edit and of a view's table switch,
// and the steps a test answers the proposal with.
#include "test/UTestMergeTableMap.h"

#include "UAssert.h"
#include "application/document/UApplication.h"
#include "application/document/USerializationVisitors.h"
#include "application/requests/UEditTableMapping.h"
#include "application/requests/UTableTreeJson.h"
#include "dashboards/UUsesList.h"
#include "data/UAttributeUnion.h"
#include "data/UTableJoin.h"
#include "lu/assert_cast.h"
#include "lu/assert_not_null.h"
#include "lu/on_leave.h"
#include "model/USerializableToFrom.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTestFramework.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivTokensText.h"
#include "views/UView.h"
#include "views/UViewSettings.h"

#include <exception>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

namespace DudizezAzevoz {

// Plays the table-map dialog as a series of exchanges. Each exchange resolves a mapping with the
// overrides in MappingText, stores the failure text in TableMapError and puts the mapping's new
// JSON back into MappingText, so the next exchange starts from it. A chained step loads that JSON
// into a temporary mapping, changes one override, writes the JSON back and runs another exchange.
// The numbering that each exchange records in the tester is what the next step uses to translate
// branch numbers and alias paths, so a step relies on the exchange before it. When the TJoinState
// ends, one last exchange with ApplyEdit set changes the application.
std::string TableMapErrorText(const std::exception& error) {
  return *error.what() == '\0' ? "TableMapException" : error.what();
}

TEditTableMapBase::~TEditTableMapBase() = default;

// The handle is taken by value, so it is deleted on return whether or not Apply ran, and also when
// Apply throws.
void TEditTableMapBase::ApplyAndDelete(std::unique_ptr<TEditTableMapBase> handle) {
  // A failed check or an exception on its way means the test already failed: the edit is only dropped.
  if (handle && !handle->Tester.LastCheckFailed && std::uncaught_exceptions() == 0) handle->Apply();
}

// The scratch join belongs to the data set without being in it; it leaves before it goes.
TEditTableMapJoinEdit::~TEditTableMapJoinEdit() { DropTempJoin(); }

// Also runs before each new scratch join is made, so it must cope with a TempJoin that is still
// null.
void TEditTableMapJoinEdit::DropTempJoin() {
  if (TempJoin) TempJoin->MultiDataSet = nullptr;
  TempJoin.reset();
}

// MappingText is both input and output: the exchange reads it as the overrides and its reply
// replaces it. The mapping stays open as long as the exchange left an error text, which lets the
// next step run without Edit.
void TEditTableMapJoinEdit::Simulate() {
  Tester.Check(MappingOpen, "mapping already finished, use .Edit() of you to do more edits.");
  MappingText = Tester.SimulateJoinEdit(this);
  MappingOpen = !Tester.TableMapError.empty();
}

// This mapping only carries overrides from one MappingText to the next. Its target is a scratch
// join with a placeholder expression; NewExpression is used by the exchange itself. The handle
// owns the scratch join, so it outlasts the returned mapping, but the next call replaces it, so an
// earlier mapping must be gone by then.
std::unique_ptr<PathMapping> TEditTableMapJoinEdit::CreatePathMapping() {
  TMultiDataSet* dataSet = lu::assert_not_null(EditedJoin->MultiDataSet);
  DropTempJoin();
  TempJoin = std::make_unique<TTableJoin>();
  TempJoin->FUID = TUID::CreateUnique();
  TempJoin->FName = EditedJoin->Name();
  TempJoin->MultiDataSet = dataSet;
  TempJoin->FJoinExpression.SetText(
      FormatForInternal("Globals where true", dataSet, dataSet->GetTables(), 1, DefaultLoadSave(), nullptr));
  TempJoin->ValidateJoinExpression(TempJoin->UID());
  return std::make_unique<PathMappingForJoinEdit>(*EditedJoin, *TempJoin, *Tester.FApplication);
}

// Needs a last exchange that ended without a question. ApplyEdit makes the exchange keep its
// result, and MappingOpen is set again only because Simulate refuses a closed mapping.
void TEditTableMapJoinEdit::Apply() {
  Tester.Check(!MappingOpen, "tablemap not finalized: " + Tester.TableMapError);
  ApplyEdit = true;
  MappingOpen = true;
  Simulate();
  TMultiDataSet& dataSet = *lu::assert_not_null(EditedJoin->MultiDataSet);
  // Each attribute that was saved before the edit must still exist under its old UID and still
  // belong to the edited join. This shows that the mapping carried the attributes over instead of
  // making new ones.
  for (const TUID& uid : KeptAttributes) {
    const auto found = dataSet.AttributeUIDCache.find(uid);
    TTableItem* item = found == dataSet.AttributeUIDCache.end() ? nullptr : found->second;
    // The fixed UIDs of system attributes may move between tables.
    const bool fixed = uid.p1 == 1 && uid.p2 == 1;
    Tester.Check(item != nullptr && (fixed || item->Table() == EditedJoin), "attribute disappeared?");
  }
  // A union attribute and its originals must agree on being saved or temporary. For example, a
  // union attribute with taNone over an original with taForJoinEdit compares true with false and
  // fails the check.
  for (TTableItem* item : EditedJoin->GetAttributes()) {
    const auto* unionAttribute = dynamic_cast<const TAttributeUnion*>(item);
    if (unionAttribute == nullptr) continue;
    for (const TOriginalAttribute& original : unionAttribute->FOriginalAttributes) {
      const auto found = dataSet.AttributeUIDCache.find(original.Attribute.UID);
      TTableItem* base = lu::assert_not_null(found == dataSet.AttributeUIDCache.end() ? nullptr : found->second);
      Tester.Check((item->TempAttributeFor == taNone) == (base->TempAttributeFor == taNone),
                   "Error: Union attribute has base attribute with other save-in-application state.");
    }
  }
}

TEditTableMapSwitchTable::~TEditTableMapSwitchTable() = default;

// Follows the same protocol as the join edit: the reply becomes the next overrides, and an error
// text keeps the mapping open.
void TEditTableMapSwitchTable::Simulate() {
  Tester.Check(MappingOpen);
  MappingText = Tester.SimulateViewTableSwitch(this);
  MappingOpen = !Tester.TableMapError.empty();
}

// Replacing ViewObject destroys the one that the previous mapping was built on, so that mapping
// must be gone before this call. ApplyStep sees to it by dropping its mapping before it returns.
std::unique_ptr<PathMapping> TEditTableMapSwitchTable::CreatePathMapping() {
  ViewObject = std::make_unique<ISerializableToFrom<TView>>(SwitchedView);
  return std::make_unique<PathMappingForViewTable>(*lu::assert_not_null(SwitchedView->GetTable()), *NewTable,
                                                   *Tester.FApplication, *ViewObject);
}

// An open question shows up only after the exchange here: with an error text the exchange leaves
// the view unchanged, and the check then reports that text.
void TEditTableMapSwitchTable::Apply() {
  ApplyEdit = true;
  MappingOpen = true;
  Simulate();
  Tester.Check(Tester.TableMapError.empty(), "tablemap not finalized: " + Tester.TableMapError);
}

// Destructors are noexcept by default, so without noexcept(false) an exception leaving Apply would
// end the program instead of failing the test. A moved-from state holds a null handle, which is
// ignored, so an edit is applied once even when its state is returned from a function.
TJoinState::~TJoinState() noexcept(false) { TEditTableMapBase::ApplyAndDelete(std::move(FHandle)); }

// Fails while a question is still open. Otherwise it only sets the flag, so that the exchange of
// the next step is accepted.
TJoinState& TJoinState::Edit() {
  FHandle->Tester.Check(!FHandle->MappingOpen);
  FHandle->MappingOpen = true;
  return *this;
}

// ResetOverrides comes before the step so that the overrides of earlier steps are kept and the new
// one is added to them.
TJoinState& TJoinState::ApplyStep(const std::function<void(PathMapping&)>& step) {
  std::unique_ptr<PathMapping> mapping = FHandle->CreatePathMapping();
  mapping->ResetOverrides(FHandle->MappingText);
  step(*mapping);
  FHandle->MappingText = mapping->ToEditorJson(lseSaveFrontEndJson);
  // The mapping was built on the application that the exchange is about to work on, so it is
  // dropped first, after its JSON has been taken.
  mapping.reset();
  FHandle->Simulate();
  return *this;
}

TJoinState& TJoinState::MapAttr(TTableItem* attribute, const std::string& text) {
  const TUID uid = lu::assert_not_null(attribute)->UID();
  return ApplyStep([uid, text](PathMapping& mapping) { mapping.OverrideAttrMap[uid] = text; });
}

TJoinState& TJoinState::MapAttr(TTableItem* attribute, TTableItem* target) {
  return MapAttr(attribute, "?Path." + lu::assert_not_null(target)->Name());
}

TJoinState& TJoinState::MapPath(const std::string& from, const std::string& to) {
  return ApplyStep([from, to](PathMapping& mapping) { mapping.OverridePathMap[from] = to; });
}

// Both arguments are ordinals that count from 1 in the last exchange's numbering, and they are
// translated to entry indexes before the step runs.
TJoinState& TJoinState::MapUnionBranchIdx(int32_t sourceBranch, int32_t targetBranch) {
  TTester& tester = FHandle->Tester;
  const int32_t source = tester.SourceBranchPaths[sourceBranch];
  // A number that is no branch of the new text is stored as it is, not read as 0: the union rows of the
  // join-edit tests give -5 for "onto no branch", and the mapping takes that as the removed branch.
  const auto found = tester.TargetBranchPaths.find(targetBranch);
  const int32_t target = found == tester.TargetBranchPaths.end() ? targetBranch : found->second;
  return ApplyStep([source, target](PathMapping& mapping) {
    // The leaf paths and the possible targets were chosen for the former target branch, so they
    // are cleared. A MapAlias for this branch therefore has to follow this step, not precede it.
    UnionBranchInfo& entry = mapping.UnionBranchPathIdMap[source];
    entry.TargetBranchIdx = target;
    entry.LeafPathIdxMap.clear();
    entry.PossibleTargetIdxList.clear();
  });
}

// Translates both paths with the numbering of the last exchange. If the source branch has entry
// index 0, the alias "X.T1." is looked up as "0:X.T1". The target is looked up under the branch's
// current target index, so a changed branch mapping changes what the same target text means.
TJoinState& TJoinState::MapAlias(int32_t branch, const std::string& aliasPath, const std::string& targetPath) {
  TTester& tester = FHandle->Tester;
  // Paths are written as prefixes ("X.T1."); the numbering keys them without the final ".".
  const auto trimmed = [](std::string path) {
    if (path.ends_with('.')) path.pop_back();
    return path;
  };
  const std::string alias = trimmed(aliasPath);
  const std::string target = trimmed(targetPath);
  return ApplyStep([&tester, branch, alias, target](PathMapping& mapping) {
    const int32_t source = tester.SourceBranchPaths[branch];
    // Without this check the subscript below would create an empty entry for an unknown branch,
    // and the target would be looked up under a branch nobody chose.
    LU_ASSERT_REPORT(mapping.UnionBranchPathIdMap.count(source), "pm.UnionBranchPathIdMap.count(fidx)", __LINE__, "");
    UnionBranchInfo& entry = mapping.UnionBranchPathIdMap[source];
    const std::string key = tester.SourcePathIds[std::to_string(source) + ":" + alias].ToString();
    const int32_t value =
        target.starts_with("-")
            ? std::stoi(target)
            : tester.TargetPathIndexes[std::to_string(entry.TargetBranchIdx) + ":" + target];
    // The leaf is keyed by the source's path ID but stores an index into the target's entries. Its
    // attribute map belonged to the former target path and is dropped.
    LeafInfo& leaf = entry.LeafPathIdxMap[key];
    leaf.PathIdx = value;
    leaf.BaseAttrMap.clear();
  });
}

// --- The fixture's side ---

TJoinState TTester::EditJoin(const std::string& tableName, const std::string& expression) {
  // A missing table and a table that is no join both end in the same exception, since the cast of
  // a null pointer is null too.
  auto* join = dynamic_cast<TTableJoin*>(FApplication->MultiDataSet().GetTableByName(tableName));
  if (join == nullptr) throw std::runtime_error("Cast failed");
  return EditJoinTable(join, expression);
}

TJoinState TTester::EditJoinTable(TTableJoin* join, const std::string& expression) {
  auto handle = std::make_unique<TEditTableMapJoinEdit>(*this);
  handle->EditedJoin = join;
  // Recorded before the first exchange, because Apply compares the edited join with this earlier
  // state. Temporary attributes are left out, as they may disappear.
  for (TTableItem* item : join->GetAttributes())
    if (item->TempAttributeFor == taNone) handle->KeptAttributes.push_back(item->UID());
  TMultiDataSet& dataSet = FApplication->MultiDataSet();
  try {
    handle->NewExpression = FormatForInternal(expression, &dataSet, dataSet.GetTables(), 6, DefaultLoadSave(), nullptr);
  } catch (const TExprErrorException&) {
    Check(false, "PARSE: Invalid join expression: " + expression);
  }
  // The reference stays valid after the move, since only the owning pointer moves. The state owns
  // the handle before the first exchange, so if that throws, the state's destructor sees the
  // exception and drops the edit.
  TEditTableMapJoinEdit& edit = *handle;
  TJoinState state(std::move(handle));
  edit.Simulate();
  return state;
}

TJoinState TTester::SwitchViewTable(TView* view, TTable* table) {
  auto handle = std::make_unique<TEditTableMapSwitchTable>(*this);
  handle->SwitchedView = view;
  handle->NewTable = table;
  TEditTableMapSwitchTable& edit = *handle;
  TJoinState state(std::move(handle));
  edit.Simulate();
  return state;
}

namespace {

// The mapping's failure, or "TableMapException" for one without text; empty when it resolved.
std::string ResolveMapping(PathMapping& mapping, const std::string& overrides) {
  // Only a TableMapException counts as an open question; other exceptions pass through and fail
  // the test.
  try {
    mapping.Resolve({{"overridemapping", overrides}});
  } catch (const TableMapException& e) {
    return TableMapErrorText(e);
  }
  return {};
}

// The aliases, else the table names, of the entry and its parents below the root, joined by ".".
std::string TablePathText(const TTableLookupPathEntry& entry) {
  std::string path = entry.PathPrefix();
  if (path.ends_with('.')) path.pop_back();
  return path;
}

}  // namespace

// The callback decides the outcome: returning true keeps the edited join, returning false only
// proposes. The numbering and the JSON are taken inside it, where the mapping is at hand. The
// reply stays "success" only for an applied edit.
std::string TTester::SimulateJoinEdit(TEditTableMapBase* base) {
  auto& handle = *lu::assert_cast<TEditTableMapJoinEdit>(base);
  std::string reply = "success";
  bool applied = false;
  // The text is validated before the join is looked up again by its UID in the current application.
  TTableJoin* join =
      ExchangeJoinEdit(*FApplication, *handle.EditedJoin, handle.NewExpression, [&](PathMapping& mapping) {
        TableMapError = ResolveMapping(mapping, handle.MappingText);
        applied = TableMapError.empty() && handle.ApplyEdit;
        if (!applied) {
          RecordPathNumbering(mapping);
          reply = mapping.ToEditorJson(lseSaveFrontEndJson);
        }
        return applied;
      });
  Check(join != nullptr, "PARSE: Invalid join expression: " + handle.NewExpression);
  if (applied) CheckAttributeNameLookups(join);
  return reply;
}

// Without ApplyEdit, or with an open question, the view is left as it is and only the proposal and
// its numbering are returned.
std::string TTester::SimulateViewTableSwitch(TEditTableMapBase* base) {
  auto& handle = *lu::assert_cast<TEditTableMapSwitchTable>(base);
  TView& view = *lu::assert_not_null(handle.SwitchedView);
  ISerializableToFrom<TView> object(&view);
  PathMappingForViewTable mapping(*lu::assert_not_null(view.GetTable()), *handle.NewTable, *FApplication, object);
  TableMapError = ResolveMapping(mapping, handle.MappingText);
  if (TableMapError.empty() && handle.ApplyEdit) {
    // The mapping was built on the view's present table, so its result is taken before the table
    // reference changes. The old name is cleared so that it does not stand beside the new UID, and
    // then the view's attribute UIDs are replaced.
    const std::unordered_map<TUID, TUID> map = mapping.FinalMapping();
    view.Settings.TableName.UID = handle.NewTable->UID();
    view.Settings.TableName.Name.clear();
    ReplaceUIDs(*FApplication, std::make_unique<ISerializableToFrom<TView>>(&view),
                std::map<TUID, TUID>(map.begin(), map.end()), TReplaceOptions());
    return "success";
  }
  RecordPathNumbering(mapping);
  return mapping.ToEditorJson(lseSaveFrontEndJson);
}

void TTester::RecordPathNumbering(const PathMapping& mapping) {
  const auto number = [](const TTableLookupInfo& info, std::map<int32_t, int32_t>& branches,
                         const std::function<void(const std::string&, const TTableLookupPathEntry&, int32_t)>& record) {
    // Cleared first, so that no ordinal of an earlier expression survives. If entries 0 and 3 are
    // the union branches, the result is 1 to 0 and 2 to 3.
    branches.clear();
    for (size_t i = 0; i < info.Entries.size(); ++i) {
      const TTableLookupPathEntry& entry = info.Entries[i];
      const auto index = static_cast<int32_t>(i);
      if (entry.LeftOffset == 0) record(std::to_string(entry.UnionBranchIndex()) + ":" + TablePathText(entry), entry, index);
      // Branch ordinals count from 1, in the order the text names the branches: the join-edit tests'
      // union rows number them so, and the mapping steps take the rows' numbers as they are.
      if (entry.isUnionBranch()) branches[static_cast<int32_t>(branches.size()) + 1] = index;
    }
  };
  SourcePathIds.clear();
  // The two sides record different values because MapAlias needs a path ID for the source and an
  // entry index for the target.
  number(mapping.FromTableInfo, SourceBranchPaths,
         [this](const std::string& key, const TTableLookupPathEntry& entry, int32_t) { SourcePathIds[key] = entry.PathId; });
  TargetPathIndexes.clear();
  number(mapping.ToTableInfo, TargetBranchPaths,
         [this](const std::string& key, const TTableLookupPathEntry&, int32_t index) { TargetPathIndexes[key] = index; });
}

// Checks that each attribute is found by its name and list name in its own table, and that a
// hidden one is not found at all. Hidden attributes still take part in the check for duplicate
// names.
void TTester::CheckAttributeNameLookups(TTable* table) {
  std::set<std::string> names;
  std::set<std::string> listNames;
  for (TTableItem* item : table->GetAttributes()) {
    const TTmpAttributeUse use = item->TempAttributeFor;
    if (use != taNone && use != taExpressionEditorOldStyle && use != taForJoinEdit && use != taExpressionEditor)
      continue;
    TTableItem* expected = item->Availability() == aaHidden ? nullptr : item;
    const std::string name = item->Name();
    const std::string listName = item->ListName();
    Check(table->FindAttribute(afPath, name, loSearchCurrentTableOnly) == expected, "attrcheck1");
    Check(table->FindAttribute(afUser, name, loSearchCurrentTableOnly) == expected, "attrcheck2");
    Check(table->FindAttribute(afUser, listName, loSearchCurrentTableOnly) == expected, "attrcheck3");
    Check(names.insert(name).second, "attrcheck4");
    Check(listNames.insert(listName).second, "attrcheck5");
  }
  // The result is not used; the call makes a failure while building the tree fail the test.
  FApplication->MultiDataSet().TableTreeJson(true);
}

}  // namespace DudizezAzevoz
