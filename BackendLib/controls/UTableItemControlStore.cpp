// The stored forms of a control: its document form, its attribute-cache record, its output hash, the
// copies between controls and the merge of its linked filters.
#include "controls/UTableItemControl.h"

#include "UAssert.h"
#include "log/ULogging.h"
#include "merge/UThreewayMerge.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UHashStream.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "text/UStringRoutines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <typeinfo>

namespace DudizezAzevoz {

namespace {

// Check boxes refuse attributes, yet older files and the old-name conversion gave them one.
bool RereadsCheckBoxAttribute(const TTableItemControl& control, const TLoadSave& ToFrom) {
  // Only this exact type name qualifies. tofromXML calls this after the branch that clears the
  // attribute of kinds that refuse one, so the second read puts back the reference the node holds.
  if (control.TypeName() != "LUCheckBox") return false;
  const TLoadSaveContext* context = ToFrom.Context();
  // Either case is enough: a load of a file from before MajorCheckBoxAttribute, or a context of
  // kind rtConvertFromOldNames in whichever direction it runs.
  return (ToFrom.isLoading() && ToFrom.excludesMajor(MajorCheckBoxAttribute)) ||
         (context != nullptr && context->Kind == rtConvertFromOldNames);
}

// The linked filters as a document keeps them: the UID alone for a control that exists, so that a
// rename never leaves a stale name behind, and the old name for one that is gone.
std::vector<TControlRef> LinkedFiltersToSave(const TTableItemControl& control) {
  // Names are cleared in a copy, so saving leaves the control's own list unchanged.
  std::vector<TControlRef> list = control.FLinkedFilters;
  TTable* table = control.Table();
  // Without a data set no UID can be looked up, so every entry keeps its name.
  if (table == nullptr || table->MultiDataSet == nullptr) return list;
  for (TControlRef& entry : list) {
    const TTableItem* item = table->MultiDataSet->GetAttributeByUIDNoCreate(entry.UID);
    // An item found under the UID that is not a control counts as gone, and its entry keeps the
    // old name.
    if (item != nullptr && item->AsControl() != nullptr) entry.Name.clear();
  }
  return list;
}

// Has three outcomes: the current form with two separate expressions, an older file with its
// switch on, and an older file with its switch off. Both older outcomes leave the visibility
// expression empty, so the control is then shown exactly when it is enabled.
void tofromEnabledAndVisibility(TTableItemControl& control, const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  // Saving takes this branch whatever the version, so the older form is only ever read.
  if (ToFrom.isSaving() || ToFrom.includesMajor(MajorControlEnabledExpression)) {
    ToFrom.tofromExpressionString(node, control.FEnabledExpression, "EnabledExpression", "");
    ToFrom.tofromExpressionString(node, control.FVisibilityExpression, "VisibilityExpression", "");
    return;
  }
  bool useVisibility = false;
  ToFrom.tofromBool(node, useVisibility, "UseVisibilityExpression", false);
  if (useVisibility) {
    // Older files called the enabled expression the visibility expression.
    ToFrom.tofromExpressionString(node, control.FEnabledExpression, "VisibilityExpression", "");
    if (control.FEnabledExpression.IsEmpty()) {
      // An empty enabled expression means enabled, so leaving it empty would turn the control on.
      // The text becomes "false" on the first line, with whatever text was there kept after it.
      control.FEnabledExpression.SetText("false\n" + control.FEnabledExpression.Text());
      Log("Warning: Enabled expression set to false because it was enabled but empty for control: " +
          control.Name() + ".");
    }
  } else {
    // The control may already hold an expression from before the load, and a switched-off one must
    // not survive it.
    control.FEnabledExpression.Clear();
  }
  control.FVisibilityExpression.Clear();
}

// An ordinary save writes the adjusted copy. Loads, and saves under another context kind, work on
// the control's own list unless the context skips linked filters.
void tofromLinkedFilters(TTableItemControl& control, const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  const TLoadSaveContext* context = ToFrom.Context();
  if (ToFrom.isSaving() && (context == nullptr || context->Kind == rtNone)) {
    std::vector<TControlRef> list = LinkedFiltersToSave(control);
    ToFrom.tofromUIDNameList(node, list, "LinkedFilters");
  } else if (context == nullptr || !context->SkipLinkedFilters) {
    ToFrom.tofromUIDNameList(node, control.FLinkedFilters, "LinkedFilters");
  }
  if (ToFrom.isLoading() && ToFrom.excludesMinor(MinorNoSelfLinkedFilters)) {
    const TUID own = control.UID();
    // Drops entries by which the control would hand its selection to itself. The test is on the
    // UID, so the stored name does not matter, and duplicates of the own UID all go.
    std::erase_if(control.FLinkedFilters, [&](const TControlRef& entry) { return entry.UID == own; });
  }
}

}  // namespace

// One routine serves both directions, so the order of the steps matters: several later reads
// depend on a flag or field handled earlier.
void TTableItemControl::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  // The base part goes first because the name comparison below and the removal of self links use
  // the item's name, display name and UID.
  TTableItem::tofromXML(ToFrom, node);
  const bool loading = ToFrom.isLoading();
  if (loading && ToFrom.excludesMinor(MinorStoredLinkedName))
    FLinkedName = Name() == MakeValidIdentifier("Filter" + DisplayName(), false, true, false);
  if (AcceptsAttribute()) {
    ToFrom.tofromAttributeRefNode(node, FAttributeName, "AttributeName");
  } else if (loading) {
    // Going through the setter means that dropping a leftover attribute also de-initializes the
    // control.
    SetAttribute(TTableItemRef{});
  }
  if (RereadsCheckBoxAttribute(*this, ToFrom)) ToFrom.tofromAttributeRefNode(node, FAttributeName, "AttributeName");
  tofromEnabledAndVisibility(*this, ToFrom, node);
  ToFrom.tofromExpressionString(node, FValuesExpression, "ValuesExpression", "");
  ToFrom.tofromBool(node, FUseSortExpression, "UseSortExpression", false);
  ToFrom.tofromBool(node, FInvertSort, "InvertSort", false);
  const TLoadSaveContext* context = ToFrom.Context();
  // When only the used references are listed, a sort attribute that is switched off is left out,
  // unless disabled values are asked for. FUseSortExpression must therefore be handled before this
  // line.
  const bool skipsSortAttribute = context != nullptr && context->Kind == rtListUsed &&
                                  !context->IncludeDisabledValues && !FUseSortExpression;
  if (!skipsSortAttribute) ToFrom.tofromAttributeRefNode(node, FSortExpression, "SortExpression");
  ToFrom.tofromString(node, FFilterComment, "FilterComment", "");
  ToFrom.tofromActionRefNode(node, FExecuteAction, "ExecuteAction");
  // Older files switched the default value on and off; one switched off is empty.
  bool useDefault = true;
  const bool oldDefault = loading && ToFrom.excludesMajor(MajorControlDefaultValueAlwaysUsed);
  if (oldDefault) ToFrom.tofromBool(node, useDefault, "UseDefaultValue", false);
  ToFrom.tofromExpressionString(node, FDefaultValue, "DefaultValue", "");
  // The clearing has to follow the read of DefaultValue, which would otherwise bring the
  // switched-off text back.
  if (oldDefault && !useDefault) FDefaultValue.Clear();
  ToFrom.tofromInt(node, FMaxItems, "MaxItems", 8);
  ToFrom.tofromBool(node, FSendTelemetryValues, "SendTelemetryValues", false);
  ToFrom.tofromBool(node, FLevelFilter, "LevelFilter", false);
  ToFrom.tofromBool(node, FHideNameInViewer, "HideNameInViewer", false);
  tofromLinkedFilters(*this, ToFrom, node);
  ToFrom.tofromBool(node, FIsUserFilter, "IsUserFilter", false);
  ToFrom.tofromExpressionString(node, FFilterExpression, "FilterExpression", "");
  ToFrom.tofromBool(node, FForceDefaultValueInFavorite, "ForceDefaultValueInFavorite", false);
  // A JSON load can change settings of a control that is already initialized, so its computed
  // state is dropped.
  if (ToFrom.Mode() == lseLoadJson || ToFrom.Mode() == lseLoadFrontEndJson) DeInitialize("load from json");
}

