#include "data/UTableItemJoin.h"

#include "actions/UActionStepExpression.h"
#include "actions/UActionStepFlow.h"
#include "actions/UActionStepNavigation.h"
#include "actions/UTableItemAction.h"
#include "application/document/UApplication.h"
#include "data/UDataCache.h"
#include "attributes/UAttributeAggregate.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/data/JoinTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "model/ULoadSaveContext.h"
#include "storage/arrays/UDataRecord.h"
#include "storage/document/UBXMLDocument.h"
#include "ukiv/UKivTokensText.h"
#include "tableitems/UTableItemMetric.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::PathCases;
using lu_test::PathEvents;
using lu_test::PathMissing;
using lu_test::AssertionReport;
using lu_test::ErrorText;
using lu_test::CurrentLoadSave;
using testing::ElementsAre;
using testing::HasSubstr;

class JoinItems : public lu_test::JoinFixture {};

// Every value question about a join record is asked of the original attribute for the record the map
// names; a negative entry (-1 outer row, -2 other union side) answers "no value".
TEST_F(JoinItems, ValuesForwardThroughTheRecordMap) {
  TTableItemJoin* color = AddJoinItem(*Join, *Color, PathCases);
  TTableItemJoin* amount = AddJoinItem(*Join, *Amount, PathCases);
  SetMap(*Join, PathCases, Cases, {2, -1, 0, -2, 1});
  const struct {
    const char* Name;
    int32_t Record;
    int32_t Source;  // negative: no record of the source table
  } rows[] = {{"first", 0, 2}, {"outer row", 1, -1}, {"same record", 2, 0}, {"other union side", 3, -2}, {"last", 4, 1}};
  for (const auto& row : rows) {
    if (row.Source >= 0) {
      EXPECT_EQ(color->ValueIndexOfRecord(row.Record), Color->ValueIndexOfRecord(row.Source)) << row.Name;
      EXPECT_EQ(color->ValueStringOfRecord(row.Record), Color->ValueStringOfRecord(row.Source)) << row.Name;
      EXPECT_EQ(amount->NumericValueOfRecord(row.Record), Amount->NumericValueOfRecord(row.Source)) << row.Name;
    } else {
      EXPECT_EQ(color->ValueIndexOfRecord(row.Record), EmptyValueIndex) << row.Name;
      EXPECT_EQ(color->ValueStringOfRecord(row.Record), "") << row.Name;
      EXPECT_EQ(amount->NumericValueOfRecord(row.Record), 0.0) << row.Name;
    }
  }
  EXPECT_EQ(amount->ValueStringOfRecord(0), "30");
  EXPECT_EQ(amount->NumericValueOfRecord(4), 20.0);
  EXPECT_EQ(color->ValueIndexOfRecord(-4), UnknownValueIndex);

  const std::vector<TValueIndex> sources = Color->UniqueValueOfDataRecords();
  EXPECT_THAT(color->UniqueValueOfDataRecords(), ElementsAre(sources[2], -2, sources[0], -2, sources[1]));
  const std::vector<TDataRecord> records{TDataRecord(4), TDataRecord(-1), TDataRecord(1), TDataRecord(0)};
  EXPECT_THAT(color->ValueIndexesOfRecords(records), ElementsAre(sources[1], -2, -2, sources[2]));
  // What the item forwards without a record shows the original's values.
  EXPECT_EQ(color->UniqueValueCount(), Color->UniqueValueCount());
  EXPECT_EQ(color->DataType(), adtString);
  EXPECT_EQ(amount->DataType(), adtInteger);
  EXPECT_EQ(color->TargetItem(), Color);
}

// Before the join has computed its maps, and after a load, every record has no value.
TEST_F(JoinItems, WithoutARecordMapNothingHasAValue) {
  TTableItemJoin* color = AddJoinItem(*Join, *Color, PathCases);
  // Computed with three records, as the calculation leaves it, but no map for the path.
  Join->FInitialized = true;
  Join->FRecordCount = 3;
  EXPECT_THAT(color->UniqueValueOfDataRecords(), ElementsAre(-2, -2, -2));
  EXPECT_EQ(color->ValueIndexOfRecord(0), EmptyValueIndex);
  EXPECT_EQ(color->ValueIndexOfRecord(-4), EmptyValueIndex);
  EXPECT_EQ(color->ValueStringOfRecord(1), "");
  EXPECT_EQ(color->NumericValueOfRecord(2), 0.0);
  EXPECT_THAT(color->ValueIndexesOfRecords({TDataRecord(-1)}), ElementsAre(-2));

  SetMap(*Join, PathCases, Cases, {0, 1, 2});
  ASSERT_NE(color->FPathMap, nullptr);
  const TBXMLNodePtr stored = MakeBXMLNode("Item");
  color->tofromXML(CurrentLoadSave(lseSaveXML), stored);
  color->tofromXML(CurrentLoadSave(lseLoadXML), stored);
  EXPECT_EQ(color->FPathMap, nullptr);
  EXPECT_EQ(color->ValueIndexOfRecord(0), EmptyValueIndex);
}

