#include "UStreams.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/tableitems/DataCacheTesting.h"
#include "fixtures/tableitems/TableItemTesting.h"
#include "log/ULogging.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UHashStream.h"
#include "tableitems/UTableItem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::AttrLogLines;
using lu_test::HashListBytes;
using lu_test::NameUID;
using lu_test::Quietly;
using lu_test::TItemWorld;
using lu_test::TDataCacheStore;
using lu_test::TLentDataCache;
using lu_test::tableitems::TTestItem;
using testing::ElementsAre;

using TStore = std::shared_ptr<TDataCacheStore>;

// An application that uses the store's data cache while it lives.
struct TCachedWorld : TItemWorld {
  TLentDataCache Lent;
  explicit TCachedWorld(const TStore& store) : Lent(store, App.DataCache) {}

  int32_t Computed(const std::string& name) { return ComputeCounts[name]; }
  TDataCache& Cache() { return *App.DataCache; }
  size_t StateCount(const std::string& name) { return Cache().GetInitializationStates(NameUID(name)).size(); }
};



// X is a filter with an offset; Y reads it and adds one.
TTestItem* AddFilterAndReader(TCachedWorld& world, int32_t filterOffset) {
  world.Add("X", {}, filterOffset);
  return world.Add("Y", {"X"}, 1);
}

TStore StoreWithFilterAt(int32_t offset) {
  auto store = std::make_shared<TDataCacheStore>();
  TCachedWorld first(store);
  EXPECT_EQ(AddFilterAndReader(first, offset)->Value(), offset + 1);
  return store;
}

TEST(Reuse, HitServesStateAndOutputWithoutComputing) {
  const TStore store = StoreWithFilterAt(5);
  TCachedWorld world(store);
  TTestItem* y = AddFilterAndReader(world, 5);
  EXPECT_EQ(y->Value(), 6);
  EXPECT_EQ(world.Computed("Y"), 0);
  EXPECT_EQ(world.Computed("X"), 0);
  // The filter's hash was needed, its output not.
  TTestItem* x = world.Item("X");
  EXPECT_TRUE(x->PartiallyInitialized());
  EXPECT_FALSE(x->Initialized());
  EXPECT_EQ(x->Value(), 5);
  EXPECT_EQ(world.Computed("X"), 0);
  EXPECT_EQ(y->Dependencies(), std::set<TUID>{NameUID("X")});
  // The dependency is tracked: a change of the filter reaches the reader.
  Quietly([&] { static_cast<TTestItem::TSettings*>(x->MutableSettings())->Offset = 9; });
  EXPECT_FALSE(y->PartiallyInitialized());
  EXPECT_EQ(y->Value(), 10);
}

// Only the item's own computation stamps it; a state taken from the cache keeps the stamp it had.
TEST(Reuse, OnlyAComputationSetsTheLastInitializationTime) {
  const TStore store = StoreWithFilterAt(5);
  TCachedWorld world(store);
  TTestItem* y = AddFilterAndReader(world, 5);
  y->LastInitializationTime = TDateTime(-1.0);
  y->DeInitialize("test");
  EXPECT_EQ(y->Value(), 6);
  EXPECT_EQ(world.Computed("Y"), 0);
  EXPECT_EQ(y->LastInitializationTime.Val(), -1.0);

  TCachedWorld fresh(std::make_shared<TDataCacheStore>());
  TTestItem* z = AddFilterAndReader(fresh, 7);
  z->LastInitializationTime = TDateTime(-1.0);
  z->DeInitialize("test");
  const double before = Now().Val();
  EXPECT_EQ(z->Value(), 8);
  EXPECT_GE(fresh.Computed("Y"), 1);
  EXPECT_GE(z->LastInitializationTime.Val(), before);
}

