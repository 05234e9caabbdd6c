// A small model family merged the way the application's classes merge: a document with names, a group
// of titles taken all or none, a UID-keyed list of items with their own conflict kind, a group tree and
// a colour reference.

#include "UAssert.h"
#include "application/document/USerializationVisitors.h"
#include "fixtures/common/ErrorText.h"
#include "merge/UApplicationMerge.h"
#include "merge/UMergeSerializers.h"
#include "merge/UThreewayMerge.h"
#include "model/ULUColor.h"
#include "model/UNodeTree.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Built on the first call and shared by all later ones. Load names the same version pair, so what
// one writes the other reads back as the current form.
const TLoadSave& Save() {
  static const TLoadSave save(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  return save;
}

const TLoadSave& Load() {
  static const TLoadSave load(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  return load;
}

struct TToyItem {
  TUID UID;
  std::string Kind = "plain";
  std::string Name;
  std::string Value;

  // One method serves both directions, so member names and defaults cannot drift apart between
  // saving and loading. The default "plain" equals the member's initializer and has to be changed
  // together with it.
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
    ToFrom.tofromUID(node, UID, "UID");
    ToFrom.tofromString(node, Kind, "Kind", "plain");
    ToFrom.tofromString(node, Name, "Name", "");
    ToFrom.tofromString(node, Value, "Value", "");
  }
};

// The conflict for one entry of Items. The second using declaration keeps the base's other
// ItemTypeName overloads visible, which the override below would otherwise hide.
class TToyItemConflict : public TMergeConflictPointersTemplate<TToyItemConflict, TToyItem, TMergeConflict> {
 public:
  using TMergeConflictPointersTemplate::TMergeConflictPointersTemplate;
  using TMergeConflictPointersTemplate::ItemTypeName;
  // Kind plays the part of the item's type: item2, whose Kind one side changes while both change
  // its Value, gets a TModifyModifyTypesConflict instead of a conflict on the value.
  std::string ItemTypeName(const TToyItem& item) const override { return item.Kind; }
  // Merges the members with this conflict as their parent, then reports whether any of them
  // clashed. With no child conflict it returns false, as there is nothing to show for the item.
  bool doRecursiveMerge_impl(Nodes& nodes, MergeResult, const Pointers<TToyItem>&) {
    nodes.MergeRemainingChildren({}, *this);
    return !ChildConflicts.empty();
  }
};

struct TToyDocument {
  std::string Name, Title, Subtitle;
  TLUColor Color;
  std::vector<TToyItem> Items;
  TNodeTree Tree;

  // Linear search by UID, null when this version lacks the item. The pointer goes into the vector,
  // so it is good only until Items grows, shrinks or is assigned.
  TToyItem* Item(const TUID& uid) {
    for (TToyItem& item : Items)
      if (item.UID == uid) return &item;
    return nullptr;
  }

  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
    ToFrom.tofromString(node, Name, "Name", "");
    ToFrom.tofromString(node, Title, "Title", "");
    ToFrom.tofromString(node, Subtitle, "Subtitle", "");
    ToFrom.tofromColor(node, Color, "Color", 0xFF000000u);
    // The two list-like members need separate code per direction: saving adds the array nodes,
    // loading looks up existing ones.
    if (ToFrom.isSaving()) {
      const TBXMLNodePtr list = node->AddChild("Items", lutArray);
      for (TToyItem& item : Items) item.tofromXML(ToFrom, list->AddChild(""));
      Tree.tofromXML(ToFrom, node->AddChild("Tree", lutArray));
      return;
    }
    // SetParentXml loads into a document that is already filled, so without this each resolution
    // would append a second copy of the items.
    Items.clear();
    for (const TBXMLNodePtr& stored : ChildNodesOf(node->FindChild("Items"))) Items.emplace_back().tofromXML(ToFrom, stored);
    Tree.tofromXML(ToFrom, node->FindChild("Tree"));
  }

  // Gives a fresh XML tree on each call. It cannot be const, because the shared tofromXML also
  // writes to the members when loading.
  TBXMLNodePtr Saved() {
    const TBXMLNodePtr node = MakeBXMLNode("Toy");
    tofromXML(Save(), node);
    return node;
  }

  // Merges the members in a fixed order: titles, items, tree, then the rest. Conflicts are added
  // to the parent as they are found, so this order is the one in which the tests list and index
  // them.
  static void ThreewayMerge(const Pointers<TToyDocument>& ptrs, Nodes& nodes, TMergeConflict& parent) {
    // Items and Tree have their own merges below, so the closing MergeRemainingChildren must pass
    // them over or they would be merged twice.
    TMergeIgnoredKeys ignored{"Items", "Tree"};
    const std::set<std::string> titles{"Title", "Subtitle"};
    // The titles are merged member by member only when the group call returns true. When mine
    // changes Title and theirs Subtitle, the group becomes one conflict instead of a mix of both
    // sides.
    if (nodes.MergePropertyGroup(ignored, titles, "Titles", parent)) nodes.MergeNamedChildren(titles, parent);
    // Finds an item's name in the version asked for. An option other than mroMine and mroBase
    // means theirs, and an item which that version lacks is reported by throwing
    // std::out_of_range.
    const TMergeItemNameCallback names = [&ptrs](TMergeResolveOption which, const TUID& uid) -> std::string {
      TToyDocument* version = which == mroMine ? ptrs.Mine : which == mroBase ? ptrs.Base : ptrs.Thrs;
      const TToyItem* item = version ? version->Item(uid) : nullptr;
      if (!item) throw std::out_of_range("no such item");
      return item->Name;
    };
    Nodes items = nodes.Child("Items");
    items.MergeUIDArray(
        [&](Nodes& item, const TUID& uid, MergeResult result, const std::string& label) {
          // Created before it is known whether there is a conflict. If ProcessMergeResult returns
          // false, the unique_ptr drops it at the end of the callback and the parent never sees
          // it.
          auto conflict = std::make_unique<TToyItemConflict>(&parent);
          conflict->FMessage = "Item " + label;
          // An entry is null where that version has no such item, as for one that mine deleted or
          // one that was just added.
          const Pointers<TToyItem> versions{ptrs.Base->Item(uid), ptrs.Mine->Item(uid), ptrs.Thrs->Item(uid)};
          if (conflict->ProcessMergeResult(item, result, versions)) parent.AddChildConflict(std::move(conflict));
        },
        "UID", uidmrConflictOnOrder, parent, {}, names);
    Nodes tree = nodes.Child("Tree");
    // The tree merge takes the loaded trees as well as their XML nodes, so both must describe the
    // same versions. The callback for names is left empty here.
    TNodeTree::ThreewayMerge({&ptrs.Base->Tree, &ptrs.Mine->Tree, &ptrs.Thrs->Tree}, tree, parent, {});
    nodes.MergeRemainingChildren(ignored, parent);
  }
};

