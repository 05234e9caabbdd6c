#include "data/UAttributeUnion.h"

#include "data/UTableJoin.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/data/JoinTesting.h"
#include "fixtures/kiv/KivTableTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "merge/UThreewayMerge.h"
#include "model/UApplicationIssue.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::AssertionReport;
using lu_test::ErrorText;
using lu_test::CurrentLoadSave;
using lu_test::VersionLoadSave;
using testing::ElementsAre;
using testing::HasSubstr;

// Union tables computed from their join text over plain tables: "Three" (3 records), "Two" (2) and
// "One" (1), each with the attributes a test gives it.
class UnionAttributes : public lu_test::KivTableFixture {
 protected:
  TTable* Three = nullptr;
  TTable* Two = nullptr;
  TTable* One = nullptr;

  void SetUp() override {
    KivTableFixture::SetUp();
    App.DeveloperSession = true;
    Three = AddTestTable("Three", TUID(0x30, 3), 3);
    Two = AddTestTable("Two", TUID(0x20, 2), 2);
    One = AddTestTable("One", TUID(0x10, 1), 1);
  }

  TTableJoin* MakeUnion(const std::string& text, const std::string& name = "United") {
    TTableJoin* join = lu_test::AddCompiledJoin(DataSet, text, name);
    EXPECT_TRUE(join->isUnion());
    return join;
  }
  static TUID PathOf(const TTableJoin& join, const TTable* table) {
    for (const TTableLookupPathEntry& entry : join.Lookup().Entries) {
      if (entry.LeftOffset == 0 && entry.TableName.UID == table->UID()) return entry.PathId;
    }
    return {};
  }
  // The union of the originals, one per branch in branch order, made as the join table makes them.
  static TAttributeUnion* Unite(TTableJoin& join, const std::vector<TTableItem*>& originals) {
    TAttributeUnion* made = nullptr;
    for (TTableItem* original : originals) {
      TAttributeUnion* got = join.UpdateUnionAttribute(original, PathOf(join, original->Table()),
                                                       TTableJoin::aaAddNewFromBaseNoPropagate, {});
      EXPECT_TRUE(made == nullptr || got == made) << original->Name();
      made = got;
    }
    return made;
  }
  static std::vector<std::string> Texts(TTableItem& item) {
    std::vector<std::string> texts;
    for (int32_t r = 0; r < item.Table()->DataCount(); ++r) texts.push_back(item.ValueStringOfRecord(r));
    return texts;
  }
  void Compute(TAttributeUnion& item) {
    lu_test::CapturedStderr([&] { item.EnsureInitialized(); });
  }
};

// The common type settles pairwise in branch order; every value reaches its record, the dates among
// date-times at midnight; a text that two branches share is one unique value.
TEST_F(UnionAttributes, TypesSettleOverTwoAndThreeTables) {
  struct TColumn {
    TAttributeDataType Type;
    std::vector<std::string> Values;
  };
  const struct {
    const char* Name;
    std::vector<TColumn> Columns;
    TAttributeDataType Expected;
    std::vector<std::string> Texts;
  } rows[] = {
      {"integer and double",
       {{adtInteger, {"1", "2", "3"}}, {adtDouble, {"2.5", "-1.25"}}},
       adtDouble,
       {"1", "2", "3", "2.5", "-1.25"}},
      {"date and date-time",
       {{adtDate, {"2024-01-05", "2024-02-29", "2023-12-31"}},
        {adtDateTime, {"2024-01-05 13:45:10", "2024-03-01 00:00:00"}}},
       adtDateTime,
       {"2024-01-05 00:00:00", "2024-02-29 00:00:00", "2023-12-31 00:00:00", "2024-01-05 13:45:10",
        "2024-03-01 00:00:00"}},
      {"integer and text", {{adtInteger, {"1", "2", "3"}}, {adtString, {"x", "1"}}}, adtString, {"1", "2", "3", "x", "1"}},
      {"the same type", {{adtInteger, {"7", "8", "9"}}, {adtInteger, {"9", "10"}}}, adtInteger, {"7", "8", "9", "9", "10"}},
      {"three integers and a double last",
       {{adtInteger, {"1", "2", "3"}}, {adtInteger, {"4", "5"}}, {adtDouble, {"0.5"}}},
       adtDouble,
       {"1", "2", "3", "4", "5", "0.5"}},
      {"integer, double, then date: text",
       {{adtInteger, {"1", "2", "3"}}, {adtDouble, {"1.5", "2"}}, {adtDate, {"2024-01-05"}}},
       adtString,
       {"1", "2", "3", "1.5", "2", "2024-1-5"}},
      {"two dates and a date-time",
       {{adtDate, {"2024-01-05", "", "2024-01-07"}},
        {adtDate, {"2024-01-05", "2024-01-06"}},
        {adtDateTime, {"2024-01-06 06:00"}}},
       adtDateTime,
       {"2024-01-05 00:00:00", "", "2024-01-07 00:00:00", "2024-01-05 00:00:00", "2024-01-06 00:00:00",
        "2024-01-06 06:00:00"}},
  };
  int32_t number = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    const std::string name = "V" + std::to_string(++number);
    std::vector<TTableItem*> originals;
    TTable* tables[] = {Three, Two, One};
    for (size_t i = 0; i < row.Columns.size(); ++i)
      originals.push_back(lu_test::AddPlainAttribute(tables[i], name, row.Columns[i].Type, row.Columns[i].Values));
    TTableJoin* join = MakeUnion(row.Columns.size() == 3 ? "Three union Two union One" : "Three union Two",
                                 "United" + std::to_string(number));
    TAttributeUnion* united = Unite(*join, originals);
    ASSERT_NE(united, nullptr);
    EXPECT_EQ(united->Name(), "?U." + name);
    EXPECT_EQ(united->OriginalCount(), static_cast<int32_t>(row.Columns.size()));
    Compute(*united);
    EXPECT_TRUE(united->Initialized());
    EXPECT_EQ(united->FUnconvertedCount, 0) << united->GetErrorText();
    EXPECT_EQ(united->DataType(), row.Expected);
    // Compared as the values of an attribute of the expected type read the expected texts.
    auto expected = std::make_unique<TAttributePlain>(nullptr, "E" + name, row.Expected, row.Texts);
    TTableItem* reference = join->AddAttribute(std::move(expected), false, false);
    EXPECT_EQ(Texts(*united), Texts(*reference));
  }
}