// A record the join table does not have is refused instead of read beyond the map.
TEST_F(JoinItems, RecordsOutsideTheMapAreRefused) {
  TTableItemJoin* color = AddJoinItem(*Join, *Color, PathCases);
  SetMap(*Join, PathCases, Cases, {0, 1});
  for (const int32_t record : {2, -3, 1000}) {
    EXPECT_THAT(AssertionReport([&] { color->ValueIndexOfRecord(record); }), HasSubstr("is no record of the join"))
        << record;
    EXPECT_THAT(AssertionReport([&] { color->ValueStringOfRecord(record); }), HasSubstr("is no record of the join"))
        << record;
  }
}

// Names carry the path's prefix: the table's name, or the alias when the entry has one.
TEST_F(JoinItems, NamesCarryThePathPrefix) {
  TTableItemJoin* color = AddJoinItem(*Join, *Color, PathCases);
  TTableItemJoin* activity = AddJoinItem(*Join, *Activity, PathEvents);
  EXPECT_EQ(color->Name(), "Cases.Color");
  EXPECT_EQ(color->PathPrefix(), "Cases.");
  EXPECT_EQ(color->JoinPathDescription(), "");
  EXPECT_EQ(color->ShortName(), "Color");
  EXPECT_EQ(color->DisplayName(), Color->DisplayName());
  EXPECT_EQ(color->ListName(), "Color");

  Join->Lookup().Entry(2).TableAlias = "E";
  EXPECT_EQ(activity->Name(), "E.Activity");
  EXPECT_EQ(activity->JoinPathDescription(), "E.");

  activity->FAvailability = aaHidden;
  EXPECT_EQ(activity->ListName(), "HIDDEN:E.Activity");
  EXPECT_FALSE(activity->IsUsableFor(0));
  EXPECT_TRUE(color->IsUsableFor(0));

  Join->Lookup().Entry(0).isUnion = true;
  EXPECT_EQ(color->ListName(), color->FName);
}

// The names are looked up as the original attribute is: a join item over a broken reference names the
// data set's ghost of it, made on the first question, and stores nothing.
TEST_F(JoinItems, NamesOfABrokenReferenceComeFromItsGhost) {
  TTableItemJoin* broken = AddJoinItem(*Join, *Color, PathCases);
  broken->OriginalAttribute.Attribute.UID = TUID::BrokenReference();
  broken->FCachedOriginal = nullptr;
  ASSERT_EQ(Join->MultiDataSet->GetAttributeByUIDNoCreate(TUID::BrokenReference()), nullptr);
  EXPECT_EQ(broken->Name(), "Cases.internal_BrokenReferenceAttribute");
  EXPECT_NE(Join->MultiDataSet->GetAttributeByUIDNoCreate(TUID::BrokenReference()), nullptr);
  EXPECT_EQ(broken->ShortName(), "internal_BrokenReferenceAttribute");
  EXPECT_EQ(broken->DisplayName(), "#REFERROR");
  EXPECT_EQ(broken->FCachedOriginal, nullptr);
}

