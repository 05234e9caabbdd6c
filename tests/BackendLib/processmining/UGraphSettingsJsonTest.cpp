/*
 * Checks the JSON settings written for the browser's process graph, from the five-step colour
 * ramps and the legend labels up to the whole settings object. The settings tests start from
 * DefaultInput, change a few fields and go through Settings, which writes the object, parses the
 * text again and returns a document of its own. Assertions then look at the parsed members, so
 * they cover names, JSON types and order as well as values. Colours are judged by a lightness
 * computed locally, so an error in the tested conversion cannot confirm itself.
 */
#include "processmining/UGraphSettingsJson.h"

#include "json/UJSONBuilder.h"
#include "json/UParseJson.h"
#include "processmining/UMinedGraphMetrics.h"
#include "processmining/UWorkingDayCalendar.h"

#include <rapidjson/document.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

// CIE L* of an 8-bit RGB colour, computed here from the definition (gamma 2.2, the Adobe RGB (1998)
// luminance row, D65 white) rather than through the product's conversion.
double Lightness(double r, double g, double b) {
  const auto linear = [](double c) { return std::pow(c / 255.0, 2.2); };
  const double y = 0.297361 * linear(r) + 0.627355 * linear(g) + 0.0752847 * linear(b);
  // The two branches meet at L* 8: with y = 216/24389 the cube root is 6/29, so 116 * 6/29 - 16 =
  // 8, and 24389/27 * 216/24389 is 8 too. Very dark colours need the straight line, because the
  // cube root formula would go down to -16 at y = 0.
  return y > 216.0 / 24389.0 ? 116 * std::cbrt(y) - 16 : 24389.0 / 27.0 * y;
}
// Takes colours as the tests write them, with a top byte that the masks drop: 0xFF1F77B4 gives the
// channels 31, 119 and 180.
double Lightness(uint32_t rgb) { return Lightness((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }
double Lightness(const TColorTriple& rgb) { return Lightness(rgb[0], rgb[1], rgb[2]); }

TEST(ColourRamp, StepsFromALightStartToTheEndColour) {
  struct Case {
    const char* name;
    uint32_t colour;
  };
  const Case colours[] = {{"blue", 0xFF1F77B4}, {"red", 0xFFD62728}, {"dark green", 0xFF1B5E20},
                          {"orange", 0xFFFF7F0E}, {"grey", 0xFF7F7F7F}, {"pale violet", 0xFFC5B0D5}};
  struct Background {
    const char* name;
    uint32_t colour;
  };
  const Background backgrounds[] = {{"white", 0xFFFFFFFF}, {"grey", 0xFF808080}, {"black", 0xFF000000}};
  for (const Case& c : colours) {
    for (const Background& b : backgrounds) {
      SCOPED_TRACE(std::string(c.name) + " on " + b.name);
      const TColourRamp ramp = ColourRamp(c.colour, b.colour);
      for (const TColorTriple& rgb : ramp) {
        for (const double channel : rgb) {
          // The channels are held as doubles, so the type itself guarantees neither the range nor
          // whole numbers.
          EXPECT_GE(channel, 0);
          EXPECT_LE(channel, 255);
          EXPECT_EQ(channel, std::round(channel));
        }
      }
      // Lighter to darker; a rounded channel moves L* by less than 0.5.
      for (std::size_t i = 1; i < ramp.size(); ++i) EXPECT_LE(Lightness(ramp[i]), Lightness(ramp[i - 1]) + 0.5) << i;
      const double endLightness = Lightness(c.colour);
      // A darker background darkens the ramp by at most 40: white shifts it by 0, while the grey,
      // at about L* 54, and black both reach the limit.
      const double shift = std::min(100 - Lightness(b.colour), 40.0);
      // The floor of 0 matters for dark colours: the dark green has about L* 32, so a shift of 40
      // would give a negative lightness.
      EXPECT_NEAR(Lightness(ramp[4]), std::max(endLightness - shift, 0.0), 0.6);
      // A lighter end colour gets a lighter start, which keeps room between the two: the grey at
      // about L* 54 starts at 93, the orange at about 72 starts at 96. A shift of 40 turns these
      // into 53 and 56.
      const double top = endLightness < 70 ? 93 : (endLightness < 78 ? 96 : 98.5);
      // The light start is pale but saturated: clamping into the RGB cube moves it a little more.
      EXPECT_NEAR(Lightness(ramp[0]), std::max(top - shift, 0.0), 1.0);
    }
    // On white nothing is darkened: the ramp ends with the colour itself.
    const TColorTriple end = ColourRamp(c.colour, 0xFFFFFFFF)[4];
    // The 0xFF top byte of the constant is masked off because PackRGB returns the three channels
    // alone. Equality is exact here, unlike the 0.6 allowed above, because the colour must come
    // back unchanged.
    EXPECT_EQ(PackRGB(end), static_cast<int32_t>(c.colour & 0xFFFFFF)) << c.name;
  }
}

TEST(ColourRamp, JsonIsFiveTriplesOfIntegers) {
  // 190.4 and 180.5 show the rounding: to the nearest integer, with a half going up to 181 where
  // rounding to even would give 180.
  const TColourRamp ramp = {{{255, 250, 240}, {200, 190.4, 180.5}, {120, 110, 100}, {60, 50, 40}, {0, 0, 0}}};
  EXPECT_EQ(ColourRampJSON(ramp), "[[255,250,240],[200,190,181],[120,110,100],[60,50,40],[0,0,0]]");
}

TEST(LegendLabels, MembersFollowTheColourMode) {
  const TLegendLabelExpressions labels{.ProcessA = "'A'",
                                       .ProcessB = "",
                                       .ProcessBoth = "'both'",
                                       .Conforming = "'ok'",
                                       .Additional = "'more'",
                                       .Missing = ""};
  using Members = std::vector<std::pair<std::string, std::string>>;
  // The same labels are asked in each mode: compare yields process labels and the reference mode
  // conformance labels, under their JSON member names and in a fixed order.
  EXPECT_EQ(LegendLabelMembers(pgcmCompare, labels), (Members{{"labelProcessA", "'A'"}, {"labelProcessBoth", "'both'"}}));
  EXPECT_EQ(LegendLabelMembers(pgcmCompareRef, labels),
            (Members{{"labelConforming", "'ok'"}, {"labelAdditional", "'more'"}}));
  for (const TPGraphColorMode mode : {pgcmDefault, pgcmCustom, pgcmHighlight})
    EXPECT_TRUE(LegendLabelMembers(mode, labels).empty()) << mode.ToInt();
  // The brackets prove that the JSON holds what the callback returned, while LegendLabelMembers
  // above gives the expressions unevaluated.
  const auto evaluate = [](const std::string& expression) { return "<" + expression + ">"; };
  EXPECT_EQ(LegendLabelsJSON(pgcmCompare, labels, evaluate).GetJSON(),
            "{\"labelProcessA\":\"<'A'>\",\"labelProcessBoth\":\"<'both'>\"}");
  EXPECT_EQ(LegendLabelsJSON(pgcmDefault, labels, evaluate).GetJSON(), "{}");
}

// Differences is 1 because 0 would add a nochange member to the object, and the step counts 12 and
// 30 differ so that a mix-up between the two sliders would show.
TGraphSettingsJsonInput DefaultInput() {
  TGraphSettingsJsonInput in;
  in.PercentageRangeDisplay = {"0%", "100%"};
  in.FreqMinDisplay = "0";
  in.Differences = 1;
  in.EdgeSliderSteps = 12;
  in.ComplexitySliderSteps = 30;
  in.UsedEdgeMetric = emCaseFreq;
  in.MetricColor = 0xFF1F77B4;
  return in;
}

// The "settings" object, read back by the strict parser.
rapidjson::Document Settings(const TGraphSettingsJsonInput& in) {
  TJSONObject graph;
  WriteGraphSettings(in, graph);
  rapidjson::Document document;
  ParseJson(document, graph.GetJSON(), JsonExpectObject, true);
  rapidjson::Document settings;
  // A rapidjson value lives in the allocator of its document, and the parsed document ends with
  // this function. The deep copy into the allocator of settings is what keeps the returned object
  // valid.
  settings.CopyFrom(document["settings"], settings.GetAllocator());
  return settings;
}

// rapidjson keeps members in the order they were parsed, so this list is the order in which the
// writer emitted them.
std::vector<std::string> Keys(const rapidjson::Value& object) {
  std::vector<std::string> keys;
  for (const auto& member : object.GetObject()) keys.emplace_back(member.name.GetString());
  return keys;
}

TEST(GraphSettingsJson, MembersInTheirOrder) {
  const rapidjson::Document s = Settings(DefaultInput());
  // The list is exact, so a new, dropped or moved member fails here. Members that depend on a
  // choice, such as nochange, noTT, sizeName or the compare ramps, are absent from it.
  EXPECT_THAT(Keys(s),
              ElementsAre("ShowEdgeLabels", "ShowStartEndNodes", "WidthMetricType", "NodeBarMetricType", "ShowNodeBar",
                          "ShowStartEndInformation", "TimeInWorkingdays", "WorkingDayLength", "EdgeSliderSteps",
                          "HasEllipseAction", "HasNodeAction", "ShowAnimationButton", "ShowLegend", "NodeHintType",
                          "EdgeHintType", "ShowMetricsButton", "PercentageRangeDisplay", "FreqMinDisplay",
                          "AlwaysShowComplete", "GraphColorMode", "ShowAB", "HasValidSizeAttr", "UseTXLayoutEngine",
                          "sliderType", "MetricColorMap", "AnimationsStartAtSameTime", "AnimationDuration",
                          "complexitySliderAuto", "EdgeMetricType", "showComplexitySlider", "complexitySliderSteps",
                          "complexitySliderPercentage", "legendLabels"));
  EXPECT_TRUE(s["ShowEdgeLabels"].GetBool());
  EXPECT_TRUE(s["ShowStartEndInformation"].GetBool());
  EXPECT_EQ(s["EdgeSliderSteps"].GetInt(), 12);
  EXPECT_EQ(s["complexitySliderSteps"].GetInt(), 30);
  EXPECT_EQ(s["complexitySliderPercentage"].GetInt(), 100);
  EXPECT_EQ(std::string(s["PercentageRangeDisplay"][1].GetString()), "100%");
  EXPECT_EQ(s["MetricColorMap"].GetArray().Size(), 5u);
  // Without legend labels in the input the member is still written, as an empty object.
  EXPECT_TRUE(s["legendLabels"].GetObject().ObjectEmpty());
}

// The browser converts working time with this length; the miner counts it with the same calendar.
TEST(GraphSettingsJson, WorkingDayLengthIsTheMinersCalendar) {
  const rapidjson::Document s = Settings(DefaultInput());
  EXPECT_NEAR(s["WorkingDayLength"].GetDouble(), 1.0 / 3, 1e-14);
  const TGraphMetricSettings metrics;
  // Compared exactly: the miner's default workday and the calendar must not differ even by a
  // rounding, while the JSON value below has gone through text and gets a tolerance.
  EXPECT_EQ(metrics.WorkdayEnd - metrics.WorkdayStart, ApplicationWorkingDayCalendar.DayLength());
  EXPECT_NEAR(s["WorkingDayLength"].GetDouble(), ApplicationWorkingDayCalendar.DayLength(), 1e-15);
  EXPECT_EQ(ApplicationWorkingDayCalendar.HoursPerDay(), 8);
  // Monday 2024-01-01 09:00 to 13:00 is half a working day.
  const double monday = 45292;
  // Working time is counted in working days, not calendar days: 4 hours are 4/8 = 0.5 here,
  // although the two arguments differ by only 4/24.
  EXPECT_NEAR(ApplicationWorkingDayCalendar.WorkingTimeBetween(monday + 9.0 / 24, monday + 13.0 / 24), 0.5, 1e-9);
}

TEST(GraphSettingsJson, ChoicesOfTheRun) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*change)(TGraphSettingsJsonInput&);
    const char* member;
    std::string value;
  };
  // Brings a JSON value to comparable text. The type counts too: a percentage written as 37.0 is
  // no Int for rapidjson and would come out as "other", so the rows expecting "37" also demand an
  // integer.
  const auto text = [](const rapidjson::Value* v) -> std::string {
    if (!v) return "(absent)";
    if (v->IsBool()) return v->GetBool() ? "true" : "false";
    if (v->IsInt()) return std::to_string(v->GetInt());
    if (v->IsString()) return v->GetString();
    if (v->IsArray()) return "array of " + std::to_string(v->GetArray().Size());
    return "other";
  };
  const Case cases[] = {
      {"no change", [](TGraphSettingsJsonInput& in) { in.Differences = 0; }, "nochange", "true"},
      {"a change", [](TGraphSettingsJsonInput&) {}, "nochange", "(absent)"},
      {"automatic width metric", [](TGraphSettingsJsonInput& in) { in.WidthMetricType = emAuto; }, "WidthMetricType",
       std::to_string(emCaseFreq)},
      {"labels of the most important", [](TGraphSettingsJsonInput& in) { in.ShowEdgeLabels = 1; }, "ShowEdgeLabels",
       "true"},
      {"no labels", [](TGraphSettingsJsonInput& in) { in.ShowEdgeLabels = 2; }, "ShowEdgeLabels", "false"},
      {"start and end as nodes", [](TGraphSettingsJsonInput& in) { in.ShowStartEnd = pgseNodes; }, "ShowStartEndNodes",
       "true"},
      {"circular", [](TGraphSettingsJsonInput& in) { in.GraphLayout = pglCircular; }, "noTT", "true"},
      {"circular without the layered engine", [](TGraphSettingsJsonInput& in) { in.GraphLayout = pglCircular; },
       "UseTXLayoutEngine", "false"},
      {"layered", [](TGraphSettingsJsonInput&) {}, "noTT", "(absent)"},
      {"hidden edge slider",
       [](TGraphSettingsJsonInput& in) {
         // The slider is not shown, so the 30 left in its state is ignored and 100 is written.
         in.SliderType = pgstEdgeActivity;
         in.EdgeFreqPercentage = 30;
       },
       "EdgeFreqPercentage", "100"},
      {"edge slider state",
       [](TGraphSettingsJsonInput& in) {
         in.SliderType = pgstEdgeActivity;
         in.ShowEdgePercentageSlider = true;
         in.EdgeFreqPercentage = 30;
       },
       "EdgeFreqPercentage", "30"},
      {"activity slider default",
       [](TGraphSettingsJsonInput& in) {
         // The state holds no activity percentage, so the default of 70 takes its place.
         in.SliderType = pgstEdgeActivity;
         in.ShowActivityPercentageSlider = true;
         in.DefaultActivitySliderPercentage = 70;
       },
       "ActivityFreqPercentage", "70"},
      {"automatic complexity cut to an integer",
       [](TGraphSettingsJsonInput& in) {
         // With the automatic on, its 37.9 wins over the 80 of the slider state and loses its
         // fraction; rounding would give 38.
         in.ShowComplexitySlider = true;
         in.ComplexitySliderAuto = true;
         in.AutoComplexityPercentage = 37.9;
         in.ComplexitySliderPercentage = 80;
       },
       "complexitySliderPercentage", "37"},
      {"complexity default",
       [](TGraphSettingsJsonInput& in) {
         in.ShowComplexitySlider = true;
         in.DefaultComplexitySliderPercentage = 65;
       },
       "complexitySliderPercentage", "65"},
      {"complexity state",
       [](TGraphSettingsJsonInput& in) {
         in.ShowComplexitySlider = true;
         in.ComplexitySliderPercentage = 42.5;
       },
       "complexitySliderPercentage", "42"},
      {"compare ramps", [](TGraphSettingsJsonInput& in) { in.IsCompare = true; }, "ProcessBColorMap", "array of 5"},
      {"reference ramps", [](TGraphSettingsJsonInput& in) { in.IsCompareRef = true; }, "AdditionalColorMap",
       "array of 5"},
      {"compare before reference",
       [](TGraphSettingsJsonInput& in) {
         // With both flags set the plain compare wins, so the ramps of the reference compare are
         // left out.
         in.IsCompare = true;
         in.IsCompareRef = true;
       },
       "CompliantColorMap", "(absent)"},
      {"grey ramp in custom mode", [](TGraphSettingsJsonInput& in) { in.GraphColorMode = pgcmCustom; },
       "GrayScaleColorMap", "array of 5"},
      {"no grey ramp by default", [](TGraphSettingsJsonInput&) {}, "GrayScaleColorMap", "(absent)"},
      {"no compare ramp by default", [](TGraphSettingsJsonInput&) {}, "ProcessAColorMap", "(absent)"},
      {"no size name without size", [](TGraphSettingsJsonInput& in) { in.SizeName = "Amount"; }, "sizeName",
       "(absent)"},
  };
  for (const Case& c : cases) {
    // A fresh input for each row keeps one change from reaching the next.
    TGraphSettingsJsonInput in = DefaultInput();
    c.change(in);
    const rapidjson::Document s = Settings(in);
    // FindMember rather than the index operator, which asserts in rapidjson when a member is
    // missing; several rows expect exactly that.
    const auto it = s.FindMember(c.member);
    EXPECT_EQ(text(it == s.MemberEnd() ? nullptr : &it->value), c.value) << c.name;
  }
}

