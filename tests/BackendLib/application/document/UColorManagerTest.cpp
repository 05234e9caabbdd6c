/*
 * Checks the colour catalogue: how a reference becomes a displayed value, how colours and groups
 * are placed and removed, and how the catalogue is stored, loaded and merged. A colour or group
 * lives in two places, an entry keyed by its UID and one or more tree nodes that carry that UID,
 * so most tests check both. The fixtures build on one another: a base one resets the UID seed and
 * the log, and later ones add nested groups, an application that uses the colours, a catalogue
 * ready to save, or three applications to merge. Node ids differ from item UIDs, and placement
 * needs the former, which NodeOf looks up.
 */
#include "application/document/UColorManager.h"

#include "UAssert.h"
#include "application/document/UApplication.h"
#include "application/merge/UItemConflictKinds.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "data/UTableDatasource.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/storage/DocumentFormsTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "merge/UMergeConflict.h"
#include "merge/UThreewayMerge.h"
#include "model/UApplicationModules.h"
#include "model/ULUColor.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::CurrentLoadSave;
using testing::ElementsAre;
using testing::UnorderedElementsAre;

const TUID Root = TUID::TreeRootId();
// The two arguments are the high and low halves of the UID, as the logged text ending in 0009 for
// Unknown shows. Unknown has no catalogue entry except in RoundTrip, where it is the old entry
// that loading has to drop.
const TUID Red(0xC0, 1), Green(0xC0, 2), Blue(0xC0, 3), Unknown(0xC0, 9);
// UIDs of groups, not of their nodes: a target passed to SetColor or AddGroup must be the NodeId
// of the group's node.
const TUID Warm(0x6A, 1), Inner(0x6A, 2), Deepest(0x6A, 3);

// Name and value stay blank, so a right result can have come from the catalogue entry alone, not
// from the reference.
TLUColor Named(const TUID& uid, TLUColorType type = cmNormal) { return TLUColor{uid, "", 0, type}; }
// A custom colour carries its value itself, with alpha in the top byte and then red, green and
// blue.
TLUColor Custom(uint32_t value) { return TLUColor{TUID(), "", value, cmCustom}; }

TColorGroup Group(const TUID& uid, const std::string& name) {
  TColorGroup group;
  group.FUID = uid;
  group.Name = name;
  return group;
}

// The item of each node, in the tree's node list.
std::vector<TUID> ItemsOf(const TNodeTree& tree) {
  // A colour with two nodes appears twice, so comparing the list also checks the number of nodes.
  std::vector<TUID> items;
  for (const auto& node : tree) items.push_back(node->Item.UID);
  return items;
}

// Reads through the pointers, so call it while the entries still exist: they point into the
// catalogue.
std::vector<TUID> UIDsOf(const std::vector<TUIDColor*>& colors) {
  std::vector<TUID> uids;
  for (const TUIDColor* color : colors) uids.push_back(color->FUID);
  return uids;
}

class ColorManagerFixture : public testing::Test {
 protected:
  TColorManager Manager;

  void SetUp() override {
    // A fixed seed makes the UIDs drawn during a test repeat from run to run.
    SetUUIDSeed(FixedUUIDSeed());
    // The log is shared between tests; emptying it here means a later check sees just the messages
    // of its own test.
    TakeCollectedLogMessages();
  }
  void TearDown() override { TakeCollectedLogMessages(); }

  // The node of an item; the test fails when it has none.
  TUID NodeOf(const TUID& item) const {
    // FindNode searches by the item's UID, whereas Find, used in the tests below, takes a node id.
    const TSmallGroupedListItem* node = Manager.ColorTree.FindNode(item);
    EXPECT_NE(node, nullptr);
    // EXPECT_NE records the failure without leaving the function, so a null node still has to be
    // handled here.
    return node ? node->NodeId : TUID();
  }
};

// One row of the resolving table: the reference, the two settings of the manager, the expected
// value with its alpha byte, and whether the lookup is to log an error. The lightness offset runs
// from -1 for black to 1 for white; the opacity is a percentage.
struct ResolveCase {
  const char* name;
  TLUColor reference;
  float lightnessOffset;
  int32_t minimumOpacity;
  uint32_t expected;
  bool logsError;
};

class ColorManagerResolve : public ColorManagerFixture, public testing::WithParamInterface<ResolveCase> {};

