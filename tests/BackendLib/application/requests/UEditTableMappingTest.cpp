/*
 * Checks how the attributes of one table are mapped onto another, both when a view is switched to
 * a different table and when a join's definition is edited. Most tests build a mapping over small
 * in-memory tables, call Resolve or BuildFinalMap, and read the result from the mapping's public
 * maps: branches, leaves, folder and attribute overrides, FinalMap and Errors. The fixtures build
 * on each other: the join fixture supplies the source tables, the next layer adds the target and
 * the referring object, and the last adds a dashboard with a view. The object's references must be
 * set before a mapping is built over it, since they decide which attributes count as used. The
 * last tests send the same work through the request functions and read the reply text.
 */
#include "application/requests/UEditTableMapping.h"

#include "application/document/USerializationVisitors.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "dashboards/UUsesList.h"
#include "data/UTableItemJoin.h"
#include "data/UTableJoin.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/data/JoinTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "json/UParseJson.h"
#include "lu/exception.h"
#include "tableitems/UTableItemGhost.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace lu_test;
using testing::ElementsAre;

// An object that refers to attributes, as a view does: the reference scan lists them and a UID
// replacement rewrites them.
class TRefHolder : public ISerializeBase {
 public:
  // The position in this list is part of the serialized form: entry 0 is written as Ref0, entry 1
  // as Ref1. Tests rely on the order too, reading back Refs[0] and Refs[1] after a replacement.
  std::vector<TTableItemRef> Refs;
  void tofrom(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override {
    // The loop runs over the entries already present, so a pass can rewrite references but cannot
    // add or remove any.
    for (size_t i = 0; i < Refs.size(); ++i) ToFrom.tofromAttributeRef(node, Refs[i], "Ref" + std::to_string(i));
  }
};

// Borrows a holder for one pass.
class TBorrowedHolder : public ISerializeBase {
 public:
  // ReplaceUIDs takes its object as a unique_ptr, while the holder is a member of the fixture.
  // This wrapper is what gets handed over and destroyed; the rewritten references land in the
  // fixture's holder, which must outlive the wrapper.
  explicit TBorrowedHolder(TRefHolder& holder) : FHolder(holder) {}
  void tofrom(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override {
    FHolder.tofrom(ToFrom, node);
  }

 private:
  TRefHolder& FHolder;
};

// Wraps a branch map as a complete editor reply. For example, {"3":{"TargetBranchIdx":"0"}}
// becomes {"UnionBranchPathIdMap":{"3":{"TargetBranchIdx":"0"}}}. The argument must itself be
// valid JSON, as it is pasted in unescaped.
std::string Overrides(const std::string& branches) { return R"({"UnionBranchPathIdMap":)" + branches + "}"; }

// Cases (Color, Amount) and Events (Activity) of the join fixture, and the plain table Target with
// Color and Size that a switch moves Cases' users to.
class TableMapping : public JoinFixture {
 protected:
  TTestTable* Target = nullptr;
  TTableItem* TargetColor = nullptr;
  // Stands for the object whose table is switched. An attribute listed here must get a target,
  // while one that is missing here may be left behind as "?Unused.".
  TRefHolder Users;

  // The target of a join edit: a join over the two tables outside the data set, as the editor builds it.
  struct TScratchJoin {
    TTableJoin Join;
    TScratchJoin(TMultiDataSet& dataSet, const TUID& left, const TUID& right) {
      // The scratch join gets a temporary UID of its own, so it is distinct from the join being
      // edited.
      Join.FUID = TUID::TempId();
      Join.MultiDataSet = &dataSet;
      JoinLeaves(Join, left, right);
    }
    // The destructor body runs before the member Join is destroyed, so the join no longer points
    // to the data set when its own destructor runs.
    ~TScratchJoin() { Join.MultiDataSet = nullptr; }
    // Copying is ruled out because a scratch join stands for one temporary table, tied to the data
    // set by the pointer that the destructor clears.
    TScratchJoin(const TScratchJoin&) = delete;
    TScratchJoin& operator=(const TScratchJoin&) = delete;
  };

  void SetUp() override {
    // The base set-up has to come first: Color and Amount are dereferenced below and belong to the
    // join fixture.
    JoinFixture::SetUp();
    Target = AddTestTable("Target", TUID(0x30, 3), 2);
    TargetColor = AddPlainAttribute(Target, "Color", adtString, {"x", "y"});
    AddPlainAttribute(Target, "Size", adtInteger, {"1", "2"});
    // Runs after the last attribute has been added, so that the cache covers the new ones. Tests
    // that add further attributes and depend on the cache call this again.
    DataSet.RebuildAttributeUIDCache(false);
    // By default both Cases attributes are in use. Target has a Color but no Amount, so a plain
    // switch with these references stays unfinished until a test overrides Amount or drops it from
    // the list.
    Users.Refs = {Ref(*Color), Ref(*Amount)};
  }

