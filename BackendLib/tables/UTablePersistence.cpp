// The document and data-cache forms of a table.

#include "SysUtils.h"
#include "UAssert.h"
#include "UTextHelpers.h"
#include "log/ULogging.h"
#include "lu/on_leave.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItemGhost.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "text/UStringRoutines.h"

#include <unordered_set>

namespace DudizezAzevoz {

namespace {

bool IsDocumentMode(const TLoadSave& ToFrom) {
  const TLoadSaveEnum mode = ToFrom.Mode();
  return mode == lseSaveXML || mode == lseLoadXML || mode == lseSaveBinary || mode == lseLoadBinary;
}

// The context's member-name callback takes the place of the "$type" entries.
bool HasMemberNameCallback(const TLoadSave& ToFrom) {
  return ToFrom.Context() && static_cast<bool>(ToFrom.Context()->OnMemberName);
}

void WriteTypeTag(const TLoadSave& ToFrom, const TBXMLNodePtr& node, const TTable& table) {
  node->GetOrAddChild("$type")->SetValue(table.TypeName());
  if (ToFrom.Mode() != lseSaveJson && ToFrom.Mode() != lseSaveFrontEndJson) return;
  const TBXMLNodePtr description = node->GetOrAddChild("$type-$type");
  description->GetOrAddChild("type")->SetValue("TypeTag");
  const TBXMLNodePtr values = description->AddChild("values", lutArray);
  for (const std::string& tag : TTable::TypeList().Names()) values->AddChild("")->SetValue(tag);
}

const std::string& TypeOfElement(const TBXMLNodePtr& element) {
  static const std::string none;
  const TBXMLNodePtr type = element->FindChild("$type");
  return type ? type->FValue : none;
}

void tofromHash(const TLoadSave& ToFrom, TStream& stream, THash128& hash) {
  ToFrom.tofromBinary64(stream, hash.FFirst);
  ToFrom.tofromBinary64(stream, hash.FSecond);
}

}  // namespace

std::string TTable::TypeName() const { return TypeList().TypeNameOf(this); }

void TAttributeGroup::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TNamedGroup::tofromXML(ToFrom, node);
  ToFrom.tofromBool(node, DisplayInViewer, "DisplayInViewer", false);
}

void TTableGlobal::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TTable::tofromXML(ToFrom, node);
  FMayBeGlobal = true;
}