// A path that the lookup no longer has, and a table that is no join, are broken invariants.
TEST_F(JoinItems, MissingPathsAndTablesAreReported) {
  TTableItemJoin* color = AddJoinItem(*Join, *Color, PathCases);
  color->OriginalAttribute.Path.UID = PathMissing;
  // The reporter starts the message with a capital.
  const std::string expected = "athinfo not found: " + PathMissing.ToString();
  ASSERT_EQ(PathMissing.ToString().size(), 32u);
  EXPECT_THAT(AssertionReport([&] { (void)color->Name(); }), HasSubstr(expected));
  EXPECT_THAT(AssertionReport([&] { (void)color->JoinPathDescription(); }), HasSubstr(expected));
  EXPECT_THAT(AssertionReport([&] { (void)color->PathPrefix(); }), HasSubstr("Object is nullptr"));

  auto loose = std::make_unique<TTableItemJoin>(nullptr);
  loose->OriginalAttribute = TOriginalAttribute(TTableItemRef{{Color->UID(), "Color"}}, PathCases);
  loose->SetTable(Events);
  EXPECT_THAT(AssertionReport([&] { (void)loose->Name(); }),
              HasSubstr("Table items should always have some name (for debugging purposes)"));
  loose->SetTable(nullptr);

  TTableItemJoin* gone = AddJoinItem(*Join, *Amount, PathCases);
  gone->OriginalAttribute.Attribute.UID = TUID(0x77, 7);
  gone->FCachedOriginal = nullptr;
  EXPECT_THAT(AssertionReport([&] { gone->GetOriginalAttribute(); }), HasSubstr("Object is nullptr"));
  // The forwarded questions meet the same check; a walk along the join chain finds nothing.
  EXPECT_THAT(AssertionReport([&] { (void)gone->DataType(); }), HasSubstr("Object is nullptr"));
  EXPECT_EQ(gone->FoundOriginal(), nullptr);
}

// A record's value is read from an initialized item: a de-initialized one computes itself first, and
// the target is the cached original.
TEST_F(JoinItems, ReadingARecordInitializesTheItem) {
  TTableItemJoin* color = AddJoinItem(*Join, *Color, PathCases);
  SetMap(*Join, PathCases, Cases, {2, 0, 1});
  const struct {
    const char* Name;
    std::function<void()> Read;
  } reads[] = {
      {"value index", [&] { (void)color->ValueIndexOfRecord(0); }},
      {"value indexes", [&] { (void)color->ValueIndexesOfRecords({TDataRecord(0)}); }},
      {"value text", [&] { (void)color->ValueStringOfRecord(0); }},
      {"number", [&] { (void)color->NumericValueOfRecord(0); }},
      {"all records", [&] { (void)color->UniqueValueOfDataRecords(); }},
  };
  for (const auto& read : reads) {
    color->DeInitialize("test");
    ASSERT_FALSE(color->Initialized()) << read.Name;
    read.Read();
    EXPECT_TRUE(color->Initialized()) << read.Name;
  }
  color->DeInitialize("test");
  color->FCachedOriginal = nullptr;
  EXPECT_EQ(color->TargetItem(), Color);
  EXPECT_TRUE(color->Initialized());
  EXPECT_EQ(color->FCachedOriginal, Color);
}

// The original's removal takes the join item along; its own UID does not.
TEST_F(JoinItems, RemovalAndResolving) {
  TTableItemJoin* color = AddJoinItem(*Join, *Color, PathCases);
  EXPECT_TRUE(color->OnItemRemoved(Color->UID()));
  EXPECT_FALSE(color->OnItemRemoved(color->UID()));
  EXPECT_EQ(color->ResolveForTable(0, Join), color);
  EXPECT_EQ(color->ResolveForTable(0, Cases), Color);
  EXPECT_EQ(color->Category(), Color->Category());
  EXPECT_EQ(color->TmpAttrType(), 0);

  // The cached original is one of the references the data set resets.
  EXPECT_EQ(color->GetOriginalAttribute(), Color);
  std::vector<TCachedTableItemReferenceInvalidator> references = color->GetCachedTableItemReferences();
  ASSERT_FALSE(references.empty());
  EXPECT_EQ(references.back().UID, Color->UID());
  references.back().Invalidate();
  EXPECT_EQ(color->FCachedOriginal, nullptr);
}

// A source item maps to the join item that shows it along the same path.
TEST_F(JoinItems, MatchingFindsTheJoinItemOfTheSamePath) {
  TTableItemJoin* color = AddJoinItem(*Join, *Color, PathCases);
  TTableItemJoin* amount = AddJoinItem(*Join, *Amount, PathCases);
  TTableItemJoin* activity = AddJoinItem(*Join, *Activity, PathEvents);
  EXPECT_EQ(color->MatchItemInTable(Amount, 0), amount);
  EXPECT_EQ(color->MatchItemInTable(amount, 0), amount);
  // Activity lives in another table than the original: the original finds no counterpart.
  EXPECT_EQ(color->MatchItemInTable(Activity, 0), nullptr);
  EXPECT_EQ(activity->MatchItemInTable(Activity, 0), activity);
  // Shown along another path only: none along this one.
  TTableItemJoin* second = AddJoinItem(*Join, *Amount, PathEvents);
  EXPECT_EQ(activity->MatchItemInTable(Amount, 0), nullptr);
  EXPECT_EQ(second->MatchItemInTable(Amount, 0), second);
}