  static TTableItemRef Ref(const TTableItem& item) { return TTableItemRef{{item.UID(), item.Name()}}; }
  // The mapping receives Users by reference and works out the unused attributes while it is
  // constructed. A test that changes Users.Refs therefore builds a new mapping instead of reusing
  // the old one.
  std::unique_ptr<PathMappingForViewTable> Switch(TTable& from, TTable& to) {
    return std::make_unique<PathMappingForViewTable>(from, to, App, Users);
  }
  // Returns an empty text on success. The prefix keeps a failure with an empty message apart from
  // success, as when the details are in Errors. Other exception types are not caught here; tests
  // that expect one use ErrorText instead.
  static std::string ResolveText(PathMapping& mapping, const std::string& overrides = "") {
    try {
      mapping.Resolve({{"overridemapping", overrides}});
      return "";
    } catch (const TableMapException& e) {
      return std::string("TableMapException:") + e.what();
    }
  }
  // Keeps the table's own attribute order, so a comparison also notices an attribute that was
  // added or moved.
  static std::vector<std::string> Names(const TTable& table) {
    std::vector<std::string> names;
    for (const TTableItem* item : table.GetAttributes()) names.push_back(item->Name());
    return names;
  }
};

// --- Texts of the path structure ---

TEST(TableMappingTexts, HashesAreFnv1a64AndBranchesSumThemWithWrapAround) {
  // The empty text gives the hash's starting value, because no byte is mixed in. The other two are
  // fixed reference values, so a change to the hash shows here and not just as a mismatch between
  // branches.
  EXPECT_EQ(Fnv1a64(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(Fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(Fnv1a64("foobar"), 0x85944171f73967e8ULL);

  // Two leaves under a join: the sum of their hashes, wrapping, whatever the order of the children.
  // The right table is the first whose hash makes the sum wrap.
  const TUID left(0x10, 1);
  TUID right;
  // Stops at the first table whose hash overflows the sum. Unsigned addition wrapped exactly when
  // the result is smaller than an operand: in 64 bits, the largest value plus 2 gives 1, which is
  // below the largest value.
  for (uint64_t k = 1; right.empty(); ++k) {
    // These texts have nothing in front of the bar, while the hashes further down put the entry's
    // TablePath there. That is why the wrap is asserted again on the real sums.
    const uint64_t a = Fnv1a64("|" + left.ToString()), b = Fnv1a64("|" + TUID(0x20, k).ToString());
    if (a + b < a) right = TUID(0x20, k);
  }
  // Builds a root with two leaves. Offsets are relative to the entry that holds them: the root at
  // 0 reaches its children with +1 and +2, and the leaves at 1 and 2 get back to 0 with -1 and -2.
  // Each entry is filled before the next is added, so no reference is used after the list has
  // grown.
  const auto join = [](const TUID& first, const TUID& second) {
    auto info = std::make_unique<TTableLookupInfo>();
    TTableLookupPathEntry& root = info->AddPathEntry();
    root.LeftOffset = 1;
    root.RightOffset = 2;
    TTableLookupPathEntry& a = info->AddPathEntry();
    a.ParentOffset = -1;
    a.TableName.UID = first;
    TTableLookupPathEntry& b = info->AddPathEntry();
    b.ParentOffset = -2;
    b.TableName.UID = second;
    return info;
  };
  const auto forward = join(left, right);
  const auto backward = join(right, left);
  const uint64_t first = Fnv1a64(forward->Entry(1).TablePath() + "|" + left.ToString());
  const uint64_t second = Fnv1a64(forward->Entry(2).TablePath() + "|" + right.ToString());
  EXPECT_EQ(BranchHash(forward->Entry(0)), first + second);
  EXPECT_LT(first + second, first) << "the fixture's sum wraps";
  // Addition does not depend on order, so swapping the children keeps the hash. That lets a join
  // match another one with its sides exchanged.
  EXPECT_EQ(BranchHash(backward->Entry(0)), BranchHash(forward->Entry(0)));
  EXPECT_EQ(BranchHash(forward->Entry(1)), first);
}

// The last part of a name is the attribute itself and yields no key: "a.b.c" has the folders "a."
// and "a.b." but not "a.b.c.". The bare prefix, standing for the root folder, is added for every
// name, even an empty one.
TEST(TableMappingTexts, FolderKeysListEveryFolderOfTheName) {
  struct Case {
    const char* name;
    const char* prefix;
    std::vector<std::string> keys;
  };
  const std::vector<Case> cases = {
      {"a.b.c", "?Path.", {"?Path.", "?Path.a.", "?Path.a.b."}},
      {"plain", "?Path.", {"?Path."}},
      {"", "?Ghost.", {"?Ghost."}},
      {"Orders.Name", "?Ghost.", {"?Ghost.", "?Ghost.Orders."}},
  };
  for (const Case& c : cases) {
    // The set returns its keys sorted, so the expected lists are written in that order, with a
    // shorter folder before the longer ones that begin with it.
    std::set<std::string> keys;
    AddFolderKeys(keys, c.prefix, c.name);
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.end()), c.keys) << c.name;
  }
}

// A marker runs from a question mark through the next dot and is removed wherever it stands:
// "A.?Auto.B" loses "?Auto." and becomes "A.B". A text that is nothing but a marker becomes empty.
TEST(TableMappingTexts, MarkersAreStrippedUpToTheirDot) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"?Path.Orders.?Ghost.Name", "Orders.Name"},
      {"?Path.", ""},
      {"Plain.Name", "Plain.Name"},
      {"A.?Auto.B", "A.B"},
  };
  for (const auto& [text, stripped] : cases) EXPECT_EQ(StripPathMarkers(text), stripped) << text;
  // A question mark with no dot after it has no end, so it is rejected by an assertion instead of
  // being passed through as a name.
  EXPECT_THROW(StripPathMarkers("?NoDot"), lu::AssertionFailure);
}

// A table that is no join is one made-up leaf: its path text says so, and every reader of the entry still
// sees the table itself.
TEST_F(TableMapping, APlainTableIsOneMadeUpLeaf) {
  TTableLookupInfo plain;
  LoadTablePathEntries(plain, *Cases);
  ASSERT_EQ(plain.size(), 1);
  const TTableLookupPathEntry& entry = plain.Entry(0);
  EXPECT_EQ(entry.TableName.UID, Cases->UID());
  // The entry stores just the UID and leaves its name field empty. GetTableName below still
  // answers "Cases", so code that needs the name has to call that method and not read the field.
  EXPECT_EQ(entry.TableName.Name, "");
  EXPECT_EQ(entry.PathLabel, "?Fake");
  EXPECT_EQ(entry.TableAlias, "");
  EXPECT_FALSE(entry.isUnion);
  // All three offsets are relative, so zero means there is no left child, no right child and no
  // parent.
  EXPECT_EQ(std::vector<int32_t>({entry.LeftOffset, entry.RightOffset, entry.ParentOffset}),
            std::vector<int32_t>({0, 0, 0}));
  EXPECT_EQ(entry.PathId, TUID::TreeRootId());
  EXPECT_EQ(entry.GetTableName(), "Cases");
  EXPECT_EQ(entry.TablePath(), "");
  EXPECT_EQ(entry.PathPrefix(), "");
  EXPECT_EQ(PathSignature(plain, 0), ":" + Cases->UID().ToString());
  EXPECT_EQ(PathDescription(entry), "Cases");
}

TEST_F(TableMapping, SignaturesAndDescriptionsShowTheShape) {
  TTableLookupInfo plain;
  LoadTablePathEntries(plain, *Cases);
  ASSERT_EQ(plain.size(), 1);
  EXPECT_EQ(plain.Entry(0).PathId, TUID::TreeRootId());
  EXPECT_EQ(PathSignature(plain, 0), ":" + Cases->UID().ToString());
  // An index outside the entries gives "()" and no error. The single entry has index 0, so both 1
  // and -1 are outside.
  EXPECT_EQ(PathSignature(plain, 1), "()");
  EXPECT_EQ(PathSignature(plain, -1), "()");

  TTableLookupInfo joined;
  LoadTablePathEntries(joined, *Join);
  // A join's signature nests those of its children inside J(...), separated by a plus sign, and
  // each leaf adds its table UID.
  EXPECT_EQ(PathSignature(joined, 0), ":J(:" + Cases->UID().ToString() + "+:" + Events->UID().ToString() + ")");
  EXPECT_EQ(PathDescription(joined.Entry(0)), "Cases join Events");
  bool distinct = false;
  // The root here is a join and not a union, so the whole structure counts as one branch even
  // though it has two leaves.
  EXPECT_EQ(CollectBranchEntries(joined, distinct).size(), 1u);
  EXPECT_TRUE(distinct);
}

