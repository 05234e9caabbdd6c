/*
 * Checks what overlays of different kinds have in common: creation by type tag, descriptions in
 * JSON saves, interactivity, differences between kinds, binary enumerations and colours, colour
 * lookup, profile timing and three-way merging. The tests work on small overlays built on a level
 * without a view, except where a colour lookup needs the whole chain up to the application. Failed
 * assertions are captured as text, so a test can check a broken precondition and carry on.
 */
#include "views/UOverlay.h"

#include "UStreams.h"
#include "application/document/UApplication.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/service/TimingsTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "merge/UMergeConflict.h"
#include "merge/UThreewayMerge.h"
#include "service/UProfileTiming.h"
#include "storage/document/UBXMLDocument.h"
#include "views/UOverlayConflict.h"
#include "views/UOverlayLabel.h"
#include "views/UOverlayLines.h"
#include "views/UOverlayScale.h"
#include "views/UOverlayShapes.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using lu_test::AssertionReport;
using testing::HasSubstr;

namespace DudizezAzevoz {
namespace {

// Which action this points to does not matter; the interactivity test only needs a click list that
// is not empty.
const TUID ActionUID{11, 1};

class OverlayTest : public testing::Test {
 protected:
  // Seeded before the level is made.
  static bool Seeded() {
    SetUUIDSeed(FixedUUIDSeed());
    return true;
  }

  // Members are initialised in declaration order, so this one must stay above Level. The flag
  // exists only to run Seeded() at that moment.
  bool FSeeded = Seeded();

