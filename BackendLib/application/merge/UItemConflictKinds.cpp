/*
 * Looks up, recreates and removes colours, colour groups, table groups and attribute groups in the
 * merged application when their conflicts are resolved. Each kind follows the same path:
 * ItemSerializer finds the live object by ItemID, Recreate reads a version's XML into a new one,
 * and RemoveItem deletes it. Recreate first puts the object at the root of its tree and then has
 * RestoreInVersions place it by the trees of base, mine and theirs. That order matters, because
 * the node must exist before it can be restored.
 */
#include "application/merge/UItemConflictKinds.h"

#include "UAssert.h"
#include "application/document/UApplication.h"
#include "application/document/UColorManager.h"
#include "lu/exception.h"
#include "merge/UMergeConflictTypes.h"
#include "model/USerializableToFrom.h"
#include "tables/UMultiDataSet.h"

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// These conflicts act on a merged application, so a root without one fails here and not at a later
// null access.
TApplication& Merged(const TMergeConflict& conflict) {
  TApplication* application = conflict.MergedApplication();
  LU_ASSERT(application);
  return *application;
}

template <class T>
std::unique_ptr<ISerializeBase> SerializerFor(T* item) {
  // A missing object gives no serializer, which lets the callers pass on a failed lookup without a
  // check of their own.
  if (!item) return nullptr;
  return std::make_unique<ISerializableToFrom<T>>(item);
}

// The trees of the three versions for RestoreNode, base first; a version without one gives none.
template <class TreeOf>
void RestoreInVersions(TMergeConflict& conflict, TNodeTree& tree, const TUID& item, const TreeOf& treeOf) {
  // VersionApplication may read a version from XML at this point, and it returns null for one that
  // has no node.
  TApplicationMergeConflict& root = RootOf(conflict);
  const auto version = [&](TMergeResolveOption which) -> const TNodeTree* {
    TApplication* application = root.VersionApplication(which);
    return application ? treeOf(*application) : nullptr;
  };
  tree.RestoreNode(item, version(mroBase), version(mroMine), version(mroTheirs));
}

}  // namespace

bool TColorConflict::doRecursiveMerge_impl(Nodes& nodes, MergeResult, const Pointers<TUIDColor>&) {
  TMergeIgnoredKeys ignored;
  // In a difference without a base or without theirs there is no counterpart for the "UID", so it
  // must not become a conflict by itself.
  if (nodes.CompareType() == cpDiff && (!nodes.Base || !nodes.Thrs)) ignored.insert("UID");
  nodes.MergeRemainingChildren(ignored, *this);
  return !ChildConflicts.empty();
}

std::unique_ptr<ISerializeBase> TColorConflict::ItemSerializer() {
  return SerializerFor(Merged(*this).ColorManager().FindColor(ItemID));
}

void TColorConflict::Recreate(const TBXMLNodePtr& node) {
  TColorManager& colors = Merged(*this).ColorManager();
  // The unique UID is just a starting value: tofromXML replaces it with the version's, which is
  // why uid is taken after reading and before the colour is moved away.
  TUIDColor color("", 0, TUID::CreateUnique());
  color.tofromXML(RootOf(*this).LoadCopy(), node);
  const TUID uid = color.FUID;
  colors.SetColor(std::move(color), TUID::TreeRootId(), 0);
  RestoreInVersions(*this, colors.ColorTree, uid,
                    [](TApplication& application) { return &application.ColorManager().ColorTree; });
}

void TColorConflict::RemoveItem() { Merged(*this).ColorManager().RemoveColor(ItemID); }

std::unique_ptr<ISerializeBase> TColorGroupConflict::ItemSerializer() {
  auto& groups = Merged(*this).ColorManager().ColorGroups;
  const auto found = groups.find(ItemID);
  return SerializerFor<TNamedGroup>(found == groups.end() ? nullptr : &found->second);
}

