// Three-way merges of map categories and of the cluster engine that owns them.

#include "attributes/clustering/UClusterMerge.h"

#include "UAssert.h"
#include "attributes/UAttributeMap.h"
#include "attributes/UAttributeMergeConflict.h"
#include "attributes/clustering/UClusterEngine.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "merge/UItemConflict.h"
#include "merge/UThreewayMerge.h"
#include "model/UModelReader.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The "Name" of the item with that UID in the list; "Not found." when the list lacks it.
std::string ItemName(const TBXMLNodePtr& list, const TUID& uid) {
  // An item without a "Name" child gives an empty text, whereas a UID missing from the list
  // throws. The UID is compared in its text form, as the nodes store it.
  const std::string key = uid.ToString();
  for (const TBXMLNodePtr& item : ChildNodesOf(list)) {
    const TBXMLNodePtr id = item->FindChild("UID");
    if (id && id->FValue == key) {
      const TBXMLNodePtr name = item->FindChild("Name");
      return name ? name->FValue : std::string();
    }
  }
  throw lu::exception("Not found.");
}

// Gives null both for a null category and for one of another kind, because dynamic_cast passes
// null through. The merges below rely on this to skip an absent version without a separate test.
const TStringsTypeCluster* ValuesOf(const TCluster* cluster) { return dynamic_cast<const TStringsTypeCluster*>(cluster); }

}  // namespace

std::string TClusterConflict::ItemTypeName(const TCluster& item) const { return ClusterTypeNameOf(item); }

// The text-by-text merge needs value categories on both sides. If mine and theirs are of different
// kinds, the general category merge runs instead and "Strings" is not singled out. A category that
// one side lacks has nothing to merge recursively and ends in the assertion.
bool TClusterConflict::doRecursiveMerge_impl(Nodes& nodes, MergeResult result, const Pointers<TCluster>& ptrs) {
  if (ValuesOf(ptrs.Mine) && ValuesOf(ptrs.Thrs))
    TStringsTypeCluster::ThreewayMerge(ptrs, nodes, result, *this, {});
  else if (ptrs.Mine && ptrs.Thrs)
    TCluster::ThreewayMerge(ptrs, nodes, result, *this, {});
  else
    LU_ASSERT_REPORT(false, "false", __LINE__, "");
  return !ChildConflicts.empty();
}

// Looks the engine up on each call and keeps no pointer, since the merged application may change
// between two resolutions. Null means that there is no merged reader, that the parent is no
// attribute conflict, or that the attribute is gone or is no longer a map.
TClusterEngine* TClusterConflict::MergedEngine() const {
  const auto* attribute = dynamic_cast<const TAttributeMergeConflict*>(ParentConflict);
  IModelReader* merged = AllConflicts ? AllConflicts->MergedReader() : nullptr;
  if (!attribute || !merged) return nullptr;
  auto* map = dynamic_cast<TAttributeMap*>(merged->MultiDataSet().GetAttributeByUIDNoCreate(attribute->AttrID));
  return map ? &map->ClusterEngine() : nullptr;
}

TCluster* TClusterConflict::MergedCluster() const {
  TClusterEngine* engine = MergedEngine();
  return engine ? engine->ClusterByUID(ClusterID) : nullptr;
}

void TClusterConflict::Resolve(TMergeResolveOption option) {
  TClusterEngine* engine = MergedEngine();
  if (!engine) throw lu::exception("The map for this category is no longer in the application.");
  TCluster* existing = engine->ClusterByUID(ClusterID);
  // An empty node means that the chosen version has no such category, so choosing it deletes the
  // category. If the category is already absent from the engine, nothing remains to be done.
  const TBXMLNodePtr& node = NodeOf(option);
  if (!node) {
    if (existing) engine->DeleteCluster(engine->IndexOfCluster(existing));
    return;
  }
  // A surviving category is read in place, so it keeps its position in the list and pointers to it
  // stay valid.
  if (existing) {
    existing->tofromXML(RootOf(*this).LoadCopy(), node);
    return;
  }
  // The object must be of the stored kind before the node is read into it, and it must be read
  // before the move, which leaves made empty.
  std::unique_ptr<TCluster> made = CreateClusterByTypeName(StoredTypeName(node));
  made->tofromXML(RootOf(*this).LoadCopy(), node);
  engine->AddCluster(std::move(made));
}

// Needs a living category and throws without one, while DisplayName falls back to the stored
// message.
TBXMLNodePtr TClusterConflict::GetParentXml() {
  TCluster* cluster = MergedCluster();
  if (!cluster) throw lu::exception("Unable to merge category, that category has been deleted.");
  return WriteItemDocument(
      [cluster](const TLoadSave& save, const TBXMLNodePtr& root) { cluster->tofromXML(save, root); });
}