// A branch record with a special value keeps it; the same text in two branches is one value.
TEST_F(UnionAttributes, SpecialValuesAndSharedTexts) {
  TTableItem* left = lu_test::AddPlainAttribute(Three, "Kind", adtString, {"a", "", "b"});
  TTableItem* right = lu_test::AddPlainAttribute(Two, "Kind", adtString, {"b", "a"});
  TTableJoin* join = MakeUnion("Three union Two");
  TAttributeUnion* united = Unite(*join, {left, right});
  Compute(*united);
  EXPECT_EQ(united->UniqueValueCount(), 2);
  EXPECT_EQ(united->ValueIndexOfRecord(1), EmptyValueIndex);
  EXPECT_EQ(united->ValueIndexOfRecord(0), united->ValueIndexOfRecord(4));
  EXPECT_EQ(united->ValueIndexOfRecord(2), united->ValueIndexOfRecord(3));
  EXPECT_EQ(Texts(*united), (std::vector<std::string>{"a", "", "b", "b", "a"}));
  // A data file names columns after their data-source columns only for data-source attributes.
  EXPECT_TRUE(united->IsExportedColumn(false, 0));
  EXPECT_FALSE(united->IsExportedColumn(false, 1));
}

// A record of a branch that has no original keeps the empty value.
TEST_F(UnionAttributes, ARecordNoBranchClaimsIsEmpty) {
  TTableItem* left = lu_test::AddPlainAttribute(Three, "Only", adtInteger, {"1", "2", "3"});
  TTableJoin* join = MakeUnion("Three union Two");
  TAttributeUnion* united = Unite(*join, {left});
  Compute(*united);
  EXPECT_THAT(united->UniqueValueOfDataRecords(), ElementsAre(0, 1, 2, EmptyValueIndex, EmptyValueIndex));
}

// A value that does not read back in the common type shows as an error at its records; the other values
// stand, and nothing is logged.
TEST_F(UnionAttributes, ValuesThatDoNotReadBackShowAsErrors) {
  TTableItem* left = lu_test::AddPlainAttribute(Three, "Amount", adtDouble, {"1.5", "NaN", "2"});
  TTableItem* right = lu_test::AddPlainAttribute(Two, "Amount", adtInteger, {"3", "4"});
  TTableJoin* join = MakeUnion("Three union Two");
  TAttributeUnion* united = Unite(*join, {left, right});
  const std::string log = lu_test::CapturedStderr([&] { united->EnsureInitialized(); });
  ASSERT_TRUE(united->Initialized());
  EXPECT_EQ(united->DataType(), adtDouble);
  EXPECT_EQ(united->FUnconvertedCount, 1);
  EXPECT_THAT(united->FUnconvertedSamples, ElementsAre(left->ValueStringOfRecord(1)));
  EXPECT_EQ(united->ValueIndexOfRecord(1), ErrorValueIndex);
  EXPECT_EQ(united->ValueStringOfRecord(0), "1.5");
  EXPECT_EQ(united->ValueStringOfRecord(4), "4");
  EXPECT_EQ(united->GetErrorText(), "Error");
  EXPECT_THAT(log, testing::Not(HasSubstr("Warning: United.?U.Amount")));
  EXPECT_TRUE(united->IsValid()) << "the other values stand";
}

