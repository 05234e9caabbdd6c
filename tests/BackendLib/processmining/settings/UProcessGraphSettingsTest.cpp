/*
 * Checks how the process graph settings react to a change, travel through their XML, JSON and
 * binary forms, convert documents of older versions, and copy themselves. The usual path is to
 * build a settings object, alter it, save it into a node or stream, load that into a fresh object
 * and compare members. Changed and Designed supply altered objects for the round trips, while
 * LoadedFrom writes old keys and loads them back as a given major version. Equality and
 * GetDifferences are checked separately, because a change may raise differences and still leave
 * two objects equal. The tests share no mutable state, so they can run in any order.
 */
#include "processmining/settings/UProcessGraphSettings.h"

#include "UStreams.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "service/UTimings.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UFormatVersions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace DudizezAzevoz {
namespace {

using Diff = TDashboardItemDifferencesSet;

// Used as the target of a click action. The rows that assign it expect a difference, so it must
// not equal the UID a new settings object holds.
constexpr TUID SomeAction{0x61, 0x62};

// What the client-facing members of the graph settings recompute when they change.
TEST(ProcessGraphSettingsDisplay, EachChangeRaisesItsDifferences) {
  // Each row applies one change to a new object and lists the complete set of differences
  // expected, so an extra difference fails as much as a missing one. An empty set means that
  // nothing has to be recomputed.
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
    // Both objects are built again for each row, so a change from one row cannot leak into the
    // next.
    const TProcessGraphSettings before;
    TProcessGraphSettings after;
    row.change(after);
    // The newer object asks about the older one, and the direction matters: going from simple to
    // extensive edge hints gives diMetrics, while the way back gives diEndUserSettings. Comparing
    // the sets as text makes a failure readable.
    EXPECT_EQ(DashboardItemDifferencesText(after.GetDifferences(before)), DashboardItemDifferencesText(row.out))
        << row.name;
    // The end user's state is not compared; a colour's name does not count.
    const bool endUserOnly = std::string(row.name) == "same-time animation" ||
                             std::string(row.name) == "animation duration" ||
                             std::string(row.name) == "additional colour's name only";
    // The flag is the expected result of ==, chosen by the row's name, so renaming one of those
    // three rows means changing its string above as well. The std::string wrapper makes the match
    // compare characters; two const char pointers would compare addresses.
    EXPECT_EQ(after == before, endUserOnly) << row.name;
  }
}

// Supplies the object for the stream, XML and Assign tests of the display members. The values
// differ from those of a new object, so a member that gets lost on the way shows up as a failed
// check. When adding a member here, check which of the three forms carries it.
TProcessGraphSettings Changed() {
  TProcessGraphSettings s;
  s.ShowAnimationButton = false;
  s.ShowLegend = false;
  s.NodeHintType = pgnhCustom;
  s.EdgeHintType = pgehExtensive;
  s.OnClickEllipseAction.UID = SomeAction;
  s.OnClickNodeAction.UID = TUID{0x71, 0x72};
  // The order is UID, name, colour value, type. The black value matters with cmNormal: the XML
  // form drops it and the loaded object has white, which the XML test relies on.
  s.MetricColor = {TUID{0x81, 0x82}, "Named", 0xFF000000, cmNormal};
  s.ProcessAColor.Color = 0x80112233;
  s.AdditionalColor.Type = cmLegacyOldApplication;
  s.SliderState.AnimationsStartAtSameTime = false;
  // A quarter is exact in binary floating point, so the tests can compare the value with plain
  // equality after a round trip.
  s.SliderState.AnimationDuration = 7.25;
  s.LabelExpressionProcessA.SetText("'A'");
  return s;
}

TEST(ProcessGraphSettingsDisplay, TheStreamFormCarriesTheDisplayMembersButNotTheLabels) {
  const TProcessGraphSettings settings = Changed();
  TStringStream saved;
  const_cast<TProcessGraphSettings&>(settings).tofromStream(lu_test::CurrentSave(), saved);
  // Loading uses a second stream built from the saved bytes, so it starts at the first byte and
  // doesn't depend on where the saving stream stopped.
  TStringStream in(saved.Data());
  TProcessGraphSettings read;
  read.tofromStream(lu_test::CurrentLoad(), in);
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
  // Saving the loaded object again and comparing the bytes also covers stream members that have no
  // check of their own above, such as the node click action. A member that was written but not
  // read back would change the second output.
  TStringStream again;
  read.tofromStream(lu_test::CurrentSave(), again);
  EXPECT_EQ(again.Data(), saved.Data());
}

// The UID of a predefined colour, computed from its source name the long way: djb2 over the bytes,
// bit 31 cleared, plus 1000 as a signed 32-bit number widened with its sign, combined with the empty base.
TUID UIDOfSourceName(const std::string& source) {
  // Unsigned arithmetic wraps modulo 2^32, which the hash relies on for long names. Taking the
  // bytes as unsigned char keeps a byte above 127 from being added as a negative number. The
  // one-letter name "a" gives 5381 * 33 + 97 = 177670.
  uint32_t hash = 5381;
  for (const unsigned char c : source) hash = hash * 33u + c;
  // Adding 1000 after the mask can set bit 31 again. A masked hash of 0x7FFFFC17 still gives
  // 0x7FFFFFFF, but 0x7FFFFC18 gives 0x80000000, which is negative as a signed number. For "a" the
  // result is simply 178670.
  const auto n = static_cast<int32_t>((hash & 0x7FFFFFFFu) + 1000u);
  // Widening with the sign means that a negative n fills the upper half of the first word with
  // ones: 0x80000000 becomes 0xFFFFFFFF80000000. Widening it as unsigned would give a different
  // UID for such names.
  return TUID::Combine(TUID(), TUID(static_cast<uint64_t>(static_cast<int64_t>(n)), 0));
}

TEST(ProcessGraphColors, PredefinedColoursRowByRow) {
  // Name is what the user sees and Source is what the UID is computed from; they differ only in
  // the fourth row. That row also has the same colour value as Process A, so name and UID are what
  // tell the two apart.
  const struct {
    const char* Name;
    const char* Source;
    uint32_t Color;
  } rows[] = {
      {"Process graph / Metric", "Process graph / Metric", 0xFF2080DF},
      {"Process graph / Process A", "Process graph / Process A", 0xFFFF9500},
      {"Process graph / Process B", "Process graph / Process B", 0xFF73C76B},
      {"Process graph / Conforming", "Process graph / Compliant", 0xFFFF9500},
      {"Process graph / Additional", "Process graph / Additional", 0xFF7E44E4},
  };
  const std::vector<TUIDColor> colors = GetProcessGraphPredefinedColors();
  // The loop below indexes both lists with the same i, so the sizes must agree first. ASSERT ends
  // the test here instead of reading past the end of the shorter list. The order of the predefined
  // colours is therefore part of what is checked.
  ASSERT_EQ(colors.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].Name);
    EXPECT_EQ(colors[i].Name, rows[i].Name);
    EXPECT_EQ(colors[i].Color, rows[i].Color);
    // The UID is checked twice, against the hash spelled out above and against CreateFromName. If
    // both functions changed together the second check would still pass, while the first would
    // show that stored UIDs no longer match.
    EXPECT_EQ(colors[i].UID(), UIDOfSourceName(rows[i].Source));
    EXPECT_EQ(colors[i].UID(), TUID::CreateFromName(TUID(), rows[i].Source));
  }
  // The renamed colour keeps the UID of its old name, not one of its display name.
  EXPECT_NE(colors[3].UID(), TUID::CreateFromName(TUID(), "Process graph / Conforming"));
}