// The merged document's conflict: it hands out the merged document's XML and reads chosen XML back.
class TToyRoot : public TMergeWarning {
 public:
  // Keeps a reference, so the merged document has to outlive this conflict.
  TToyRoot(TMergeConflict* parent, TToyDocument& merged) : TMergeWarning(parent), Merged(merged) {}
  TBXMLNodePtr GetParentXml() override {
    const TBXMLNodePtr root = MakeBXMLNode("Root");
    CopyNode(Merged.Saved(), root, false);
    return root;
  }
  // Nodes marked as deleted must go before the load, which would otherwise read them as live
  // members or items. The load then replaces the whole merged document.
  void SetParentXml(const TBXMLNodePtr& node) override {
    node->RemoveDeletedNodes();
    Merged.tofromXML(Load(), node);
  }
  TToyDocument& Merged;
};

// Uid(1) is the pair 0x501 and 5. The tree's node and item ids use other bases and second numbers,
// so no two kinds of id meet.
TUID Uid(int32_t n) { return TUID(0x500u + static_cast<uint64_t>(n), 5); }

// Everything here comes from constants, so separate calls give equal documents. That is what lets
// TToyMerge build base, mine and theirs on their own and treat them as one origin.
TToyDocument BaseDocument() {
  TToyDocument doc;
  doc.Name = "Sales";
  doc.Title = "T";
  doc.Subtitle = "S";
  doc.Color.Color = 0xFF112233u;
  for (int32_t i = 1; i <= 3; ++i) doc.Items.push_back({Uid(i), "plain", "item" + std::to_string(i), "v"});
  for (const char* letter : {"A", "B"}) {
    // For 'A', which is 0x41, the node id is 0x641 and the item id 0x741. AddNode leaves the
    // parent empty, so it has to be set to the root for the node to belong to the tree.
    TSmallGroupedListItem* node = doc.Tree.AddNode(TUID(0x600u + static_cast<uint64_t>(letter[0]), 6));
    node->Parent.UID = TUID::TreeRootId();
    node->Item.UID = TUID(0x700u + static_cast<uint64_t>(letter[0]), 7);
  }
  return doc;
}