// In a developer session a failed union table stays initialized with its errors: the union is not
// computed over it.
TEST_F(UnionAttributes, AUnionOverAFailedUnionTableFails) {
  TTableItem* left = lu_test::AddPlainAttribute(Three, "Color", adtString, {"a", "b", "c"});
  TTableJoin* join = MakeUnion("Three union Two");
  TAttributeUnion* united = Unite(*join, {left});
  join->Initialize();
  join->FInitMessages.insert("Unknown table.");
  Compute(*united);
  EXPECT_THAT(united->ErrorText(), ElementsAre(HasSubstr("error in join expression")));
  for (int32_t r = 0; r < join->DataCount(); ++r) EXPECT_EQ(united->ValueIndexOfRecord(r), ErrorValueIndex) << r;
  EXPECT_FALSE(united->IsValid());
}

// A union needs originals and a union table.
TEST_F(UnionAttributes, InitializationFailures) {
  TTableJoin* join = MakeUnion("Three union Two");
  auto* empty = static_cast<TAttributeUnion*>(join->AddAttribute(std::make_unique<TAttributeUnion>(join), false, false));
  empty->SetName("Nothing");
  Compute(*empty);
  EXPECT_THAT(empty->ErrorText(), ElementsAre(HasSubstr("No original attribute")));
  EXPECT_FALSE(empty->IsValid());

  auto* blank = static_cast<TAttributeUnion*>(join->AddAttribute(std::make_unique<TAttributeUnion>(join), false, false));
  blank->SetName("Blank");
  blank->AddBranch(TUID(), PathOf(*join, Three));
  Compute(*blank);
  EXPECT_THAT(blank->ErrorText(), ElementsAre(HasSubstr("Original attribute not set.")));
}

// Names: "?U." and the stored name; the short name and path description split at the last dot; a
// hidden union lists as hidden, one its table finds by its plain name lists under it.
TEST_F(UnionAttributes, NamesAndListNames) {
  TTableItem* left = lu_test::AddPlainAttribute(Three, "Color", adtString, {"a", "b", "c"});
  TTableJoin* join = MakeUnion("Three union Two");
  TAttributeUnion* united = Unite(*join, {left});
  EXPECT_EQ(united->UnionName(), "Color");
  EXPECT_EQ(united->ListName(), "Color");
  united->SetName("Cases.Detail.Color");
  EXPECT_EQ(united->Name(), "?U.Cases.Detail.Color");
  EXPECT_EQ(united->ShortName(), "Color");
  EXPECT_EQ(united->JoinPathDescription(), "Cases.Detail.");
  EXPECT_EQ(united->PathPrefix(), "?U.Cases.Detail.");
  EXPECT_EQ(united->QualifiedShortName(), "Cases.Detail.Color");
  united->FAvailability = aaHidden;
  EXPECT_EQ(united->ListName(), "HIDDEN:?U.Cases.Detail.Color");
}

// The display name follows the first original until one is set; an empty text makes it follow again.
TEST_F(UnionAttributes, DisplayNameFollowsTheFirstOriginal) {
  TTableItem* left = lu_test::AddPlainAttribute(Three, "Color", adtString, {"a", "b", "c"});
  TTableItem* right = lu_test::AddPlainAttribute(Two, "Color", adtString, {"d", "e"});
  left->FDisplayName = "Colour";
  TTableJoin* join = MakeUnion("Three union Two");
  TAttributeUnion* united = Unite(*join, {left, right});
  EXPECT_EQ(united->DisplayName(), "Colour");
  united->SetDisplayName("Shade");
  EXPECT_EQ(united->DisplayName(), "Shade");
  united->SetDisplayName("");
  EXPECT_EQ(united->DisplayName(), "Colour");

  TAttributeUnion bare(join);
  EXPECT_THAT(AssertionReport([&] { bare.DisplayName(); }), HasSubstr("OriginalCount() > 0"));
}

