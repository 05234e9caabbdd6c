#include "data/UTableJoin.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/data/JoinTesting.h"
#include "tableitems/UScopedTableItem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::PathCases;
using lu_test::PathEvents;
using lu_test::AssertionReport;
using testing::HasSubstr;

class JoinHashes : public lu_test::JoinFixture {
 protected:
  // An item of the join table with the kind and name; a union attribute when kind is attUnion.
  TTableItem* AddOwnItem(TTableJoin& join, const std::string& name, TAttrTypeID kind = attOther) {
    auto item = std::make_unique<lu_test::tables::TTestItem>(name);
    item->Typeid = kind;
    return join.AddAttribute(std::move(item), false, false);
  }
};

// The lookup by name: -1 for none, -2 for several, letter case ignored; hidden attributes and those of
// most temporary uses are never found.
TEST_F(JoinHashes, NameLookup) {
  TAttributePlain* lower = lu_test::AddPlainAttribute(Cases, "color", adtString, {"x", "y", "z"});
  TTableItemJoin* color = AddJoinItem(*Join, *Color, PathCases);
  TTableItemJoin* colorLower = AddJoinItem(*Join, *lower, PathCases);
  TTableItemJoin* activity = AddJoinItem(*Join, *Activity, PathEvents);
  TTableItem* own = AddOwnItem(*Join, "Derived");
  TTableItem* editing = AddOwnItem(*Join, "Editing");
  TTableItem* sorting = AddOwnItem(*Join, "Sorting");
  editing->TempAttributeFor = taForJoinEdit;
  sorting->TempAttributeFor = taSortAttrFor;
  const auto index = [&](const TTableItem* item) { return Join->IndexOfAttribute(item); };

  const struct {
    const char* Name;
    TAttributeFind Find;
    std::string Text;
    int32_t Expected;
  } rows[] = {
      {"two names differing in case", afPath, "Cases.COLOR", -2},
      {"the other spelling as well", afPath, "cases.color", -2},
      {"path name", afPath, "Events.Activity", index(activity)},
      {"no such name", afPath, "Cases.Nothing", -1},
      {"full name", afFull, "Joined.Events.Activity", index(activity)},
      {"full name in other case", afFull, "JOINED.events.activity", index(activity)},
      {"another table's name", afFull, "Cases.Events.Activity", -1},
      {"own attribute by user name", afUser, "derived", index(own)},
      {"user name along the paths", afUser, "Activity", index(activity)},
      {"user name with its table", afUser, "Events.Activity", index(activity)},
      {"user name of a missing attribute", afUser, "Nothing", -1},
      {"temporary use of join editing", afPath, "Editing", index(editing)},
      {"temporary use of join editing, user", afUser, "Editing", index(editing)},
      {"other temporary use", afPath, "Sorting", -1},
      {"other temporary use, user", afUser, "Sorting", -1},
  };
  for (const auto& row : rows) EXPECT_EQ(Join->IndexOfAttributeName(row.Find, row.Text), row.Expected) << row.Name;

  colorLower->FAvailability = aaHidden;
  EXPECT_EQ(Join->IndexOfAttributeName(afPath, "Cases.COLOR"), index(color));
  EXPECT_EQ(Join->FindAttribute(afPath, "cases.color", loSearchCurrentTableOnly), color);
}

// A name that two paths reach alike finds nothing; so does any name while the join initializes.
TEST_F(JoinHashes, AmbiguousAndRecursiveLookups) {
  TTableItemJoin* left = AddJoinItem(*Join, *Color, PathCases);
  TTableItemJoin* right = AddJoinItem(*Join, *Color, PathEvents);
  // Both leaves name Cases: "Color" is reached through either.
  Join->Lookup().Entry(2).TableName.UID = Cases->UID();
  EXPECT_EQ(Join->IndexOfAttributeName(afUser, "Color"), -1);
  Join->Lookup().Entry(1).TableAlias = "L";
  Join->Lookup().Entry(2).TableAlias = "R";
  EXPECT_EQ(Join->IndexOfAttributeName(afUser, "L.Color"), Join->IndexOfAttribute(left));
  EXPECT_EQ(Join->IndexOfAttributeName(afUser, "R.Color"), Join->IndexOfAttribute(right));

  Join->FInitializing = true;
  EXPECT_EQ(Join->IndexOfAttributeName(afPath, "L.Color"), -1);
  EXPECT_EQ(Join->IndexOfAttributeName(afUser, "L.Color"), -1);
  Join->FInitializing = false;
}