TEST(Reuse, MissComputes) {
  const TStore store = StoreWithFilterAt(5);
  TCachedWorld world(store);
  EXPECT_EQ(AddFilterAndReader(world, 7)->Value(), 8);
  EXPECT_EQ(world.Computed("X"), 1);
  EXPECT_EQ(world.Computed("Y"), 1);
  EXPECT_EQ(world.StateCount("Y"), 2u);
}

TEST(Reuse, ModeOneGivesHashesOnly) {
  const TStore store = StoreWithFilterAt(5);
  TCachedWorld world(store);
  TTestItem* y = AddFilterAndReader(world, 5);
  const int32_t loads = store->OutputLoads();
  y->LoadFromDataCache(1);
  EXPECT_EQ(store->OutputLoads(), loads);
  EXPECT_TRUE(y->PartiallyInitialized());
  EXPECT_FALSE(y->HasData());
  EXPECT_EQ(y->OutputHash(), world.Cache().GetInitializationStates(NameUID("Y"))[0].OutputHash);

  // Without a stored state the item stays as it was and nothing is computed.
  TTestItem* z = world.Add("Z", {}, 3);
  z->LoadFromDataCache(1);
  EXPECT_FALSE(z->PartiallyInitialized());
  EXPECT_EQ(world.Computed("Z"), 0);
  EXPECT_EQ(world.Computed("X") + world.Computed("Y"), 0);
}

TEST(Reuse, ModesTwoAndThreeCheckDependenciesWithoutComputing) {
  const TStore store = StoreWithFilterAt(5);
  {
    // The stored state's dependency does not exist here.
    TCachedWorld world(store);
    TTestItem* y = world.Add("Y", {"X"}, 1);
    y->LoadFromDataCache(2);
    EXPECT_FALSE(y->PartiallyInitialized());
    EXPECT_EQ(world.Computed("Y"), 0);
  }
  {
    // The dependency exists but has no stored state for its settings: rejected, nothing computed.
    TCachedWorld world(store);
    TTestItem* y = AddFilterAndReader(world, 6);
    y->LoadFromDataCache(2);
    EXPECT_FALSE(y->PartiallyInitialized());
    EXPECT_FALSE(world.Item("X")->PartiallyInitialized());
    EXPECT_EQ(world.Computed("X") + world.Computed("Y"), 0);
  }
  {
    TCachedWorld world(store);
    TTestItem* y = AddFilterAndReader(world, 5);
    y->LoadFromDataCache(3);
    EXPECT_TRUE(y->PartiallyInitialized());
    EXPECT_FALSE(y->HasData());
    y->LoadFromDataCache(2);
    EXPECT_TRUE(y->Initialized());
    EXPECT_EQ(y->Value(), 6);
    EXPECT_TRUE(world.Item("X")->PartiallyInitialized());
    EXPECT_FALSE(world.Item("X")->HasData());
    EXPECT_EQ(world.Computed("X") + world.Computed("Y"), 0);
  }
}

TEST(Reuse, StateOfAChangedDependencyIsSkippedForTheNext) {
  auto store = std::make_shared<TDataCacheStore>();
  {
    TCachedWorld first(store);
    TTestItem* y = AddFilterAndReader(first, 5);
    EXPECT_EQ(y->Value(), 6);
    Quietly([&] { static_cast<TTestItem::TSettings*>(first.Item("X")->MutableSettings())->Offset = 6; });
    EXPECT_EQ(y->Value(), 7);
  }
  TCachedWorld world(store);
  const std::vector<TInitializationStateRecord> states = world.Cache().GetInitializationStates(NameUID("Y"));
  ASSERT_EQ(states.size(), 2u);
  TTestItem* y = AddFilterAndReader(world, 6);
  EXPECT_EQ(y->Value(), 7);
  EXPECT_EQ(world.Computed("Y"), 0);
  EXPECT_TRUE(y->OutputHash() == states[0].OutputHash || y->OutputHash() == states[1].OutputHash);
}

