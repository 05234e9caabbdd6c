/*
 * Computes an attribute by evaluating an expression at the nodes of one tree level and giving each
 * node's value to the records below it. The grouping comes from a view kept with the attribute; an
 * initialization works on a duplicate of it, registers what it depends on, restricts the records,
 * and then builds a tree or borrows one handed over beforehand. Node values go into collectors of
 * unique values in first-met order, and are sorted and translated into one index per record at the
 * end. State of a single computation lives in a run object, while settings, flags and stored
 * values belong to the attribute. Changing a setting that affects the result de-initializes the
 * attribute, so the next initialization starts again from the view.
 */
#include "attributes/UAttributeAggregate.h"

#include "UAssert.h"
#include "log/ULogging.h"
#include "lu/on_leave.h"
#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "model/UKivContext.h"
#include "model/ULoadSaveContext.h"
#include "model/UModelReader.h"
#include "model/UModelRoles.h"
#include "model/UModelSettings.h"
#include "service/UProfileTiming.h"
#include "service/UProgressIndicator.h"
#include "service/UTimings.h"
#include "storage/UInitializeError.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UHashStream.h"
#include "tableitems/USelectedRecordsItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/URecordSelection.h"
#include "tables/UTable.h"
#include "ukiv/UKivEvaluate.h"
#include "ukiv/UKivTokens.h"
#include "ukiv/values/UKivVar.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"
#include "views/UView.h"
#include "views/UViewLayout.h"
#include "views/UViewLevel.h"
#include "views/UViewSettings.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Combined with the attribute's UID to name the working view. Being a constant, it gives the same
// attribute the same working view UID in each initialization.
constexpr uint64_t WorkingViewHash = DerivedNameHash("Aggregate attribute view");

// Works on the raw codes: 22 to 29, 35 and 36 pass, while 30 or 34 do not.
bool IsTopX(TMapAttributeType type) {
  const int32_t t = type.ToInt();
  return (t >= 22 && t <= 29) || t == 35 || t == 36;
}

// Decides whether BuildOwnTree runs its second filter pass, the one that does the top X binning.
bool HasTopXLevel(const TView& view) {
  for (const auto& level : view.LevelList)
    if (IsTopX(level->MapAttributeType)) return true;
  return false;
}

// Some level above the records level sorts, or the records level sorts by an expression.
bool NeedsSorting(const TView& view) {
  // The view needs at least one level, since the last one is read without a check. On that records
  // level only an expression counts as sorting; other sort methods there do not make the tree be
  // sorted.
  const int32_t count = view.LevelCount();
  for (int32_t i = 0; i + 1 < count; ++i)
    if (view.GetLevel(i)->SortMethod != soDoNotSort) return true;
  return view.GetLevel(count - 1)->SortMethod == soExpression;
}

}  // namespace

// What one initialization holds: the working view, the compiled expression, the selected-records item,
// the tree it uses (its own, kept or reused), and the dependency collector.
struct TAttributeAggregate::TRun {
  // The collector's lambda holds the address of this run, so a run must stay where it was created
  // and not be copied or moved. Dependencies reported from different places end up in this one
  // set, which drops duplicates.
  std::set<TUID> Collected;
  TDependencyCallback Collector{[this](TUID uid) { Collected.insert(uid); }};
  // Declared before the tree, so that it is destroyed after it: an own tree is built from this
  // view's first level and its settings.
  std::unique_ptr<TView> View;
  std::unique_ptr<TKiv> Kiv;
  std::vector<TTable*> Tables;
  // Not owned by the run; MakeSelectedRecords points it at an item that belongs to the table.
  ISelectedRecordsItem* Selected = nullptr;
  // The reused tree, shared for this computation only.
  std::shared_ptr<TTree> Reused;
  std::unique_ptr<TTree> Own;
  // Points at the tree in use, whoever owns it: Reused, Own, or the attribute's KeptTree.
  TTree* Tree = nullptr;
  TUniqueValueCollectors Collectors;
};

// The settings are obtained before the base and the members exist, so AggregateExpressionSettings
// may not read any state of the object.
TAttributeAggregate::TAttributeAggregate(TTable* table) : TAttributeAggregate(table, AggregateExpressionSettings()) {}

TAttributeAggregate::TAttributeAggregate(TTable* table, const TExpressionStringSettings& settings)
    : TAttributeExpression(table, settings) {
  // From here on the attribute has a view, which Assign, tofromXML and InitializeImpl use without
  // testing for null.
  MakeDefaultView();
}

TAttributeAggregate::~TAttributeAggregate() = default;

TExpressionStringSettings TAttributeAggregate::AggregateExpressionSettings() {
  return TExpressionStringSettings(eslScalar, ertAny, TKivAvailableScopesSet::FromBits(575), genNoHTML);
}