TEST(ProcessGraphSettingsDisplay, TheXMLFormKeepsTheMembersAndDefaultsToThePredefinedColours) {
  TProcessGraphSettings empty;
  // An element without children holds no key at all, so what the object has afterwards are the
  // defaults of loading. These differ from the constructor's values, as the white metric colour of
  // a new object below shows.
  empty.tofromXML(lu_test::CurrentLoadSave(lseLoadXML), MakeBXMLNode("Empty"));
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
  settings.tofromXML(lu_test::CurrentLoadSave(lseSaveXML), node);
  TProcessGraphSettings read;
  read.tofromXML(lu_test::CurrentLoadSave(lseLoadXML), node);
  // A catalogue colour keeps only its reference; its own value reads as white.
  EXPECT_EQ(read.MetricColor.Color, 0xFFFFFFFFu);
  // The saved object had 0xFF000000 here and the loaded one has white. Putting the value back lets
  // the == on the next line judge the remaining members, so this must come before that comparison
  // and after the check for white.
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

TEST(ProcessGraphSettingsDisplay, AssignCopiesTheDisplayMembersButNotTheEndUserState) {
  const TProcessGraphSettings source = Changed();
  TProcessGraphSettings target;
  // The source has false and 7.25 in its SliderState, while the target keeps the true and 20.0 it
  // was constructed with. The == check can still succeed because equality leaves SliderState out,
  // which is why these two members are checked on their own.
  target.Assign(source);
  EXPECT_TRUE(target == source);
  EXPECT_TRUE(target.SliderState.AnimationsStartAtSameTime);
  EXPECT_EQ(target.SliderState.AnimationDuration, 20.0);
}

}  // namespace
}  // namespace DudizezAzevoz