TEST(Reuse, PartialStateIsCompletedByLoadingOrComputing) {
  const TStore store = StoreWithFilterAt(5);
  {
    TCachedWorld world(store);
    TTestItem* y = AddFilterAndReader(world, 5);
    const luhash_t hash = y->OutputHash();
    EXPECT_FALSE(y->HasData());
    EXPECT_EQ(y->Value(), 6);
    EXPECT_EQ(world.Computed("Y"), 0);
    EXPECT_EQ(y->OutputHash(), hash);
  }
  {
    // The output is gone from the cache: the item computes it, and it hashes as stored.
    TCachedWorld world(store);
    TTestItem* y = AddFilterAndReader(world, 5);
    const luhash_t hash = y->OutputHash();
    world.Cache().RemoveItemOutput(y->UID(), hash);
    EXPECT_EQ(y->Value(), 6);
    EXPECT_EQ(world.Computed("Y"), 1);
    EXPECT_EQ(y->OutputHash(), hash);
  }
}

TEST(Reuse, FilterToggledOffAndOnIsServedFromTheStoredState) {
  auto store = std::make_shared<TDataCacheStore>();
  TCachedWorld world(store);
  TTestItem* y = AddFilterAndReader(world, 5);
  TTestItem* x = world.Item("X");
  const auto setFilter = [&](int32_t offset) {
    Quietly([&] { static_cast<TTestItem::TSettings*>(x->MutableSettings())->Offset = offset; });
  };
  EXPECT_EQ(y->Value(), 6);
  setFilter(0);
  EXPECT_EQ(y->Value(), 1);
  setFilter(5);
  EXPECT_EQ(y->Value(), 6);
  EXPECT_EQ(world.Computed("X"), 2);
  EXPECT_EQ(world.Computed("Y"), 2);
  setFilter(0);
  EXPECT_EQ(y->Value(), 1);
  EXPECT_EQ(world.Computed("X"), 2);
  EXPECT_EQ(world.Computed("Y"), 2);
}

// A reader stored once per value of its filter: every state names the same dependency, and the one
// whose input matches the filter's present value gives the reader its hashes, with and without the
// dependency check, among many that do not.
TEST(Reuse, StateOfThePresentValueIsFoundAmongManyOfOneDependency) {
  constexpr int32_t Values = 40;
  auto store = std::make_shared<TDataCacheStore>();
  std::vector<luhash_t> outputs;
  {
    TCachedWorld first(store);
    TTestItem* y = AddFilterAndReader(first, 0);
    for (int32_t offset = 0; offset < Values; ++offset) {
      Quietly([&] { static_cast<TTestItem::TSettings*>(first.Item("X")->MutableSettings())->Offset = offset; });
      EXPECT_EQ(y->Value(), offset + 1);
      outputs.push_back(y->OutputHash());
    }
    EXPECT_EQ(first.StateCount("Y"), static_cast<size_t>(Values));
  }
  for (const int32_t mode : {1, 3}) {
    for (const int32_t offset : {0, 17, Values - 1}) {
      TCachedWorld world(store);
      TTestItem* y = AddFilterAndReader(world, offset);
      y->LoadFromDataCache(mode);
      EXPECT_TRUE(y->PartiallyInitialized()) << mode << " " << offset;
      EXPECT_EQ(y->OutputHash(), outputs[static_cast<size_t>(offset)]) << mode << " " << offset;
      EXPECT_EQ(world.Computed("Y"), 0) << mode << " " << offset;
      EXPECT_EQ(y->Value(), offset + 1);
    }
  }
  // A value no state has: nothing to take.
  TCachedWorld world(store);
  TTestItem* y = AddFilterAndReader(world, Values + 5);
  y->LoadFromDataCache(1);
  EXPECT_FALSE(y->PartiallyInitialized());
  EXPECT_EQ(y->Value(), Values + 6);
}