// On a union the user name of a union attribute is its stored name, with or without "?U."; the
// table's own attributes come first.
TEST_F(JoinHashes, UnionNames) {
  Join->Lookup().Entry(0).isUnion = true;
  TTableItem* merged = AddOwnItem(*Join, "Merged", attUnion);
  TTableItem* twin1 = AddOwnItem(*Join, "Twin", attUnion);
  TTableItem* twin2 = AddOwnItem(*Join, "twin", attUnion);
  TTableItem* own = AddOwnItem(*Join, "Own");
  const struct {
    const char* Name;
    std::string Text;
    int32_t Expected;
  } rows[] = {
      {"with the prefix", "?U.Merged", Join->IndexOfAttribute(merged)},
      {"stored name", "Merged", Join->IndexOfAttribute(merged)},
      {"stored name in other case", "MERGED", Join->IndexOfAttribute(merged)},
      {"lower-case u", "?u.Merged", -1},
      {"two of the name", "?U.twin", -2},
      {"own attribute", "own", Join->IndexOfAttribute(own)},
      {"no such name", "?U.None", -1},
  };
  for (const auto& row : rows) EXPECT_EQ(Join->IndexOfAttributeName(afUser, row.Text), row.Expected) << row.Name;
  twin1->FAvailability = aaHidden;
  EXPECT_EQ(Join->IndexOfAttributeName(afUser, "?U.Twin"), Join->IndexOfAttribute(twin2));
  Join->Lookup().Clear();
  EXPECT_EQ(Join->IndexOfAttributeName(afUser, "Merged"), -1);
}

// The input hash covers the output of every leaf's table and is empty while one of them initializes
// or is gone.
TEST_F(JoinHashes, InputHash) {
  const THash128 first = Join->CalcInputHash();
  EXPECT_FALSE(HashIsEmpty(first));
  EXPECT_EQ(Join->CalcInputHash(), first);

  Events->FInitializing = true;
  EXPECT_TRUE(HashIsEmpty(Join->CalcInputHash()));
  Events->FInitializing = false;

  Events->DeInitialize(doAttributes, "test");
  Events->Records = 6;
  EXPECT_NE(Join->CalcInputHash(), first);

  Join->Lookup().Entry(2).TableName.UID = TUID(0x99, 9);
  EXPECT_TRUE(HashIsEmpty(Join->CalcInputHash()));
}

// Equal counts and maps hash equally; any change of an element, the order or the count shows.
TEST_F(JoinHashes, OutputHashFollowsTheMaps) {
  TTableJoin* twin = AddJoin("Twin", TUID(0x61, 6), Cases->UID(), Events->UID());
  const auto hashWith = [&](TTableJoin& join, std::vector<int32_t> cases, std::vector<int32_t> events) {
    // The maps stand in for a calculation's: the join's own computes no records.
    join.DeInitialize(doAttributes, "test");
    join.Initialize();
    join.FPathOriginals.clear();
    SetMap(join, PathCases, Cases, std::move(cases));
    SetMap(join, PathEvents, Events, std::move(events));
    return join.CalcOutputHash();
  };
  const THash128 base = hashWith(*Join, {0, 1, -1}, {4, 3, 2});
  EXPECT_EQ(hashWith(*twin, {0, 1, -1}, {4, 3, 2}), base);
  EXPECT_EQ(Join->CalcOutputHash(), base);
  EXPECT_NE(hashWith(*twin, {1, 0, -1}, {4, 3, 2}), base);
  EXPECT_NE(hashWith(*twin, {0, 1, -2}, {4, 3, 2}), base);
  EXPECT_NE(hashWith(*twin, {0, 1, -1}, {4, 2, 3}), base);
  EXPECT_NE(hashWith(*twin, {0, 1, -1, 2}, {4, 3, 2, 1}), base);
  // The maps' order is part of the result.
  std::swap(twin->FPathOriginals[0], twin->FPathOriginals[1]);
  EXPECT_NE(twin->CalcOutputHash(), hashWith(*Join, {0, 1, -1, 2}, {4, 3, 2, 1}));

  Join->DeInitialize(doAttributes, "test");
  EXPECT_THAT(AssertionReport([&] { Join->CalcOutputHash(); }), HasSubstr("Initialized()"));
}

// Removing every attribute also forgets the maps and the paths; the stamp is the first map's table's.
TEST_F(JoinHashes, RemoveAllAttributesAndCreationStamp) {
  EXPECT_EQ(Join->CreationStamp(), TDateTime(0));
  Cases->SetCreationStamp(TDateTime(45000.5));
  SetMap(*Join, PathCases, nullptr, {0});
  EXPECT_EQ(Join->CreationStamp(), TDateTime(0));
  Join->FPathOriginals.clear();
  SetMap(*Join, PathCases, Cases, {0});
  EXPECT_EQ(Join->CreationStamp(), TDateTime(45000.5));

  AddJoinItem(*Join, *Color, PathCases);
  Join->RemoveAllAttributes();
  EXPECT_EQ(Join->AttributeCount(), 0);
  EXPECT_TRUE(Join->FPathOriginals.empty());
  EXPECT_EQ(Join->Lookup().size(), 0);
  EXPECT_EQ(Join->CreationStamp(), TDateTime(0));
}