// Resolving finds the value, by UID or from the reference itself, shifts its lightness and raises
// its alpha to the minimum when it lies below.
TEST_P(ColorManagerResolve, GivesTheDisplayedValue) {
  const ResolveCase& c = GetParam();
  // Both colours are partly transparent, so a result that lost its alpha byte would not match.
  Manager.SetColor(TUIDColor("Red", 0x80FF0000u, Red), Root, 0);
  Manager.SetColor(TUIDColor("Grey", 0x40737373u, Green), Root, 0);
  Manager.LightnessOffset = c.lightnessOffset;
  Manager.MinimumOpacity = c.minimumOpacity;
  // The call in the streamed message runs only when the comparison fails. A passing row therefore
  // resolves once, which matters because an unknown colour logs an error at each call and exactly
  // one is expected below.
  EXPECT_EQ(Manager.ResolveColor(c.reference), c.expected) << std::hex << Manager.ResolveColor(c.reference);
  const std::vector<std::string> errors = TakeCollectedLogMessages();
  if (c.logsError) {
    EXPECT_THAT(errors, ElementsAre("Error: Invalid color reference, please scan the application for the error's "
                                    "location: 00000000000000C00000000000000009."));
  } else {
    EXPECT_TRUE(errors.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    References, ColorManagerResolve,
    testing::Values(
        // 50 x 2.55 lies just below 127.5 in double precision.
        ResolveCase{"HalfMinimumOpacity", Custom(0x00112233u), 0, 50, 0x7F112233u, false},
        ResolveCase{"FullMinimumOpacity", Custom(0x00112233u), 0, 100, 0xFF112233u, false},
        ResolveCase{"OwnAlphaAboveTheMinimum", Custom(0xC0112233u), 0, 50, 0xC0112233u, false},
        ResolveCase{"CustomIgnoresItsUID", TLUColor{Red, "", 0xFF112233u, cmCustom}, 0, 0, 0xFF112233u, false},
        ResolveCase{"Named", Named(Red), 0, 0, 0x80FF0000u, false},
        ResolveCase{"LegacyIsLookedUpByUID", Named(Red, cmLegacyOldApplication), 0, 0, 0x80FF0000u, false},
        ResolveCase{"UnknownIsGreen", Named(Unknown), 0, 0, 0xFF00FF00u, true},
        ResolveCase{"UnknownLegacyIsGreen", Named(Unknown, cmLegacyOldApplication), 0, 0, 0xFF00FF00u, true},
        ResolveCase{"UnknownStaysGreenAtFullOpacity", Named(Unknown), 0, 100, 0xFF00FF00u, true},
        ResolveCase{"OffsetOneIsWhite", Custom(0x40123456u), 1, 0, 0x40FFFFFFu, false},
        ResolveCase{"OffsetMinusOneIsBlack", Custom(0x40123456u), -1, 0, 0x40000000u, false},
        ResolveCase{"GreyStaysGreyWhenLightened", Named(Green), 0.2f, 0, 0x40A6A6A6u, false},
        ResolveCase{"RedLightened", Named(Red), 0.25f, 0, 0x80FF8080u, false},
        ResolveCase{"OpacityAbove100CountsAs100", Custom(0x00112233u), 0, 1000, 0xFF112233u, false},
        ResolveCase{"NegativeOpacityCountsAs0", Custom(0x00112233u), 0, -50, 0x00112233u, false},
        ResolveCase{"LowestOpacityCountsAs0", Custom(0x00112233u), 0, INT32_MIN, 0x00112233u, false},
        ResolveCase{"HighestOpacityCountsAs100", Custom(0x00112233u), 0, INT32_MAX, 0xFF112233u, false}),
    [](const auto& row) { return std::string(row.param.name); });

// With no offset the conversion gives back the red, green and blue bytes of every colour.
TEST_F(ColorManagerFixture, ResolvingWithoutOffsetKeepsEveryColor) {
  int failures = 0;
  // The step raises blue by 3, green by 2 and red by 1, apart from carries. That samples 255
  // colours from 0 to 0xFFFEFA with unequal channels, so the hue and saturation arithmetic is
  // exercised and not just greys.
  for (uint32_t rgb = 0; rgb <= 0xFFFFFFu; rgb += 0x010203u) {
    const uint32_t color = 0x20000000u | rgb;
    // Resolves under the default settings. The counter goes up on a mismatch alone, and the first
    // five are printed; the rest are still counted for the check after the loop.
    if (Manager.ResolveColor(Custom(color)) != color && ++failures <= 5) ADD_FAILURE() << std::hex << color;
  }
  EXPECT_EQ(failures, 0);
}

// Placement 0 puts the new node under the target, ColorNodeDragAfter puts it beside the target
// under the same parent. The target is a node id or the root.
TEST_F(ColorManagerFixture, NodesArePlacedAtTheirTarget) {
  TSmallGroupedListItem* warm = Manager.AddGroup(Group(Warm, "Warm"), Root, 0);
  EXPECT_EQ(warm->Type, glColorGroup);
  EXPECT_EQ(warm->Item.UID, Warm);
  // The node refers to the group by UID and leaves the name empty; the name is kept in
  // ColorGroups, where the check further down finds it.
  EXPECT_TRUE(warm->Item.Name.empty());
  EXPECT_EQ(warm->Parent.UID, Root);
  Manager.SetColor(TUIDColor("Red", 0xFFFF0000u, Red), warm->NodeId, 0);
  Manager.SetColor(TUIDColor("Green", 0xFF00FF00u, Green), Root, 0);
  // Red is the target but does not become the parent: Blue lands behind it, inside Warm.
  Manager.SetColor(TUIDColor("Blue", 0xFF0000FFu, Blue), NodeOf(Red), ColorNodeDragAfter);
  EXPECT_EQ(Manager.ColorTree.Find(NodeOf(Red))->Parent.UID, warm->NodeId);
  EXPECT_EQ(Manager.ColorTree.Find(NodeOf(Blue))->Parent.UID, warm->NodeId);
  EXPECT_EQ(Manager.ColorTree.Find(NodeOf(Green))->Parent.UID, Root);
  EXPECT_EQ(Manager.ColorTree.Find(NodeOf(Green))->Type, glColor);
  EXPECT_EQ(Manager.ColorGroups.at(Warm).Name, "Warm");

  // A colour set again gets a second node and its new values.
  Manager.SetColor(TUIDColor("Crimson", 0xFFDC143Cu, Red), Root, 0);
  // Blue is listed directly behind its target Red and before Green, although Green was added
  // earlier. The second Red at the end is the new node.
  EXPECT_EQ(ItemsOf(Manager.ColorTree), (std::vector<TUID>{Warm, Red, Blue, Green, Red}));
  // Both nodes of Red share the one entry, so the new name and value hold for the old node too.
  EXPECT_EQ(Manager.FindColor(Red)->Name, "Crimson");
  EXPECT_EQ(Manager.FindColor(Red)->Color, 0xFFDC143Cu);
  EXPECT_EQ(Manager.FindColor(Unknown), nullptr);
}

// The two placements reach the tree by different routes, and each has its own error text for a
// target that is not there.
struct PlacementFailure {
  const char* name;
  int32_t placement;
  const char* error;
};

class ColorManagerPlacement : public ColorManagerFixture, public testing::WithParamInterface<PlacementFailure> {};

// A refused change must leave nothing behind: no node, no colour entry and no group entry. A
// colour catalogued without a node would be out of reach in the tree.
TEST_P(ColorManagerPlacement, ATargetOutsideTheTreeAbandonsTheChange) {
  Manager.SetColor(TUIDColor("Red", 0xFFFF0000u, Red), Root, 0);
  // Unknown is not the id of a node in this tree, so neither placement can find its target.
  const std::string error = lu_test::ErrorText<lu::AbandonChangesError>(
      [&] { Manager.SetColor(TUIDColor("Green", 0xFF00FF00u, Green), Unknown, GetParam().placement); });
  EXPECT_EQ(error, GetParam().error);
  EXPECT_EQ(ItemsOf(Manager.ColorTree), std::vector<TUID>{Red}) << "no node that names nothing";
  EXPECT_EQ(Manager.FindColor(Green), nullptr);
  EXPECT_THROW(Manager.AddGroup(Group(Warm, "Warm"), Unknown, 0), lu::AbandonChangesError);
  EXPECT_FALSE(Manager.ColorGroups.contains(Warm));
}

INSTANTIATE_TEST_SUITE_P(Placements, ColorManagerPlacement,
                         testing::Values(PlacementFailure{"Over", 0, "Add color: Elems not in the same tree."},
                                         PlacementFailure{"After", ColorNodeDragAfter,
                                                          "Add color: Target node does not seem to be in this tree"}),
                         [](const auto& row) { return std::string(row.param.name); });

// Warm holds Red, the group Inner (with Blue and the group Deepest, with Green) and, after them, Unknown's
// node; Green is also at the top level.
class ColorManagerGroups : public ColorManagerFixture {
 protected:
  void SetUp() override {
    ColorManagerFixture::SetUp();
    // Each AddGroup result supplies the node id under which the next level is placed, so the
    // groups have to be built from the outside in.
    const TUID warm = Manager.AddGroup(Group(Warm, "Warm"), Root, 0)->NodeId;
    Manager.SetColor(TUIDColor("Red", 0xFFFF0000u, Red), warm, 0);
    const TUID inner = Manager.AddGroup(Group(Inner, "Inner"), warm, 0)->NodeId;
    Manager.SetColor(TUIDColor("Blue", 0xFF0000FFu, Blue), inner, 0);
    const TUID deepest = Manager.AddGroup(Group(Deepest, "Deepest"), inner, 0)->NodeId;
    Manager.SetColor(TUIDColor("Green", 0xFF00FF00u, Green), deepest, 0);
    // Gives Green a second node while its entry stays single: nine nodes in the end, but three
    // catalogued colours.
    Manager.SetColor(TUIDColor("Green", 0xFF00FF00u, Green), Root, 0);
    // A colour node of a colour that is not catalogued, with a colour node below it.
    Manager.AddTreeNode(Unknown, warm, 0, glColor);
    // Puts a catalogued colour below a colour node, where a walk that descended into more than
    // groups would find it.
    Manager.AddTreeNode(Red, NodeOf(Unknown), 0, glColor);
  }
};

TEST_F(ColorManagerGroups, CollectGroupColorsFindsTheColorsAtAnyDepthInTreeOrder) {
  // Red appears once although Warm has two Red nodes below it: the walk goes down into groups, not
  // into colour nodes. Unknown is left out because it has no entry to point at.
  EXPECT_EQ(UIDsOf(Manager.CollectGroupColors(NodeOf(Warm))), (std::vector<TUID>{Red, Blue, Green}));
  EXPECT_EQ(UIDsOf(Manager.CollectGroupColors(NodeOf(Deepest))), std::vector<TUID>{Green});
  // Green comes twice, once for each node. Callers that act on the result have to cope with
  // repeated pointers, as RemoveColorReferencesFromApplication does.
  EXPECT_EQ(UIDsOf(Manager.CollectGroupColors(Root)), (std::vector<TUID>{Red, Blue, Green, Green}));
  // The starting node is not itself part of the result, so a colour node without children gives an
  // empty list.
  EXPECT_TRUE(Manager.CollectGroupColors(NodeOf(Red)).empty());
}

TEST_F(ColorManagerGroups, RemoveGroupTakesTheNestedGroupsAlongAndLeavesTheColors) {
  // The returned colours are those that were inside the group, nested ones included. Their entries
  // stay in the catalogue, so the caller can go on to remove them or keep them.
  const std::vector<TUIDColor*> colors = Manager.RemoveGroup(Inner);
  EXPECT_EQ(UIDsOf(colors), (std::vector<TUID>{Blue, Green}));
  EXPECT_EQ(colors[0], Manager.FindColor(Blue)) << "pointers into the catalogue";
  // Of three groups Inner and Deepest are gone, the latter because it was nested in the former.
  EXPECT_THAT(Manager.ColorGroups, testing::SizeIs(1));
  EXPECT_TRUE(Manager.ColorGroups.contains(Warm));
  // Nine nodes less two groups leaves seven, in their former order. That order follows the adding
  // here, not the nesting: the top-level Green precedes Unknown, which sits inside Warm.
  EXPECT_EQ(ItemsOf(Manager.ColorTree), (std::vector<TUID>{Warm, Red, Blue, Green, Green, Unknown, Red}));
  EXPECT_EQ(Manager.Colors.size(), 3u);
}

TEST_F(ColorManagerGroups, RemoveGroupWithoutNodeChangesNothing) {
  // RemoveNode takes the item's UID and spares the node below, so Green stays and eight of the
  // nine nodes remain, the number checked at the end.
  Manager.ColorTree.RemoveNode(Deepest);
  EXPECT_TRUE(Manager.RemoveGroup(Deepest).empty());
  // Without a node the removal stops early, so the entry in ColorGroups is kept as well.
  EXPECT_TRUE(Manager.ColorGroups.contains(Deepest));
  EXPECT_EQ(Manager.ColorGroups.size(), 3u);
  EXPECT_TRUE(Manager.RemoveGroup(TUID(0x6A, 9)).empty());
  // Only a group's node counts: the colour node of that UID and the node below it stay.
  EXPECT_TRUE(Manager.RemoveGroup(Unknown).empty());
  EXPECT_EQ(Manager.ColorTree.size(), 8u);
}

TEST_F(ColorManagerGroups, RemoveColorTakesItsFirstNodeAndItsEntry) {
  // Green has two nodes and loses one of them, but its entry goes at once; the remaining node then
  // names a colour that is no longer catalogued.
  Manager.RemoveColor(Green);
  EXPECT_EQ(Manager.FindColor(Green), nullptr);
  EXPECT_EQ(ItemsOf(Manager.ColorTree), (std::vector<TUID>{Warm, Red, Inner, Blue, Deepest, Green, Unknown, Red}));
  Manager.RemoveColor(Blue);
  // Unknown has a node but no entry. The node is still taken out, and the Red node below it
  // remains in the list.
  Manager.RemoveColor(Unknown);
  EXPECT_EQ(ItemsOf(Manager.ColorTree), (std::vector<TUID>{Warm, Red, Inner, Deepest, Green, Red}));
  // The failed assertion writes its condition to stderr. Capturing it lets the test check which
  // condition failed and keeps the text out of the test output.
  testing::internal::CaptureStderr();
  EXPECT_THROW(Manager.RemoveColor(TUID()), lu::AssertionFailure);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr("!colid.empty()"));
}

// An application whose attributes use Red and Blue.
class ColorManagerApplication : public ColorManagerFixture {
 protected:
  TApplication App{nullptr};
  // Both attributes belong to the table inside App; these pointers are valid as long as it is.
  TAttributePlain* UsesRed = nullptr;
  TAttributePlain* UsesBlue = nullptr;

  void SetUp() override {
    ColorManagerFixture::SetUp();
    // A class of the registry: the walk writes the table's type.
    auto table = std::make_unique<TTableDatasourceGeneric>();
    // The chart in a later test is built with this same UID, so it refers to this table.
    table->FUID = TUID(0x7AB, 1);
    table->FName = "T";
    TTable* added = App.MultiDataSet().AddTableWithoutNode(std::move(table), true);
    UsesRed = lu_test::AddPlainAttribute(added, "A", adtString, {"x"});
    // The reference holds UID and name but a value of 0; the real value has to come from the
    // catalogue when the colour is removed.
    UsesRed->EmptyValueColor = TLUColor{Red, "Red", 0, cmNormal};
    UsesBlue = lu_test::AddPlainAttribute(added, "B", adtString, {"y"});
    UsesBlue->EmptyValueColor = TLUColor{Blue, "Blue", 0, cmNormal};
    // The application has a catalogue of its own; the Manager of the base fixture plays no part in
    // these tests.
    TColorManager& colors = App.ColorManager();
    colors.SetColor(TUIDColor("Red", 0x80FF0000u, Red), Root, 0);
    colors.SetColor(TUIDColor("Blue", 0xFF0000FFu, Blue), Root, 0);
  }
};

TEST_F(ColorManagerApplication, RemovedColorsLiveOnAsCustomColorsOfTheSameValue) {
  TColorManager& colors = App.ColorManager();
  // Listed twice, as a group with two nodes of the colour gives it.
  colors.RemoveColorReferencesFromApplication({colors.FindColor(Red), colors.FindColor(Red)}, &App);
  // The value is copied from the entry before that goes, alpha included, and the UID and name are
  // cleared. Resolving the attribute's colour thus gives 0x80FF0000 both before and after.
  EXPECT_EQ(UsesRed->EmptyValueColor, (TLUColor{TUID(), "", 0x80FF0000u, cmCustom}));
  EXPECT_EQ(UsesBlue->EmptyValueColor, (TLUColor{Blue, "Blue", 0, cmNormal}));
  EXPECT_EQ(colors.FindColor(Red), nullptr);
  EXPECT_EQ(ItemsOf(colors.ColorTree), std::vector<TUID>{Blue});
  EXPECT_EQ(colors.ResolveColor(UsesRed->EmptyValueColor), 0x80FF0000u);
}

// Views and charts hold colour references of their own, outside the tables: removing the colour
// turns theirs into custom colours too, so nothing points at the emptied entry.
TEST_F(ColorManagerApplication, RemovedColorsLeaveNoReferenceInViewsOrCharts) {
  TDashboard* board = App.NavInfo().AddDashboard("Board", "", Root, TUID());
  // The cast is sound because AddDashboardItem returns the item it was handed, whose type is known
  // here.
  auto* view = static_cast<TDashboardItemView*>(
      board->AddDashboardItem(std::make_unique<TDashboardItemView>(board, "View", dtCenterPane), Root));
  TViewLevel* level = view->FView->InsertLevel(std::make_unique<TViewLevel>(view->FView.get()), 1);
  level->BackgroundColor = Named(Red);
  view->TitleColor = Named(Red);
  auto* chart = static_cast<TDashboardItemNativeChart*>(board->AddDashboardItem(
      std::make_unique<TDashboardItemNativeChart>(board, "Chart", dtCenterPane, TUID(0x7AB, 1)), Root));
  chart->Settings.ChartSettings().SingleColor = Named(Red);
  // Blue is not in the list to remove, so this reference shows that others are left alone.
  chart->BackgroundColor = Named(Blue);

  TColorManager& colors = App.ColorManager();
  colors.RemoveColorReferencesFromApplication({colors.FindColor(Red)}, &App);
  const TLUColor custom{TUID(), "", 0x80FF0000u, cmCustom};
  EXPECT_EQ(level->BackgroundColor, custom);
  EXPECT_EQ(view->TitleColor, custom);
  EXPECT_EQ(chart->Settings.ChartSettings().SingleColor, custom);
  EXPECT_EQ(chart->BackgroundColor, Named(Blue));
  EXPECT_EQ(UsesRed->EmptyValueColor, custom);
}

// The catalogue as a document at the given mode.
TBXMLDocumentPtr Save(TColorManager& manager, const TLoadSave& ls) {
  auto document = NewBXMLDocument();
  // tofromXML serves both directions, and the mode inside ls decides whether it writes or reads.
  manager.tofromXML(ls, document->DocumentElementByName("root")->GetOrAddChild("ColorManager"));
  return document;
}

void Load(TColorManager& manager, const TBXMLDocumentPtr& document, const TLoadSave& ls) {
  // Expects the layout made by Save, with the ColorManager element directly under the document's
  // root.
  manager.tofromXML(ls, document->DocumentElement()->FindChild("ColorManager"));
}

std::string JsonOf(const TBXMLDocumentPtr& document) {
  TStringStream text;
  WriteBXMLJSON(text, document->DocumentElement());
  return text.TakeData();
}

// Warm holds Blue; Red is at the top level after it. Both colours are half transparent.
class ColorManagerDocuments : public ColorManagerFixture {
 protected:
  void SetUp() override {
    ColorManagerFixture::SetUp();
    // Red is added first and then dragged behind Warm, so the tree reads Warm, Blue, Red. This
    // differs both from the order of adding and from that of the UIDs, so a loader that rebuilt
    // the tree from either would be noticed.
    Manager.SetColor(TUIDColor("Red", 0x80FF0000u, Red), Root, 0);
    const TUID warm = Manager.AddGroup(Group(Warm, "Warm"), Root, 0)->NodeId;
    Manager.SetColor(TUIDColor("Blue", 0x800000FFu, Blue), warm, 0);
    Manager.ColorTree.DragNode(NodeOf(Red), warm, "DragAfter");
    // A quarter has an exact binary form, so it is written as 0.25 and compares equal after
    // loading.
    Manager.LightnessOffset = 0.25f;
    Manager.MinimumOpacity = 40;
  }
};

TEST_F(ColorManagerDocuments, StoredFormIsFixed) {
  TColorManager reversed;
  // Blue has the higher UID and goes in first, so the expected order of Red before Blue can come
  // from sorting alone.
  reversed.SetColor(TUIDColor("Blue", 0x800000FFu, Blue), Root, 0);
  reversed.SetColor(TUIDColor("Red", 0x80FF0000u, Red), Root, 0);
  reversed.LightnessOffset = 0.25f;
  reversed.MinimumOpacity = 40;
  const std::string json = JsonOf(Save(reversed, CurrentLoadSave(lseSaveJson)));
  // Colours are written as unsigned decimal text: 0x80FF0000 becomes 2164195328 and 0x800000FF
  // becomes 2147483903. The contents of the tree lie between the two checks and are not compared.
  EXPECT_THAT(json, testing::StartsWith("{\"ColorManager\":{\"Colors\":["
                                        "{\"UID\":\"00000000000000C00000000000000001\",\"Color\":\"2164195328\","
                                        "\"Name\":\"Red\"},"
                                        "{\"UID\":\"00000000000000C00000000000000003\",\"Color\":\"2147483903\","
                                        "\"Name\":\"Blue\"}],\"ColorTree\":["))
      << "ascending UIDs whatever the insertion order";
  EXPECT_THAT(json, testing::EndsWith("\"ColorGroups\":[],\"LightnessOffset\":\"0.25\",\"MinimumOpacity\":\"40\"}}"));
}

// Pairs a save mode with the mode that reads it back. viaJsonText sends the document through text
// on the way, and withJsonMembers tells whether lightness offset and minimum opacity are expected
// to survive.
struct FormCase {
  const char* name;
  TLoadSaveEnum save;
  TLoadSaveEnum load;
  bool viaJsonText;
  bool withJsonMembers;
};

class ColorManagerForms : public ColorManagerDocuments, public testing::WithParamInterface<FormCase> {};

TEST_P(ColorManagerForms, RoundTrip) {
  const FormCase& c = GetParam();
  const auto saved = Save(Manager, CurrentLoadSave(c.save));
  TColorManager loaded;
  // The target starts with a colour and a group of its own. Loading has to replace them, not add
  // to them, hence the exact sizes checked below.
  loaded.SetColor(TUIDColor("Old", 0xFF000000u, Unknown), Root, 0);
  loaded.AddGroup(Group(Inner, "Old"), Root, 0);
  Load(loaded, lu_test::CarriedOver(saved, c.viaJsonText), CurrentLoadSave(c.load));
  EXPECT_THAT(loaded.Colors, testing::SizeIs(2));
  EXPECT_EQ(loaded.FindColor(Red)->Name, "Red");
  EXPECT_EQ(loaded.FindColor(Red)->Color, 0x80FF0000u);
  EXPECT_EQ(loaded.FindColor(Blue)->Color, 0x800000FFu);
  EXPECT_THAT(loaded.ColorGroups, testing::SizeIs(1));
  EXPECT_EQ(loaded.ColorGroups.at(Warm).Name, "Warm");
  EXPECT_EQ(ItemsOf(loaded.ColorTree), (std::vector<TUID>{Warm, Blue, Red}));
  // The XML and hash forms leave these two settings out, so the loaded manager keeps its zeros.
  EXPECT_EQ(loaded.LightnessOffset, c.withJsonMembers ? 0.25f : 0);
  EXPECT_EQ(loaded.MinimumOpacity, c.withJsonMembers ? 40 : 0);
}

// The hash form is read with the XML mode, which works because its colour data is laid out alike.
INSTANTIATE_TEST_SUITE_P(Forms, ColorManagerForms,
                         testing::Values(FormCase{"XML", lseSaveXML, lseLoadXML, false, false},
                                         FormCase{"Hash", lseSaveForHash, lseLoadXML, false, false},
                                         FormCase{"Json", lseSaveJson, lseLoadJson, true, true},
                                         FormCase{"FrontEndJson", lseSaveFrontEndJson, lseLoadFrontEndJson, true,
                                                  true}),
                         [](const auto& row) { return std::string(row.param.name); });

struct VersionCase {
  const char* name;
  // A major version together with extra versions that count as present although the major number
  // is lower.
  TVersionSet major;
  bool opaque;
  bool treeRead;
};

class ColorManagerVersions : public ColorManagerDocuments, public testing::WithParamInterface<VersionCase> {};

TEST_P(ColorManagerVersions, OlderDataHadNoAlphaOrTree) {
  const VersionCase& c = GetParam();
  const auto saved = Save(Manager, CurrentLoadSave(lseSaveXML));
  TColorManager loaded;
  // The same current document is read as if it had an older version, so the version alone decides
  // what the loader makes of its alpha bytes and tree.
  Load(loaded, saved, TLoadSave(lseLoadXML, c.major, ApplicationCurrentMinorVersion));
  // Before alpha was stored the top byte had no meaning and is replaced by full opacity:
  // 0x80FF0000 is read as 0xFFFF0000.
  const uint32_t alpha = c.opaque ? 0xFF000000u : 0x80000000u;
  EXPECT_EQ(loaded.FindColor(Red)->Color, alpha | 0xFF0000u);
  EXPECT_EQ(loaded.FindColor(Blue)->Color, alpha | 0x0000FFu);
  EXPECT_EQ(loaded.ColorGroups.size(), 1u);
  if (c.treeRead) {
    EXPECT_EQ(ItemsOf(loaded.ColorTree), (std::vector<TUID>{Warm, Blue, Red}));
    return;
  }
  // Without a stored tree the loader makes one node for each colour. The group's entry is loaded
  // but gets no node, and the order of the nodes is left open.
  EXPECT_THAT(ItemsOf(loaded.ColorTree), UnorderedElementsAre(Red, Blue)) << "every colour at the top level";
  for (const auto& node : loaded.ColorTree) {
    EXPECT_EQ(node->Parent.UID, Root);
    EXPECT_EQ(node->Type, glColor);
  }
}

// The last two rows show that alpha and tree are judged apart. Listing MajorColorTree as an extra
// makes the tree count while alpha is still ignored, and listing MajorAlphaInColors does the
// reverse.
INSTANTIATE_TEST_SUITE_P(
    Versions, ColorManagerVersions,
    testing::Values(VersionCase{"BeforeAlpha", TVersionSet(MajorAlphaInColors - 1, {}), true, false},
                    VersionCase{"WithAlphaBeforeTree", TVersionSet(MajorAlphaInColors, {}), false, false},
                    VersionCase{"WithTree", TVersionSet(MajorColorTree, {}), false, true},
                    VersionCase{"TreeAsExtraWithoutAlpha", TVersionSet(MajorAlphaInColors - 1, {MajorColorTree}),
                                true, true},
                    VersionCase{"AlphaAsExtraBeforeTree",
                                TVersionSet(MajorAlphaInColors - 2, {MajorAlphaInColors}), false, false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ColorManagerDocuments, SavingTwiceIntoOneElementIsRefused) {
  auto document = NewBXMLDocument();
  const TBXMLNodePtr node = document->DocumentElementByName("root")->GetOrAddChild("ColorManager");
  Manager.tofromXML(CurrentLoadSave(lseSaveXML), node);
  testing::internal::CaptureStderr();
  // Saving requires an element without children or text; writing a second time would otherwise mix
  // two catalogues in one element.
  EXPECT_THROW(Manager.tofromXML(CurrentLoadSave(lseSaveXML), node), lu::AssertionFailure);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr("x->empty() && x->Text().empty()"));
}

TEST_F(ColorManagerDocuments, EntriesWithoutUIDAreRefused) {
  auto saved = Save(Manager, CurrentLoadSave(lseSaveXML));
  // The first child is Red, since entries are written in ascending UID order. Blanking its UID
  // leaves an entry that could not be looked up.
  saved->DocumentElement()->FindChild("ColorManager")->FindChild("Colors")->FChildNodes[0]->FindChild("UID")->SetValue(
      "");
  TColorManager loaded;
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { Load(loaded, saved, CurrentLoadSave(lseLoadXML)); }),
            "Unable to load the colors: a color has no UID");
  // A fresh document is needed: with the colour's UID still blank, loading would fail at the
  // colours before it reached the groups. Groups store their UID under FUID, colours under UID.
  saved = Save(Manager, CurrentLoadSave(lseSaveXML));
  saved->DocumentElement()->FindChild("ColorManager")->FindChild("ColorGroups")->FChildNodes[0]->FindChild("FUID")
      ->SetValue("");
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { Load(loaded, saved, CurrentLoadSave(lseLoadXML)); }),
            "Unable to load the color groups: a group has no UID");
}

