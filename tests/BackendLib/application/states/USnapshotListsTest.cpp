// The lists of a dashboard-state snapshot in its document, and the front end's JSON of snapshots,
// favourite filters and grouped lists.

#include "controls/USnapshotFilter.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "json/UParseJson.h"
#include "storage/UGroupedList.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "views/ULUSnapShot.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::CurrentLoadSave;

// The document forms a list goes through: the stored form and the two JSON forms.
constexpr TLoadSaveEnum SaveModes[] = {lseSaveXML, lseSaveJson, lseSaveFrontEndJson};

// Relies on each load mode being numbered directly after its save mode. This must hold for the
// three modes in SaveModes, or the tests would read with the wrong form.
TLoadSaveEnum LoadModeOf(TLoadSaveEnum save) { return static_cast<TLoadSaveEnumDef>(save.ToInt() + 1); }

// Takes a vector so that a caller can choose the order of insertion and repeat a UID; the set then
// removes both differences before anything is written.
std::string UIDSetJson(const std::vector<TUID>& inserted, TLoadSaveEnum mode) {
  std::set<TUID> set;
  for (const TUID& uid : inserted) set.insert(uid);
  const TBXMLNodePtr node = MakeBXMLNode("root");
  const TLoadSave save = CurrentLoadSave(mode);
  // The list node is made under its key first and filled afterwards, so an empty set still leaves
  // the key with an empty array.
  save.tofromUIDSet(save.tofromList(node, "VisibleDashels"), set);
  return node->WriteJSONText();
}

TEST(SnapshotLists, UIDSetsAreWrittenInAscendingOrder) {
  // As signed numbers the halves with their top bit set would come first.
  const TUID low(1, 0x8000000000000000ull), middle(1, 0xFFFFFFFFFFFFFFFFull), high(0x8000000000000000ull, 0);
  for (const TLoadSaveEnum mode : SaveModes) {
    SCOPED_TRACE(mode.ToInt());
    const std::string written = UIDSetJson({high, low, middle}, mode);
    // Another order of insertion, with high given twice, must produce the same text.
    EXPECT_EQ(written, UIDSetJson({middle, high, low, high}, mode));
    EXPECT_EQ(written, R"({"VisibleDashels":[")" + low.ToString() + R"(",")" + middle.ToString() + R"(",")" +
                           high.ToString() + R"("]})");
    EXPECT_EQ(UIDSetJson({}, mode), R"({"VisibleDashels":[]})");
  }
}

TEST(SnapshotLists, LoadingReplacesTheSetAndDropsRepeats) {
  const TBXMLNodePtr array = MakeBXMLNode("CollapsedDashboardItems");
  // Marks the node as an array, whose elements are children without a name.
  array->FType = lutArray;
  // Three children with one repeat: the load must end with two UIDs, and the (9, 9) already in the
  // set must be gone.
  for (const TUID& uid : {TUID(0, 7), TUID(2, 1), TUID(0, 7)}) array->AddChild("")->SetValue(uid.ToString());
  std::set<TUID> set{TUID(9, 9)};
  CurrentLoadSave(lseLoadXML).tofromUIDSet(array, set);
  EXPECT_EQ(set, (std::set<TUID>{TUID(0, 7), TUID(2, 1)}));
  // A node without children empties the set rather than leaving it as it was.
  CurrentLoadSave(lseLoadXML).tofromUIDSet(MakeBXMLNode("empty"), set);
  EXPECT_TRUE(set.empty());
}

TEST(SnapshotLists, AProcessGraphEntryReadsTheStoredFormsDefaults) {
  // A new entry is what a capture fills; reading takes other values for missing keys.
  const TSnapshotProcessGraphSettings fresh;
  EXPECT_EQ(fresh.SliderState, (TProcessGraphSliderState{-1, -1, true, 20.0, emCaseFreq, -1.0, true}));

  TSnapshotProcessGraphSettings entry;
  entry.DashelRef.UID = TUID(0x6, 1);
  // Each value differs from the defaults below, so a key that failed to be written or read would
  // show up in the round trip.
  entry.SliderState = {40, 30, true, 7.5, emAvgWT, 12.5, true};
  const std::vector<std::string> keys = {"ActivityFreqPercentage", "EdgeFreqPercentage", "AnimationsStartAtSameTime",
                                         "EdgeMetricType", "AnimationDuration", "ComplexitySliderPercentage",
                                         "ComplexitySliderAuto"};
  // What a load gives for missing keys. It differs from a new entry in four values: 100 instead of
  // -1 for the activity percentage, emFreq instead of emCaseFreq, and false for both flags.
  const TProcessGraphSliderState defaults{100, -1, false, 20.0, emFreq, -1.0, false};
  for (const TLoadSaveEnum mode : SaveModes) {
    SCOPED_TRACE(mode.ToInt());
    const TBXMLNodePtr node = MakeBXMLNode("entry");
    CurrentLoadSave(mode).tofromSnapshotProcessGraphSettings(node, entry);
    TSnapshotProcessGraphSettings back;
    CurrentLoadSave(LoadModeOf(mode)).tofromSnapshotProcessGraphSettings(node, back);
    EXPECT_EQ(back, entry);
    EXPECT_EQ(back.SliderState, entry.SliderState);
    // Strips the seven slider keys from the node just written and leaves the reference to the
    // item, which is why the UID is still expected below.
    for (const std::string& key : keys) node->RemoveChild(node->FindChild(key));
    TSnapshotProcessGraphSettings bare;
    CurrentLoadSave(LoadModeOf(mode)).tofromSnapshotProcessGraphSettings(node, bare);
    EXPECT_EQ(bare.SliderState, defaults);
    EXPECT_EQ(bare.DashelRef.UID, TUID(0x6, 1));
  }
}