// --- The plain table switch ---

TEST_F(TableMapping, APlainSwitchMatchesTheLeavesAndNamesTheAttributes) {
  auto mapping = Switch(*Cases, *Target);
  // The exception carries no message of its own in this case; what went wrong is recorded per
  // attribute in Errors, which is checked further down.
  EXPECT_EQ(ResolveText(*mapping), "TableMapException:") << "Amount has no target but is used";
  ASSERT_EQ(mapping->UnionBranchPathIdMap.size(), 1u);
  const UnionBranchInfo& branch = mapping->UnionBranchPathIdMap.at(0);
  EXPECT_EQ(branch.TargetBranchIdx, 0);
  ASSERT_EQ(branch.LeafPathIdxMap.size(), 1u);
  const auto& [leafKey, leaf] = *branch.LeafPathIdxMap.begin();
  // The key is the text of the source leaf's path UID, and a plain table's leaf has the tree root
  // UID. As a key, "-1" therefore names a leaf, while as a value below it means that no target was
  // found.
  EXPECT_EQ(leafKey, "-1");
  EXPECT_EQ(leaf.PathIdx, 0) << "the only leaves match although their tables differ";
  // BaseAttrMap holds the target attribute's UID as text, whereas FinalMap holds a path by name,
  // "?Path.Color" for the same attribute.
  EXPECT_EQ(leaf.BaseAttrMap.at(Color->UID()), TargetColor->UID().ToString());
  EXPECT_EQ(leaf.BaseAttrMap.at(Amount->UID()), "-1");
  EXPECT_EQ(mapping->FinalMap.at(Color->UID()), "?Path.Color");
  EXPECT_EQ(mapping->FinalMap.at(Amount->UID()), "-1");
  EXPECT_EQ(mapping->Errors.at(Amount->UID()), "Unfinished mapping: Amount: -1");
  EXPECT_EQ(Target->AttributeCount(), 2) << "resolving adds nothing to the target";

  // Once the object no longer uses Amount, it is left behind.
  Users.Refs = {Ref(*Color)};
  auto unused = Switch(*Cases, *Target);
  EXPECT_EQ(ResolveText(*unused), "");
  // An attribute marked "?Unused." counts as decided, so Resolve succeeds although Target has
  // nothing called Amount.
  EXPECT_EQ(unused->FinalMap.at(Amount->UID()), "?Unused.");
}

// A switch away from a global table maps as from any other; the object uses none of its attributes here.
TEST_F(TableMapping, AGlobalSourceMapsLikeAnyOther) {
  TTestTable* globals = AddTestTable("Globals", TUID(0x50, 5));
  globals->FMayBeGlobal = true;
  const TTableItem* rate = AddPlainAttribute(globals, "Rate", adtInteger, {"1"});
  const TTableItem* tax = AddPlainAttribute(globals, "Tax", adtInteger, {"2"});
  DataSet.RebuildAttributeUIDCache(false);
  ASSERT_TRUE(globals->IsGlobal());
  auto mapping = Switch(*globals, *Target);
  // Read straight after construction, without Resolve: the set of unused attributes is already
  // complete at that point.
  EXPECT_EQ(mapping->UnusedAttrSet, (std::set<TUID>{rate->UID(), tax->UID()}));
}

// Each reply fails at a different step: the JSON is no object, the attribute belongs to Events and
// not to the source, and branch 3 does not exist, as a plain table has just branch 0. The first
// raises a different exception type, hence ErrorText. None of them may leave an attribute in
// Target.
TEST_F(TableMapping, ABadEditorReplyIsRefused) {
  auto mapping = Switch(*Cases, *Target);
  EXPECT_EQ(ErrorText([&] { mapping->Resolve({{"overridemapping", "[1]"}}); }), "Expected JSON object.");
  EXPECT_EQ(ResolveText(*mapping, R"({"OverrideAttrMap":{")" + Activity->UID().ToString() + R"(":"?Ghost.?Auto."}})"),
            "TableMapException:Unknown source attribute: " + Activity->UID().ToString());
  EXPECT_EQ(ResolveText(*mapping, Overrides(R"({"3":{"TargetBranchIdx":"0"}})")),
            "TableMapException:Invalid source branch: 3");
  EXPECT_EQ(Target->AttributeCount(), 2);
}

// An editor reply may still hold a folder or an attribute the source no longer has: such entries stay
// and harm nothing, unless a fresh ghost folder is asked for an attribute that has no name here.
TEST_F(TableMapping, StaleEditorEntriesStayUnlessAGhostFolderNeedsTheirName) {
  // Amount is taken out of use so that it cannot fail the resolve; any error in the rows then
  // comes from the stale entry alone.
  Users.Refs = {Ref(*Color)};
  const std::string gone = Activity->UID().ToString();  // an attribute of Events, not of Cases
  const std::string folder = R"("OverridePathMap":{"?Path.Nowhere.":"?Path."})";
  const struct {
    const char* name;
    std::string overrides;
    std::string expected;
  } rows[] = {
      {"a folder the source no longer has", "{" + folder + "}", ""},
      {"a deleted attribute skipped", R"({"OverrideAttrMap":{")" + gone + R"(":"?Skip"}})", ""},
      {"both", "{" + folder + R"(,"OverrideAttrMap":{")" + gone + R"(":"?Skip"}})", ""},
      {"a deleted attribute given a fresh ghost folder", R"({"OverrideAttrMap":{")" + gone + R"(":"?Ghost.?Auto."}})",
       "TableMapException:Unknown source attribute: " + gone},
  };
  for (const auto& row : rows) {
    auto mapping = Switch(*Cases, *Target);
    EXPECT_EQ(ResolveText(*mapping, row.overrides), row.expected) << row.name;
    // After a refusal there is no finished map to look at, so the remaining checks apply just to
    // rows that resolve.
    if (!row.expected.empty()) continue;
    EXPECT_EQ(mapping->FinalMap.at(Color->UID()), "?Path.Color") << row.name;
    // The stale choice is accepted but gives no entry in the final map, which covers attributes
    // the source really has.
    EXPECT_FALSE(mapping->FinalMap.contains(Activity->UID())) << row.name;
    if (row.overrides.find("Nowhere") != std::string::npos) {
      EXPECT_EQ(mapping->OverridePathMap.at("?Path.Nowhere."), "?Path.") << row.name << ": the designer's choice stays";
    }
  }
}