  TViewLevel Level{nullptr};
};

// Keeps the order of the children, so a comparison with a list of names checks the order too.
std::vector<std::string> Values(const TBXMLNodePtr& node) {
  std::vector<std::string> values;
  for (const TBXMLNodePtr& child : node->FChildNodes) values.push_back(child->FValue);
  return values;
}

TEST_F(OverlayTest, LinesAreCreatedNamedAndClonedByTheirTags) {
  const struct {
    const char* Tag;
    const char* Name;
  } rows[] = {{"OverlayLine", "Line"}, {"OverlayNormLine", "Line"}};
  for (const auto& row : rows) {
    lu::owning_ptr<TOverlay> overlay = CreateOverlayByTypeName(row.Tag, &Level);
    EXPECT_EQ(overlay->Name, row.Name) << row.Tag;
    EXPECT_EQ(OverlayRegistry().TypeTags.TypeNameOf(overlay.get()), row.Tag);
    // Without a name, the display name falls back to the type tag. The clone below is made from
    // this nameless overlay, so its tag cannot come from the name.
    overlay->Name.clear();
    EXPECT_EQ(overlay->GetDisplayName(), row.Tag);
    const lu::owning_ptr<TOverlay> clone = CloneOverlay(*overlay);
    EXPECT_EQ(OverlayRegistry().TypeTags.TypeNameOf(clone.get()), row.Tag);
    EXPECT_NE(clone->FUID, overlay->FUID);
  }
}

// Both JSON modes add nodes named after a key with "-$type" that describe its type; XML saves have
// none. The size is the number of enumeration values: 5 for visibility, whose codes run from 0 to
// 4.
TEST_F(OverlayTest, JsonSavesDescribeEnumerationsAndTypeTags) {
  for (const TLoadSaveEnum mode : {lseSaveJson, lseSaveFrontEndJson}) {
    TOverlayLine line(&Level);
    const TBXMLNodePtr node = MakeBXMLNode("Overlay");
    line.tofromXML(lu_test::CurrentLoadSave(mode), node);
    const TBXMLNodePtr visibility = node->FindChild("Visibility-$type");
    // Stops the test here, because the lines below dereference the pointer.
    ASSERT_NE(visibility, nullptr);
    EXPECT_EQ(visibility->FindChild("type")->Value(), "EnumValue");
    EXPECT_EQ(visibility->FindChild("size")->Value(), "5");
    EXPECT_EQ(visibility->FindChild("name")->Value(), "TVisibility");
    EXPECT_EQ(node->FindChild("PositionX-$type")->FindChild("size")->Value(), "15");
    EXPECT_EQ(node->FindChild("PositionX-$type")->FindChild("name")->Value(), "TDivisionLabelPositionX");
    const TBXMLNodePtr tags = node->FindChild("$type-$type");
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(tags->FindChild("type")->Value(), "TypeTag");
    // Compared with the registry rather than a fixed list, so a newly registered overlay type does
    // not break the test.
    EXPECT_EQ(Values(tags->FindChild("values")), OverlayRegistry().TypeTags.Names());
  }
  TOverlayLine line(&Level);
  const TBXMLNodePtr xml = MakeBXMLNode("Overlay");
  line.tofromXML(lu_test::CurrentLoadSave(lseSaveXML), xml);
  EXPECT_EQ(xml->FindChild("Visibility-$type"), nullptr);
  EXPECT_EQ(xml->FindChild("$type-$type"), nullptr);
}

// The answer depends on kind, visibility and click actions together. A line on selection needs an
// action, while a label that is always visible and a hint on selection do not. With vbNone or
// allnodesofthesamevalue even an action does not help.
TEST_F(OverlayTest, InteractiveOverlays) {
  const struct {
    const char* Name;
    std::function<lu::owning_ptr<TOverlay>(TViewLevel*)> Make;
    TVisibility Visibility;
    bool WithAction;
    bool Interactive;
  } rows[] = {
      {"line on mouse-over", [](TViewLevel* l) { return lu::owning_ptr<TOverlay>(new TOverlayLine(l)); }, vbMouse,
       false, true},
      {"line always", [](TViewLevel* l) { return lu::owning_ptr<TOverlay>(new TOverlayLine(l)); }, vbAlways, false,
       false},
      {"line on selection with an action", [](TViewLevel* l) { return lu::owning_ptr<TOverlay>(new TOverlayLine(l)); },
       vbSelect, true, true},
      {"line on selection", [](TViewLevel* l) { return lu::owning_ptr<TOverlay>(new TOverlayLine(l)); }, vbSelect,
       false, false},
      {"label always", [](TViewLevel* l) { return lu::owning_ptr<TOverlay>(new TOverlayLabel(l)); }, vbAlways, false,
       true},
      {"hint on selection", [](TViewLevel* l) { return lu::owning_ptr<TOverlay>(new TOverlayHint(l)); }, vbSelect,
       false, true},
      {"hint never", [](TViewLevel* l) { return lu::owning_ptr<TOverlay>(new TOverlayHint(l)); }, vbNone, true, false},
      {"label per value", [](TViewLevel* l) { return lu::owning_ptr<TOverlay>(new TOverlayLabel(l)); },
       allnodesofthesamevalue, true, false},
  };
  for (const auto& row : rows) {
    lu::owning_ptr<TOverlay> overlay = row.Make(&Level);
    overlay->Visibility = row.Visibility;
    if (row.WithAction) overlay->OnClickActionList = {{ActionUID, "Act"}};
    EXPECT_EQ(overlay->IsInteractive(), row.Interactive) << row.Name;
  }
}

TEST_F(OverlayTest, AnotherKindDiffersAndScalesAndNormLinesAlsoChangeTheExtents) {
  TOverlayLabel label(&Level);
  TOverlayScale scale(&Level);
  TOverlayHint hint(&Level);
  TOverlayNormLine norm(&Level);
  const TDashboardItemDifferencesSet always{diRenderAlways};
  const TDashboardItemDifferencesSet extents{diRenderAlways, diScales, diSize};
  // A scale or a norm line as the argument adds diScales and diSize, because replacing it also
  // changes the extents.
  EXPECT_EQ(label.GetDifferences(scale), extents);
  EXPECT_EQ(hint.GetDifferences(norm), extents);
  // The qualified call skips the virtual override and runs the base comparison. The scale is the
  // receiver here and the label the argument, so the two extra bits are missing.
  EXPECT_EQ(scale.TOverlay::GetDifferences(label), always);
  EXPECT_EQ(label.GetDifferences(hint), always);
  EXPECT_FALSE(label.IsDecorated());
  EXPECT_EQ(label.GetSizeOffset(nullptr), 0);
}

TEST_F(OverlayTest, BinaryEnumerationsOutOfRangeAreRefused) {
  const struct {
    const char* Name;
    int32_t Value;
    const char* Message;
  } rows[] = {{"5", 5, "Invalid enum value: 5"}, {"-1", -1, "Invalid enum value: -1"}, {"4", 4, ""}};
  for (const auto& row : rows) {
    TStringStream stream;
    int32_t value = row.Value;
    // Written as a plain 32-bit integer, so that a number outside the enumeration gets into the
    // stream.
    lu_test::CurrentSave().tofromBinary32(stream, value);
    stream.Seek(0, soBeginning);
    // Starts at a value other than the expected vbNone, so the row with 4 proves that the stream
    // was read.
    TVisibility visibility = vbAlways;
    const std::string error =
        lu_test::ErrorText<lu::exception>([&] { lu_test::CurrentLoad().tofromBinaryEnum(stream, visibility); });
    // An empty message marks the value that must load; ErrorText then returns "(no exception)".
    if (*row.Message != 0) {
      EXPECT_EQ(error, row.Message) << row.Name;
    } else {
      EXPECT_EQ(error, "(no exception)") << row.Name;
      EXPECT_EQ(visibility, vbNone);
    }
  }
  // Saving never checks.
  TStringStream saved;
  TVisibility outside = static_cast<TVisibilityDef>(7);
  // The damaged-stream test for rectangles and hints depends on this, since it saves bad values to
  // get them into a stream.
  EXPECT_NO_THROW(lu_test::CurrentSave().tofromBinaryEnum(saved, outside));
}

TEST_F(OverlayTest, BinaryColourKeepsAllButTheName) {
  TLUColor color{TUID(3, 4), "Brand", 0x80112233, cmNormal};
  TStringStream stream;
  lu_test::CurrentSave().tofromBinaryColor(stream, color);
  std::string bytes = stream.Data();
  // Every part differs from the saved colour, and the old name must be cleared too, not just left
  // alone.
  TLUColor loaded{TUID(), "Old", 0, cmCustom};
  TStringStream in(bytes);
  lu_test::CurrentLoad().tofromBinaryColor(in, loaded);
  EXPECT_EQ(loaded, (TLUColor{TUID(3, 4), "", 0x80112233, cmNormal}));
  const int32_t three = 3;
  // The colour kind is stored in the last four bytes; 3 is the first value past the valid kinds.
  std::memcpy(bytes.data() + bytes.size() - 4, &three, 4);
  TStringStream bad(bytes);
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { lu_test::CurrentLoad().tofromBinaryColor(bad, loaded); }),
            "Invalid enum value: 3");
}

