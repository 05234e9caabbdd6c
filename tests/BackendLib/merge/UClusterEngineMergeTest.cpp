// The merge of a map attribute's categories: as a list keyed by UID, each category by its kind, the
// texts of a value category as a list of their own, and the engine's settings.

#include "UAssert.h"
#include "attributes/UAttributeMap.h"
#include "attributes/UAttributePlain.h"
#include "attributes/clustering/UClusterEngine.h"
#include "attributes/clustering/UClusterMerge.h"
#include "fixtures/common/ErrorText.h"
#include "merge/UMergeConflict.h"
#include "merge/UMergeConflictTypes.h"
#include "merge/UMergeSerializers.h"
#include "merge/UThreewayMerge.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::AssertionReport;
using testing::ElementsAre;
using testing::HasSubstr;

// The fixed seed makes generated UIDs repeatable; the categories themselves get explicit UIDs.
class ClusterEngineMerge : public testing::Test {
 protected:
  void SetUp() override { SetUUIDSeed(FixedUUIDSeed()); }
};

// Nodes is given the address of this object and of the one below. As function statics they outlive
// each merge that points to them.
const TLoadSave& Save() {
  static const TLoadSave save(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  return save;
}

const TLoadSave& LoadContext() {
  static const TLoadSave load(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  return load;
}

// One version of an engine: named value categories with fixed UIDs, and its category count.
struct TVersion {
  // Has no owning attribute. The merge works on the categories and the node alone in these tests.
  TClusterEngine Engine{nullptr};
  TBXMLNodePtr Node = MakeBXMLNode("Map");

  // Both halves of the UID come from id, so the same id in two versions means the same category
  // whatever its name: Values(1, "A") and Values(1, "A2") are a rename. The calls change the
  // engine alone; the node stays empty until Write.
  TVersion& Values(uint64_t id, const std::string& name, const std::vector<std::string>& texts) {
    auto cluster = std::make_unique<TStringsTypeCluster>();
    cluster->FUID = TUID(id, id);
    cluster->Name = name;
    for (const std::string& text : texts) cluster->FUniqueStringsInCluster.Add(text);
    Engine.AddCluster(std::move(cluster));
    return *this;
  }
  TVersion& Count(int32_t count) {
    Engine.CategoryCount = count;
    return *this;
  }
  // The engine's node as the merge compares it.
  TVersion& Write() {
    // Children are appended, not replaced, so Write may run once per version. Merge calls it on
    // its three arguments, and a test that uses Merge must not call it beforehand.
    Node->AddChild("CategoryCount")->SetValue(std::to_string(Engine.CategoryCount));
    // The list is an array whose items have no names; what identifies a category is the UID inside
    // its item.
    const TBXMLNodePtr clusters = Node->AddChild("Clusters", lutArray);
    for (int32_t i = 0; i < Engine.ClusterCount(); ++i) {
      const TBXMLNodePtr item = clusters->AddChild("");
      // The kind is written beside the category's own properties, since an item in the list has to
      // say which class it holds.
      item->AddChild("$type")->SetValue(ClusterTypeNameOf(*Engine.Clusters(i)));
      Engine.Clusters(i)->tofromXML(Save(), item);
    }
    return *this;
  }
};

// Keeps the conflicts and the merged node together, because a test has to look at both: a conflict
// in Root still leaves a value in Result.
struct TMerged {
  TApplicationMergeConflict Root;
  TBXMLNodePtr Result = MakeBXMLNode("Map");
};

// Writes the nodes first, as the merge reads the versions twice, as engine objects and as nodes,
// and the two must agree.
void Merge(TVersion& base, TVersion& mine, TVersion& thrs, TMerged& merged, TMergeCompareType type = cpMerge) {
  for (TVersion* version : {&base, &mine, &thrs}) version->Write();
  Nodes nodes(type, &LoadContext(), &Save(), base.Node, mine.Node, thrs.Node, merged.Result);
  TClusterEngine::ThreewayMerge({&base.Engine, &mine.Engine, &thrs.Engine}, nodes, merged.Root);
}

// The merged categories' names and texts.
std::vector<std::string> Categories(const TBXMLNodePtr& result) {
  std::vector<std::string> list;
  for (const TBXMLNodePtr& item : ChildNodesOf(result->FindChild("Clusters"))) {
    // A category removed by the merge may stay in the array as a node marked deleted. It is not
    // part of the result and must not be counted.
    if (item->FType == lutDeleted) continue;
    const TBXMLNodePtr name = item->FindChild("Name");
    std::string text = name ? name->FValue : "?";
    // Gives one text per category, the name followed by its strings: a category "A" holding "y"
    // and "z" becomes "A y z".
    for (const TBXMLNodePtr& value : ChildNodesOf(item->FindChild("Strings"))) text += " " + value->FValue;
    list.push_back(text);
  }
  return list;
}

TEST_F(ClusterEngineMerge, ChangesOfDifferentCategoriesAndSettingsCombine) {
  TVersion base, mine, thrs;
  // Mine renames category 1 and sets the count to 5, while theirs adds category 3. No property is
  // changed by both, so the changes combine without a conflict.
  base.Values(1, "A", {"a"}).Values(2, "B", {"b"});
  mine.Values(1, "A2", {"a"}).Values(2, "B", {"b"}).Count(5);
  thrs.Values(1, "A", {"a"}).Values(2, "B", {"b"}).Values(3, "C", {"c"});
  TMerged merged;
  Merge(base, mine, thrs, merged);
  EXPECT_TRUE(merged.Root.ChildConflicts.empty());
  // The rename is applied to the item with UID 1 and the added category follows the known ones, so
  // matching by UID keeps the order of base.
  EXPECT_THAT(Categories(merged.Result), ElementsAre("A2 a", "B b", "C c"));
  EXPECT_EQ(merged.Result->FindChild("CategoryCount")->FValue, "5");
}

TEST_F(ClusterEngineMerge, TheTextsOfAValueCategoryMergeAsAList) {
  // Mine adds "z" and theirs drops "x": both changes are kept, in the merged order.
  TVersion base, mine, thrs;
  // In the order of base, "x" goes, "y" stays and "z" follows. If the strings were merged as one
  // value, these changes would collide, since both sides differ from base.
  base.Values(1, "A", {"x", "y"});
  mine.Values(1, "A", {"x", "y", "z"});
  thrs.Values(1, "A", {"y"});
  TMerged merged;
  Merge(base, mine, thrs, merged);
  EXPECT_TRUE(merged.Root.ChildConflicts.empty());
  EXPECT_THAT(Categories(merged.Result), ElementsAre("A y z"));
}

TEST_F(ClusterEngineMerge, BothRenamingACategoryIsACategoryConflict) {
  TVersion base, mine, thrs;
  base.Values(1, "A", {"a"}).Values(2, "B", {"b"});
  mine.Values(1, "Mine", {"a"}).Values(2, "B", {"b"});
  thrs.Values(1, "Theirs", {"a"}).Values(2, "B", {"b"});
  TMerged merged;
  Merge(base, mine, thrs, merged);
  // Category 2 is equal in the three versions and adds nothing to the root.
  ASSERT_EQ(merged.Root.ChildConflicts.size(), 1u);
  const auto* conflict = dynamic_cast<const TClusterConflict*>(merged.Root.ChildConflicts[0].get());
  ASSERT_NE(conflict, nullptr);
  // The message takes the name from mine, so the user sees the category as it is called in their
  // own version.
  EXPECT_EQ(conflict->FMessage, "Category 'Mine'");
  EXPECT_EQ(conflict->ItemUID(), TUID(1, 1));
  // The conflict on the category groups the conflicts of its properties; the clash over the name
  // lies below it.
  EXPECT_FALSE(conflict->ChildConflicts.empty());
  // The stored kind name round-trips through the registry.
  EXPECT_EQ(MergeConflictRegistry().TypeNameOf(conflict), "MergeMapCluster");
}

// A category conflict merges a category's own properties only when mine and theirs both have it.
TEST_F(ClusterEngineMerge, ACategoryConflictNeedsMineAndTheirs) {
  // Write is called directly here because no call of Merge follows; the Nodes object needs the
  // finished node.
  TVersion base;
  base.Values(1, "A", {"a"}).Write();
  TCluster* category = base.Engine.Clusters(0);
  TApplicationMergeConflict root;
  TClusterConflict conflict(&root);
  Nodes nodes(cpMerge, &LoadContext(), &Save(), base.Node, base.Node, base.Node, MakeBXMLNode("Map"));
  // With one side deleted there are no two sets of properties to merge. The choice between keeping
  // and deleting must be made before this method, which therefore asserts; the second call checks
  // the opposite side.
  EXPECT_THAT(AssertionReport([&] { conflict.doRecursiveMerge(nodes, mrModifyDelete, category, category, nullptr); }),
              HasSubstr("Assertion failed: false."));
  EXPECT_THAT(AssertionReport([&] { conflict.doRecursiveMerge(nodes, mrDeleteModify, category, nullptr, category); }),
              HasSubstr("Assertion failed: false."));
}

TEST_F(ClusterEngineMerge, MineAndTheirsAreRequired) {
  TVersion base, mine;
  base.Write();
  mine.Write();
  TApplicationMergeConflict root;
  // The nodes are present for the three versions, so just the null engine pointer can trigger the
  // assertion.
  Nodes nodes(cpMerge, &LoadContext(), &Save(), base.Node, mine.Node, mine.Node, MakeBXMLNode("Map"));
  EXPECT_THAT(AssertionReport([&] { TClusterEngine::ThreewayMerge({&base.Engine, &mine.Engine, nullptr}, nodes, root); }),
              HasSubstr("ptrs.Mine && ptrs.Thrs"));
}

TEST_F(ClusterEngineMerge, TheMapStepOfTheItemMergeTakesOnlyTwoMaps) {
  TAttributeMap base(nullptr), mine(nullptr), thrs(nullptr);
  TAttributePlain plain(nullptr, "P", adtString, {"a"});
  // The UID is the same in the three maps, so the different name in theirs reads as a rename and
  // not as another category.
  const auto category = [](TAttributeMap& map, const std::string& name) {
    auto cluster = std::make_unique<TStringsTypeCluster>();
    cluster->FUID = TUID(7, 7);
    cluster->Name = name;
    map.ClusterEngine().AddCluster(std::move(cluster));
  };
  category(base, "A");
  category(mine, "A");
  category(thrs, "Renamed");
  // Each item's node holds its engine's node under "Map".
  const auto item = [](TAttributeMap* map) {
    const TBXMLNodePtr node = MakeBXMLNode("Item");
    // These texts are equal in the three items, so they cannot add a conflict to the count.
    for (const char* key : {"Name", "DisplayName", "LinkedName"}) node->AddChild(key)->SetValue("M");
    // An item that is not a map gets a node without a "Map" child, as its stored form would have
    // none.
    if (!map) return node;
    TVersion version;
    for (int32_t i = 0; i < map->ClusterEngine().ClusterCount(); ++i) {
      const TCluster& cluster = *map->ClusterEngine().Clusters(i);
      // Rebuilds each category with its UID and name but without strings, which is enough because
      // the maps above were filled without strings as well.
      version.Values(cluster.FUID.p1, cluster.Name, {});
    }
    version.Write();
    version.Node->FName = "Map";
    // The node is shared: it lives on in the item after the local version is gone.
    node->FChildNodes.push_back(version.Node);
    return node;
  };
  // The merged column holds both the expected return value and whether the step claims the key. In
  // the first row theirs alone differs from base, so "Renamed" wins. In the second, base has no
  // map, the category with UID (7, 7) is new on both sides with different names, and mine's "A"
  // stays beside one conflict.
  const struct {
    const char* name;
    TTableItem* base;
    TTableItem* thrs;
    bool merged;
    const char* category;  // the merged category's name
    size_t conflicts;
  } rows[] = {
      {"TwoMaps", &base, &thrs, true, "Renamed", 0},
      // Without base both added the category: mine's stays, with a conflict.
      {"BaseNoMap", &plain, &thrs, true, "A", 1},
      {"TheirsNoMap", &base, &plain, false, "", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TApplicationMergeConflict root;
    const TBXMLNodePtr result = MakeBXMLNode("Item");
    // The cast gives null for the plain attribute, and the item is then built without a map node.
    Nodes nodes(cpMerge, &LoadContext(), &Save(), item(dynamic_cast<TAttributeMap*>(row.base)), item(&mine),
                item(dynamic_cast<TAttributeMap*>(row.thrs)), result);
    TMergeIgnoredKeys ignored;
    EXPECT_EQ(ThreewayMergeAttributeMap({row.base, &mine, row.thrs}, nodes, mrModifyModify, root, ignored), row.merged);
    // The key is put on the ignored list just when the step has merged the map. Otherwise it stays
    // off the list.
    EXPECT_EQ(ignored.contains("Map"), row.merged);
    EXPECT_EQ(root.ChildConflicts.size(), row.conflicts);
    if (row.merged) {
      EXPECT_THAT(Categories(result->FindChild("Map")), ElementsAre(row.category));
    } else {
      // A refused step must leave the result untouched, not half filled.
      EXPECT_TRUE(result->FChildNodes.empty());
    }
  }
}

TEST_F(ClusterEngineMerge, ASettingConflictOfTheMapStepIsFoundFromTheItemsNode) {
  // Resolving the conflict writes the chosen side below the item's node, so its path starts there.
  TAttributeMap base(nullptr), mine(nullptr), thrs(nullptr);
  // The three maps are empty and their engines equal, so the differing reference inside the "Map"
  // node is the one thing that can conflict.
  const auto item = [](const std::string& input) {
    const TBXMLNodePtr node = MakeBXMLNode("Item");
    for (const char* key : {"Name", "DisplayName", "LinkedName"}) node->AddChild(key)->SetValue("M");
    TVersion version;
    version.Write();
    // The setting is a reference whose value lies in the "UID" child; writing a different text
    // there makes the reference differ between versions.
    version.Node->AddChild("OriginalAttributeName", lutKeyValueList, mtBaseRef)->AddChild("UID")->SetValue(input);
    node->FChildNodes.push_back(version.Node);
    return node;
  };
  TApplicationMergeConflict root;
  // The inputs "1", "2" and "3" make mine and theirs differ from base and from each other.
  Nodes nodes(cpMerge, &LoadContext(), &Save(), item("1"), item("2"), item("3"), MakeBXMLNode("Item"));
  TMergeIgnoredKeys ignored;
  ASSERT_TRUE(ThreewayMergeAttributeMap({&base, &mine, &thrs}, nodes, mrModifyModify, root, ignored));
  ASSERT_EQ(root.ChildConflicts.size(), 1u);
  const auto* conflict = dynamic_cast<const TBasicXMLMergeConflict*>(root.ChildConflicts[0].get());
  ASSERT_NE(conflict, nullptr);
  // A path of just "OriginalAttributeName" would be looked up directly below the item, where the
  // setting does not lie.
  EXPECT_THAT(conflict->XmlTagsToConflict, ElementsAre("Map", "OriginalAttributeName"));
}

}  // namespace
}  // namespace DudizezAzevoz
