/*
 * Checks how item outputs, table states and temporary items are stored in the data cache and found
 * again, and what happens when a stored record cannot be used. For reuse, a first world computes
 * and is saved to an image, then a second world with the same UIDs opens it, and compute counters
 * or a time marker show whether anything was calculated again. Outputs are looked up by UID and
 * output hash, initialization states are listed by UID alone. An opened image is the front
 * collection, and new results go to an in-memory collection behind it. Tests that inspect
 * collected log messages empty the collection before the step they check.
 */
#include "data/UDataCache.h"

#include "UStreams.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributePlain.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UNativeChartSettings.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/rendering/WebItemsTesting.h"
#include "fixtures/tableitems/TableItemTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "log/ULogging.h"
#include "lu/on_leave.h"
#include "storage/UStreamCollection.h"
#include "storage/UWriteCacheFileStream.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/system/UTableItemSortDataRecordsForTable.h"
#include "tables/UMultiDataSet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;
using lu_test::NameUID;
using lu_test::Quietly;
using lu_test::TItemWorld;
using lu_test::tableitems::TTestItem;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// Save context at the application's current versions, shared by the tests. It is const, so the
// header test and PutTempRecord work on copies of it.
const TLoadSave CurrentSave(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);

// A header as another program would write it; without a step as earlier builds wrote it.
std::string HeaderBytes(int32_t format, const TVersionSet& major, const TVersionSet& minor,
                        std::optional<int32_t> step = CurrentDataCacheFormatStep) {
  // The fields are written in the order the cache expects: 4 bytes of format number, the stream
  // versions, an 8-byte reserved double and, if given, 4 bytes of step. Passing std::nullopt ends
  // the header right after the reserved value, which gives a header with no step at all.
  TStringStream stream;
  TLoadSave ls(lseSaveBinary, major, minor);
  ls.tofromBinary32(stream, format);
  ls.tofromStreamVersion(stream);
  double reserved = 0.0;
  ls.tofromBinary64(stream, reserved);
  if (step) ls.tofromBinary32(stream, *step);
  return stream.TakeData();
}