// Splitting off and removing originals.
TEST_F(UnionAttributes, SplitOffAndRemovedOriginals) {
  TTableItem* left = lu_test::AddPlainAttribute(Three, "Color", adtString, {"a", "b", "c"});
  TTableItem* right = lu_test::AddPlainAttribute(Two, "Color", adtString, {"d", "e"});
  TTableJoin* join = MakeUnion("Three union Two");
  TAttributeUnion* united = Unite(*join, {left, right});
  const int32_t before = join->AttributeCount();
  EXPECT_EQ(united->SplitOffAttribute(TUID(0x99, 9)), nullptr);
  EXPECT_EQ(join->AttributeCount(), before);
  EXPECT_EQ(united->OriginalCount(), 2);

  Compute(*united);
  TAttributeUnion* split = united->SplitOffAttribute(right->UID());
  ASSERT_NE(split, nullptr);
  EXPECT_FALSE(united->Initialized());
  EXPECT_EQ(united->OriginalCount(), 1);
  EXPECT_EQ(united->FOriginalAttributes[0].Attribute.UID, left->UID());
  ASSERT_EQ(split->OriginalCount(), 1);
  EXPECT_EQ(split->FOriginalAttributes[0].Attribute.UID, right->UID());
  EXPECT_EQ(split->FOriginalAttributes[0].Path.UID, PathOf(*join, Two));
  EXPECT_EQ(split->Table(), join);
  EXPECT_EQ(split->Name(), "?U.Color2");

  EXPECT_TRUE(split->OnItemRemoved(right->UID())) << "the only original";
  EXPECT_EQ(split->OriginalCount(), 0);
  TAttributeUnion* both = Unite(*MakeUnion("Three union Two", "Again"), {left, right});
  EXPECT_FALSE(both->OnItemRemoved(left->UID()));
  ASSERT_EQ(both->OriginalCount(), 1);
  EXPECT_EQ(both->FOriginalAttributes[0].Attribute.UID, right->UID());
}

// A branch by index is the item of its original's UID: none for a UID no item has, the broken-reference
// ghost for a broken reference.
TEST_F(UnionAttributes, BranchesByIndex) {
  TTableItem* left = lu_test::AddPlainAttribute(Three, "Color", adtString, {"a", "b", "c"});
  TTableItem* right = lu_test::AddPlainAttribute(Two, "Color", adtString, {"d", "e"});
  TAttributeUnion* united = Unite(*MakeUnion("Three union Two"), {left, right});
  ASSERT_EQ(united->OriginalCount(), 2);
  EXPECT_EQ(united->GetOriginalAttribute(0), left);
  EXPECT_EQ(united->GetOriginalAttribute(1), right);
  united->FOriginalAttributes[1].Attribute.UID = TUID(0x99, 9);
  EXPECT_EQ(united->GetOriginalAttribute(1), nullptr);
  united->FOriginalAttributes[1].Attribute.UID = TUID::BrokenReference();
  TTableItem* broken = united->GetOriginalAttribute(1);
  ASSERT_NE(broken, nullptr);
  EXPECT_EQ(broken->UID(), TUID::BrokenReference());
  EXPECT_EQ(broken->TypeName(), "AttributeGhost");
}

// Resolving: the union itself, the first original by request, and the item all originals agree on.
TEST_F(UnionAttributes, ResolvingAndMatching) {
  TTableItem* left = lu_test::AddPlainAttribute(Three, "Color", adtString, {"a", "b", "c"});
  TTableItem* right = lu_test::AddPlainAttribute(Two, "Color", adtString, {"d", "e"});
  TTableJoin* join = MakeUnion("Three union Two");
  TAttributeUnion* united = Unite(*join, {left, right});
  EXPECT_EQ(united->ResolveForTable(0, join), united);
  EXPECT_EQ(united->ResolveForTable(0, nullptr), united);
  EXPECT_EQ(united->ResolveForTable(boResolveUnionByFirstOriginal, nullptr), left);
  EXPECT_EQ(united->ResolveForTable(boResolveUnionAttributes, nullptr), united) << "the originals differ";
  EXPECT_EQ(united->MatchItemInTable(united, 0), united);
  Compute(*united);
  EXPECT_EQ(united->MatchItemInTable(left, 0), nullptr) << "no one item stands behind the union";
  EXPECT_EQ(united->TmpAttrType(), 0);
  EXPECT_EQ(united->Category(), catBasic);
  EXPECT_TRUE(united->IsValid());
}

