/*
 * Merges one table item from my version, their version and the common base. ThreewayMerge
 * describes the item in a conflict and decides whether the parent gets it, while
 * ThreewayMergeProperties compares the item's stored members, the names first as one group and
 * then the rest. For a plain comparison, a default item serves as the base.
 */
#include "UAssert.h"
#include "application/UApplication.h"
#include "attributes/UAttributeMergeConflict.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The lookup goes by UID, since the item passed in may belong to another version's application. A
// missing application or item answers false.
bool HoldsItem(const TApplication* application, const TTableItem* item) {
  return application && item && application->MultiDataSet().GetAttributeByUIDNoCreate(item->UID()) != nullptr;
}

// An item that one side took out of this table while that side's application still has it went to
// another table there.
bool MovedToAnotherTable(const Pointers<TTableItem>& ptrs, const TMergeConflict& parent) {
  TApplicationMergeConflict* root = parent.AllConflicts;
  if (!root) return false;
  // When my side lacks the item, my application is searched for it by their item's UID, or by the
  // base item's when their side lacks it too; the next line does the same the other way round.
  if (!ptrs.Mine && HoldsItem(root->VersionApplication(mroMine), ptrs.Thrs ? ptrs.Thrs : ptrs.Base)) return true;
  return !ptrs.Thrs && HoldsItem(root->VersionApplication(mroTheirs), ptrs.Mine ? ptrs.Mine : ptrs.Base);
}

}  // namespace

void TTableItem::ThreewayMerge(const Pointers<TTableItem>& ptrs, Nodes& nodes, MergeResult result,
                               TMergeConflict& parent) {
  auto conflict = std::make_unique<TAttributeMergeConflict>(&parent);
  const TTableItem* described = ptrs.Mine ? ptrs.Mine : ptrs.Thrs ? ptrs.Thrs : ptrs.Base;
  LU_ASSERT(described);
  conflict->FMessage = "Attribute '" + described->ListName() + "'";
  conflict->AttrID = described->UID();
  if (described->Table()) conflict->TableID = described->Table()->UID();
  if (!conflict->ProcessMergeResult(nodes, result, ptrs)) return;
  if (conflict->DeletedButPossiblyUsed) {
    if (MovedToAnotherTable(ptrs, parent)) {
      // A move is no deletion to ask about: the item leaves this table's result and the conflict
      // is discarded with its pointer.
      nodes.MarkResultDeleted();
      return;
    }
    // Join and union items follow their originals: they go when those go.
    if (described->Typeid == attJoin || described->Typeid == attUnion) return;
  }
  parent.AddChildConflict(std::move(conflict));
}

void TTableItem::ThreewayMergeProperties(const Pointers<TTableItem>& ptrs, Nodes& nodes, MergeResult result,
                                         TMergeConflict& parent, TMergeIgnoredKeys& ignored) {
  LU_ASSERT(ptrs.Mine && ptrs.Thrs);
  if (nodes.CompareType() == cpDiff && result == mrInsertInsert) {
    // Compared with a default item of the class, only what the user set shows as a difference.
    const TTableItem* source = ptrs.Mine ? ptrs.Mine : ptrs.Thrs ? ptrs.Thrs : ptrs.Base;
    const std::unique_ptr<TTableItem> fresh = TypeList().CreateByType(source, source->Table());
    DiffCreateFakeBaseNode<TTableItem>(nodes, ignored, *fresh);
    ignored.insert("ViewlevelID");
  }
  const std::set<std::string> names{"Name", "DisplayName", "LinkedName"};
  if (nodes.MergePropertyGroup(ignored, names, "Attribute names", parent)) {
    // Counted before the names are merged, so the assertion measures what this group adds and not
    // what the parent already held.
    const size_t before = parent.ChildConflicts.size();
    nodes.MergeNamedChildren(names, parent);
    LU_ASSERT_MSG(parent.ChildConflicts.size() <= before + 1, "Add at most one conflict");
  }
  // Runs last, because ignored must by now hold the keys settled above, such as ViewlevelID in the
  // diff case.
  nodes.MergeRemainingChildren(ignored, parent);
}

template <>
void DiffCreateFakeBaseNode<TTableItem>(Nodes& nodes, TMergeIgnoredKeys& ignored, TTableItem& fresh) {
  // The serializer refers to fresh without owning it, so the item must live until this call
  // returns.
  DiffCreateFakeBaseNode(nodes, ignored,
                         TFakeBaseSerializer([&fresh](const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
                           const TLoadSave copy = ToFrom;
                           fresh.tofromXML(copy, node);
                         }));
}

}  // namespace DudizezAzevoz
