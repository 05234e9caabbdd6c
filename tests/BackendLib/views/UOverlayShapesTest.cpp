/*
 * Checks rectangle and hint overlays through saving and loading, conversion of older documents,
 * redraw differences, copying and decoration. One helper flattens an overlay into a map from field
 * name to text and another moves its fields off their defaults, so a test can save, load or copy
 * an overlay and then compare two maps. Most tests loop over a table of rows and put the row's
 * name in the trace, so a failure points at its row. The fixture supplies a level without a view,
 * on which the overlays are built.
 */
#include "views/UOverlayShapes.h"

#include "UStreams.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/views/OverlayTesting.h"
#include "lu/exception.h"
#include "model/UFontSettings.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "views/UViewLevel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace DudizezAzevoz;
using lu_test::CurrentLoadSave;

using lu_test::ColorText;
using lu_test::FontText;
using lu_test::Flag;
using lu_test::SaveBinary;
using lu_test::LoadBinary;
using lu_test::SaveDocument;
using lu_test::Element;
using lu_test::LoadAt;
using lu_test::BitsText;

namespace {

using TFields = std::map<std::string, std::string>;

// Every field the stored forms carry, by name, so that a failing comparison names the field.
TFields Describe(const TOverlayRectangle& r) {
  // Enumerations are written as their integer code and expressions as their source text, so
  // expected values elsewhere are plain strings: a Visibility of "4" is vbNone. Tests that compare
  // whole maps see only what is listed here, so a new stored field needs an entry here and a value
  // in SetAllAway, or its loss would go unnoticed.
  return {{"Visibility", std::to_string(r.Visibility.ToInt())},
          {"DisplayBorder", Flag(r.DisplayBorder)},
          {"RectangleColor", ColorText(r.RectangleColor)},
          {"RectangleWidth", std::to_string(r.RectangleWidth)},
          {"FillRectangle", Flag(r.FillRectangle)},
          {"FillRectColor", ColorText(r.FillRectColor)},
          {"DisplayShadow", Flag(r.DisplayShadow)},
          {"ShadowColor", ColorText(r.ShadowColor)},
          {"ShadowWidth", std::to_string(r.ShadowWidth)},
          {"ShadowHeight", std::to_string(r.ShadowHeight)},
          {"DisplayGradient", Flag(r.DisplayGradient)},
          {"GradientScope", std::to_string(r.GradientScope.ToInt())},
          {"GradientTransparency", std::to_string(r.GradientTransparency)},
          {"GradientStyle", std::to_string(r.GradientStyle.ToInt())},
          {"DisplayGlow", Flag(r.DisplayGlow)},
          {"GlowSize", std::to_string(r.GlowSize)},
          {"GlowColor", ColorText(r.GlowColor)},
          {"PositionLeft", std::to_string(r.PositionLeft.ToInt())},
          {"PositionRight", std::to_string(r.PositionRight.ToInt())},
          {"PositionTop", std::to_string(r.PositionTop.ToInt())},
          {"PositionBottom", std::to_string(r.PositionBottom.ToInt())},
          {"NodeExpressionLeft", r.NodeExpressionLeft.Text()},
          {"NodeExpressionTop", r.NodeExpressionTop.Text()},
          {"NodeExpressionRight", r.NodeExpressionRight.Text()},
          {"NodeExpressionBottom", r.NodeExpressionBottom.Text()},
          {"LineLeft", Flag(r.LineLeft)},
          {"LineRight", Flag(r.LineRight)},
          {"LineTop", Flag(r.LineTop)},
          {"LineBottom", Flag(r.LineBottom)}};
}

TFields Describe(const TOverlayHint& h) {
  // The whole font is folded into one entry, so a difference in its name, size or colour is
  // reported under Font.
  return {{"Visibility", std::to_string(h.Visibility.ToInt())},
          {"UseCustomStyle", Flag(h.UseCustomStyle)},
          {"HintDelay", std::to_string(h.HintDelay)},
          {"BackgroundColor", ColorText(h.BackgroundColor)},
          {"Font", FontText(h.Font)},
          {"Expression", h.Expression.Text()},
          {"IncludeMargins", Flag(h.IncludeMargins)}};
}

// Every field away from its constructed value (and the document defaults), with colours of the catalogue.
void SetAllAway(TOverlayRectangle& r) {
  // These values must differ from the defaults: if a form dropped a field, the loaded overlay
  // would show the default, and only a different saved value makes that visible in the comparison.
  r.Visibility = vbSelect;
  r.DisplayBorder = false;
  // The only catalogue colour of the rectangle: cmNormal with a UID. It is the one whose value XML
  // does not keep, which the round-trip test allows for.
  r.RectangleColor = {TUID(1, 1), "", 0x11223344u, cmNormal};
  r.RectangleWidth = 3;
  r.FillRectangle = true;
  r.FillRectColor = {TUID(), "", 0x55667788u, cmCustom};
  r.DisplayShadow = true;
  r.ShadowColor = {TUID(), "", 0x99AABBCCu, cmCustom};
  // Width and height differ from one another, so a load that swapped them would fail.
  r.ShadowWidth = 7;
  r.ShadowHeight = 8;
  r.DisplayGradient = true;
  r.GradientScope = gsBitmap;
  r.GradientTransparency = 12;
  r.GradientStyle = gsVertical;
  r.DisplayGlow = true;
  r.GlowSize = 22;
  // With this the colours cover three kinds, cmNormal, cmCustom and cmLegacyOldApplication, in one
  // round trip.
  r.GlowColor = {TUID(), "", 0x01020304u, cmLegacyOldApplication};
  r.PositionLeft = rpxCenter;
  r.PositionRight = rpxRightDynamic;
  r.PositionTop = rpyTopOfInner;
  r.PositionBottom = rpyBottomDynamic;
  // Four different texts, so that an expression stored for one side and read back for another is
  // caught.
  r.NodeExpressionLeft.SetText("parent");
  r.NodeExpressionTop.SetText("parent(parent)");
  r.NodeExpressionRight.SetText("root");
  r.NodeExpressionBottom.SetText("self");
  r.LineLeft = false;
  r.LineRight = false;
  r.LineTop = false;
  r.LineBottom = false;
}

void SetAllAway(TOverlayHint& h) {
  h.Visibility = vbMouse;
  h.UseCustomStyle = true;
  h.HintDelay = 250;
  // As with the rectangle's border colour, this is a catalogue reference, so XML brings back its
  // UID but not 0x10203040.
  h.BackgroundColor = {TUID(2, 2), "", 0x10203040u, cmNormal};
  h.Font.SetName("Roboto Condensed");
  h.Font.SetSize(17);
  h.Font.SetStyle(fsItalic);
  h.Font.SetColor({TUID(), "", 0xFF112233u, cmCustom});
  h.Expression.SetText("'<b>' + categoryname + '</b>'");
  h.IncludeMargins = true;
}

// Bases are constructed before members, so what SeededUIDs sets up is in place before Level is
// made and before a test creates its overlays.
class OverlayShapes : public lu_test::SeededUIDs, public testing::Test {
 protected:
  // As a fixture member it outlives the overlays, which are locals of the test bodies and are
  // built with its address.
  TViewLevel Level{nullptr};
};

}  // namespace

