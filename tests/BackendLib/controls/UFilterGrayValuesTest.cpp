/*
 * Tests which values of a gray-value filter count as available, given the gray-value items it acts
 * on. A filter holds a companion with a list of item UIDs; the visible values look up those items,
 * combine what they find and yield two flag arrays, one after the other filters and one after the
 * root filter. Changing the list or another control's selection makes the flags be computed again
 * at the next read. The remaining tests cover the failures of that lookup, the stored mode that
 * decides what happens to unavailable values, and the stream and XML forms of the companions.
 */
#include "controls/UFilterGrayValues.h"

#include "UStreams.h"
#include "controls/UTableItemCalculateGrayValues.h"
#include "controls/UTableItemFilterVisibleValues.h"
#include "controls/UTableItemGrayValueUidsForFilter.h"
#include "fixtures/controls/GrayFilterTesting.h"
#include "fixtures/tableitems/TableItemTesting.h"
#include "storage/UInitializeError.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::TSelectingControl;
using lu_test::TSelectingGrayFilter;
using testing::HasSubstr;
using Texts = std::set<std::string>;

// Copies the flags from begin() on, which includes the entries of the four special values ahead of
// the real ones: for the three activities a, b and c the result has 4 + 3 = 7 elements.
std::vector<bool_t> Elements(const TValueIndexedMemoryMappedFileArray<bool_t>& flags) {
  return {flags.begin(), flags.end()};
}

// Dashboard items on the events, each with its own controls besides the activity filter: the case
// of an event, 1 (events 0 and 1: a, b) or 3 (events 2 and 6: a, c).
class FilterVisibleValues : public lu_test::GrayValueWorld {
 protected:
  // The gray-value item of a dashboard item on the events over the filter and the other controls.
  TUID ItemOnEvents(TSelectingGrayFilter& filter, const std::vector<TTableItem*>& others) {
    // The filter has two parts here: it is one of the controls whose selections are propagated,
    // and it is the filter for which the gray values are computed. The other controls only take
    // the first part.
    std::vector<TTableItem*> controls{&filter};
    controls.insert(controls.end(), others.begin(), others.end());
    return GrayValues(*Propagated(Events, controls), {&filter})->UID();
  }
  // The renderer's part: the filter acts on the dashboard items of these gray-value items.
  static void ActsOn(const TSelectingGrayFilter& filter, const std::vector<TUID>& grayItems) {
    // The list replaces the earlier one and is not added to it. The table-driven tests depend on
    // this, as they reuse one filter for all their rows.
    filter.GetGrayValueUidsItem()->SetGrayValueTableItems(grayItems);
  }
};

