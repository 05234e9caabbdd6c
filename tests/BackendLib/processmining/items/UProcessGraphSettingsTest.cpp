/*
 * Checks how process graph settings are compared, copied, saved and loaded, and how documents of
 * older format versions are converted. The comparison, the stream form, the XML form and Assign
 * each cover a different set of members, so Changed() supplies one object with many members off
 * their defaults and the tests pin down what each path keeps. The conversion tests write old keys
 * into an XML node with the current writer and read the node back as an older version. Predefined
 * colours are checked against a second calculation of their UIDs, and a converted colour against a
 * second HSL formula.
 */
#include "processmining/items/UProcessGraphSettings.h"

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

constexpr TUID SomeAction{0x61, 0x62};

// What the client-facing members of the graph settings recompute when they change.
TEST(ProcessGraphSettingsDisplay, EachChangeRaisesItsDifferences) {
  // Every row starts from default settings and changes one member, so the expected set belongs to
  // that member alone. The direction matters: going from simple to extensive node hints needs the
  // metrics as well, going to none does not.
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
    // The sets are compared as text so that a failure prints the names of the differences.
    EXPECT_EQ(DashboardItemDifferencesText(after.GetDifferences(before)), DashboardItemDifferencesText(row.out))
        << row.name;
    // The end user's state is not compared; a colour's name does not count.
    const bool endUserOnly = std::string(row.name) == "same-time animation" ||
                             std::string(row.name) == "animation duration" ||
                             std::string(row.name) == "additional colour's name only";
    EXPECT_EQ(after == before, endUserOnly) << row.name;
  }
}

// Values differ from the defaults wherever a test looks for them, so a member that a path drops
// shows up as its default. Tests that compare with this object rely on that.
TProcessGraphSettings Changed() {
  TProcessGraphSettings s;
  s.ShowAnimationButton = false;
  s.ShowLegend = false;
  s.NodeHintType = pgnhCustom;
  s.EdgeHintType = pgehExtensive;
  s.OnClickEllipseAction.UID = SomeAction;
  s.OnClickNodeAction.UID = TUID{0x71, 0x72};
  // The type cmNormal with a UID makes this a reference to a catalogue colour. The XML test
  // depends on it, since such a colour comes back without its own value.
  s.MetricColor = {TUID{0x81, 0x82}, "Named", 0xFF000000, cmNormal};
  // The alpha of 0x80 shows that the transparency is carried along with the three channels.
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
  // One function serves both directions and therefore takes a non-const object, so the cast is
  // needed to save const settings.
  const_cast<TProcessGraphSettings&>(settings).tofromStream(lu_test::CurrentSave(), saved);
  // A second stream over the saved bytes starts reading at their beginning.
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
  // Saving the loaded object again must give the same bytes, which also covers streamed members
  // that are not checked one by one above.
  TStringStream again;
  read.tofromStream(lu_test::CurrentSave(), again);
  EXPECT_EQ(again.Data(), saved.Data());
}

// The UID of a predefined colour, computed from its source name the long way: djb2 over the bytes,
// bit 31 cleared, plus 1000 as a signed 32-bit number widened with its sign, combined with the empty base.
TUID UIDOfSourceName(const std::string& source) {
  uint32_t hash = 5381;
  // The unsigned type makes the sum wrap modulo 2^32 without undefined behaviour, and unsigned
  // char keeps bytes above 127 from turning negative. The single letter P gives 5381 * 33 + 80 =
  // 177653.
  for (const unsigned char c : source) hash = hash * 33u + c;
  // Adding 1000 after clearing bit 31 can set that bit again. A hash of 0x7FFFFFFF gives
  // 0x800003E7, which as a signed number is -2147482649.
  const auto n = static_cast<int32_t>((hash & 0x7FFFFFFFu) + 1000u);
  // Widening through int64_t first fills the upper 32 bits with the sign. A direct step from a
  // 32-bit unsigned value would leave them zero and give another UID for negative numbers.
  return TUID::Combine(TUID(), TUID(static_cast<uint64_t>(static_cast<int64_t>(n)), 0));
}