// Indexes that come back from the editor are checked against the target's entries before use.
TEST_F(TableMapping, EditorIndexesOutsideTheTargetAreRefused) {
  const char* const missing = "Missing a target for one of the union branches. Please select a new target.";
  // Target has one entry, so 0 is its one valid index and 1 is the first past the end. The values
  // -1 and -5 are left out on purpose, because the mapping itself uses them for "no target" and
  // "removed".
  for (const int64_t index : {int64_t{-2}, int64_t{1}, int64_t{std::numeric_limits<int32_t>::max()}, int64_t{-4242}}) {
    const std::string text = std::to_string(index);
    auto branch = Switch(*Cases, *Target);
    // An invalid branch index is reported like a branch without a target, so the message does not
    // repeat the number. An invalid leaf index is named in its message.
    EXPECT_EQ(ResolveText(*branch, Overrides(R"({"0":{"TargetBranchIdx":")" + text + R"("}})")),
              std::string("TableMapException:") + missing)
        << text;
    auto leaf = Switch(*Cases, *Target);
    // The branch index is a valid 0 here; otherwise the branch check would refuse the reply before
    // the leaf index is reached.
    EXPECT_EQ(ResolveText(*leaf, Overrides(R"({"0":{"TargetBranchIdx":"0","LeafPathIdxMap":{"-1":{"PathIdx":")" + text +
                                           R"("}}}})")),
              "TableMapException:Invalid target leaf: " + text)
        << text;
    // The refusal comes before the final map is built, so no half-made result remains.
    EXPECT_TRUE(leaf->FinalMap.empty()) << text;
    EXPECT_EQ(Target->AttributeCount(), 2) << text;
  }
}

// Fresh ghost folders take the first numbers that no target attribute and no choice uses, in any
// letter case.
TEST_F(TableMapping, AutomaticGhostFoldersTakeFreeNumbers) {
  const std::string overrides = R"({"OverrideAttrMap":{")" + Color->UID().ToString() + R"(":"?Ghost.?Auto.",")" +
                                Amount->UID().ToString() + R"(":"?Ghost.?Auto."}})";
  auto mapping = Switch(*Cases, *Target);
  EXPECT_EQ(ResolveText(*mapping, overrides), "");
  // Numbers go out in UID order.
  const bool colorFirst = Color->UID() < Amount->UID();
  // With first = 0 and Color's UID the smaller one, Color gets "?Ghost.G0.Color" and Amount
  // "?Ghost.G1.Amount". With the UIDs the other way round, the two numbers swap.
  const auto expect = [&](PathMapping& m, int first) {
    EXPECT_EQ(m.FinalMap.at(Color->UID()), "?Ghost.G" + std::to_string(colorFirst ? first : first + 1) + ".Color");
    EXPECT_EQ(m.FinalMap.at(Amount->UID()), "?Ghost.G" + std::to_string(colorFirst ? first + 1 : first) + ".Amount");
  };
  expect(*mapping, 0);

  // The lower-case "g0" blocks G0, so numbering starts at 1 and the two attributes take G1 and G2.
  AddPlainAttribute(Target, "g0", adtString, {"", ""});
  auto taken = Switch(*Cases, *Target);
  EXPECT_EQ(ResolveText(*taken, overrides), "");
  expect(*taken, 1);
}

TEST_F(TableMapping, AnEmptySourceStructureHasNoBranches) {
  TTableJoin* empty = AddJoin("Empty", TUID(0x61, 1), Cases->UID(), Events->UID());
  // Clearing the entries leaves a join with no root at all. With no branch to match and no
  // attribute to map, resolving succeeds with empty maps.
  empty->Lookup().Clear();
  auto mapping = Switch(*empty, *Target);
  EXPECT_EQ(ResolveText(*mapping), "");
  EXPECT_TRUE(mapping->UnionBranchPathIdMap.empty());
  EXPECT_TRUE(mapping->FinalMap.empty());
}

// A join of the tables in the data set: the root (a union or a join) over two leaves with aliases.
struct TLeafSpec {
  TUID Table;
  std::string Alias;
  // This UID, as text, is the key under which the leaf appears in LeafPathIdxMap. Source and
  // target leaves get different ones in the tests below, so a match cannot come from equal path
  // UIDs.
  TUID PathId;
};

class TableMappingBranches : public TableMapping {
 protected:
  // AddJoin supplies the three entries and their offsets; this method then overwrites the root's
  // kind and the leaves' details. It relies on the order root at 0, left leaf at 1, right leaf at
  // 2.
  TTableJoin* TwoLeafJoin(const std::string& name, const TUID& uid, bool isUnion, const TLeafSpec& left,
                          const TLeafSpec& right) {
    TTableJoin* join = AddJoin(name, uid, left.Table, right.Table);
    TTableLookupInfo& lookup = join->Lookup();
    lookup.Entry(0).isUnion = isUnion;
    for (const auto& [index, spec] : {std::pair{1, left}, std::pair{2, right}}) {
      lookup.Entry(index).TableName.UID = spec.Table;
      lookup.Entry(index).TableAlias = spec.Alias;
      lookup.Entry(index).PathId = spec.PathId;
    }
    return join;
  }
  // Merges the leaves of all branches into one map from path UID text to target entry index. If
  // two branches held the same key, the later one would win, so the leaves of a source need
  // distinct path UIDs.
  std::map<std::string, int32_t> LeafTargets(const PathMapping& mapping) const {
    std::map<std::string, int32_t> targets;
    for (const auto& [branch, info] : mapping.UnionBranchPathIdMap)
      for (const auto& [key, leaf] : info.LeafPathIdxMap) targets[key] = leaf.PathIdx;
    return targets;
  }
};

// Both sides have the Events table, but its alias changes from "e" to "x", and that is enough to
// prevent the match. The Cases leaf keeps alias "c" and finds entry 1. The source join has no
// attribute that needs the lost leaf, so the resolve still succeeds.
TEST_F(TableMappingBranches, ARenamedAliasLeavesItsLeafWithoutTarget) {
  const TUID c(0x3, 1), e(0x3, 2);
  TTableJoin* from = TwoLeafJoin("From", TUID(0x63, 1), false, {Cases->UID(), "c", c}, {Events->UID(), "e", e});
  TTableJoin* to =
      TwoLeafJoin("To", TUID(0x63, 2), false, {Cases->UID(), "c", TUID(0x4, 1)}, {Events->UID(), "x", TUID(0x4, 2)});
  auto mapping = Switch(*from, *to);
  EXPECT_EQ(ResolveText(*mapping), "");
  EXPECT_THAT(LeafTargets(*mapping), ElementsAre(std::pair(c.ToString(), 1), std::pair(e.ToString(), -1)));
  EXPECT_TRUE(mapping->UnionBranchPathIdMap.at(0).LeafPathIdxMap.at(e.ToString()).BaseAttrMap.empty())
      << "nothing is mapped through a leaf without target";
}