// Assign copies the two references and nothing of the computed state; the UID stays for the caller.
TEST_F(JoinItems, AssignCopiesTheReferencesOnly) {
  TTableItemJoin* color = AddJoinItem(*Join, *Color, PathCases);
  SetMap(*Join, PathCases, Cases, {0, 1, 2});
  color->GetOriginalAttribute();
  TTableItemJoin copy(nullptr);
  copy.Assign(*color, true);
  EXPECT_TRUE(copy.FUID.empty());
  EXPECT_EQ(copy.OriginalAttribute.Attribute.UID, Color->UID());
  EXPECT_EQ(copy.OriginalAttribute.Path.UID, PathCases);
  EXPECT_EQ(copy.FPathMap, nullptr);
  EXPECT_EQ(copy.FCachedOriginal, nullptr);
  EXPECT_EQ(copy.Typeid, attJoin);
  EXPECT_THAT(AssertionReport([&] { copy.Assign(*Color, false); }), HasSubstr("Join"));
}

// The stored form: the item's keys and "OriginalPathId"; a pass that skips virtual attributes sees
// nothing of the item; a reference scan reports the original as an attribute of its source table.
TEST_F(JoinItems, StoredForms) {
  TTableItemJoin* color = AddJoinItem(*Join, *Color, PathCases);
  const TBXMLNodePtr stored = MakeBXMLNode("Item");
  color->tofromXML(CurrentLoadSave(lseSaveXML), stored);
  ASSERT_NE(stored->FindChild("OriginalPathId"), nullptr);
  TTableItemJoin read(nullptr);
  read.SetUID(color->UID());
  read.tofromXML(CurrentLoadSave(lseLoadXML), stored);
  EXPECT_EQ(read.OriginalAttribute.Attribute.UID, Color->UID());
  EXPECT_EQ(read.OriginalAttribute.Path.UID, PathCases);
  EXPECT_FALSE(color->HasDisplaySettings());

  TLoadSaveContext skipping;
  skipping.IncludeVirtualAttributes = false;
  const TBXMLNodePtr nothing = MakeBXMLNode("Item");
  color->tofromXML(CurrentLoadSave(lseSaveXML, &skipping), nothing);
  EXPECT_TRUE(ChildNodesOf(nothing).empty());

  std::vector<std::pair<TUID, const TTable*>> uses;
  TLoadSaveContext scan;
  scan.Kind = rtListUsed;
  scan.DataSet = &DataSet;
  scan.CurrentTable = Join;
  scan.OnUse = [&](const TUID& uid, std::string&, TListUsedType kind, const std::string&, TLoadSaveContext* context) {
    if (kind == ltAttribute) uses.emplace_back(uid, context->CurrentTable);
  };
  color->tofromXML(CurrentLoadSave(lseSaveXML, &scan), MakeBXMLNode("Item"));
  const std::pair<TUID, const TTable*> inSource{Color->UID(), Cases};
  EXPECT_THAT(uses, testing::Contains(inSource));
  EXPECT_EQ(scan.CurrentTable, Join);

  // Without a path entry the original is not reported.
  uses.clear();
  color->OriginalAttribute.Path.UID = PathMissing;
  color->tofromXML(CurrentLoadSave(lseSaveXML, &scan), MakeBXMLNode("Item"));
  for (const auto& use : uses) EXPECT_NE(use.first, Color->UID());
}

// A join table's document is read before its lookup paths and source tables are: its join items are
// taken in without being named.
TEST_F(JoinItems, JoinTablesWithJoinItemsLoad) {
  AddJoinItem(*Join, *Color, PathCases)->SetName("Color");
  const TBXMLNodePtr stored = MakeBXMLNode("Table");
  Join->tofromXML(CurrentLoadSave(lseSaveXML), stored);
  TTableJoin read;
  read.tofromXML(CurrentLoadSave(lseLoadXML), stored);
  ASSERT_EQ(read.AttributeCount(), 1);
  auto* item = dynamic_cast<TTableItemJoin*>(read.AttributeAt(0));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->OriginalAttribute.Attribute.UID, Color->UID());
  EXPECT_EQ(item->OriginalAttribute.Path.UID, PathCases);
  EXPECT_EQ(item->FPathMap, nullptr);
  EXPECT_EQ(read.Lookup().size(), 3);
}

