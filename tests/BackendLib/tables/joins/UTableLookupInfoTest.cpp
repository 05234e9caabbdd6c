#include "tables/joins/UTableLookupInfo.h"

#include "data/UTableLookupJoin.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/data/JoinTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "storage/document/UBXMLDocument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::HasSubstr;

// Two tables, Cases (Id, Amount) and Events (Id, Cost), and a lookup tree over them built as the join
// nodes build it.
class LookupPaths : public lu_test::AttributeFixture {
 protected:
  TTable* Cases = nullptr;
  TTable* Events = nullptr;
  TTableLookupInfo Info;

  void SetUp() override {
    AttributeFixture::SetUp();
    Cases = AddTestTable("Cases", TUID::CreateUnique(), 2);
    lu_test::AddPlainAttribute(Cases, "Id", adtInteger, {"1", "2"});
    lu_test::AddPlainAttribute(Cases, "Amount", adtDouble, {"5", "6"});
    Events = AddTestTable("Events", TUID::CreateUnique(), 2);
    lu_test::AddPlainAttribute(Events, "Id", adtInteger, {"1", "2"});
    lu_test::AddPlainAttribute(Events, "Cost", adtDouble, {"7", "8"});
    Info.DataSet = &DataSet;
  }

  TTableLookupPathEntry& Add(const std::string& label, const std::string& alias, int32_t parentOffset) {
    TTableLookupPathEntry& entry = Info.AddPathEntry();
    entry.PathLabel = label;
    entry.TableAlias = alias;
    entry.ParentOffset = parentOffset;
    return entry;
  }
  void AddLeaf(TTable* table, const std::string& alias, const std::string& label, int32_t parentOffset) {
    Add(label, alias, parentOffset).TableName.UID = table->UID();
  }
  // A join of the two tables at entry at (the root when 0), its leaves right after it.
  void Join(TTable* left, const std::string& leftAlias, TTable* right, const std::string& rightAlias, int32_t at = 0) {
    TTableLookupPathEntry& join = Add(at == 0 ? "?Root" : "?", "", at == 0 ? 0 : -1);
    join.LeftOffset = 1;
    join.RightOffset = 2;
    AddLeaf(left, leftAlias, "?L", -1);
    AddLeaf(right, rightAlias, "?R", -2);
  }
  // "<leaf index> <table>.<attribute>", "none", or the ambiguity message.
  std::string Find(const std::string& name, int32_t from = 0) const {
    try {
      int32_t path = -2;
      const TTableItem* found = Info.FindAttributeByName(from, name, path);
      if (found == nullptr) return "none" + std::string(path == -1 ? "" : " with a path");
      return std::to_string(path) + " " + found->Table()->Name() + "." + found->Name();
    } catch (const AmbiguityError& e) {
      return std::string("ambiguous: ") + e.what();
    }
  }
};

struct TLookupRow {
  const char* Name;
  const char* LeftAlias;
  const char* RightAlias;
  bool SelfJoin;
  std::vector<std::pair<std::string, std::string>> Lookups;
};

TEST_F(LookupPaths, AJoinAtTheRootFollowsTheAliasRules) {
  const std::vector<TLookupRow> rows = {
      {"SelfJoinWithoutAliases",
       "",
       "",
       true,
       {{"Amount", "ambiguous: [ Cases / Cases ].Amount"}, {"Cases.Amount", "ambiguous: [ Cases / Cases ].Amount"}}},
      {"OneAliasedSide",
       "",
       "C2",
       true,
       {{"Amount", "1 Cases.Amount"}, {"C2.Amount", "2 Cases.Amount"}, {"c2.amount", "2 Cases.Amount"}}},
      {"TwoAliases",
       "a",
       "b",
       true,
       {{"Amount", "ambiguous: [ a / b ].Amount"}, {"a.Amount", "1 Cases.Amount"}, {"B.Amount", "2 Cases.Amount"}}},
      {"TwoTables",
       "",
       "",
       false,
       {{"Cost", "2 Events.Cost"},
        {"Id", "ambiguous: [ Cases / Events ].Id"},
        {"Events.Id", "2 Events.Id"},
        {"Nope", "none"},
        {"", "none"}}},
  };
  for (const TLookupRow& row : rows) {
    SCOPED_TRACE(row.Name);
    Info.Clear();
    Join(Cases, row.LeftAlias, row.SelfJoin ? Cases : Events, row.RightAlias);
    for (const auto& [name, expected] : row.Lookups) EXPECT_EQ(Find(name), expected) << name;
  }
}