// A union has one branch per child, and the branches are keyed by entry index: Cases is 1 and
// Events is 2. Index 0 is the union's root and is no branch itself.
TEST_F(TableMappingBranches, UnionBranchesMatchByShape) {
  const TUID cases(0x3, 1), events(0x3, 2);
  TTableJoin* from = TwoLeafJoin("From", TUID(0x63, 1), true, {Cases->UID(), "", cases}, {Events->UID(), "", events});

  // Events' branch finds no partner while the target's Target branch is left over: the designer must choose.
  TTableJoin* open =
      TwoLeafJoin("Open", TUID(0x63, 2), true, {Cases->UID(), "", TUID(0x4, 1)}, {Target->UID(), "", TUID(0x4, 2)});
  auto choose = Switch(*from, *open);
  EXPECT_EQ(ResolveText(*choose),
            "TableMapException:Missing a target for one of the union branches. Please select a new target.");
  EXPECT_EQ(choose->UnionBranchPathIdMap.at(1).TargetBranchIdx, 1);
  // An unmatched branch stays at -1 as long as the target has a branch to spare, and that stops
  // the resolve until a choice is made.
  EXPECT_EQ(choose->UnionBranchPathIdMap.at(2).TargetBranchIdx, -1);

  // With nothing left over the branch is removed and the rest resolves.
  TTableJoin* narrow =
      TwoLeafJoin("Narrow", TUID(0x63, 3), false, {Cases->UID(), "", TUID(0x5, 1)}, {Cases->UID(), "", TUID(0x5, 2)});
  // Cuts the two-leaf join down to a root with one child. The right offset is cleared before the
  // last entry is dropped, as the root would otherwise point past the end of the list.
  narrow->Lookup().Entry(0).RightOffset = 0;
  narrow->Lookup().Entries.pop_back();
  auto removed = Switch(*from, *narrow);
  EXPECT_EQ(ResolveText(*removed), "");
  // The target is no union, so its single branch is the whole structure, rooted at entry 0.
  EXPECT_EQ(removed->UnionBranchPathIdMap.at(1).TargetBranchIdx, 0);
  // The value -5 marks a branch as removed, the same id that the editor's list labels "Removed".
  // Unlike -1 it is a decision, so the resolve goes through.
  EXPECT_EQ(removed->UnionBranchPathIdMap.at(2).TargetBranchIdx, -5);
  const std::string json = removed->ToEditorJson(lseSaveFrontEndJson);
  // The source has two branches to show here. For a plain table, with a single branch, the same
  // member is written as "1".
  EXPECT_THAT(json, testing::HasSubstr(R"("hideunionbranches":"0")"));
  EXPECT_THAT(json, testing::HasSubstr(R"("FromUnionBranchNames":{"1":"Cases","2":"Events"})"));
}

// --- The final map ---

// Which rule gives an attribute its target, in the order the rules apply.
TEST_F(TableMapping, TheFinalMapTakesTheFirstRuleThatApplies) {
  // The names are chosen so that one attribute falls under several folder entries: "A.B.X" lies in
  // "?Path.", "?Path.A." and "?Path.A.B.", while "A.Y" lies in the first two.
  TTableItem* helper = AddItem(Cases, "Helper", TUID(0x40, 1));
  helper->TempAttributeFor = taParseJoinExpression;
  TTableItem* deep = AddItem(Cases, "A.B.X", TUID(0x40, 2));
  TTableItem* outer = AddItem(Cases, "A.Y", TUID(0x40, 3));
  AddItem(Target, "Deep.X", TUID(0x41, 1));
  AddItem(Target, "Outer.Y", TUID(0x41, 2));
  AddItem(Target, "Outer.B.X", TUID(0x41, 3));
  DataSet.RebuildAttributeUIDCache(false);
  Users.Refs = {Ref(*Color), Ref(*Amount), Ref(*deep), Ref(*outer)};
  auto mapping = Switch(*Cases, *Target);
  mapping->OverrideAttrMap[Amount->UID()] = "?Ghost.Kept";
  mapping->OverridePathMap = {
      {"?Path.", "?Auto.?Path."}, {"?Path.A.", "?Path.Outer."}, {"?Path.A.B.", "?Auto.?Path.Deep."}};
  // Calls BuildFinalMap directly and not Resolve, so the overrides set by hand above are exactly
  // what the rules work on.
  const TFinalMap map = mapping->BuildFinalMap();
  EXPECT_EQ(map.at(Amount->UID()), "?Ghost.Kept") << "the designer's choice, unchanged";
  EXPECT_EQ(map.at(helper->UID()), "?Internal");
  EXPECT_EQ(map.at(deep->UID()), "?Path.Deep.X") << "the deeper automatic folder beats the outer choice";
  // The matched folder is replaced and the rest of the name is kept: "A.Y" with "?Path.A." turned
  // into "?Path.Outer." gives "?Path.Outer.Y".
  EXPECT_EQ(map.at(outer->UID()), "?Path.Outer.Y");
  EXPECT_EQ(map.at(Color->UID()), "?Path.Color");

  // With the innermost folder undecided, the next one out applies and the longer rest is kept:
  // "?Path.Outer." plus "B.X" gives "?Path.Outer.B.X".
  mapping->OverridePathMap["?Path.A.B."] = "?Auto.-1";
  EXPECT_EQ(mapping->BuildFinalMap().at(deep->UID()), "?Path.Outer.B.X") << "an empty automatic result is no decision";
  // No folder entry now leads to an attribute that Target has; the automatic root entry would
  // point to "A.B.X", which does not exist there. The attribute is still in use, so it ends at
  // "-1" and not at "?Unused.".
  mapping->OverridePathMap["?Path.A."] = "-1";
  EXPECT_EQ(mapping->BuildFinalMap().at(deep->UID()), "-1");
  Users.Refs = {Ref(*Color)};
  auto unused = Switch(*Cases, *Target);
  EXPECT_EQ(unused->BuildFinalMap().at(deep->UID()), "?Unused.");
}

TEST_F(TableMapping, AJoinEditKeepsTheJoinsOwnAttributes) {
  // Note is an item of the join itself and not taken from one of its base tables. It needs no
  // target in the edited join and is skipped, while an item that stands for a base attribute must
  // be mapped.
  TTableItem* own = AddItem(Join, "Note", TUID(0x40, 5));
  TTableItemJoin* color = AddJoinItem(*Join, *Color, PathCases);
  // Declared before the mapping that refers to it, so it is destroyed after that mapping.
  TScratchJoin held(DataSet, Cases->UID(), Events->UID());
  TTableJoin& scratch = held.Join;
  PathMappingForJoinEdit mapping(*Join, scratch, App);
  const TFinalMap map = mapping.BuildFinalMap();
  EXPECT_EQ(map.at(own->UID()), "?Skip");
  EXPECT_EQ(map.at(color->UID()), "-1") << "a join attribute without a target";
}

