/*
 * Resolves the conflict of one list item by passing the chosen version's node through a serializer
 * that the subclass binds to the item in the merged application. Whether the version has a node
 * and whether a serializer exists decide between reading, re-creating, removing and doing nothing.
 * The same serializer writes the item's XML for property conflicts below it and takes the changed
 * XML back, with the load context coming from the root of the conflict tree.
 */
#include "merge/UItemConflict.h"

#include "UAssert.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "merge/UMergeSerializers.h"
#include "merge/UThreewayMerge.h"
#include "storage/UGroupedList.h"
#include "storage/document/UBXMLContainer.h"

#include <memory>
#include <string>

namespace DudizezAzevoz {

namespace {

const char* const GroupDeleted = "Unable to merge group, that group has been deleted.";

}  // namespace

TBXMLNodePtr WriteItemDocument(const std::function<void(const TLoadSave&, const TBXMLNodePtr&)>& write) {
  const TBXMLDocumentPtr document = NewBXMLDocument();
  const TBXMLNodePtr root = document->DocumentElementByName("Root");
  // The header comes before the item because writing it yields the context that the callback saves
  // with.
  const TLoadSave save = WriteVersionInfo(*document, lseSaveXML);
  write(save, root);
  return root;
}

std::string StoredTypeName(const TBXMLNodePtr& node) { return node->GetOrAddChild("$type")->Value(); }

TApplicationMergeConflict& RootOf(const TMergeConflict& conflict) {
  LU_ASSERT(conflict.AllConflicts);
  return *conflict.AllConflicts;
}

// With neither a chosen node nor a serializer the item is already gone, as the version wants it,
// and nothing happens.
void TItemConflict::Resolve(TMergeResolveOption option) {
  const TBXMLNodePtr& chosen = NodeOf(option);
  const std::unique_ptr<ISerializeBase> serializer = ItemSerializer();
  if (chosen && serializer)
    serializer->tofrom(RootOf(*this).LoadCopy(), chosen);
  else if (chosen)
    Recreate(chosen);
  else if (serializer)
    RemoveItem();
}

TBXMLNodePtr TItemConflict::GetParentXml() {
  const std::unique_ptr<ISerializeBase> serializer = ItemSerializer();
  if (!serializer) throw lu::exception(GroupDeleted);
  return WriteItemDocument([&](const TLoadSave& save, const TBXMLNodePtr& root) { serializer->tofrom(save, root); });
}

void TItemConflict::SetParentXml(const TBXMLNodePtr& node) {
  // The caller's node is pruned before the lookup, so it may already be changed when this throws.
  node->RemoveDeletedNodes();
  const std::unique_ptr<ISerializeBase> serializer = ItemSerializer();
  if (!serializer) throw lu::exception(GroupDeleted);
  serializer->tofrom(RootOf(*this).LoadCopy(), node);
}

void TItemConflict::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TMergeConflict::tofromXML(ToFrom, node);
  ItemID.tofromXML(ToFrom, node->GetOrAddChild("ItemID"));
}

void TItemConflict::WriteItemJSON(TJSONObject& object) const {
  object.Add("itemid", ItemID.ToString());
  object.Add("type", ItemJSONType());
}

bool TNamedGroupConflict::MergeGroupProperties(Nodes& nodes, MergeResult result) {
  LU_ASSERT_REPORT(result == mrModifyModify || result == mrInsertInsert,
                   "mergeresult & (mrModifyModify | mrInsertInsert)", __LINE__, "");
  TMergeIgnoredKeys ignored;
  TNamedGroup fresh;
  if (nodes.CompareType() == cpDiff && result == mrInsertInsert)
    DiffCreateFakeBaseNode(nodes, ignored, FakeBaseWriter(fresh));
  nodes.MergeRemainingChildren(ignored, *this);
  // Children that were attached before the call count as well.
  return !ChildConflicts.empty();
}

}  // namespace DudizezAzevoz