void TClusterConflict::SetParentXml(const TBXMLNodePtr& node) {
  // Runs before the lookup, so the caller's node has lost its deleted parts even when the category
  // turns out to be missing and this throws.
  node->RemoveDeletedNodes();
  TCluster* cluster = MergedCluster();
  if (!cluster) throw lu::exception("Unable to merge category, that category has been deleted.");
  cluster->tofromXML(RootOf(*this).LoadCopy(), node);
}

std::string TClusterConflict::DisplayName() const {
  const TCluster* cluster = MergedCluster();
  if (!cluster) return FMessage;
  return "Category '" + cluster->GetName(adtString, StandardFormatSettings) + "'";
}

void TClusterConflict::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TMergeConflict::tofromXML(ToFrom, node);
  ClusterID.tofromXML(ToFrom, node->GetOrAddChild("ClusterID"));
}

void TClusterConflict::WriteItemJSON(TJSONObject& object) const {
  object.Add("itemid", ClusterID.ToString());
  object.Add("itemtype", "cluster");
}

// The name and UID come from mine, else theirs, else base, so a category that one side deleted can
// still be named. The conflict is built before it is known to be needed: ProcessMergeResult
// decides, and on false the unique_ptr discards it.
void AddClusterConflict(const Pointers<TCluster>& ptrs, Nodes& nodes, MergeResult result, TMergeConflict& parent) {
  auto conflict = std::make_unique<TClusterConflict>(&parent);
  const TCluster* shown = ptrs.Mine ? ptrs.Mine : ptrs.Thrs ? ptrs.Thrs : ptrs.Base;
  // At least one version must know the category; a UID found in none of the three engines fails
  // here.
  LU_ASSERT(shown);
  conflict->FMessage = "Category '" + shown->GetName(adtString, StandardFormatSettings) + "'";
  conflict->ClusterID = shown->FUID;
  if (conflict->ProcessMergeResult(nodes, result, ptrs)) parent.AddChildConflict(std::move(conflict));
}

void TCluster::ThreewayMerge(const Pointers<TCluster>& ptrs, Nodes& nodes, MergeResult result, TMergeConflict& parent,
                             TMergeIgnoredKeys ignored) {
  LU_ASSERT_REPORT(ptrs.Mine && ptrs.Thrs, "ptrs.Mine && ptrs.Thrs", __LINE__, "");
  if (nodes.CompareType() == cpDiff && result == mrInsertInsert) {
    // A new category is listed against a new category of its kind.
    const TCluster* kind = ptrs.Mine ? ptrs.Mine : ptrs.Thrs ? ptrs.Thrs : ptrs.Base;
    // Writes a newly constructed category of the same kind as the base. This has to come before
    // ignored is moved away below.
    DiffCreateFakeBaseNode(nodes, ignored, [&](const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
      const std::unique_ptr<TCluster> fresh = CreateClusterByTypeName(ClusterTypeNameOf(*kind));
      fresh->tofromXML(ToFrom, node);
    });
  }
  nodes.MergeRemainingChildren(std::move(ignored), parent);
}