// A join marked global keeps its definition editable, like any other join.
TEST_F(TableMapping, AJoinMarkedGlobalIsEditedLikeAnyJoin) {
  Join->FMayBeGlobal = true;
  TTableItem* own = AddItem(Join, "Note", TUID(0x40, 5));
  TScratchJoin held(DataSet, Cases->UID(), Events->UID());
  PathMappingForJoinEdit mapping(*Join, held.Join, App);
  EXPECT_EQ(mapping.BuildFinalMap().at(own->UID()), "?Skip");
}

TEST_F(TableMapping, ValidationNamesEveryFailedEntry) {
  TTableItem* helper = AddItem(Cases, "Helper", TUID(0x40, 1));
  // Marks the attribute as a temporary helper. This is what gives it "?Internal" in the final map
  // and lets validation accept that value; the cases below show an ordinary attribute being
  // refused it.
  helper->TempAttributeFor = taParseJoinExpression;
  // Despite the variable's name this is an ordinary attribute of the source. It serves as the
  // second source attribute aiming at one ghost path.
  TTableItem* ghost = AddItem(Cases, "Twin", TUID(0x40, 2));
  DataSet.RebuildAttributeUIDCache(false);
  struct Case {
    const char* name;
    TUID uid;
    std::string value;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"unknown source", TUID(0x99, 9), "?Path.Color", "Source attribute not found"},
      {"ghost over a visible attribute", Color->UID(), "?Ghost.Size",
       "Ghost already exists in target table (as non-ghost): ?Ghost.Size"},
      {"missing path", Color->UID(), "?Path.Nothing", "Target attribute not found: ?Path.Nothing"},
      {"not internal", Color->UID(), "?Internal", "not internal: Color: ?Internal"},
      {"unfinished", Amount->UID(), "-1", "Unfinished mapping: Amount: -1"},
      {"any other text", Amount->UID(), "whatever", "Unfinished mapping: Amount: whatever"},
  };
  for (const Case& c : cases) {
    // A fresh mapping for each case keeps errors from one case out of the next. FinalMap is then
    // replaced as a whole, so validation sees that single entry.
    auto mapping = Switch(*Cases, *Target);
    mapping->FinalMap = {{c.uid, c.value}};
    mapping->ValidateFinalMap();
    EXPECT_THAT(mapping->Errors, ElementsAre(std::pair(c.uid, c.error))) << c.name;
  }

  auto accepted = Switch(*Cases, *Target);
  accepted->FinalMap = {{Color->UID(), "?Path.Color"}, {Amount->UID(), "?Path.Color"}, {helper->UID(), "?Internal"}};
  accepted->ValidateFinalMap();
  EXPECT_TRUE(accepted->Errors.empty()) << "a switch may map two attributes onto one";

  auto twice = Switch(*Cases, *Target);
  // Both entries ask for a ghost with the same path. Only the second one met in UID order is
  // reported, because the first is acceptable by itself.
  twice->FinalMap = {{Color->UID(), "?Ghost.Same"}, {ghost->UID(), "?Ghost.Same"}};
  twice->ValidateFinalMap();
  // The later entry in UID order finds the earlier one's ghost.
  EXPECT_THAT(twice->Errors,
              ElementsAre(std::pair(std::max(ghost->UID(), Color->UID()),
                                    std::string("Ghost already exists in target table (as ghost): ?Ghost.Same"))));
}

TEST_F(TableMapping, AJoinEditRefusesTwoAttributesOnOneTarget) {
  TTableJoin* target = AddJoin("Other", TUID(0x62, 1), Cases->UID(), Events->UID());
  TTableItemJoin* first = AddJoinItem(*Join, *Color, PathCases);
  TTableItemJoin* second = AddJoinItem(*Join, *Activity, PathEvents);
  TTableItemJoin* shared = AddJoinItem(*target, *Color, PathCases);
  DataSet.RebuildAttributeUIDCache(false);
  TScratchJoin held(DataSet, Cases->UID(), Events->UID());
  TTableJoin& scratch = held.Join;
  PathMappingForJoinEdit mapping(*Join, scratch, App);
  // The mapping was built on the scratch join, which has no attribute of this name. Pointing it to
  // another join gives both entries an existing attribute to collide on.
  mapping.To = target;
  mapping.FinalMap = {{first->UID(), "?Path." + shared->Name()}, {second->UID(), "?Path." + shared->Name()}};
  mapping.ValidateFinalMap();
  const std::string duplicate = "Duplicate mapping: " + shared->Name();
  // Both source attributes are reported, unlike the ghost clash, where the earlier one goes
  // unreported. The message names the shared target attribute.
  EXPECT_THAT(mapping.Errors, ElementsAre(std::pair(first->UID(), duplicate), std::pair(second->UID(), duplicate)));
}

// --- Applying a switch ---

TEST_F(TableMapping, ASwitchMakesGhostsUnderTheTargetsRootAndRewritesReferences) {
  const std::string overrides = R"({"OverrideAttrMap":{")" + Amount->UID().ToString() + R"(":"?Ghost.Old.Amount"}})";
  auto mapping = Switch(*Cases, *Target);
  ASSERT_EQ(ResolveText(*mapping, overrides), "");
  // Besides returning old UID to new UID, this call creates the ghosts that the final map asks
  // for, so Target has the new attribute from here on.
  const std::unordered_map<TUID, TUID> map = mapping->FinalMapping();
  EXPECT_EQ(map.at(Color->UID()), TargetColor->UID());
  auto* ghost =
      dynamic_cast<TTableItemGhost*>(Target->FindAttributeByUID(map.at(Amount->UID()), loSearchCurrentTableOnly));
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(ghost->Name(), "Old.Amount");
  // The name keeps its folder, "Old.Amount", while the display name is the last part alone. The
  // folder is not turned into a tree node: the ghost hangs directly under the root.
  EXPECT_EQ(ghost->FDisplayName, "Amount");
  const TSmallGroupedListItem* node = Target->AttributeTree.FindNode(ghost->UID());
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->Parent.UID, TUID::TreeRootId());

  // The copy into a std::map is needed because FinalMapping returns an unordered map and this call
  // takes an ordered one.
  ReplaceUIDs(App, std::make_unique<TBorrowedHolder>(Users), std::map<TUID, TUID>(map.begin(), map.end()),
              TReplaceOptions());
  EXPECT_EQ(Users.Refs[0].UID, TargetColor->UID());
  EXPECT_EQ(Users.Refs[1].UID, ghost->UID());
}

