/*
 * Checks how an item that propagates selections over joined tables decides which records of its
 * table stay visible. The tests work on an events table and a cases table joined by a third, and
 * the selections come from small picking controls or from real list boxes. A test puts controls
 * into a table, builds an item over them through a helper or the item's own factory, then compares
 * visible records, counts and per-record flags with lists worked out by hand. A changed pick has
 * to invalidate what was computed, so that the next read computes it again. The last tests save an
 * item to its cache form, load it into a fresh item and damage the bytes to see that loading
 * refuses them.
 */
#include "controls/UTableItemPropagatedSelectedRecords.h"

#include "UFileStreams.h"
#include "controls/UFilterListBox.h"
#include "controls/UTableItemCalculateGrayValues.h"
#include "controls/UTableItemControl.h"
#include "controls/UTableItemGrayValueUidsForFilter.h"
#include "controls/UTableItemSelectedValueIndexes.h"
#include "data/UTableJoin.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/controls/CasesAndEvents.h"
#include "fixtures/data/JoinTesting.h"
#include "fixtures/kiv/KivTableTesting.h"
#include "storage/UInitializeError.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/USelectedRecordsItem.h"
#include "UStreams.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::HasSubstr;
using Words = std::vector<TRecordState>;

// Copies the flags into a plain vector, so that an expected list can be written inline and
// compared element by element, whether the flags live in memory or in a mapped file.
Words Elements(const TRecordStates& states) { return {states.begin(), states.end()}; }
TControlRef Ref(const TUID& uid) {
  TControlRef ref;
  ref.UID = uid;
  return ref;
}

// The control and its companion point at each other. The control's class needs just a pointer, so
// this declaration is enough until the companion is defined below.
class TPickedValueIndexes;

// A control of the tests' own: it picks value indexes of one attribute, and maybe the empty value;
// with nothing picked it is inactive.
class TPickingControl : public TControlFilter {
 public:
  using TControlFilter::TControlFilter;

  TTableItem* Attribute = nullptr;
  // Indexed by value index and allowed to be shorter than the attribute's list of values: an index
  // past the end counts as not picked. {true} therefore picks value 0 alone, however many values
  // there are.
  std::vector<bool> Picked;
  bool EmptyPicked = false;
  // Not owned: the companion belongs to the table it was added to. AddControl sets the pointer
  // after both exist, and Pick and GetSelectedValueIndexes rely on it being set.
  TPickedValueIndexes* Companion = nullptr;

  std::string TypeName() const override { return "TPickingControl"; }
  void OverrideInitialized(int32_t) override { CheckOverrideInitialized(); }
  TTableItem* FindFilterAttribute() const override { return Attribute; }
  // Activity is read straight from the picks and no dependency is reported, so a change has to be
  // announced by Pick. A vector of nothing but false, such as {false, false}, is as inactive as an
  // empty one, while the empty value alone makes the control active.
  bool HasAnySelectedValue(const TDependencyCallback&) const override {
    return EmptyPicked || std::find(Picked.begin(), Picked.end(), true) != Picked.end();
  }
  // Defined after the companion's class, because converting the companion to its base type needs
  // the complete class.
  TTableItemSelectedValueIndexes* GetSelectedValueIndexes(const TDependencyCallback& deps) const override;
  void Pick(std::vector<bool> picked, bool empty = false);

 protected:
  void InitializeImpl() override { SetComputedDisplaySettings(FDisplaySettings); }
};

class TPickedValueIndexes : public TWithOutput<TPickedValueIndexes, TTableItemSelectedValueIndexes> {
 public:
  class TOutput : public TTableItemSelectedValueIndexes::TOutput {
   public:
    std::vector<bool> Picked;
    bool Empty = false;
    // The selection is the output: it makes the output hash, so that an equal selection is recognised.
    void tofromStream(const TLoadSave& ToFrom, TStream& stream) override {
      // The stored form is a 32-bit count, one byte per value and one byte for the empty value.
      // {false, true} without the empty value gives the count 2 and the bytes 0, 1 and 0. One
      // function serves both directions, so the order of reading cannot drift from the order of
      // writing.
      int32_t count = static_cast<int32_t>(Picked.size());
      ToFrom.tofromBinary32(stream, count);
      // Loading has to size the vector before the loop indexes it. A negative count gives an empty
      // vector, and the loop then does not run.
      if (ToFrom.isLoading()) Picked.assign(static_cast<size_t>(std::max(count, 0)), false);
      for (int32_t v = 0; v < count; ++v) {
        // The elements of a vector of bool are single bits and cannot be passed by reference, so
        // the value goes through a byte. When saving, the assignment after the call writes back
        // what was there.
        uint8_t picked = Picked[static_cast<size_t>(v)] ? 1 : 0;
        ToFrom.tofromBinary8(stream, picked);
        Picked[static_cast<size_t>(v)] = picked != 0;
      }
      uint8_t empty = Empty ? 1 : 0;
      ToFrom.tofromBinary8(stream, empty);
      Empty = empty != 0;
    }
    bool IsSelected(TValueIndex v) const override {
      // The empty value has an index of its own and its own flag, so it is answered before the
      // range test that applies to the ordinary values.
      if (v == ControlEmptyValueIndex) return Empty;
      return v >= 0 && static_cast<size_t>(v) < Picked.size() && Picked[static_cast<size_t>(v)];
    }
  };

  using TWithOutput::TWithOutput;
  TPickingControl* Control = nullptr;

  std::string TypeName() const override { return "TPickedValueIndexes"; }
  // The picks are read from the control without a dependency: no stored output may stand for them.
  bool HasDeterministicOutputHash() override { return false; }

 protected:
  // Takes a snapshot of the control's picks. Later changes of the control do not reach this output
  // until the companion is deinitialized and computed again, which is what Pick brings about.
  void InitializeImpl() override {
    TypedEditableOutput()->Picked = Control->Picked;
    TypedEditableOutput()->Empty = Control->EmptyPicked;
    SetComputedDisplaySettings(FDisplaySettings);
  }
};

TTableItemSelectedValueIndexes* TPickingControl::GetSelectedValueIndexes(const TDependencyCallback& deps) const {
  // Reports the companion, not the control, as the thing the caller depends on: the caller's
  // result is built from the companion's output, so it has to fall when that output does.
  deps(static_cast<TTableItem*>(Companion)->UID());
  return Companion;
}

void TPickingControl::Pick(std::vector<bool> picked, bool empty) {
  // The new picks are stored before anything is deinitialized, because the companion copies them
  // when it is next computed; in the other order a recomputation in between could copy the old
  // ones.
  Picked = std::move(picked);
  EmptyPicked = empty;
  // The companion reads the picks without a recorded dependency, so nothing else would tell it
  // that they changed. It has to be deinitialized by hand, as does the control itself.
  static_cast<TTableItem*>(Companion)->DeInitialize("TPickingControl::Pick()");
  DeInitialize("TPickingControl::Pick()");
  SelectionChanged();
}