TEST(ProcessGraphColors, PredefinedColoursRowByRow) {
  const struct {
    const char* Name;
    // The name the UID is made from. It differs from the display name only for Conforming, which
    // still uses Compliant.
    const char* Source;
    uint32_t Color;
  } rows[] = {
      {"Process graph / Metric", "Process graph / Metric", 0xFF2080DF},
      {"Process graph / Process A", "Process graph / Process A", 0xFFFF9500},
      {"Process graph / Process B", "Process graph / Process B", 0xFF73C76B},
      {"Process graph / Conforming", "Process graph / Compliant", 0xFFFF9500},
      {"Process graph / Additional", "Process graph / Additional", 0xFF7E44E4},
  };
  // The loop indexes both tables with the same i, so a different length has to end the test here.
  ASSERT_EQ(ProcessGraphColors.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].Name);
    EXPECT_EQ(ProcessGraphColors[i].Name, rows[i].Name);
    EXPECT_EQ(ProcessGraphColors[i].Color, rows[i].Color);
    // The two checks support each other: the first pins the result to a calculation written out in
    // this test, the second shows that CreateFromName gives the same UID.
    EXPECT_EQ(ProcessGraphColors[i].UID, UIDOfSourceName(rows[i].Source));
    EXPECT_EQ(ProcessGraphColors[i].UID, TUID::CreateFromName(TUID(), rows[i].Source));
  }
  // The renamed colour keeps the UID of its old name, not one of its display name.
  EXPECT_NE(ProcessGraphColors[3].UID, TUID::CreateFromName(TUID(), "Process graph / Conforming"));
}

TEST(ProcessGraphSettingsDisplay, TheXMLFormKeepsTheMembersAndDefaultsToThePredefinedColours) {
  TProcessGraphSettings empty;
  // Loading a node without any keys makes every member take the default of the XML form, and for
  // colours that is not the value the constructor gives.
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
  // Equality compares the colour value, so the black that was not saved has to be put back before
  // the objects can be equal.
  read.MetricColor.Color = settings.MetricColor.Color;
  // The slider state does not take part in this comparison, so nothing here says whether the
  // animation members went through the XML form.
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
  target.Assign(source);
  EXPECT_TRUE(target == source);
  // True and 20.0 are the values the new target started with; the source holds false and 7.25. The
  // stream form carries these two members, Assign leaves them alone.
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
  // The writer runs at the current version and only the reader is told that the document is old.
  // The keys a case writes are thus the whole old document, and everything else falls back to its
  // default.
  const TBXMLNodePtr node = MakeBXMLNode("Settings");
  write(lu_test::CurrentLoadSave(lseSaveXML), node);
  TProcessGraphSettings settings;
  settings.tofromXML(lu_test::VersionLoadSave(lseLoadXML, major, CurrentMinorFormatVersion), node);
  return settings;
}

void Int(const TLoadSave& save, const TBXMLNodePtr& node, const std::string& key, int32_t value) {
  // The default handed over differs from the value on purpose, so a writer that leaves out
  // defaults still writes the key. The value must be below the largest int32_t, or the addition
  // overflows.
  save.tofromInt(node, value, key, value + 1);
}
void Bool(const TLoadSave& save, const TBXMLNodePtr& node, const std::string& key, bool value) {
  // The opposite value as default serves the same end: the key is written for true and for false.
  save.tofromBool(node, value, key, !value);
}

// An independent HSL conversion: the hexcone formula with channels rounded half away from zero.
uint32_t FromHSL(double h, double s, double l) {
  // Hue, saturation and lightness are fractions from 0 to 1. For 0.5833333, 0.75 and 0.3 this
  // gives c = (1 - 0.4) * 0.75 = 0.45, a sector just under 3.5, x about 0.225 and m = 0.075.
  const double c = (1 - std::fabs(2 * l - 1)) * s;
  const double sector = h * 6;
  const double x = c * (1 - std::fabs(std::fmod(sector, 2.0) - 1));
  const double m = l - c / 2;
  double r = 0, g = 0, b = 0;
  // Each sixth of the hue circle gives c to the strongest channel and x to the second, while the
  // third stays 0. The last branch also takes a hue of exactly 1, where the sector is 6.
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
  // Adding m lifts all channels to the wanted lightness. In the example red is 19.125 and becomes
  // 19, green lies just above 76.5 and becomes 77, blue is 133.875 and becomes 134: 0xFF134D86.
  const auto channel = [&](double v) { return static_cast<uint32_t>(std::round((v + m) * 255)); };
  return 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
}