// Builds the smallest usable view, one level above the records level, neither of them sorting. The
// level UIDs are derived from fixed numbers instead of being created fresh, so two default views
// have equal level UIDs.
void TAttributeAggregate::MakeDefaultView() {
  auto view = TView::OfTable(Table());
  view->InsertLevel(std::make_unique<TViewLevel>(view.get()), 1);
  view->GetLevel(0)->FUID = TUID::Combine(TUID::TempId(), TUID(1000, 0));
  view->GetLevel(1)->FUID = TUID::Combine(TUID::TempId(), TUID(1001, 0));
  for (int32_t i = 0; i < 2; ++i) view->GetLevel(i)->SortMethod = soDoNotSort;
  view->FUID = TUID::TempId();
  // Without a table the view's table name stays unset here; SetTable fills it in once there is a
  // table with a model reader.
  if (Table()) {
    const auto [uid, name] = ExpressionContext();
    view->Settings.TableName.UID = uid;
    view->Settings.TableName.Name = name;
  }
  ViewForTree = std::move(view);
}

// Switches one way only: there is no argument to turn the flag off, and a repeated call returns
// before it can drop computed values.
void TAttributeAggregate::SetCanBeUsedInApplyAggregate() {
  if (CanBeUsedInApplyAggregate) return;
  // Set first: the de-initialization drops the settings hash, which the flag is part of.
  CanBeUsedInApplyAggregate = true;
  DeInitialize("SetCanBeUsedInApplyAggregate");
}

void TAttributeAggregate::SetApplyEndUserFilters(bool apply) {
  if (apply == ApplyEndUserFilters) return;
  ApplyEndUserFilters = apply;
  DeInitialize("SetApplyEndUserFilters");
}

// The text is compared first, so SetExpression runs only for a real change. The de-initialization
// is unconditional, which also covers a call that changes nothing but the level.
void TAttributeAggregate::SetTreeExpression(const std::string& text, int32_t level) {
  if (text != Expression()) SetExpression(text);
  ExpressionLevel = level;
  DeInitialize("set tree attr expression string");
}

// Hands over a tree for one computation: InitializeImpl moves it out of the field. Nothing is
// de-initialized here, so values already computed are not dropped by this call.
void TAttributeAggregate::SetReUseTree(std::shared_ptr<TTree> tree) { FReUseTree = std::move(tree); }

// The base class comes first, so that ExpressionContext is asked with the new table in place. The
// view is then moved to the same model and table name; with a null table or one without a model
// reader it is left as it was.
void TAttributeAggregate::SetTable(TTable* table) {
  TTableItem::SetTable(table);
  if (table == nullptr || table->ModelReader() == nullptr || !ViewForTree) return;
  ViewForTree->SetModel(table->ModelReader(), table->ModelEditor(), table->ModelSession(), table->ModelSettings());
  const auto [uid, name] = ExpressionContext();
  ViewForTree->Settings.TableName.UID = uid;
  ViewForTree->Settings.TableName.Name = name;
}

