// The reference members of TLoadSave.

#include "actions/UTableItemAction.h"
#include "data/UTableJoin.h"
#include "log/ULogging.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "uid/UUIDAndName.h"

#include <set>

namespace DudizezAzevoz {

namespace {

// Marks a reference of which only the old name is known. tofromRef sets this UID when it reads a
// document without UID references; the Convert functions and MapOldName replace it once they find
// the name.
bool Unconverted(const TUIDAndName& ref) { return ref.UID == TUID::UnconvertedOldId(); }

void ReportUse(TLoadSaveContext& context, TUIDAndName& ref, TListUsedType type, const std::string& name) {
  context.OnUse(ref.UID, ref.Name, type, name, &context);
}

// Resolves the name of an attribute reference of an old application.
void ConvertAttribute(const TLoadSaveContext& context, TUIDAndName& ref) {
  // Item names of the whole data set come first, then old control names with the current table.
  // When nothing matches, the UID stays unconverted, so a later pass with the name mapping can
  // still resolve the reference.
  const TMultiDataSet* dataSet = context.DataSet;
  if (const TTableItem* item = dataSet ? dataSet->FindTableItemByName(ref.Name) : nullptr) {
    ref.UID = item->UID();
  } else if (const TTableItem* control =
                 dataSet ? dataSet->FindControlByOldName(ref.Name, context.CurrentTable) : nullptr) {
    ref.UID = control->UID();
  } else if (ref.Name == "..") {
    // ".." becomes the empty UID, which is no longer unconverted, so later passes leave it alone.
    ref.UID = TUID();
  } else if (ref.Name.find("View_Filter_Expression") == std::string::npos &&
             ref.Name.find("Internal_Expression") == std::string::npos) {
    Log("Warning: 6.1 convert: attr not found: " + ref.Name + ".\n");
  }
}

void ConvertControl(const TLoadSaveContext& context, TUIDAndName& ref) {
  const TMultiDataSet* dataSet = context.DataSet;
  // Tries from the specific to the general: an item name, an old control name with the current
  // table, then the same name without a table. The order decides which control wins when several
  // tables have one of that name.
  const TTableItem* found = dataSet ? dataSet->FindTableItemByName(ref.Name) : nullptr;
  if (!found && dataSet) found = dataSet->FindControlByOldName(ref.Name, context.CurrentTable);
  if (!found && dataSet) found = dataSet->FindControlByOldName(ref.Name, nullptr);
  if (found) {
    ref.UID = found->UID();
  } else {
    Log("Warning: 6.1 convert: control not found: " + ref.Name + ".\n");
  }
}

void ConvertAction(const TLoadSaveContext& context, TUIDAndName& ref) {
  const TMultiDataSet* dataSet = context.DataSet;
  // The lookup takes the current table, so the context must already be set to the table to which
  // the reference belongs.
  if (const TTableItem* action = dataSet ? dataSet->FindActionByName(ref.Name, context.CurrentTable) : nullptr) {
    ref.UID = action->UID();
  } else {
    Log("Warning: 6.1 convert: action not found: " + ref.Name + ".");
  }
}

void ConvertTable(const TLoadSaveContext& context, TUIDAndName& ref) {
  if (const TTable* table = context.DataSet ? context.DataSet->GetTableByName(ref.Name) : nullptr) {
    ref.UID = table->UID();
  } else {
    Log("Warning: 6.1 convert: Table not found: " + ref.Name + ".");
  }
}

void ConvertChart(const TLoadSaveContext& context, TUIDAndName& ref) {
  // The lookup records every name it meets, with the empty UID when unknown.
  const TUID mapped = context.DataSet ? context.DataSet->ChartNameMapping[ref.Name] : TUID();
  // An empty UID therefore means not found, and the reference keeps its unconverted mark. The name
  // is from now on a key of the map that MapOldName searches for charts.
  if (!mapped.empty()) {
    ref.UID = mapped;
  } else {
    Log("Warning: 6.1 convert: chart not found: " + ref.Name + ".");
  }
}

// Applies one backwards-compatibility mapping; unknown names warn unless they are the user's own ("user_").
void MapOldName(const std::map<std::string, TUID>* mapping, TUIDAndName& ref, const char* kind, bool userNamesQuiet) {
  // Without a mapping the iterator is only a placeholder; the test of mapping in the next
  // condition keeps it from being compared or followed. A missing mapping thus counts as a name
  // not found.
  const auto it = mapping ? mapping->find(ref.Name) : std::map<std::string, TUID>::const_iterator();
  if (mapping && it != mapping->end()) {
    ref.UID = it->second;
  } else if (!(userNamesQuiet && ref.Name.starts_with("user_"))) {
    // Attributes and controls pass true for userNamesQuiet and charts pass false, so an unknown
    // "user_sales" is logged only as a chart. The UID stays as it was.
    Log(std::string("Warning: ") + kind + " name not found in the backwards compatibility mapping: " + ref.Name + ".");
  }
}

}  // namespace

// Sets the table that CurrentTables() returns and that the conversions of attributes, controls and
// actions search. Without a data set the former table and join stay in place.
void TLoadSave::SetContextTable(const TUID& tableUID) const {
  if (!FContext || !FContext->DataSet) return;
  FContext->CurrentTable = FContext->DataSet->Tables.FindChecked(tableUID);
  // A join table's own attributes name its items; only its join expression, which the join reads and
  // writes as the current join, names the attributes of its source tables.
  FContext->CurrentJoin = nullptr;
}

// The common end of the typed reference methods: they first resolve or report the reference as the
// state asks, then this one reads or writes it.
void TLoadSave::tofromRef(const TBXMLNodePtr& node, TUIDAndName& ref, const std::string& name) const {
  if (isSaving() || includesMajor(MajorUIDReferences)) {
    // Each reference is looked up once and the result is not looked up again, so a swap {A: B, B:
    // A} works. With OnlyMapBaseRefs these references keep their UIDs.
    if (State() == rtApplyUIDMapping && !FContext->OnlyMapBaseRefs) {
      const auto it = FContext->UIDMap.find(ref.UID);
      if (it != FContext->UIDMap.end()) ref.UID = it->second;
    }
    if (!isJson()) {
      ref.UID.tofromXMLOrNull(*this, node->GetOrAddChild("UID"));
      // Loading takes the name whenever there is one. Saving writes it on request, or when the
      // reference is unconverted, since the name is then all that identifies the target.
      if (isLoading() || (FContext && FContext->WriteReferenceNames) || Unconverted(ref)) {
        tofromString(node, ref.Name, "Name", "");
      }
      if (isSaving()) {
        TBXMLNodePtr nameNode = node->FindChild("Name");
        // When no name was written, an empty node is added, so that there is one to carry
        // mtDontMerge.
        if (!nameNode) nameNode = node->AddChild("Name");
        nameNode->FMergeType = mtDontMerge;
      }
      node->FMergeType = mtBaseRef;
      // The enum goes through a local variable that starts as mtBaseRef, which is also the default
      // passed. On loading, a "_MergeType" in the document replaces it.
      TMergeType mergeType = node->FMergeType;
      tofromEnum(node, mergeType, "_MergeType", TMergeType(mtBaseRef));
      node->FMergeType = mergeType;
    } else {
      // In JSON the node itself holds the UID, without name or merge type.
      ref.UID.tofromXMLOrNull(*this, node);
    }
  } else {
    // Before version 28 a reference was its name.
    ref.Name = node->Value();
    // An empty value means no reference and gives the empty UID. A name such as "Sales" gets the
    // unconverted mark and waits for a rename pass.
    ref.UID = ref.Name.empty() ? TUID() : TUID::UnconvertedOldId();
  }
  // Stands last, so that the setting is listed with the UID as read or mapped above.
  if (ListsSettings()) ListSetting(ref.UID.ToString(), name);
}

void TLoadSave::tofromAttributeRef(const TBXMLNodePtr& node, TTableItemRef& ref, const std::string& name) const {
  // The state's work comes before tofromRef, so a UID resolved here is the one that tofromRef
  // handles in the same call.
  switch (State()) {
    case rtListUsed:
      ReportUse(*FContext, ref, ltAttribute, name);
      break;
    case rtConvertFromOldNames:
      if (Unconverted(ref)) ConvertAttribute(*FContext, ref);
      break;
    case rtApplyOldNameMapping:
      if (Unconverted(ref)) {
        MapOldName(FContext->DataSet ? &FContext->DataSet->AttributeNameMapping : nullptr, ref, "Attribute", true);
      }
      break;
    default:
      break;
  }
  tofromRef(node, ref, name);
}

// Listing, UID mapping and conversion from old names end here without touching the node. Only the
// other states go on to the attribute path.
void TLoadSave::tofromControlRef(const TBXMLNodePtr& node, TControlRef& ref, const std::string& name) const {
  switch (State()) {
    case rtListUsed:
      ReportUse(*FContext, ref, ltBaseref, name);
      return;
    case rtApplyUIDMapping:
      if (FContext->MapBaseRefs) {
        const auto it = FContext->UIDMap.find(ref.UID);
        if (it != FContext->UIDMap.end()) ref.UID = it->second;
      }
      // Returning keeps tofromRef from mapping the UID a second time: with {A: B, B: C}, A would
      // end as C.
      return;
    case rtConvertFromOldNames:
      if (Unconverted(ref)) ConvertControl(*FContext, ref);
      return;
    case rtApplyOldNameMapping:
      // The name is looked up even if the reference already has a UID. If it is not found and the
      // reference is unconverted, tofromAttributeRef below tries it among the attribute names,
      // since it runs in the same state.
      MapOldName(FContext->DataSet ? &FContext->DataSet->ControlNameMapping : nullptr, ref, "Control", true);
      break;
    default:
      break;
  }
  // tofromAttributeRef takes a TTableItemRef, so UID and name travel in a temporary one. They must
  // be copied back, as reading or mapping may have changed them.
  TTableItemRef asAttribute;
  CopyUIDAndName(asAttribute, ref);
  tofromAttributeRef(node, asAttribute, name);
  CopyUIDAndName(ref, asAttribute);
}

void TLoadSave::tofromActionRef(const TBXMLNodePtr& node, TActionRef& ref, const std::string& name) const {
  // A reference resolved here is no longer unconverted, so the attribute path leaves its UID
  // alone. One not found is tried there once more as an attribute name. In rtListUsed an action is
  // reported as ltAttribute, because that path does the reporting.
  if (State() == rtConvertFromOldNames && Unconverted(ref)) ConvertAction(*FContext, ref);
  TTableItemRef asAttribute;
  CopyUIDAndName(asAttribute, ref);
  tofromAttributeRef(node, asAttribute, name);
  CopyUIDAndName(ref, asAttribute);
}

// Unlike a control reference, a table reference goes on to tofromRef in every state. Old names are
// resolved only in rtConvertFromOldNames; there is no step for rtApplyOldNameMapping.
void TLoadSave::tofromTableRef(const TBXMLNodePtr& node, TTableRef& ref, const std::string& name) const {
  if (State() == rtListUsed) ReportUse(*FContext, ref, ltTable, name);
  if (State() == rtConvertFromOldNames && Unconverted(ref)) ConvertTable(*FContext, ref);
  tofromRef(node, ref, name);
}

void TLoadSave::tofromChartRef(const TBXMLNodePtr& node, TChartRef& ref, const std::string& name) const {
  if (State() == rtListUsed) ReportUse(*FContext, ref, ltView, name);
  if (State() == rtConvertFromOldNames && Unconverted(ref)) ConvertChart(*FContext, ref);
  // The name alone decides here, without a test for an unconverted UID: a name found in the
  // mapping overrides the UID that the reference had.
  if (State() == rtApplyOldNameMapping) {
    MapOldName(FContext->DataSet ? &FContext->DataSet->ChartNameMapping : nullptr, ref, "Chart", false);
  }
  tofromRef(node, ref, name);
}

// Has no step for old names, so an unconverted reference passes through with its mark.
void TLoadSave::tofromDashboardItemRef(const TBXMLNodePtr& node, TDashboardItemRef& ref,
                                       const std::string& name) const {
  if (State() == rtListUsed) ReportUse(*FContext, ref, ltDashboardItem, name);
  tofromRef(node, ref, name);
}

// The members ending in RefNode put the reference in a child of its own, while those without the
// suffix use the node they are given. The name serves both as the child's key and as the label in
// listings.
void TLoadSave::tofromRefNode(const TBXMLNodePtr& node, TUIDAndName& ref, const std::string& name) const {
  tofromRef(node->GetOrAddChild(name, lutKeyValueList), ref, name);
}

void TLoadSave::tofromAttributeRefNode(const TBXMLNodePtr& node, TTableItemRef& ref, const std::string& name) const {
  tofromAttributeRef(node->GetOrAddChild(name, lutKeyValueList), ref, name);
}

void TLoadSave::tofromControlRefNode(const TBXMLNodePtr& node, TControlRef& ref, const std::string& name) const {
  tofromControlRef(node->GetOrAddChild(name, lutKeyValueList), ref, name);
}

void TLoadSave::tofromActionRefNode(const TBXMLNodePtr& node, TActionRef& ref, const std::string& name) const {
  tofromActionRef(node->GetOrAddChild(name, lutKeyValueList), ref, name);
}

void TLoadSave::tofromTableRefNode(const TBXMLNodePtr& node, TTableRef& ref, const std::string& name) const {
  tofromTableRef(node->GetOrAddChild(name, lutKeyValueList), ref, name);
}

namespace {

// The member pointer selects how one element is handled, so element types share the array logic
// while keeping their own steps for each state.
template <class Ref, class Member>
void tofromRefArray(const TLoadSave& ToFrom, const TBXMLNodePtr& node, std::vector<Ref>& list, const std::string& name,
                    Member member) {
  TBXMLNodePtr array = node->FindChild(name);
  if (!array) array = node->AddChild(name, lutArray);
  if (ToFrom.isSaving()) {
    // Elements have no key; the list's name is passed on only as the label for listings.
    for (Ref& ref : list) (ToFrom.*member)(array->AddChild("", lutKeyValueList), ref, name);
    return;
  }
  // Cleared before reading, so a document without the array gives an empty list instead of keeping
  // old entries. The reference from emplace_back is valid only until the next element is added, so
  // the member must not keep it.
  list.clear();
  for (const TBXMLNodePtr& child : ChildNodesOf(array)) (ToFrom.*member)(child, list.emplace_back(), name);
}

}  // namespace

void TLoadSave::tofromTableItemRefArray(const TBXMLNodePtr& node, std::vector<TTableItemRef>& list,
                                        const std::string& name) const {
  tofromRefArray(*this, node, list, name, &TLoadSave::tofromAttributeRef);
}

void TLoadSave::tofromControlRefArray(const TBXMLNodePtr& node, std::vector<TControlRef>& list,
                                      const std::string& name) const {
  tofromRefArray(*this, node, list, name, &TLoadSave::tofromControlRef);
}

void TLoadSave::tofromAttributeRefList(const TBXMLNodePtr& node, std::vector<TTableItemRef>* list,
                                       const std::string& name) const {
  // A null list is skipped before the array node would be created.
  if (list) tofromTableItemRefArray(node, *list, name);
}

void TLoadSave::tofromUIDNameList(const TBXMLNodePtr& node, std::vector<TControlRef>& list,
                                  const std::string& name) const {
  tofromControlRefArray(node, list, name);
  if (!isLoading()) return;
  std::set<TUID> seen;
  // Keeps the first entry for each UID, so [A, B, A] becomes [A, B]. Unconverted entries are
  // exempt: they share one marker UID although their names may differ, and comparing UIDs would
  // drop all but one.
  std::erase_if(list, [&](const TControlRef& ref) { return !Unconverted(ref) && !seen.insert(ref.UID).second; });
}

}  // namespace DudizezAzevoz