TEST(ColorManager, TheApplicationOwnsAnEmptyOne) {
  TApplication app(nullptr);
  EXPECT_TRUE(app.ColorManager().Colors.empty());
  EXPECT_TRUE(app.ColorManager().ColorGroups.empty());
  EXPECT_TRUE(app.ColorManager().ColorTree.empty());
  // With both settings at zero a catalogued or custom colour resolves to its own value.
  EXPECT_EQ(app.ColorManager().LightnessOffset, 0);
  EXPECT_EQ(app.ColorManager().MinimumOpacity, 0);
}

// Three versions of one application's catalogue: the base has Red and Blue in the group Warm; each side
// starts as a copy of it.
class ColorManagerMerge : public ColorManagerFixture {
 protected:
  TApplication Base{nullptr}, Mine{nullptr}, Theirs{nullptr};

  void SetUp() override {
    ColorManagerFixture::SetUp();
    TColorManager& colors = Base.ColorManager();
    const TUID warm = colors.AddGroup(Group(Warm, "Warm"), Root, 0)->NodeId;
    colors.SetColor(TUIDColor("Red", 0xFFFF0000u, Red), warm, 0);
    // Blue is placed at the top level; Red is the colour inside Warm.
    colors.SetColor(TUIDColor("Blue", 0xFF0000FFu, Blue), Root, 0);
    const TBXMLDocumentPtr document = Base.WriteApplicationDocument(nullptr);
    // Loading both sides from the written base gives them the same UIDs, so the merge can pair the
    // entries of the three versions.
    for (TApplication* side : {&Mine, &Theirs}) side->LoadFromDocument(CurrentLoadSave(lseLoadXML), document->DocumentElement());
  }