// With the apply-aggregate flag set, the hash also covers the output of the dependencies. The
// buffer holds the base hash, the settings hash and then 16 bytes for each dependency found: three
// dependencies of which one cannot be resolved give 32 + 2 * 16 = 64 bytes. The order of the
// dependencies is part of the result.
luhash_t TAttributeAggregate::HashOutput(const luhash_t& settingsHash) {
  const luhash_t own = TAttributeExpression::HashOutput(settingsHash);
  if (!CanBeUsedInApplyAggregate) return own;
  static_assert(sizeof(luhash_t) == 16, "a hash is 16 bytes");
  std::vector<uint8_t> bytes(32);
  std::memcpy(bytes.data(), &own, 16);
  std::memcpy(bytes.data() + 16, &settingsHash, 16);
  TMultiDataSet* dataSet = Table() ? Table()->MultiDataSet : nullptr;
  // Read as stored: asking for them would start another computation while this one finishes.
  for (const TUID& uid : InitializationState().Dependencies()) {
    TTableItem* item = dataSet ? dataSet->GetAttributeByUID(uid) : nullptr;
    if (item == nullptr) continue;
    const luhash_t hash = item->OutputHash();
    const size_t at = bytes.size();
    bytes.resize(at + 16);
    std::memcpy(bytes.data() + at, &hash, 16);
  }
  return HashBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// Answers for the latest computation. InitializeImpl clears the flag at its start and sets it only
// when it really uses the reused tree, so a tree that was handed over but rejected as empty does
// not count.
bool TAttributeAggregate::HasDeterministicOutputHash() {
  if (!TAttributeExpression::HasDeterministicOutputHash()) return false;
  // The reused tree is no setting and enters no hash, and its levels may group the records otherwise
  // than the attribute's own view: kept, the result would stand for a computation over that view.
  return !FComputedOverReusedTree;
}

void TAttributeAggregate::Assign(const TTableItem& source, bool copyUID) {
  TAttributeExpression::Assign(source, copyUID);
  const auto* aggregate = dynamic_cast<const TAttributeAggregate*>(&source);
  LU_ASSERT_REPORT(aggregate != nullptr, "a", __LINE__, "Please use same descendant class for procedure assign.");
  ViewForTree->Assign(*aggregate->ViewForTree, lamCopy);
  // The copied view needs an identity of its own, or two attributes would carry views with the
  // same UID.
  ViewForTree->FUID = TUID::CreateUnique();
  CanBeUsedInApplyAggregate = aggregate->CanBeUsedInApplyAggregate;
  ApplyEndUserFilters = aggregate->ApplyEndUserFilters;
  // Comes last because it de-initializes: by then the view and both flags already have their new
  // values.
  SetTreeExpression(aggregate->Expression(), aggregate->ExpressionLevel);
}

// Gives the view a UID that follows from the source's view, so repeating it for the same source
// yields the same UID. Assign sets a fresh unique one, so this has to be called after Assign to
// have an effect.
void TAttributeAggregate::DeriveViewUID(const TAttributeAggregate& source) {
  ViewForTree->FUID = TUID::Combine(source.ViewForTree->FUID, TUID::TempId());
}

// Serves loading, saving, hashing and scanning through the same calls, with the direction held by
// ToFrom. An attribute limited to a given set of records may not be one that is saved in the
// application, hence the assertion at the start.
void TAttributeAggregate::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  LU_ASSERT_REPORT(!ReUseFilteredRecords || !SaveInApplication(), "!ReUseFilteredRecords || !SaveInApplication()",
                   __LINE__, "");
  TAttributeExpression::tofromXML(ToFrom, node);
  const TLoadSaveContext* context = ToFrom.Context();
  if (context != nullptr && context->DataSet != nullptr && Table()) ToFrom.SetContextTable(ExpressionContext().first);
  const bool oldForm = ToFrom.excludesMajor(MajorAggregateViewLayout);
  const bool scanning = context != nullptr && context->Kind != rtNone;
  // The view is written in full for old formats and for scans, except that a colour-processing
  // scan skips it. Otherwise the compact layout is used, and a document without that element
  // leaves the present view untouched when loading.
  if (oldForm || scanning) {
    if (!(scanning && context->Kind == rtProcessColors)) ViewForTree->tofromXML(ToFrom, node->GetOrAddChild("ViewForTree"));
  } else if (ToFrom.isSaving()) {
    SaveViewLayout(ToFrom, node);
  } else if (node->FindChild("Viewlayout")) {
    LoadViewLayout(ToFrom, node);
  }
  ToFrom.tofromBool(node, CanBeUsedInApplyAggregate, "CanBeUsedInApplyAggregate", false);
  // Temporary copies over different records are different items: their records are part of the hash.
  if (ToFrom.Mode() == lseSaveForHash && ReUseFilteredRecords)
    ReUseFilteredRecords->tofromXML(ToFrom, node->GetOrAddChild("ReUseFilteredRecords"));
  // The values before loading are remembered, so that reading back the same level and filter
  // switch does not drop computed values. Going from level 1 to level 2 does. A loaded view layout
  // de-initializes on its own.
  const int32_t levelBefore = ExpressionLevel;
  ToFrom.tofromInt(node, ExpressionLevel, "ExpressionLevel", 0);
  const bool applyBefore = ApplyEndUserFilters;
  ToFrom.tofromBool(node, ApplyEndUserFilters, "ApplyEndUserFilters", false);
  if (ToFrom.isLoading() && (levelBefore != ExpressionLevel || applyBefore != ApplyEndUserFilters))
    DeInitialize("Change aggregate in toFromXml");
}

// Expects the layout to have exactly two groups, the upper levels and the records. The names are
// set on the layout only, so the view itself is not changed by saving.
void TAttributeAggregate::SaveViewLayout(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TViewLayout layout = GetViewLayout(*ViewForTree, true);
  LU_ASSERT_REPORT(layout.Groups.size() == 2, "Layout.Groups.size() == 2", __LINE__, "");
  layout.Groups[0].Name = "Root:";
  layout.Groups[1].Name = "Records:";
  layout.tofromXML(ToFrom, node->GetOrAddChild("Viewlayout"));
}

// Loads in three steps: read the layout, bring older or incomplete content into the form the rest
// of the code relies on, then apply it to a new default view. The repairs are made on the layout,
// before any level is built from it.
void TAttributeAggregate::LoadViewLayout(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TViewLayout layout;
  // Always written in the complete form, which keeps no colouring.
  layout.FullLayout = true;
  layout.tofromXML(ToFrom, node->GetOrAddChild("Viewlayout"));
  const bool before93 = ToFrom.excludesMajor(MajorAggregateRecordsElement);
  // Makes sure there is a second group with a records element. A layout read with one group gets
  // an empty second group, which then receives a single unsorted element.
  if (before93 || layout.Groups.empty()) {
    while (layout.Groups.size() < 2) layout.Groups.emplace_back();
    if (layout.Groups[1].Elems.empty()) {
      TViewlayoutElem elem;
      elem.sortMethod = soDoNotSort;
      // For the older format the level UID is derived from the attribute's UID, so loading the
      // same document again gives the same level. Otherwise a new unique one is made.
      elem.ViewlevelID = before93 ? TUID::Combine(UID(), TUID::TreeRootId()) : TUID::CreateUnique();
      layout.Groups[1].Elems.push_back(elem);
    }
  }
  if (ToFrom.excludesMinor(MinorNoMinMaxSizeMethods) && (layout.SizeMethod.ToInt() == 3 || layout.SizeMethod.ToInt() == 4)) {
    layout.SizeMethod = TUserSizeMethod::FromInt(0);
    Log("Warning: Size methods 'min' and 'max' are no longer available on " + std::string(ShortName()) + ".");
  }
  // The last element of the last group is taken as the records level; the sort rules below differ
  // for it and for the levels above.
  TUID recordsLevel;
  if (!layout.Groups.empty() && !layout.Groups.back().Elems.empty())
    recordsLevel = layout.Groups.back().Elems.back().ViewlevelID;
  for (TViewLayoutGroup& group : layout.Groups) {
    for (TViewlayoutElem& elem : group.Elems) {
      if (elem.ViewlevelID == recordsLevel) {
        // Only sorting by an expression survives on the records level, which matches what
        // NeedsSorting looks for there.
        if (elem.sortMethod != soExpression) elem.sortMethod = soDoNotSort;
      } else if (elem.sortMethod == soSize) {
        // Sorting by size is replaced on the upper levels by an expression on the record count, so
        // it goes through the same path as other expression sorts.
        elem.sortMethod = soExpression;
        elem.SortExpression.SetText("recordcount");
      }
    }
  }
  // The table is taken from the attribute's own context, overriding whatever the document named.
  const auto [uid, name] = ExpressionContext();
  layout.TableName.UID = uid;
  layout.TableName.Name = name;
  // Starting from a fresh default view keeps settings of the former view from remaining where the
  // layout says nothing.
  MakeDefaultView();
  ViewForTree->GetLevel(0)->SortMethod = soDoNotSort;
  ViewForTree->GetLevel(ViewForTree->LevelCount() - 1)->SortMethod = soDoNotSort;
  ApplyViewLayout(*ViewForTree, layout, false);
  // The records level is left out of this reset: the loop stops one short of the last level.
  for (int32_t i = 0; i + 1 < ViewForTree->LevelCount(); ++i) {
    TViewLevel* level = ViewForTree->GetLevel(i);
    level->GUIVisible = true;
    level->GUICaption.clear();
    level->MapAttributeType = TMapAttributeType::FromInt(0);
  }
  DeInitialize("load view layout");
}