// Controls of the tests' own and the propagated selection items over them, in the world of CasesAndEvents.
class PropagatedSelection : public lu_test::CasesAndEvents {
 protected:
  // Builds the control and its companion and hands both to the table, which owns them from then
  // on; the returned pointer is just a view. The table's attributes are looked up by name, and the
  // picks are by value index.
  TPickingControl* AddControl(TTable* table, const std::string& attribute, std::vector<bool> picked,
                              bool empty = false) {
    // The running number keeps names apart when a test puts several controls on one attribute: the
    // first two on Activity become Activity1 and Activity2, and their companions Activity1Picked
    // and Activity2Picked.
    const std::string name = attribute + std::to_string(++FControlCount);
    auto owned = std::make_unique<TPickingControl>(nullptr);
    owned->SetUID(TUID::CreateUnique());
    owned->SetName(name);
    owned->SetDisplayName(name);
    owned->Attribute = AttributeOf(table, attribute);
    owned->Picked = std::move(picked);
    owned->EmptyPicked = empty;
    auto* control = static_cast<TPickingControl*>(table->AddAttribute(std::move(owned), false, false));
    auto companion = std::make_unique<TPickedValueIndexes>(nullptr);
    companion->SetUID(TUID::CreateUnique());
    companion->SetName(name + "Picked");
    companion->SetDisplayName(name + "Picked");
    // The two are linked in both directions here, the companion's side before it is moved into the
    // table and the control's side from the pointer the table returns.
    companion->Control = control;
    control->Companion = static_cast<TPickedValueIndexes*>(table->AddAttribute(std::move(companion), false, false));
    return control;
  }

  // The table's item over the controls, settings changed by the tweak, initialized.
  TTableItemPropagatedSelectedRecords* Made(TTable* table, const std::vector<TTableItem*>& controls,
                                            const std::function<void(TTableItemPropagatedSelectedRecords&)>& tweak = {}) {
    // Errors in the computation do not end this helper: they are collected in the item's
    // FFatalErrors, so callers that expect success look there first.
    auto owned = std::make_unique<TTableItemPropagatedSelectedRecords>(nullptr);
    owned->SetUID(TUID::CreateUnique());
    owned->SetName("Propagated" + std::to_string(++FItemCount));
    owned->SetDisplayName(owned->Name());
    for (const TTableItem* control : controls) owned->FControls.push_back(Ref(control->UID()));
    // The tweak has to run before EnsureInitialized, since settings changed later have no effect
    // on what is already computed. A test that changes an item afterwards must deinitialize it
    // first, as the one with the missing control does.
    if (tweak) tweak(*owned);
    auto* item = static_cast<TTableItemPropagatedSelectedRecords*>(table->AddAttribute(std::move(owned), false, false));
    item->EnsureInitialized();
    return item;
  }

  static std::vector<int32_t> Visible(TTableItemPropagatedSelectedRecords& item) {
    // Asks record by record in ascending order, so the result can be compared with a sorted list
    // and serves as the reference for the count and for the scan.
    std::vector<int32_t> records;
    for (int32_t r = 0; r < item.Table()->DataCount(); ++r)
      if (item.IsRecordVisible(r)) records.push_back(r);
    return records;
  }

  static TRecordState BitOf(const TTableItemPropagatedSelectedRecords& item, const TTableItem* control) {
    // A control without a bit, such as an inactive one, gives -1. That is no single bit, so it
    // cannot be mistaken for a bit that was handed out.
    const auto found = item.FControlBits.find(control->UID());
    return found != item.FControlBits.end() ? found->second : TRecordState{-1};
  }

 private:
  int32_t FControlCount = 0;
  int32_t FItemCount = 0;
};