  // The application sections merged; the merged catalogue read back from the result.
  void Merge(TMergeConflict& parent, TColorManager& merged) {
    Nodes nodes;
    // Each application is written out here, so changes must be made before Merge is called.
    nodes.Base = Base.WriteApplicationDocument(nullptr)->DocumentElement();
    nodes.Mine = Mine.WriteApplicationDocument(nullptr)->DocumentElement();
    nodes.Thrs = Theirs.WriteApplicationDocument(nullptr)->DocumentElement();
    nodes.Result = MakeBXMLNode("LumoraProjectFile");
    // The versions are passed in the order base, mine, theirs. Conflicts are added to parent, and
    // the merged sections go under nodes.Result.
    TApplication::ThreewayMergeSections({&Base, &Mine, &Theirs}, nodes, parent);
    const TBXMLNodePtr section = nodes.Result->FindChild("ColorManager");
    EXPECT_NE(section, nullptr);
    if (section) merged.tofromXML(CurrentLoadSave(lseLoadXML), section);
  }
};

// The sections merge in a fixed order, so their conflicts are listed modules first, then the data set, then
// the colours.
TEST_F(ColorManagerMerge, ConflictsOfTheSectionsAreListedModulesFirst) {
  const TUID module(0x4D, 1);
  const TUID table(0x54, 1);
  // Module and table are added to the base as well; the renames below are then changes to a shared
  // entry, not two separate additions.
  for (TApplication* side : {&Base, &Mine, &Theirs}) {
    TModuleSettings settings;
    settings.FUID = module;
    settings.Code = "sales";
    settings.Name = "Sales";
    side->Modules.Modules.push_back(settings);
    auto orders = std::make_unique<TTableDatasourceGeneric>();
    orders->FUID = table;
    orders->FName = "Orders";
    side->MultiDataSet().AddTable(std::move(orders), Root, 0);
  }
  // From here each section gets one value that both sides changed differently, which yields one
  // conflict for each of the three.
  Mine.Modules.Modules[0].Name = "Mine";
  Theirs.Modules.Modules[0].Name = "Theirs";
  Mine.MultiDataSet().GetTableByUID(table)->FName = "Mine";
  Theirs.MultiDataSet().GetTableByUID(table)->FName = "Theirs";
  Mine.ColorManager().FindColor(Red)->Color = 0xFFEE0000u;
  Theirs.ColorManager().FindColor(Red)->Color = 0xFFDD0000u;

  TMergeConflict parent;
  TColorManager merged;
  Merge(parent, merged);
  std::vector<std::string> messages;
  for (const auto& conflict : parent.ChildConflicts) messages.push_back(conflict->FMessage);
  // Stops the test on a wrong count, as the indexing below would run past the end. The middle
  // message belongs to the data set, and its wording is not checked.
  ASSERT_EQ(messages.size(), 3u) << testing::PrintToString(messages);
  EXPECT_EQ(messages[0], "Modules");
  EXPECT_EQ(messages[2], "Color 'Red'");
}