TEST(ProcessGraphSettingsConversion, OldDocumentsReadTheirKeysIntoTheNewSettings) {
  // Two different UIDs, so that a mix-up of process A and process B would show in the expressions.
  TTableItemRef compare, reference;
  compare.UID = TUID(0x71, 0x72);
  reference.UID = TUID(0x73, 0x74);
  const struct {
    const char* name;
    // The format version the node is read as. It decides which old keys are looked at, so the same
    // key can count in one row and be ignored in another.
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
         // Only the layout part is taken out of the option text and turned into the layout
         // setting; ranksep=1; has to survive unchanged.
         std::string options = "ranksep=1;layout=circo;";
         s.tofromStringSetting(n, options, "ExtraDotOptions", "");
       },
       [](auto& g) {
         EXPECT_EQ(g.ExtraDotOptions, "ranksep=1;");
         EXPECT_EQ(g.GraphLayout, pglCircular);
       }},
      {"labels under a threshold show the most important", 139,
       [](auto& s, auto& n) {
         // The flag and the threshold work together: labels on with a threshold of 50 become the
         // most important ones, while the next row shows that the flag switched off is enough for
         // none.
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
         // The load and save calls take their argument by reference for both directions, so copies
         // keep the two shared references as they are for the later cases.
         TTableItemRef a = compare, b = reference;
         s.tofromAttributeRefNode(n, a, "CompareCasesAttributeName");
         s.tofromAttributeRefNode(n, b, "ReferenceCasesAttributeName");
       },
       [&](auto& g) {
         EXPECT_EQ(g.GraphColorMode, pgcmCompare);
         // The old attribute reference turns into the text of an expression over its records, and
         // the compared cases become process A, the reference cases process B.
         EXPECT_EQ(g.ProcessAExpr.Text(), MakeAnyRecordsExpression(compare));
         EXPECT_EQ(g.ProcessBExpr.Text(), MakeAnyRecordsExpression(reference));
         EXPECT_TRUE(g.HighlightRefExp.Text().empty());
         // The old compare mode had only simple hints.
         EXPECT_EQ(g.NodeHintType, pgnhSimple);
         EXPECT_EQ(g.EdgeHintType, pgehSimple);
       }},
      {"the oldest highlight attribute highlights", 111,
       [&](auto& s, auto& n) {
         Int(s, n, "GraphHighlightMode", 1);
         // Mode 1 is read with this key alone, and the same kind of expression ends up in the
         // highlight setting instead of process A.
         TTableItemRef a = compare;
         s.tofromAttributeRefNode(n, a, "CaseHighlightAttributeName");
       },
       [&](auto& g) {
         EXPECT_EQ(g.GraphColorMode, pgcmHighlight);
         EXPECT_EQ(g.HighlightRefExp.Text(), MakeAnyRecordsExpression(compare));
       }},
      {"compare without a reference attribute is the default mode", 141,
       [&](auto& s, auto& n) {
         // The same mode 4 as in the compare case above, but with one attribute only. Comparing
         // needs both, so the mode falls back to the default.
         Int(s, n, "GraphHighlightMode", 4);
         TTableItemRef a = compare;
         s.tofromAttributeRefNode(n, a, "CompareCasesAttributeName");
       },
       [](auto& g) { EXPECT_EQ(g.GraphColorMode, pgcmDefault); }},
      {"an activity colour attribute colours by activity", 141,
       [&](auto& s, auto& n) {
         // No highlight mode is written here: the colour attribute on its own is enough to choose
         // the custom mode.
         TTableItemRef a = compare;
         s.tofromAttributeRefNode(n, a, "ActivityColorAttributeName");
       },
       [](auto& g) { EXPECT_EQ(g.GraphColorMode, pgcmCustom); }},
      {"default tooltips were the extensive hints, and a hint text the custom one", 142,
       [](auto& s, auto& n) {
         // Two independent rules in one document: the cleared flag concerns the edges, the hint
         // text the nodes.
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
         // The expected colour comes from the separate formula above, so a slip in the converting
         // code cannot hide in a copied constant. The type is custom because the colour is no
         // catalogue reference.
         EXPECT_EQ(g.MetricColor.Color, FromHSL(0.5833333, 0.75, 0.3));
         EXPECT_EQ(g.MetricColor.Type, cmCustom);
       }},
      {"a colour map out of range keeps the metric colour", 173,
       [](auto& s, auto& n) { Int(s, n, "GraphColorMap", 8); },
       [](auto& g) { EXPECT_EQ(g.MetricColor.Color, ProcessGraphMetricColor); }},
      {"the two sliders become the complexity slider", 216,
       [](auto& s, auto& n) {
         // Only the edge slider is switched on and only the activity percentage is given, yet the
         // complexity slider takes both over and the activity slider is shown as well.
         Bool(s, n, "ShowEdgePercentageSlider", true);
         Int(s, n, "DefaultActivitySliderPercentage", 60);
       },
       [](auto& g) {
         EXPECT_TRUE(g.ShowComplexitySlider);
         EXPECT_EQ(g.DefaultComplexitySliderPercentage, 60.0);
         EXPECT_TRUE(g.ShowActivityPercentageSlider);
         EXPECT_TRUE(g.ShowEdgePercentageSlider);
       }},
      {"the percentage sliders follow the complexity slider", 217,
       [](auto& s, auto& n) { Bool(s, n, "ShowComplexitySlider", true); },
       [](auto& g) {
         EXPECT_TRUE(g.ShowActivityPercentageSlider);
         EXPECT_TRUE(g.ShowEdgePercentageSlider);
       }},
      {"current documents ignore the old keys", CurrentMajorFormatVersion,
       [](auto& s, auto& n) {
         // In the older rows above the first two keys give a horizontal layout and another metric
         // colour. Read at the current version the same keys must leave the defaults alone.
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
    // The checks run inside lambdas, so without the trace a failure would not say which case it
    // belongs to.
    SCOPED_TRACE(c.name);
    c.check(LoadedFrom(c.major, c.write));
  }
}