// Initializes the attribute before recording it, so its values are there when the tree and the
// expressions need them. An empty UID, as on a level without an attribute, passes silently.
void TAttributeAggregate::RegisterAttribute(const TUID& uid, TRun& run) {
  TMultiDataSet* dataSet = Table()->MultiDataSet;
  TTableItem* item = dataSet ? dataSet->GetAttributeByUID(uid) : nullptr;
  if (item != nullptr) {
    if (!item->Initialized()) item->Initialize();
    run.Collected.insert(uid);
  } else if (uid != TUID()) {
    // Logged, not kept among the item's errors: an unresolved reference of the view is not fatal to this
    // attribute, and every error kept on an item is (it turns all of the item's values into the error).
    Log("Error: " + LogName() + ": attribute not found: " + uid.ToString());
  }
}

// Compiles the expression only to learn which attributes it refers to; this instance is dropped
// without being evaluated. The set leaves each UID once, in a fixed order.
void TAttributeAggregate::RegisterExpression(const TExpressionString& text, TRun& run) {
  if (text.IsEmpty()) return;
  const IModelSettings* applicationSettings = Table()->ModelSettings();
  const std::vector<TTable*> tables{Table()};
  TKiv kiv(text, DashboardContext(),
           applicationSettings ? &applicationSettings->ApplicationDisplaySettings().Format : &StandardFormatSettings,
           Table()->MultiDataSet, &tables, nullptr, TExprOptions(), DefaultLoadSave());
  std::set<TUID> uids;
  for (const auto& [uid, reference] : kiv.METAInfo.ReferencedAttributes) uids.insert(uid);
  for (const TUID& uid : uids) RegisterAttribute(uid, run);
}

// Gathers what grouping, sorting, sizing and visibility refer to. The attribute of the last level
// is not registered, because that level stands for the records and not for a grouping.
void TAttributeAggregate::RegisterViewDependencies(TView& view, TRun& run) {
  const int32_t count = view.LevelCount();
  for (int32_t i = 0; i < count; ++i) {
    TViewLevel& level = *view.GetLevel(i);
    if (i + 1 < count) RegisterAttribute(level.GetAttributeRef().UID, run);
    if (level.SortMethod == soExpression) RegisterExpression(level.SortExpression, run);
  }
  if (view.GetLevel(count - 1)->SizeMethod == smVariable) RegisterAttribute(view.Settings.UserSizeAttribute.UID, run);
  for (int32_t j = 0; j < count; ++j) {
    TViewLevel& level = *view.GetLevel(j);
    if (level.UseVisibilityFilterExpression) RegisterExpression(level.VisibilityFilterExpression, run);
    if (level.SizeMethod == smExpression) RegisterExpression(level.SizeExpression, run);
  }
}

// Adds the controls that filter the table to the run's copy of the view, so the attribute's own
// view keeps its filter list. It must run before MakeSelectedRecords, which reads that list.
void TAttributeAggregate::ApplyTableFilters(TRun& run) {
  TMultiDataSet* dataSet = Table()->MultiDataSet;
  if (dataSet == nullptr) return;
  TTable* filtered = run.View->Settings.GetTable(*dataSet);
  IModelReader* reader = Table()->ModelReader();
  if (filtered == nullptr || reader == nullptr) return;
  std::vector<TControlRef>& users = run.View->Settings.UserFiltersList;
  IKivContext& context = reader->KivContext();
  for (const TUID& uid : context.FilteringControlUIDs(*filtered)) {
    // Checked against the growing list, so a control is not entered twice even when the view
    // already names it.
    const bool listed =
        std::any_of(users.begin(), users.end(), [&uid](const TControlRef& ref) { return ref.UID == uid; });
    if (listed) continue;
    TControlRef ref;
    ref.UID = uid;
    users.push_back(ref);
  }
  // The controls' next selection changes the filter attribute, and so this one; a table that has none
  // yet (added after the filters were made) gets it now, so that the dependency resolves.
  run.Collector(context.TableFilterAttribute(*filtered).UID());
}