// A viewer's attribute of a source table is represented by the join item with the shortest path
// description; hidden join items and attributes the source does not offer are left out.
TEST_F(JoinHashes, ViewerMapPrefersTheShortestPath) {
  Cases->FViewerAttributesList = {{Color->UID(), "Color"}, {Amount->UID(), "Amount"}};
  Join->Lookup().Entry(1).TableAlias = "LongerAlias";
  Join->Lookup().Entry(2).TableName.UID = Cases->UID();
  Join->Lookup().Entry(2).TableAlias = "C";
  TTableItemJoin* longColor = AddJoinItem(*Join, *Color, PathCases);
  TTableItemJoin* shortColor = AddJoinItem(*Join, *Color, PathEvents);
  TTableItemJoin* amount = AddJoinItem(*Join, *Amount, PathCases);
  TTableItemJoin* hiddenAmount = AddJoinItem(*Join, *Amount, PathEvents);
  hiddenAmount->FAvailability = aaHidden;
  Join->FViewerAttributesList = {{longColor->UID(), ""}};

  const auto map = Join->ViewerAttributeMap(0);
  ASSERT_TRUE(map.contains(Color->UID()));
  EXPECT_EQ(map.at(Color->UID()).first, Color);
  EXPECT_EQ(map.at(Color->UID()).second, shortColor);
  ASSERT_TRUE(map.contains(Amount->UID()));
  EXPECT_EQ(map.at(Amount->UID()).second, amount);
  // The join's own viewer list stands as it is.
  ASSERT_TRUE(map.contains(longColor->UID()));
  EXPECT_EQ(map.at(longColor->UID()).second, longColor);
  EXPECT_EQ(map.size(), 3u);

  Cases->FViewerAttributesList.clear();
  EXPECT_EQ(Join->ViewerAttributeMap(0).size(), 1u);
}

// Groups: the join's own first, then those of the leaves' tables in lookup order, nested joins
// included; joins that reach each other end the search.
TEST_F(JoinHashes, AttributeGroupsOfTheSourceTables) {
  const auto addGroup = [](TTable& table, const TUID& uid, const std::string& name) {
    auto group = std::make_unique<TAttributeGroup>();
    group->FUID = uid;
    group->Name = name;
    TAttributeGroup* kept = group.get();
    table.FAttributeGroups.Add(std::move(group));
    return kept;
  };
  const TUID shared(0x70, 1), eventsOnly(0x70, 2), nestedOnly(0x70, 3), none(0x70, 4);
  TAttributeGroup* own = addGroup(*Join, shared, "own");
  addGroup(*Cases, shared, "cases");
  TAttributeGroup* events = addGroup(*Events, eventsOnly, "events");
  EXPECT_EQ(Join->GetAttributeGroup(shared), own);
  EXPECT_EQ(Join->GetAttributeGroup(eventsOnly), events);
  EXPECT_EQ(Join->GetAttributeGroup(none), nullptr);

  // An outer join over Joined finds what Joined's sources hold; Joined using the outer join back
  // makes a cycle that the search leaves.
  TTableJoin* outer = AddJoin("Outer", TUID(0x62, 6), Join->UID(), Cases->UID());
  TTable* deep = AddTestTable("Deep", TUID(0x30, 3), 1);
  TAttributeGroup* nested = addGroup(*deep, nestedOnly, "deep");
  Join->Lookup().Entry(2).TableName.UID = outer->UID();
  EXPECT_EQ(outer->GetAttributeGroup(eventsOnly), nullptr);
  EXPECT_EQ(outer->GetAttributeGroup(nestedOnly), nullptr);
  Join->Lookup().Entry(1).TableName.UID = deep->UID();
  EXPECT_EQ(outer->GetAttributeGroup(nestedOnly), nested);
  EXPECT_EQ(outer->GetAttributeGroup(none), nullptr);
  // Through the base class as well.
  EXPECT_EQ(static_cast<TTable*>(outer)->GetAttributeGroup(nestedOnly), nested);
}

// A helper attribute lives in its table for the guard's lifetime only.
TEST_F(JoinHashes, HelperAttributes) {
  std::vector<TUID> reported;
  const TDependencyCallback callback([&](TUID uid) { reported.push_back(uid); });
  TUID uid;
  {
    const std::unique_ptr<ScopedTableItem> helper =
        TTableJoin::CreateHelperAttribute(*Cases, "Filter attribute for join", taJoinFilter, callback);
    TTableItem* item = helper->get();
    uid = item->UID();
    EXPECT_FALSE(uid.empty());
    EXPECT_EQ(item->Table(), Cases);
    // Names are identifiers; the display name keeps the text.
    EXPECT_EQ(item->Name(), "Filter_attribute_for_join");
    EXPECT_EQ(item->DisplayName(), "Filter attribute for join");
    EXPECT_EQ(item->Availability(), aaPrivate);
    EXPECT_EQ(item->TempAttributeFor, taJoinFilter);
    EXPECT_EQ(Cases->FindAttributeByUID(uid, loSearchCurrentTableOnly), item);
  }
  EXPECT_EQ(Cases->FindAttributeByUID(uid, loSearchCurrentTableOnly), nullptr);
  EXPECT_EQ(reported, std::vector<TUID>{uid});
  const std::unique_ptr<ScopedTableItem> other =
      TTableJoin::CreateHelperAttribute(*Cases, "Sort attribute for join", taSortAttrFor, callback);
  EXPECT_NE(other->get()->UID(), uid);
}

}  // namespace