TEST_F(FilterVisibleValues, AValueIsAvailableWhenOneOfTheFiltersItemsFindsIt) {
  TSelectingGrayFilter* activity = GrayFilter(Events, "Activity", {});
  const TUID caseOne = ItemOnEvents(*activity, {Control(Events, "EventCase", {"1"})});
  const TUID caseThree = ItemOnEvents(*activity, {Control(Events, "EventCase", {"3"})});
  struct Row {
    const char* Name;
    std::vector<TUID> Items;
    Texts AfterOthers;
  };
  // The items are combined as a union: case 1 finds a and b, case 3 finds a and c, so both
  // together give a, b and c. An empty list does not mean that nothing is available, but that
  // nothing limits the values.
  const std::vector<Row> rows = {
      {"no item", {}, {"a", "b", "c"}},
      {"case 1", {caseOne}, {"a", "b"}},
      {"case 3", {caseThree}, {"a", "c"}},
      {"both items", {caseOne, caseThree}, {"a", "b", "c"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    ActsOn(*activity, row.Items);
    const TUniqueValuesVisible& visible = activity->GetUniqueValuesVisible(NoDependencyTracking);
    EXPECT_EQ(Flagged(*activity, visible.AfterOtherFilters), row.AfterOthers);
    // The case selections narrow only the flags after the other filters; the flags after the root
    // filter stay the same in every row.
    EXPECT_EQ(Flagged(*activity, visible.AfterRootFilter), (Texts{"a", "b", "c"}));
    // Without an item nothing leaves a value without records; the special values the data lacks stay out.
    if (row.Items.empty()) {
      EXPECT_EQ(Elements(visible.AfterOtherFilters), (std::vector<bool_t>{0, 0, 0, 0, 1, 1, 1}));
      EXPECT_EQ(Elements(visible.AfterRootFilter), (std::vector<bool_t>{0, 0, 0, 0, 1, 1, 1}));
    }
  }
}

TEST_F(FilterVisibleValues, ShowAllMakesEveryValueAvailable) {
  TSelectingGrayFilter* activity = GrayFilter(Events, "Activity", {}, uhShowAll);
  for (const bool withItem : {false, true}) {
    SCOPED_TRACE(withItem);
    // The item for case 1 would leave only a and b under the graying mode. Here it must make no
    // difference whether it is listed.
    ActsOn(*activity, withItem ? std::vector<TUID>{ItemOnEvents(*activity, {Control(Events, "EventCase", {"1"})})}
                               : std::vector<TUID>{});
    const TUniqueValuesVisible& visible = activity->GetUniqueValuesVisible(NoDependencyTracking);
    // Unlike the graying mode without an item, this mode also sets the four special entries, so
    // all 3 + 4 flags are 1.
    EXPECT_EQ(Elements(visible.AfterOtherFilters), std::vector<bool_t>(3 + 4, 1));
    EXPECT_EQ(Elements(visible.AfterRootFilter), std::vector<bool_t>(3 + 4, 1));
  }
}

// The renderer replaces the list only when it differs: an equal list keeps whatever read the visible
// values computed, a changed one computes it again.
TEST_F(FilterVisibleValues, OnlyAChangedListComputesTheReadersAgain) {
  TSelectingGrayFilter* activity = GrayFilter(Events, "Activity", {});
  const TUID caseOne = ItemOnEvents(*activity, {Control(Events, "EventCase", {"1"})});
  const TUID caseThree = ItemOnEvents(*activity, {Control(Events, "EventCase", {"3"})});
  ActsOn(*activity, {caseOne});
  // The pointer is kept for the checks below. A second request must return the same companion, as
  // a fresh one would have lost the list and its readers.
  TTableItemGrayValueUidsForFilter* uids = activity->GetGrayValueUidsItem();
  EXPECT_EQ(activity->GetGrayValueUidsItem(), uids);
  EXPECT_EQ(uids->DisplayName(), "TableItemGrayValueUidsForFilter");
  EXPECT_EQ(uids->TempAttributeFor, taGrayValueUidsForFilter);

  // A reader as the filter kinds are: it reads the visible values while it computes.
  Texts read;
  // Counts the computations, because the text set alone cannot tell a result that was kept from
  // one that was computed again with the same outcome.
  int32_t computed = 0;
  auto owned = std::make_unique<lu_test::tableitems::TTestItem>(nullptr);
  owned->SetUID(TUID::CreateUnique());
  owned->SetName("Reader");
  owned->SetDisplayName("Reader");
  // The captures refer to locals of this test, so the reader may compute only while the test body
  // runs.
  owned->FDuringCompute = [&](lu_test::tableitems::TTestItem& self) {
    ++computed;
    // The reader passes its own callback where the tests elsewhere pass NoDependencyTracking. This
    // ties the reader to the visible values, so that a changed list below de-initializes it.
    read = Flagged(*activity, activity->GetUniqueValuesVisible(self.Callback()).AfterOtherFilters);
  };
  // The table takes over the item and the unique pointer is empty from here on; the returned
  // pointer is the one to use.
  TTableItem* reader = Events->AddAttribute(std::move(owned), false, false);
  reader->EnsureInitialized();
  EXPECT_EQ(read, (Texts{"a", "b"}));

  ActsOn(*activity, {caseOne});
  EXPECT_TRUE(uids->Initialized());
  EXPECT_TRUE(reader->Initialized());

  ActsOn(*activity, {caseOne, caseThree});
  EXPECT_FALSE(uids->Initialized());
  EXPECT_FALSE(reader->Initialized());
  reader->EnsureInitialized();
  EXPECT_EQ(read, (Texts{"a", "b", "c"}));
  // One computation for the first list and one for the changed list; setting the equal list in
  // between added none.
  EXPECT_EQ(computed, 2);
  // The order counts as a change too.
  ActsOn(*activity, {caseThree, caseOne});
  EXPECT_FALSE(reader->Initialized());
}

// A selection of another control computes the visible values again through the gray-value item.
TEST_F(FilterVisibleValues, FollowTheOtherControlsSelection) {
  TSelectingGrayFilter* activity = GrayFilter(Events, "Activity", {});
  TSelectingControl* eventCase = Control(Events, "EventCase", {"1"});
  ActsOn(*activity, {ItemOnEvents(*activity, {eventCase})});
  EXPECT_EQ(Flagged(*activity, activity->GetUniqueValuesVisible(NoDependencyTracking).AfterOtherFilters),
            (Texts{"a", "b"}));
  // The list of gray-value items is not set again. The change from case 1 to case 3 must reach the
  // flags through the listed item alone, where b gives way to c.
  eventCase->SelectOnly(Picks(eventCase->Attribute, {"3"}));
  EXPECT_EQ(Flagged(*activity, activity->GetUniqueValuesVisible(NoDependencyTracking).AfterOtherFilters),
            (Texts{"a", "c"}));
}

// Two selections of the test's gray-value filter (values, and the empty value) are two outputs.
TEST_F(FilterVisibleValues, TwoSelectionsOfTheTestFilterGiveTwoOutputHashes) {
  TSelectingGrayFilter* activity = GrayFilter(Events, "Activity", {"a"});
  auto* companion = static_cast<TTableItem*>(activity->Companion);
  EXPECT_FALSE(companion->HasDeterministicOutputHash());
  // The companion is initialized before each reading of its hash, so that the hash belongs to the
  // selection just made.
  companion->EnsureInitialized();
  const luhash_t first = companion->OutputHash();
  activity->SelectOnly(Picks(activity->Attribute, {"b"}));
  companion->EnsureInitialized();
  const luhash_t second = companion->OutputHash();
  EXPECT_NE(second, first);
  // The selected value is b as before and only the second argument differs, so this difference
  // alone must change the hash.
  activity->SelectOnly(Picks(activity->Attribute, {"b"}), true);
  companion->EnsureInitialized();
  EXPECT_NE(companion->OutputHash(), second);
}

TEST_F(FilterVisibleValues, AListedItemThatIsNoGrayValueItemFailsTheVisibleValues) {
  TSelectingGrayFilter* activity = GrayFilter(Events, "Activity", {});
  TTableItemPropagatedSelectedRecords* selection = Propagated(Events, {activity});
  const TUID grayItem = GrayValues(*selection, {activity})->UID();
  // Each bad UID follows a good one in the list, so a single wrong entry is enough to fail the
  // whole computation. The last row names an item that does exist but is a selection and not a
  // gray-value item.
  for (const auto& [name, uid] : std::vector<std::pair<const char*, TUID>>{
           {"no item", TUID(0x66, 0x66)}, {"the empty UID", TUID()}, {"another kind", selection->UID()}}) {
    SCOPED_TRACE(name);
    ActsOn(*activity, {grayItem, uid});
    try {
      // Returning normally counts as a failure. An exception of a type other than InitializeError
      // is not caught here and fails the test through the framework.
      activity->GetUniqueValuesVisible(NoDependencyTracking);
      ADD_FAILURE() << "no error";
    } catch (const InitializeError& e) {
      EXPECT_THAT(e.what(), HasSubstr("gray values for filter-values visible not found"));
    }
  }
}

TEST_F(FilterVisibleValues, AFilterThatIsNoGrayValueFilterFailsTheVisibleValues) {
  // The item is set up by hand, since a plain control has no visible values of its own to ask for.
  // Its settings name such a control where a gray-value filter is needed.
  auto settings = std::make_unique<TTableItemFilterValuesVisible::TSettings>();
  settings->Filter.UID = Control(Events, "Activity", {"a"})->UID();
  TTableItemFilterValuesVisible* visible = AddCacheableTemporaryItem<TTableItemFilterValuesVisible>(
      *Events, "TableItemFilterValuesVisible", taFilterUniqueValuesVisible, aaPrivate, std::move(settings));
  visible->EnsureInitialized();
  // EnsureInitialized does not throw for this error but leaves it in the item, in contrast to
  // GetUniqueValuesVisible, which throws.
  EXPECT_EQ(visible->FFatalErrors, std::set<std::string>{"gray values table item required."});
}

// The mode as filters store it: a filter from before the mode grays its values under the number 3.
TEST_F(FilterVisibleValues, TheStoredModeKeepsANumberOfItsOwnForOldFilters) {
  struct Row {
    const char* Name;
    const char* Stored;  // null: no key
    int32_t Loaded;
  };
  const std::vector<Row> rows = {
      {"no key", nullptr, 3}, {"not a number", "gray", 3}, {"show all", "0", 0}, {"gray", "1", 1}, {"hide", "2", 2},
  };
  TSelectingGrayFilter* original = GrayFilter(Events, "Activity", {});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    auto node = std::make_shared<TBXMLNode>("Control");
    // Saves a complete filter first and then alters one key, so each row loads an otherwise
    // ordinary node.
    original->tofromXML(TLoadSave(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), node);
    if (row.Stored == nullptr) {
      node->RemoveChild(node->FindChild("UnavailableHidden"));
    } else {
      node->GetOrAddChild("UnavailableHidden")->SetValue(row.Stored);
    }
    // The receiving filter starts in a mode other than 3, so a 3 after loading from a missing or
    // unreadable key is set by the load itself.
    TSelectingGrayFilter* loaded = GrayFilter(Events, "Activity", {}, uhInvisibleUnavailable);
    // The node still carries the UID of the filter it was saved from. It gets that of the
    // receiving filter, so loading does not give two filters in the table the same UID.
    node->GetOrAddChild("UID")->SetValue(loaded->UID().ToString());
    loaded->tofromXML(TLoadSave(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), node);
    EXPECT_EQ(loaded->FUnavailableHidden.ToInt(), row.Loaded);
    auto again = std::make_shared<TBXMLNode>("Control");
    loaded->tofromXML(TLoadSave(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), again);
    ASSERT_NE(again->FindChild("UnavailableHidden"), nullptr);
    // The number is written back even if the loaded node had no key or held "gray": both are saved
    // as "3" and remain distinct from mode 1 at the next load.
    EXPECT_EQ(again->FindChild("UnavailableHidden")->Value(), std::to_string(row.Loaded));
  }
}

// The companions' outputs as the data cache streams them, and the visible values' settings as their
// hash reads them.
TEST_F(FilterVisibleValues, TheCompanionsStreamTheirListsAndFlags) {
  const TLoadSave save(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  const TLoadSave load(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  // The empty UID in the middle checks that it is kept as an entry, and the order that the list is
  // not sorted.
  const std::vector<TUID> list{TUID(0x5, 0x6), TUID(), TUID(0x1, 0x2)};
  TTableItemGrayValueUidsForFilter::TOutput uids;
  uids.GrayValueTableItems = list;
  TStringStream saved;
  uids.tofromStream(save, saved);
  const std::string bytes = saved.TakeData();
  TTableItemGrayValueUidsForFilter::TOutput read;
  TStringStream in(bytes);
  read.tofromStream(load, in);
  EXPECT_EQ(read.GrayValueTableItems, list);
  // A count past the stream's end fails at the end of the stream.
  std::string overlong = bytes;
  // The first four bytes hold the count. These replace 3 by 0x7FFFFFFF, lowest byte first, while
  // the bytes of only three UIDs follow.
  overlong.replace(0, 4, std::string("\xff\xff\xff\x7f", 4));
  TStringStream damaged(overlong);
  EXPECT_THROW(read.tofromStream(load, damaged), lu::exception);

  TTableItemFilterValuesVisible::TOutput flags;
  // The two arrays have different contents, so flags read back into the wrong one would be
  // noticed.
  flags.UniqueValuesVisible.AfterOtherFilters = TValueIndexedMemoryMappedFileArray<bool_t>({0, 1, 0, 0, 1, 1});
  flags.UniqueValuesVisible.AfterRootFilter = TValueIndexedMemoryMappedFileArray<bool_t>({1, 1, 1, 1, 0, 1});
  TStringStream flagBytes;
  flags.tofromStream(save, flagBytes);
  // Writing has left the position at the end of the stream; without this step the load would find
  // nothing to read.
  flagBytes.SetPosition(0);
  TTableItemFilterValuesVisible::TOutput readFlags;
  readFlags.tofromStream(load, flagBytes);
  EXPECT_EQ(Elements(readFlags.UniqueValuesVisible.AfterOtherFilters), (std::vector<bool_t>{0, 1, 0, 0, 1, 1}));
  EXPECT_EQ(Elements(readFlags.UniqueValuesVisible.AfterRootFilter), (std::vector<bool_t>{1, 1, 1, 1, 0, 1}));

  TTableItemFilterValuesVisible::TSettings settings;
  settings.GrayValueTableItems = list;
  settings.Filter.UID = TUID(0x9, 0x9);
  auto node = std::make_shared<TBXMLNode>("Settings");
  settings.tofromXML(TLoadSave(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), node);
  TTableItemFilterValuesVisible::TSettings loaded;
  // Holds a foreign UID before loading, to check that the loaded list replaces the old one and is
  // not appended to it.
  loaded.GrayValueTableItems = {TUID(0x7, 0x7)};
  loaded.tofromXML(TLoadSave(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), node);
  EXPECT_EQ(loaded.GrayValueTableItems, list);
  EXPECT_EQ(loaded.Filter.UID, TUID(0x9, 0x9));
}

// A copy takes the mode from a gray-value filter; another control leaves the copy's own mode.
TEST_F(FilterVisibleValues, AssignCopiesTheModeFromGrayValueFilters) {
  TSelectingGrayFilter* hiding = GrayFilter(Events, "Activity", {}, uhInvisibleUnavailable);
  // The copy starts in a mode different from its source, so the mode found after the first Assign
  // must have been copied.
  TSelectingGrayFilter* copy = GrayFilter(Events, "Activity", {}, uhShowAll);
  copy->Assign(*hiding, false);
  EXPECT_EQ(copy->FUnavailableHidden, uhInvisibleUnavailable);
  copy->Assign(*Control(Events, "Activity", {}), false);
  EXPECT_EQ(copy->FUnavailableHidden, uhInvisibleUnavailable);
}

// Mode 3 grays like uhGrayUnavailable: by its items, and without one nothing is grayed.
TEST_F(FilterVisibleValues, TheOldModeGraysUnavailableValues) {
  TSelectingGrayFilter* activity = GrayFilter(Events, "Activity", {});
  // The number is cast because this is the mode a filter gets by loading a node without the key,
  // as tested above.
  activity->FUnavailableHidden = static_cast<TUnavailableHiddenDef>(3);
  const TUID caseOne = ItemOnEvents(*activity, {Control(Events, "EventCase", {"1"})});
  ActsOn(*activity, {});
  // The same flags as for uhGrayUnavailable without an item: all real values available, and the
  // special values the data lacks left out, which also tells this mode from uhShowAll.
  EXPECT_EQ(Elements(activity->GetUniqueValuesVisible(NoDependencyTracking).AfterOtherFilters),
            (std::vector<bool_t>{0, 0, 0, 0, 1, 1, 1}));
  ActsOn(*activity, {caseOne});
  EXPECT_EQ(Flagged(*activity, activity->GetUniqueValuesVisible(NoDependencyTracking).AfterOtherFilters),
            (Texts{"a", "b"}));
}

}  // namespace
}  // namespace DudizezAzevoz