void TAttributeAggregate::MakeSelectedRecords(TRun& run) {
  // The controls the view lists as its filters, a given selection and the view's own settings (root
  // filter, always-show-complete, compared period) restrict the records. The end user's selection
  // filters take no part: they neither stand for the view's own filters nor join them.
  std::vector<TTableItem*> controls;
  TMultiDataSet* dataSet = Table()->MultiDataSet;
  for (const TControlRef& ref : run.View->Settings.GetActiveFilters(fsfNotFilteredBySelectionFilters, {})) {
    TTableItem* item = dataSet != nullptr ? dataSet->GetAttributeByUIDNoCreate(ref.UID) : nullptr;
    // The item is resolved only to find out whether it stands for a control. The list receives the
    // item as referenced, not the resolved one.
    const TTableItem* resolved = item != nullptr ? item->ResolveForTable(0, nullptr) : nullptr;
    if (resolved != nullptr && resolved->AsControl() != nullptr) controls.push_back(item);
  }
  // The selection names the records to keep; the item takes the records to leave out.
  std::unique_ptr<TRecordSelection> excluded;
  if (ReUseFilteredRecords) {
    // Inverts a copy, so the caller's selection stays as it was. With 10 records and a selection
    // of 2 of them, the copy names the 8 to leave out.
    excluded = std::make_unique<TRecordSelection>(*ReUseFilteredRecords);
    excluded->Invert();
  }
  // The table's shared item for these controls and records: it stays in the table after this computation.
  run.Selected = &MakeSelectedRecordsItem(*Table(), fsfNotFilteredBySelectionFilters, controls, excluded.get(),
                                         run.View->Settings, run.Collector);
  // What decides the visibility of records also decides this attribute's values, so those
  // dependencies are passed on as its own.
  for (const TUID& uid : run.Selected->VisibilityItem().Dependencies()) run.Collector(uid);
}

// Builds the tree in a fixed order: check the levels, make record visibility ready, group, filter,
// bin, sort. Visibility filters come before top X, so the binning works on what they left, and
// sorting comes last, on the final nodes.
void TAttributeAggregate::BuildOwnTree(TRun& run) {
  TView& view = *run.View;
  auto built = std::make_unique<TTree>(view.GetLevel(0), &view.Settings, Table(), run.Selected, false);
  TTree& tree = *built;
  run.Tree = &tree;
  // Kept as soon as it is made, also when the computation fails later.
  if (KeepTree) {
    KeptTree = std::move(built);
  } else {
    run.Own = std::move(built);
  }
  const int32_t count = tree.LevelCount();
  // Runs over the levels between the root and the records. A level that names no attribute passes;
  // one that names an attribute the tree could not find ends the computation.
  for (int32_t i = 1; i + 1 < count; ++i) {
    const TTreeLevel& level = *tree.TreeLevels[static_cast<size_t>(i)];
    if (level.DivisionAttribute == nullptr && level.GetAttributeRef().UID != TUID()) {
      char text[64];
      std::snprintf(text, sizeof text, "Division Attribute not found in level %d", i);
      throw InitializeError(std::string(text));
    }
  }
  if (run.Selected && !run.Selected->VisibilityItem().Initialized()) run.Selected->VisibilityItem().Initialize();
  CheckCancel();
  TTreeMapNode root;
  tree.BuildTree(&view, root);
  Timings().Lap("Tree attribute", "Tree", "Update nodes counts", "");
  // A tree marked empty is used as it is.
  if (tree.EmptyRecordAdded()) return;
  const bool filters = tree.HasVisibilityFilters();
  const bool topX = HasTopXLevel(view);
  const bool sorting = NeedsSorting(view);
  // The tree's expressions serve filtering, binning and sorting alike, so they are made once if at
  // least one of these is needed, and cleared at the end under the same condition.
  if (filters || topX || sorting) tree.CreateExpressions();
  if (filters) {
    tree.FilterNodes(0, &view, run.Collector);
    Timings().Lap("Tree attribute", "Tree", "Filter tree", "");
  }
  if (topX) {
    tree.FilterNodes(1, &view, run.Collector);
    Timings().Lap("Tree attribute", "Tree", "Top X binning", "");
  }
  Timings().Lap("Tree attribute", "Tree", "Update Size", "");
  // Sorted also over a join table whose records already come in the sort's order.
  if (sorting) {
    tree.SetArrayLengths(112);
    // Starts at the top level and has to precede CreateSortedTree, which orders the nodes by these
    // values.
    tree.TreeLevels.front()->UpdateSortValue(run.Collector);
    Timings().Lap("Tree attribute", "Tree", "Calculate sort values", "");
    tree.CreateSortedTree();
    Timings().Lap("Tree attribute", "Tree", "Sort Tree", "");
  }
  if (filters || topX || sorting) tree.ClearExpressions();
}