void TTable::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.ReportMemberName("FUID");
  const TUID previous = FUID;
  ToFrom.tofromUID(node, FUID, "FUID");
  // The data set finds its tables by UID: an edit of the designer may not give a table another one.
  if (ToFrom.isLoading() && ToFrom.isJson() && !previous.empty() && FUID != previous) {
    FUID = previous;
    throw lu::exception("Unable to load table: " + FName + ". Its UID cannot be changed");
  }
  ToFrom.SetContextTable(FUID);
  if (ToFrom.isSaving() && !HasMemberNameCallback(ToFrom)) WriteTypeTag(ToFrom, node, *this);
  ToFrom.tofromString(node, FName, "Name", "");

  if (IsDocumentMode(ToFrom)) {
    tofromGroupArray(ToFrom, node->GetOrAddChild("AttributeGroups", lutArray), FAttributeGroups,
                     "Unable to load table: " + FName + ". Its attribute groups are damaged");
    AttributeTree.tofromXML(ToFrom, node->GetOrAddChild("AttributeTree", lutArray));

    if (ToFrom.isSaving()) {
      const TBXMLNodePtr attributes = node->AddChild("Attributes", lutArray);
      const TLoadSaveContext* context = ToFrom.Context();
      for (const auto& a : FAttributeArray) {
        if (context && context->Kind == rtListUsed && context->SkipUIDs.contains(a->FUID)) continue;
        ToFrom.AddReference("attribute", a->FUID);
        lu::on_leave leave([&] { ToFrom.RemoveLastReference(); });
        if (a->SaveInApplication()) a->tofromXML(ToFrom, attributes->AddChild(""));
      }
    } else {
      std::unordered_set<TUID> seen;
      for (const TBXMLNodePtr& element : ChildNodesOf(node->FindChild("Attributes"))) {
        std::string type = TypeOfElement(element);
        // The distribution selector has no class any more. A process filter is still registered and is
        // read as what its registered name names: turned into a ghost, every process filter in the
        // documents written so far would lose its settings on the next save (lost data).
        const bool obsoleteFilter = type == "LUDistSelector";
        if (obsoleteFilter) type = "AttributeGhost";
        std::unique_ptr<TTableItem> item = TTableItem::CreateByStoredTypeName(type, this);
        item->SetTable(this);
        item->tofromXML(ToFrom, element);
        if (obsoleteFilter) {
          if (auto* ghost = dynamic_cast<TTableItemGhost*>(item.get())) {
            ghost->FCategory = catFilter;
            Log("Warning: An obsolete filter has been removed and is replaced with a ghost: " + ghost->Name());
          }
        }
        // Cached helpers are made by the program and keyed by their settings; one read from a document
        // would fail its own identity check when it is first computed.
        if (item->IsCacheableTemporary())
          throw lu::exception("Unable to load table: " + FName + ". Attribute " + item->Name() +
                              " is an internal cached item");
        // The next save would leave such an item out but keep its tree node.
        if (!item->SaveInApplication())
          throw lu::exception("Unable to load table: " + FName + ". Attribute " + item->Name() +
                              " is an internal temporary item");
        // Two attributes with one identity would break every lookup by UID.
        if (!item->FUID.empty() && !seen.insert(item->FUID).second)
          throw lu::exception("Unable to load table: " + FName + ". Two attributes have the UID " +
                              item->FUID.ToString());
        AddAttribute(std::move(item), false, false);
      }
      // A merged document is repaired as a whole right after it is read, its trees quietly among the
      // rest: a node that a version kept for an item the other moved away is no loading fault there.
      if (!(ToFrom.Context() && ToFrom.Context()->SkipLoadRepairs)) DropDanglingTreeNodes();
    }
  }

  if (ToFrom.Mode() != lseSaveForHash) {
    std::vector<TTableItemRef> viewerAttributes;
    if (ToFrom.isSaving()) {
      for (const auto& [uid, name] : FViewerAttributesList) {
        TTableItemRef ref;
        ref.UID = uid;
        ref.Name = name;
        viewerAttributes.push_back(ref);
      }
    }
    ToFrom.tofromTableItemRefArray(node, viewerAttributes, "ViewerAttributesList");
    // A UID replacement changes the references it writes: they are taken back like loaded ones.
    if (ToFrom.isLoading() || ToFrom.State() == rtApplyUIDMapping) {
      FViewerAttributesList.clear();
      for (const TTableItemRef& ref : viewerAttributes) FViewerAttributesList.emplace_back(ref.UID, ref.Name);
    }
    ToFrom.tofromBool(node, FOutputInDataServer, "OutputInDataServer", false);
    ToFrom.tofromDisplayText(node, FDisplayName, "DisplayName", "");
  }

  if (ToFrom.isLoading() && ToFrom.excludesMajor(MajorNoTableFilterExpression)) {
    std::string filter;
    ToFrom.tofromStringSetting(node, filter, "TableFilterExpr", "");
    const std::string trimmed = Trim(filter);
    if (!trimmed.empty() && !SameText(trimmed, "true"))
      throw lu::exception("Unable to load table: " + FName + ". It uses a table filter");
  }
  ToFrom.tofromBool(node, FMayBeGlobal, "MayBeGlobal", false);
  ToFrom.tofromBool(node, FDispreferForPropagation, "DispreferForPropagation", false);
  if (ToFrom.isLoading()) {
    FInitialized = false;
    FInitFailure.clear();
    FDependentTables.clear();
  }
}

void DropDanglingNodes(TNodeTree& tree, const std::function<bool(const TSmallGroupedListItem&)>& known,
                       const std::string& prefix, const std::string& dropped) {
  std::vector<TUID> dangling;
  for (const auto& node : tree) {
    if (node->Parent.UID.empty()) {
      Log(prefix + node->NodeId.ToString() + " has no parent and is put at the top.");
      node->Parent = {TUID::TreeRootId(), ""};
    }
    if (!known(*node)) dangling.push_back(node->NodeId);
  }
  for (const TUID& nodeId : dangling) {
    Log(prefix + nodeId.ToString() + dropped);
    for (const auto& child : tree)
      if (child->Parent.UID == nodeId) child->Parent = tree.FindChecked(nodeId)->Parent;
    tree.Remove(nodeId);
  }
}