// The rows of the propagation: which records of the item's table stay visible.
TEST_F(PropagatedSelection, VisibleRecordsFollowTheControlsOverTheJoin) {
  struct Row {
    const char* Name;
    bool ItemOnCases;
    // A function rather than a list, so that a row's controls come into being when the row runs.
    // Controls of earlier rows stay in the tables, but an item considers just those it was given.
    std::function<std::vector<TTableItem*>()> Controls;
    std::vector<int32_t> Visible;
  };
  // The picks are positions in the sorted values: a, b, c for Activity and e, n, s for Region, so
  // {false, true} on Region means n. Activity a belongs to events 0, 2 and 5, b to 1 and 4, c to 3
  // and 6. Events 0 and 1 belong to case 1, 2 and 6 to case 3, 5 to case 2; event 3 has no case,
  // and event 4 names case 7, which the cases table lacks.
  const std::vector<Row> rows = {
      {"no control: events", false, [] { return std::vector<TTableItem*>{}; }, {0, 1, 2, 3, 4, 5, 6}},
      {"an inactive control: cases", true,
       [&] { return std::vector<TTableItem*>{AddControl(Events, "Activity", {})}; }, {0, 1, 2, 3, 4}},
      {"activity a to cases: cases without events fall", true,
       [&] { return std::vector<TTableItem*>{AddControl(Events, "Activity", {true})}; }, {0, 1, 2}},
      {"activity a and the empty value to cases: cases without events stay", true,
       [&] { return std::vector<TTableItem*>{AddControl(Events, "Activity", {true}, true)}; }, {0, 1, 2, 3, 4}},
      {"activity b to cases", true,
       [&] { return std::vector<TTableItem*>{AddControl(Events, "Activity", {false, true})}; }, {0}},
      {"region n to events: events without case fall", false,
       [&] { return std::vector<TTableItem*>{AddControl(Cases, "Region", {false, true})}; }, {0, 1, 2, 6}},
      {"region n and the empty value to events: events without case stay", false,
       [&] { return std::vector<TTableItem*>{AddControl(Cases, "Region", {false, true}, true)}; },
       {0, 1, 2, 3, 4, 6}},
      {"two controls on the events intersect", false,
       [&] {
         // Activities a and c: events 0, 2, 3, 5, 6; cases 1 and 3: events 0, 1, 2, 6.
         return std::vector<TTableItem*>{AddControl(Events, "Activity", {true, false, true}),
                                         AddControl(Events, "EventCase", {true, false, true})};
       },
       {0, 2, 6}},
      {"a control on each table, item on cases", true,
       [&] {
         // Activity a leaves cases 0, 1 and 2, and region s belongs to cases 1 and 4. Case 4 has
         // no event at all, so the activity control drops it and case 1 alone remains.
         return std::vector<TTableItem*>{AddControl(Events, "Activity", {true}),
                                         AddControl(Cases, "Region", {false, false, true})};
       },
       {1}},
      {"a disabled control counts for nothing", false,
       [&] {
         TPickingControl* control = AddControl(Events, "Activity", {true});
         // Switched off before the item is made. The control still picks activity a, so if the
         // switch were ignored the result would be 0, 2 and 5 instead of all seven events.
         control->FEnabled = false;
         return std::vector<TTableItem*>{control};
       },
       {0, 1, 2, 3, 4, 5, 6}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TTableItemPropagatedSelectedRecords* item = Made(row.ItemOnCases ? Cases : Events, row.Controls());
    // The text after << is evaluated just when the assertion fails, so the first error is not read
    // from an empty set. A failure here ends the test, including the rows still to come.
    ASSERT_TRUE(item->FFatalErrors.empty()) << *item->FFatalErrors.begin();
    EXPECT_EQ(Visible(*item), row.Visible);
    EXPECT_EQ(item->VisibleRecordCount(), static_cast<int32_t>(row.Visible.size()));
  }
}

// The scan over the computed flags visits the records IsRecordVisible passes; without a control that
// reaches the table and without excluded records it reads no flag at all.
TEST_F(PropagatedSelection, TheScanVisitsTheVisibleRecordsAndReadsNoFlagsWhereNoneCanBeSet) {
  struct Row {
    const char* Name;
    std::function<std::vector<TTableItem*>()> Controls;
    std::function<void(TTableItemPropagatedSelectedRecords&)> Tweak;
    bool ReadsFlags;
  };
  // The records selected in FFilteredDataRecords are the ones taken out, not the ones kept: with 1
  // and 3 selected the scan visits 0, 2, 4, 5 and 6.
  const auto excluded = [&](TTableItemPropagatedSelectedRecords& item) {
    item.FFilteredDataRecords = std::make_unique<TRecordSelection>(Events);
    item.FFilteredDataRecords->Select(1);
    item.FFilteredDataRecords->Select(3);
  };
  const std::vector<Row> rows = {
      {"no control", [] { return std::vector<TTableItem*>{}; }, {}, false},
      {"an inactive control", [&] { return std::vector<TTableItem*>{AddControl(Events, "Activity", {})}; }, {}, false},
      {"an active control", [&] { return std::vector<TTableItem*>{AddControl(Events, "Activity", {true})}; }, {}, true},
      {"excluded records without control", [] { return std::vector<TTableItem*>{}; }, excluded, true},
      {"a root filter without the value True", [] { return std::vector<TTableItem*>{}; },
       [](TTableItemPropagatedSelectedRecords& item) { item.FRootFilter.SetText("false"); }, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TTableItemPropagatedSelectedRecords* item = Made(Events, row.Controls(), row.Tweak);
    ASSERT_TRUE(item->FFatalErrors.empty()) << *item->FFatalErrors.begin();
    const TVisibilityScan scan = item->VisibilityScan();
    // A scan with no marked records is how an item tells that no flag needs reading. The inactive
    // control belongs to this group: it excludes nothing, so it must not cost a look at the flags.
    EXPECT_EQ(scan.MarkedRecords() > 0, row.ReadsFlags);
    std::vector<int32_t> visited;
    scan.ForEachVisible(Events->DataCount(), [&](int32_t r) { visited.push_back(r); });
    // The scan and IsRecordVisible reach their answers by different routes, so comparing them
    // guards against one being changed without the other. With activity a both give 0, 2 and 5.
    EXPECT_EQ(visited, Visible(*item));
    EXPECT_EQ(item->VisibleRecordCount(), static_cast<int32_t>(visited.size()));
  }
}

// Over a table large enough that the zero flags are shared between items, the items that write into
// theirs (excluded records, a root filter) write into copies: an item computed after them still has
// nothing but zeros, and every record visible.
TEST_F(PropagatedSelection, ItemsThatMarkRecordsLeaveTheSharedZeroFlagsOfTheOthersAlone) {
  const std::vector<std::string> activities(5000, "a");
  TTable* many = AddKivTable("Many", {{"Activity", adtString, activities}});
  TTableItemPropagatedSelectedRecords* excluding = Made(many, {}, [&](TTableItemPropagatedSelectedRecords& item) {
    item.FFilteredDataRecords = std::make_unique<TRecordSelection>(many);
    item.FFilteredDataRecords->ResetToTable();
    // Two of the 5000 records are taken out, which leaves the 4998 expected below.
    item.FFilteredDataRecords->Select(1);
    item.FFilteredDataRecords->Select(3);
  });
  TTableItemPropagatedSelectedRecords* rooted =
      Made(many, {}, [](TTableItemPropagatedSelectedRecords& item) { item.FRootFilter.SetText("false"); });
  // Made last on purpose: if either item above had written its marks into shared memory, this one
  // would pick them up and lose records.
  TTableItemPropagatedSelectedRecords* plain = Made(many, {});
  for (TTableItemPropagatedSelectedRecords* item : {excluding, rooted, plain})
    ASSERT_TRUE(item->FFatalErrors.empty()) << *item->FFatalErrors.begin();
  EXPECT_EQ(excluding->VisibleRecordCount(), 4998);
  EXPECT_EQ(rooted->VisibleRecordCount(), 0);
  EXPECT_EQ(plain->VisibleRecordCount(), 5000);
  const Words zeros(5000, 0);
  EXPECT_EQ(Elements(plain->SelectionFilterFlags()), zeros);
  EXPECT_EQ(Elements(plain->RootFilterFlags()), zeros);
  EXPECT_EQ(Elements(plain->PropagatedFlags(*many)), zeros);
  // Each reason for hiding a record has its own array. Excluded records must leave the root
  // filter's flags at zero, and the next line checks the reverse for an item hidden by its root
  // filter.
  EXPECT_EQ(Elements(excluding->RootFilterFlags()), zeros);
  EXPECT_EQ(Elements(rooted->SelectionFilterFlags()), zeros);
}

TEST_F(PropagatedSelection, NoActiveControlLeavesOnlyTheItemsTableWithPassingFlags) {
  TTableItemPropagatedSelectedRecords* item = Made(Cases, {AddControl(Events, "Activity", {})});
  // Flags are stored for the item's own table even when nothing is excluded: one zero for each of
  // the five cases. Readers can therefore index them without first asking whether a control was
  // active.
  EXPECT_EQ(Elements(item->SelectionFilterFlags()), Words(5, 0));
  ASSERT_EQ(item->FPropagated.size(), 1u);
  EXPECT_EQ(Elements(item->PropagatedFlags(*Cases)), Words(5, 0));
  EXPECT_TRUE(item->ControlTableFlags().empty());
  EXPECT_TRUE(item->FControlBits.empty());
  EXPECT_EQ(item->VisibleRecordCount(), 5);
  // A table the flags never reached has no entry.
  EXPECT_THAT(lu_test::AssertionLine([&] { item->PropagatedFlags(*Events); }), HasSubstr("Assertion failed: t."));
}

// The flags carry each control's bit; a record without partner gets the bits of the controls whose
// selection lacks the empty value.
TEST_F(PropagatedSelection, FlagsNameTheExcludingControlsOnEveryTableOnTheWay) {
  TPickingControl* activity = AddControl(Events, "Activity", {true, false, true});
  TPickingControl* eventCase = AddControl(Events, "EventCase", {true, false, true});
  TPickingControl* region = AddControl(Cases, "Region", {false, true, true});
  TTableItemPropagatedSelectedRecords* item = Made(Cases, {activity, eventCase, region});
  const TRecordState a = BitOf(*item, activity), c = BitOf(*item, eventCase), r = BitOf(*item, region);
  // Bits are handed out from 4 upwards. Which control gets which one is left open, so the
  // expectations below are built from a, c and r. Comparing sets also proves the three differ,
  // since two equal bits would leave a smaller set.
  EXPECT_EQ(std::set<TRecordState>({a, c, r}), std::set<TRecordState>({4, 8, 16}));
  EXPECT_FALSE(item->FTooManyControls);

  // Events: a c excluded by event 1 (b), event 3 (no case), 4 (b, case 7), 5 (case 2).
  const Words events{0, a, 0, c, static_cast<TRecordState>(a | c), c, 0};
  EXPECT_EQ(Elements(item->ControlTableFlags().at(Events->UID())), events);
  // These are the flags on the controls' own tables, before anything is propagated: the region
  // control marks case 3, whose region e is not picked, and the activity bits have not arrived
  // yet.
  EXPECT_EQ(Elements(item->ControlTableFlags().at(Cases->UID())), (Words{0, 0, 0, r, 0}));
  // Case 1 has a passing event; case 2's only event is excluded by c; cases 4 and 5 have none.
  const auto unrelated = static_cast<TRecordState>(a | c);
  // Event 1 carries a, yet case 0 ends at zero because event 0 of the same case passes. Case 3
  // keeps its own bit r and adds those of the controls it has no event for.
  EXPECT_EQ(Elements(item->PropagatedFlags(*Cases)),
            (Words{0, c, 0, static_cast<TRecordState>(r | unrelated), unrelated}));
  // Tells which controls can leave a bit on a table. All three reach the cases, where the item is;
  // the events hold just their own two, as the region's bit does not travel away from the item's
  // table.
  EXPECT_EQ(item->TableControlBits(*Cases), static_cast<TRecordState>(a | c | r));
  EXPECT_EQ(item->TableControlBits(*Events), static_cast<TRecordState>(a | c));
  EXPECT_EQ(item->VisibleRecordCount(), 2);

  // The hops: events into the join, the join into the cases.
  const std::vector<TJoinPathStep> intoCases = item->PropagationStepsInto(*Cases);
  ASSERT_EQ(intoCases.size(), 1u);
  // A step is described from the item's table outward, against the direction of the flags: To is
  // the table they come from and From the one they enter.
  EXPECT_EQ(intoCases[0].From, Cases);
  EXPECT_EQ(intoCases[0].To, Join);
  const std::vector<TJoinPathStep> intoJoin = item->PropagationStepsInto(*Join);
  ASSERT_EQ(intoJoin.size(), 1u);
  EXPECT_EQ(intoJoin[0].To, Events);
  // The flags start at the events, so no step leads into them.
  EXPECT_TRUE(item->PropagationStepsInto(*Events).empty());
}

TEST_F(PropagatedSelection, RootFilterEmptyTreeAndExcludedRecords) {
  TPickingControl* activity = AddControl(Events, "Activity", {true, true});
  struct Row {
    const char* Name;
    std::function<void(TTableItemPropagatedSelectedRecords&)> Tweak;
    std::vector<int32_t> Visible;
  };
  // Activities a and b leave out events 3 and 6. The root filter and the empty tree act on top of
  // that: a true root filter changes nothing, while a false one or an empty tree hides everything
  // whatever the control picks.
  const std::vector<Row> rows = {
      {"activities a and b", {}, {0, 1, 2, 4, 5}},
      {"a root filter that is true", [](auto& item) { item.FRootFilter.SetText("true"); }, {0, 1, 2, 4, 5}},
      {"a root filter without the value True", [](auto& item) { item.FRootFilter.SetText("false"); }, {}},
      {"an empty tree", [](auto& item) { item.FEmptyTree = true; }, {}},
      {"excluded records",
       [&](auto& item) {
         // Event 3 already falls to the activity control and is excluded here as well, so just
         // event 1 is lost in addition: 0, 1, 2, 4, 5 becomes 0, 2, 4, 5.
         item.FFilteredDataRecords = std::make_unique<TRecordSelection>(Events);
         item.FFilteredDataRecords->Select(1);
         item.FFilteredDataRecords->Select(3);
       },
       {0, 2, 4, 5}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TTableItemPropagatedSelectedRecords* item = Made(Events, {activity}, row.Tweak);
    ASSERT_TRUE(item->FFatalErrors.empty()) << *item->FFatalErrors.begin();
    EXPECT_EQ(Visible(*item), row.Visible);
    EXPECT_EQ(item->VisibleRecordCount(), static_cast<int32_t>(row.Visible.size()));
  }
}

// Every event of a case with a visible event is shown, yet only the events that pass are counted.
TEST_F(PropagatedSelection, ShowCompleteShowsWholeGroupsWithoutCountingThem) {
  TPickingControl* activity = AddControl(Events, "Activity", {false, true});
  TTableItem* eventCase = AttributeOf(Events, "EventCase");
  TTableItemPropagatedSelectedRecords* item = Made(Events, {activity}, [&](auto& made) {
    made.FAlwaysShowComplete.UID = eventCase->UID();
  });
  ASSERT_TRUE(item->FFatalErrors.empty()) << *item->FFatalErrors.begin();
  // Activity b: events 1 (case 1) and 4 (case 7); case 1 brings event 0.
  EXPECT_EQ(Visible(*item), (std::vector<int32_t>{0, 1, 4}));
  // Three events are shown but two are counted: event 0 appears for the sake of its case and does
  // not pass the activity control itself. Visible records and count may differ in this mode,
  // unlike in the tests above.
  EXPECT_EQ(item->VisibleRecordCount(), 2);
  // One entry per event, set for the whole group of a passing event. Event 4 stands alone with its
  // case 7, so its group adds nothing.
  EXPECT_EQ(std::vector<bool_t>(item->FShowComplete.begin(), item->FShowComplete.end()),
            (std::vector<bool_t>{1, 1, 0, 0, 1, 0, 0}));
  // The root filter still wins over the group.
  TTableItemPropagatedSelectedRecords* rooted = Made(Events, {activity}, [&](auto& made) {
    made.FAlwaysShowComplete.UID = eventCase->UID();
    made.FRootFilter.SetText("false");
  });
  EXPECT_TRUE(Visible(*rooted).empty());
}

TEST_F(PropagatedSelection, TheFourteenthActiveControlSharesBitOne) {
  std::vector<TTableItem*> controls;
  // Even controls pick a and b, odd ones a alone. The overlap is a, so a lost odd control would
  // not show in the visible events; the comparison of the bits covers that.
  for (int32_t i = 0; i < 14; ++i) controls.push_back(AddControl(Events, "Activity", {true, i % 2 == 0}));
  TTableItemPropagatedSelectedRecords* item = Made(Events, controls);
  EXPECT_TRUE(item->FTooManyControls);
  std::multiset<TRecordState> bits;
  for (const auto& [uid, bit] : item->FControlBits) bits.insert(bit);
  // Thirteen controls get bits of their own, from 1 << 2 to 1 << 14. The next one falls back to
  // bit 1. A multiset is compared so that a bit given out twice would be noticed.
  std::multiset<TRecordState> expected{1};
  for (int32_t shift = 2; shift <= 14; ++shift) expected.insert(static_cast<TRecordState>(1 << shift));
  EXPECT_EQ(bits, expected);
  // Still the intersection: activity a only.
  EXPECT_EQ(Visible(*item), (std::vector<int32_t>{0, 2, 5}));

  // Thirteen is the largest number that still gets separate bits, so the flag has to stay off
  // here.
  TTableItemPropagatedSelectedRecords* thirteen =
      Made(Events, std::vector<TTableItem*>(controls.begin(), controls.begin() + 13));
  EXPECT_FALSE(thirteen->FTooManyControls);
}

// Directly and through the join's item that forwards to it: one control, one bit.
TEST_F(PropagatedSelection, AControlReachedTwiceGetsOneBit) {
  TPickingControl* region = AddControl(Cases, "Region", {false, true});
  auto forward = std::make_unique<TTableItemJoin>(nullptr);
  TUID casesPath;
  // Finds the path from the join's left table, at offset 0, to the cases. The forwarding item
  // needs this path to say through which lookup its original is reached.
  for (const TTableLookupPathEntry& entry : Join->Lookup().Entries)
    if (entry.LeftOffset == 0 && entry.TableName.UID == Cases->UID()) casesPath = entry.PathId;
  forward->OriginalAttribute = TOriginalAttribute(TTableItemRef{{region->UID(), region->Name()}}, casesPath);
  forward->SetUID(TUID::CreateUnique());
  forward->SetName("RegionControl");
  forward->SetDisplayName("RegionControl");
  TTableItem* viaJoin = Join->AddAttribute(std::move(forward), false, false);
  // Checked before the item is built: the test proves something just when both references lead to
  // the same control.
  ASSERT_EQ(viaJoin->ResolveForTable(boResolveSwitchAttributes, nullptr), region);
  // The two references carry different UIDs, so comparing the references alone would hand out two
  // bits. They have to be resolved to the control before duplicates are dropped.
  TTableItemPropagatedSelectedRecords* item = Made(Events, {region, viaJoin});
  EXPECT_EQ(item->FControlBits.size(), 1u);
  EXPECT_EQ(Visible(*item), (std::vector<int32_t>{0, 1, 2, 6}));
}

TEST_F(PropagatedSelection, AMissingControlFailsEveryRead) {
  TTableItemPropagatedSelectedRecords* item = Made(Events, {});
  // A UID that belongs to no item. It is added after the first computation, so the item must be
  // deinitialized and computed again for the reference to be looked up.
  item->FControls.push_back(Ref(TUID(0x99, 0x99)));
  item->DeInitialize("test");
  item->EnsureInitialized();
  ASSERT_EQ(item->FFatalErrors.size(), 1u);
  EXPECT_THAT(*item->FFatalErrors.begin(), HasSubstr("control for calculating propagated selected records not found"));
  // Computing the item records the error without throwing; the reads are what throw. No caller can
  // therefore take flags or counts from a failed item for a valid result.
  const std::vector<std::function<void()>> reads = {
      [&] { item->SelectionFilterFlags(); }, [&] { item->RootFilterFlags(); },
      [&] { item->VisibleRecordCount(); },   [&] { item->IsRecordVisible(0); },
      [&] { item->PropagationStepsInto(*Events); }, [&] { item->TableControlBits(*Events); },
  };
  for (const auto& read : reads) EXPECT_THROW(read(), InitializeError);
  EXPECT_TRUE(item->HasErrors());
}

// A new selection of the control computes the item again, with a new marks generation.
TEST_F(PropagatedSelection, FollowsTheControlAndSharesEqualRequests) {
  TPickingControl* activity = AddControl(Events, "Activity", {true});
  // The same control twice in one request. Create keeps one reference, which is also why the later
  // request with a single {activity} finds this very item.
  const std::vector<TTableItem*> controls{activity, activity};
  TDashboardItemSettings settings;
  TTableItemPropagatedSelectedRecords* item =
      TTableItemPropagatedSelectedRecords::Create(*Cases, fsfFilteredBySelectionFilters, controls, nullptr, settings,
                                                  NoDependencyTracking);
  EXPECT_EQ(item->DisplayName(), "PropagatedSelectedRecords");
  EXPECT_EQ(item->TempAttributeFor, taPropagatedSelectedRecords);
  EXPECT_EQ(item->FControls.size(), 1u);
  EXPECT_EQ(item->VisibleRecordCount(), 3);
  // Kept to compare after the pick: whoever holds results derived from the flags can tell by this
  // number that they belong to an older computation.
  const uint64_t generation = item->MarksGeneration();
  EXPECT_EQ(TTableItemPropagatedSelectedRecords::Create(*Cases, fsfFilteredBySelectionFilters, {activity}, nullptr,
                                                        settings, NoDependencyTracking),
            item);

  activity->Pick({false, true});
  // The pick alone invalidates the item, through its dependency on the companion, and the read on
  // the next line computes it again. Activity b occurs in one known case, so the count drops from
  // 3 to 1.
  EXPECT_FALSE(item->Initialized());
  EXPECT_EQ(item->VisibleRecordCount(), 1);
  EXPECT_NE(item->MarksGeneration(), generation);
  // And back: every change is followed, not only the first.
  activity->Pick({true});
  EXPECT_EQ(item->VisibleRecordCount(), 3);

  // Excluded records and another filter setting make other items.
  TRecordSelection excluded(Cases);
  // Activity a leaves cases 0, 1 and 2, and taking out case 0 leaves two. The excluded records are
  // part of what identifies a request, so the earlier item must not be returned.
  excluded.Select(0);
  TTableItemPropagatedSelectedRecords* without = TTableItemPropagatedSelectedRecords::Create(
      *Cases, fsfFilteredBySelectionFilters, {activity}, &excluded, settings, NoDependencyTracking);
  EXPECT_NE(without, item);
  EXPECT_EQ(without->VisibleRecordCount(), 2);
  EXPECT_NE(TTableItemPropagatedSelectedRecords::Create(*Cases, fsfNotFilteredBySelectionFilters, {activity}, nullptr,
                                                        settings, NoDependencyTracking),
            item);
}

// The attributes' aggregates make and read the item through its interface alone: the same shared
// item as the controls' entry, null controls passed over, and visibility that follows the control.
TEST_F(PropagatedSelection, MadeAndReadThroughTheInterface) {
  TPickingControl* activity = AddControl(Events, "Activity", {false, true});
  TDashboardItemSettings settings;
  ISelectedRecordsItem& made = MakeSelectedRecordsItem(*Cases, fsfFilteredBySelectionFilters, {nullptr, activity},
                                                       nullptr, settings, NoDependencyTracking);
  EXPECT_TRUE(made.VisibilityItem().Initialized());
  TTableItemPropagatedSelectedRecords* item = TTableItemPropagatedSelectedRecords::Create(
      *Cases, fsfFilteredBySelectionFilters, {activity}, nullptr, settings, NoDependencyTracking);
  EXPECT_EQ(&made.VisibilityItem(), item);
  // Starting at -1 also asks about a record that does not exist. As the result must equal the list
  // that starts at 0, the answer for -1 has to be false.
  const auto visible = [&made](int32_t from) {
    std::vector<int32_t> records;
    for (int32_t r = from; r < made.VisibilityItem().Table()->DataCount(); ++r)
      if (made.IsRecordVisible(r)) records.push_back(r);
    return records;
  };
  EXPECT_EQ(visible(-1), Visible(*item));
  EXPECT_EQ(visible(0).size(), 1u);
  activity->Pick({true});
  // Read through the reference taken before the pick: it stays valid, and the first question after
  // the change brings the item up to date.
  EXPECT_EQ(visible(-1).size(), 3u);
}

// The settings as documents keep them: controls in ascending UID order, the excluded records with
// their count, and an absent selection that removes one present before.
TEST_F(PropagatedSelection, SettingsRoundTripThroughTheStoredForm) {
  // Neither item is added to a table or computed: storing and loading the settings has to work on
  // the bare object.
  auto made = std::make_unique<TTableItemPropagatedSelectedRecords>(Events);
  // Out of order on purpose: the UIDs begin with 3, 1 and 2, and loading must give 1, 2 and 3.
  made->FControls = {Ref(TUID(0x3, 1)), Ref(TUID(0x1, 7)), Ref(TUID(0x2, 0))};
  made->FEmptyTree = true;
  made->FIsFilteredBySelectionFilters = fsfNotFilteredBySelectionFilters;
  made->FRootFilter.SetText("true");
  made->FAlwaysShowComplete.UID = AttributeOf(Events, "EventCase")->UID();
  made->FFilteredDataRecords = std::make_unique<TRecordSelection>(Events);
  made->FFilteredDataRecords->Select(1);
  made->FFilteredDataRecords->Select(3);
  auto node = std::make_shared<TBXMLNode>("Item");
  made->tofromXML(TLoadSave(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), node);

  const TLoadSave load(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  auto loaded = std::make_unique<TTableItemPropagatedSelectedRecords>(Events);
  loaded->tofromXML(load, node);
  std::vector<TUID> order;
  for (const TControlRef& ref : loaded->FControls) order.push_back(ref.UID);
  EXPECT_EQ(order, (std::vector<TUID>{TUID(0x1, 7), TUID(0x2, 0), TUID(0x3, 1)}));
  EXPECT_TRUE(loaded->FEmptyTree);
  EXPECT_EQ(loaded->FIsFilteredBySelectionFilters, fsfNotFilteredBySelectionFilters);
  EXPECT_EQ(loaded->FRootFilter.Text(), "true");
  EXPECT_EQ(loaded->FAlwaysShowComplete.UID, made->FAlwaysShowComplete.UID);
  ASSERT_NE(loaded->FFilteredDataRecords, nullptr);
  EXPECT_EQ(loaded->FFilteredDataRecords->SelectedCount(), 2);
  EXPECT_TRUE(loaded->FFilteredDataRecords->IsSelected(3));
  EXPECT_FALSE(loaded->FFilteredDataRecords->IsSelected(2));

  made->FFilteredDataRecords.reset();
  auto without = std::make_shared<TBXMLNode>("Item");
  made->tofromXML(TLoadSave(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), without);
  // Loaded into the item that still holds the selection from before, not into a new one; otherwise
  // the test could not tell a removed selection from one that was never there.
  loaded->tofromXML(load, without);
  EXPECT_EQ(loaded->FFilteredDataRecords, nullptr);
}

// List boxes made by their type names, selected through the viewer's positions: the visible records
// of an item on each table and the values each filter still finds under the other (its black values).
class PropagatedSelectionListBoxes : public PropagatedSelection {
 protected:
  TFilterListBoxBase* Box(const std::string& typeName, TTable* table, const std::string& attribute) {
    std::unique_ptr<TTableItemControl> owned = CreateControlByTypeName(typeName, nullptr);
    owned->SetUID(TUID::CreateUnique());
    owned->SetName(attribute + "Box");
    owned->SetDisplayName(attribute + "Box");
    const TTableItem* filtered = AttributeOf(table, attribute);
    // The box refers to its attribute by UID and name, the way stored settings do. Its own name
    // has no running number, so a test should make at most one box per attribute.
    owned->FAttributeName = TTableItemRef{{filtered->UID(), filtered->Name()}};
    return dynamic_cast<TFilterListBoxBase*>(table->AddAttribute(std::move(owned), false, false));
  }
  // The request the viewer sends for the texts: their positions in the values set it shows.
  static void Select(TFilterListBoxBase& box, const std::vector<std::string>& texts) {
    // Brings the set up to date first, because the request names positions in it and not values;
    // positions taken from an older set could select something else.
    box.UpdateValuesSet();
    // If the set shows a, b and c, the texts a and c give x,0,2. Without texts the request is just
    // x, which clears the selection. A text the set does not show is passed over silently, so
    // callers check the selection afterwards.
    std::string request = "x";
    for (size_t p = 0; p < box.ValuesSet().size(); ++p) {
      const std::string text = box.ValueIndexToString(box.ValuesSet()[p], NoDependencyTracking);
      if (std::find(texts.begin(), texts.end(), text) != texts.end()) request += "," + std::to_string(p);
    }
    lu_test::CapturedStderr([&] { box.SetFilterValue(request); });
  }
  static std::set<std::string> Black(const TTableItemCalculateGrayValues& gray, const TFilterListBoxBase& box) {
    std::set<std::string> texts;
    const TValueIndexedMemoryMappedFileArray<bool_t>& flags = gray.FFilterValuesVisible.at(box.UID()).AfterOtherFilters;
    // The empty value's flag lies outside the range of the loop below, so it is asked for
    // separately and gets a text of its own.
    if (flags.at(ControlEmptyValueIndex) != 0) texts.insert("(empty)");
    for (uint64_t v = 0; v < flags.positive_size(); ++v)
      if (flags[static_cast<TValueIndex>(v)] != 0)
        texts.insert(box.FindFilterAttribute()->ValueToString(static_cast<TValueIndex>(v), StandardFormatSettings));
    return texts;
  }
};

TEST_F(PropagatedSelectionListBoxes, ScenarioOfTwoListBoxes) {
  using Texts = std::vector<std::string>;
  struct Row {
    const char* Name;
    Texts Activities, Regions;
    std::vector<int32_t> VisibleEvents, VisibleCases;
    std::set<std::string> BlackActivities, BlackRegions;
  };
  // The last row traced: region s is case 2, whose one event has activity a, so under it a alone
  // stays black. Activity b occurs in event 1, of a case in region n, and in event 4, which has no
  // known case, so n and the empty value stay black. No event meets both conditions, and nothing
  // is visible.
  const std::vector<Row> rows = {
      {"activity a", {"a"}, {}, {0, 2, 5}, {0, 1, 2}, {"a", "b", "c"}, {"n", "s"}},
      // Events 3 and 4 have no case: the region filter alone excludes them.
      {"region n", {}, {"n"}, {0, 1, 2, 6}, {0, 2}, {"a", "b", "c"}, {"(empty)", "n", "s"}},
      {"activities a and c, region n", {"a", "c"}, {"n"}, {0, 2, 6}, {0, 2}, {"a", "b", "c"}, {"(empty)", "n", "s"}},
      // Region e has no event: the viewer does not list it for this item, so it cannot be picked.
      {"activity b, region s", {"b"}, {"s"}, {}, {}, {"a"}, {"(empty)", "n"}},
  };
  TFilterListBoxBase* activity = Box("Listbox", Events, "Activity");
  TFilterListBoxBase* region = Box("Checkedlistbox", Cases, "Region");
  ASSERT_NE(dynamic_cast<TFilterListBox*>(activity), nullptr);
  ASSERT_NE(dynamic_cast<TFilterCheckedListBox*>(region), nullptr);
  TControlRef activityRef, regionRef;
  activityRef.UID = activity->UID();
  regionRef.UID = region->UID();
  // An empty root filter and one that is true must give the same results, so the rows run once for
  // each. The two boxes are shared by both rounds and keep their selection until the next row
  // changes it.
  for (const char* root : {"", "true"}) {
    TDashboardItemSettings settings;
    settings.RootFilter.SetText(root);
    const auto propagated = [&](TTable* table) {
      return TTableItemPropagatedSelectedRecords::Create(*table, fsfFilteredBySelectionFilters, {activity, region},
                                                         nullptr, settings, NoDependencyTracking);
    };
    // As the renderer does: the item on the events with its gray values, and the filters' lists of them.
    const auto render = [&] {
      TTableItemPropagatedSelectedRecords* onEvents = propagated(Events);
      // The gray values are computed from the item on the events, passed by UID, so that item has
      // to exist first. Both boxes then need the new item's UID, as they take the list of values
      // they show from it.
      TTableItemCalculateGrayValues* gray = TTableItemCalculateGrayValues::Create(
          *Events, "GrayValues", taCalculateGrayValues, aaPrivate, onEvents->UID(), {activityRef, regionRef});
      for (TFilterListBoxBase* box : {activity, region}) box->GetGrayValueUidsItem()->SetGrayValueTableItems({gray->UID()});
      gray->EnsureInitialized();
      return std::make_pair(onEvents, gray);
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.Name) + (*root != 0 ? " where true" : ""));
      for (auto [box, texts] : {std::make_pair(activity, &row.Activities), std::make_pair(region, &row.Regions)}) {
        // Rendered before each selection, because the first box's choice can change which values
        // the second one lists, and with them the positions a request refers to.
        render();
        Select(*box, *texts);
        // Catches a text that Select could not find in the list, which would otherwise surface
        // later as a puzzling difference in the visible records.
        EXPECT_EQ(box->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking), *texts);
      }
      const auto [onEvents, gray] = render();
      ASSERT_TRUE(onEvents->FFatalErrors.empty()) << *onEvents->FFatalErrors.begin();
      EXPECT_EQ(Visible(*onEvents), row.VisibleEvents);
      EXPECT_EQ(Visible(*propagated(Cases)), row.VisibleCases);
      ASSERT_TRUE(gray->FFatalErrors.empty()) << *gray->FFatalErrors.begin();
      EXPECT_EQ(Black(*gray, *activity), row.BlackActivities);
      EXPECT_EQ(Black(*gray, *region), row.BlackRegions);
    }
  }
}

class PropagatedSelectionCache : public PropagatedSelection {
 protected:
  const TLoadSave Save{lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion};
  const TLoadSave Load{lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion};
  std::filesystem::path Folder;

  void SetUp() override {
    PropagatedSelection::SetUp();
    // Process id and test name keep the folders apart when several tests or test processes run at
    // the same time.
    Folder = std::filesystem::temp_directory_path() /
             ("lumora-propagated-" + std::to_string(getpid()) + "-" +
              testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(Folder);
  }
  void TearDown() override {
    // The files go before the base class tears down its tables. Items local to the test body are
    // already destroyed by now, and their file mappings with them.
    std::filesystem::remove_all(Folder);
    PropagatedSelection::TearDown();
  }

  std::string Bytes(TTableItemPropagatedSelectedRecords& item) const {
    TStringStream stream;
    item.tofromAttrCacheChecked(Save, &stream);
    return stream.TakeData();
  }
  // An item that was neither added to the table nor computed, so whatever it holds after loading
  // can come from the stream alone.
  std::unique_ptr<TTableItemPropagatedSelectedRecords> Fresh(TTable* table) const {
    return std::make_unique<TTableItemPropagatedSelectedRecords>(table);
  }
};

// Saved to a file and mapped back: the same bytes again, the large arrays served from the file.
TEST_F(PropagatedSelectionCache, AReloadGivesTheSameBytes) {
  // Enough events that the flag arrays reach the size that is mapped.
  std::vector<std::string> activities;
  // The letters a to e take turns, 1000 records each. The first control picks a and c, the second
  // a, b and c; d and e are picked by neither, e because both vectors end before it. What both
  // share is a and c, hence 2000.
  for (int32_t i = 0; i < 5000; ++i) activities.push_back(std::string(1, static_cast<char>('a' + i % 5)));
  TTable* many = AddKivTable("Many", {{"Activity", adtString, activities}});
  TPickingControl* picked = AddControl(many, "Activity", {true, false, true});
  TPickingControl* other = AddControl(many, "Activity", {true, true, true, false});
  TTableItemPropagatedSelectedRecords* item = Made(many, {picked, other});
  ASSERT_TRUE(item->FFatalErrors.empty()) << *item->FFatalErrors.begin();
  EXPECT_EQ(item->VisibleRecordCount(), 2000);
  const std::string bytes = Bytes(*item);

  const std::string path = (Folder / "propagated.bin").string();
  {
    // The inner block ends the stream's life, so the file is complete and closed before it is
    // opened for reading.
    TMappableWriteStream out(path);
    item->tofromAttrCacheChecked(Save, &out);
  }
  auto copy = Fresh(many);
  {
    // This stream is gone as well when the checks run, so the mapped arrays have to keep their own
    // hold on the file's contents.
    TFileStream in(path, fmOpenRead);
    copy->tofromAttrCacheChecked(Load, &in);
  }
  EXPECT_TRUE(copy->FSelectionFiltered.IsFileMapped());
  EXPECT_TRUE(copy->FPropagated.at(many->UID()).IsFileMapped());
  // The field is read directly rather than through VisibleRecordCount, which shows that the count
  // was loaded and not computed anew.
  EXPECT_EQ(copy->FVisibleCount, 2000);
  EXPECT_EQ(copy->FControlBits, item->FControlBits);
  EXPECT_EQ(Elements(copy->FSelectionFiltered), Elements(item->FSelectionFiltered));
  EXPECT_EQ(Bytes(*copy), bytes);
  // The loaded flags are scanned as the computed ones.
  const auto scanned = [&](const TTableItemPropagatedSelectedRecords& from) {
    std::vector<int32_t> visited;
    from.VisibilityScan().ForEachVisible(many->DataCount(), [&](int32_t r) { visited.push_back(r); });
    return visited;
  };
  EXPECT_EQ(scanned(*copy).size(), 2000u);
  EXPECT_EQ(scanned(*copy), scanned(*item));
}

// Maps are written in ascending UID order, whatever order their entries were made in.
TEST_F(PropagatedSelectionCache, MapsAreWrittenInUIDOrder) {
  // Two UIDs share the first half 1, so the second half has to decide between them. The one whose
  // first half has all bits set must sort last, which holds just when the halves are compared as
  // unsigned numbers.
  const std::vector<TUID> uids{TUID(0x2, 0x1), TUID(0x1, 0x9), TUID(0xFFFFFFFFFFFFFFFF, 0), TUID(0x1, 0x2)};
  auto forward = Fresh(Events);
  auto backward = Fresh(Events);
  for (size_t i = 0; i < uids.size(); ++i) {
    // Both maps get the same four pairs, 4, 8, 16 and 32 in the order of the list, but inserted
    // from opposite ends; equal bytes then mean that the order of insertion leaves no trace.
    forward->FControlBits[uids[i]] = static_cast<TRecordState>(4 << i);
    backward->FControlBits[uids[uids.size() - 1 - i]] = static_cast<TRecordState>(4 << (uids.size() - 1 - i));
  }
  const std::string bytes = Bytes(*forward);
  EXPECT_EQ(Bytes(*backward), bytes);
  // The first key written is the smallest: first half 1, then second half 2.
  auto loaded = Fresh(Events);
  TStringStream in(bytes);
  loaded->tofromAttrCacheChecked(Load, &in);
  ASSERT_EQ(loaded->FControlBits.size(), 4u);
  EXPECT_EQ(loaded->FControlBits.begin()->first, TUID(0x1, 0x2));
  EXPECT_EQ(loaded->FControlBits.rbegin()->first, TUID(0xFFFFFFFFFFFFFFFF, 0));
}

// A record cut short, or a count that runs past the stream's end, is a miss; the count is not
// allocated.
TEST_F(PropagatedSelectionCache, ShortOrOvercountedRecordsAreMisses) {
  TTableItemPropagatedSelectedRecords* item =
      Made(Cases, {AddControl(Events, "Activity", {true}), AddControl(Cases, "Region", {true, true})});
  const std::string bytes = Bytes(*item);
  // The unrelated flags come last: their count is where the bytes without them end.
  ASSERT_FALSE(item->FUnrelatedFlags.empty());
  // Writing the item without these flags measures where their count sits: an empty array is stored
  // as its 4-byte count alone, so the count begins 4 bytes before the end. The flags are put back
  // afterwards.
  const auto unrelated = item->FUnrelatedFlags;
  item->FUnrelatedFlags.clear();
  const size_t countAt = Bytes(*item).size() - 4;
  item->FUnrelatedFlags = unrelated;
  ASSERT_LT(countAt + 4, bytes.size());
  std::string overcounted = bytes;
  // The bytes FF FF FF 7F, lowest first, make 2147483647, the largest positive 32-bit count and
  // far more than the stream can hold.
  for (size_t i = 0; i < 4; ++i) overcounted[countAt + i] = static_cast<char>(i == 3 ? 0x7F : 0xFF);
  // The three cases stop at different places: inside the last array's data, in the middle of its
  // count, and at a complete count that promises too much.
  for (const std::string& damaged : {bytes.substr(0, bytes.size() - 3), bytes.substr(0, countAt + 2), overcounted}) {
    auto copy = Fresh(Cases);
    TStringStream in(damaged);
    const std::string printed = lu_test::CapturedStderr([&] { EXPECT_FALSE(copy->TryTofromAttrCache(Load, &in)); });
    // The damage sits in the last array, so the fields before it could be read without trouble.
    // They must be empty all the same: a miss may not leave a half-filled item behind.
    EXPECT_TRUE(copy->FPropagationSteps.empty());
    EXPECT_TRUE(copy->FSelectionFiltered.empty());
  }
}

}  // namespace
}  // namespace DudizezAzevoz