TEST_F(TableMapping, ASwitchThatCannotBeFinishedAddsNoGhost) {
  auto mapping = Switch(*Cases, *Target);
  // The ghost's entry comes first in UID order, the refused entry last.
  const TUID early = std::min(Color->UID(), Amount->UID()), late = std::max(Color->UID(), Amount->UID());
  // The first entry could be applied and the second cannot, as "?Skip" is no valid result for a
  // switch. If ghosts were created while walking the map, "Early" would already be in Target when
  // the failure came; the name check proves that nothing is added until the whole map is accepted.
  mapping->FinalMap = {{early, "?Ghost.Early"}, {late, "?Skip"}};
  EXPECT_EQ(ErrorText([&] { mapping->FinalMapping(); }), "Failed finalmap");
  EXPECT_THAT(Names(*Target), ElementsAre("Color", "Size"));
}

// --- The editor's description ---

TEST_F(TableMapping, TheEditorDescriptionListsItsMembersInOrder) {
  Users.Refs = {Ref(*Color)};
  auto mapping = Switch(*Cases, *Target);
  ASSERT_EQ(ResolveText(*mapping), "");
  const std::string text = mapping->ToEditorJson(lseSaveFrontEndJson);
  rapidjson::Document json;
  ParseJson(json, text, JsonExpectObject, false);
  std::vector<std::string> members;
  for (const auto& member : json.GetObject()) members.emplace_back(member.name.GetString());
  // Compares the members in sequence, so moving one fails the test just as dropping one does.
  EXPECT_THAT(members,
              ElementsAre("LumoraVersionInfo", "PossibleTargetBranches", "FromUnionBranchNames", "hideunionbranches",
                          "PossibleTargetLeafs", "SourceLeafInfo", "SourcePathInfo", "SourceAttrInfo",
                          "PossibleTargetPathList", "PossibleTargetAttrList", "forjoinedit", "success", "FinalMap",
                          "Errors", "autoapply", "UnionBranchPathIdMap", "OverridePathMap", "OverrideAttrMap"));
  // The choice to remove a branch comes first in the list, ahead of the real ones. With Target's
  // single branch that makes two entries, which the size check below confirms.
  const auto& removed = json["PossibleTargetBranches"][0];
  EXPECT_EQ(removed["id"].GetInt(), -5);
  EXPECT_EQ(removed["pathidx"].GetInt(), -5);
  EXPECT_STREQ(removed["label"].GetString(), "Removed");
  EXPECT_EQ(json["PossibleTargetBranches"].Size(), 2u);
  EXPECT_STREQ(json["FromUnionBranchNames"]["0"].GetString(), "Cases");
  EXPECT_STREQ(json["hideunionbranches"].GetString(), "1");
  EXPECT_STREQ(json["SourceLeafInfo"]["-1"]["label"].GetString(), "Cases");
  EXPECT_EQ(json["SourceLeafInfo"]["-1"]["id"].GetInt(), 0);
  // The types are mixed on purpose in these checks: forjoinedit is a number, while success,
  // autoapply and the branch indexes are texts. The getters must match, as rapidjson asserts on a
  // wrong type.
  EXPECT_EQ(json["forjoinedit"].GetInt(), 0);
  EXPECT_STREQ(json["success"].GetString(), "True");
  EXPECT_STREQ(json["autoapply"].GetString(), "False") << "never for a switch";
  EXPECT_STREQ(json["FinalMap"][Color->UID().ToString().c_str()].GetString(), "?Path.Color");
  EXPECT_STREQ(json["UnionBranchPathIdMap"]["0"]["TargetBranchIdx"].GetString(), "0");
  EXPECT_STREQ(json["UnionBranchPathIdMap"]["0"]["PossibleTargetIdxList"][0].GetString(), "0");
  EXPECT_STREQ(json["PossibleTargetAttrList"][2]["id"].GetString(), "?Unused.");
  EXPECT_STREQ(json["PossibleTargetPathList"][0]["id"].GetString(), "?Auto.");
  EXPECT_STREQ(json["SourcePathInfo"]["?Path."]["label"].GetString(), "Cases.*");

  // What comes back is read into the override maps only, without the automatic attribute choices.
  auto reloaded = Switch(*Cases, *Target);
  // Three things are sent and one survives: Color's "-9" is dropped as an automatic choice,
  // Amount's ghost path is kept, and the FinalMap member is ignored, since the final map is always
  // worked out afresh.
  const std::string reply = R"({"OverrideAttrMap":{")" + Color->UID().ToString() + R"(":"-9",")" +
                            Amount->UID().ToString() + R"(":"?Ghost.X"},"FinalMap":{"x":"y"}})";
  reloaded->LoadEditorJson(reply, lseLoadFrontEndJson);
  EXPECT_THAT(reloaded->OverrideAttrMap, ElementsAre(std::pair(Amount->UID(), std::string("?Ghost.X"))));
  EXPECT_TRUE(reloaded->FinalMap.empty());
}

// --- A join edit ---

TEST_F(TableMapping, AJoinEditKeepsEveryAttributeUID) {
  TTableItemJoin* color = AddJoinItem(*Join, *Color, PathCases);
  TTableItemJoin* activity = AddJoinItem(*Join, *Activity, PathEvents);
  DataSet.RebuildAttributeUIDCache(false);
  // The UIDs are copied before the edit, and the attributes are looked up by them afterwards, so
  // the test does not depend on the old pointers surviving EditJoin.
  const TUID colorUID = color->UID(), activityUID = activity->UID();
  TScratchJoin held(DataSet, Cases->UID(), Events->UID());
  TTableJoin& scratch = held.Join;
  // The scratch leaves start with path UIDs that differ from the old join's. Without that
  // difference the check after Resolve could not tell whether the identities were really carried
  // over.
  scratch.Lookup().Entry(1).PathId = TUID(0x2, 0x11);
  scratch.Lookup().Entry(2).PathId = TUID(0x2, 0x22);
  PathMappingForJoinEdit mapping(*Join, scratch, App);
  ASSERT_EQ(ResolveText(mapping), "");
  EXPECT_EQ(scratch.Lookup().Entry(1).PathId, PathCases) << "the new leaves took the old identities";
  const std::string text = mapping.ToEditorJson(lseSaveFrontEndJson);
  EXPECT_THAT(text, testing::HasSubstr(R"("autoapply":"True")"));
  EXPECT_THAT(text, testing::HasSubstr(R"("forjoinedit":1)"));

  // The scratch join serves just as a description: the edit is made on the original join, guided
  // by the final map, so whatever refers to that join by UID keeps working.
  Join->EditJoin(scratch, mapping.FinalMap, LazyAttrIsUsed(&App));
  auto* kept = dynamic_cast<TTableItemJoin*>(Join->FindAttributeByUID(colorUID, loSearchCurrentTableOnly));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->OriginalAttribute.Path.UID, PathCases);
  EXPECT_NE(dynamic_cast<TTableItemJoin*>(Join->FindAttributeByUID(activityUID, loSearchCurrentTableOnly)), nullptr);
  // Just Color and Activity had join attributes before the edit, so finding Amount shows that the
  // edit added it.
  EXPECT_NE(Join->FindAttribute(afUser, "Amount", loSearchCurrentTableOnly), nullptr)
      << "a base attribute without a join attribute got one";
}