// Saved for a three-way merge, the path carries a readable text: its aliases and its table's name.
TEST_F(JoinItems, MergeSavesNameThePathReadably) {
  TTableItemJoin* color = AddJoinItem(*Join, *Color, PathCases);
  const auto pathName = [&](TLoadSaveContext* context) -> std::string {
    const TBXMLNodePtr stored = MakeBXMLNode("Item");
    color->tofromXML(CurrentLoadSave(lseSaveXML, context), stored);
    const TBXMLNodePtr name = stored->FindChild("OriginalPathId")->FindChild("Path")->FindChild("Name");
    return name ? name->Value() : "(none)";
  };
  TLoadSaveContext merge;
  merge.SaveForMerge = true;
  EXPECT_EQ(pathName(&merge), "Cases");
  Join->Lookup().Entry(1).TableAlias = "C";
  EXPECT_EQ(pathName(&merge), "C.Cases");
  TLoadSaveContext plain;
  plain.WriteReferenceNames = true;
  color->OriginalAttribute.Path.Name = "own name";
  EXPECT_EQ(pathName(&plain), "own name");
}

// Join attributes that end up standing for one another (joins defined through each other) fail with
// an error instead of exhausting the stack.
TEST_F(JoinItems, CyclesOfJoinItemsEnd) {
  TTableJoin* back = AddJoin("Back", TUID(0x63, 6), Join->UID(), Cases->UID());
  TTableItemJoin* forth = AddJoinItem(*Join, *Color, PathCases);
  TTableItemJoin* again = AddJoinItem(*back, *forth, PathCases);
  forth->OriginalAttribute.Attribute.UID = again->UID();
  forth->FCachedOriginal = nullptr;
  SetMap(*Join, PathCases, back, {0});
  SetMap(*back, PathCases, Join, {0});
  const std::string message = "reaches itself through the join tables it shows.";
  EXPECT_THAT(ErrorText<JoinItemCycleError>([&] { (void)forth->Name(); }), HasSubstr(message));
  EXPECT_THAT(ErrorText<JoinItemCycleError>([&] { forth->ValueIndexOfRecord(0); }), HasSubstr(message));
  EXPECT_THAT(ErrorText<JoinItemCycleError>([&] { again->ResolveForTable(0, Cases); }), HasSubstr(message));
  // The walk unwound completely: a sound item answers afterwards.
  TTableItemJoin* amount = AddJoinItem(*Join, *Amount, PathEvents);
  EXPECT_EQ(amount->Name(), "Events.Amount");
}

// The join points its attributes at the maps of their paths and detaches them before the maps go, so
// that no attribute reads a freed map.
TEST_F(JoinItems, MapsAreAttachedAndDetachedTogether) {
  TTableItemJoin* color = AddJoinItem(*Join, *Color, PathCases);
  TTableItemJoin* activity = AddJoinItem(*Join, *Activity, PathEvents);
  SetMap(*Join, PathCases, Cases, {1, -1});
  color->FPathMap = nullptr;
  Join->AttachPathMaps();
  EXPECT_EQ(color->FPathMap, &Join->GetPathOriginal(PathCases)->Map);
  EXPECT_EQ(activity->FPathMap, nullptr);
  EXPECT_EQ(color->ValueStringOfRecord(0), "blue");
  Join->ClearPathMaps();
  EXPECT_TRUE(Join->FPathOriginals.empty());
  EXPECT_EQ(color->FPathMap, nullptr);
  EXPECT_EQ(color->ValueStringOfRecord(0), "");
  EXPECT_EQ(color->ValueIndexOfRecord(1), EmptyValueIndex);
}

// The item's output hash follows the original's and the join table's output.
TEST_F(JoinItems, HashFollowsTheOriginalAndTheTable) {
  TTableItemJoin* color = AddJoinItem(*Join, *Color, PathCases);
  const auto hashWith = [&](std::vector<int32_t> map) {
    Join->DeInitialize(doAttributes, "test");
    color->DeInitialize("test");
    // The map stands in for a calculation's: the join's own computes no records.
    Join->Initialize();
    SetMap(*Join, PathCases, Cases, std::move(map));
    Join->FOutputHash = Join->CalcOutputHash();
    color->Initialize();
    EXPECT_TRUE(color->FFatalErrors.empty());
    return color->OutputHash();
  };
  const luhash_t first = hashWith({0, 1, 2});
  EXPECT_EQ(hashWith({0, 1, 2}), first);
  const luhash_t otherMap = hashWith({2, 1, 0});
  EXPECT_NE(otherMap, first);

  Color->SetValues(adtString, {"red", "blue", "black"});
  EXPECT_FALSE(color->Initialized());
  EXPECT_NE(hashWith({2, 1, 0}), otherMap);
}