using TChange = std::function<void(TToyDocument&)>;

// Runs a whole merge in its constructor, so a test only reads the results. Root is declared after
// Merged and therefore destroyed first, which keeps the section's reference to Merged valid to the
// end.
struct TToyMerge {
  TToyDocument Base = BaseDocument(), Mine = BaseDocument(), Thrs = BaseDocument(), Merged;
  TApplicationMergeConflict Root;
  // Borrowed: Root owns the section once it has been added as a child.
  TToyRoot* Section = nullptr;
  TBXMLNodePtr Result = MakeBXMLNode("Toy");

  TToyMerge(const TChange& mine, const TChange& thrs) {
    // An empty change leaves that version equal to the base.
    if (mine) mine(Mine);
    if (thrs) thrs(Thrs);
    auto section = std::make_unique<TToyRoot>(&Root, Merged);
    // The raw pointer is taken before the move. Moving the unique_ptr hands over ownership but
    // leaves the object where it is.
    Section = section.get();
    Root.AddChildConflict(std::move(section));
    Nodes nodes(cpMerge, &Load(), &Save(), Base.Saved(), Mine.Saved(), Thrs.Saved(), Result);
    TToyDocument::ThreewayMerge({&Base, &Mine, &Thrs}, nodes, *Section);
    // Result still holds nodes that are only marked as deleted. They are removed before the load,
    // or deleted items would come back in Merged.
    Result->RemoveDeletedNodes();
    Merged.tofromXML(Load(), Result);
  }

  // Describes the section's direct children as "kind:name", without those nested in item
  // conflicts. typeid compares exact types, so a derived conflict is never taken for its base
  // class and the order of the tests does not matter.
  std::vector<std::string> Conflicts() const {
    std::vector<std::string> kinds;
    for (const auto& child : Section->ChildConflicts) {
      const TMergeConflict& conflict = *child;
      std::string kind = typeid(conflict) == typeid(TToyItemConflict)            ? "item"
                         : typeid(conflict) == typeid(TColorRefConflict)         ? "colour"
                         : typeid(conflict) == typeid(TMultiBasicXMLMergeConflict) ? "group"
                         : typeid(conflict) == typeid(TBasicXMLMergeConflict)      ? "xml"
                                                                                   : "other";
      kinds.push_back(kind + ":" + child->DisplayName());
    }
    return kinds;
  }
};

class MergeModel : public testing::Test {
 protected:
  // A fixed seed makes generated ids the same in each test, whatever ran before.
  void SetUp() override { SetUUIDSeed(FixedUUIDSeed()); }
};

TEST_F(MergeModel, IdenticalVersionsMergeToTheSameDocument) {
  TToyMerge merge(nullptr, nullptr);
  EXPECT_THAT(merge.Conflicts(), IsEmpty());
  EXPECT_THAT(CompareDocumentTrees(merge.Merged.Saved(), merge.Mine.Saved()), IsEmpty());
}