// Texts have no UID of their own, so temporary ones are handed out, three small lists are built
// and merged by UID, and the resulting texts are written back without the UIDs. The other settings
// then go through the general category merge.
void TStringsTypeCluster::ThreewayMerge(const Pointers<TCluster>& ptrs, Nodes& nodes, MergeResult result,
                                        TMergeConflict& parent, TMergeIgnoredKeys ignored) {
  LU_ASSERT_REPORT(ptrs.Mine && ptrs.Thrs, "ptrs.Mine && ptrs.Thrs", __LINE__, "");
  // One identity per text, shared by the three versions, so that the texts merge as list items.
  std::map<std::string, TUID> ids;
  // With theirs {A, B, D}, mine {A, C} and base {A, B}, theirs creates UIDs for A, B and D, mine
  // adds one for C, and base adds none. B then has the same UID in base and theirs and is absent
  // from mine, which reads as a deletion by mine.
  for (const TCluster* version : {ptrs.Thrs, ptrs.Mine, ptrs.Base})
    if (const TStringsTypeCluster* values = ValuesOf(version))
      for (const std::string& text : values->FUniqueStringsInCluster.Strings())
        if (!ids.contains(text)) ids.emplace(text, TUID::CreateUnique());
  // Null stands for a version that is absent or of another kind, such as the base of a new
  // category. A value category without texts gives an empty array instead. The lookup with at()
  // cannot fail, because the loop above went through the same texts.
  const auto list = [&](const TCluster* version) -> TBXMLNodePtr {
    const TStringsTypeCluster* values = ValuesOf(version);
    if (!values) return nullptr;
    const TBXMLNodePtr tree = MakeBXMLNode("StringsTypeClusterStrings");
    tree->FType = lutArray;
    for (const std::string& text : values->FUniqueStringsInCluster.Strings()) {
      const TBXMLNodePtr item = tree->AddChild("", lutKeyValueList);
      item->AddChild("UID")->SetValue(ids.at(text).ToString());
      item->AddChild("Name")->SetValue(text);
    }
    return tree;
  };
  const TBXMLNodePtr base = list(ptrs.Base), mine = list(ptrs.Mine), thrs = list(ptrs.Thrs);
  const TBXMLNodePtr merged = MakeBXMLNode("StringsTypeClusterStrings");
  merged->FType = lutArray;
  // Wraps the temporary trees with the compare type and XML settings of the real nodes; the
  // outcome collects in merged and not yet in the category's own result.
  Nodes strings(nodes.CompareType(), nodes.LoadXml, nodes.SaveXml, base, mine, thrs, merged);
  TUIDVectorMergeOptions options;
  options.Include(uvmoIgnoreDuplicates);
  options.Include(uvmoDiffOnlyList);
  // The item callback is empty because an item is just a UID and its text: equal UIDs mean equal
  // texts, so there is nothing inside an item to merge.
  strings.MergeUIDArray([](Nodes&, const TUID&, MergeResult) {}, "UID", uidmrConflictOnOrder, parent, options,
                        [&](TMergeResolveOption option, const TUID& uid) {
                          return ItemName(option == mroBase ? base : mine, uid);
                        });
  // A diff leaves the result's texts alone; a merge replaces them.
  if (nodes.CompareType() == cpMerge) {
    const TBXMLNodePtr texts = nodes.Result->GetOrAddChild("Strings", lutArray);
    // Without this, texts already in the result node would stay in front of the merged ones and
    // appear twice.
    texts->FChildNodes.clear();
    // Items without children or without a "Name" add no text.
    for (const TBXMLNodePtr& item : merged->FChildNodes)
      if (!item->FChildNodes.empty())
        if (const TBXMLNodePtr name = item->FindChild("Name")) texts->AddChild("")->SetValue(name->FValue);
  }
  // Keeps the general merge from handling the texts a second time, as plain child nodes.
  ignored.insert("Strings");
  TCluster::ThreewayMerge(ptrs, nodes, result, parent, std::move(ignored));
}

// Merges the categories first, item by item, and then the remaining settings. Without a "Clusters"
// child the settings alone are merged.
void TClusterEngine::ThreewayMerge(const Pointers<TClusterEngine>& ptrs, Nodes& nodes, TMergeConflict& parent,
                                   std::vector<std::string> path) {
  LU_ASSERT_REPORT(ptrs.Mine && ptrs.Thrs, "ptrs.Mine && ptrs.Thrs", __LINE__, "");
  TMergeIgnoredKeys ignored;
  if (nodes.HasChild("Clusters")) {
    ignored.insert("Clusters");
    // Tolerates a null engine, since base may be absent; AddClusterConflict then receives null for
    // that version.
    const auto cluster = [](const TClusterEngine* engine, const TUID& uid) {
      return engine ? engine->ClusterByUID(uid) : nullptr;
    };
    Nodes clusters = nodes.Child("Clusters");
    clusters.MergeUIDArray(
        [&](Nodes& item, const TUID& uid, MergeResult result) {
          // The order base, mine, theirs must match the members of Pointers, as the list is filled
          // by position.
          AddClusterConflict({cluster(ptrs.Base, uid), cluster(ptrs.Mine, uid), cluster(ptrs.Thrs, uid)}, item, result,
                             parent);
        },
        "UID", uidmrConflictOnOrder, parent, {}, [&](TMergeResolveOption option, const TUID& uid) {
          const TClusterEngine* engine = option == mroBase ? ptrs.Base : option == mroMine ? ptrs.Mine : ptrs.Thrs;
          // Names a category for a conflict about the list. A generated name is worked out by
          // DefaultName, and otherwise the stored Name is used. A version without the category
          // throws.
          const TCluster* found = cluster(engine, uid);
          if (!found) throw lu::exception("Not found.");
          return found->GenerateName ? found->DefaultName(adtString, StandardFormatSettings) : found->Name;
        });
  }
  // "Clusters" is in ignored by now if it was merged above, so the list is not merged again as an
  // ordinary setting.
  nodes.MergeRemainingChildren(path, std::move(ignored), parent);
}

}  // namespace DudizezAzevoz