// Initializing takes the original's display settings; a sort expression over an attribute the join
// does not show is dropped with custom sorting.
TEST_F(JoinItems, DisplaySettingsComeFromTheOriginal) {
  TTableItemJoin* amount = AddJoinItem(*Join, *Amount, PathCases);
  TTableItemJoin* color = AddJoinItem(*Join, *Color, PathCases);
  TDisplaySettings sorted = Color->DisplaySettings();
  sorted.UseCustomSort = true;
  sorted.SortExpressionValue.SetText(std::string("\x1b") + "A" + Amount->UID().ToString() + "\x1b" + "A");
  Color->SetDisplaySettings(sorted);
  color->Initialize();
  ASSERT_TRUE(color->FFatalErrors.empty()) << *color->FFatalErrors.begin();
  EXPECT_TRUE(color->ComputedDisplaySettings().UseCustomSort);
  EXPECT_THAT(color->ComputedDisplaySettings().SortExpressionValue.Text(), HasSubstr(amount->UID().ToString()));
  EXPECT_EQ(color->ComputedDisplaySettings().OwnerUID, color->UID());
  EXPECT_TRUE(color->IsValid());

  // Without a join item for Amount the sort cannot be carried over.
  Join->RemoveAttribute(amount, adRemoveAndDescendents, catUnknown);
  color->DeInitialize("test");
  color->Initialize();
  EXPECT_FALSE(color->ComputedDisplaySettings().UseCustomSort);
  EXPECT_EQ(color->ComputedDisplaySettings().SortExpressionValue.Text(), "");
  EXPECT_TRUE(color->ComputedDisplaySettings().OwnerUID.empty());

  // The item depends on its original.
  EXPECT_TRUE(color->Initialized());
  Color->DeInitialize("changed");
  EXPECT_FALSE(color->Initialized());
}

// The application keeps what its items compute, and the join's items are no input that a hash covers:
// the sort is carried over as the join shows its items now, also where it could not be before.
TEST_F(JoinItems, TheCarriedSortFollowsTheItemsTheJoinShowsNow) {
  ASSERT_TRUE(App.HasItemDataCache());
  TTableItemJoin* color = AddJoinItem(*Join, *Color, PathCases);
  TDisplaySettings sorted = Color->DisplaySettings();
  sorted.UseCustomSort = true;
  sorted.SortExpressionValue.SetText(std::string("\x1b") + "A" + Amount->UID().ToString() + "\x1b" + "A");
  Color->SetDisplaySettings(sorted);
  EXPECT_FALSE(color->ComputedDisplaySettings().UseCustomSort);

  TTableItemJoin* amount = AddJoinItem(*Join, *Amount, PathCases);
  color->DeInitialize("test");
  EXPECT_TRUE(color->ComputedDisplaySettings().UseCustomSort);
  EXPECT_THAT(color->ComputedDisplaySettings().SortExpressionValue.Text(), HasSubstr(amount->UID().ToString()));
  EXPECT_EQ(color->ComputedDisplaySettings().OwnerUID, color->UID());

  // A sort expression that names no attribute reads no other item of the join: that join item is kept.
  TTableItemJoin* plain = AddJoinItem(*Join, *Activity, PathEvents);
  const luhash_t hash = plain->OutputHash();
  EXPECT_TRUE(App.DataCache->MemoryCollection().Contains(skAttributeStream, plain->UID(), hash));
  EXPECT_FALSE(App.DataCache->MemoryCollection().Contains(skAttributeStream, color->UID(), color->OutputHash()));
}

// A metric of the source table, shown in the join, computes over the join's records: the join keeps an
// internal copy whose references name its own join items; global references stay.
class JoinMetrics : public JoinItems {
 protected:
  TTableItemMetric* AddMetric(TTable& table, const std::string& name, const std::string& expression) {
    auto metric = std::make_unique<TTableItemMetric>(nullptr);
    metric->AssignNewUID();
    metric->SetName(name);
    metric->FDisplayName = name;
    metric->MutableTypedSettings().ExpressionString.SetText(expression);
    return static_cast<TTableItemMetric*>(table.AddAttribute(std::move(metric), false, false));
  }
  static std::string Reference(const TTableItem& item) {
    return "\x1b" "A" + item.UID().ToString() + "\x1b" "A" + item.Name();
  }
};