// The stored form: the data-source keys and "OriginalAttributes"; old files with bare path UIDs read
// the same entries; the JSON saves add the originals' types.
TEST_F(UnionAttributes, StoredForm) {
  TTableItem* left = lu_test::AddPlainAttribute(Three, "When", adtDateTime, {"2024-01-05 10:00", "", ""});
  TTableItem* right = lu_test::AddPlainAttribute(Two, "When", adtDate, {"2024-01-05", ""});
  TTableJoin* join = MakeUnion("Three union Two");
  TAttributeUnion* united = Unite(*join, {left, right});
  const TBXMLNodePtr stored = MakeBXMLNode("Item");
  united->tofromXML(CurrentLoadSave(lseSaveXML), stored);
  ASSERT_NE(stored->FindChild("OriginalAttributes"), nullptr);
  EXPECT_EQ(stored->FindChild("OriginalAttributesJSON"), nullptr);

  TAttributeUnion read(join);
  read.tofromXML(CurrentLoadSave(lseLoadXML), stored);
  ASSERT_EQ(read.OriginalCount(), 2);
  EXPECT_EQ(read.FOriginalAttributes[0].Attribute.UID, left->UID());
  EXPECT_EQ(read.FOriginalAttributes[1].Path.UID, PathOf(*join, Two));
  EXPECT_EQ(read.FInputDataType, idtString);
  EXPECT_FALSE(read.FTrimInput);
  const TBXMLNodePtr again = MakeBXMLNode("Item");
  read.tofromXML(CurrentLoadSave(lseSaveXML), again);
  EXPECT_EQ(again->WriteJSONText(), stored->WriteJSONText());

  // Before major 90 the path was the bare UID text.
  const TBXMLNodePtr old = MakeBXMLNode("Item");
  united->tofromXML(CurrentLoadSave(lseSaveXML), old);
  for (const TBXMLNodePtr& entry : ChildNodesOf(old->FindChild("OriginalAttributes"))) {
    const TBXMLNodePtr path = entry->FindChild("Path");
    const std::string uid = path->FindChild("UID")->Value();
    path->FChildNodes.clear();
    path->SetValue(uid);
  }
  TAttributeUnion oldRead(join);
  oldRead.tofromXML(VersionLoadSave(lseLoadXML, MajorOriginalPathReference - 1, CurrentMinorFormatVersion), old);
  ASSERT_EQ(oldRead.OriginalCount(), 2);
  EXPECT_EQ(oldRead.FOriginalAttributes[0].Path.UID, PathOf(*join, Three));
  EXPECT_EQ(oldRead.FOriginalAttributes[1].Path.UID, PathOf(*join, Two));

  const TBXMLNodePtr json = MakeBXMLNode("Item");
  united->tofromXML(CurrentLoadSave(lseSaveJson), json);
  ASSERT_NE(json->FindChild("OriginalAttributesJSON"), nullptr);
  const std::string types = json->FindChild("OriginalAttributesJSON")->Value();
  EXPECT_THAT(types, HasSubstr("\"" + left->UID().ToString() + "\":\"Date + Time\""));
  EXPECT_THAT(types, HasSubstr("\"" + right->UID().ToString() + "\":\"Date\""));
}

// The union table finds and makes its union attributes: a second branch joins the union of its name
// and de-initializes it; a hidden union of the name, or one that has the path already, gives a new
// one under the first free name; private and non-basic originals get none.
TEST_F(UnionAttributes, FindingAndMakingUnionAttributes) {
  TTableItem* left = lu_test::AddPlainAttribute(Three, "X", adtString, {"a", "b", "c"});
  TTableItem* right = lu_test::AddPlainAttribute(Two, "X", adtString, {"d", "e"});
  TTableJoin* join = MakeUnion("Three union Two");
  const TUID leftPath = PathOf(*join, Three), rightPath = PathOf(*join, Two);
  EXPECT_EQ(join->UpdateUnionAttribute(left, leftPath, TTableJoin::aaGetExisting, {}), nullptr);
  EXPECT_EQ(join->AttributeCount(), 0);

  const TUID given(0x77, 7);
  TAttributeUnion* first = join->UpdateUnionAttribute(left, leftPath, TTableJoin::aaAddNewFromBaseNoPropagate, given);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->UID(), given);
  EXPECT_EQ(first->Name(), "?U.X");
  EXPECT_EQ(first->FDisplayName, "");
  EXPECT_EQ(join->UpdateUnionAttribute(left, leftPath, TTableJoin::aaGetExisting, {}), first);
  EXPECT_EQ(join->GetExistingUnionAttribute(left->UID(), leftPath), join->IndexOfAttribute(first));
  EXPECT_EQ(join->GetExistingUnionAttribute(left->UID(), rightPath), -1);
  EXPECT_EQ(join->FindItemByOriginAndPath(left->UID(), leftPath), first);
  EXPECT_EQ(join->UpdateAddAttribute(left, leftPath, TTableJoin::aaGetExisting, {}), first);

  Compute(*first);
  EXPECT_EQ(join->UpdateUnionAttribute(right, rightPath, TTableJoin::aaAddNewFromBaseNoPropagate, {}), first);
  EXPECT_FALSE(first->Initialized());
  EXPECT_EQ(first->OriginalCount(), 2);

  // "X" has both paths now. A hidden "X2" is passed over by the search for a free name, and the
  // table's unique naming then appends its own number: "X22", then "X23".
  TTableItem* again = lu_test::AddPlainAttribute(Three, "X", adtString, {"f", "g", "h"});
  auto hidden = std::make_unique<TAttributeUnion>(join);
  hidden->SetName("X2");
  hidden->FAvailability = aaHidden;
  join->AddAttribute(std::move(hidden), false, false);
  TAttributeUnion* second = join->UpdateUnionAttribute(again, leftPath, TTableJoin::aaAddNewFromBaseNoPropagate, {});
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->Name(), "?U.X22");
  TTableItem* third = lu_test::AddPlainAttribute(Three, "X", adtString, {"i", "j", "k"});
  TAttributeUnion* made = join->UpdateUnionAttribute(third, leftPath, TTableJoin::aaAddNewFromBaseNoPropagate, {});
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Name(), "?U.X23");

  TTableItem* secret = lu_test::AddPlainAttribute(Three, "Secret", adtString, {"s", "t", "u"});
  secret->FAvailability = aaPrivate;
  EXPECT_EQ(join->UpdateUnionAttribute(secret, leftPath, TTableJoin::aaAddNewFromBase, {}), nullptr);
  EXPECT_THAT(AssertionReport([&] { join->UpdateAddJoinAttribute(left, leftPath, TTableJoin::aaGetExisting, {}); }),
              HasSubstr("!isUnion()"));
}