void TTableItemControl::tofromAttrCache(const TLoadSave& ToFrom, TStream* stream) {
  // Checked before anything is read, so a refused entry leaves the control's fields untouched.
  CheckFunctionBehaviorChanges(ToFrom, FFilterExpression);
  TTableItem::tofromAttrCache(ToFrom, stream);
  // Stores a flag as one byte in either direction: a save writes 0 or 1 and assigns the same value
  // back, while a load takes any non-zero byte as true.
  const auto byte = [&](bool& value) {
    uint8_t b = value ? 1 : 0;
    ToFrom.tofromBinary8(*stream, b);
    value = b != 0;
  };
  // The two flags follow the base record in this fixed order, and a reader must keep to it.
  byte(FEnabled);
  byte(FCircularReference);
}

// Combines the base hash, the enabled flag, the settings hash and the filter attribute's output
// hash, so a change in any of them gives a new output hash. FEnabled must be up to date before the
// call.
luhash_t TTableItemControl::HashOutput(const luhash_t& settingsHash) {
  const luhash_t base = TTableItem::HashOutput(settingsHash);
  TTableItem* attribute = FindFilterAttribute();
  // Without a filter attribute a value-initialized hash fills the slot, so the block keeps its
  // layout.
  const luhash_t attributeHash = attribute != nullptr ? attribute->OutputHash() : luhash_t{};
  const uint64_t enabled = FEnabled ? 1 : 0;
  const uint64_t one = 1;
  static_assert(sizeof(luhash_t) == 16);
  // The parts fill the block without gaps: 16 + 8 + 8 + 16 + 16 = 64 bytes. A gap would put
  // uninitialized bytes into the hash and make it differ between runs.
  uint8_t block[64];
  std::memcpy(block, &base, 16);
  std::memcpy(block + 16, &enabled, 8);
  std::memcpy(block + 24, &one, 8);
  std::memcpy(block + 32, &settingsHash, 16);
  std::memcpy(block + 48, &attributeHash, 16);
  return HashBytes(block, static_cast<int32_t>(sizeof block));
}