TEST(SnapshotLists, TheEntryListsOfASnapshotRoundTrip) {
  TLUSnapShot snapshot(stFavorite);
  snapshot.DashboardRef.UID = TUID(0xB, 1);
  TSnapshotFilter filter;
  filter.FilterName.UID = TUID(0xC, 1);
  // The first value is a\/b, with a real backslash before the slash; it must come back unchanged
  // from forms in which a backslash needs escaping.
  filter.Values = {"a\\/b", "c"};
  filter.DisplayableValues = {"A", "C"};
  // The second filter has a UID but no values, so the test also covers an entry that is nearly
  // empty.
  snapshot.FiltersAndValues = {filter, TSnapshotFilter()};
  snapshot.FiltersAndValues[1].FilterName.UID = TUID(0xC, 2);
  TSnapshotViewportSettings& viewport = snapshot.ViewportSettingsList.emplace_back();
  viewport.DashelRef.UID = TUID(0xD, 1);
  viewport.SortOverlayName = "Size";
  viewport.SortOverlayDirAsc = true;
  TSnapshotProcessGraphSettings& graph = snapshot.ProcessGraphSettingsList.emplace_back();
  graph.DashelRef.UID = TUID(0xE, 1);
  graph.SliderState.ActivityFreqPercentage = 55;
  snapshot.VisibleDashels = {TUID(0xD, 1), TUID(0xE, 1)};
  for (const TLoadSaveEnum mode : SaveModes) {
    SCOPED_TRACE(mode.ToInt());
    const TBXMLNodePtr node = MakeBXMLNode("root");
    snapshot.tofromXML(CurrentLoadSave(mode), node);
    // Entries present before a load do not survive it.
    TLUSnapShot back(stFavorite);
    // Three blank viewport entries against one in the document: a load that appended would give
    // four. The collapsed item has no counterpart in the snapshot and must vanish.
    back.ViewportSettingsList.resize(3);
    back.CollapsedDashboardItems = {TUID(0xF, 1)};
    back.tofromXML(CurrentLoadSave(LoadModeOf(mode)), node);
    EXPECT_FALSE(back.Differs(snapshot));
    // Stops the test before the entries are indexed if the count is wrong.
    ASSERT_EQ(back.FiltersAndValues.size(), 2u);
    EXPECT_EQ(back.FiltersAndValues[0].DisplayableValues, filter.DisplayableValues);
    EXPECT_EQ(back.FiltersAndValues[1].FilterName.UID, TUID(0xC, 2));
    EXPECT_EQ(back.ViewportSettingsList, snapshot.ViewportSettingsList);
    EXPECT_TRUE(back.CollapsedDashboardItems.empty());
  }
}

TEST(SnapshotLists, FrontEndJsonOfASnapshotReadsBackFromItsText) {
  TLUSnapShot snapshot(stFavorite);
  snapshot.DashboardRef = {TUID(0xB, 1), "Board"};
  snapshot.DashboardName = "Menu - Board";
  // Given in descending order; the set sorts them, so the text doesn't depend on the order here.
  snapshot.VisibleDashels = {TUID(0xD, 2), TUID(0xD, 1)};
  snapshot.FiltersAndValues.emplace_back().Values = {"x"};
  const std::string text = FrontEndJsonOf(snapshot, lseSaveFrontEndJson);
  // The version header stays outside the record's text.
  EXPECT_EQ(text.find("LumoraVersionInfo"), std::string::npos);
  // rfind from position 0 can match only at the very start, so this checks that the text begins
  // with DashboardRef.
  EXPECT_EQ(text.rfind(R"({"DashboardRef":)", 0), 0u) << text;
  TLUSnapShot back;
  back.ReadFromText(text, JsonExpectObject, lseLoadFrontEndJson);
  EXPECT_FALSE(back.Differs(snapshot));
  EXPECT_EQ(back.DashboardName, "Menu - Board");
  // Writing the loaded snapshot again must give the identical text, so nothing is lost or
  // reordered on the way.
  EXPECT_EQ(FrontEndJsonOf(back, lseSaveFrontEndJson), text);
  try {
    back.ReadFromText("[]", JsonExpectObject, lseLoadFrontEndJson);
    // Reached only when no exception came. An exception of another type than JsonError isn't
    // caught here and fails the test by itself.
    ADD_FAILURE() << "an array read as a snapshot";
  } catch (const JsonError& e) {
    EXPECT_STREQ(e.what(), "Expected JSON object.");
  }
}

TEST(SnapshotLists, FrontEndJsonOfGroupedLists) {
  TGroupedList empty;
  EXPECT_EQ(FrontEndJsonOf(empty, lseSaveFrontEndJson), R"({"nodes":[]})");
  TGroupedList list;
  // The reference is used again further down, so no second item may be added in between without
  // checking that it stays valid.
  TGroupedListItem& item = list.Add(-1);
  item.Name = "Mine";
  item.Type = "favorite";
  const std::string text = FrontEndJsonOf(list, lseSaveFrontEndJson);
  // The first item gets id 0, written as a string. Only the beginning is compared, which leaves
  // room for further members.
  EXPECT_EQ(text.rfind(R"({"nodes":[{"nodeid":"0","name":"Mine","type":"favorite")", 0), 0u) << text;
  // The same item written on its own has no "nodes" array around it.
  EXPECT_EQ(FrontEndJsonOf(item, lseSaveFrontEndJson).rfind(R"({"nodeid":"0","name":"Mine")", 0), 0u);
  TSnapshotFilter filter;
  filter.Values = {"v"};
  EXPECT_NE(FrontEndJsonOf(filter, lseSaveFrontEndJson).find(R"("Values":["v"])"), std::string::npos);
}

}  // namespace