TEST_F(LookupPaths, QualifiedNamesMaySkipLevelsAndMessagesNameThePath) {
  Add("?Root", "", 0).LeftOffset = 1;
  Join(Cases, "", Cases, "", 1);
  EXPECT_EQ(Find("Amount"), "ambiguous: ?.[ Cases / Cases ].Amount");
  Info.Clear();
  Add("?Root", "", 0).LeftOffset = 1;
  Join(Cases, "", Events, "", 1);
  EXPECT_EQ(Find("Events.Cost"), "3 Events.Cost") << "the only child is known as ?, so the name goes down";
  EXPECT_EQ(Find("?.Events.Cost"), "3 Events.Cost");
  EXPECT_EQ(Find("Amount", 2), "2 Cases.Amount") << "a leaf start looks in its own table only";
  EXPECT_EQ(Find("Cost", 2), "none");
  EXPECT_EQ(Info.Entry(0).PathPrefix(), "");
  EXPECT_EQ(Info.Entry(3).PathPrefix(), "?.Events.");
  EXPECT_EQ(Info.Entry(1).GetTableName(), "?");
  EXPECT_EQ(Info.Entry(3).GetTableName(), "Events");
}

TEST_F(LookupPaths, HiddenAttributesAndUnknownTablesFindNothing) {
  Join(Cases, "", Events, "");
  Cases->AttributeAt(Cases->IndexOfAttributeName(afUser, "Amount"))->SetAvailability(aaHidden);
  EXPECT_EQ(Find("Amount"), "none");
  Info.Entry(2).TableName.UID = TUID::CreateUnique();
  EXPECT_EQ(Find("Cost"), "none");
  EXPECT_EQ(Info.Entry(2).GetTableName(), "");
  EXPECT_EQ(Find("Amount", 7), "none") << "a start outside the tree";
}

TEST_F(LookupPaths, AnEntryKnowsItsPlaceOnlyInItsContainer) {
  Join(Cases, "", Events, "");
  EXPECT_EQ(Info.Entry(2).Index(), 2);
  TTableLookupInfo copy;
  copy.Assign(Info);
  EXPECT_EQ(copy.Entry(2).Container, &copy);
  EXPECT_EQ(copy.Entry(2).Index(), 2);
  TTableLookupPathEntry loose = Info.Entry(1);
  EXPECT_THAT(lu_test::AssertionLine([&] { loose.Index(); }), HasSubstr("ret >= 0 && ret < Container.size()"));
}

// The array element a join table stores its paths in.
TBXMLNodePtr StoredArray() { return MakeBXMLNode("root")->AddChild("LookupInfo", lutArray); }

