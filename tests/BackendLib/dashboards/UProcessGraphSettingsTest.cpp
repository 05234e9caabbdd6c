/*
 * Checks what happens to process graph settings when they are compared, saved, loaded and
 * assigned. Most tests start from Changed(), whose values differ from those of a new object, so a
 * member that is lost on the way shows up as a default. The stream form, the XML form, Assign,
 * GetDifferences and operator== each cover a different set of members, and the tests pin down
 * where those sets part.
 */
#include "dashboards/UProcessGraphSettings.h"

#include "UStreams.h"
#include "storage/LoadSaveTesting.h"
#include "service/UTimings.h"
#include "storage/document/UBXMLDocument.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace DudizezAzevoz {
namespace {

using Diff = TDashboardItemDifferencesSet;

constexpr TUID SomeAction{0x61, 0x62};

// What the client-facing members of the graph settings recompute when they change.
TEST(ProcessGraphSettingsDisplay, EachChangeRaisesItsDifferences) {
  // Each row changes one member of a new object, so the differences belong to that member alone.
  // The starting value matters: node hints begin as simple, and going to extensive raises diHints
  // and diMetrics, while going to none raises only diHints.
  const struct {
    const char* name;
    std::function<void(TProcessGraphSettings&)> change;
    Diff out;
  } rows[] = {
      {"legend", [](auto& s) { s.ShowLegend = false; }, {diEndUserSettings}},
      {"animation button", [](auto& s) { s.ShowAnimationButton = false; }, {diEndUserSettings}},
      {"node click action", [](auto& s) { s.OnClickNodeAction.UID = SomeAction; }, {diEndUserSettings}},
      {"ellipse click action", [](auto& s) { s.OnClickEllipseAction.UID = SomeAction; }, {diEndUserSettings}},
      {"metric colour", [](auto& s) { s.MetricColor.Color = 0xFF102030; }, {diJSON}},
      {"compliant colour's type", [](auto& s) { s.CompliantColor.Type = cmNormal; }, {diJSON}},
      {"additional colour's name only", [](auto& s) { s.AdditionalColor.Name = "renamed"; }, {}},
      {"a label expression", [](auto& s) { s.LabelExpressionMissing.SetText("'gone'"); }, {diJSON}},
      {"simple to extensive node hints", [](auto& s) { s.NodeHintType = pgnhExtensive; }, {diHints, diMetrics}},
      {"simple to no node hints", [](auto& s) { s.NodeHintType = pgnhNone; }, {diHints}},
      {"extensive edge hints", [](auto& s) { s.EdgeHintType = pgehExtensive; }, {diMetrics}},
      {"no edge hints", [](auto& s) { s.EdgeHintType = pgehNone; }, {diEndUserSettings}},
      {"same-time animation", [](auto& s) { s.SliderState.AnimationsStartAtSameTime = false; }, {diAnimation}},
      {"animation duration", [](auto& s) { s.SliderState.AnimationDuration = 3; }, {}},
  };
  for (const auto& row : rows) {
    const TProcessGraphSettings before;
    TProcessGraphSettings after;
    row.change(after);
    // Both sets are turned into text, so a failing row shows the names of the differences.
    EXPECT_EQ(DashboardItemDifferencesText(after.GetDifferences(before)), DashboardItemDifferencesText(row.out))
        << row.name;
    // The end user's state is not compared; a colour's name does not count.
    const bool endUserOnly = std::string(row.name) == "same-time animation" ||
                             std::string(row.name) == "animation duration" ||
                             std::string(row.name) == "additional colour's name only";
    // Equality and differences do not always agree. The same-time animation row raises
    // diAnimation, yet the two objects still compare equal.
    EXPECT_EQ(after == before, endUserOnly) << row.name;
  }
}

// 7.25 has an exact binary form, so the duration can be compared with EXPECT_EQ after a round
// trip. MetricColor is the one colour given both a UID and cmNormal, which matters for the XML
// form.
TProcessGraphSettings Changed() {
  TProcessGraphSettings s;
  s.ShowAnimationButton = false;
  s.ShowLegend = false;
  s.NodeHintType = pgnhCustom;
  s.EdgeHintType = pgehExtensive;
  s.OnClickEllipseAction.UID = SomeAction;
  s.OnClickNodeAction.UID = TUID{0x71, 0x72};
  s.MetricColor = {TUID{0x81, 0x82}, "Named", 0xFF000000, cmNormal};
  s.ProcessAColor.Color = 0x80112233;
  s.AdditionalColor.Type = cmLegacyOldApplication;
  s.SliderState.AnimationsStartAtSameTime = false;
  s.SliderState.AnimationDuration = 7.25;
  s.LabelExpressionProcessA.SetText("'A'");
  return s;
}

TEST(ProcessGraphSettingsDisplay, TheStreamFormCarriesTheDisplayMembersButNotTheLabels) {
  const TProcessGraphSettings settings = Changed();
  TStringStream saved;
  // One function both reads and writes, so it cannot be const; the cast is needed even though this
  // call saves.
  const_cast<TProcessGraphSettings&>(settings).tofromStream(lumora_test::CurrentSave(), saved);
  TStringStream in(saved.Data());
  TProcessGraphSettings read;
  read.tofromStream(lumora_test::CurrentLoad(), in);
  EXPECT_FALSE(read.ShowAnimationButton);
  EXPECT_FALSE(read.ShowLegend);
  EXPECT_EQ(read.NodeHintType, pgnhCustom);
  EXPECT_EQ(read.EdgeHintType, pgehExtensive);
  EXPECT_EQ(read.OnClickEllipseAction.UID, SomeAction);
  EXPECT_EQ(read.MetricColor.UID, settings.MetricColor.UID);
  EXPECT_EQ(read.MetricColor.Type, cmNormal);
  EXPECT_EQ(read.ProcessAColor.Color, 0x80112233u);
  EXPECT_EQ(read.AdditionalColor.Type, cmLegacyOldApplication);
  EXPECT_FALSE(read.SliderState.AnimationsStartAtSameTime);
  EXPECT_EQ(read.SliderState.AnimationDuration, 7.25);
  // The label expressions are not part of the stream form: the object read into keeps its own.
  EXPECT_EQ(read.LabelExpressionProcessA.Text(), "");
  // Saving the loaded object again and comparing the bytes also covers streamed members that have
  // no check of their own above.
  TStringStream again;
  read.tofromStream(lumora_test::CurrentSave(), again);
  EXPECT_EQ(again.Data(), saved.Data());
}

TEST(ProcessGraphSettingsDisplay, TheXMLFormKeepsTheMembersAndDefaultsToThePredefinedColours) {
  // An empty node holds no members, so what is read here are the defaults of loading. They replace
  // the values of the new object: its white metric colour becomes ProcessGraphMetricColor.
  TProcessGraphSettings empty;
  empty.tofromXML(lumora_test::CurrentLoadSave(lseLoadXML), MakeBXMLNode("Empty"));
  EXPECT_EQ(empty.MetricColor.Color, ProcessGraphMetricColor);
  EXPECT_EQ(empty.ProcessAColor.Color, ProcessGraphProcessAColor);
  EXPECT_EQ(empty.ProcessBColor.Color, ProcessGraphProcessBColor);
  EXPECT_EQ(empty.CompliantColor.Color, ProcessGraphCompliantColor);
  EXPECT_EQ(empty.AdditionalColor.Color, ProcessGraphAdditionalColor);
  EXPECT_EQ(empty.MetricColor.Type, cmCustom);
  EXPECT_EQ(empty.NodeHintType, pgnhSimple);
  EXPECT_EQ(empty.EdgeHintType, pgehSimple);
  EXPECT_TRUE(empty.ShowLegend);
  // A new object starts white instead.
  EXPECT_EQ(TProcessGraphSettings().MetricColor.Color, 0xFFFFFFFFu);

  TProcessGraphSettings settings = Changed();
  const TBXMLNodePtr node = MakeBXMLNode("Settings");
  settings.tofromXML(lumora_test::CurrentLoadSave(lseSaveXML), node);
  TProcessGraphSettings read;
  read.tofromXML(lumora_test::CurrentLoadSave(lseLoadXML), node);
  // A catalogue colour keeps only its reference; its own value reads as white.
  EXPECT_EQ(read.MetricColor.Color, 0xFFFFFFFFu);
  // The saved colour was 0xFF000000 but was read as white, so it is put back by hand; the
  // comparison below then tests the remaining members.
  read.MetricColor.Color = settings.MetricColor.Color;
  EXPECT_TRUE(read == settings);
  EXPECT_EQ(read.OnClickEllipseAction.UID, SomeAction);
  EXPECT_EQ(read.OnClickNodeAction.UID, settings.OnClickNodeAction.UID);
  EXPECT_EQ(read.MetricColor.Type, cmNormal);
  EXPECT_EQ(read.ProcessAColor.Color, 0x80112233u);
  EXPECT_EQ(read.AdditionalColor.Type, cmLegacyOldApplication);
  EXPECT_EQ(read.NodeHintType, pgnhCustom);
  EXPECT_EQ(read.EdgeHintType, pgehExtensive);
  EXPECT_FALSE(read.ShowLegend);
  EXPECT_EQ(read.LabelExpressionProcessA.Text(), "'A'");
  EXPECT_EQ(read.MetricColor.UID, settings.MetricColor.UID);
}

// Changed() sets the slider to false and 7.25, but the target keeps true and 20.0 from its
// construction. It still equals the source, because operator== leaves the slider state out.
TEST(ProcessGraphSettingsDisplay, AssignCopiesTheDisplayMembersButNotTheEndUserState) {
  const TProcessGraphSettings source = Changed();
  TProcessGraphSettings target;
  target.Assign(source);
  EXPECT_TRUE(target == source);
  EXPECT_TRUE(target.SliderState.AnimationsStartAtSameTime);
  EXPECT_EQ(target.SliderState.AnimationDuration, 20.0);
}

}  // namespace
}  // namespace DudizezAzevoz