// A colour both sides changed apart is one conflict named after it; what only one side changed merges.
TEST_F(ColorManagerMerge, ColoursAndGroupsMergeAsEntriesOfTheirUID) {
  Mine.ColorManager().FindColor(Red)->Color = 0xFFEE0000u;
  // Green exists on one side alone, as do the new names of Blue and Warm on the other; with no
  // opposing change they go into the result without a conflict.
  Mine.ColorManager().SetColor(TUIDColor("Green", 0xFF00FF00u, Green), Root, 0);
  Theirs.ColorManager().FindColor(Red)->Color = 0xFFDD0000u;
  Theirs.ColorManager().FindColor(Blue)->Name = "Navy";
  Theirs.ColorManager().ColorGroups.at(Warm).Name = "Hot";

  TMergeConflict parent;
  TColorManager merged;
  Merge(parent, merged);
  std::vector<std::string> messages;
  for (const auto& conflict : parent.ChildConflicts) messages.push_back(conflict->FMessage);
  EXPECT_THAT(messages, ElementsAre("Color 'Red'"));
  // Guards the access to the first conflict on the next line.
  ASSERT_EQ(parent.ChildConflicts.size(), 1u);
  const auto* red = dynamic_cast<const TColorConflict*>(parent.ChildConflicts[0].get());
  ASSERT_NE(red, nullptr);
  // The conflict identifies its colour by UID and not merely by the name in the message.
  EXPECT_EQ(red->ItemID, Red);

  ASSERT_NE(merged.FindColor(Green), nullptr);
  EXPECT_EQ(merged.FindColor(Blue)->Name, "Navy");
  EXPECT_EQ(merged.ColorGroups.at(Warm).Name, "Hot");
  // The merged tree has one node for each item, and its order is left open.
  EXPECT_THAT(ItemsOf(merged.ColorTree), UnorderedElementsAre(Warm, Red, Blue, Green));
}

}  // namespace
}  // namespace DudizezAzevoz