// A stored node must name an attribute or group of this table (or the broken reference): the
// designer's tree relies on it. A node that does not is dropped with a warning instead of failing the
// designer's requests later.
void TTable::DropDanglingTreeNodes() {
  std::unordered_set<TUID> attributes{TUID::BrokenReference()};
  for (const auto& a : FAttributeArray) attributes.insert(a->FUID);
  DropDanglingNodes(
      AttributeTree,
      [&](const TSmallGroupedListItem& node) {
        return (node.Type == glAttribute && attributes.contains(node.Item.UID)) ||
               (node.Type == glAttributeGroup && FAttributeGroups.Find(node.Item.UID)) || node.Type == glSubTable;
      },
      "Warning: " + FName + ": the attribute tree node ", " names no attribute or group of the table and is removed.");
}

void TTable::tofromCache(const TLoadSave& ToFrom, TStream& stream) {
  ToFrom.tofromBinaryUIDSet(stream, FDependencies);
  tofromHash(ToFrom, stream, FInputHash);
  tofromHash(ToFrom, stream, FOutputHash);
  tofromHash(ToFrom, stream, FSettingsHash);
  ToFrom.tofromBinaryString(stream, FSettingsText);
  int32_t count = static_cast<int32_t>(FInitMessages.size());
  ToFrom.tofromBinary32(stream, count);
  if (ToFrom.isSaving()) {
    for (std::string message : FInitMessages) ToFrom.tofromBinaryString(stream, message);
  } else {
    if (count < 0) throw lu::exception("Stream Read Error");
    FInitMessages.clear();
    for (int32_t i = 0; i < count; ++i) {
      std::string message;
      ToFrom.tofromBinaryString(stream, message);
      FInitMessages.insert(std::move(message));
    }
  }
  double stamp = FCreationStamp.Val();
  ToFrom.tofromBinary64(stream, stamp);
  FCreationStamp = stamp;
}

void TTable::tofromCacheChecked(const TLoadSave& ToFrom, TStream& stream) {
  if (ToFrom.includesMajor(MajorTableTypeInCacheState)) {
    std::string tag = TypeName();
    ToFrom.tofromBinaryString(stream, tag);
    if (ToFrom.isLoading() && tag != TypeName()) throw TLoadAttrCacheException("Table types differ");
  }
  tofromCache(ToFrom, stream);
}

void ISerializableToFromTypedTable::tofrom(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  LU_ASSERT_MSG(FTable, "Object is nullptr");
  if (ToFrom.Mode() == lseLoadJson || ToFrom.Mode() == lseLoadFrontEndJson)
    FTable->DeInitialize(doAttributes, "Load from json");
  FTable->tofromXML(ToFrom, node);
}

void TTable::TakeStructureFrom(TTable& other) {
  LU_ASSERT(!other.MultiDataSet);
  LU_ASSERT(!IsRegistered() || FAttributeArray.empty());
  FName = other.FName;
  // The converted table stands in for the old one everywhere: it keeps how it is shown and whether it
  // is global or dispreferred, which the conversion would otherwise reset.
  FDisplayName = other.FDisplayName;
  FMayBeGlobal = other.FMayBeGlobal;
  FDispreferForPropagation = other.FDispreferForPropagation;
  FOutputInDataServer = other.FOutputInDataServer;
  FViewerAttributesList = std::move(other.FViewerAttributesList);
  other.FViewerAttributesList.clear();
  FNodeInfoColumns = std::move(other.FNodeInfoColumns);
  other.FNodeInfoColumns.clear();
  FAttributeArray = std::move(other.FAttributeArray);
  other.FAttributeArray.clear();
  other.FNameIndex.Clear();
  RebuildNameIndex();
  for (const auto& a : FAttributeArray) a->SetTable(this);
  AttributeTree = std::move(other.AttributeTree);
  other.AttributeTree.Clear();
  FAttributeGroups = std::move(other.FAttributeGroups);
  other.FAttributeGroups.Clear();
}

}  // namespace DudizezAzevoz