// States of one setting that name other dependencies: each is checked against the hash over its own.
TEST(Reuse, StateIsCheckedAgainstTheHashOverItsOwnDependencies) {
  auto store = std::make_shared<TDataCacheStore>();
  {
    TCachedWorld first(store);
    TTestItem* x = first.Add("X", {}, 5);
    first.Add("Z", {}, 2);
    TTestItem* y = first.Add("Y", {"X", "Z"}, 1);
    EXPECT_EQ(y->Value(), 8);
    // Looked at first: the reader's state when it read X alone.
    first.Cache().MemoryCollection().AddInitializationState(
        y->UID(), {y->UID(), luhash_t{0, 1}, y->CalcSettingsHash(), luhash_t{7, 7}, {x->UID()}});
  }
  for (const int32_t mode : {1, 3}) {
    TCachedWorld world(store);
    TTestItem* x = world.Add("X", {}, 5);
    TTestItem* z = world.Add("Z", {}, 2);
    TTestItem* y = world.Add("Y", {"X", "Z"}, 1);
    x->LoadFromDataCache(1);
    z->LoadFromDataCache(1);
    ASSERT_TRUE(x->PartiallyInitialized() && z->PartiallyInitialized());
    const std::vector<TInitializationStateRecord> stored = world.Cache().GetInitializationStates(y->UID());
    ASSERT_EQ(stored.size(), 2u);
    ASSERT_EQ(stored[0].InputHash, (luhash_t{0, 1}));
    y->LoadFromDataCache(mode);
    EXPECT_TRUE(y->PartiallyInitialized()) << mode;
    EXPECT_EQ(y->OutputHash(), stored[1].OutputHash) << mode;
    EXPECT_EQ(y->Value(), 8) << mode;
    EXPECT_EQ(world.Computed("Y"), 0) << mode;
  }
}

// Hashing a state's dependencies may compute one of them, and that computation may change another's
// output (here A, whose stored output is gone, fails where its stored state had succeeded). The next
// state of the same dependencies is then checked against the input as it is now, not as the first
// hash saw it.
TEST(Reuse, NextStateIsCheckedAgainstTheInputThatHashingLeft) {
  auto store = std::make_shared<TDataCacheStore>();
  {
    TCachedWorld first(store);
    first.Add("A", {}, 3);
    first.Add("B", {}, 2);
    EXPECT_EQ(first.Add("Y", {"A", "B"}, 1)->Value(), 6);
  }
  TCachedWorld world(store);
  TTestItem* a = world.Add("A", {}, 3);
  TTestItem* b = world.Add("B", {}, 2);
  // Another setting, the same output: B has no stored state and is computed.
  static_cast<TTestItem::TSettings*>(b->MutableSettings())->Scope = 1;
  TTestItem* y = world.Add("Y", {"A", "B"}, 1);
  const std::vector<TInitializationStateRecord> statesOfA = world.Cache().GetInitializationStates(a->UID());
  ASSERT_EQ(statesOfA.size(), 1u);
  world.Cache().RemoveItemOutput(a->UID(), statesOfA[0].OutputHash);
  a->FThrow = "fails now";
  b->FDuringCompute = [&](TTestItem&) {
    try {
      (void)a->Value();
    } catch (const std::exception&) {
    }
  };
  const std::vector<TInitializationStateRecord> stored = world.Cache().GetInitializationStates(y->UID());
  ASSERT_EQ(stored.size(), 1u);
  // A state of the same dependencies that is looked at first and does not fit.
  world.Cache().MemoryCollection().AddInitializationState(
      y->UID(), {y->UID(), luhash_t{0, 1}, stored[0].SettingsHash, luhash_t{7, 7}, stored[0].UIDs});
  ASSERT_EQ(world.Cache().GetInitializationStates(y->UID())[0].InputHash, (luhash_t{0, 1}));
  Quietly([&] { y->LoadFromDataCache(1); });
  EXPECT_TRUE(a->HasFatalErrors());
  EXPECT_NE(a->OutputHash(), statesOfA[0].OutputHash);
  EXPECT_FALSE(y->PartiallyInitialized());
}