// The search for a free union name passes over hidden attributes only: visible names that do not
// fit are counted, and a clash with a hidden one is left to the table's unique naming.
TEST_F(UnionAttributes, AFreeUnionNameCountsOnlyVisibleAttributes) {
  const struct {
    const char* Name;
    std::vector<std::pair<std::string, AttributeAvailability>> Held;  // each with a branch for the path
    std::string Made;
  } rows[] = {
      {"VisibleAndHiddenSecond", {{"X", aaPublic}, {"X2", aaHidden}}, "?U.X22"},
      {"OnlyAHiddenFirst", {{"X", aaHidden}}, "?U.X2"},
      {"TwoVisibleThatDoNotFit", {{"X", aaPublic}, {"X2", aaPublic}}, "?U.X3"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    TTableJoin* join = MakeUnion("Three union Two", std::string("United") + row.Name);
    const TUID leftPath = PathOf(*join, Three);
    for (const auto& [name, availability] : row.Held) {
      auto held = std::make_unique<TAttributeUnion>(join);
      held->AddBranch(TUID::CreateUnique(), leftPath);
      held->SetName(name);
      held->FAvailability = availability;
      join->AddAttribute(std::move(held), false, false);
    }
    TTableItem* original = lu_test::AddPlainAttribute(Three, "X", adtString, {"a", "b", "c"});
    TAttributeUnion* made = join->UpdateUnionAttribute(original, leftPath, TTableJoin::aaAddNewFromBaseNoPropagate, {});
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Name(), row.Made);
    EXPECT_EQ(made->OriginalCount(), 1);
  }
}

// Temporary originals that the cache keeps make a union known by its settings: a second branch
// gives it the hash of its new settings. A real original never joins a temporary union.
TEST_F(UnionAttributes, CacheableTemporaryUnions) {
  TTableItem* left = lu_test::AddPlainAttribute(Three, "Tint", adtString, {"a", "b", "c"});
  TTableItem* right = lu_test::AddPlainAttribute(Two, "Tint", adtString, {"d", "e"});
  TTableItem* real = lu_test::AddPlainAttribute(Two, "Tint", adtString, {"f", "g"});
  left->TempAttributeFor = taColorFilter;
  right->TempAttributeFor = taColorFilter;
  ASSERT_TRUE(left->IsCacheableTemporary());
  TTableJoin* join = MakeUnion("Three union Two");
  const TUID leftPath = PathOf(*join, Three), rightPath = PathOf(*join, Two);
  TAttributeUnion* first = join->UpdateUnionAttribute(left, leftPath, TTableJoin::aaAddNewFromBaseNoPropagate, {});
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->TempAttributeFor, taColorFilter);
  const TUID firstUID = first->UID();
  const THash128 firstHash = first->CalcSettingsHash();
  EXPECT_EQ(firstUID, TUID(firstHash.FFirst, firstHash.FSecond));

  TAttributeUnion* separate = join->UpdateUnionAttribute(real, rightPath, TTableJoin::aaAddNewFromBaseNoPropagate, {});
  ASSERT_NE(separate, nullptr);
  EXPECT_NE(separate, first);
  EXPECT_EQ(separate->Name(), "?U.Tint2");
  EXPECT_EQ(separate->TempAttributeFor, taNone);

  TAttributeUnion* both = join->UpdateUnionAttribute(right, rightPath, TTableJoin::aaAddNewFromBaseNoPropagate, {});
  ASSERT_NE(both, nullptr);
  EXPECT_EQ(both->Name(), "?U.Tint");
  EXPECT_EQ(both->OriginalCount(), 2);
  EXPECT_NE(both->UID(), firstUID);
  const THash128 bothHash = both->CalcSettingsHash();
  EXPECT_EQ(both->UID(), TUID(bothHash.FFirst, bothHash.FSecond));
  EXPECT_EQ(join->GetExistingUnionAttribute(right->UID(), rightPath), join->IndexOfAttribute(both));
  EXPECT_EQ(join->GetExistingUnionAttribute(left->UID(), leftPath), join->IndexOfAttribute(both));
}