// Copies what the control filters on and how. Sorting, the item limit and the name and telemetry
// flags belong to AssignProperties, and neither list includes FLinkedFilters.
void TTableItemControl::Assign(const TTableItem& source, bool copyUID) {
  TTableItem::Assign(source, copyUID);
  const TTableItemControl* other = source.AsControl();
  LU_ASSERT_REPORT(other != nullptr, "a", __LINE__, "Please use a control for this assign");
  FAttributeName = other->FAttributeName;
  FEnabledExpression = other->FEnabledExpression;
  FVisibilityExpression = other->FVisibilityExpression;
  FValuesExpression = other->FValuesExpression;
  FFilterExpression = other->FFilterExpression;
  FExecuteAction = other->FExecuteAction;
  FLevelFilter = other->FLevelFilter;
  FFilterComment = other->FFilterComment;
  FIsUserFilter = other->FIsUserFilter;
  FUserFilterKind = other->FUserFilterKind;
  FKindNumber = other->FKindNumber;
  FKindFlag = other->FKindFlag;
  FForceDefaultValueInFavorite = other->FForceDefaultValueInFavorite;
  // A kind's default value keeps the settings of the kind.
  if (typeid(*other) == typeid(*this) && other->FDefaultValue.Settings() == FDefaultValue.Settings())
    FDefaultValue = other->FDefaultValue;
  else
    FDefaultValue.SetText(other->FDefaultValue.Text());
}

void TTableItemControl::AssignProperties(const TTableItem& source) {
  TTableItem::AssignProperties(source);
  const TTableItemControl* other = source.AsControl();
  // Unlike Assign, a source that is not a control is accepted here, and only the base properties
  // are taken from it.
  if (other == nullptr) return;
  FSortExpression = other->FSortExpression;
  FUseSortExpression = other->FUseSortExpression;
  FInvertSort = other->FInvertSort;
  FMaxItems = other->FMaxItems;
  FHideNameInViewer = other->FHideNameInViewer;
  FSendTelemetryValues = other->FSendTelemetryValues;
}

bool TTableItemControl::ThreewayMerge(const Pointers<TTableItem>& ptrs, Nodes& nodes, MergeResult result,
                                      TMergeConflict& parent, TMergeIgnoredKeys& ignored) {
  // Whichever version exists serves only to tell whether the item is a control, since an item may
  // be missing on one side.
  const TTableItem* any = ptrs.Mine ? ptrs.Mine : ptrs.Thrs ? ptrs.Thrs : ptrs.Base;
  if (any == nullptr || any->AsControl() == nullptr) return false;
  // Must be set before the general merge below, which would otherwise treat the list like any
  // other key.
  ignored.insert("LinkedFilters");
  if (nodes.HasChild("LinkedFilters")) {
    Nodes linked = nodes.Child("LinkedFilters");
    // The callback is empty because an entry has nothing to merge beyond its presence in the list.
    linked.MergeUIDArray([](Nodes&, const TUID&, MergeResult) {}, "UID", uidmrIgnoreOrder, parent,
                         TUIDVectorMergeOptions{uvmoIgnoreDuplicates, uvmoDiffOnlyList});
  }
  Nodes rest = nodes;
  TTableItem::ThreewayMergeProperties(ptrs, rest, result, parent, ignored);
  return true;
}

}  // namespace DudizezAzevoz
