/*
 * Checks how a plain or qualified attribute name is resolved over a tree of table entries: which
 * leaf answers, when two leaves clash, and how an entry names its place. The fixture makes two
 * small tables, the join helper appends entries to the shared lookup info, and the find helper
 * turns a hit, a miss or an ambiguity into one text to compare. The entries refer to each other by
 * relative offsets, so they must be added in the order those offsets assume.
 */
#include "attributes/UTableLookupInfo.h"

#include "AttributeTesting.h"
#include "ErrorText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::HasSubstr;

// Two tables, Cases (Id, Amount) and Events (Id, Cost), and a lookup tree over them built as the join
// nodes build it.
class LookupPaths : public attribute_test::AttributeFixture {
 protected:
  TTable* Cases = nullptr;
  TTable* Events = nullptr;
  TTableLookupInfo Info;

  void SetUp() override {
    AttributeFixture::SetUp();
    Cases = AddTestTable("Cases", TUID::CreateUnique(), 2);
    attribute_test::AddPlainAttribute(Cases, "Id", adtInteger, {"1", "2"});
    attribute_test::AddPlainAttribute(Cases, "Amount", adtDouble, {"5", "6"});
    Events = AddTestTable("Events", TUID::CreateUnique(), 2);
    attribute_test::AddPlainAttribute(Events, "Id", adtInteger, {"1", "2"});
    attribute_test::AddPlainAttribute(Events, "Cost", adtDouble, {"7", "8"});
    // Leaves hold only a table's UID, so names resolve through this data set. It is set once, and
    // the tests count on Clear leaving it in place.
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
    // Offsets count from the entry that holds them. With at = 1 the join is entry 1, its parent is
    // 1 - 1 = 0 and its leaves are 1 + 1 = 2 and 1 + 2 = 3. The argument at does not place the
    // join; exactly that many entries must already exist.
    TTableLookupPathEntry& join = Add(at == 0 ? "?Root" : "?", "", at == 0 ? 0 : -1);
    join.LeftOffset = 1;
    join.RightOffset = 2;
    AddLeaf(left, leftAlias, "?L", -1);
    AddLeaf(right, rightAlias, "?R", -2);
  }
  // "<leaf index> <table>.<attribute>", "none", or the ambiguity message.
  std::string Find(const std::string& name, int32_t from = 0) const {
    try {
      // Starts at -2, which is neither a leaf index nor the -1 of a miss, so a failed lookup that
      // leaves the path untouched shows up as "none with a path".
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
  // A plain name goes to the one side without an alias; with none or both aliased, an attribute
  // found on both sides is ambiguous. Aliases match in any letter case, and the message shows a
  // side's alias or, lacking one, its table name.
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
  // This root has a left child only, giving root 0, join 1 and leaves 2 and 3.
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
  // The tree is already built here, so availability has to be read at each lookup.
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
  // A plain copy lies outside the container's entries, so the index it works out fails the range
  // assertion. Assign above avoids this by pointing the copied entries at their new container.
  TTableLookupPathEntry loose = Info.Entry(1);
  EXPECT_THAT(lu_test::AssertionLine([&] { loose.Index(); }), HasSubstr("ret >= 0 && ret < Container.size()"));
}

}  // namespace