// The target of a join edit is outside the data set: the folders of its new attributes are still found.
TEST_F(TableMapping, AJoinEditMapsTheFoldersOfItsNewAttributes) {
  AddJoinItem(*Join, *Color, PathCases);
  AddJoinItem(*Join, *Activity, PathEvents);
  DataSet.RebuildAttributeUIDCache(false);
  TScratchJoin held(DataSet, Cases->UID(), Events->UID());
  PathMappingForJoinEdit mapping(*Join, held.Join, App);
  ASSERT_EQ(ResolveText(mapping), "");
  // The "?Auto." prefix records that the mapping picked this folder by itself. What follows is the
  // choice: the source folder "Cases." goes to the target's root folder, "?Path.".
  EXPECT_EQ(mapping.OverridePathMap.at("?Path.Cases."), "?Auto.?Path.");
  EXPECT_EQ(mapping.OverridePathMap.at("?Path.Events."), "?Auto.?Path.");
}

// --- The requests ---

// A chart on Cases in the application, whose level shows Color.
class TableMappingRequests : public TableMapping {
 protected:
  const TUID ViewId{0xC4A7, 2};
  // Collects what the requests report as changed. The tests read it to tell a preview, which must
  // report no settings change, from an applied switch.
  TRequestUpdateSet Updates;

  void SetUp() override {
    TableMapping::SetUp();
    TDashboard* board = App.NavInfo().AddDashboard("Board", "Board", TUID::TreeRootId(), TUID(0xB0A4, 1));
    auto item = std::make_unique<TDashboardItemView>(board, "Chart", dtCenterPane);
    item->FUID = TUID(0xC4A7, 1);
    TView& view = *item->FView;
    view.FUID = ViewId;
    view.Settings.TableName = {{Cases->UID(), "Cases"}};
    // The level shows Color and the view has no reference to Amount. A switch to Target can
    // therefore resolve without overrides, with Amount simply unused.
    view.InsertLevel(std::make_unique<TViewLevel>(&view), 0)->SetGUIAttribute({Color->UID(), ""});
    board->AddDashboardItem(std::move(item), TUID::TreeRootId());
  }
  // Passes the apply text through unchanged, so a test can try values that merely resemble "1".
  std::string Change(const TUID& from, const TUID& to, const std::string& apply) {
    return ChangeViewTableRequest(App,
                                  {{"viewid", ViewId.ToString()},
                                   {"oldtableid", from.ToString()},
                                   {"newtableid", to.ToString()},
                                   {"apply", apply}},
                                  Updates);
  }
};

TEST_F(TableMappingRequests, OnlyApplyOneAppliesAndTheTablesMustFit) {
  // Each of these values gives a preview: the reply holds the mapping and the view stays on its
  // old table. The comparison is exact, so neither a leading zero nor a trailing space counts as
  // "1".
  for (const char* apply : {"", "true", "01", "1 "}) {
    const std::string reply = Change(Cases->UID(), Target->UID(), apply);
    EXPECT_THAT(reply, testing::HasSubstr(R"("FinalMap":{)")) << apply;
    EXPECT_EQ(App.FindViewByUID(ViewId)->Settings.TableName.UID, Cases->UID()) << apply;
  }
  EXPECT_FALSE(Updates.Contains(ruSettings));
  // The old table given here is not the view's table either. The answer is still success and not a
  // mismatch, so the test for already being on the new table comes before the check of the old
  // one.
  EXPECT_EQ(Change(Target->UID(), Cases->UID(), "1"), R"({"success":true})") << "the view is on the new table already";
  EXPECT_EQ(ErrorText([&] { Change(Events->UID(), Target->UID(), ""); }), "TableID mismatch.");
  EXPECT_EQ(ErrorText([&] { Change(Cases->UID(), TUID(0x77, 7), ""); }),
            "Table not found: " + TUID(0x77, 7).ToString());

  // A failed resolve is shown with its message under the empty UID.
  const std::string crafted =
      ChangeViewTableRequest(App,
                             {{"viewid", ViewId.ToString()},
                              {"oldtableid", Cases->UID().ToString()},
                              {"newtableid", Target->UID().ToString()},
                              {"overridemapping", Overrides(R"({"0":{"TargetBranchIdx":"-2"}})")},
                              {"apply", "1"}},
                             Updates);
  EXPECT_THAT(crafted, testing::HasSubstr(R"("success":"False")"));
  EXPECT_THAT(crafted, testing::HasSubstr(R"("Errors":{")" + TUID().ToString() + R"(":"Missing a target)"));
  // The request asked for the switch to be applied, yet the view keeps its table because the
  // mapping did not resolve.
  EXPECT_EQ(App.FindViewByUID(ViewId)->Settings.TableName.UID, Cases->UID());
}

// Cases is a plain table, so the request fails on the table before the join text matters. With a
// real join in its place, the same parameters get as far as parsing, and the error quotes the text
// that was refused.
TEST_F(TableMappingRequests, AJoinEditNeedsAJoinAndAJoinText) {
  TRequestParameters params{{"tableid", Cases->UID().ToString()}, {"joinexpression", "x"}};
  EXPECT_EQ(ErrorText([&] { EditJoinTableRequest(App, params, Updates); }), "Cast failed");
  params["tableid"] = Join->UID().ToString();
  params["joinexpression"] = "not ( a join";
  EXPECT_EQ(ErrorText([&] { EditJoinTableRequest(App, params, Updates); }), "Invalid join expression: not ( a join");
}

TEST_F(TableMappingRequests, ADashboardItemSwitchesLikeItsView) {
  TRequestParameters params{{"itemid", TUID(0xC4A7, 1).ToString()},
                            {"oldtableid", Cases->UID().ToString()},
                            {"newtableid", Target->UID().ToString()}};
  // No apply parameter is sent, so this is a preview. The request finds the view through the
  // dashboard item's UID, and Color maps as it does when the view itself is named.
  const std::string reply = ChangeDashboardItemTableRequest(App, params, Updates);
  EXPECT_THAT(reply, testing::HasSubstr(R"("FinalMap":{)"));
  EXPECT_THAT(reply, testing::HasSubstr(Color->UID().ToString() + R"(":"?Path.Color")"));
  params["itemid"] = TUID(0x99, 9).ToString();
  EXPECT_EQ(ErrorText([&] { ChangeDashboardItemTableRequest(App, params, Updates); }), "Object is nullptr");
}

}  // namespace