namespace DudizezAzevoz {
namespace {

// Settings of an old document: the keys that write adds, read back at that document's version.
TProcessGraphSettings LoadedFrom(int32_t major,
                                 const std::function<void(const TLoadSave&, const TBXMLNodePtr&)>& write) {
  // The keys are written by a saver of the current version, and the old version comes in only when
  // loading. A case therefore tests which keys the loader looks for at a given major version; the
  // minor version stays the current one.
  const TBXMLNodePtr node = MakeBXMLNode("Settings");
  write(lu_test::CurrentLoadSave(lseSaveXML), node);
  TProcessGraphSettings settings;
  settings.tofromXML(lu_test::VersionLoadSave(lseLoadXML, major, CurrentMinorFormatVersion), node);
  return settings;
}

// The last argument is the default for the key. Passing something other than the value makes sure
// the key is written even if the saver leaves out values equal to their default. The value must be
// below the largest int32_t, because value + 1 would overflow.
void Int(const TLoadSave& save, const TBXMLNodePtr& node, const std::string& key, int32_t value) {
  save.tofromInt(node, value, key, value + 1);
}
// The negated value serves as the default for the same reason as in Int, so that a false flag is
// present in the node as well as a true one.
void Bool(const TLoadSave& save, const TBXMLNodePtr& node, const std::string& key, bool value) {
  save.tofromBool(node, value, key, !value);
}

// An independent HSL conversion: the hexcone formula with channels rounded half away from zero.
uint32_t FromHSL(double h, double s, double l) {
  // Hue, saturation and lightness are fractions from 0 to 1. Here c is the spread between the
  // strongest and weakest channel, x the channel in between, and m the amount added to all three.
  // For 0.5833333, 0.75, 0.3 this gives c = 0.45, sector = 3.4999998, x = 0.22500009 and m =
  // 0.075.
  const double c = (1 - std::fabs(2 * l - 1)) * s;
  const double sector = h * 6;
  const double x = c * (1 - std::fabs(std::fmod(sector, 2.0) - 1));
  const double m = l - c / 2;
  double r = 0, g = 0, b = 0;
  // Each sector is a sixth of the colour circle and decides which channel gets c, which gets x and
  // which stays 0. The tests run upwards, so each branch only needs its upper bound. The sector
  // 3.4999998 from the example puts x into green and c into blue.
  if (sector < 1) {
    r = c;
    g = x;
  } else if (sector < 2) {
    r = x;
    g = c;
  } else if (sector < 3) {
    g = c;
    b = x;
  } else if (sector < 4) {
    g = x;
    b = c;
  } else if (sector < 5) {
    r = x;
    b = c;
  } else {
    r = c;
    b = x;
  }
  // With the example, red is 0.075 * 255 = 19.125 and becomes 19, green is 76.50002 and becomes
  // 77, and blue is 133.875 and becomes 134. Cutting off the fraction instead would give 76 and
  // 133.
  const auto channel = [&](double v) { return static_cast<uint32_t>(std::round((v + m) * 255)); };
  // The alpha byte is fixed at 0xFF, so the result is opaque. The example ends as 0xFF134D86.
  return 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
}

TEST(ProcessGraphSettingsConversion, OldDocumentsReadTheirKeysIntoTheNewSettings) {
  TTableItemRef compare, reference;
  // The two UIDs differ so that a conversion which swapped process A and process B would produce
  // the wrong expressions and fail.
  compare.UID = TUID(0x71, 0x72);
  reference.UID = TUID(0x73, 0x74);
  // A case names the major version to load as, writes the old keys and checks the settings that
  // result. Two cases with the same keys and neighbouring versions, such as 195 and 196 for the
  // selected metric, pin down the version at which a conversion stops.
  const struct {
    const char* name;
    int32_t major;
    std::function<void(const TLoadSave&, const TBXMLNodePtr&)> write;
    std::function<void(const TProcessGraphSettings&)> check;
  } cases[] = {
      {"an integer threshold becomes its text", 97, [](auto& s, auto& n) { Int(s, n, "WeightThreshold", 3); },
       [](auto& g) { EXPECT_EQ(g.WeightThreshold.Text(), "3"); }},
      {"the horizontal flag becomes the layout", 100, [](auto& s, auto& n) { Bool(s, n, "HorizontalLayout", true); },
       [](auto& g) { EXPECT_EQ(g.GraphLayout, pglHorizontal); }},
      {"the circo option becomes the circular layout", 135,
       [](auto& s, auto& n) {
         // The layout entry is expected to be cut out together with its semicolon, and the rest of
         // the options must stay as it was. Leaving it in would state the layout twice, once in
         // the text and once in GraphLayout.
         std::string options = "ranksep=1;layout=circo;";
         s.tofromStringSetting(n, options, "ExtraDotOptions", "");
       },
       [](auto& g) {
         EXPECT_EQ(g.ExtraDotOptions, "ranksep=1;");
         EXPECT_EQ(g.GraphLayout, pglCircular);
       }},
      {"labels under a threshold show the most important", 139,
       [](auto& s, auto& n) {
         // It takes both keys to get pgldMostImportant: the labels are on and the threshold of 50
         // lies below 100. With the labels off, the next case gets pgldNone without any threshold.
         Bool(s, n, "ShowEdgeLabels", true);
         double threshold = 50;
         s.tofromDouble(n, threshold, "ShowLabelThreshold", 100);
       },
       [](auto& g) { EXPECT_EQ(g.ShowEdgeLabels, pgldMostImportant); }},
      {"labels switched off show none", 139, [](auto& s, auto& n) { Bool(s, n, "ShowEdgeLabels", false); },
       [](auto& g) { EXPECT_EQ(g.ShowEdgeLabels, pgldNone); }},
      {"start and end nodes", 140, [](auto& s, auto& n) { Bool(s, n, "ShowStartEndNodes", true); },
       [](auto& g) { EXPECT_EQ(g.ShowStartEnd, pgseNodes); }},
      {"no start and end information", 140, [](auto& s, auto& n) { Bool(s, n, "ShowStartEndInformation", false); },
       [](auto& g) { EXPECT_EQ(g.ShowStartEnd, pgseNone); }},
      {"two case attributes compare process A with B", 141,
       [&](auto& s, auto& n) {
         Int(s, n, "GraphHighlightMode", 4);
         // The calls work on local copies, because the lambda captures compare and reference by
         // reference and the checks below build their expected expressions from the same two
         // objects.
         TTableItemRef a = compare, b = reference;
         s.tofromAttributeRefNode(n, a, "CompareCasesAttributeName");
         s.tofromAttributeRefNode(n, b, "ReferenceCasesAttributeName");
       },
       [&](auto& g) {
         EXPECT_EQ(g.GraphColorMode, pgcmCompare);
         EXPECT_EQ(g.ProcessAExpr.Text(), MakeAnyRecordsExpression(compare));
         EXPECT_EQ(g.ProcessBExpr.Text(), MakeAnyRecordsExpression(reference));
         // An attribute goes either to the A and B expressions or to the highlight expression,
         // depending on the old mode. This check makes sure that compare mode does not fill the
         // highlight expression too.
         EXPECT_TRUE(g.HighlightRefExp.Text().empty());
         // The old compare mode had only simple hints.
         EXPECT_EQ(g.NodeHintType, pgnhSimple);
         EXPECT_EQ(g.EdgeHintType, pgehSimple);
       }},
      {"the oldest highlight attribute highlights", 111,
       [&](auto& s, auto& n) {
         Int(s, n, "GraphHighlightMode", 1);
         TTableItemRef a = compare;
         s.tofromAttributeRefNode(n, a, "CaseHighlightAttributeName");
       },
       [&](auto& g) {
         EXPECT_EQ(g.GraphColorMode, pgcmHighlight);
         EXPECT_EQ(g.HighlightRefExp.Text(), MakeAnyRecordsExpression(compare));
       }},
      {"compare without a reference attribute is the default mode", 141,
       [&](auto& s, auto& n) {
         // The same mode number as in the full compare case, but without the reference attribute.
         // Two sides are needed for a comparison, so the loader has to fall back to the default
         // mode instead of giving compare mode with an empty process B.
         Int(s, n, "GraphHighlightMode", 4);
         TTableItemRef a = compare;
         s.tofromAttributeRefNode(n, a, "CompareCasesAttributeName");
       },
       [](auto& g) { EXPECT_EQ(g.GraphColorMode, pgcmDefault); }},
      {"an activity colour attribute colours by activity", 141,
       [&](auto& s, auto& n) {
         // No highlight mode is written here; the presence of the activity colour attribute alone
         // is enough to choose pgcmCustom.
         TTableItemRef a = compare;
         s.tofromAttributeRefNode(n, a, "ActivityColorAttributeName");
       },
       [](auto& g) { EXPECT_EQ(g.GraphColorMode, pgcmCustom); }},
      {"default tooltips were the extensive hints, and a hint text the custom one", 142,
       [](auto& s, auto& n) {
         Bool(s, n, "ShowDefaultEdgeTooltip", false);
         std::string hint = "value";
         s.tofromStringSetting(n, hint, "NodeHint", "");
       },
       [](auto& g) {
         EXPECT_EQ(g.NodeHintType, pgnhCustom);
         EXPECT_EQ(g.EdgeHintType, pgehSimple) << "a cleared tooltip flag keeps the type";
       }},
      {"simple default hints", 142, [](auto& s, auto& n) { Bool(s, n, "SimpleDefaultHints", true); },
       [](auto& g) {
         EXPECT_EQ(g.NodeHintType, pgnhSimple);
         EXPECT_EQ(g.EdgeHintType, pgehSimple);
       }},
      {"the colour map gives the metric colour", 173, [](auto& s, auto& n) { Int(s, n, "GraphColorMap", 0); },
       [](auto& g) {
         // The hue is given with seven digits, and they matter: green comes to 76.50002, just
         // above the rounding limit. A slightly smaller or larger hue can move that channel by one
         // and break the exact comparison.
         EXPECT_EQ(g.MetricColor.Color, FromHSL(0.5833333, 0.75, 0.3));
         EXPECT_EQ(g.MetricColor.Type, cmCustom);
       }},
      {"a colour map out of range keeps the metric colour", 173,
       [](auto& s, auto& n) { Int(s, n, "GraphColorMap", 8); },
       [](auto& g) { EXPECT_EQ(g.MetricColor.Color, ProcessGraphMetricColor); }},
      {"the two sliders become the complexity slider", 216,
       [](auto& s, auto& n) {
         // ShowActivityPercentageSlider is left out, so it takes its default and counts as shown.
         // The activity percentage of 60 is what becomes the start value of the complexity slider,
         // and a value below 100 selects csmDefaultValue rather than csmAuto.
         Bool(s, n, "ShowEdgePercentageSlider", true);
         Int(s, n, "DefaultActivitySliderPercentage", 60);
       },
       [](auto& g) {
         EXPECT_TRUE(g.ShowComplexitySlider);
         EXPECT_EQ(g.DefaultComplexitySliderPercentage, 60.0);
         EXPECT_EQ(g.DefaultComplexitySliderMode, csmDefaultValue);
         EXPECT_TRUE(g.ShowActivityPercentageSlider);
         EXPECT_TRUE(g.ShowEdgePercentageSlider);
       }},
      {"the activity slider alone at 100 becomes the automatic complexity slider", 216,
       [](auto& s, auto& n) {
         Bool(s, n, "ShowEdgePercentageSlider", false);
         Int(s, n, "DefaultActivitySliderPercentage", 100);
       },
       [](auto& g) {
         EXPECT_TRUE(g.ShowComplexitySlider);
         EXPECT_EQ(g.DefaultComplexitySliderMode, csmAuto);
       }},
      {"no percentage slider hides the complexity slider", 216,
       [](auto& s, auto& n) {
         // Both flags have to be written as false, since a flag that is absent counts as shown.
         // Either slider being visible would be enough to show the complexity slider, as the case
         // before this one demonstrates.
         Bool(s, n, "ShowEdgePercentageSlider", false);
         Bool(s, n, "ShowActivityPercentageSlider", false);
       },
       [](auto& g) {
         EXPECT_FALSE(g.ShowComplexitySlider);
         EXPECT_FALSE(g.ShowActivityPercentageSlider);
         EXPECT_FALSE(g.ShowEdgePercentageSlider);
       }},
      {"the selected metric was the default edge metric", 195,
       [](auto& s, auto& n) {
         // Both keys are present with different metrics, so the check tells which one won. At 195
         // the default edge metric overrides the stored selection; the next case writes the same
         // keys at 196 and gets the stored one.
         Int(s, n, "DefaultEdgeMetricType", emCasePercentage);
         Int(s, n, "SelectedMetric", emSumWT);
       },
       [](auto& g) { EXPECT_EQ(g.SelectedMetric, emCasePercentage); }},
      {"since then the selected metric is its own", 196,
       [](auto& s, auto& n) {
         Int(s, n, "DefaultEdgeMetricType", emCasePercentage);
         Int(s, n, "SelectedMetric", emSumWT);
       },
       [](auto& g) { EXPECT_EQ(g.SelectedMetric, emSumWT); }},
      {"the percentage sliders follow the complexity slider", 217,
       [](auto& s, auto& n) { Bool(s, n, "ShowComplexitySlider", true); },
       [](auto& g) {
         EXPECT_TRUE(g.ShowActivityPercentageSlider);
         EXPECT_TRUE(g.ShowEdgePercentageSlider);
       }},
      {"current documents ignore the old keys", CurrentMajorFormatVersion,
       [](auto& s, auto& n) {
         // Each of these keys has an effect at an older version: the layout key at 100 and the
         // colour map at 173 are converted by cases above. Here the results must equal the load
         // defaults, so a conversion that lacks its version limit fails.
         Bool(s, n, "HorizontalLayout", true);
         Int(s, n, "GraphColorMap", 0);
         Bool(s, n, "SimpleDefaultHints", false);
       },
       [](auto& g) {
         EXPECT_EQ(g.GraphLayout, pglVertical);
         EXPECT_EQ(g.MetricColor.Color, ProcessGraphMetricColor);
         EXPECT_EQ(g.NodeHintType, pgnhSimple);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The trace names the case for failures raised inside the check lambda, whose own line numbers
    // would not tell which document was loaded. The loaded object is a temporary that lives until
    // check returns.
    c.check(LoadedFrom(c.major, c.write));
  }
}

TEST(ProcessGraphSettingsConversion, OldNodeHintsGetTheFrameWithTheActivityName) {
  // Loads a document that has nothing but a node hint and returns the text after conversion. The
  // deduced return type is never a reference, so a text returned by reference is copied before the
  // temporary settings object is destroyed.
  const auto hintOf = [](int32_t major, const std::string& text) {
    return LoadedFrom(major,
                      [&](const TLoadSave& s, const TBXMLNodePtr& n) {
                        std::string hint = text;
                        s.tofromStringSetting(n, hint, "NodeHint", "");
                      })
        .NodeHint.Text();
  };
  const std::string framed = hintOf(195, "'Cost'");
  const std::string prefix =
      "  '<div style=\"padding: 8px;\">'\n+   '<div style=\"min-width: 160px;\">'\n+     '<div style=\"font-family: "
      "&quot;Roboto Bold&quot;;font-size: 16px;\">' + value + '</div>'\n+   '</div>'\n+   '<div "
      "style=\"min-width: 160px;margin-top: 24px;\">'\n+ ";
  // This checks the expected literal itself, not the code under test. A slip while editing its
  // spaces or escapes is reported here, before the comparison below fails for a less obvious
  // reason.
  ASSERT_EQ(prefix.size(), 235u);
  EXPECT_EQ(framed, prefix + "'Cost'\n+   '</div>'\n+ '</div>'\n");
  // A text that ends its line gets no second line break; an empty hint stays empty.
  EXPECT_EQ(hintOf(195, "'Cost'\n"), framed);
  // Framing an empty hint would make it non-empty and give every node a hint box without content.
  // The last check shows the limit of the conversion: the text is framed at 195 and left alone at
  // 196, so a hint that is already framed does not get a second frame.
  EXPECT_EQ(hintOf(195, ""), "");
  EXPECT_EQ(hintOf(196, "'Cost'"), "'Cost'");
}

}  // namespace
}  // namespace DudizezAzevoz

namespace DudizezAzevoz {
namespace {

// The text a new object and an empty document have as SelectedMetricExpression. It is compared
// character by character, so the line breaks count, and there is none after the closing bracket.
const char* const SelectedMetricComment =
    "// The valid values for the selected metric are one of the following: [\n"
    "//'Number of events', 'Number of cases', 'Case percentage',\n"
    "//'Min time', 'Max time', 'Avg time', 'Median time', 'Total time',\n"
    "//'Min custom', 'Max custom', 'Avg custom', 'Median custom', 'Sum custom'\n"
    "//]";

// Gives type, UID and colour value as one string, with the colour in decimal, so white reads as
// 4294967295. The name is left out, in line with the settings' own equality, which ignores it.
std::string ColorText(const TLUColor& color) {
  return std::to_string(color.Type.ToInt()) + ":" + color.UID.ToString() + ":" + std::to_string(color.Color);
}

// Each member as a new object has it and as a document without any process-graph key gives it.
TEST(ProcessGraphSettingsValues, ConstructedAgainstLoadedFromAnEmptyElement) {
  const TProcessGraphSettings made;
  TProcessGraphSettings loaded;
  loaded.tofromXML(lu_test::CurrentLoadSave(lseLoadXML), MakeBXMLNode("Empty"));
  const auto metric = [](TEdgeMetric m) { return enums::EnumName(m); };
  // Each value is turned into text so that enumerations, flags, numbers and colours fit one table.
  // The number format follows std::to_string: a flag gives 0 or 1 and a double gets six decimals,
  // so 7.0 is written as 7.000000. The metrics and colours are where the two columns differ.
  const struct {
    const char* member;
    std::function<std::string(const TProcessGraphSettings&)> value;
    std::string made, loaded;
  } rows[] = {
      {"DefaultEdgeMetricType", [&](auto& g) { return metric(g.DefaultEdgeMetricType); }, "emCaseFreq", "emFreq"},
      {"SelectedMetric", [&](auto& g) { return metric(g.SelectedMetric); }, "emCaseFreq", "emFreq"},
      {"WidthMetricType", [&](auto& g) { return metric(g.WidthMetricType); }, "emCaseFreq", "emFreq"},
      {"NodeBarMetricType", [&](auto& g) { return metric(g.NodeBarMetricType); }, "emCaseFreq", "emFreq"},
      {"SelectedMetricExpression", [](auto& g) { return g.SelectedMetricExpression.Text(); }, SelectedMetricComment,
       SelectedMetricComment},
      {"MetricColor", [](auto& g) { return ColorText(g.MetricColor); }, ColorText({TUID(), "", 0xFFFFFFFF, cmCustom}),
       ColorText({TUID(), "", 0xFF2080DF, cmCustom})},
      {"AdditionalColor", [](auto& g) { return ColorText(g.AdditionalColor); },
       ColorText({TUID(), "", 0xFFFFFFFF, cmCustom}), ColorText({TUID(), "", 0xFF7E44E4, cmCustom})},
      {"ShowActivityPercentageSlider", [](auto& g) { return std::to_string(g.ShowActivityPercentageSlider); }, "1",
       "1"},
      {"ShowEdgePercentageSlider", [](auto& g) { return std::to_string(g.ShowEdgePercentageSlider); }, "1", "1"},
      {"ShowComplexitySlider", [](auto& g) { return std::to_string(g.ShowComplexitySlider); }, "1", "1"},
      {"DefaultComplexitySliderMode", [](auto& g) { return enums::EnumName(g.DefaultComplexitySliderMode); }, "csmAuto",
       "csmAuto"},
      {"DefaultComplexitySliderPercentage", [](auto& g) { return std::to_string(g.DefaultComplexitySliderPercentage); },
       "100.000000", "100.000000"},
      {"ShowEdgeLabels", [](auto& g) { return enums::EnumName(g.ShowEdgeLabels); }, "pgldAll", "pgldAll"},
      {"ShowStartEnd", [](auto& g) { return enums::EnumName(g.ShowStartEnd); }, "pgseIcons", "pgseIcons"},
      {"GraphLayout", [](auto& g) { return std::to_string(g.GraphLayout); }, "0", "0"},
      {"NodeHintType", [](auto& g) { return enums::EnumName(g.NodeHintType); }, "pgnhSimple", "pgnhSimple"},
      {"AllowSelections", [](auto& g) { return std::to_string(g.AllowSelections); }, "1", "1"},
      {"CompSliderMinNumEdgesAlwaysVisible",
       [](auto& g) { return std::to_string(g.CompSliderMinNumEdgesAlwaysVisible); }, "25", "25"},
      {"CompSliderProportionOfMainPath", [](auto& g) { return std::to_string(g.CompSliderProportionOfMainPath); },
       "7.000000", "7.000000"},
      {"CompSliderMaxNumEdgeInitiallyVisible",
       [](auto& g) { return std::to_string(g.CompSliderMaxNumEdgeInitiallyVisible); }, "80", "80"},
      {"ShowEdgesBelowThreshold", [](auto& g) { return std::to_string(g.ShowEdgesBelowThreshold); }, "1", "1"},
      {"reserved flags",
       [](auto& g) {
         // The three flags are joined into one string in order, so "001" means that only the third
         // is set.
         return std::to_string(g.ReservedFlag1) + std::to_string(g.ReservedFlag2) + std::to_string(g.ReservedFlag3);
       },
       "001", "001"},
      // Loading starts the end user at the designer's defaults.
      {"end-user EdgeMetricType", [&](auto& g) { return metric(g.SliderState.EdgeMetricType); }, "emCaseFreq",
       "emFreq"},
      {"end-user ComplexitySliderAuto", [](auto& g) { return std::to_string(g.SliderState.ComplexitySliderAuto); }, "1",
       "1"},
      {"end-user AnimationsStartAtSameTime",
       [](auto& g) { return std::to_string(g.SliderState.AnimationsStartAtSameTime); }, "1", "1"},
      {"end-user ActivityFreqPercentage", [](auto& g) { return std::to_string(g.SliderState.ActivityFreqPercentage); },
       "-1", "-1"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.member);
    // The argument is the settings object of the test, while row.made and row.loaded are the
    // expected texts; the names match but they are different things.
    EXPECT_EQ(row.value(made), row.made);
    EXPECT_EQ(row.value(loaded), row.loaded);
  }
}

// The expression settings decide where an expression may be used and whether it may emit HTML.
TEST(ProcessGraphSettingsValues, ExpressionSettingsPerMember) {
  // The hint and plain settings differ only in whether HTML may be produced. The threshold
  // settings also require an integer result and leave out ssTreePartial.
  const TExpressionStringSettings hint{
      eslScalar, ertAny,
      TKivAvailableScopesSet{ssAllRecords, ssTreePartial, ssTreeComplete, ssScope, ssViewExpressions}, genHTML};
  const TExpressionStringSettings plain{
      eslScalar, ertAny,
      TKivAvailableScopesSet{ssAllRecords, ssTreePartial, ssTreeComplete, ssScope, ssViewExpressions}, genNoHTML};
  const TExpressionStringSettings threshold{
      eslScalar, ertInteger, TKivAvailableScopesSet{ssAllRecords, ssTreeComplete, ssScope, ssViewExpressions},
      genNoHTML};
  const TProcessGraphSettings g;
  const struct {
    const char* member;
    // The rows hold references, so they must refer to named objects that outlive the loop: the
    // members of g and the three settings above. Binding a temporary here would leave a dangling
    // reference.
    const TExpressionString& expression;
    const TExpressionStringSettings& settings;
  } rows[] = {
      {"EllipseHint", g.EllipseHint, hint},
      {"SelectedMetricExpression", g.SelectedMetricExpression, hint},
      {"NodeHint", g.NodeHint, hint},
      {"HighlightRefExp", g.HighlightRefExp, plain},
      {"ProcessAExpr", g.ProcessAExpr, plain},
      {"ProcessBExpr", g.ProcessBExpr, plain},
      {"LabelExpressionProcessA", g.LabelExpressionProcessA, plain},
      {"LabelExpressionMissing", g.LabelExpressionMissing, plain},
      {"WeightThreshold", g.WeightThreshold, threshold},
  };
  for (const auto& row : rows) EXPECT_TRUE(row.expression.Settings() == row.settings) << row.member;
}

// The end user's record as the graph-layout item and snapshots keep it.
TEST(ProcessGraphSettingsValues, EndUserRecordHasItsOwnDefaultsAndRoundTrips) {
  TProcessGraphEndUserSettings empty;
  // Read on its own, the record has other defaults than the SliderState inside a settings object.
  // There the activity percentage is -1 and both flags are true; here they are 100 and false. Code
  // that reads the record alone cannot rely on the values of a new settings object.
  TProcessGraphSettings::tofromXMLDefaults(empty, lu_test::CurrentLoadSave(lseLoadXML), MakeBXMLNode("Empty"));
  EXPECT_EQ(empty.ActivityFreqPercentage, 100);
  EXPECT_EQ(empty.EdgeFreqPercentage, -1);
  EXPECT_FALSE(empty.AnimationsStartAtSameTime);
  EXPECT_EQ(empty.EdgeMetricType, emFreq);
  EXPECT_EQ(empty.AnimationDuration, 20.0);
  EXPECT_EQ(empty.ComplexitySliderPercentage, -1.0);
  EXPECT_FALSE(empty.ComplexitySliderAuto);

  // The values differ from the load defaults checked above, and both flags are the opposite of
  // theirs, so a key that was not written or not read cannot pass unnoticed. The fractions 4.5 and
  // 12.5 are exact in binary.
  TProcessGraphEndUserSettings state;
  state.ActivityFreqPercentage = 40;
  state.EdgeFreqPercentage = 30;
  state.AnimationsStartAtSameTime = true;
  state.EdgeMetricType = emMedianWT;
  state.AnimationDuration = 4.5;
  state.ComplexitySliderPercentage = 12.5;
  state.ComplexitySliderAuto = true;
  const TBXMLNodePtr node = MakeBXMLNode("EndUserSettings");
  TProcessGraphSettings::tofromXMLDefaults(state, lu_test::CurrentLoadSave(lseSaveXML), node);
  TProcessGraphEndUserSettings read;
  TProcessGraphSettings::tofromXMLDefaults(read, lu_test::CurrentLoadSave(lseLoadXML), node);
  EXPECT_EQ(read.ActivityFreqPercentage, 40);
  EXPECT_EQ(read.EdgeFreqPercentage, 30);
  EXPECT_TRUE(read.AnimationsStartAtSameTime);
  EXPECT_EQ(read.EdgeMetricType, emMedianWT);
  EXPECT_EQ(read.AnimationDuration, 4.5);
  EXPECT_EQ(read.ComplexitySliderPercentage, 12.5);
  EXPECT_TRUE(read.ComplexitySliderAuto);
}

TEST(ProcessGraphSettingsValues, EnumerationsDescribeThemselvesOnlyInJSON) {
  // The size is the number of values, so the valid ones run from 0 to size - 1. That agrees with
  // the binary load, which refuses 15 for a metric and 3 for a layout.
  const struct {
    const char* member;
    std::function<void(TProcessGraphSettings&)> set;
    const char* value;
    const char* size;
    const char* typeName;
  } rows[] = {
      {"WidthMetricType", [](auto& g) { g.WidthMetricType = emMaxCustom; }, "9", "15", "TEdgeMetric"},
      {"GraphLayout", [](auto& g) { g.GraphLayout = pglCircular; }, "2", "3", "TPGraphLayout"},
  };
  for (const auto& row : rows) {
    for (const TLoadSaveEnum mode : {lseSaveJson, lseSaveXML}) {
      TProcessGraphSettings g;
      row.set(g);
      const TBXMLNodePtr node = MakeBXMLNode("Settings");
      g.tofromXML(lu_test::CurrentLoadSave(mode), node);
      const TBXMLNodePtr value = node->FindChild(row.member);
      // ASSERT is needed because the next line dereferences the node; the same holds for the type
      // node below.
      ASSERT_TRUE(value) << row.member;
      EXPECT_EQ(value->Value(), row.value) << row.member;
      // The description is a sibling of the value, named after the member with a suffix, and not a
      // child of it. A reader that looks only for the member's own key therefore sees the same
      // value in both forms.
      const TBXMLNodePtr type = node->FindChild(std::string(row.member) + "-$type");
      if (mode == lseSaveXML) {
        EXPECT_FALSE(type) << row.member;
        continue;
      }
      ASSERT_TRUE(type) << row.member;
      EXPECT_EQ(type->FindChild("type")->Value(), "EnumValue") << row.member;
      EXPECT_EQ(type->FindChild("size")->Value(), row.size) << row.member;
      EXPECT_EQ(type->FindChild("name")->Value(), row.typeName) << row.member;
    }
  }
}

// A layout that a newer version wrote is kept through a load and a save.
TEST(ProcessGraphSettingsValues, AnUnknownLayoutSurvivesARoundTrip) {
  TProcessGraphSettings written;
  const TBXMLNodePtr node = MakeBXMLNode("Settings");
  written.tofromXML(lu_test::CurrentLoadSave(lseSaveXML), node);
  // The number 7 lies outside the known layouts. The XML load accepts it as it is, in contrast to
  // the binary load, which throws for a layout of 3, so code that switches on GraphLayout has to
  // cope with unknown numbers.
  node->FindChild("GraphLayout")->SetValue("7");
  TProcessGraphSettings read;
  read.tofromXML(lu_test::CurrentLoadSave(lseLoadXML), node);
  EXPECT_EQ(read.GraphLayout, 7);
  // Saving goes into a new element, so the 7 found there can only come from the loaded object and
  // not from the text set by hand above.
  const TBXMLNodePtr saved = MakeBXMLNode("Settings");
  read.tofromXML(lu_test::CurrentLoadSave(lseSaveXML), saved);
  EXPECT_EQ(saved->FindChild("GraphLayout")->Value(), "7");
}

// A document loaded in XML starts the end user from the designer's defaults; a JSON load does not.
TEST(ProcessGraphSettingsValues, LoadingSetsTheEndUserMetricAndAutomaticSlider) {
  TProcessGraphSettings designer;
  // Both defaults differ from those of a new object, which are emCaseFreq and csmAuto. Without
  // that, the XML and JSON loads below would give the same end-user state and the test could not
  // tell them apart.
  designer.DefaultEdgeMetricType = emMaxWT;
  designer.DefaultComplexitySliderMode = csmDefaultValue;
  const TBXMLNodePtr node = MakeBXMLNode("Settings");
  designer.tofromXML(lu_test::CurrentLoadSave(lseSaveXML), node);
  TProcessGraphSettings xml;
  xml.tofromXML(lu_test::CurrentLoadSave(lseLoadXML), node);
  EXPECT_EQ(xml.SliderState.EdgeMetricType, emMaxWT);
  EXPECT_FALSE(xml.SliderState.ComplexitySliderAuto);
  TProcessGraphSettings json;
  // The same node is read again, so the loading mode is the only difference. The end-user metric
  // and the automatic slider keep the values of a new object, although the node holds other
  // designer defaults.
  json.tofromXML(lu_test::CurrentLoadSave(lseLoadJson), node);
  EXPECT_EQ(json.SliderState.EdgeMetricType, emCaseFreq);
  EXPECT_TRUE(json.SliderState.ComplexitySliderAuto);
}

// Supplies the object for the Clone, Assign and binary tests, which treat some members
// differently. AllowSelections survives Clone and the stream but not Assign; the reserved flags
// survive only the stream; the animation duration of 3.0 arrives only through the stream. Members
// left out of equality need their own checks in those tests.
TProcessGraphSettings Designed() {
  TProcessGraphSettings g;
  g.TableName.UID = TUID(0x11, 0x12);
  g.EventLogSettings.CaseId.UID = TUID(0x21, 0x22);
  g.EventLogSettings.EventOrder.UID = TUID(0x23, 0x24);
  g.AllowSelections = false;
  g.DefaultEdgeMetricType = emAvgWT;
  g.SelectedMetric = emSumCustom;
  g.DefaultComplexitySliderMode = csmDefaultValue;
  g.DefaultComplexitySliderPercentage = 55.5;
  g.ShowEdgeLabels = pgldMostImportant;
  g.GraphLayout = pglCircular;
  // The reserved flags are set to the opposite of a new object's values, false for the first and
  // true for the third, so that each test can see whether they were carried over.
  g.ReservedFlag1 = true;
  g.ReservedFlag3 = false;
  g.SelectedMetricExpression.SetText("'Max time'");
  g.LabelExpressionConforming.SetText("'ok'");
  g.NoCasesMessage = "Nothing here";
  g.ExtraDotOptions = "ranksep=2;";
  g.WeightThreshold.SetText("5");
  g.SliderState.AnimationDuration = 3.0;
  return g;
}

TEST(ProcessGraphSettingsValues, CloneCarriesTheXMLFormAndStartsTheEndUserAnew) {
  const TProcessGraphSettings source = Designed();
  const std::unique_ptr<TProcessGraphSettings> clone = source.Clone();
  ASSERT_TRUE(clone);
  EXPECT_TRUE(*clone == source);
  EXPECT_FALSE(clone->AllowSelections) << "the clone goes through the XML form, which carries it";
  EXPECT_EQ(clone->NoCasesMessage, "Nothing here");
  EXPECT_EQ(clone->SelectedMetricExpression.Text(), "'Max time'");
  EXPECT_EQ(clone->SliderState.AnimationDuration, 20.0);
  // The end-user metric comes from the designer's DefaultEdgeMetricType, because the clone is
  // loaded from XML and loading sets the end user to the designer's defaults. The source's own
  // SliderState plays no part.
  EXPECT_EQ(clone->SliderState.EdgeMetricType, emAvgWT);
  EXPECT_FALSE(clone->SliderState.ComplexitySliderAuto);
  // Not in the XML form: the reserved flags have a new object's values.
  EXPECT_FALSE(clone->ReservedFlag1);
  EXPECT_TRUE(clone->ReservedFlag3);
  // Changing the clone must leave the source as it was, which shows that the two do not share this
  // text.
  clone->ExtraDotOptions = "changed";
  EXPECT_EQ(source.ExtraDotOptions, "ranksep=2;");
}

TEST(ProcessGraphSettingsValues, AssignKeepsSelectionsAndTheEndUserAndTakesTheRest) {
  const TProcessGraphSettings source = Designed();
  TProcessGraphSettings target;
  // Set before the assignment, so that the check for 44 proves the target kept its own end-user
  // state. An untouched target could not show whether the value was kept or reset.
  target.SliderState.EdgeFreqPercentage = 44;
  target.Assign(source);
  EXPECT_TRUE(target == source);
  EXPECT_TRUE(target.AllowSelections);
  EXPECT_EQ(target.SliderState.EdgeFreqPercentage, 44);
  EXPECT_EQ(target.SliderState.AnimationDuration, 20.0);
  EXPECT_EQ(target.DefaultComplexitySliderMode, csmDefaultValue);
  EXPECT_EQ(target.DefaultEdgeMetricType, emAvgWT);
  EXPECT_FALSE(target.ReservedFlag1) << "the reserved flags are not copied";

  // From settings of another kind only the table comes over; the event log stays.
  TDashboardItemSettings other;
  other.TableName.UID = TUID(0x31, 0x32);
  target.AssignTableAndEventLog(other);
  EXPECT_EQ(target.TableName.UID, TUID(0x31, 0x32));
  EXPECT_EQ(target.EventLogSettings.CaseId.UID, TUID(0x21, 0x22));
  // Assigning an object to itself must not lose anything. An Assign that cleared its members
  // before copying them would leave this expression empty.
  target.Assign(target);
  EXPECT_EQ(target.SelectedMetricExpression.Text(), "'Max time'");
}

TEST(ProcessGraphSettingsValues, BinaryFormLosesTheMetricExpressionAndLabelsOnly) {
  TProcessGraphSettings source = Designed();
  TStringStream saved;
  source.tofromStream(lu_test::CurrentSave(), saved);
  TStringStream in(saved.Data());
  TProcessGraphSettings read;
  // Gives the target a text of its own before loading. Finding it unchanged afterwards shows that
  // the stream neither carries the expression nor resets it.
  read.SelectedMetricExpression.SetText("'own'");
  read.tofromStream(lu_test::CurrentLoad(), in);
  EXPECT_EQ(read.SelectedMetricExpression.Text(), "'own'");
  EXPECT_EQ(read.LabelExpressionConforming.Text(), "");
  EXPECT_EQ(read.DefaultEdgeMetricType, emAvgWT);
  EXPECT_EQ(read.SelectedMetric, emSumCustom);
  EXPECT_EQ(read.DefaultComplexitySliderMode, csmDefaultValue);
  EXPECT_EQ(read.ShowEdgeLabels, pgldMostImportant);
  EXPECT_EQ(read.GraphLayout, pglCircular);
  EXPECT_TRUE(read.ReservedFlag1);
  EXPECT_FALSE(read.ReservedFlag3);
  EXPECT_FALSE(read.AllowSelections);
  EXPECT_EQ(read.SliderState.AnimationDuration, 3.0);
  EXPECT_EQ(read.EventLogSettings.EventOrder.UID, TUID(0x23, 0x24));
  // These are the two members the stream leaves out. Copying them over by hand lets the == below
  // confirm that every other member it compares has come through; without these lines it would
  // fail.
  read.SelectedMetricExpression = source.SelectedMetricExpression;
  read.LabelExpressionConforming = source.LabelExpressionConforming;
  EXPECT_TRUE(read == source);
}

TEST(ProcessGraphSettingsValues, BinaryLoadRefusesEnumerationsOutOfRange) {
  // Each row puts a number outside the valid range into one enumeration, mostly the first one past
  // the end, and gives the exact message expected. The message contains the offending number, so
  // it also shows that the load stopped at the damaged member.
  const struct {
    const char* name;
    std::function<void(TProcessGraphSettings&)> damage;
    const char* message;
  } rows[] = {
      {"label display 3", [](auto& g) { g.ShowEdgeLabels = static_cast<TPGraphLabelDisplayDef>(3); },
       "Invalid enum value: 3"},
      {"start and end -1", [](auto& g) { g.ShowStartEnd = static_cast<TPGraphShowStartEndDef>(-1); },
       "Invalid enum value: -1"},
      {"layout 3", [](auto& g) { g.GraphLayout = 3; }, "Invalid enum value: 3"},
      {"node hint type 4", [](auto& g) { g.NodeHintType = static_cast<TPGraphNodeHintTypeDef>(4); },
       "Invalid enum value: 4"},
      {"colour mode 5", [](auto& g) { g.GraphColorMode = static_cast<TPGraphColorModeDef>(5); },
       "Invalid enum value: 5"},
      {"default edge metric 15", [](auto& g) { g.DefaultEdgeMetricType = static_cast<TEdgeMetricDef>(15); },
       "Invalid enum value: 15"},
      {"end-user metric 20", [](auto& g) { g.SliderState.EdgeMetricType = static_cast<TEdgeMetricDef>(20); },
       "Invalid enum value: 20"},
      {"slider mode 2", [](auto& g) { g.DefaultComplexitySliderMode = static_cast<TComplexitySliderModeDef>(2); },
       "Invalid enum value: 2"},
      {"colour type 3", [](auto& g) { g.ProcessBColor.Type = static_cast<TLUColorTypeDef>(3); },
       "Invalid enum value: 3"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TProcessGraphSettings g;
    row.damage(g);
    TStringStream saved;
    // Saving stands outside the try block, because it must accept the invalid number. The range is
    // checked on loading, and an exception thrown here would fail the test instead of passing as
    // the expected refusal.
    g.tofromStream(lu_test::CurrentSave(), saved);
    TStringStream in(saved.Data());
    TProcessGraphSettings read;
    try {
      read.tofromStream(lu_test::CurrentLoad(), in);
      // Reached only if the load did not throw. Without this line a load that accepted the number
      // would pass without a single check.
      ADD_FAILURE() << "loaded";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), row.message);
    }
  }
}

// What each kind of change makes the process graph recompute.
TEST(ProcessGraphSettingsValues, DifferencesAndEqualityPerMember) {
  // The before function prepares both objects and change alters only the second, so a row can test
  // a change that depends on another setting. With WidthMetricType at emAuto, for instance, a new
  // end-user metric raises diLayout too, as the width then follows that metric. The equal column
  // is independent of the differences.
  const struct {
    const char* name;
    std::function<void(TProcessGraphSettings&)> before;
    std::function<void(TProcessGraphSettings&)> change;
    Diff out;
    bool equal;
  } rows[] = {
      {"case attribute",
       {},
       [](auto& s) { s.EventLogSettings.CaseId.UID = TUID(1, 9); },
       {diRecords, diOverallGraphConstraints},
       false},
      {"size attribute", {}, [](auto& s) { s.EventLogSettings.Size.UID = TUID(1, 9); }, {diRecords}, false},
      {"always-show-complete attribute",
       {},
       [](auto& s) { s.AlwaysShowComplete.UID = TUID(3, 9); },
       {diRecords, diTree},
       false},
      {"active filters",
       {},
       [](auto& s) {
         s.ActiveFiltersList.push_back({TUID(2, 9), "F"});
       },
       {diRecords, diTree},
       false},
      {"root filter",
       {},
       [](auto& s) { s.RootFilter.SetText("true"); },
       {diRecords, diTree, diOverallGraphConstraints},
       false},
      {"table", {}, [](auto& s) { s.TableName.UID = TUID(4, 9); }, {diRecords, diTree, diOverallGraphConstraints}, false},
      {"user filters",
       {},
       [](auto& s) {
         s.UserFiltersList.push_back({TUID(2, 8), "U"});
       },
       {diRecords, diTree},
       false},
      {"colour mode", {}, [](auto& s) { s.GraphColorMode = pgcmHighlight; }, {diRecords}, false},
      {"graph layout",
       {},
       [](auto& s) { s.GraphLayout = pglHorizontal; },
       {diLayoutEngine, diOverallGraphConstraints},
       false},
      {"show A or B",
       {},
       [](auto& s) { s.ShowAB = pgabShowA; },
       {diLayout, diEdgeFreqPercentage, diComplexitySliderPercentage},
       false},
      {"start and end as nodes",
       {},
       [](auto& s) { s.ShowStartEnd = pgseNodes; },
       {diLayout, diAlgorithmSettings},
       false},
      {"no start and end", {}, [](auto& s) { s.ShowStartEnd = pgseNone; }, {diLayout}, false},
      {"median width metric", {}, [](auto& s) { s.WidthMetricType = emMedianWT; }, {diLayout, diMetrics}, false},
      {"node bar on with a median metric",
       [](auto& s) { s.NodeBarMetricType = emMedianCustom; },
       [](auto& s) { s.ShowNodeBar = true; },
       {diLayout, diMetrics},
       false},
      {"threshold", {}, [](auto& s) { s.WeightThreshold.SetText("2"); }, {diEdgeWeightThreshold}, false},
      {"working days", {}, [](auto& s) { s.TimeInWorkingdays = true; }, {diMetrics}, false},
      {"complexity slider",
       {},
       [](auto& s) { s.ShowComplexitySlider = false; },
       {diComplexitySliderPercentage, diEndUserSettings},
       false},
      {"end-user complexity auto",
       {},
       [](auto& s) { s.SliderState.ComplexitySliderAuto = false; },
       {diComplexitySliderPercentage},
       true},
      {"end-user metric with automatic width",
       [](auto& s) { s.WidthMetricType = emAuto; },
       [](auto& s) { s.SliderState.EdgeMetricType = emFreq; },
       {diSize, diLayout},
       true},
      {"end-user metric with the most important labels",
       [](auto& s) { s.ShowEdgeLabels = pgldMostImportant; },
       [](auto& s) { s.SliderState.EdgeMetricType = emFreq; },
       {diSize, diJSON},
       true},
      {"end-user median metric",
       {},
       [](auto& s) { s.SliderState.EdgeMetricType = emMedianWT; },
       {diSize, diEndUserSettings, diMetrics},
       true},
      {"ellipse hint", {}, [](auto& s) { s.EllipseHint.SetText("'e'"); }, {diEllipseHint}, false},
      {"no-cases message", {}, [](auto& s) { s.NoCasesMessage = "none"; }, {diEndUserSettings}, false},
      {"extensive to simple edge hints",
       [](auto& s) { s.EdgeHintType = pgehExtensive; },
       [](auto& s) { s.EdgeHintType = pgehSimple; },
       {diEndUserSettings},
       false},
      {"allow selections only", {}, [](auto& s) { s.AllowSelections = false; }, {}, true},
      {"default slider percentages only",
       {},
       [](auto& s) {
         // The one row that is unequal without raising a difference: the default percentages are
         // part of the settings, but changing them gives the displayed graph nothing to recompute.
         // Code that only looks at the differences would miss this change.
         s.DefaultEdgeSliderPercentage = 10;
         s.DefaultActivitySliderPercentage = 20;
       },
       {},
       false},
      {"reserved flags only", {}, [](auto& s) { s.ReservedFlag2 = true; }, {}, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TProcessGraphSettings before, after;
    // Rows without preparation hold an empty function, and calling that would throw
    // std::bad_function_call. The preparation goes to both objects, so that it does not itself
    // count as a difference.
    if (row.before) {
      row.before(before);
      row.before(after);
    }
    row.change(after);
    EXPECT_EQ(DashboardItemDifferencesText(after.GetDifferences(before)), DashboardItemDifferencesText(row.out));
    EXPECT_EQ(after == before, row.equal);
  }
}

}  // namespace
}  // namespace DudizezAzevoz