TEST_F(OverlayTest, ColoursResolveThroughTheViewsApplication) {
  TApplication application(nullptr);
  TView view(nullptr, &application);
  TViewLevel level(&view);
  TOverlayLine line(&level);
  // A custom colour resolves to its own value, but the overlay still has to reach the application
  // through its level and view.
  EXPECT_EQ(line.ResolveColor({TUID(), "", 0x11223344, cmCustom}), 0x11223344u);

  // The fixture's level has no view, so the lookup stops there. Clearing FLevel afterwards moves
  // the failure to the link before it.
  TOverlayLine withoutView(&Level);
  const std::string report = AssertionReport([&] { withoutView.ResolveColor({}); });
  EXPECT_THAT(report, HasSubstr("FView != nullptr"));
  EXPECT_THAT(report, HasSubstr("Reference to the parent chart cannot be null"));
  withoutView.FLevel = nullptr;
  EXPECT_THAT(AssertionReport([&] { withoutView.ResolveColor({}); }),
              HasSubstr("Reference to the parent level cannot be null"));
}

class OverlayTimingTest : public lu_test::TimingsFixture {};

TEST_F(OverlayTimingTest, ProfileScopeNamesTheOverlay) {
  // This fixture does not derive from OverlayTest, so the seed is set here, before the level and
  // the hint are made.
  SetUUIDSeed(FixedUUIDSeed());
  TViewLevel level(nullptr);
  TOverlayHint hint(&level);
  hint.Name = "Tip";
  Timings().Start();
  // Cleared after Start, so the single event expected below can only come from StartProfileTiming.
  ProfileTimingEvents().clear();
  std::optional<TProfileTiming> timing;
  hint.StartProfileTiming(timing);
  ASSERT_EQ(ProfileTimingEvents().size(), 1u);
  const TProfileTimingEvent& start = ProfileTimingEvents()[0];
  EXPECT_EQ(start.MainActivity, "Overlay");
  EXPECT_EQ(start.SubActivity, "Start");
  EXPECT_EQ(start.Category, ptcRenderOverlay);
  EXPECT_EQ(start.UID, hint.FUID);
  EXPECT_EQ(start.Properties, (TProfileProperties{{"name", "Tip"}}));
}

