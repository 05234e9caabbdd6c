#include "controls/UTableItemCalculateGrayValues.h"

#include "UStreams.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "fixtures/controls/GrayFilterTesting.h"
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

using lu_test::TSelectingGrayFilter;
using testing::HasSubstr;
using Texts = std::set<std::string>;

class CalculateGrayValues : public lu_test::GrayValueWorld {
 protected:
  // The filter's entry of the item; fails the test without one.
  static const TUniqueValuesVisible& EntryOf(const TTableItemCalculateGrayValues& item, const TTableItem& filter) {
    const auto found = item.FFilterValuesVisible.find(filter.UID());
    EXPECT_NE(found, item.FFilterValuesVisible.end()) << filter.Name();
    static const TUniqueValuesVisible none;
    return found != item.FFilterValuesVisible.end() ? found->second : none;
  }
};

// Per filter: the values still found under the other filters, and the values found at all, for an
// activity filter on the events and a region filter on the cases, with the item on either table.
TEST_F(CalculateGrayValues, EachFilterKeepsTheValuesTheOtherFiltersLeaveAlongTheJoinTree) {
  struct Row {
    const char* Name;
    bool ItemOnCases;
    Texts Activities;
    bool ActivityEmpty;
    Texts Regions;
    std::string RootFilter;
    Texts ActivityAfterOthers, ActivityAfterRoot, RegionAfterOthers, RegionAfterRoot;
  };
  const std::vector<Row> rows = {
      // Only case 2 (event 5, a) and case 5 (no event) are s; events 3 and 4 have no case, which
      // the region filter alone excludes.
      {"region s, item on events", false, {}, false, {"s"}, "",
       {"a"}, {"a", "b", "c"}, {"(empty)", "n", "s"}, {"(empty)", "n", "s"}},
      // Activity b: events 1 (case 1, n) and 4 (no case); a survives on its own filter only.
      {"activity b and region s, item on events", false, {"b"}, false, {"s"}, "",
       {"a"}, {"a", "b", "c"}, {"(empty)", "n"}, {"(empty)", "n", "s"}},
      // Cases 4 and 5 have no event: on the cases they make the empty activity present, and case 5
      // (s) is excluded by the activity filter alone.
      {"activity b and region s, item on cases", true, {"b"}, false, {"s"}, "",
       {"(empty)", "a"}, {"(empty)", "a", "b", "c"}, {"n"}, {"e", "n", "s"}},
      {"activity a and the empty value, region s, item on cases", true, {"a"}, true, {"s"}, "",
       {"(empty)", "a"}, {"(empty)", "a", "b", "c"}, {"e", "n", "s"}, {"e", "n", "s"}},
      // Without an active control every value is available, also values of no record; the root
      // filter still decides which values are found. Event 4 (b, no case) passes it.
      {"no active control, root filter on the events", false, {}, false, {}, "Activity <> \"c\"",
       {"(empty)", "a", "b", "c"}, {"a", "b"}, {"(empty)", "e", "n", "s"}, {"(empty)", "n", "s"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TSelectingGrayFilter* activity = GrayFilter(Events, "Activity", row.Activities);
    activity->SelectsEmpty = row.ActivityEmpty;
    TSelectingGrayFilter* region = GrayFilter(Cases, "Region", row.Regions);
    TTableItemPropagatedSelectedRecords* selection =
        Propagated(row.ItemOnCases ? Cases : Events, {activity, region}, row.RootFilter);
    TTableItemCalculateGrayValues* gray = GrayValues(*selection, {activity, region});
    ASSERT_TRUE(gray->FFatalErrors.empty()) << *gray->FFatalErrors.begin();
    const TUniqueValuesVisible& activities = EntryOf(*gray, *activity);
    EXPECT_EQ(Flagged(*activity, activities.AfterOtherFilters), row.ActivityAfterOthers);
    EXPECT_EQ(Flagged(*activity, activities.AfterRootFilter), row.ActivityAfterRoot);
    const TUniqueValuesVisible& regions = EntryOf(*gray, *region);
    EXPECT_EQ(Flagged(*region, regions.AfterOtherFilters), row.RegionAfterOthers);
    EXPECT_EQ(Flagged(*region, regions.AfterRootFilter), row.RegionAfterRoot);
    // One entry per value and the four special ones.
    EXPECT_EQ(activities.AfterOtherFilters.size(), 3u + 4u);
    EXPECT_EQ(regions.AfterRootFilter.size(), 3u + 4u);
  }
}

// On the item's own table nothing is mapped: the empty value is found only where a record holds it.
TEST_F(CalculateGrayValues, OnTheItemsOwnTableTheEmptyValueComesFromItsRecords) {
  TSelectingGrayFilter* eventCase = GrayFilter(Events, "EventCase", {"1"});
  TSelectingGrayFilter* activity = GrayFilter(Events, "Activity", {"c"});
  TTableItemCalculateGrayValues* gray = GrayValues(*Propagated(Events, {eventCase, activity}), {eventCase, activity});
  // Activity c: events 3 (no case) and 6 (case 3).
  EXPECT_EQ(Flagged(*eventCase, EntryOf(*gray, *eventCase).AfterOtherFilters), (Texts{"(empty)", "3"}));
  EXPECT_EQ(Flagged(*eventCase, EntryOf(*gray, *eventCase).AfterRootFilter), (Texts{"(empty)", "1", "2", "3", "7"}));
  // Case 1: events 0 (a) and 1 (b); no activity is empty.
  EXPECT_EQ(Flagged(*activity, EntryOf(*gray, *activity).AfterOtherFilters), (Texts{"a", "b"}));
  EXPECT_EQ(Flagged(*activity, EntryOf(*gray, *activity).AfterRootFilter), (Texts{"a", "b", "c"}));
}

// From the fourteenth active control on the bits no longer tell the controls apart: no value is
// grayed.
TEST_F(CalculateGrayValues, MoreThanThirteenActiveControlsGrayNothing) {
  for (const int32_t others : {12, 13}) {
    SCOPED_TRACE(others);
    TSelectingGrayFilter* activity = GrayFilter(Events, "Activity", {"b"});
    std::vector<TTableItem*> controls{activity};
    for (int32_t i = 0; i < others; ++i) controls.push_back(Control(Cases, "Region", {"s"}));
    TTableItemPropagatedSelectedRecords* selection = Propagated(Events, controls);
    EXPECT_EQ(selection->FTooManyControls, others == 13);
    TTableItemCalculateGrayValues* gray = GrayValues(*selection, {activity});
    const TUniqueValuesVisible& entry = EntryOf(*gray, *activity);
    EXPECT_EQ(Flagged(*activity, entry.AfterOtherFilters),
              (others == 13 ? Texts{"(empty)", "a", "b", "c"} : Texts{"a"}));
    EXPECT_EQ(Flagged(*activity, entry.AfterRootFilter), (Texts{"a", "b", "c"}));
  }
}

// A filter without attribute, and one on a table no join reaches, get no entry; the others still do.
TEST_F(CalculateGrayValues, FiltersWithoutAttributeOrJoinPathGetNoEntry) {
  TTable* other = AddKivTable("Other", {{"Kind", adtString, {"x", "y"}}});
  TSelectingGrayFilter* unjoined = GrayFilter(other, "Kind", {"x"});
  TSelectingGrayFilter* bare = GrayFilter(Events, "Activity", {});
  bare->Attribute = nullptr;
  TSelectingGrayFilter* region = GrayFilter(Cases, "Region", {"n"});
  TTableItemCalculateGrayValues* gray = GrayValues(*Propagated(Events, {unjoined, region}), {unjoined, bare, region});
  ASSERT_TRUE(gray->FFatalErrors.empty()) << *gray->FFatalErrors.begin();
  EXPECT_FALSE(gray->FFilterValuesVisible.contains(unjoined->UID()));
  EXPECT_FALSE(gray->FFilterValuesVisible.contains(bare->UID()));
  EXPECT_EQ(Flagged(*region, EntryOf(*gray, *region).AfterOtherFilters), (Texts{"(empty)", "n", "s"}));
}

TEST_F(CalculateGrayValues, AMissingSelectionOrANonGrayFilterFailsTheItem) {
  TSelectingGrayFilter* activity = GrayFilter(Events, "Activity", {"a"});
  TTableItemPropagatedSelectedRecords* selection = Propagated(Events, {activity});
  struct Row {
    const char* Name;
    TUID VisibleData;
    std::vector<TUID> Filters;
    const char* Error;
  };
  const std::vector<Row> rows = {
      {"no item", TUID(0x77, 0x77), {activity->UID()}, "data cache for gray-value calculation not found."},
      {"not a propagated selection", activity->UID(), {activity->UID()},
       "data cache for gray-value calculation not found."},
      {"a missing filter", selection->UID(), {TUID(0x78, 0x78)}, "Cast failed."},
      {"a control that is no gray-value filter", selection->UID(),
       {Control(Events, "Activity", {"a"})->UID()}, "Cast failed."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    std::vector<TControlRef> filters;
    for (const TUID& uid : row.Filters) filters.push_back(TControlRef{{uid, ""}});
    TTableItemCalculateGrayValues* gray = TTableItemCalculateGrayValues::Create(
        *Events, "GrayValues", taCalculateGrayValues, aaPrivate, row.VisibleData, filters);
    gray->EnsureInitialized();
    EXPECT_EQ(gray->FFatalErrors, std::set<std::string>{row.Error});
    EXPECT_TRUE(gray->FFilterValuesVisible.empty());
  }
}

// A new selection of another filter computes the item again; the renderer's equal request finds the
// same item.
TEST_F(CalculateGrayValues, FollowsTheSelectionAndSharesEqualRequests) {
  TSelectingGrayFilter* activity = GrayFilter(Events, "Activity", {});
  TSelectingGrayFilter* region = GrayFilter(Cases, "Region", {"s"});
  TTableItemPropagatedSelectedRecords* selection = Propagated(Events, {activity, region});
  TTableItemCalculateGrayValues* gray = GrayValues(*selection, {region, activity});
  EXPECT_EQ(gray->DisplayName(), "GrayValues");
  EXPECT_EQ(gray->TempAttributeFor, taCalculateGrayValues);
  EXPECT_EQ(GrayValues(*selection, {activity, region, activity}), gray);
  EXPECT_EQ(Flagged(*activity, EntryOf(*gray, *activity).AfterOtherFilters), (Texts{"a"}));

  region->SelectOnly(Picks(region->Attribute, {"n"}));
  EXPECT_FALSE(gray->Initialized());
  gray->EnsureInitialized();
  EXPECT_EQ(Flagged(*activity, EntryOf(*gray, *activity).AfterOtherFilters), (Texts{"a", "b", "c"}));
}

class CalculateGrayValuesCache : public CalculateGrayValues {
 protected:
  const TLoadSave Save{lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion};
  const TLoadSave Load{lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion};

  std::string Saved(TTableItemCalculateGrayValues& item) {
    TStringStream stream;
    item.tofromAttrCacheChecked(Save, &stream);
    return stream.TakeData();
  }
  std::unique_ptr<TTableItem> Fresh() { return TTableItem::CreateByStoredTypeName("TableItemCalculateGrayValues", Events); }
  static std::vector<bool_t> Elements(const TValueIndexedMemoryMappedFileArray<bool_t>& flags) {
    return {flags.begin(), flags.end()};
  }
};

// The entries in ascending UID order, whatever the order of the filters: a reloaded item writes the
// same bytes.
TEST_F(CalculateGrayValuesCache, TheCachedFormReloadsByteForByte) {
  TSelectingGrayFilter* activity = GrayFilter(Events, "Activity", {"b"});
  TSelectingGrayFilter* region = GrayFilter(Cases, "Region", {"s"});
  TTableItemCalculateGrayValues* gray = GrayValues(*Propagated(Cases, {activity, region}), {region, activity});
  ASSERT_EQ(gray->FFilterValuesVisible.size(), 2u);
  const std::string bytes = Saved(*gray);

  std::unique_ptr<TTableItem> made = Fresh();
  auto* copy = dynamic_cast<TTableItemCalculateGrayValues*>(made.get());
  ASSERT_NE(copy, nullptr);
  TStringStream in(bytes);
  copy->tofromAttrCacheChecked(Load, &in);
  ASSERT_EQ(copy->FFilterValuesVisible.size(), 2u);
  for (const TTableItem* filter : {static_cast<TTableItem*>(activity), static_cast<TTableItem*>(region)}) {
    SCOPED_TRACE(filter->Name());
    const TUniqueValuesVisible& original = EntryOf(*gray, *filter);
    const TUniqueValuesVisible& loaded = EntryOf(*copy, *filter);
    EXPECT_EQ(Elements(loaded.AfterOtherFilters), Elements(original.AfterOtherFilters));
    EXPECT_EQ(Elements(loaded.AfterRootFilter), Elements(original.AfterRootFilter));
  }
  EXPECT_EQ(Saved(*copy), bytes);
}

// A record that ends early, or whose count runs past the stream, is a miss: nothing of that count is
// allocated, and nothing stays loaded.
TEST_F(CalculateGrayValuesCache, ADamagedRecordIsAMiss) {
  TSelectingGrayFilter* region = GrayFilter(Cases, "Region", {"s"});
  TTableItemCalculateGrayValues* gray = GrayValues(*Propagated(Cases, {region}), {region});
  const std::string bytes = Saved(*gray);
  TTableItemCalculateGrayValues* empty = GrayValues(*Propagated(Cases, {}), {});
  ASSERT_TRUE(empty->FFilterValuesVisible.empty());
  std::string overlong = Saved(*empty);
  // The count is the record's last field.
  overlong.replace(overlong.size() - 4, 4, std::string("\xff\xff\xff\x7f", 4));
  std::string negative = Saved(*empty);
  negative.replace(negative.size() - 4, 4, std::string("\xff\xff\xff\xff", 4));
  for (const auto& [name, record] : std::vector<std::pair<const char*, std::string>>{
           {"short", bytes.substr(0, bytes.size() - 3)}, {"count past the end", overlong}, {"negative count", negative}}) {
    SCOPED_TRACE(name);
    std::unique_ptr<TTableItem> made = Fresh();
    auto* copy = dynamic_cast<TTableItemCalculateGrayValues*>(made.get());
    ASSERT_NE(copy, nullptr);
    TStringStream in(record);
    bool loaded = true;
    lu_test::CapturedStderr([&] { loaded = copy->TryTofromAttrCache(Load, &in); });
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(copy->FFilterValuesVisible.empty());
  }
}

}  // namespace
}  // namespace DudizezAzevoz