// An attribute that a source table gains reaches the union table as a branch of its union attribute.
TEST_F(UnionAttributes, NewAttributesOfABranchPropagate) {
  TTableJoin* join = MakeUnion("Three union Two");
  TTableItem* left = Three->AddAttribute(
      std::make_unique<TAttributePlain>(nullptr, "Region", adtString, std::vector<std::string>{"n", "s", "e"}), true,
      false);
  TTableItem* right = Two->AddAttribute(
      std::make_unique<TAttributePlain>(nullptr, "Region", adtString, std::vector<std::string>{"w", "n"}), true, false);
  ASSERT_EQ(join->AttributeCount(), 1);
  auto* united = dynamic_cast<TAttributeUnion*>(join->AttributeAt(0));
  ASSERT_NE(united, nullptr);
  EXPECT_EQ(united->Name(), "?U.Region");
  EXPECT_TRUE(united->HasBranch(left->UID(), PathOf(*join, Three)));
  EXPECT_TRUE(united->HasBranch(right->UID(), PathOf(*join, Two)));
  Compute(*united);
  EXPECT_EQ(Texts(*united), (std::vector<std::string>{"n", "s", "e", "w", "n"}));

  join->GetTableInfo(PathOf(*join, Two)).AutoHideAttrs = true;
  Two->AddAttribute(std::make_unique<TAttributePlain>(nullptr, "Late", adtString, std::vector<std::string>{"x", "y"}),
                    true, false);
  ASSERT_EQ(join->AttributeCount(), 2);
  EXPECT_EQ(join->AttributeAt(1)->Availability(), aaHidden);
}

// The mapping of an edited union: branches join the union of the given name; a second branch of the
// same path is refused.
TEST_F(UnionAttributes, JoinEditMappings) {
  TTableItem* left = lu_test::AddPlainAttribute(Three, "Color", adtString, {"a", "b", "c"});
  TTableItem* right = lu_test::AddPlainAttribute(Two, "Colour", adtString, {"d", "e"});
  TTableJoin* join = MakeUnion("Three union Two");
  TTableItem* made = join->AddAttributeForJoinEdit(left->UID(), PathOf(*join, Three), "Shade");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Name(), "?U.Shade");
  EXPECT_EQ(made->TempAttributeFor, taForJoinEdit);
  EXPECT_EQ(join->AddAttributeForJoinEdit(right->UID(), PathOf(*join, Two), "Shade"), made);
  EXPECT_EQ(static_cast<TAttributeUnion*>(made)->OriginalCount(), 2);
  EXPECT_EQ(ErrorText<std::runtime_error>(
                [&] { join->AddAttributeForJoinEdit(right->UID(), PathOf(*join, Two), "Shade"); }),
            "Duplicate mapping detected: unsupported, for now...");
  EXPECT_EQ(static_cast<TAttributeUnion*>(made)->OriginalCount(), 2);
  EXPECT_EQ(join->IndexOfAttributeName(afUser, "?U.Shade"), join->IndexOfAttribute(made));
}

