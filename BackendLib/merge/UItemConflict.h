#pragma once

// The conflicts of small items kept in lists keyed by UID (groups, colours, modules, mapping entries):
// the item is reached in the merged application through a serializer bound to it.

#include "merge/UMergeConflict.h"
#include "model/ULoadSaveContext.h"
#include "model/UNodeTree.h"

#include <functional>
#include <memory>
#include <string>

namespace DudizezAzevoz {

// A new document "Root" with the version header, the item written into it through the save context.
TBXMLNodePtr WriteItemDocument(const std::function<void(const TLoadSave&, const TBXMLNodePtr&)>& write);
// The text of the node's "$type", added empty when the node has none.
std::string StoredTypeName(const TBXMLNodePtr& node);
// A group made fresh and then read from a version's node carries the version's UID: the index it is
// filed in and its tree node follow from the fresh UID to that one.
template <class Index>
void FollowReadUID(Index& index, TNodeTree& tree, const TUID& fresh, const TUID& read) {
  if (read == fresh) return;
  index.ChangeUID(fresh, read);
  if (TSmallGroupedListItem* node = tree.FindNode(fresh)) node->Item.UID = read;
}
// The root of the conflict's tree; a conflict outside a tree is a broken invariant.
TApplicationMergeConflict& RootOf(const TMergeConflict& conflict);

// One item of a UID-keyed list whose versions conflict. Resolving reads the chosen version into the
// item, re-creates the item when the merged application lost it, or removes it when the chosen version
// lacks it.
class TItemConflict : public TMergeConflict {
 public:
  using TMergeConflict::TMergeConflict;

  TUID ItemID;

  TUID ItemUID() const override { return ItemID; }
  void Resolve(TMergeResolveOption option) override;
  // "Unable to merge group, that group has been deleted." when the merged application has no such item.
  TBXMLNodePtr GetParentXml() override;
  void SetParentXml(const TBXMLNodePtr& node) override;
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
  void WriteItemJSON(TJSONObject& object) const override;

  // Bound to the item of the merged application; none when it has no item with the UID.
  virtual std::unique_ptr<ISerializeBase> ItemSerializer() = 0;

 protected:
  // The item's word in the conflict list ("group", "color", ...).
  virtual std::string ItemJSONType() const = 0;
  // The item is gone from the merged application: made anew from the version's node and put back.
  virtual void Recreate(const TBXMLNodePtr& node) = 0;
  // The chosen version lacks the item: it leaves the merged application.
  virtual void RemoveItem() = 0;
};

// The conflict of a named group: menus and tabs, table, attribute and colour groups.
class TNamedGroupConflict : public TItemConflict {
 public:
  using TItemConflict::TItemConflict;

 protected:
  std::string ItemJSONType() const override { return "group"; }
  // The group's keys merged generically; only insert/insert and modify/modify reach here. A group new
  // in a difference run is compared with an empty group. True when a conflict was left.
  bool MergeGroupProperties(Nodes& nodes, MergeResult result);
};

}  // namespace DudizezAzevoz