TEST(Reuse, InitializedItemIsLeftAlone) {
  const TStore store = StoreWithFilterAt(5);
  TCachedWorld world(store);
  TTestItem* y = AddFilterAndReader(world, 7);
  EXPECT_EQ(y->Value(), 8);
  const luhash_t output = y->OutputHash();
  EXPECT_EQ(y->LoadFromDataCache(0), y->CalcSettingsHash());
  EXPECT_EQ(y->OutputHash(), output);
}

// Stored states whose dependency sets form a cycle: B's reuse meets A while A's own reuse is still
// looking, so B is computed, and A with it. A stored state must not replace that fresh result.
TEST(Reuse, CycleOfStoredStatesKeepsTheFreshComputation) {
  luhash_t realA;
  luhash_t realB;
  {
    TItemWorld plain;
    plain.Add("A", {}, 3);
    TTestItem* b = plain.Add("B", {"A"}, 0);
    realB = b->OutputHash();
    realA = plain.Item("A")->OutputHash();
  }
  auto store = std::make_shared<TDataCacheStore>();
  TCachedWorld world(store);
  TTestItem* a = world.Add("A", {}, 3);
  TTestItem* b = world.Add("B", {"A"}, 0);
  const std::string inputOfA =
      HashListBytes(luhash_t{0, 1}) + HashListBytes(realB) + HashListBytes(world.App.DisplaySettings.Hash());
  const luhash_t staleOutput{1, 2};
  TStreamCollection& memory = world.Cache().MemoryCollection();
  memory.AddInitializationState(a->UID(), {a->UID(),
                                           HashBytes(inputOfA.data(), static_cast<int32_t>(inputOfA.size())),
                                           a->CalcSettingsHash(),
                                           staleOutput,
                                           {b->UID()}});
  memory.AddInitializationState(b->UID(), {b->UID(), luhash_t{5, 5}, b->CalcSettingsHash(), luhash_t{3, 4}, {a->UID()}});

  EXPECT_EQ(a->OutputHash(), realA);
  EXPECT_TRUE(a->Initialized());
  EXPECT_EQ(a->Value(), 3);
  EXPECT_EQ(a->Dependencies(), std::set<TUID>());
  EXPECT_EQ(world.Computed("A"), 1);
  EXPECT_EQ(b->Value(), 3);
  EXPECT_EQ(b->OutputHash(), realB);
}

// A chain of stored states deeper than the reuse follows: the deep end is computed instead of the
// walk running on, and the result is the same.
TEST(Reuse, DeepChainOfStoredStatesIsCutAndComputed) {
  constexpr int32_t Length = 400;
  auto store = std::make_shared<TDataCacheStore>();
  const auto build = [](TCachedWorld& world) {
    TTestItem* last = world.Add("I0", {}, 1);
    for (int32_t i = 1; i < Length; ++i)
      last = world.Add("I" + std::to_string(i), {"I" + std::to_string(i - 1)}, 1);
    return last;
  };
  {
    TCachedWorld first(store);
    EXPECT_EQ(build(first)->Value(), Length);
  }
  TCachedWorld world(store);
  EXPECT_EQ(build(world)->Value(), Length);
  int32_t computed = 0;
  for (int32_t i = 0; i < Length; ++i) computed += world.Computed("I" + std::to_string(i));
  EXPECT_GT(computed, 0);
  EXPECT_LT(computed, Length);
}

// ---- The item's record in the attribute cache ----

TLoadSave AttrCacheContext(TLoadSaveEnum mode, int32_t major = CurrentMajorFormatVersion) {
  return TLoadSave(mode, TVersionSet(major, {}), ApplicationCurrentMinorVersion);
}

class TOtherTestItem : public TTestItem {
 public:
  using TTestItem::TTestItem;
  std::string TypeName() const override { return "TOtherTestItem"; }
};