// An overlay gets starting values in two ways: from its constructor, and from loading an element
// that has no children. Each row lists the fields where the two disagree, and the remaining fields
// must be equal. For example, a constructed rectangle has the border colour FF808080, while the
// empty element gives FFFFFFFF.
TEST_F(OverlayShapes, ConstructedValuesDifferFromThoseOfAnEmptyElementWhereTheFormsSaySo) {
  const struct {
    const char* kind;
    // Functions rather than finished maps, so the overlays are built and loaded inside the loop,
    // where the row's trace is active.
    std::function<TFields()> constructed;
    std::function<TFields()> loaded;
    TFields differences;  // field -> value loaded from an empty element; every other field is equal
  } rows[] = {
      {"rectangle",
       [this] { return Describe(TOverlayRectangle(&Level)); },
       [this] {
         // The rectangle is constructed first and then loaded, so a field that the load left alone
         // would still show its constructed value.
         TOverlayRectangle r(&Level);
         r.tofromXML(CurrentLoadSave(lseLoadXML), MakeBXMLNode("Overlay"));
         return Describe(r);
       },
       {{"Visibility", "4"},
        {"RectangleColor", "FFFFFFFF 1 " + TUID().ToString()},
        {"NodeExpressionLeft", ""},
        {"NodeExpressionTop", ""},
        {"NodeExpressionRight", ""},
        {"NodeExpressionBottom", ""}}},
      {"hint",
       [this] { return Describe(TOverlayHint(&Level)); },
       [this] {
         TOverlayHint h(&Level);
         h.tofromXML(CurrentLoadSave(lseLoadXML), MakeBXMLNode("Overlay"));
         return Describe(h);
       },
       {{"Visibility", "4"},
        {"BackgroundColor", "FFFFFFFF 1 " + TUID().ToString()},
        {"Font", "Roboto 12 0 FFFFFFFF 1 " + TUID().ToString()}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    const TFields constructed = row.constructed();
    // The expectation starts as a copy of the constructed map and only the listed fields are
    // replaced, so an unlisted difference fails the final comparison.
    TFields expected = constructed;
    for (const auto& [field, value] : row.differences) {
      // Catches a misspelt field name in the table; without it, at() on the next line would throw
      // instead of naming the field.
      ASSERT_TRUE(expected.count(field)) << field;
      // Keeps the table honest: if a constructor default is changed to match the loaded one, the
      // entry has to be removed from the row.
      EXPECT_NE(constructed.at(field), value) << field << " is listed as differing";
      expected[field] = value;
    }
    EXPECT_EQ(row.loaded(), expected);
  }
  // The loop only compares the two sources with one another, so these two lines pin constructed
  // values to fixed texts.
  EXPECT_EQ(Describe(TOverlayRectangle(&Level)).at("RectangleColor"), "FF808080 1 " + TUID().ToString());
  EXPECT_EQ(Describe(TOverlayHint(&Level)).at("Font"), "Roboto Regular 11 0 DEFFFFFF 1 " + TUID().ToString());
}

// Saves an overlay whose fields are off their defaults, loads the result into a newly constructed
// one and compares the two maps, once for each of the three stored forms.
TEST_F(OverlayShapes, DocumentAndBinaryFormsRoundTripEveryField) {
  const struct {
    const char* name;
    TLoadSaveEnum save;
    TLoadSaveEnum load;
  } forms[] = {
      {"XML", lseSaveXML, lseLoadXML}, {"JSON", lseSaveJson, lseLoadJson}, {"binary", lseSaveBinary, lseLoadBinary}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    // Takes the base type, so one helper serves rectangles and hints. The caller picks the
    // concrete type of both arguments, and the two must be of the same kind, because the stored
    // fields are read into whatever is passed.
    const auto roundTrip = [&](TOverlay& saved, TOverlay& loaded) {
      // The binary form goes through a byte stream and has no node, so it returns before the
      // document path below.
      if (form.save == lseSaveBinary) {
        LoadBinary(loaded, SaveBinary(saved));
        return;
      }
      TBXMLNodePtr node = SaveDocument(saved, form.save);
      loaded.tofromXML(CurrentLoadSave(form.load), node);
    };
    TOverlayRectangle rectangle(&Level);
    SetAllAway(rectangle);
    TOverlayRectangle rectangleLoaded(&Level);
    roundTrip(rectangle, rectangleLoaded);
    // In XML the border colour 0x11223344 comes back as FFFFFFFF with its kind 0 and UID intact,
    // while the custom and legacy colours return unchanged. JSON and binary need no adjustment.
    TFields expected = Describe(rectangle);
    // Documents keep a catalogue colour by reference only; its own value is not written outside JSON.
    if (form.save == lseSaveXML) expected["RectangleColor"] = "FFFFFFFF 0 " + TUID(1, 1).ToString();
    EXPECT_EQ(Describe(rectangleLoaded), expected);

    TOverlayHint hint(&Level);
    SetAllAway(hint);
    TOverlayHint hintLoaded(&Level);
    roundTrip(hint, hintLoaded);
    expected = Describe(hint);
    if (form.save == lseSaveXML) expected["BackgroundColor"] = "FFFFFFFF 0 " + TUID(2, 2).ToString();
    EXPECT_EQ(Describe(hintLoaded), expected);
  }
}

// Each row loads an element as if it came from a document of the given major version. Most
// conversions are tested on both sides of their boundary: the constant minus one must convert, and
// the constant itself must not. Old codes 2 and 6 both become 3, so the position conversion cannot
// be reversed.
TEST_F(OverlayShapes, OldDocumentsAreConverted) {
  using TCheck = std::function<void(const TFields&)>;
  const auto positions = [](std::string left, std::string right, std::string top, std::string bottom) {
    // Captures by copy because the four strings are parameters of the outer lambda and are gone by
    // the time the check runs.
    return [=](const TFields& f) {
      EXPECT_EQ(
          f.at("PositionLeft") + " " + f.at("PositionRight") + " " + f.at("PositionTop") + " " + f.at("PositionBottom"),
          left + " " + right + " " + top + " " + bottom);
    };
  };
  // The codes are joined in the order left, right, top, bottom, which the check that uses this
  // string has to follow.
  const std::string inner = std::to_string(rpxLeftOfInner) + " " + std::to_string(rpxRightOfInner) + " " +
                            std::to_string(rpyTopOfInner) + " " + std::to_string(rpyBottomOfInner);
  const struct {
    const char* name;
    int32_t major;
    std::vector<std::pair<std::string, std::string>> keys;
    TCheck check;
  } rows[] = {
      {"IncludeMargins False at 79 gives the inner sides of the node itself",
       MajorRectangleSidePositions - 1,
       {{"IncludeMargins", "False"}, {"PositionLeft", "3"}},
       [&](const TFields& f) {
         EXPECT_EQ(f.at("PositionLeft") + " " + f.at("PositionRight") + " " + f.at("PositionTop") + " " +
                       f.at("PositionBottom"),
                   inner);
         // Joining the four texts checks them in one comparison: the expression of every side has
         // to be "self".
         EXPECT_EQ(f.at("NodeExpressionLeft") + f.at("NodeExpressionTop") + f.at("NodeExpressionRight") +
                       f.at("NodeExpressionBottom"),
                   "selfselfselfself");
       }},
      {"no IncludeMargins at 79 gives the outer sides",
       MajorRectangleSidePositions - 1,
       {},
       positions(std::to_string(rpxLeft), std::to_string(rpxRight), std::to_string(rpyTop), std::to_string(rpyBottom))},
      {"at 80 the positions are read",
       MajorRectangleSidePositions,
       {{"IncludeMargins", "False"},
        {"PositionLeft", "2"},
        {"PositionRight", "1"},
        {"PositionTop", "2"},
        {"PositionBottom", "4"}},
       // Still the old codes: 1 becomes 2, 2 becomes 3, 4 becomes 6.
       positions("3", "2", "3", "6")},
      {"old code 4 of PositionRight at 100 is rpxRight",
       100,
       {{"PositionRight", "4"}},
       [](const TFields& f) { EXPECT_EQ(f.at("PositionRight"), std::to_string(rpxRight)); }},
      {"old code 5 of PositionTop at 100 is rpyCenter",
       100,
       {{"PositionTop", "5"}},
       [](const TFields& f) { EXPECT_EQ(f.at("PositionTop"), std::to_string(rpyCenter)); }},
      {"old codes 0, 3 and 6 at 110",
       MajorRectanglePositionCodes - 1,
       {{"PositionLeft", "0"}, {"PositionRight", "6"}, {"PositionTop", "3"}, {"PositionBottom", "6"}},
       positions("0", "3", "4", "3")},
      {"at 111 the stored codes stay",
       MajorRectanglePositionCodes,
       {{"PositionRight", "4"}, {"PositionTop", "5"}},
       positions("0", "4", "5", "6")},
      {"no ShadowTransparency at 63 gives alpha 215",
       MajorAlphaInColors - 1,
       {},
       [](const TFields& f) { EXPECT_EQ(f.at("ShadowColor").substr(0, 2), "D7"); }},
      {"transparencies at 63 are inverted into alphas",
       MajorAlphaInColors - 1,
       {{"Transparency", "255"}, {"FillRectTransparency", "0"}, {"GlowTransparency", "55"}},
       [](const TFields& f) {
         // The colour text begins with the alpha in hex, and the alpha is 255 minus the
         // transparency: 255 gives 00, 0 gives FF, and 55 gives 200, which is C8. By the same rule
         // the default alpha 215 (D7) of the row above corresponds to a transparency of 40.
         EXPECT_EQ(f.at("RectangleColor").substr(0, 2), "00");
         EXPECT_EQ(f.at("FillRectColor").substr(0, 2), "FF");
         EXPECT_EQ(f.at("GlowColor").substr(0, 2), "C8");
       }},
      {"at 64 ShadowColor stays as stored",
       MajorAlphaInColors,
       {{"ShadowTransparency", "200"}},
       [](const TFields& f) { EXPECT_EQ(f.at("ShadowColor").substr(0, 8), "FF000000"); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A new rectangle for each row, so positions that the row does not store come from the load
    // defaults: at 111, with only right and top given, left is 0 and bottom is 6.
    TOverlayRectangle r(&Level);
    LoadAt(r, Element(row.keys), row.major);
    row.check(Describe(r));
  }
}

// The conversion covers the old codes 0 to 6, and -1 and 7 are the nearest values outside it. One
// horizontal and one vertical side are tried, since the two have separate enumerations. The
// message carries no number, unlike the one from a binary load.
TEST_F(OverlayShapes, OldPositionCodesOutsideTheTableAreRefused) {
  for (const char* code : {"-1", "7"}) {
    for (const char* key : {"PositionLeft", "PositionBottom"}) {
      SCOPED_TRACE(std::string(key) + " " + code);
      // Made anew for each attempt, so a load that stopped part way cannot affect the next one.
      TOverlayRectangle r(&Level);
      EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] {
                  // Version 100 lies below MajorRectanglePositionCodes, so the codes are converted
                  // rather than taken as stored.
                  LoadAt(r, Element({{key, code}}), 100);
                }),
                "Invalid enum value.");
    }
  }
}

// Up to version 131 a stored visibility of 0 in a hint becomes vbMouse; from 132 on it stays
// vbAlways. The third row shows that the conversion touches only that value: an old hint with 2
// keeps vbSelect.
TEST_F(OverlayShapes, OldHintsThatWereAlwaysVisibleShowOnMouseOver) {
  const struct {
    const char* name;
    int32_t major;
    const char* visibility;
    TVisibilityDef expected;
  } rows[] = {
      {"always at 131", MajorHintAlwaysVisible - 1, "0", vbMouse},
      {"always at 132", MajorHintAlwaysVisible, "0", vbAlways},
      {"on selection at 131", MajorHintAlwaysVisible - 1, "2", vbSelect},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TOverlayHint h(&Level);
    LoadAt(h, Element({{"Visibility", row.visibility}}), row.major);
    EXPECT_EQ(h.Visibility, row.expected);
  }
}

// Damage is made in two ways: by saving an overlay that holds an enumeration value outside its
// range, which works because saving does not check, or by cutting bytes off the end of a good
// stream. In both cases the load has to throw with the exact message.
TEST_F(OverlayShapes, BinaryLoadRefusesDamagedStreams) {
  using TEdit = std::function<void(TOverlay&)>;
  // Wraps an edit of a concrete overlay type so that rows for both kinds fit one table. The
  // static_cast is unchecked, so the isHint flag of a row must agree with the wrapper it uses; a
  // mismatch would be undefined behaviour.
  const auto rectangle = [](std::function<void(TOverlayRectangle&)> edit) {
    return [edit](TOverlay& o) { edit(static_cast<TOverlayRectangle&>(o)); };
  };
  const auto hint = [](std::function<void(TOverlayHint&)> edit) {
    return [edit](TOverlay& o) { edit(static_cast<TOverlayHint&>(o)); };
  };
  const struct {
    const char* name;
    bool isHint;
    TEdit edit;
    std::size_t cut;  // bytes taken off the end
    const char* message;
  } rows[] = {
      {"gradient scope 2", false, rectangle([](auto& r) { r.GradientScope = static_cast<TGradientScopeDef>(2); }), 0,
       "Invalid enum value: 2"},
      {"gradient style 3", false, rectangle([](auto& r) { r.GradientStyle = static_cast<TGradientStyleDef>(3); }), 0,
       "Invalid enum value: 3"},
      {"left position 7", false, rectangle([](auto& r) { r.PositionLeft = static_cast<TRectanglePositionXDef>(7); }), 0,
       "Invalid enum value: 7"},
      {"bottom position -1", false,
       rectangle([](auto& r) { r.PositionBottom = static_cast<TRectanglePositionYDef>(-1); }), 0,
       "Invalid enum value: -1"},
      {"glow colour type 3", false, rectangle([](auto& r) { r.GlowColor.Type = static_cast<TLUColorTypeDef>(3); }), 0,
       "Invalid enum value: 3"},
      {"rectangle visibility 5", false, rectangle([](auto& r) { r.Visibility = static_cast<TVisibilityDef>(5); }), 0,
       "Invalid enum value: 5"},
      {"rectangle without its last side switch", false, rectangle([](auto&) {}), 1, "Stream Read Error"},
      {"hint background colour type 3", true,
       hint([](auto& h) { h.BackgroundColor.Type = static_cast<TLUColorTypeDef>(3); }), 0, "Invalid enum value: 3"},
      {"hint without IncludeMargins", true, hint([](auto&) {}), 1, "Stream Read Error"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<TOverlay> saved;
    if (row.isHint)
      saved = std::make_unique<TOverlayHint>(&Level);
    else
      saved = std::make_unique<TOverlayRectangle>(&Level);
    // The edit has to come before the save inside ErrorOfLoadingCutStream, since the bad value
    // reaches the stream only that way.
    row.edit(*saved);
    // With a cut of 0 the stream is complete and the bad value itself must be refused. With a cut
    // of 1 the values are valid but the last byte is missing, and the load must fail rather than
    // leave the final switch at its default.
    EXPECT_EQ(lu_test::ErrorOfLoadingCutStream(*saved, row.cut), row.message);
  }
}

// Edits one of two otherwise equal overlays and compares the reported set of bits as text. Too few
// bits would leave an old picture on screen, and too many would redraw without need, so the set
// has to match exactly. Changes add up: a new width and a shadow together give both bits.
TEST_F(OverlayShapes, DifferencesNameExactlyWhatMustBeRedrawn) {
  using TEdit = std::function<void(TOverlayRectangle&)>;
  const struct {
    const char* name;
    TEdit edit;
    const char* bits;
  } rectangleRows[] = {
      {"nothing", [](auto&) {}, ""},
      {"only the name", [](auto& r) { r.Name = "other"; }, ""},
      {"only the colour's name", [](auto& r) { r.RectangleColor.Name = "other"; }, ""},
      {"visibility", [](auto& r) { r.Visibility = vbMouse; }, "diRenderAlways"},
      {"border colour kind", [](auto& r) { r.RectangleColor.Type = cmNormal; }, "diRenderAlways"},
      {"border width", [](auto& r) { r.RectangleWidth = 2; }, "diRenderAlways"},
      {"fill switch", [](auto& r) { r.FillRectangle = true; }, "diRenderAlways"},
      {"left position", [](auto& r) { r.PositionLeft = rpxCenter; }, "diRenderAlways"},
      {"bottom node expression", [](auto& r) { r.NodeExpressionBottom.SetText("parent"); }, "diRenderAlways"},
      {"LineTop", [](auto& r) { r.LineTop = false; }, "diRenderBackGround"},
      {"LineBottom", [](auto& r) { r.LineBottom = false; }, "diRenderBackGround diRenderAlways"},
      {"shadow colour", [](auto& r) { r.ShadowColor.Color = 0x80000000; }, "diRenderBackGround"},
      {"gradient style", [](auto& r) { r.GradientStyle = gsHorizontal; }, "diRenderBackGround"},
      {"border switch", [](auto& r) { r.DisplayBorder = false; }, "diRenderBackGround"},
      {"fill colour UID", [](auto& r) { r.FillRectColor.UID = TUID(5, 5); }, "diRenderBackGround"},
      {"glow size", [](auto& r) { r.GlowSize = 11; }, "diRenderBackGround"},
      {"width and shadow", [](auto& r) { r.RectangleWidth = 2, r.DisplayShadow = true; },
       "diRenderBackGround diRenderAlways"},
  };
  for (const auto& row : rectangleRows) {
    SCOPED_TRACE(row.name);
    // Two newly made rectangles count as equal, as the "nothing" row shows, so the reported bits
    // come from the edit alone.
    TOverlayRectangle a(&Level);
    TOverlayRectangle b(&Level);
    row.edit(b);
    EXPECT_EQ(BitsText(a.GetDifferences(b)), row.bits);
    // Asked the other way round, the answer must be the same: it depends on what differs, not on
    // which rectangle is the newer one.
    EXPECT_EQ(BitsText(b.GetDifferences(a)), row.bits);
  }

  // Edits of a hint's content that count as a difference report diRenderMouse, while a change of
  // its visibility reports diRenderAlways.
  const struct {
    const char* name;
    std::function<void(TOverlayHint&)> edit;
    const char* bits;
  } hintRows[] = {
      {"delay", [](auto& h) { h.HintDelay = 100; }, "diRenderMouse"},
      {"expression", [](auto& h) { h.Expression.SetText("value"); }, "diRenderMouse"},
      {"margins", [](auto& h) { h.IncludeMargins = true; }, "diRenderMouse"},
      {"custom style", [](auto& h) { h.UseCustomStyle = true; }, "diRenderMouse"},
      {"background colour", [](auto& h) { h.BackgroundColor.Color = 0; }, "diRenderMouse"},
      {"font name", [](auto& h) { h.Font.SetName("Roboto"); }, "diRenderMouse"},
      {"font size", [](auto& h) { h.Font.SetSize(12); }, "diRenderMouse"},
      {"font colour",
       [](auto& h) {
         h.Font.SetColor({TUID(), "", 0xFF000000u, cmCustom});
       },
       "diRenderMouse"},
      {"font style only", [](auto& h) { h.Font.SetStyle(fsBold); }, ""},
      {"visibility", [](auto& h) { h.Visibility = vbMouse; }, "diRenderAlways"},
  };
  for (const auto& row : hintRows) {
    SCOPED_TRACE(row.name);
    TOverlayHint a(&Level);
    TOverlayHint b(&Level);
    row.edit(b);
    EXPECT_EQ(BitsText(a.GetDifferences(b)), row.bits);
  }

  // Overlays of different kinds have no common settings to compare field by field, so the answer
  // is diRenderAlways in both directions.
  TOverlayHint hint(&Level);
  TOverlayRectangle rectangle(&Level);
  EXPECT_EQ(BitsText(rectangle.GetDifferences(hint)), "diRenderAlways") << "another kind";
  EXPECT_EQ(BitsText(hint.GetDifferences(rectangle)), "diRenderAlways") << "another kind";
}

TEST_F(OverlayShapes, AssignCopiesEverySettingOfItsKind) {
  TOverlayRectangle rectangle(&Level);
  SetAllAway(rectangle);
  TOverlayRectangle rectangleCopy(&Level);
  rectangleCopy.Assign(rectangle);
  EXPECT_EQ(Describe(rectangleCopy), Describe(rectangle));
  // Assign copies settings, not identity: the copy keeps its own FUID, so both can be told apart
  // afterwards.
  EXPECT_NE(rectangleCopy.FUID, rectangle.FUID);
  EXPECT_EQ(rectangleCopy.RectangleColor.Name, rectangle.RectangleColor.Name);

  TOverlayHint hint(&Level);
  SetAllAway(hint);
  TOverlayHint hintCopy(&Level);
  hintCopy.Assign(hint);
  EXPECT_EQ(Describe(hintCopy), Describe(hint));
}

// Border, fill or glow is enough by itself to make a rectangle decorated, whereas a shadow without
// them is not.
TEST_F(OverlayShapes, ARectangleIsDecoratedByABorderAFillOrAGlow) {
  const struct {
    const char* name;
    bool border, fill, glow, shadow;
    bool decorated;
  } rows[] = {
      {"nothing", false, false, false, false, false}, {"a shadow alone", false, false, false, true, false},
      {"a border", true, false, false, false, true},  {"a fill", false, true, false, false, true},
      {"a glow", false, false, true, false, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TOverlayRectangle r(&Level);
    // All switches are set explicitly because a constructed rectangle already has its border on,
    // which would make the first two rows decorated.
    r.DisplayBorder = row.border;
    r.FillRectangle = row.fill;
    r.DisplayGlow = row.glow;
    r.DisplayShadow = row.shadow;
    EXPECT_EQ(r.IsDecorated(), row.decorated);
  }
}