TEST_F(JoinMetrics, AsMetricGivesACopyInTheJoin) {
  TTableItemJoin* amount = AddJoinItem(*Join, *Amount, PathCases);
  TTableItemMetric* total = AddMetric(*Cases, "Total", "sum(records." + Reference(*Amount) + ")");
  TTableItemJoin* shown = AddJoinItem(*Join, *total, PathCases);
  TTableItemMetric* actual = shown->AsMetric();
  ASSERT_NE(actual, nullptr);
  EXPECT_EQ(actual->Table(), Join);
  // The table names its cacheable items after their settings hash.
  EXPECT_THAT(actual->Name(), HasSubstr("__internal_ActualAttrFor_Total"));
  EXPECT_EQ(actual->TempAttributeFor, taJoinActual);
  const std::string text = actual->TypedSettings().ExpressionString.Text();
  EXPECT_THAT(text, HasSubstr(amount->UID().ToString()));
  EXPECT_THAT(text, testing::Not(HasSubstr(Amount->UID().ToString())));
  EXPECT_EQ(total->TypedSettings().ExpressionString.Text(), "sum(records." + Reference(*Amount) + ")");
  EXPECT_EQ(shown->AsMetric(), actual);
  EXPECT_EQ(amount->AsMetric(), nullptr);
}

// An aggregate of the source table, too, is shown through the join's internal copy of it.
TEST_F(JoinMetrics, AsAggregateGivesACopyInTheJoin) {
  auto made = std::make_unique<TAttributeAggregate>(nullptr);
  made->AssignNewUID();
  made->SetName("Share");
  made->FDisplayName = "Share";
  auto* share = static_cast<TAttributeAggregate*>(Cases->AddAttribute(std::move(made), false, false));
  EXPECT_EQ(share->AsAggregate(), share);
  TTableItemJoin* shown = AddJoinItem(*Join, *share, PathCases);
  TAttributeAggregate* actual = shown->AsAggregate();
  ASSERT_NE(actual, nullptr);
  EXPECT_EQ(actual->Table(), Join);
  EXPECT_THAT(actual->Name(), HasSubstr("__internal_ActualAttrFor_Share"));
  EXPECT_EQ(actual->TempAttributeFor, taJoinActual);
  // Asking again finds the copy made before: the join table does not grow with every question.
  const int32_t count = Join->AttributeCount();
  EXPECT_EQ(shown->AsAggregate(), actual);
  EXPECT_EQ(Join->AttributeCount(), count);
  EXPECT_EQ(AddJoinItem(*Join, *Color, PathCases)->AsAggregate(), nullptr);
}

TEST_F(JoinMetrics, ReferencesWithoutCounterpartAreRefused) {
  TTableItemMetric* total = AddMetric(*Cases, "Total", "sum(records." + Reference(*Amount) + ")");
  TTableItemJoin* shown = AddJoinItem(*Join, *total, PathCases);
  const int32_t before = Join->AttributeCount();
  EXPECT_THAT(ErrorText<convert_action_error>([&] { shown->AsMetric(); }),
              HasSubstr(": No join table item found for 'Cases.Amount' in join table 'Joined'"));
  EXPECT_EQ(Join->AttributeCount(), before);

  TTable* global = DataSet.GetGlobalTable();
  TAttributePlain* rate = lu_test::AddPlainAttribute(global, "Rate", adtInteger, {"2"});
  TTableItemMetric* scaled = AddMetric(*Cases, "Scaled", "sum(records." + Reference(*rate) + ")");
  TTableItemMetric* actual = AddJoinItem(*Join, *scaled, PathCases)->AsMetric();
  ASSERT_NE(actual, nullptr);
  EXPECT_THAT(actual->TypedSettings().ExpressionString.Text(), HasSubstr(rate->UID().ToString()));
}

// An action of the source table, reached through its join item, runs as the join's copy of it: the
// end user's click on the join table's action is not lost.
TEST_F(JoinItems, AnActionRunsThroughItsJoinItem) {
  auto owned = std::make_unique<TTableItemAction>(nullptr);
  owned->AssignNewUID();
  owned->SetName("Greet");
  owned->FDisplayName = "Greet";
  auto message = std::make_unique<TActionStepShowMessage>();
  message->SetExpressionText(0, "'Hello'");
  owned->AddActionStep(std::move(message), -1);
  auto* action = static_cast<TTableItemAction*>(Cases->AddAttribute(std::move(owned), false, false));
  TTableItemJoin* shown = AddJoinItem(*Join, *action, PathCases);

  TTableItemAction* actual = shown->AsAction();
  ASSERT_NE(actual, nullptr);
  EXPECT_EQ(actual->Table(), Join);
  EXPECT_EQ(shown->AsAction(), actual);
  EXPECT_EQ(action->AsAction(), action);
  EXPECT_EQ(AddJoinItem(*Join, *Amount, PathCases)->AsAction(), nullptr);

  TRequestState request;
  const TRunningRequestScope running(App, request);
  EXPECT_TRUE(App.ExecuteAction(shown->UID(), TActionAndScope{}));
  EXPECT_THAT(request.PendingClientCommands, ElementsAre(ElementsAre(".showmessage", "", "Hello")));
}

