/*
 * Resolves, shows and stores the merge conflict of one attribute, and merges the properties of
 * table items key by key. The conflict finds its attribute by UID in the merged application at
 * each use and copes with its absence. The XML of a chosen version, or XML passed to SetParentXml,
 * becomes a new item through ItemFromNode and then replaces the attribute or is added to its
 * table. The property merge starts in doRecursiveMerge_impl, and the child conflicts it leaves
 * decide the result.
 */
#include "attributes/UAttributeMergeConflict.h"

#include "UAssert.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "merge/UItemConflict.h"
#include "merge/UMergeSerializers.h"
#include "model/UModelReader.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <memory>
#include <set>
#include <string>

namespace DudizezAzevoz {

namespace {

const char* const AttributeRemoved = "Unable to merge attribute, it has been removed.";

TMultiDataSet* DataSetOf(IModelReader* application) { return application ? &application->MultiDataSet() : nullptr; }

}  // namespace

// Null when the root has no merged reader or the UID is not found, so callers have to test the
// result.
TTableItem* TAttributeMergeConflict::MergedAttribute() const {
  TMultiDataSet* merged = DataSetOf(RootOf(*this).MergedReader());
  return merged ? merged->GetAttributeByUIDNoCreate(AttrID) : nullptr;
}

// The type name is taken from the node first, because an object of the right class must exist
// before tofromXML can fill it. The caller owns the item, which is not yet among the table's
// attributes.
std::unique_ptr<TTableItem> TAttributeMergeConflict::ItemFromNode(const TBXMLNodePtr& node, TTable& table) const {
  std::unique_ptr<TTableItem> item = CreateTableItemByTypeName(StoredTypeName(node), &table);
  item->SetTable(&table);
  item->tofromXML(RootOf(*this).LoadCopy(), node);
  return item;
}

// A node for the chosen option replaces the attribute or adds it again; no node means removal. The
// checks that throw come before the table is changed, so a refused choice leaves it as it was.
void TAttributeMergeConflict::Resolve(TMergeResolveOption option) {
  TApplicationMergeConflict& root = RootOf(*this);
  TMultiDataSet* merged = DataSetOf(root.MergedReader());
  LU_ASSERT(merged);
  TTable* table = merged->GetTableByUID(TableID);
  if (!table) throw lu::exception("The table for this attribute is no longer in the application.");
  if (const TBXMLNodePtr& node = NodeOf(option)) {
    std::unique_ptr<TTableItem> item = ItemFromNode(node, *table);
    if (item->Typeid == attJoin)
      throw lu::exception(
          "Cannot add join attribute. The base attribute might no longer exist, it might be private or another join "
          "attribute was already created for its base attribute.");
    // The lookup covers the whole data set, not just this table, so a UID that is in use elsewhere
    // is refused instead of being added twice.
    if (TTableItem* existing = merged->GetAttributeByUIDNoCreate(item->UID())) {
      if (existing->Table() != table)
        throw lu::exception("The UID for that attribute already exists in another table.");
      table->ReplaceAttribute(std::move(item), table->IndexOfAttribute(existing), false);
      return;
    }
    table->AddAttributeWithNode(std::move(item), false, false, TUID::TreeRootId(), 0);
    // The attribute tree of the same table in one version, or null when that version has no reader
    // or no such table.
    const auto tree = [&](TMergeResolveOption which) -> const TNodeTree* {
      TMultiDataSet* version = DataSetOf(root.VersionReader(which));
      const TTable* same = version ? version->GetTableByUID(TableID) : nullptr;
      return same ? &same->AttributeTree : nullptr;
    };
    // Has to follow the add, which puts the attribute under the tree root; the trees of the three
    // versions then supply its place.
    table->AttributeTree.RestoreNode(AttrID, tree(mroBase), tree(mroMine), tree(mroTheirs));
    return;
  }
  TTableItem* existing = merged->GetAttributeByUIDNoCreate(AttrID);
  if (!existing || !existing->Table()) return;
  // An attribute that now sits in another table is left alone, except under the broken-reference
  // UID.
  if (existing->Table() != table && AttrID != TUID::BrokenReference()) return;
  if (existing->Typeid == attJoin)
    throw lu::exception("Cannot remove join attribute, try setting the base attribute to be private.");
  // Goes through the attribute's own table, which in the broken-reference case can differ from the
  // one TableID names.
  existing->Table()->RemoveAttribute(existing, adLeaveGhost, catUnknown);
}

TBXMLNodePtr TAttributeMergeConflict::GetParentXml() {
  TTableItem* attribute = MergedAttribute();
  if (!attribute) throw lu::exception(AttributeRemoved);
  return WriteItemDocument(
      [attribute](const TLoadSave& save, const TBXMLNodePtr& root) { attribute->tofromXML(save, root); });
}

void TAttributeMergeConflict::SetParentXml(const TBXMLNodePtr& node) {
  // Done before the item is read, so that ItemFromNode sees only the nodes that remain.
  node->RemoveDeletedNodes();
  TTableItem* attribute = MergedAttribute();
  if (!attribute || !attribute->Table()) throw lu::exception(AttributeRemoved);
  TTable& table = *attribute->Table();
  std::unique_ptr<TTableItem> item = ItemFromNode(node, table);
  table.ReplaceAttribute(std::move(item), table.IndexOfAttribute(attribute), false);
  TApplicationMergeConflict& root = RootOf(*this);
  // The local attribute and table belong to the state before the rebuild, so nothing may use them
  // after this call.
  root.SetParentXml(root.GetParentXml());
}

std::string TAttributeMergeConflict::DisplayName() const {
  const TTableItem* attribute = MergedAttribute();
  if (!attribute) return FMessage;
  // Hidden is tested before restored, so an attribute that is both shows as hidden.
  if (attribute->Availability() == aaHidden) return "Hidden " + std::string(attribute->ShortName());
  if (DeletedButPossiblyUsed) return "Restored " + std::string(attribute->ShortName()) + " because it became used.";
  return attribute->ListName();
}

void TAttributeMergeConflict::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TMergeConflict::tofromXML(ToFrom, node);
  AttrID.tofromXML(ToFrom, node->GetOrAddChild("AttrID"));
  TableID.tofromXML(ToFrom, node->GetOrAddChild("TableID"));
  ToFrom.tofromBool(node, DeletedButPossiblyUsed, "DeletedButPossiblyUsed", false);
}