// Runs the whole computation: prepare a working view, compile the expression, restrict the
// records, obtain a tree, evaluate, store. Failures are reported by throwing InitializeError. A
// level without nodes and a type-only preview return early, with empty values for the records.
void TAttributeAggregate::InitializeImpl() {
  TProfileTiming profile("Initialize aggregate", "Setup", ptcDetailSpecificTableItemTypeCalculation, UID());
  ErrorText.clear();
  TTable* table = Table();
  const IModelSettings* context = table->ModelSettings();
  TRun run;
  // The reused tree is shared for this computation only: whoever built it may drop it meanwhile, and the
  // attribute never holds it afterwards.
  run.Reused = std::exchange(FReUseTree, nullptr);
  FComputedOverReusedTree = false;
  // Declared after the run and before the guard that reports the expression's dependencies. Guards
  // run in reverse order, so the expression first adds to the set, this one then registers the
  // set, and the run is destroyed last. It also runs when an exception leaves the function.
  const lu::on_leave registerCollected([this, &run] { AddDependencies(run.Collected); });

  run.View = TView::OfTable(table);
  // Resolving controls and inserting levels alter the view, so this happens on a duplicate and the
  // stored view keeps what the user defined.
  run.View->Assign(*ViewForTree, lamDuplicate);
  run.View->FUID = TUID::Combine(UID(), TUID(WorkingViewHash, 0));
  if (run.View->Settings.TableName.UID == TUID()) run.View->Settings.TableName.UID = ExpressionContext().first;
  // The first pass registers and initializes what the view names as written, such as controls and
  // switches. It is repeated after ResolveForTable for the attributes these stand for at the
  // moment.
  RegisterViewDependencies(*run.View, run);
  // The expression level is remembered by its UID: preparing the view may insert levels above it.
  TUID expressionLevelUID;
  if (TViewLevel* level = run.View->GetLevel(ExpressionLevel)) {
    level->GUIDoNotRenderOnNone = false;
    expressionLevelUID = level->FUID;
  }
  // The controls and switches the view names stand for the attributes they select now, and the levels
  // build their bins.
  run.View->ResolveForTable(table, nullptr, false, run.Collector, {0, 0}, nullptr);
  // If preparing the view inserts one level above expression level 1, the same UID is found at
  // index 2, and that index is used. Without a remembered UID the index stays as set, and the
  // bounds check further down decides.
  int32_t expressionLevel = ExpressionLevel;
  if (!expressionLevelUID.empty()) {
    for (int32_t i = 0; i < run.View->LevelCount(); ++i) {
      if (run.View->GetLevel(i)->FUID != expressionLevelUID) continue;
      expressionLevel = i;
      break;
    }
  }
  RegisterViewDependencies(*run.View, run);

  TProgressIndicator progress = PushProgress(2, "Tree attribute");
  Timings().Lap("Tree attribute", "Initialize", "Start tree attribute", "");
  profile.Next("Set-up expression");
  Warnings.clear();
  Errors.clear();
  run.Tables = {table};
  run.Kiv = std::make_unique<TKiv>(TypedSettings().ExpressionString, DashboardContext(),
                                   context ? &context->ApplicationDisplaySettings().Format : &StandardFormatSettings,
                                   table->MultiDataSet, &run.Tables, nullptr, TExprOptions(), DefaultLoadSave());
  run.Kiv->FOwnerItem = this;
  // An item set as SelfItem takes the place of this attribute as the expression's self; the owner
  // remains this attribute.
  run.Kiv->FSelfItem = SelfItem != nullptr ? SelfItem : this;
  run.Kiv->FOwnerIsAggregate = true;
  // However the computation ends, its dependencies count; the messages are kept only by a run that
  // ends with values or a preview, a failed one carries them in its fatal error.
  const lu::on_leave reportExpression([&run] { run.Kiv->ReportDependencies(run.Collector); });
  CheckCancel();

  profile.Next("Build tree");
  if (ApplyEndUserFilters) ApplyTableFilters(run);
  // Done for a reused tree as well: the selection is then not used for building, but its
  // dependencies still have to be collected.
  MakeSelectedRecords(run);
  LU_ASSERT_REPORT(!ReUseFilteredRecords || !run.Reused, "!ReUseFilteredRecords || !ReUseTree", __LINE__,
                   "cannot re-use both the tree and the records");
  // A reused tree without nodes at its deepest level is accepted only if it is marked empty;
  // otherwise an own tree is built in its place.
  const bool reuse =
      run.Reused && (run.Reused->DeepestLevel()->LevelNodesCount > 0 || run.Reused->EmptyRecordAdded());
  if (reuse) {
    run.Tree = run.Reused.get();
    FComputedOverReusedTree = true;
  } else {
    BuildOwnTree(run);
  }
  TTree& tree = *run.Tree;

  profile.Next("Set-up expression");
  if (expressionLevel < 0 || expressionLevel >= tree.LevelCount())
    throw InitializeError("Expression level not within level bounds.");
  const TTreeLevel& level = *tree.TreeLevels[static_cast<size_t>(expressionLevel)];
  const int32_t nodes = level.LevelNodesCount;
  TKiv& kiv = *run.Kiv;
  // An empty expression fails even on a level without nodes. Other compile errors are examined
  // only after that case, so with no nodes the result is empty values and not an error.
  if (Expression().empty()) throw InitializeError(MessageTextSet(kiv.Errors));
  const int32_t records = table->DataCount();
  if (nodes == 0) {
    UniqueValueOfDataRecord.SetAll(records, EmptyValueIndex);
    FUniqueValueCount = 0;
    PrepareUniqueValues(0);
    // Without display settings an initialization that ends without fatal errors fails the check
    // "FHasCalculatedDisplaySettings" (a crash on every level without nodes).
    SetComputedDisplaySettings(context ? context->ApplicationDisplaySettings() : TDisplaySettings());
    return;
  }
  Timings().Lap("Tree attribute", "Expression", "Create Expression", "");
  if (!kiv.Errors.empty()) throw InitializeError(MessageTextSet(kiv.Errors));
  // Types can be settled only now, because they are determined against the level at which the
  // expression will be evaluated.
  kiv.DetermineTypes(&level);
  if (DetermineTypeOnly) {
    SetDataType(adtString);
    Errors = kiv.Errors;
    Warnings = kiv.GetMessages();
    if (!kiv.Errors.empty()) throw InitializeError(MessageTextSet(kiv.Errors));
    UniqueValueOfDataRecord.SetAll(records, EmptyValueIndex);
    FUniqueValueCount = 0;
    PrepareUniqueValues(0);
    // Kept among the item's errors, which also logs it: the preview computes no values.
    AddFatalError("No preview available");
    return;
  }
  if (!kiv.Errors.empty()) {
    SetDataType(adtString);
    throw InitializeError(MessageTextSet(kiv.Errors));
  }
  if (kiv.FEvalOut && kiv.FEvalOut->Type == varScope) throw InitializeError("Cannot be 'scope' typed");
  // Checked before evaluating, so a tree that is too large costs no evaluation. A count equal to
  // the limit still passes.
  if (tree.FEmptyNodeCount > MaxEmptyNodes) throw InitializeError(std::string(TooManyEmptyNodesMessage));
  if (!tree.FLevelErrors.empty()) throw InitializeError(tree.FLevelErrors);
  // Has to be set before the nodes are evaluated: EvaluateAtNodes passes this type on to
  // selfvalue.
  if (kiv.FEvalOut) SetDataType(kiv.FEvalOut->DataType);
  ResultDisplaySettings = TDisplaySettings();
  ResultDisplaySettings.SetAllUseFlags(false);
  if (kiv.FDisplaySettingsSet && kiv.FDisplaySettings) ResultDisplaySettings = *kiv.FDisplaySettings;
  Timings().Lap("Tree attribute", "Expression", "Determine attribute type", "");

  // Records that no node of the evaluated level holds, for instance those left out by a filter,
  // keep this marker through the evaluation.
  std::vector<int32_t> recordValues(static_cast<size_t>(records), UncoveredValueIndex);
  Timings().Lap("Tree attribute", "Expression", "Clear value index array", "");
  profile.Next("Calculate expression values");
  CreateCollectors(run.Collectors, nodes);
  Timings().Lap("Tree attribute", "Expression", "Create hash", "");
  // A tree marked empty has only the placeholder record, which is never evaluated.
  if (!tree.EmptyRecordAdded()) EvaluateAtNodes(run, level, recordValues);
  // The record values still hold collector indexes here. The values must move into the attribute's
  // stores before StoreRecordValues can sort them and translate those indexes.
  TakeOverUniqueValues(run.Collectors);
  run.Collectors = TUniqueValueCollectors();
  CheckCancel();
  Timings().Lap("Tree attribute", "Expression", "Calculate values", std::to_string(FUniqueValueCount));
  StoreRecordValues(recordValues);
  // Copied after the evaluation, so messages that arise at the nodes are included.
  Errors = kiv.Errors;
  Warnings = kiv.GetMessages();
  profile.Next("Finalize");
  UniqueValueOfDataRecord.Compact();
  Timings().Lap("Tree attribute", "Unique values", "Repack array", "");
  CheckCancel();
  LU_ASSERT_REPORT(table && context, "Table() && Table()->Application()", __LINE__, "");
  SetComputedDisplaySettings(
      CombineDisplaySettings(context->ApplicationDisplaySettings(), FDisplaySettings, ResultDisplaySettings));
}