TEST_F(LookupPaths, StoredPathsComeBackWithEveryMember) {
  Join(Cases, "", Events, "E");
  Info.Entry(1).PathId = TUID(1, 2);
  Info.Entry(2).PathId = TUID(3, 4);
  Info.Entry(0).isUnion = true;
  Info.Entry(2).BreaksLinks = true;
  Info.Entry(2).DataTable.UID = TUID(9, 9);
  const TBXMLNodePtr node = StoredArray();
  Info.tofromXML(lu_test::CurrentLoadSave(lseSaveXML), node);
  ASSERT_EQ(node->FChildNodes.size(), 3u);
  std::vector<std::string> keys;
  for (const auto& child : node->FChildNodes[2]->FChildNodes) keys.push_back(child->FName);
  EXPECT_THAT(keys, testing::ElementsAre("PathId", "TableName", "TableAlias", "LeftOffset", "RightOffset",
                                         "ParentOffset", "TablePath", "isUnion", "BreaksLinks"));
  TTableLookupInfo loaded;
  loaded.DataSet = &DataSet;
  loaded.tofromXML(lu_test::CurrentLoadSave(lseLoadXML), node);
  ASSERT_EQ(loaded.size(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    const TTableLookupPathEntry& a = Info.Entry(i);
    const TTableLookupPathEntry& b = loaded.Entry(i);
    EXPECT_EQ(b.Container, &loaded);
    EXPECT_EQ(b.PathId, a.PathId) << i;
    EXPECT_EQ(b.TableName.UID, a.TableName.UID) << i;
    EXPECT_EQ(b.TableAlias, a.TableAlias) << i;
    EXPECT_EQ(std::tuple(b.LeftOffset, b.RightOffset, b.ParentOffset),
              std::tuple(a.LeftOffset, a.RightOffset, a.ParentOffset)) << i;
    EXPECT_EQ(b.PathLabel, a.PathLabel) << i;
    EXPECT_EQ(std::pair(b.isUnion, b.BreaksLinks), std::pair(a.isUnion, a.BreaksLinks)) << i;
    EXPECT_TRUE(b.DataTable.UID.empty()) << "the build-time table is not stored";
  }
}

// One good stored tree (a root join of two leaves) and one damaging change per row.
TEST_F(LookupPaths, DamagedStoredPathsAreRefused) {
  struct TDamage {
    const char* Name;
    int32_t Entry;
    const char* Key;
    const char* Value;  // null removes the key
    const char* Message;
  };
  const TDamage rows[] = {
      {"MissingOffset", 1, "ParentOffset", nullptr, "entry 1 has no parent before it"},
      {"OffsetNotANumber", 2, "ParentOffset", "x", "entry 2 has no parent before it"},
      {"OffsetBeyond32Bits", 0, "RightOffset", "4294967298", "entry 0 has a second child without a first"},
      {"RootWithParent", 0, "ParentOffset", "1", "entry 0 is the root but has a parent"},
      {"SecondRoot", 2, "ParentOffset", "0", "entry 2 has no parent before it"},
      {"ParentAfterEntry", 1, "ParentOffset", "1", "entry 1 has no parent before it"},
      {"ParentBeforeTheArray", 2, "ParentOffset", "-5", "entry 2 has no parent before it"},
      {"ChildOutside", 0, "RightOffset", "3", "entry 0 has a child outside the paths"},
      {"ChildBackwards", 2, "LeftOffset", "-2", "entry 2 has a child outside the paths"},
      {"ParentThatIsALeaf", 2, "ParentOffset", "-1", "entry 2 is not a child of its parent"},
      {"SecondChildOnly", 0, "LeftOffset", "0", "entry 0 has a second child without a first"},
      {"SameChildTwice", 0, "RightOffset", "1", "entry 0 has a second child without a first"},
      {"ChildOfTwoParents", 1, "LeftOffset", "1", "entry 1 is not the parent of its child"},
  };
  Join(Cases, "", Events, "");
  const TBXMLNodePtr good = StoredArray();
  Info.tofromXML(lu_test::CurrentLoadSave(lseSaveXML), good);
  for (const TDamage& row : rows) {
    const TBXMLNodePtr node = StoredArray();
    Info.tofromXML(lu_test::CurrentLoadSave(lseSaveXML), node);
    const TBXMLNodePtr item = node->FChildNodes[static_cast<size_t>(row.Entry)];
    const TBXMLNodePtr key = item->FindChild(row.Key);
    if (row.Value == nullptr) {
      item->RemoveChild(key);
    } else {
      key->FValue = row.Value;
    }
    TTableLookupInfo loaded;
    loaded.AddPathEntry();
    EXPECT_EQ(lu_test::ErrorText<DamagedLookupInfo>([&] { loaded.tofromXML(lu_test::CurrentLoadSave(lseLoadXML), node); }),
              std::string("The lookup paths of a join are damaged: ") + row.Message + ".")
        << row.Name;
    EXPECT_EQ(loaded.size(), 0) << row.Name;
  }
  TTableLookupInfo loaded;
  loaded.tofromXML(lu_test::CurrentLoadSave(lseLoadXML), good);
  EXPECT_EQ(loaded.size(), 3) << "the good tree loads";
}

// An offset key that is missing or no 32-bit integer loads as 1; the tree check still refuses a tree
// that this leaves broken.
TEST_F(LookupPaths, MissingOffsetsLoadAsOne) {
  struct TRow {
    const char* Name;
    std::vector<std::vector<std::pair<const char*, const char*>>> Entries;  // the offset keys of each entry
    std::string Refusal;  // empty when the tree loads
    std::vector<int32_t> RootOffsets;
  };
  const TRow rows[] = {
      {"RootWithoutLeftOffset",
       {{{"RightOffset", "0"}, {"ParentOffset", "0"}}, {{"LeftOffset", "0"}, {"RightOffset", "0"}, {"ParentOffset", "-1"}}},
       "",
       {1, 0, 0}},
      {"RootWithALeftOffsetThatIsNoNumber",
       {{{"LeftOffset", "one"}, {"RightOffset", "0"}, {"ParentOffset", "0"}},
        {{"LeftOffset", "0"}, {"RightOffset", "0"}, {"ParentOffset", "-1"}}},
       "",
       {1, 0, 0}},
      {"LeafWithoutKeys", {{}}, "entry 0 has a second child without a first", {}},
  };
  for (const TRow& row : rows) {
    const TBXMLNodePtr node = StoredArray();
    for (const auto& keys : row.Entries) {
      const TBXMLNodePtr item = node->AddChild("");
      for (const auto& [key, value] : keys) item->AddChild(key)->FValue = value;
    }
    TTableLookupInfo loaded;
    const std::string refusal = lu_test::ErrorText<DamagedLookupInfo>(
        [&] { loaded.tofromXML(lu_test::CurrentLoadSave(lseLoadXML), node); });
    if (!row.Refusal.empty()) {
      EXPECT_EQ(refusal, "The lookup paths of a join are damaged: " + row.Refusal + ".") << row.Name;
      continue;
    }
    EXPECT_EQ(refusal, "(no exception)") << row.Name;
    ASSERT_EQ(loaded.size(), 2) << row.Name;
    const TTableLookupPathEntry& root = loaded.Entry(0);
    EXPECT_EQ(std::vector<int32_t>({root.LeftOffset, root.RightOffset, root.ParentOffset}), row.RootOffsets)
        << row.Name;
  }
}

// Root: a union of two branches; the first a where-no-link join of Cases (aliased "c") and Events, the
// second Events alone.
TEST_F(LookupPaths, TreeQueriesFollowTheOffsets) {
  TTableLookupPathEntry& root = Add("?Root", "", 0);
  root.isUnion = true;
  root.LeftOffset = 1;
  root.RightOffset = 4;
  TTableLookupPathEntry& join = Add("?L", "j", -1);
  join.LeftOffset = 1;
  join.RightOffset = 2;
  AddLeaf(Cases, "c", "?L", -1);
  AddLeaf(Events, "", "?R", -2);
  AddLeaf(Events, "", "?R", -4);
  Info.Entry(2).BreaksLinks = true;
  Info.Entry(3).BreaksLinks = true;
  Info.Entry(3).PathId = TUID(5, 5);
  EXPECT_EQ(Info.Entry(2).TablePath(), "j.c.");
  EXPECT_EQ(Info.Entry(3).TablePath(), "j.");
  EXPECT_EQ(Info.Entry(0).TablePath(), "");
  std::vector<int32_t> leaves;
  for (const TTableLookupPathEntry* leaf : Info.Entry(0).Leaves()) leaves.push_back(leaf->Index());
  EXPECT_THAT(leaves, testing::ElementsAre(2, 3, 4));
  EXPECT_FALSE(Info.Entry(0).isUnionBranch()) << "a union is not its own branch";
  EXPECT_TRUE(Info.Entry(1).isUnionBranch());
  EXPECT_FALSE(Info.Entry(2).isUnionBranch());
  EXPECT_EQ(Info.Entry(1).UnionBranchNumber(), 1);
  EXPECT_EQ(Info.Entry(4).UnionBranchNumber(), 2);
  EXPECT_EQ(Info.Entry(3).UnionBranchIndex(), 1);
  EXPECT_EQ(Info.Entry(4).UnionBranchIndex(), 4);
  EXPECT_THAT(lu_test::AssertionLine([&] { Info.Entry(0).UnionBranchIndex(); }), HasSubstr("!isUnion"));
  EXPECT_THAT(lu_test::AssertionLine([&] { Info.Entry(2).UnionBranchNumber(); }), HasSubstr("isUnionBranch()"));
  EXPECT_TRUE(Info.Entry(2).BreaksLinksOnPath());
  EXPECT_FALSE(Info.Entry(1).BreaksLinksOnPath());
  EXPECT_FALSE(Info.Entry(4).BreaksLinksOnPath());
  EXPECT_EQ(Info.FindByPathId(TUID(5, 5)), &Info.Entry(3));
  EXPECT_EQ(Info.FindByPathId(TUID()), nullptr) << "even though entries hold the empty path";
}

TEST_F(LookupPaths, LookupNamesAreTheShortestThatFindTheSameAttribute) {
  // An unaliased root with one child above a join: the root's label ? goes first, then the table name
  // where the other side lacks the attribute.
  Add("?Root", "", 0).LeftOffset = 1;
  Join(Cases, "", Events, "", 1);
  auto attr = [](TTable* table, const std::string& name) {
    return table->AttributeAt(table->IndexOfAttributeName(afUser, name));
  };
  auto nameOf = [&](int32_t leaf, TTableItem* attribute, const TTableLookupPathEntry* start = nullptr) {
    return GetLookupName(DataSet.GetTables(), Info, start, Info.Entry(leaf), *attribute);
  };
  TTableItem* amount = attr(Cases, "Amount");
  EXPECT_EQ(nameOf(2, amount), "Amount");
  EXPECT_EQ(nameOf(2, attr(Cases, "Id")), "Cases.Id") << "Events has an Id too";
  EXPECT_EQ(nameOf(3, attr(Events, "Id")), "Events.Id");
  EXPECT_EQ(nameOf(3, attr(Events, "Cost"), &Info.Entry(1)), "Cost") << "relative to the join";
  amount->TempAttributeFor = taLookupAttribute;
  EXPECT_EQ(nameOf(2, amount), "?.Cases.Amount") << "other temporary uses keep the whole path";
  amount->TempAttributeFor = taNone;

  Info.Clear();
  Join(Cases, "", Cases, "C2");
  EXPECT_EQ(nameOf(1, amount), "Amount") << "the unaliased side answers a plain name";
  EXPECT_EQ(nameOf(2, amount), "C2.Amount");
  EXPECT_THAT(lu_test::AssertionLine([&] { nameOf(1, amount, &Info.Entry(2)); }), HasSubstr("false"))
      << "the start must lie above the leaf";
}

// The join of Cases (Color, Amount) and Events (Activity, Amount) with a join item for every attribute
// along its leaf, as the join table holds them.
class JoinLookupPaths : public lu_test::JoinFixture {
 protected:
  TAttributePlain* EventAmount = nullptr;
  TTableItemJoin* ColorItem = nullptr;
  TTableItemJoin* AmountItem = nullptr;
  TTableItemJoin* ActivityItem = nullptr;
  TTableItemJoin* EventAmountItem = nullptr;

  void SetUp() override {
    JoinFixture::SetUp();
    EventAmount = lu_test::AddPlainAttribute(Events, "Amount", adtInteger, {"1", "2", "3", "4", "5"});
    ColorItem = AddJoinItem(*Join, *Color, lu_test::PathCases);
    AmountItem = AddJoinItem(*Join, *Amount, lu_test::PathCases);
    ActivityItem = AddJoinItem(*Join, *Activity, lu_test::PathEvents);
    EventAmountItem = AddJoinItem(*Join, *EventAmount, lu_test::PathEvents);
  }
  // "<leaf index> <table>.<attribute>", "none", or the ambiguity message, with or without the join.
  std::string Find(const std::string& name, bool throughJoin) {
    try {
      int32_t leaf = -1;
      const TTableItem* found = FindLookupAttribute(throughJoin ? Join : nullptr, Join->SourceTables(),
                                                    Join->Lookup(), 0, name, leaf);
      if (found == nullptr) return "none";
      return std::to_string(leaf) + " " + found->Table()->Name() + "." + found->Name();
    } catch (const AmbiguityError& e) {
      return std::string("ambiguous: ") + e.what();
    }
  }
};

TEST_F(JoinLookupPaths, AJoinTableAnswersOnlyWhatItShows) {
  struct TRow {
    const char* Name;
    std::function<void()> Change;
    const char* Lookup;
    const char* ThroughJoin;
    const char* WithoutJoin;
  };
  const std::vector<TRow> rows = {
      {"OneSide", [] {}, "Color", "1 Cases.Color", "1 Cases.Color"},
      {"BothSides", [] {}, "Amount", "ambiguous: [ Cases / Events ].Amount", "ambiguous: [ Cases / Events ].Amount"},
      {"HiddenJoinItemLeavesTheOtherSide", [&] { EventAmountItem->FAvailability = aaHidden; }, "Amount",
       "1 Cases.Amount", "ambiguous: [ Cases / Events ].Amount"},
      {"HiddenJoinItemQualified", [&] { EventAmountItem->FAvailability = aaHidden; }, "Events.Amount", "none",
       "2 Events.Amount"},
      {"PrivateOriginal", [&] { Color->FAvailability = aaPrivate; }, "Color", "none", "1 Cases.Color"},
      {"HiddenOriginal", [&] { Color->FAvailability = aaHidden; }, "Color", "none", "none"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    for (TTableItem* item : {static_cast<TTableItem*>(Color), static_cast<TTableItem*>(EventAmount),
                             static_cast<TTableItem*>(EventAmountItem)})
      item->FAvailability = aaPublic;
    row.Change();
    EXPECT_EQ(Find(row.Lookup, true), row.ThroughJoin);
    EXPECT_EQ(Find(row.Lookup, false), row.WithoutJoin);
  }
}

TEST_F(JoinLookupPaths, APublicAttributeWithoutItsJoinItemIsABrokenInvariant) {
  Join->RemoveAttributeNoGhost(ActivityItem->UID());
  EXPECT_THAT(lu_test::AssertionReport([&] { Find("Activity", true); }),
              HasSubstr("Invalid cast: wrong type or null."));
  EXPECT_EQ(Find("Activity", false), "2 Events.Activity");
}

TEST_F(JoinLookupPaths, ListNamesAreShortenedOnlyToWhatTheJoinAnswers) {
  EXPECT_EQ(ColorItem->ListName(), "Color");
  EXPECT_EQ(AmountItem->ListName(), "Cases.Amount");
  EXPECT_EQ(EventAmountItem->ListName(), "Events.Amount");
  // An attribute of the join's own under the short name: the join answers that one, not the join item.
  lu_test::AddPlainAttribute(Join, "Color", adtString, {});
  EXPECT_EQ(ColorItem->ListName(), "Cases.Color");
  EXPECT_EQ(GetLookupName(Join->SourceTables(), Join->Lookup(), nullptr, Join->Lookup().Entry(1), *Color), "Color")
      << "the paths alone do not know the join's own attributes";
  EXPECT_EQ(GetLookupName(Join->SourceTables(), Join->Lookup(), &Join->Lookup().Entry(0), Join->Lookup().Entry(1),
                          *Color, Join),
            "Cases.Color")
      << "the root is the one start the join allows";
  EXPECT_THAT(lu_test::AssertionLine([&] {
                GetLookupName(Join->SourceTables(), Join->Lookup(), &Join->Lookup().Entry(1), Join->Lookup().Entry(1),
                              *Color, Join);
              }),
              HasSubstr("StartIndex == 0"));
}

}  // namespace