std::string RecordOf(TTableItem& item, int32_t major = CurrentMajorFormatVersion) {
  TStringStream stream;
  EXPECT_TRUE(item.TryTofromAttrCache(AttrCacheContext(lseSaveBinary, major), &stream));
  return stream.TakeData();
}

TEST(AttrCache, RecordRoundTrip) {
  TItemWorld world;
  TTestItem* x = world.Add("X", {}, 5);
  x->FDuringCompute = [](TTestItem& item) { item.AddFatalError("careful"); };
  Quietly([&] { x->EnsureInitialized(); });
  x->FPictureCount = 3;
  const std::string record = RecordOf(*x);

  TTestItem copy(nullptr);
  TStringStream stream(record);
  EXPECT_TRUE(copy.TryTofromAttrCache(AttrCacheContext(lseLoadBinary), &stream));
  EXPECT_EQ(copy.RawValue(), x->RawValue());
  EXPECT_EQ(copy.FFatalErrors, x->FFatalErrors);
  EXPECT_EQ(copy.FPictureCount, 3);
  EXPECT_TRUE(copy.FComputedDisplaySettings == x->FComputedDisplaySettings);
  EXPECT_EQ(stream.Seek(0, soCurrent), static_cast<int64_t>(record.size()));
}

TEST(AttrCache, RecordsThatCannotBeReadLeaveNoOutput) {
  TItemWorld world;
  TTestItem* x = world.Add("X", {}, 5);
  EXPECT_EQ(x->Value(), 5);
  const std::string record = RecordOf(*x);

  const struct {
    const char* name;
    std::string bytes;
    int32_t major;
    bool otherClass;
    const char* log;
  } cases[] = {
      {"AnotherClass", record, CurrentMajorFormatVersion, true, "Attribute types differ"},
      {"TooOld", record, 152, false, "Cache too old"},
      {"Short", record.substr(0, record.size() - 3), CurrentMajorFormatVersion, false, "Stream Read Error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TTestItem> target =
        c.otherClass ? std::make_unique<TOtherTestItem>(nullptr) : std::make_unique<TTestItem>(nullptr);
    target->SetName("Target");
    target->RecreateOutput();
    TStringStream stream(c.bytes);
    bool result = true;
    const auto lines = AttrLogLines(
        "ERR", [&] { result = target->TryTofromAttrCache(AttrCacheContext(lseLoadBinary, c.major), &stream); });
    EXPECT_FALSE(result);
    EXPECT_THAT(lines, ElementsAre("ERR .Target(" + TUID().ToString() + "): " + c.log));
    EXPECT_EQ(target->FOutput, nullptr);
  }
}

// An output that fails with a plain standard exception, as a damaged length or a broken invariant does.
class TFailingOutputItem : public TTestItem {
 public:
  using TTestItem::TTestItem;
  struct TFailingOutput : TOutputBase {
    void tofromStream(const TLoadSave&, TStream&) override { throw std::runtime_error("x"); }
  };

 protected:
  std::unique_ptr<TOutputBase> CreateOutput() override { return std::make_unique<TFailingOutput>(); }
};

TEST(AttrCache, OtherFailuresOfTheRecordAreLoggedAndLeaveNoOutput) {
  TItemWorld world;
  TTestItem* x = world.Add("X", {}, 5);
  EXPECT_EQ(x->Value(), 5);
  TFailingOutputItem target(nullptr);
  target.SetName("Target");
  target.RecreateOutput();
  TStringStream stream(RecordOf(*x));
  bool result = true;
  std::vector<std::string> warnings;
  const auto lines = AttrLogLines("ERR", [&] {
    result = target.TryTofromAttrCache(AttrCacheContext(lseLoadBinary), &stream);
    warnings = TakeCollectedLogMessages();
  });
  EXPECT_FALSE(result);
  const std::string logName = ".Target(" + TUID().ToString() + ")";
  EXPECT_THAT(warnings, ElementsAre("Warning: AttrCache: " + logName + ": x"));
  EXPECT_THAT(lines, ElementsAre("ERR " + logName + ": x"));
  EXPECT_EQ(target.FOutput, nullptr);
}

TEST(AttrCache, LegacyListsOfVersion153AreSkipped) {
  TStringStream stream;
  const TLoadSave ls = AttrCacheContext(lseSaveBinary, 153);
  std::string type = "TTestItem";
  ls.tofromBinaryString(stream, type);
  TDisplaySettings display;
  display.TrueStr = "Yes";
  display.tofromStream(ls, stream);
  int32_t pictures = 2;
  ls.tofromBinary32(stream, pictures);
  uint8_t global = 1, notUnique = 0, hasOutput = 1;
  ls.tofromBinary8(stream, global);
  ls.tofromBinary8(stream, notUnique);
  std::set<TUID> dependencies{TUID(1, 7), TUID(2, 8)};
  std::set<TUID> tables{TUID(3, 9)};
  ls.tofromBinaryUIDSet(stream, dependencies);
  ls.tofromBinaryUIDSet(stream, tables);
  std::set<std::string> errors{"e."};
  ls.tofromBinaryStringSet(stream, errors);
  ls.tofromBinary8(stream, hasOutput);
  int64_t value = 41;
  ls.tofromBinary64(stream, value);

  TTestItem item(nullptr);
  TStringStream in(stream.TakeData());
  EXPECT_TRUE(item.TryTofromAttrCache(AttrCacheContext(lseLoadBinary, 153), &in));
  EXPECT_EQ(item.FComputedDisplaySettings.TrueStr, "Yes");
  EXPECT_EQ(item.FPictureCount, 2);
  EXPECT_TRUE(item.FInGlobalTable);
  EXPECT_EQ(item.FFatalErrors, errors);
  EXPECT_EQ(item.RawValue(), 41);

  // From 154 on the lists are absent.
  TItemWorld world;
  TTestItem* x = world.Add("X", {}, 5);
  EXPECT_EQ(x->Value(), 5);
  EXPECT_EQ(RecordOf(*x, 153).size(), RecordOf(*x, 154).size() + 8);
}

TEST(AttrCache, RecordWithoutOutputDeletesTheOutput) {
  TTestItem empty(nullptr);
  const std::string record = RecordOf(empty);
  TTestItem target(nullptr);
  target.RecreateOutput();
  TStringStream stream(record);
  EXPECT_TRUE(target.TryTofromAttrCache(AttrCacheContext(lseLoadBinary), &stream));
  EXPECT_EQ(target.FOutput, nullptr);
}

// The lists of numbers in outputs: a damaged count fails where the stream ends, before any memory
// for it is taken, and a negative one loads nothing.
TEST(AttrCache, NumberListsOfOutputs) {
  std::vector<int32_t> list{3, -1, 7};
  TStringStream saved;
  tofromInt32List(AttrCacheContext(lseSaveBinary), saved, list);
  std::vector<int32_t> loaded{9};
  TStringStream readBack(saved.TakeData());
  tofromInt32List(AttrCacheContext(lseLoadBinary), readBack, loaded);
  EXPECT_EQ(loaded, list);

  const auto load = [](int32_t count) {
    TStringStream stream;
    const TLoadSave save = AttrCacheContext(lseSaveBinary);
    int32_t value = 5;
    save.tofromBinary32(stream, count);
    save.tofromBinary32(stream, value);
    TStringStream input(stream.TakeData());
    std::vector<int32_t> result{1, 2};
    tofromInt32List(AttrCacheContext(lseLoadBinary), input, result);
    return result;
  };
  EXPECT_TRUE(load(-3).empty());
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { load(0x7FFFFFFF); }), "Stream Read Error");
}

}  // namespace
}  // namespace DudizezAzevoz