// A union whose name two public attributes of one branch table share gets a warning for each of its
// originals from that table; a name that every table has once gets none.
TEST_F(UnionAttributes, UnionNameWarnings) {
  TTableItem* left = lu_test::AddPlainAttribute(Three, "Color", adtString, {"a", "b", "c"});
  lu_test::AddPlainAttribute(Three, "COLOR", adtString, {"x", "y", "z"});
  TTableItem* right = lu_test::AddPlainAttribute(Two, "Color", adtString, {"d", "e"});
  TTableItem* size = lu_test::AddPlainAttribute(Three, "Size", adtString, {"s", "m", "l"});
  TTableJoin* join = MakeUnion("Three union Two");
  TAttributeUnion* united = Unite(*join, {left, right});
  Unite(*join, {size});
  std::vector<TApplicationIssue> issues;
  join->WarningsJson([&](const TApplicationIssue& issue) {
    if (issue.Type == pmIncorrectUnionName) issues.push_back(issue);
  });
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].Message, "Union attribute has multiple input attributes in table 'Three' with the same name.");
  EXPECT_EQ(issues[0].ItemPath, united->Name());
  EXPECT_THAT(issues[0].ItemRef.GetJSON(), HasSubstr(united->UID().ToString()));
}

// A merge that cannot take one side's list of originals keeps base's entries, then mine's and
// theirs' new ones; the other keys merge as for every item.
TEST_F(UnionAttributes, MergeOfTheOriginals) {
  TTableItem* left = lu_test::AddPlainAttribute(Three, "Color", adtString, {"a", "b", "c"});
  TTableItem* right = lu_test::AddPlainAttribute(Two, "Color", adtString, {"d", "e"});
  TTableItem* other = lu_test::AddPlainAttribute(Two, "Shade", adtString, {"f", "g"});
  TTableJoin* join = MakeUnion("Three union Two");
  const TUID leftPath = PathOf(*join, Three), rightPath = PathOf(*join, Two);
  TAttributeUnion base(join), mine(join), thrs(join);
  for (TAttributeUnion* version : {&base, &mine, &thrs}) {
    version->SetUID(TUID(0x55, 5));
    version->SetName("Color");
    version->AddBranch(left->UID(), leftPath);
  }
  mine.AddBranch(right->UID(), rightPath);
  thrs.AddBranch(other->UID(), rightPath);
  thrs.SetDisplayName("Theirs");
  const auto stored = [](TAttributeUnion& item) {
    const TBXMLNodePtr node = MakeBXMLNode("Item");
    item.tofromXML(CurrentLoadSave(lseSaveXML), node);
    return node;
  };
  const TLoadSave load = CurrentLoadSave(lseLoadXML), save = CurrentLoadSave(lseSaveXML);
  Nodes nodes(cpMerge, &load, &save, stored(base), stored(mine), stored(thrs), MakeBXMLNode("Item"));
  TMergeConflict parent(nullptr);
  TMergeIgnoredKeys ignored;
  const Pointers<TTableItem> ptrs{&base, &mine, &thrs};
  ASSERT_TRUE(TAttributeUnion::ThreewayMerge(ptrs, nodes, mrModifyModify, parent, ignored));
  EXPECT_TRUE(ignored.contains("OriginalAttributes"));

  TAttributeUnion merged(join);
  merged.tofromXML(load, nodes.Result);
  ASSERT_EQ(merged.OriginalCount(), 3);
  EXPECT_EQ(merged.FOriginalAttributes[0].Attribute.UID, left->UID());
  EXPECT_EQ(merged.FOriginalAttributes[1].Attribute.UID, right->UID());
  EXPECT_EQ(merged.FOriginalAttributes[2].Attribute.UID, other->UID());
  EXPECT_EQ(merged.FOriginalAttributes[2].Path.UID, rightPath);
  EXPECT_EQ(merged.FDisplayName, "Theirs");

  // A difference names the entries by path, table and original.
  Nodes diff(cpDiff, &load, &save, stored(base), stored(mine), stored(thrs), MakeBXMLNode("Item"));
  TMergeConflict differences(nullptr);
  TMergeIgnoredKeys diffIgnored;
  ASSERT_TRUE(TAttributeUnion::ThreewayMerge(ptrs, diff, mrModifyModify, differences, diffIgnored));
  const TTextBasedDifference* list = nullptr;
  for (const auto& child : differences.ChildConflicts) {
    if (const auto* text = dynamic_cast<const TTextBasedDifference*>(child.get()); text && text->Kind == "uidarray")
      list = text;
  }
  ASSERT_NE(list, nullptr);
  EXPECT_THAT(list->BaseText, HasSubstr("Three\x1b>: \x1b<" + left->UID().ToString() + "\x1b:"));
  EXPECT_THAT(list->MineText, HasSubstr("Two\x1b>: \x1b<" + right->UID().ToString() + "\x1b:"));

  TTableItem* plain = lu_test::AddPlainAttribute(Three, "Plain", adtString, {"p", "q", "r"});
  EXPECT_FALSE(TAttributeUnion::ThreewayMerge({&base, plain, &thrs}, nodes, mrModifyModify, parent, ignored));
}

}  // namespace