namespace {

// The aggregate's values while it computes them, for selfvalue: the indexes are those of the collectors
// (first-met order), which hold the values until the computation sorts them into the stores.
class TComputedSoFar final : public IKivSelfValues {
 public:
  // Keeps references, not copies: it sees values as they are added, and both the node vector and
  // the collectors must outlive it.
  TComputedSoFar(const std::vector<int32_t>& nodes, const TUniqueValueCollectors& collectors, TAttributeDataType type)
      : FNodes(nodes), FCollectors(collectors), FType(type) {}

  int32_t Count() const override { return static_cast<int32_t>(FNodes.size()); }
  int32_t ValueIndex(int32_t node) const override { return FNodes[static_cast<size_t>(node)]; }
  TAttributeDataType DataType() const override { return FType; }
  // The index must come from the collectors and is not checked. The accessors return an empty or
  // zero value when the collector for their type does not exist.
  std::string Text(int32_t v) const override {
    return FCollectors.Texts ? std::string(FCollectors.Texts->Values().Get(static_cast<uint64_t>(v))) : std::string();
  }
  int64_t Integer(int32_t v) const override {
    return FCollectors.Integers ? FCollectors.Integers->Values()[static_cast<size_t>(v)] : 0;
  }
  // Date-times are also read as numbers, so their collector is consulted when there is none for
  // doubles.
  double Number(int32_t v) const override {
    if (FCollectors.Doubles) return FCollectors.Doubles->Values()[static_cast<size_t>(v)];
    if (FCollectors.DateTimes) return FCollectors.DateTimes->Values()[static_cast<size_t>(v)];
    return 0;
  }
  bool Boolean(int32_t v) const override {
    return FCollectors.Booleans && FCollectors.Booleans->Values()[static_cast<size_t>(v)] != 0;
  }