// No member is changed by both sides, so both sets of changes must come through without a
// conflict.
TEST_F(MergeModel, OneSidedChangesAreAllTaken) {
  TToyMerge merge(
      [](TToyDocument& mine) {
        mine.Name = "Revenue";
        mine.Title = "New title";
        mine.Subtitle = "New subtitle";
        mine.Items[1].Value = "mine";
        mine.Items.push_back({Uid(9), "plain", "added", "m"});
        mine.Color.Color = 0xFF445566u;
      },
      [](TToyDocument& thrs) {
        thrs.Items.erase(thrs.Items.begin());
        // The erase has shifted the items: index 0 is now item2 and index 1 item3, so theirs ends
        // as item3, item2.
        std::swap(thrs.Items[0], thrs.Items[1]);
        thrs.Tree.MoveNode(TUID(0x600u + 'B', 6), TUID(0x600u + 'A', 6));
      });
  EXPECT_THAT(merge.Conflicts(), IsEmpty());
  const TToyDocument& merged = merge.Merged;
  EXPECT_EQ(merged.Name, "Revenue");
  EXPECT_EQ(merged.Title, "New title");
  EXPECT_EQ(merged.Subtitle, "New subtitle");
  EXPECT_EQ(merged.Color.Color, 0xFF445566u);
  std::vector<std::string> items;
  for (const TToyItem& item : merged.Items) items.push_back(item.Name + "=" + item.Value);
  // Theirs deleted item1 and swapped the other two; mine changed item2 and added an item after item3,
  // where it follows item3 in the merged order too.
  EXPECT_THAT(items, ElementsAre("item3=v", "added=m", "item2=mine"));
  const TSmallGroupedListItem* moved = merged.Tree.Find(TUID(0x600u + 'B', 6));
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->Parent.UID, TUID(0x600u + 'A', 6));
}

// Each index stands for one kind of clash: Items[0] has two values, Items[1] also a changed Kind,
// Items[2] is deleted in mine and changed in theirs. Name and Color clash directly, the titles
// only as a group.
TEST_F(MergeModel, ConflictingChangesAreReportedAndResolvable) {
  TToyMerge merge(
      [](TToyDocument& mine) {
        mine.Name = "Mine name";
        mine.Title = "Mine title";
        mine.Items[0].Value = "mine";
        mine.Items[1].Kind = "special";
        mine.Items[1].Value = "m";
        mine.Color.Color = 0xFF000001u;
        // Erased last, so the indexes used above still name item1 and item2.
        mine.Items.erase(mine.Items.begin() + 2);
      },
      [](TToyDocument& thrs) {
        thrs.Name = "Theirs name";
        thrs.Subtitle = "Theirs subtitle";
        thrs.Items[0].Value = "theirs";
        thrs.Items[1].Value = "t";
        thrs.Items[2].Value = "changed";
        thrs.Color.Color = 0xFF000002u;
      });
  // FMessage carries the full reference label with the UID, while DisplayName, checked next, shows
  // just the name.
  const std::string item1 = "Item " + ItemReferenceLabel(Uid(1), "item1");
  EXPECT_THAT(merge.Conflicts(),
              ElementsAre("group:Titles", "item:Item item1", "item:Item item2", "item:Item item3, Modify/Delete",
                          "xml:", "colour:"));
  const TToyDocument& merged = merge.Merged;
  // Mine's values stay in the result until the conflicts are resolved; the deletion is not applied.
  EXPECT_EQ(merged.Name, "Mine name");
  EXPECT_EQ(merged.Title, "Mine title");
  // Theirs' subtitle is left out although mine never touched it, because the group comes whole
  // from mine.
  EXPECT_EQ(merged.Subtitle, "S");
  EXPECT_EQ(merged.Color.Color, 0xFF000001u);
  ASSERT_EQ(merged.Items.size(), 3u);
  EXPECT_EQ(merged.Items[0].Value, "mine");
  EXPECT_EQ(merged.Items[1].Kind, "special");
  EXPECT_EQ(merged.Items[2].Value, "changed");

  const TMergeConflict& kinds = *merge.Section->ChildConflicts[2];
  ASSERT_EQ(kinds.ChildConflicts.size(), 1u);
  EXPECT_NE(dynamic_cast<const TModifyModifyTypesConflict*>(kinds.ChildConflicts[0].get()), nullptr);

  // Resolutions write the chosen version through the section's XML.
  merge.Section->ChildConflicts[4]->Resolve(mroTheirs);
  // Resolving keeps the conflict in the list, so the indexes below still count from the list
  // checked above.
  EXPECT_EQ(merge.Merged.Name, "Theirs name");
  merge.Section->ChildConflicts[0]->Resolve(mroTheirs);
  // Theirs had left Title alone, so choosing theirs for the group also takes back mine's title.
  EXPECT_EQ(merge.Merged.Title, "T");
  EXPECT_EQ(merge.Merged.Subtitle, "Theirs subtitle");
  merge.Section->ChildConflicts[5]->Resolve(mroBase);
  EXPECT_EQ(merge.Merged.Color.Color, 0xFF112233u);
  // The item's value conflict is reached through the item's path in the section's XML.
  const TMergeConflict& first = *merge.Section->ChildConflicts[1];
  ASSERT_EQ(first.ChildConflicts.size(), 1u);
  EXPECT_THAT(first.DisplayName(), testing::HasSubstr("item1"));
  EXPECT_EQ(first.FMessage, item1);
}