void TAttributeMergeConflict::WriteItemJSON(TJSONObject& object) const {
  object.Add("itemid", AttrID.ToString());
  TTableItem* attribute = MergedAttribute();
  // An attribute missing from the merged application is described from the base version. With
  // neither, the object gets just the UID and the item type from here.
  if (!attribute) {
    TMultiDataSet* base = DataSetOf(RootOf(*this).VersionReader(mroBase));
    attribute = base ? base->GetAttributeByUIDNoCreate(AttrID) : nullptr;
  }
  if (attribute) attribute->AddInfoToJSON(object, true);
  object.Add("itemtype", "attribute");
}

// The item's own TypeName is the registered name for every registered class.
std::string TAttributeMergeConflict::ItemTypeName(const TTableItem& item) const { return item.TypeName(); }

bool TAttributeMergeConflict::doRecursiveMerge_impl(Nodes& nodes, MergeResult result,
                                                    const Pointers<TTableItem>& ptrs) {
  if (result == mrSucces) return false;
  TMergeIgnoredKeys ignored;
  // The first merge that returns true ends the chain. The map merge calls ThreewayMergeProperties
  // itself, so running it here as well would merge the same keys twice.
  if (!ThreewayMergeAttributeMap(ptrs, nodes, result, *this, ignored) &&
      !ThreewayMergeUpperItemKinds(ptrs, nodes, result, *this, ignored))
    TTableItem::ThreewayMergeProperties(ptrs, nodes, result, *this, ignored);
  return !ChildConflicts.empty();
}

void TTableItem::ThreewayMergeProperties(const Pointers<TTableItem>& ptrs, Nodes& nodes, MergeResult result,
                                         TMergeConflict& parent, TMergeIgnoredKeys& ignored) {
  LU_ASSERT(ptrs.Mine && ptrs.Thrs);
  // Two inserted items have no common base, so a diff gets one written from a new item; a real
  // merge goes on without it.
  if (nodes.CompareType() == cpDiff && result == mrInsertInsert) {
    // Compared with a default item of the class, only what the user set shows as a difference.
    const TTableItem* source = ptrs.Mine ? ptrs.Mine : ptrs.Thrs ? ptrs.Thrs : ptrs.Base;
    const std::unique_ptr<TTableItem> fresh = TypeList().CreateByType(source, source->Table());
    DiffCreateFakeBaseNode<TTableItem>(nodes, ignored, *fresh);
    // Only items with a view layout write the level key at this level; where no version has it here,
    // the fresh item reported it from below this level.
    if (nodes.HasChild("ViewlevelID")) {
      ignored.insert("ViewlevelID");
    } else {
      ignored.erase("ViewlevelID");
    }
  }
  const std::set<std::string> names{"Name", "DisplayName", "LinkedName"};
  if (nodes.MergePropertyGroup(ignored, names, "Attribute names", parent)) {
    const size_t before = parent.ChildConflicts.size();
    nodes.MergeNamedChildren(names, parent);
    // A merge agreed on all names but one; a difference against a fresh item lists every name it set.
    LU_ASSERT_MSG(nodes.CompareType() != cpMerge || parent.ChildConflicts.size() <= before + 1,
                  "Add at most one conflict");
  }
  // Takes the keys that are left, so a caller that merges a key by itself must have put it in
  // ignored before calling.
  nodes.MergeRemainingChildren(ignored, parent);
}

template <>
void DiffCreateFakeBaseNode<TTableItem>(Nodes& nodes, TMergeIgnoredKeys& ignored, TTableItem& fresh) {
  // The fresh item writes itself through the serializer, so the fake base has the same keys as the
  // real versions. The lambda holds it by reference, and the caller keeps it alive during the
  // call.
  DiffCreateFakeBaseNode(nodes, ignored,
                         TFakeBaseSerializer([&fresh](const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
                           const TLoadSave copy = ToFrom;
                           fresh.tofromXML(copy, node);
                         }));
}

}  // namespace DudizezAzevoz