// An action reached through its join item that runs another action of the source table by UID runs
// the join's copy of that one too: the started join item maps the source table's actions.
TEST_F(JoinItems, AnActionRunThroughItsJoinItemRunsTheActionItNames) {
  const auto addAction = [&](const std::string& name, std::unique_ptr<TActionStep> step) {
    auto owned = std::make_unique<TTableItemAction>(nullptr);
    owned->AssignNewUID();
    owned->SetName(name);
    owned->FDisplayName = name;
    owned->AddActionStep(std::move(step), -1);
    return static_cast<TTableItemAction*>(Cases->AddAttribute(std::move(owned), false, false));
  };
  auto message = std::make_unique<TActionStepShowMessage>();
  message->SetExpressionText(0, "'Hello'");
  TTableItemAction* greet = addAction("Greet", std::move(message));
  auto ifDo = std::make_unique<TActionStepIfDo>();
  ifDo->SetExpressionText(0, "true");
  ifDo->SetExpressionText(1, "UID(" + MakeReferenceText(greet->UID(), "Greet", 'B') + ")");
  TTableItemAction* run = addAction("Run", std::move(ifDo));
  AddJoinItem(*Join, *greet, PathCases);
  TTableItemJoin* shown = AddJoinItem(*Join, *run, PathCases);

  TRequestState request;
  const TRunningRequestScope running(App, request);
  App.ExecuteAction(shown->UID(), TActionAndScope{});
  EXPECT_THAT(request.PendingClientCommands, ElementsAre(ElementsAre(".showmessage", "", "Hello")));
}

// An action whose step names an attribute of the source table that the join does not show cannot run
// through its join item: running it answers the join's own error, which names the item, and runs nothing.
TEST_F(JoinItems, AnActionTheJoinCannotCarryOverIsRefusedByName) {
  auto owned = std::make_unique<TTableItemAction>(nullptr);
  owned->AssignNewUID();
  owned->SetName("Tell");
  owned->FDisplayName = "Tell";
  auto message = std::make_unique<TActionStepShowMessage>();
  message->SetExpressionText(0, "text(" + MakeReferenceText(Amount->UID(), "Amount", 'A') + ")");
  owned->AddActionStep(std::move(message), -1);
  auto* action = static_cast<TTableItemAction*>(Cases->AddAttribute(std::move(owned), false, false));
  TTableItemJoin* shown = AddJoinItem(*Join, *action, PathCases);

  TRequestState request;
  const TRunningRequestScope running(App, request);
  EXPECT_EQ(ErrorText<lu::exception>([&] { App.ExecuteAction(shown->UID(), TActionAndScope{}); }),
            shown->ListName() + ": No join table item found for 'Cases.Amount' in join table 'Joined'");
  EXPECT_TRUE(request.PendingClientCommands.empty());
}

// The pictures and the palette of a join item are those of its original attribute: an icon overlay and
// the bins of a join level show what the original shows.
TEST_F(JoinItems, PicturesAndPaletteAreTheOriginals) {
  Color->FHasPasfotos = true;
  Color->DeInitialize("pictures");
  TTableItemJoin* shown = AddJoinItem(*Join, *Color, PathCases);
  const TIcon* picture = App.ValuePicture(*shown, 0);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture, App.ValuePicture(*Color, 0));
  EXPECT_EQ(shown->Palette(), Color->Palette());
}

// Documents name the class "AttributeJoin".
TEST_F(JoinItems, MadeFromTheRegisteredName) {
  const std::unique_ptr<TTableItem> item = TTableItem::CreateByStoredTypeName("AttributeJoin", Join);
  ASSERT_NE(dynamic_cast<TTableItemJoin*>(item.get()), nullptr);
  EXPECT_EQ(item->Typeid, attJoin);
  EXPECT_FALSE(item->Initialized());
}

}  // namespace