TBXMLNodePtr Stored(TOverlay& overlay) {
  const TBXMLNodePtr node = MakeBXMLNode("Overlay");
  overlay.tofromXML(lu_test::CurrentLoadSave(lseSaveXML), node);
  return node;
}

std::vector<std::string> ConflictKeys(const TMergeConflict& conflict) {
  std::vector<std::string> keys;
  for (const auto& child : conflict.ChildConflicts) {
    const auto* xml = dynamic_cast<const TBasicXMLMergeConflict*>(child.get());
    // Names a conflict by its last XML tag where it has one, otherwise by its message, so tests
    // can search for a field name.
    keys.push_back(xml && !xml->XmlTagsToConflict.empty() ? xml->XmlTagsToConflict.back() : child->FMessage);
  }
  return keys;
}

// A difference of an overlay that both sides added lists only what differs from a new overlay of its kind.
TEST_F(OverlayTest, DifferenceOfAnOverlayAddedOnBothSidesIsAgainstAFreshOne) {
  TOverlayLine added(&Level);
  // The name that a line created by its tag gets as well, so it must not be listed as a
  // difference, whereas a Width of 3 must.
  added.Name = "Line";
  added.Width = 3;
  Nodes nodes;
  nodes.FCompareType = cpDiff;
  nodes.Mine = Stored(added);
  nodes.Thrs = nodes.Mine;
  nodes.Result = MakeBXMLNode("Overlay");
  TApplicationMergeConflict root;
  // The first pointer is null because an overlay inserted on both sides has no common base; a new
  // overlay stands in for it.
  TOverlay::ThreewayMerge({nullptr, &added, &added}, nodes, mrInsertInsert, root);
  EXPECT_THAT(ConflictKeys(root), testing::Contains("Width"));
  EXPECT_THAT(ConflictKeys(root), testing::Not(testing::Contains("FUID")));
  EXPECT_THAT(ConflictKeys(root), testing::Not(testing::Contains("Name")));
  EXPECT_THAT(ConflictKeys(root), testing::Not(testing::Contains("Transform")));

  TOverlayConflict conflict(&root);
  EXPECT_EQ(conflict.ItemTypeName(added), "OverlayLine");
  Nodes empty;
  // Merging one overlay requires both sides to exist, so a deletion on one side is refused by an
  // assertion.
  EXPECT_THAT(AssertionReport([&] {
                TOverlay::ThreewayMerge({&added, &added, nullptr}, empty, mrModifyDelete, root);
              }),
              HasSubstr("ptrs.Mine && ptrs.Thrs"));
  EXPECT_THAT(AssertionReport([&] {
                conflict.doRecursiveMerge_impl(empty, mrModifyDelete, {&added, nullptr, &added});
              }),
              HasSubstr("false"));
}

}  // namespace
}  // namespace DudizezAzevoz