TEST_F(MergeModel, SerializersOfConflictMembersAndFakeBases) {
  std::set<std::string> set{"b", "a"};
  const TBXMLNodePtr node = MakeBXMLNode("X");
  tofromTextSet(Save(), node, set, "Settings");
  ASSERT_EQ(node->FindChild("Settings")->FChildNodes.size(), 2u);
  // The set is ordered, so "a" is stored first although "b" was given first.
  EXPECT_EQ(node->FindChild("Settings")->FChildNodes[0]->FValue, "a");
  std::set<std::string> loaded;
  tofromTextSet(Load(), node, loaded, "Settings");
  EXPECT_EQ(loaded, set);

  ISerializableToFrom<TToyItem> none(nullptr);
  // Binding to null is accepted; the error comes with the first use.
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { none.tofrom(Save(), node); }), "Object is nullptr");
  TToyItem item{Uid(1), "plain", "n", "v"};
  ISerializableToFrom<TToyItem> bound(&item);
  const TBXMLNodePtr stored = MakeBXMLNode("Item");
  bound.tofrom(Save(), stored);
  EXPECT_EQ(stored->FindChild("Name")->FValue, "n");

  // A new item compared with a fresh one shows only what differs from a new item's defaults.
  TToyItem fresh;
  // A diff passes the new state as both mine and theirs. Base starts as null and is filled from
  // the fresh item by DiffCreateFakeBaseNode.
  Nodes nodes(cpDiff, &Load(), &Save(), nullptr, stored, stored, MakeBXMLNode("Item"));
  TMergeIgnoredKeys ignored;
  DiffCreateFakeBaseNode(nodes, ignored, FakeBaseWriter(fresh));
  EXPECT_EQ(nodes.Base->FindChild("Kind")->FValue, "plain");
  TApplicationMergeConflict root;
  nodes.MergeRemainingChildren(ignored, root);
  std::vector<std::string> changed;
  for (const auto& child : root.ChildConflicts)
    changed.push_back(dynamic_cast<const TBasicXMLMergeConflict&>(*child).XmlTagsToConflict.back());
  // Kind is "plain" in both the new item and the fake base, so it alone is not reported.
  EXPECT_THAT(changed, ElementsAre("UID", "Name", "Value"));
}

}  // namespace
}  // namespace DudizezAzevoz