void TColorGroupConflict::Recreate(const TBXMLNodePtr& node) {
  TColorManager& colors = Merged(*this).ColorManager();
  TColorGroup group;
  group.tofromXML(RootOf(*this).LoadCopy(), node);
  // Copied while the group is still owned here, since the move into AddGroup empties the local.
  const TUID uid = group.FUID;
  colors.AddGroup(std::move(group), TUID::TreeRootId(), 0);
  RestoreInVersions(*this, colors.ColorTree, uid,
                    [](TApplication& application) { return &application.ColorManager().ColorTree; });
}

void TColorGroupConflict::RemoveItem() {
  TApplication& application = Merged(*this);
  // RemoveGroup returns the colours that went with the group, and these are what the references in
  // the application are then cleared of.
  const std::vector<TUIDColor*> colors = application.ColorManager().RemoveGroup(ItemID);
  application.ColorManager().RemoveColorReferencesFromApplication(colors, &application);
}

std::unique_ptr<ISerializeBase> TTableGroupConflict::ItemSerializer() {
  return SerializerFor<TNamedGroup>(Merged(*this).MultiDataSet().TableGroups.FindChecked(ItemID));
}

void TTableGroupConflict::Recreate(const TBXMLNodePtr& node) {
  TMultiDataSet& data = Merged(*this).MultiDataSet();
  TUID parent = TUID::TreeRootId();
  TTableGroup* group = data.AddTableGroup(parent);
  LU_ASSERT(group);
  // AddTableGroup files the group under a UID of its own, and reading then overwrites that UID
  // inside the object. FollowReadUID brings the list and the tree from the fresh UID to the read
  // one; without it RestoreInVersions would look for a node under a UID the tree does not know.
  const TUID fresh = group->FUID;
  group->tofromXML(RootOf(*this).LoadCopy(), node);
  FollowReadUID(data.TableGroups, data.TableTree, fresh, group->FUID);
  RestoreInVersions(*this, data.TableTree, group->FUID,
                    [](TApplication& application) { return &application.MultiDataSet().TableTree; });
}

void TTableGroupConflict::RemoveItem() {
  TApplication& application = Merged(*this);
  // A group that is already gone is no error; there is then nothing to remove.
  TTableGroup* group = application.MultiDataSet().TableGroups.FindChecked(ItemID);
  if (group) application.MultiDataSet().AskRemoveTableGroups({group}, true);
}

std::unique_ptr<ISerializeBase> TAttributeGroupConflict::ItemSerializer() {
  // Attribute groups are kept per table and the conflict knows just the group's UID, so the tables
  // are searched until one has it.
  for (TTable* table : Merged(*this).MultiDataSet().GetTables())
    if (TAttributeGroup* group = table->GetAttributeGroup(ItemID)) return SerializerFor<TNamedGroup>(group);
  return nullptr;
}

void TAttributeGroupConflict::Recreate(const TBXMLNodePtr& node) {
  // The table is taken from the parent conflict, so the parent must be a table's conflict; its
  // ItemUID would otherwise name something else.
  if (!ParentConflict || MergeConflictRegistry().TypeNameOf(ParentConflict) != "MergeTable")
    throw lu::exception("Cast failed");
  auto group = std::make_unique<TAttributeGroup>();
  group->tofromXML(RootOf(*this).LoadCopy(), node);
  const TUID tableUID = ParentConflict->ItemUID();
  TTable* table = Merged(*this).MultiDataSet().GetTableByUID(tableUID);
  // When the table is gone from the merged application there is no place for the group, and it is
  // dropped without an error.
  if (!table) return;
  const TUID uid = group->FUID;
  table->AddAttributeGroup(std::move(group), TUID::TreeRootId(), 0);
  // The group's place is looked up in the same table of each version; a version without that table
  // has no say in it.
  RestoreInVersions(*this, table->AttributeTree, uid, [&tableUID](TApplication& application) -> const TNodeTree* {
    const TTable* same = application.MultiDataSet().GetTableByUID(tableUID);
    return same ? &same->AttributeTree : nullptr;
  });
}

void TAttributeGroupConflict::RemoveItem() {
  // The check limits the removal to tables that hold the group.
  for (TTable* table : Merged(*this).MultiDataSet().GetTables())
    if (table->FAttributeGroups.FindChecked(ItemID)) table->RemoveAttributeGroup(ItemID);
}

}  // namespace DudizezAzevoz