TEST(GraphSettingsJson, SizeNameAndLegend) {
  TGraphSettingsJsonInput in = DefaultInput();
  in.HasValidSizeAttr = true;
  // The size attribute was removed after the mining: no size, and no failed request.
  const rapidjson::Document removed = Settings(in);
  EXPECT_FALSE(removed["HasValidSizeAttr"].GetBool());
  EXPECT_FALSE(removed.HasMember("sizeName"));
  // Flag and name are needed together: the flag alone was written as false above, and the table of
  // choices has a name without the flag, which writes no sizeName.
  in.SizeName = "Amount";
  in.GraphColorMode = pgcmCompare;
  TLegendLabelExpressions labels;
  labels.ProcessA = "x";
  // The callback answers A to any expression, so the label in the JSON has to be the evaluated
  // text and not the x.
  in.LegendLabels = LegendLabelsJSON(pgcmCompare, labels, [](const std::string&) { return "A"; }).GetJSON();
  const rapidjson::Document s = Settings(in);
  EXPECT_TRUE(s["HasValidSizeAttr"].GetBool());
  // The name goes out as a typed object with a key, not as plain text.
  EXPECT_EQ(std::string(s["sizeName"]["$type"].GetString()), "ApplicationString");
  EXPECT_EQ(std::string(s["sizeName"]["key"].GetString()), "Amount");
  EXPECT_EQ(std::string(s["legendLabels"]["labelProcessA"].GetString()), "A");
  // legendLabels stays last although sizeName has joined the object.
  EXPECT_EQ(Keys(s).back(), "legendLabels");
}

}  // namespace
}  // namespace DudizezAzevoz