TEST(ProcessGraphSettingsConversion, OldNodeHintsGetTheFrameWithTheActivityName) {
  // Loads a document of the given version that holds nothing but this hint and returns the text
  // the settings end up with.
  const auto hintOf = [](int32_t major, const std::string& text) {
    return LoadedFrom(major,
                      [&](const TLoadSave& s, const TBXMLNodePtr& n) {
                        std::string hint = text;
                        s.tofromStringSetting(n, hint, "NodeHint", "");
                      })
        .NodeHint.Text();
  };
  // Version 195 is the last one whose hints get the frame; the same text read at 196 comes back
  // untouched.
  const std::string framed = hintOf(195, "'Cost'");
  // The frame is itself an expression of quoted pieces joined with plus signs. The old hint is put
  // in as one more operand, which is why the prefix ends in a plus and a blank.
  const std::string prefix =
      "  '<div style=\"padding: 8px;\">'\n+   '<div style=\"min-width: 160px;\">'\n+     '<div style=\"font-family: "
      "&quot;Roboto Bold&quot;;font-size: 16px;\">' + value + '</div>'\n+   '</div>'\n+   '<div "
      "style=\"min-width: 160px;margin-top: 24px;\">'\n+ ";
  // Checks the literal of this test before it is used, so that a blank lost while reformatting it
  // is noticed here and not taken for a conversion error.
  ASSERT_EQ(prefix.size(), 235u);
  EXPECT_EQ(framed, prefix + "'Cost'\n+   '</div>'\n+ '</div>'\n");
  // A text that ends its line gets no second line break; an empty hint stays empty.
  EXPECT_EQ(hintOf(195, "'Cost'\n"), framed);
  // An empty hint must not get the frame, since the result would no longer be empty and would
  // count as a hint text.
  EXPECT_EQ(hintOf(195, ""), "");
  EXPECT_EQ(hintOf(196, "'Cost'"), "'Cost'");
}

}  // namespace
}  // namespace DudizezAzevoz