// Saves a header, then loads that one and eleven altered ones. A header is accepted only if the
// format number, both version sets with their extras and the step equal the program's own. No
// range is tolerated: 20201001 is refused although it differs by one, and so is a step of 5 where
// the current one is 4.
TEST(DataCacheHeader, AcceptsOnlyThisProgramsFormatAndVersions) {
  TDataCache cache;
  std::string good;
  {
    TStringStream stream;
    TLoadSave save = CurrentSave;
    EXPECT_TRUE(cache.LoadSaveAttrCache(save, stream));
    good = stream.TakeData();
  }
  // The expected bytes are built without the cache's own code, which pins the layout: a field
  // added, dropped or moved in LoadSaveAttrCache fails here even if its saving and loading still
  // agree with each other.
  EXPECT_EQ(good, HeaderBytes(20201000, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion));
  // The format number, major 218 and minor 210 without extras, the reserved 0.0, then the cache's own step.
  EXPECT_EQ(good.substr(good.size() - 4), std::string("\x04\0\0\0", 4));
  EXPECT_EQ(good.substr(4, 8), std::string("\xDA\0\0\0\xD2\0\0\0", 8));
  // The two kinds of refusal differ in their message. A wrong format number gives a plain log line
  // with both numbers, ending for example in "loaded attrcache = 20201002."; a wrong version or
  // step gives a warning without numbers.
  const std::string otherNumber = "Log: Attribute cache use different versions, skip loading attribute cache. "
                                  "Current = 20201000. loaded attrcache = ";
  const std::string mismatch = "Warning: Attribute cache version mismatch, skip loading attribute cache.";
  const TVersionSet major = ApplicationCurrentMajorVersion;
  const TVersionSet minor = ApplicationCurrentMinorVersion;
  const struct {
    const char* name;
    std::string bytes;
    bool accepted;
    std::string log;
  } cases[] = {
      {"good", good, true, ""},
      {"format number 0", HeaderBytes(0, major, minor), false, otherNumber + "0."},
      {"another format number", HeaderBytes(20201002, major, minor), false, otherNumber + "20201002."},
      {"the number after", HeaderBytes(20201001, major, minor), false, otherNumber + "20201001."},
      {"older major", HeaderBytes(DataCacheFormatNumber, TVersionSet(major.FBase - 1, {}), minor), false, mismatch},
      {"older minor", HeaderBytes(DataCacheFormatNumber, major, TVersionSet(minor.FBase - 1, {})), false, mismatch},
      {"major extra set", HeaderBytes(DataCacheFormatNumber, TVersionSet(major.FBase, {major.FBase + 5}), minor), false, mismatch},
      {"minor extra set", HeaderBytes(DataCacheFormatNumber, major, TVersionSet(minor.FBase, {minor.FBase + 3})), false, mismatch},
      // Earlier builds wrote minor 213 and no step of the cache's own.
      {"minor 213 of earlier builds", HeaderBytes(DataCacheFormatNumber, major, TVersionSet(213, {})), false, mismatch},
      {"no cache step", HeaderBytes(DataCacheFormatNumber, major, minor, std::nullopt), false, mismatch},
      // Sort positions were stored with a 4-byte count before this step: those records are not read.
      {"step before the sort positions' array form",
       HeaderBytes(DataCacheFormatNumber, major, minor, DataCacheStepNativeChartValueCells), false, mismatch},
      {"a later step", HeaderBytes(DataCacheFormatNumber, major, minor, CurrentDataCacheFormatStep + 1), false, mismatch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TStringStream stream(c.bytes);
    // A new load context for each case, so that nothing read from one header can influence the
    // next.
    TLoadSave load(lseLoadBinary, major, minor);
    bool accepted = false;
    // "Log:" lines are printed only; warnings are also collected.
    const std::string printed = lu_test::CapturedStderr([&] { accepted = cache.LoadSaveAttrCache(load, stream); });
    TakeCollectedLogMessages();
    EXPECT_EQ(accepted, c.accepted);
    if (c.log.empty()) {
      EXPECT_EQ(printed, "");
      // An accepted header must be consumed to its last byte, or whatever follows it in a longer
      // stream would be read from the wrong position.
      EXPECT_EQ(stream.Seek(0, soCurrent), static_cast<int64_t>(c.bytes.size()));
    } else {
      EXPECT_EQ(printed, c.log + "\n");
    }
  }
  // Cutting 3 bytes leaves one byte of the 4-byte step. A step that is wholly absent is an
  // ordinary mismatch and returns false, as the "no cache step" case shows, but a step cut in the
  // middle raises the stream's read error.
  TStringStream truncated(good.substr(0, good.size() - 3));
  TLoadSave load(lseLoadBinary, major, minor);
  EXPECT_EQ(ErrorText([&] { cache.LoadSaveAttrCache(load, truncated); }), "Stream Read Error");
}

// The purpose of a temporary item decides where the data cache keeps it.
TEST(DataCachePurposes, CachedMemoryOnlyAndNowhere) {
  const std::set<std::string> cached{
      "taNone", "taColorFilter", "taViewRootFilter", "taDashboardItemTreeExpression", "taOverallGraphConstraints",
      "taInstantiatedValueIndexes", "taSortDataRecordsForTable", "taUniqueValueFrequencies", "taEndUserState",
      "taSelectedRecords", "taSelectedValueIndexes", "taAvailableValues", "taAvailableValuesSelector",
      "taUniqueValueColors", "taUniqueValuesSortOrder", "taLocale", "taBinInfo", "taAreRecordsSorted",
      "taNativeChartValues", "taAttributeMappingAttribute", "taDateTime", "taSelectionFilters",
      "taActiveDashboardItem", "taActiveSelectionFilters", "taEndUserStateChartSorting", "taEmptyLevelAttribute",
      "taContextMetric", "taGraphLayout", "taComplexityFilteredGraph", "taDefaultCountRecordsMetric",
      "taComplexitySliderPaths", "taUniqueValuesUnique"};
  const std::set<std::string> memoryOnly{
      "taBarBinning",         "taPropagatedSelectedRecords", "taControlSelectorEmptyAttribute",
      "taSwitchEmptyAttribute", "taJoinActual",              "taApplyAggregate",
      "taCalculateGrayValues", "taFilterUniqueValuesVisible", "taExpressionEditor",
      "taMineProcess",        "taGrayValueUidsForFilter"};
  // The sizes guard the two lists, since a name entered twice would collapse in the set and give a
  // smaller count. With 32 cached and 11 memory-only purposes, 18 of the 61 are kept nowhere. A
  // new purpose changes Count and so calls for a decision about where its items belong.
  EXPECT_EQ(TTmpAttributeUse::Count, 61);
  EXPECT_EQ(cached.size(), 32u);
  EXPECT_EQ(memoryOnly.size(), 11u);
  for (int32_t i = 0; i < TTmpAttributeUse::Count; ++i) {
    TTestItem item(nullptr);
    item.TempAttributeFor = TTmpAttributeUse::FromInt(i);
    const std::string name = enums::EnumName(item.TempAttributeFor);
    SCOPED_TRACE(name);
    // Whatever goes to disk is kept in memory too, so the second check accepts a name from either
    // list. A purpose in neither list must answer false to both questions.
    EXPECT_EQ(item.SaveInDiskCache(), cached.contains(name));
    EXPECT_EQ(item.SaveInMemoryCache(), cached.contains(name) || memoryOnly.contains(name));
  }
}

// A new application has its data cache from the start, with no layer yet: what its items compute
// goes to the in-memory layer the first store makes.
TEST(DataCacheApplication, ANewApplicationHasItsDataCache) {
  TApplication application(nullptr);
  EXPECT_TRUE(application.HasItemDataCache());
  ASSERT_NE(application.ItemDataCache(), nullptr);
  EXPECT_TRUE(application.ItemDataCache()->Collections().empty());
}

// An application whose items use its own data cache.
struct TCacheWorld : TItemWorld {
  // The base world is built first, so App already exists here. Its cache is replaced by a new one
  // that has no collections yet.
  TCacheWorld() { App.DataCache = std::make_unique<TDataCache>(); }
  TDataCache& Cache() { return *App.DataCache; }

  // With full set, the save also computes items that have no output yet, so the call can raise
  // ComputeCounts.
  std::string Snapshot(bool full) {
    TStringStream stream;
    Cache().SaveToStream(DataSet, stream, full);
    return stream.TakeData();
  }
  // Opens a snapshot as the application's cache file.
  void Open(const std::string& image) {
    // The reader owns the stream, the list owns the reader, and the cache takes over the list.
    // Afterwards the opened image is the front collection.
    std::vector<std::unique_ptr<TStreamCollection>> list;
    list.push_back(std::make_unique<TStreamCollectionReader>(std::make_unique<TStringStream>(image)));
    Cache().SetCollections(std::move(list), &DataSet);
  }
  // Valid only once Open has run or something was stored: a new cache has no collections, and
  // front() needs at least one.
  TStreamCollection& File() { return *Cache().Collections().front(); }

  // A cacheable temporary test item of the purpose, under the UID of its settings.
  TTestItem* AddTemporary(const std::string& name, int32_t offset, TTmpAttributeUse use) {
    // The item starts under a temporary UID, which adding it as a cacheable temporary item
    // replaces. The same name, offset and purpose lead to the same UID in another world, and the
    // memory-only test depends on that to find the stored state again. Callers must use the
    // returned pointer, because ownership of the item is given away in the call.
    auto settings = std::make_unique<TTestItem::TSettings>();
    settings->Offset = offset;
    auto item = std::make_unique<TTestItem>(nullptr, std::move(settings));
    item->SetUID(TUID::TempId());
    item->SetName(name);
    item->TempAttributeFor = use;
    // The counter belongs to this world, so a count read in a second world shows only what that
    // world computed itself.
    item->FComputeCount = &ComputeCounts[name];
    return static_cast<TTestItem*>(Table->AddCacheableTemporaryTableItem(std::move(item)));
  }
};

TEST(DataCacheSnapshot, PlainSnapshotServesTheNextOpening) {
  std::string image;
  luhash_t tableOutput;
  {
    // Y adds its offset to the value of X: 5 + 1 = 6. Asking for the value computes both items,
    // which gives the snapshot outputs to store. This world is gone before the second one is made,
    // so only the image and the table hash carry over.
    TCacheWorld first;
    first.Add("X", {}, 5);
    EXPECT_EQ(first.Add("Y", {"X"}, 1)->Value(), 6);
    // A second output of X is in memory too; the snapshot takes the current one only.
    image = first.Snapshot(false);
    tableOutput = first.Table->FOutputHash;
  }
  TCacheWorld world;
  world.Open(image);
  ASSERT_EQ(world.Cache().Collections().size(), 1u);
  // A table's record is filed under its UID with a default hash, so there is one per table. Item
  // outputs are told apart by their output hash as well.
  EXPECT_TRUE(world.File().Contains(skTableStream, world.Table->UID(), THash128()));
  world.Cache().LoadTable(*world.Table);
  EXPECT_EQ(world.Table->FOutputHash, tableOutput);
  world.Add("X", {}, 5);
  TTestItem* y = world.Add("Y", {"X"}, 1);
  EXPECT_EQ(y->Value(), 6);
  // Counts cannot be negative, so a sum of zero proves that neither item was computed.
  EXPECT_EQ(world.ComputeCounts["X"] + world.ComputeCounts["Y"], 0);
  // What is computed now goes to memory, behind the file.
  Quietly([&] { static_cast<TTestItem::TSettings*>(world.Item("X")->MutableSettings())->Offset = 7; });
  // 7 + 1 = 8: after the change to X the stored outputs of both items no longer fit. The new ones
  // are not added to the opened file but to a second collection.
  EXPECT_EQ(y->Value(), 8);
  ASSERT_EQ(world.Cache().Collections().size(), 2u);
  EXPECT_FALSE(world.Cache().Collections().back()->IsBasedOnStream());
  // One state of Y comes from the file, for the value 6, and one from the new computation, for the
  // value 8. The states of both collections are listed together.
  EXPECT_EQ(world.Cache().GetInitializationStates(NameUID("Y")).size(), 2u);
}

TEST(DataCacheSnapshot, FullSnapshotComputesAndStoresEverything) {
  TCacheWorld first;
  first.Add("X", {}, 5);
  first.Add("Y", {"X"}, 1);
  // No value was asked for before this point, so the counts of one below show that the save itself
  // computed the items, and that Y used the output of X without causing a second computation of
  // it.
  const std::string image = first.Snapshot(true);
  EXPECT_EQ(first.ComputeCounts["X"], 1);
  EXPECT_EQ(first.ComputeCounts["Y"], 1);
  // Nothing went to memory: the outputs were written straight into the image.
  EXPECT_TRUE(first.Cache().Collections().empty());

  TCacheWorld world;
  world.Open(image);
  for (const char* name : {"X", "Y"}) {
    SCOPED_TRACE(name);
    // The second world has no items yet, so the hash is taken from the first, whose items are
    // initialized after the save. A UID and a hash are enough to question the file.
    const luhash_t hash = first.Item(name)->InitializationState().OutputHash();
    EXPECT_TRUE(world.File().Contains(skAttributeStream, NameUID(name), hash));
    EXPECT_EQ(world.Cache().GetInitializationStates(NameUID(name)).size(), 1u);
  }
  EXPECT_TRUE(world.File().Contains(skTableStream, world.Table->UID(), THash128()));
  world.Add("X", {}, 5);
  EXPECT_EQ(world.Add("Y", {"X"}, 1)->Value(), 6);
  EXPECT_EQ(world.ComputeCounts["X"] + world.ComputeCounts["Y"], 0);
}

// An item of a memory-only purpose is saved in part: its initialization state and its
// temporary-item record go into the file, its output does not. A later run therefore knows the
// item's hashes but has to compute the values again.
TEST(DataCacheSnapshot, MemoryOnlyItemsKeepOnlyTheirStatesInFiles) {
  TCacheWorld first;
  TTestItem* bar = first.AddTemporary("Bar", 4, taBarBinning);
  EXPECT_EQ(bar->Value(), 4);
  const TUID uid = bar->UID();
  const luhash_t hash = bar->InitializationState().OutputHash();
  EXPECT_TRUE(first.Cache().MemoryCollection().Contains(skAttributeStream, uid, hash));
  const std::string image = first.Snapshot(false);

  TCacheWorld world;
  world.Open(image);
  EXPECT_EQ(world.Cache().GetInitializationStates(uid).size(), 1u);
  EXPECT_FALSE(world.File().Contains(skAttributeStream, uid, hash));
  EXPECT_TRUE(world.File().Contains(skTempItem, uid, THash128()));
  TTestItem* again = world.AddTemporary("Bar", 4, taBarBinning);
  ASSERT_EQ(again->UID(), uid);
  // The state is adopted, the output is not in the file: computed.
  again->LoadFromDataCache(0);
  EXPECT_TRUE(again->PartiallyInitialized());
  EXPECT_FALSE(again->HasData());
  EXPECT_EQ(again->Value(), 4);
  EXPECT_EQ(world.ComputeCounts["Bar"], 1);
}

// A reader computed while its input was gone notes the input as missing; once the input is back, the
// state it had before is taken from the cache, and with it nothing is missing.
TEST(DataCacheReuse, AStateTakenFromTheCacheHasNoMissingDependency) {
  TCacheWorld world;
  world.Add("X", {}, 1);
  TTestItem* reader = world.Add("R", {"X"});
  EXPECT_EQ(reader->Value(), 1);
  std::unique_ptr<TTableItem> removed;
  // The removal hands the item over instead of destroying it, so the very same X can return below.
  // The reader is deinitialized only if the removal has not done that already, and is then
  // computed without its input.
  Quietly([&] {
    removed = world.Table->RemoveAttributeNoGhost(NameUID("X"));
    if (reader->Initialized()) reader->DeInitialize("test");
    reader->Initialize();
  });
  ASSERT_EQ(reader->MissingDependencies(), std::set<TUID>{NameUID("X")});
  Quietly([&] {
    world.Table->AddAttribute(std::move(removed), false, false);
    if (!reader->Initialized()) reader->Initialize();
  });
  // One computation with X and one without it. The third initialization is served by the first
  // state, so the count stays at 2, and the note about the missing input must go away with the
  // state that caused it.
  EXPECT_EQ(world.ComputeCounts["R"], 2);
  EXPECT_TRUE(reader->MissingDependencies().empty());
}

// An item whose output may differ between two computations.
class TVolatileItem : public TTestItem {
 public:
  using TTestItem::TTestItem;
  // An output hash stands for one particular output. If two computations may differ, neither the
  // output nor the state can be kept, because a later lookup could present one result as the
  // other.
  bool HasDeterministicOutputHash() override { return false; }
};

TEST(DataCacheStore, NonDeterministicOutputsAreNeverStored) {
  TCacheWorld world;
  auto item = std::make_unique<TVolatileItem>(nullptr, std::make_unique<TTestItem::TSettings>());
  item->SetUID(NameUID("V"));
  item->SetName("V");
  item->FDisplayName = "V";
  auto* v = static_cast<TVolatileItem*>(world.Table->AddAttribute(std::move(item), false, false));
  // Computes the item, so that there is an output which could have been stored. Without this the
  // checks below would pass merely because nothing had happened yet.
  EXPECT_EQ(v->Value(), 0);
  EXPECT_THAT(world.Cache().GetInitializationStates(NameUID("V")), IsEmpty());
  EXPECT_FALSE(world.Cache().MemoryCollection().Contains(skAttributeStream, NameUID("V"),
                                                         v->InitializationState().OutputHash()));
}

TEST(DataCacheStore, RemovedOutputIsRecomputed) {
  TCacheWorld world;
  TTestItem* x = world.Add("X", {}, 5);
  EXPECT_EQ(x->Value(), 5);
  const luhash_t hash = x->InitializationState().OutputHash();
  world.Cache().RemoveItemOutput(x->UID(), hash);
  EXPECT_FALSE(world.Cache().MemoryCollection().Contains(skAttributeStream, x->UID(), hash));
}

// The attribute log says whether the item is initialized once its output was written or read: a read output
// completes the item only when the caller marks it as having data.
TEST(DataCacheItems, AttributeLogSaysWhetherTheItemIsInitializedAfterwards) {
  TCacheWorld world;
  TTestItem* x = world.Add("X", {}, 5);
  ASSERT_EQ(x->Value(), 5);
  TStreamCollectionInMemory collection;
  const TLoadSave load(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  // Runs one LoadSaveItem call with the attribute log switched on and returns its "Attr: " lines.
  // The result starts as the opposite of the expected one, so a call that never assigns it fails
  // the check. The log option outlives the lambda, hence on_leave resets it even if the call
  // throws.
  const auto logged = [&](const TLoadSave& ls, TStreamCollection& target, bool expected) {
    SetAttrLogOption(true);
    const lu::on_leave logOff([] { SetAttrLogOption(false); });
    bool result = !expected;
    const std::string text = lu_test::CapturedStderr([&] { result = world.Cache().LoadSaveItem(ls, target, *x); });
    EXPECT_EQ(result, expected);
    return lu_test::tables::LinesWith(text, "Attr: ");
  };
  const std::string name = x->LogName();
  EXPECT_THAT(logged(CurrentSave, collection, true), ElementsAre("Attr: REU " + name));
  // Hashes known, output not: what a reuse of a stored state leaves.
  x->FInitializationState.SetHasData(false);
  ASSERT_TRUE(x->PartiallyInitialized());
  // Returning true means that the output was found, not that the item is ready for use.
  // LoadSaveItem leaves the has-data flag alone, so the same item that was logged as REU when
  // saved is logged as NOT here.
  EXPECT_THAT(logged(load, collection, true), ElementsAre("Attr: NOT " + name));
  EXPECT_FALSE(x->Initialized());
  TStreamCollectionInMemory empty;
  // A missing output is an ordinary miss: the call returns false and logs no attribute line.
  EXPECT_THAT(logged(load, empty, false), IsEmpty());
}

// The broken preconditions name the checks as the cache's readers expect them.
TEST(DataCacheItems, BrokenPreconditionsNameTheirChecks) {
  TCacheWorld world;
  TTestItem* x = world.Add("X", {}, 5);
  ASSERT_EQ(x->Value(), 5);
  TStreamCollectionInMemory collection;
  const TLoadSave load(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  // The default state has another output hash than the computed item, which the second row needs.
  // The hashes differ in the fourth row as well, yet there the initialization check is the one
  // named, so StoreItemOutput tests that first.
  const TPartialInitializationState state{};
  // The rows share one item and must run in this order. The first two need it initialized, the
  // third clears its data flag, the fourth relies on that, and the fifth takes away the hashes
  // too. If a row moves, its call may meet the item in a state that trips another check or none.
  const struct {
    const char* name;
    std::function<void()> call;
    std::string expression;
  } rows[] = {
      {"LoadingAnInitializedItem", [&] { world.Cache().LoadItemOutput(*x); }, "!tableItem->Initialized()"},
      {"StoringAnotherOutputHash", [&] { world.Cache().StoreItemOutput(*x, state); },
       "tableItem->OutputHash() == state.OutputHash"},
      {"SavingAnUninitializedItem",
       [&] {
         x->FInitializationState.SetHasData(false);
         world.Cache().LoadSaveItem(CurrentSave, collection, *x);
       },
       "ls.isLoading() || tableItem->Initialized()"},
      {"StoringAnUninitializedItem", [&] { world.Cache().StoreItemOutput(*x, state); }, "tableItem->Initialized()"},
      {"LoadingAnItemWithoutHashes",
       [&] {
         x->DeInitialize("test");
         world.Cache().LoadSaveItem(load, collection, *x);
       },
       "ls.isSaving() || tableItem->PartiallyInitialized()"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string text;
    lu_test::CapturedStderr([&] { text = ErrorText(row.call); });
    // The prefix and the closing dot make the match exact. Without them "tableItem->Initialized()"
    // would also be found inside "!tableItem->Initialized()" and inside the longer condition of
    // the saving row.
    EXPECT_THAT(text, HasSubstr("Assertion failed: " + row.expression + "."));
  }
}

TEST(DataCacheTables, RecordThatCannotBeReadClearsTheTableState) {
  TCacheWorld world;
  world.Table->Initialize();
  ASSERT_FALSE(HashIsEmpty(world.Table->FOutputHash));
  TStreamCollectionInMemory collection;
  {
    // Two bytes are too few for a table record, so reading it fails. The inner scope ends the
    // write stream before the load opens the record under the same key.
    auto stream = collection.OpenStream(lsmSave, skTableStream, world.Table->UID(), THash128());
    stream->WriteBuffer("xy", 2);
  }
  TakeCollectedLogMessages();
  const TLoadSave load(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  // True says that a record was found, even though it could not be read. The hash must then be
  // empty, so that a state read only in part cannot pass for a valid one.
  EXPECT_TRUE(world.Cache().LoadSaveTable(load, collection, *world.Table));
  EXPECT_TRUE(HashIsEmpty(world.Table->FOutputHash));
  EXPECT_THAT(TakeCollectedLogMessages(), Contains(HasSubstr("Warning: AttrCache: T: ")));
  // Without a record: nothing found, nothing changed.
  TStreamCollectionInMemory empty;
  EXPECT_FALSE(world.Cache().LoadSaveTable(load, empty, *world.Table));
}

// A table whose cache record fails to read with a plain runtime error, not one of the cache's own.
class TRefusingCacheTable : public lu_test::tableitems::TTestTable {
 public:
  void tofromCache(const TLoadSave& ToFrom, TStream& stream) override {
    // Only loading throws. Saving goes to the base class, so the test can store a proper record
    // first and then fail while reading it back.
    if (ToFrom.isLoading()) throw std::runtime_error("no room");
    TTestTable::tofromCache(ToFrom, stream);
  }
};

TEST(DataCacheTables, AnyFailureOfTheRecordIsAWarningAndClearsTheTableState) {
  TCacheWorld world;
  auto owned = std::make_unique<TRefusingCacheTable>();
  owned->FUID = TUID(0xAB, 0xCE);
  owned->FName = "Odd";
  // The raw pointer is taken before ownership moves to the data set. The table is added by hand,
  // so its link back to the data set and its initialization are done here too.
  TRefusingCacheTable* table = owned.get();
  world.DataSet.Tables.Add(std::move(owned));
  table->MultiDataSet = &world.DataSet;
  table->Initialize();
  TStreamCollectionInMemory collection;
  ASSERT_TRUE(world.Cache().LoadSaveTable(CurrentSave, collection, *table));
  ASSERT_FALSE(HashIsEmpty(table->FOutputHash));
  TakeCollectedLogMessages();
  const TLoadSave load(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  bool found = false;
  SetAttrLogOption(true);
  const lu::on_leave off([] { SetAttrLogOption(false); });
  const std::string log = lu_test::CapturedStderr([&] { found = world.Cache().LoadSaveTable(load, collection, *table); });
  // The exception does not leave LoadSaveTable. Its text is reported twice, as a collected warning
  // and as an ERR line of the attribute log, and the record still counts as found.
  EXPECT_TRUE(found);
  EXPECT_TRUE(HashIsEmpty(table->FOutputHash));
  EXPECT_THAT(TakeCollectedLogMessages(), Contains("Warning: AttrCache: Odd: no room"));
  EXPECT_THAT(log, HasSubstr("Attr: ERR Odd: no room"));
}

// Two applications over the table "T" with two plain attributes; the first sorts by them.
struct TSortWorld {
  TApplication App{nullptr};
  TTable* Table = nullptr;
  TTableItem* Key = nullptr;
  TTableItem* Value = nullptr;
  TSortWorld() {
    App.Opened = true;
    App.DataCache = std::make_unique<TDataCache>();
    Table =
        App.MultiDataSet().AddTableWithoutNode(std::make_unique<lu_test::tables::TTestTable>("T", TUID(0x10, 0x10), 4), true);
    // Fixed UIDs let a second world recognize what the first one stored: a record that names an
    // attribute by UID finds the same attribute there. Each list has one value for each of the
    // table's four records.
    auto plain = [&](const char* name, uint64_t uid, std::vector<std::string> values) {
      auto a = std::make_unique<TAttributePlain>(nullptr, name, adtString, std::move(values));
      a->SetUID(TUID(0x20, uid));
      return Table->AddAttribute(std::move(a), false, false);
    };
    Key = plain("Key", 1, {"b", "a", "b", "a"});
    Value = plain("Value", 2, {"p", "q", "r", "s"});
  }
  // The request names Key and Value by UID only. Callers initialize the returned item themselves.
  TTableItem* Sort() {
    TTableItemRef key;
    key.UID = Key->UID();
    TTableItemRef value;
    value.UID = Value->UID();
    return GetSortDataRecordsForTableItem(*Table, {key}, {value});
  }
  TDataCache& Cache() { return *App.DataCache; }
};

// An application over the table "T" of three records with the double attribute "A": NaN, 1, NaN.
struct TNaNWorld {
  TApplication App{nullptr};
  TAttributePlain* A = nullptr;
  TNaNWorld() {
    App.Opened = true;
    App.DataCache = std::make_unique<TDataCache>();
    TTable* table =
        App.MultiDataSet().AddTableWithoutNode(std::make_unique<lu_test::tables::TTestTable>("T", TUID(0x10, 0x10), 3), true);
    // A NaN does not equal itself, so the two NaNs count as separate values: together with 1 the
    // three records have three unique values.
    auto a = std::make_unique<TAttributePlain>(nullptr, "A", adtDouble, std::vector<std::string>{"NaN", "1", "NaN"});
    a->SetUID(TUID(0x20, 1));
    A = static_cast<TAttributePlain*>(table->AddAttribute(std::move(a), false, false));
  }
};

// A state stored while the NaNs of an attribute were one value after the numbers, filed under the
// settings hash alone as those states were, is not reused: the attribute is computed again, with
// each NaN a value of its own.
TEST(DataCacheItems, StateStoredWithTheNaNsAsOneValueIsComputedAgain) {
  std::string oldOutput;
  TInitializationStateRecord oldState;
  {
    TNaNWorld first;
    // The attribute is computed regularly first, so that its UID, input hash and settings hash are
    // real. Only then are its values overwritten by hand with the older layout.
    first.A->EnsureInitialized();
    ASSERT_EQ(first.A->UniqueValueCount(), 3);
    // The former layout by hand: 1, then the one NaN of records 0 and 2.
    first.A->UniqueValuesDouble = TMemoryMappedFileArray<double>(std::vector<double>{1.0, std::nan("")});
    first.A->FUniqueValueCount = 2;
    // The entry width for two values is set before the length and the entries. Records 0 and 2
    // point at index 1, the shared NaN, and record 1 points at index 0, the value 1.0.
    first.A->UniqueValueOfDataRecord = TArrayOfValueIndexPacked();
    first.A->UniqueValueOfDataRecord.SetBitsFor(2);
    first.A->UniqueValueOfDataRecord.SetLength(3);
    for (const auto& [record, value] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{2, 1}})
      first.A->UniqueValueOfDataRecord.Set(record, value);
    TStringStream stream;
    first.A->tofromAttrCacheChecked(CurrentSave, &stream);
    oldOutput = stream.TakeData();
    // The first three fields are what the second world's attribute could be matched against. The
    // output hash is invented and serves only as the key under which the old output is filed
    // below.
    oldState = {first.A->UID(), first.A->InputHash(), first.A->CalcSettingsHash(), THash128{0x51, 0x52}, {}};
  }
  TNaNWorld world;
  TStreamCollection& memory = world.App.DataCache->MemoryCollection();
  {
    // The output is stored as well as the state. If the old state were accepted, there would be
    // something to read, and the unique value count below would come out as 2 instead of 3.
    auto stream = memory.OpenStream(lsmSave, skAttributeStream, oldState.UID, oldState.OutputHash);
    stream->WriteBuffer(oldOutput.data(), oldOutput.size());
  }
  memory.AddInitializationState(oldState.UID, oldState);
  // A marker that a computation replaces with a real time. If it is still -1 afterwards, the
  // output came from the cache.
  world.A->LastInitializationTime = TDateTime(-1.0);
  EXPECT_EQ(world.A->UniqueValueCount(), 3);
  EXPECT_NE(world.A->LastInitializationTime.Val(), -1.0);
  EXPECT_NE(world.A->ValueIndexOfRecord(0), world.A->ValueIndexOfRecord(2));
  // The state of the computation is filed beside the old one, and a next run takes it.
  EXPECT_EQ(world.App.DataCache->GetInitializationStates(oldState.UID).size(), 2u);
  // Now a usable state exists, so the marker must survive this run. The count of 3 shows that the
  // new state was taken and not the old one, which would give 2.
  world.A->DeInitialize("again");
  world.A->LastInitializationTime = TDateTime(-1.0);
  EXPECT_EQ(world.A->UniqueValueCount(), 3);
  EXPECT_EQ(world.A->LastInitializationTime.Val(), -1.0);
}

// A temporary-item record written by hand: the versions, the table, the text and the origin.
void PutTempRecord(TStreamCollection& collection, const TUID& uid, const TUID& table, std::string text,
                   const TUID& origin) {
  auto stream = collection.OpenStream(lsmSave, skTempItem, uid, THash128());
  TLoadSave ls = CurrentSave;
  ls.tofromStreamVersion(*stream);
  // The tofrom functions serve reading and writing through the same argument, so the const UIDs
  // are copied into variables first. The text is already a copy of the caller's.
  TUID t = table;
  TUID o = origin;
  ls.tofromBinaryUID(*stream, t);
  ls.tofromBinaryString(*stream, text);
  ls.tofromBinaryUID(*stream, o);
}

TEST(DataCacheTemporaryItems, RestoredFromTheirDescriptionAndOrigin) {
  std::string image;
  TUID sortUID;
  std::string sortRecord;
  {
    TSortWorld first;
    TTableItem* sort = first.Sort();
    sort->EnsureInitialized();
    sortUID = sort->UID();
    image = [&] {
      TStringStream stream;
      first.Cache().SaveToStream(first.App.MultiDataSet(), stream, false);
      return stream.TakeData();
    }();
    // Keeps the raw bytes of the sort item's record, so that they can be filed below under UIDs to
    // which they do not belong. The buffer is sized from the stream before it is filled.
    auto record = first.Cache().MemoryCollection().OpenStream(lsmLoad, skTempItem, sortUID, THash128());
    ASSERT_TRUE(record);
    sortRecord.resize(static_cast<size_t>(record->GetSize()));
    record->ReadBuffer(sortRecord.data(), sortRecord.size());
  }
  // Sort is never called in this world, so the sort item can come into being only by being
  // restored from its record.
  TSortWorld world;
  std::vector<std::unique_ptr<TStreamCollection>> list;
  list.push_back(std::make_unique<TStreamCollectionReader>(std::make_unique<TStringStream>(image)));
  TMultiDataSet& tables = world.App.MultiDataSet();
  world.Cache().SetCollections(std::move(list), &tables);
  TStreamCollection& memory = world.Cache().MemoryCollection();

  // A description that comes back under another UID is none.
  const TUID other(0x77, 1);
  {
    auto stream = memory.OpenStream(lsmSave, skTempItem, other, THash128());
    stream->WriteBuffer(sortRecord.data(), sortRecord.size());
  }
  EXPECT_EQ(world.Cache().RestoreTemporaryItem(tables, other), nullptr);
  // The description was carried out before its UID was found not to fit, so the sort item now
  // exists under its own UID although null was returned. It is removed here so that the next step
  // has to restore it afresh.
  EXPECT_NE(tables.GetAttributeByUIDNoCreate(sortUID), nullptr);
  world.Table->RemoveAttributeNoGhost(sortUID);
  ASSERT_EQ(tables.GetAttributeByUIDNoCreate(sortUID), nullptr);

  // An item that stands for another: the origin is restored first, then the item is the one of its UID.
  PutTempRecord(memory, world.Key->UID(), world.Table->UID(), "", sortUID);
  // The record under Key's UID names the sort item as its origin. Restoring therefore creates the
  // sort item as well, while the result is Key itself, which was in the table already.
  EXPECT_EQ(world.Cache().RestoreTemporaryItem(tables, world.Key->UID()), world.Key);
  TTableItem* restored = tables.GetAttributeByUIDNoCreate(sortUID);
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->Table(), world.Table);
  EXPECT_EQ(restored->TempAttributeFor, taSortDataRecordsForTable);
  // It is served from the file without sorting again.
  EXPECT_EQ(world.Cache().RestoreTemporaryItem(tables, sortUID), restored);

  // Without a record, or with one of an unknown table: none.
  EXPECT_EQ(world.Cache().RestoreTemporaryItem(tables, TUID(0x78, 1)), nullptr);
  // No table here has the UID 0x99, 9, so the item would have nowhere to go.
  PutTempRecord(memory, TUID(0x79, 1), TUID(0x99, 9), sortRecord, TUID());
  EXPECT_EQ(world.Cache().RestoreTemporaryItem(tables, TUID(0x79, 1)), nullptr);

  // Origins that lead round in a circle are refused, not followed for ever.
  PutTempRecord(memory, TUID(0x80, 1), world.Table->UID(), "", TUID(0x80, 2));
  PutTempRecord(memory, TUID(0x80, 2), world.Table->UID(), "", TUID(0x80, 1));
  // Emptied so that the cycle message found below can only come from the next call.
  TakeCollectedLogMessages();
  EXPECT_EQ(world.Cache().RestoreTemporaryItem(tables, TUID(0x80, 1)), nullptr);
  EXPECT_THAT(TakeCollectedLogMessages(), Contains(HasSubstr("its origins form a cycle")));
}

// A full save renders every dashboard: what only a dashboard asks for, a chart's values, is stored too.
class DataCacheFullSave : public lu_test::rendering::WebItemsFixture {};

TEST_F(DataCacheFullSave, StoresTheValuesOfTheDashboardsCharts) {
  auto* chart = AddItem(std::make_unique<TDashboardItemNativeChart>(Board, "Bars", dtCenterPane, T1->UID()));
  chart->Settings.SetChartSettings(std::make_unique<TBarChartSettings>());
  chart->Settings.ChartSettings().XAxisAttribute = {Column("INT")->UID(), "INT"};
  // Replaced after the chart is set up, so the cache starts out empty and the outputs in the
  // stream are the work of the save below.
  App.DataCache = std::make_unique<TDataCache>();
  TStringStream stream;
  App.DataCache->SaveToStream(DataSet, stream, true);
  TStreamCollectionReader file(std::make_unique<TStringStream>(stream.TakeData()));
  std::vector<std::string> stored;
  // An item counts only if it has the chart values purpose, is initialized and has its output in
  // the file. Initialized() is tested before the output hash is used as a key. Two items are
  // expected, in either order.
  for (TTable* table : DataSet.GetTables())
    for (TTableItem* item : table->GetAttributes())
      if (item->TempAttributeFor == taNativeChartValues && item->Initialized() &&
          file.Contains(skAttributeStream, item->UID(), item->OutputHash()))
        stored.push_back(item->Name());
  EXPECT_THAT(stored, testing::UnorderedElementsAre(testing::StartsWith("chart_data_and_values_"),
                                                    testing::StartsWith("chart_values_")));
}

class DataCacheFiles : public lu_test::TempFolderTest {};

// A cache file that is damaged or from another program is a miss with a log line, and the next save
// replaces it.
TEST_F(DataCacheFiles, DamagedFileIsAMissAndIsReplacedOnTheNextSave) {
  const std::string base = At("app.lup");
  const auto withHeader = [](const std::string& bytes) {
    // Builds a well-formed collection whose only record is the given header, filed as skExtraInfo
    // under a default UID and hash. The inner scope closes the record's stream before Finish, and
    // Finish runs before the bytes are taken; in another order the collection would be incomplete.
    TStreamCollectionWriter writer(std::make_unique<TStringStream>(), false);
    {
      auto header = writer.OpenStream(lsmSave, skExtraInfo, TUID(), THash128());
      header->WriteBuffer(bytes.data(), bytes.size());
    }
    writer.Finish();
    return static_cast<TStringStream&>(writer.BaseStream()).TakeData();
  };
  const std::string foreign = withHeader(HeaderBytes(
      DataCacheFormatNumber, TVersionSet(CurrentMajorFormatVersion - 1, {}), ApplicationCurrentMinorVersion));
  const std::string earlierStep = withHeader(HeaderBytes(DataCacheFormatNumber, ApplicationCurrentMajorVersion,
                                                         ApplicationCurrentMinorVersion, DataCacheStepNativeChartValueCells));
  // Text or a file cut short is no valid collection and gives the Info line about opening. A
  // well-formed collection is opened and then refused by its header with the Warning. The
  // truncated file is the foreign one without its last 9 bytes, and it is reported as invalid, not
  // as a version mismatch.
  const struct {
    const char* name;
    std::string file;
    std::string log;
  } cases[] = {
      {"not a collection", "not a cache at all, only text", "Info: Failed to open attribute cache: Invalid StreamCollection File"},
      {"truncated", foreign.substr(0, foreign.size() - 9), "Info: Failed to open attribute cache: Invalid StreamCollection File"},
      {"other program version", foreign, "Warning: Attribute cache version mismatch, skip loading attribute cache."},
      {"earlier cache step", earlierStep, "Warning: Attribute cache version mismatch, skip loading attribute cache."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TCacheWorld world;
    // Overwrites the good file that the previous round saved, so each case starts from its own
    // damaged content.
    WriteFile(base + ".cache", c.file);
    TakeCollectedLogMessages();
    TDateTime time(0);
    const std::string printed = lu_test::CapturedStderr([&] { world.Cache().Load(base, world.DataSet, time); });
    TakeCollectedLogMessages();
    EXPECT_THAT(world.Cache().Collections(), IsEmpty());
    EXPECT_THAT(printed, HasSubstr(c.log));
    // Size and time describe the file found on disk, so they are set even though its content was
    // refused.
    EXPECT_EQ(world.App.AttrCacheSize, static_cast<int64_t>(c.file.size()));
    EXPECT_NE(time.Val(), 0.0);

    // After the miss the cache works as usual: X is computed, and the snapshot replaces the
    // refused file. The next world then gets 5 from that file without computing.
    world.Add("X", {}, 5)->EnsureInitialized();
    TStringStream snapshot;
    world.Cache().SaveToStream(world.DataSet, snapshot, false);
    WriteCacheFile(base, snapshot, -1);
    TCacheWorld next;
    next.Cache().Load(base, next.DataSet, time);
    ASSERT_EQ(next.Cache().Collections().size(), 1u);
    EXPECT_EQ(next.Add("X", {}, 5)->Value(), 5);
    EXPECT_EQ(next.ComputeCounts["X"], 0);
  }
  // No file: the cache stays empty and the time as it was.
  std::filesystem::remove(base + ".cache");
  {
    // A name that exists but no one can open (a bound socket) is a miss too, not a failed load.
    SCOPED_TRACE("cannot be opened");
    // Binding the socket creates an entry at the cache's path that cannot be opened like a regular
    // file. Binding fails on a path that exists, which is why the cache file was removed just
    // before.
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    // Also runs when an ASSERT leaves the test early. The entry must be gone at the end of this
    // block, because the last check needs a missing file.
    lu::on_leave closeSocket([&] {
      ::close(socket);
      std::filesystem::remove(base + ".cache");
    });
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = base + ".cache";
    // sun_path is a fixed array. A length below its size leaves room for the closing zero, so the
    // size() + 1 bytes copied next fit.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    TCacheWorld world;
    TDateTime time(0);
    std::string printed;
    EXPECT_NO_THROW(printed = lu_test::CapturedStderr([&] { world.Cache().Load(base, world.DataSet, time); }));
    TakeCollectedLogMessages();
    EXPECT_THAT(world.Cache().Collections(), IsEmpty());
    EXPECT_THAT(printed, HasSubstr("Info: Failed to open attribute cache: Failed to open file: " + path));
  }
  TCacheWorld world;
  // A start value other than 0 shows that Load really leaves the time alone when there is no file,
  // and does not reset it.
  TDateTime time(7.0);
  world.Cache().Load(base, world.DataSet, time);
  EXPECT_THAT(world.Cache().Collections(), IsEmpty());
  EXPECT_EQ(time.Val(), 7.0);
}

}  // namespace
}  // namespace DudizezAzevoz