 private:
  const std::vector<int32_t>& FNodes;
  const TUniqueValueCollectors& FCollectors;
  TAttributeDataType FType;
};

}  // namespace

// Fills one collector index per record. If node 0 holds records 0 and 2, node 1 holds record 1,
// and their values differ, the indexes become 0, 1, 0.
void TAttributeAggregate::EvaluateAtNodes(TRun& run, const TTreeLevel& level, std::vector<int32_t>& recordValues) {
  TKiv& kiv = *run.Kiv;
  const int32_t nodes = level.LevelNodesCount;
  TProgressIndicator progress = PushProgress(nodes, "Initializing Tree Attribute");
  int32_t* values = recordValues.data();
  const auto size = static_cast<int64_t>(recordValues.size());
  const bool bottom = level.Down == nullptr;
  // What selfvalue reads: the value of every node evaluated before, in the collectors' indexes.
  std::vector<int32_t> nodeValues(static_cast<size_t>(nodes), KivCodeUnknown);
  const TComputedSoFar computed(nodeValues, run.Collectors, FDataType);
  kiv.FSelfValues = &computed;
  // The expression outlives this function while the object it points to does not. The guard is
  // declared after that object, so the pointer is cleared before the object goes, also on an
  // exception.
  const lu::on_leave forget([&kiv] { kiv.FSelfValues = nullptr; });
  Timings().Lap("Tree attribute", "Expression", "Create result array", "");
  for (int32_t i = 0; i < nodes; ++i) {
    if (progress.SetPosition(i)) break;
    kiv.EvaluateAtNode(level.Node(i), false, &run.Collector, TKivEvalFWFlags{ffLoopReset});
    const int32_t v = kiv.FEvalOut ? AddResultValue(*kiv.FEvalOut, run.Collectors) : ErrorValueIndex;
    nodeValues[static_cast<size_t>(i)] = v;
    // On the deepest level a node is a single record, found directly in NRecord. Higher up, the
    // value goes to each record below the node.
    if (bottom) {
      const int32_t r = level.NRecord[static_cast<uint64_t>(i)].Index;
      // Indexes outside the table's records are skipped, so a node's record need not exist in the
      // value array.
      if (r >= 0 && r < size) values[r] = v;
      continue;
    }
    for (const int32_t r : level.NodeRecords(i))
      if (r >= 0 && r < size) values[r] = v;
  }
  Timings().Lap("Tree attribute", "Expression", "Calculate values", std::to_string(nodes));
  Timings().Lap("Tree attribute", "Expression", "Calculate unique values", "");
}

// Turns collector indexes into indexes of the sorted values. If sorting swaps two values, TUV2SUV
// is {1, 0} and the record indexes 0, 1, 0 become 1, 0, 1. Negative indexes are special codes and
// stay as they are.
void TAttributeAggregate::StoreRecordValues(std::vector<int32_t>& recordValues) {
  std::vector<int32_t> TUV2SUV;
  // For adtSpecialValue the translation table stays empty, which requires that no record holds an
  // index of zero or above.
  if (FDataType != adtSpecialValue) SortUniqueValues(TUV2SUV);
  FUniqueValueCount = StoredUniqueValueCount();
  Timings().Lap("Tree attribute", "Unique values", "Sort unique values", "");
  for (int32_t& v : recordValues)
    if (v >= 0) v = TUV2SUV[static_cast<size_t>(v)];
  Timings().Lap("Tree attribute", "Unique values", "Set unique value for each record", "");
  const auto n = static_cast<int32_t>(recordValues.size());
  // The order matters: the bit width follows from the final number of unique values and is set
  // while the array is empty, before it gets its length and contents.
  UniqueValueOfDataRecord.SetLength(0);
  UniqueValueOfDataRecord.SetBitsFor(FUniqueValueCount);
  UniqueValueOfDataRecord.SetLength(n);
  Timings().Lap("Tree attribute", "Unique values", "Set max unique value", "");
  UniqueValueOfDataRecord.SetRun(0, recordValues.data(), n);
  // Assigning a new vector releases the memory, which clear() would keep. The caller's vector is
  // empty afterwards.
  recordValues = std::vector<int32_t>();
  Timings().Lap("Tree attribute", "Unique values", "Set Unique values", "");
}

}  // namespace DudizezAzevoz
