/*
 * Checks the two line kinds, TOverlayLine and TOverlayNormLine, through document, JSON and binary
 * storage, through Assign and through GetDifferences. Most tests follow one path: SetAllAway moves
 * the settings off their constructed values, the overlay is saved and loaded into a new object,
 * and Fields turns both objects into maps of text that are compared. The binary tests also work
 * out where single fields lie in the saved bytes, overwrite them and expect the load to be
 * refused. The overlays are built on the fixture's Level, which is made after the UUID seed is
 * set.
 */
#include "views/UOverlayLines.h"

#include "UStreams.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/kiv/KivTesting.h"
#include "fixtures/storage/DocumentFormsTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/views/OverlayTesting.h"
#include "lu/exception.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "ukiv/UKiv.h"
#include "views/UOverlayLabel.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

using lu_test::AssertionReport;
using testing::HasSubstr;

namespace DudizezAzevoz {
using lu_test::SaveBinary;
using lu_test::LoadBinary;

namespace {

// Joins UID, name, value and type, so a single string comparison covers the whole colour. The
// value is printed in decimal. The name takes part here although GetDifferences ignores it, so two
// colours can differ in this text and still report no difference bits.
std::string ColorText(const TLUColor& c) {
  return c.UID.ToString() + ":" + c.Name + ":" + std::to_string(c.Color) + ":" + std::to_string(c.Type.ToInt());
}

// Both halves take part in the comparison, so a form that stores the UID alone gives an equal text
// only if the name was empty before saving.
std::string RefText(const TUIDAndName& r) { return r.UID.ToString() + ":" + r.Name; }

// Every field of a line as name=value lines, so that a failing comparison names the field.
std::map<std::string, std::string> Fields(const TOverlayLine& l) {
  // Enums and booleans are printed as numbers, so true reads "1". Base settings such as Name and
  // Visibility, the FUID and the resolved FColorAttribute are not in the map, so tests that care
  // about them compare them separately.
  return {{"NormExpression", l.NormExpression.Text()},
          {"NormEndExpression", l.NormEndExpression.Text()},
          {"NormDirection", std::to_string(l.NormDirection.ToInt())},
          {"lineToNodesType", std::to_string(l.lineToNodesType.ToInt())},
          {"Transform", std::to_string(l.Transform)},
          {"PositionX", std::to_string(l.PositionX.ToInt())},
          {"PositionY", std::to_string(l.PositionY.ToInt())},
          {"PositionToX", std::to_string(l.PositionToX.ToInt())},
          {"PositionToY", std::to_string(l.PositionToY.ToInt())},
          {"Width", std::to_string(l.Width)},
          {"UseAttributeColorNew", std::to_string(l.UseAttributeColorNew.ToInt())},
          {"LineColor", ColorText(l.LineColor)},
          {"ColorAttributeName", RefText(l.ColorAttributeName)},
          {"LineToParentType", std::to_string(l.LineToParentType.ToInt())},
          {"LineStyle", std::to_string(l.LineStyle.ToInt())},
          {"EmptyLineStyle", std::to_string(l.EmptyLineStyle.ToInt())},
          {"StippleInMarginOnly", std::to_string(l.StippleInMarginOnly)}};
}

// The overload for the norm line, which lets both kinds be compared with the same test code.
std::map<std::string, std::string> Fields(const TOverlayNormLine& l) {
  // The bit array is reduced to its two sizes, for example "0/0" when it is empty. Two arrays with
  // equal sizes but different bits therefore look the same here, and a test that cares about the
  // content has to read single bits.
  return {{"NormBits", std::to_string(l.FNormBits.PositiveSize()) + "/" + std::to_string(l.FNormBits.NegativeSize())},
          {"NormExpression", l.NormExpression.Text()},
          {"NormEndExpression", l.NormEndExpression.Text()},
          {"LineToParentWidth", std::to_string(l.LineToParentWidth)},
          {"BarMargin", std::to_string(l.BarMargin)},
          {"UseAttributeColor", std::to_string(l.UseAttributeColor.ToInt())},
          {"LineColor", ColorText(l.LineColor)},
          {"ColorAttributeName", RefText(l.ColorAttributeName)},
          {"ColorExpression", l.ColorExpression.Text()},
          {"LineToParentType", std::to_string(l.LineToParentType.ToInt())},
          {"StackLines", std::to_string(l.StackLines)},
          {"FillStack", std::to_string(l.FillStack)},
          {"OutlineArea", std::to_string(l.OutlineArea)},
          {"LevelsUp", std::to_string(l.LevelsUp)},
          {"EmptyLineStyle", std::to_string(l.EmptyLineStyle.ToInt())},
          {"NormStateA", std::to_string(l.FNormStateA)},
          {"NormFlag", std::to_string(l.FNormFlag)},
          {"NormStateB", std::to_string(l.FNormStateB)}};
}

// Every line field away from its constructed value.
void SetAllAway(TOverlayLine& l) {
  // ColorAttributeName keeps its constructed value here; tests that need a reference set it
  // afterwards. The binary layout arithmetic relies on that, because it measures an empty UID in
  // the attribute's place.
  l.NormExpression.SetText("75");
  l.NormEndExpression.SetText("80");
  l.NormDirection = ndirVertical;
  l.lineToNodesType = lnTiles;
  l.Transform = true;
  l.PositionX = lpxRightOfInner;
  l.PositionY = lpyBottomOfInner;
  l.PositionToX = lpxLeft;
  l.PositionToY = lpyTop;
  l.Width = 3;
  l.UseAttributeColorNew = lcExpression;
  // This colour has a UID, a value and a type at once, which the binary form and Assign both keep.
  // The name stays empty because the binary stream has no place for it, and a name would make the
  // Fields comparison fail after a load. The document tests replace this colour.
  l.LineColor = {TUID(7, 1), "", 0x80112233, cmLegacyOldApplication};
  l.LineToParentType = ltRightAngle;
  l.LineStyle = lsNone;
  l.EmptyLineStyle = lsNone;
  l.StippleInMarginOnly = true;
}

// The numbers differ from both the constructed value and the value of an empty element: LevelsUp
// is 3 where those are 1 and 0, LineToParentWidth is 4 where those are 2 and 1. A setting lost on
// the way thus shows up whichever default takes its place.
void SetAllAway(TOverlayNormLine& l) {
  // The array gets its size first, so that bit 3 exists when it is set.
  l.FNormBits.SetSize(9, 2);
  l.FNormBits.SetBit(3, true);
  l.NormExpression.SetText("10");
  l.NormEndExpression.SetText("20");
  l.LineToParentWidth = 4;
  l.BarMargin = 5;
  l.UseAttributeColor = lcExpression;
  l.LineColor = {TUID(7, 2), "", 0x80445566, cmNormal};
  l.ColorExpression.SetText("\"red\"");
  l.LineToParentType = ltCosine2;
  l.StackLines = true;
  l.FillStack = true;
  l.OutlineArea = true;
  l.LevelsUp = 3;
  l.EmptyLineStyle = elsInterpolate;
  l.FNormStateA = 1;
  l.FNormFlag = true;
  l.FNormStateB = 1;
}

// The overlay is taken by non-const reference because tofromXML serves both directions, and the
// mode inside ToFrom decides which one runs. The returned node belongs to no document and can be
// passed straight back to tofromXML for loading.
TBXMLNodePtr SavedNode(TOverlay& overlay, const TLoadSave& ToFrom = lu_test::CurrentLoadSave(lseSaveXML)) {
  const TBXMLNodePtr node = MakeBXMLNode("Overlay");
  overlay.tofromXML(ToFrom, node);
  return node;
}

// A missing child gives "-", which keeps it apart from a child that is present with an empty
// value.
std::string ChildValue(const TBXMLNodePtr& node, const std::string& name) {
  const TBXMLNodePtr child = node->FindChild(name);
  return child ? child->FValue : "-";
}

// The value of an expression-string member, which lives in a child of its own.
std::string ExpressionValue(const TBXMLNodePtr& node, const std::string& name) {
  const TBXMLNodePtr child = node->FindChild(name);
  return child ? child->FValue : "-";
}

// googletest builds a new fixture for each test, so each one starts again from the fixed seed with
// its own level, and no overlay state passes from one test to the next.
class OverlayLinesTest : public testing::Test {
 protected:
  // Seeded before the level is made.
  static bool Seeded() {
    SetUUIDSeed(FixedUUIDSeed());
    return true;
  }

  // Members are initialised in the order of their declaration, so this initialiser sets the seed
  // before Level is constructed. Moving it below Level would build the level first and make its
  // identifiers depend on what ran earlier.
  bool FSeeded = Seeded();

  // A line loaded from a document element that holds only the given keys.
  template <class Kind>
  void LoadFrom(Kind& overlay, const std::map<std::string, std::string>& keys,
                const TLoadSave& ToFrom = lu_test::CurrentLoadSave(lseLoadXML)) {
    // The element has no other children, not even "$type" or "FUID", so whatever is not in keys
    // takes the value that the loader gives to a missing key.
    const TBXMLNodePtr node = MakeBXMLNode("Overlay");
    // A std::map iterates in sorted order, so the children are added alphabetically and not as the
    // caller listed them: "Norm" comes before "NormExpression" however a row is written.
    for (const auto& [key, value] : keys) node->AddChild(key)->SetValue(value);
    overlay.tofromXML(ToFrom, node);
  }

  // Tests create their overlays as locals, which are destroyed before this member, so the level
  // outlives the overlays that hold its address.
  TViewLevel Level{nullptr};
};

// The constructed values and those of an empty element differ where the document defaults say so.
TEST_F(OverlayLinesTest, ConstructedAndEmptyElementValues) {
  // Field must be a key that Fields produces, since the loops look it up with at(), which throws
  // for an unknown name. The other two members are the printed forms expected after construction
  // and after loading an element without children.
  struct Row {
    const char* Field;
    std::string Constructed;
    std::string Empty;
  };
  {
    TOverlayLine constructed(&Level);
    TOverlayLine empty(&Level);
    LoadFrom(empty, {});
    // 0xff0000ff is alpha 255, red 0, green 0 and blue 255, so an opaque blue, with an empty UID
    // because it refers to no catalogue colour.
    const std::string blue = ColorText({TUID(), "", 0xff0000ff, cmCustom});
    // Five rows differ: NormDirection, Transform, PositionX, PositionY and UseAttributeColorNew. A
    // new line therefore does not equal one loaded from an empty element, and a change to either
    // set of defaults must leave the other alone. NormDirection becomes 1 because a missing
    // direction is derived from PositionX, which is missing as well.
    const Row rows[] = {
        {"NormExpression", "50", "50"},
        {"NormEndExpression", "", ""},
        {"NormDirection", "0", "1"},
        {"lineToNodesType", "0", "0"},
        {"Transform", "0", "1"},
        {"PositionX", "2", "0"},
        {"PositionY", "1", "0"},
        {"PositionToX", "0", "0"},
        {"PositionToY", "0", "0"},
        {"Width", "1", "1"},
        {"UseAttributeColorNew", "0", "1"},
        {"LineColor", blue, blue},
        {"ColorAttributeName", RefText({}), RefText({})},
        {"LineToParentType", "0", "0"},
        {"LineStyle", "0", "0"},
        {"EmptyLineStyle", "1", "1"},
        {"StippleInMarginOnly", "0", "0"},
    };
    const auto a = Fields(constructed);
    const auto b = Fields(empty);
    // Keeps the table complete: a field added to Fields without a row here stops the test instead
    // of going unchecked.
    ASSERT_EQ(a.size(), std::size(rows));
    for (const Row& row : rows) {
      EXPECT_EQ(a.at(row.Field), row.Constructed) << "line, constructed " << row.Field;
      EXPECT_EQ(b.at(row.Field), row.Empty) << "line, empty element " << row.Field;
    }
    // The expression settings and the attribute pointer are not part of Fields, so they are
    // checked on their own. 63 is binary 111111, the six lowest scope bits.
    EXPECT_EQ(constructed.NormExpression.Settings().FReturnType, ertFloatLike);
    EXPECT_EQ(constructed.NormExpression.Settings().AllowedScopes.Bits(), 63u);
    EXPECT_EQ(constructed.FColorAttribute, nullptr);
  }
  {
    TOverlayNormLine constructed(&Level);
    TOverlayNormLine empty(&Level);
    LoadFrom(empty, {});
    const std::string blue = ColorText({TUID(), "", 0xff0000ff, cmCustom});
    // Here just two rows differ: LineToParentWidth is 2 when constructed and 1 from an empty
    // element, and LevelsUp is 1 and 0.
    const Row rows[] = {
        {"NormBits", "0/0", "0/0"},    {"NormExpression", "", ""},
        {"NormEndExpression", "", ""}, {"LineToParentWidth", "2", "1"},
        {"BarMargin", "0", "0"},       {"UseAttributeColor", "0", "0"},
        {"LineColor", blue, blue},     {"ColorAttributeName", RefText({}), RefText({})},
        {"ColorExpression", "", ""},   {"LineToParentType", "0", "0"},
        {"StackLines", "0", "0"},      {"FillStack", "0", "0"},
        {"OutlineArea", "0", "0"},     {"LevelsUp", "1", "0"},
        {"EmptyLineStyle", "0", "0"},  {"NormStateA", "0", "0"},
        {"NormFlag", "0", "0"},        {"NormStateB", "0", "0"},
    };
    const auto a = Fields(constructed);
    const auto b = Fields(empty);
    ASSERT_EQ(a.size(), std::size(rows));
    for (const Row& row : rows) {
      EXPECT_EQ(a.at(row.Field), row.Constructed) << "norm line, constructed " << row.Field;
      EXPECT_EQ(b.at(row.Field), row.Empty) << "norm line, empty element " << row.Field;
    }
    // The colour expression may return any type while the norm expression has to give something
    // like a float, so the two must not share one settings object.
    EXPECT_EQ(constructed.ColorExpression.Settings().FReturnType, ertAny);
    EXPECT_EQ(constructed.NormExpression.Settings().FReturnType, ertFloatLike);
  }
}

// Pins the names and the order of the stored children, then loads the same node again. ElementsAre
// compares position by position, so a moved, renamed, added or missing key fails even if the
// loaded values would still be right.
TEST_F(OverlayLinesTest, DocumentFormKeepsEverySettingInOrder) {
  TOverlayLine line(&Level);
  SetAllAway(line);
  // A document keeps an own colour's value or a catalogue colour's reference, and the attribute's UID.
  line.LineColor = {TUID(), "", 0x80112233, cmCustom};
  line.ColorAttributeName = {{TUID(5, 5), ""}};
  const TBXMLNodePtr node = SavedNode(line);
  std::vector<std::string> keys;
  for (const TBXMLNodePtr& child : node->FChildNodes) keys.push_back(child->FName);
  EXPECT_THAT(keys, testing::ElementsAre("$type", "FUID", "Visibility", "OnClickActionList", "ExportState",
                                         "VisibilityExpression", "RenderInBackground", "Name", "lineToNodesType",
                                         "Transform", "PositionX", "PositionY", "PositionToX", "PositionToY", "Width",
                                         "LineColor", "LineToParentType", "LineStyle", "EmptyLineStyle", "Norm",
                                         "NormExpression", "NormEndExpression", "ColorAttributeName",
                                         "UseAttributeColorNew", "StippleInMarginOnly", "NormDirection"));
  EXPECT_EQ(ChildValue(node, "$type"), "OverlayLine");
  TOverlayLine loaded(&Level);
  loaded.tofromXML(lu_test::CurrentLoadSave(lseLoadXML), node);
  EXPECT_EQ(Fields(loaded), Fields(line));
  // Loading from a full element takes over the stored identifier, so the loaded line has the same
  // FUID as the saved one and not the one it got when constructed.
  EXPECT_EQ(loaded.FUID, line.FUID);

  TOverlayNormLine norm(&Level);
  SetAllAway(norm);
  norm.LineColor = {TUID(), "", 0x80445566, cmCustom};
  const TBXMLNodePtr normNode = SavedNode(norm);
  keys.clear();
  for (const TBXMLNodePtr& child : normNode->FChildNodes) keys.push_back(child->FName);
  EXPECT_THAT(keys, testing::ElementsAre(
                        "$type", "FUID", "Visibility", "OnClickActionList", "ExportState", "VisibilityExpression",
                        "RenderInBackground", "Name", "NormExpression", "NormEndExpression", "BarMargin",
                        "LineToParentWidth", "LineColor", "LineToParentType", "ColorAttributeName", "ColorExpression",
                        "UseAttributeColor", "StackLines", "FillStack", "OutlineArea", "EmptyLineStyle", "LevelsUp"));
  TOverlayNormLine loadedNorm(&Level);
  loadedNorm.tofromXML(lu_test::CurrentLoadSave(lseLoadXML), normNode);
  // The bits and the render state are carried only by the binary form.
  TOverlayNormLine expected(&Level);
  SetAllAway(expected);
  // SetAllAway gives a colour with a catalogue UID, but the saved line had an own colour, so the
  // expectation has to take the colour that was really saved.
  expected.LineColor = norm.LineColor;
  expected.FNormBits = TLUBitArray();
  expected.FNormStateA = 0;
  expected.FNormFlag = false;
  expected.FNormStateB = 0;
  EXPECT_EQ(Fields(loadedNorm), Fields(expected));
}

// The JSON modes carry every document setting too, through the JSON text.
TEST_F(OverlayLinesTest, JsonFormsKeepEverySetting) {
  // Each save mode is paired with its own load mode, and the full sequence runs once per pair.
  for (const auto& [save, load] :
       {std::pair{lseSaveJson, lseLoadJson}, std::pair{lseSaveFrontEndJson, lseLoadFrontEndJson}}) {
    SCOPED_TRACE(static_cast<int>(save));
    TOverlayLine line(&Level);
    SetAllAway(line);
    line.LineColor = {TUID(), "", 0x80112233, cmCustom};
    TOverlayNormLine norm(&Level);
    SetAllAway(norm);
    norm.LineColor = {TUID(), "", 0x80445566, cmCustom};
    // Both overlays are saved under one root, as "Line" and "Norm", so that a single trip through
    // the text carries them both and each is found again by its child name.
    const TBXMLDocumentPtr document = NewBXMLDocument();
    const TBXMLNodePtr root = document->DocumentElementByName("root");
    line.tofromXML(lu_test::CurrentLoadSave(save), root->AddChild("Line"));
    norm.tofromXML(lu_test::CurrentLoadSave(save), root->AddChild("Norm"));
    const TBXMLNodePtr carried = lu_test::CarriedOver(document, true)->DocumentElement();
    TOverlayLine loadedLine(&Level);
    loadedLine.tofromXML(lu_test::CurrentLoadSave(load), carried->FindChild("Line"));
    // The whole map can be compared for this kind because each of its entries has a key in the
    // document.
    EXPECT_EQ(Fields(loadedLine), Fields(line));
    TOverlayNormLine loadedNorm(&Level);
    loadedNorm.tofromXML(lu_test::CurrentLoadSave(load), carried->FindChild("Norm"));
    // The norm line is checked by selected settings, since its bits and render state are not in
    // the document and a comparison of the whole map would fail on them. "2" is elsInterpolate and
    // "3" the LevelsUp that SetAllAway sets.
    EXPECT_EQ(Fields(loadedNorm).at("NormExpression"), "10");
    EXPECT_EQ(Fields(loadedNorm).at("EmptyLineStyle"), "2");
    EXPECT_EQ(Fields(loadedNorm).at("LevelsUp"), "3");
    EXPECT_EQ(Fields(loadedNorm).at("LineColor"), Fields(norm).at("LineColor"));
  }
}

// Covers keys of older documents that the loader translates into the present settings. In each
// pair of old and new key, the new one wins when it is there.
TEST_F(OverlayLinesTest, OldLineKeys) {
  struct Row {
    // Name goes into the trace, Keys become the children of the element, and Check looks at the
    // one setting that the row is about.
    const char* Name;
    std::map<std::string, std::string> Keys;
    std::function<void(const TOverlayLine&)> Check;
  };
  // Norm is read as a number and printed again, which is why the long row changes its shape:
  // 0.12345678901234567 has 17 digits and comes back as the nearest double in scientific form,
  // ending in 568 instead of 567. Short numbers such as 0.1 keep their plain text. The direction
  // rows show the fallback: with PositionX 2 it is horizontal, without PositionX vertical.
  const Row rows[] = {
      {"Norm 75 becomes the norm expression",
       {{"Norm", "75"}},
       [](const TOverlayLine& l) { EXPECT_EQ(l.NormExpression.Text(), "75"); }},
      {"Norm keeps every digit of its number",
       {{"Norm", "0.1"}},
       [](const TOverlayLine& l) { EXPECT_EQ(l.NormExpression.Text(), "0.1"); }},
      {"Norm of more than 15 digits keeps them all",
       {{"Norm", "0.12345678901234567"}},
       [](const TOverlayLine& l) { EXPECT_EQ(l.NormExpression.Text(), "1.2345678901234568e-01"); }},
      {"a stored norm expression wins over Norm",
       {{"Norm", "75"}, {"NormExpression", "60"}},
       [](const TOverlayLine& l) { EXPECT_EQ(l.NormExpression.Text(), "60"); }},
      {"UseAttributeColor True without UseAttributeColorNew",
       {{"UseAttributeColor", "True"}},
       [](const TOverlayLine& l) { EXPECT_EQ(l.UseAttributeColorNew, lcAttribute); }},
      {"UseAttributeColor False without UseAttributeColorNew",
       {{"UseAttributeColor", "False"}},
       [](const TOverlayLine& l) { EXPECT_EQ(l.UseAttributeColorNew, lcFixed); }},
      {"UseAttributeColorNew 3 ignores UseAttributeColor",
       {{"UseAttributeColorNew", "3"}, {"UseAttributeColor", "True"}},
       [](const TOverlayLine& l) { EXPECT_EQ(l.UseAttributeColorNew, lcExpression); }},
      {"no PositionX and no NormDirection",
       {},
       [](const TOverlayLine& l) { EXPECT_EQ(l.NormDirection, ndirVertical); }},
      {"PositionX 2 and no NormDirection",
       {{"PositionX", "2"}},
       [](const TOverlayLine& l) { EXPECT_EQ(l.NormDirection, ndirHorizontal); }},
      {"a stored NormDirection wins",
       {{"PositionX", "2"}, {"NormDirection", "1"}},
       [](const TOverlayLine& l) { EXPECT_EQ(l.NormDirection, ndirVertical); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // A new line for each row, so that no setting loaded by an earlier row can satisfy a later
    // check.
    TOverlayLine line(&Level);
    LoadFrom(line, row.Keys);
    row.Check(line);
  }
}

// The old Norm value moves into NormExpression on loading. Saving then writes the constant 50
// under Norm and the real value 75 under NormExpression, which wins when the result is loaded
// again.
TEST_F(OverlayLinesTest, SavingAlwaysWritesNormFiftyAndNoOldKeys) {
  TOverlayLine line(&Level);
  LoadFrom(line, {{"Norm", "75"}});
  const TBXMLNodePtr node = SavedNode(line);
  EXPECT_EQ(ChildValue(node, "Norm"), "50");
  EXPECT_EQ(ExpressionValue(node, "NormExpression"), "75");
  // A null result from FindChild means that the key was not written at all, which is stricter than
  // an empty value.
  EXPECT_EQ(node->FindChild("UseAttributeColor"), nullptr);
  EXPECT_EQ(node->FindChild("Opacity"), nullptr);
}

// The old opacity key folds into the line colour's alpha for files before major 64 only.
TEST_F(OverlayLinesTest, OldOpacityKey) {
  // The alpha is the top byte of the ARGB value, so shifting by 24 leaves a number from 0 to 255.
  const auto alphaOf = [](uint32_t argb) { return argb >> 24; };
  {
    TOverlayLine line(&Level);
    LoadFrom(line, {{"Opacity", "0.5"}}, lu_test::BeforeMajor(lseLoadXML, MajorAlphaInColors));
    // 0.5 times 255 is 127.5, and the fraction is cut off, not rounded up. The next check makes
    // sure that the blue below the alpha is unchanged.
    EXPECT_EQ(alphaOf(line.LineColor.Color), 127u);
    EXPECT_EQ(line.LineColor.Color & 0xffffffu, 0x0000ffu);
    TOverlayLine current(&Level);
    // From the limiting version on, the same key has no effect and the colour stays fully opaque.
    LoadFrom(current, {{"Opacity", "0.5"}}, lu_test::AtMajor(lseLoadXML, MajorAlphaInColors));
    EXPECT_EQ(alphaOf(current.LineColor.Color), 255u);
  }
  {
    TOverlayNormLine norm(&Level);
    LoadFrom(norm, {{"Opacity", "0.25"}}, lu_test::BeforeMajor(lseLoadXML, MajorAlphaInColors));
    // 0.25 times 255 is 63.75, cut to 63.
    EXPECT_EQ(alphaOf(norm.LineColor.Color), 63u);
    TOverlayNormLine missing(&Level);
    // An old file without the key must leave the colour opaque; a missing opacity must not be
    // taken as 0, which would make the line invisible.
    LoadFrom(missing, {}, lu_test::BeforeMajor(lseLoadXML, MajorAlphaInColors));
    EXPECT_EQ(alphaOf(missing.LineColor.Color), 255u);
  }
}

// Offsets into a saved stream, found by saving the prefix of every field.
struct TStreamLayout {
  std::string Bytes;
  std::map<std::string, size_t> At;
};

// The base part's width for an overlay whose texts are the given ones.
size_t BasePartSize(TOverlay& overlay) {
  TStringStream stream;
  // The qualified name bypasses virtual dispatch, so the stream receives the base part alone even
  // though the object is a line. Calling it without the qualifier would measure the whole overlay.
  overlay.TOverlay::tofromStream(lu_test::CurrentSave(), stream);
  return stream.Data().size();
}

// Measures by writing instead of assuming a width, so the offsets follow the stream format. The
// UID is taken by value because the call needs a variable that it can refer to, and this lets
// callers pass an empty {}.
size_t UIDSize(TUID uid) {
  TStringStream stream;
  lu_test::CurrentSave().tofromBinaryUID(stream, uid);
  return stream.Data().size();
}

// Counts whatever the format writes for a text, not just its characters, so even an empty text can
// have a width.
size_t TextSize(std::string text) {
  TStringStream stream;
  lu_test::CurrentSave().tofromBinaryString(stream, text);
  return stream.Data().size();
}

// One damaged field: Field names an entry of the offset map, Value is written over the four bytes
// found there, and Message is the exact error text expected from the load.
struct TMutation {
  const char* Name;
  const char* Field;
  int32_t Value;
  const char* Message;
};

// Each row starts from a new copy of the good bytes, so exactly one field is damaged at a time and
// an error can be traced to it. Kind is named by the caller, since it cannot be deduced from the
// arguments.
template <class Kind>
void ExpectMutationsRefused(TViewLevel& level, const std::string& good, const std::map<std::string, size_t>& at,
                            std::initializer_list<TMutation> rows) {
  for (const TMutation& row : rows) {
    SCOPED_TRACE(row.Name);
    std::string bytes = good;
    const size_t offset = at.at(row.Field);
    // Keeps the four-byte write inside the string. A failed ASSERT leaves this helper but not the
    // calling test.
    ASSERT_LE(offset + 4, bytes.size());
    std::memcpy(bytes.data() + offset, &row.Value, 4);
    Kind loaded(&level);
    EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { LoadBinary(loaded, bytes); }), row.Message);
  }
}

TEST_F(OverlayLinesTest, LineBinaryFormRoundTripsAndRefusesBadValues) {
  TOverlayLine line(&Level);
  SetAllAway(line);
  // SetAllAway does not touch the base part, so three of its fields are set here to show that they
  // travel too.
  line.Name = "Trend";
  line.Visibility = vbSelect;
  line.FExtraState = 2;
  const std::string good = SaveBinary(line);

  TOverlayLine loaded(&Level);
  LoadBinary(loaded, good);
  EXPECT_EQ(Fields(loaded), Fields(line));
  EXPECT_EQ(loaded.FUID, line.FUID);
  EXPECT_EQ(loaded.Name, "Trend");
  EXPECT_EQ(loaded.Visibility, vbSelect);
  EXPECT_EQ(loaded.FExtraState, 2);
  // Saving the loaded line again must give the same bytes, which also covers stored fields that
  // Fields does not list.
  EXPECT_EQ(SaveBinary(loaded), good);

  // The fields in their order: base, two texts, then fixed widths but for the colour and attribute UIDs.
  std::map<std::string, size_t> at;
  // The offsets are a running sum from here on, so an error in one of them shifts those derived
  // from it. The total is checked before any of them is used.
  const size_t base = BasePartSize(line);
  const size_t uid = UIDSize(line.FUID);
  // The base part opens with the overlay's UID and an empty text, and ends with two four-byte
  // fields, the export state and the extra state.
  at["Visibility"] = uid + TextSize("");
  at["ExportState"] = base - 8;
  at["ExtraState"] = base - 4;
  at["NormDirection"] = base + TextSize("75") + TextSize("80");
  at["lineToNodesType"] = at["NormDirection"] + 4;
  // 4 bytes for lineToNodesType and 1 for the Transform flag.
  at["PositionX"] = at["lineToNodesType"] + 4 + 1;
  at["PositionY"] = at["PositionX"] + 4;
  at["PositionToX"] = at["PositionY"] + 4;
  at["PositionToY"] = at["PositionToX"] + 4;
  // 4 bytes for PositionToY and 4 for Width.
  at["UseAttributeColorNew"] = at["PositionToY"] + 4 + 4;
  // Skips the colouring, the colour's UID and its four-byte value. The colour's own UID is
  // measured because it is not empty here.
  at["ColorType"] = at["UseAttributeColorNew"] + 4 + UIDSize(line.LineColor.UID) + 4;
  // Two attribute UIDs follow the colour type, and both are empty for this line.
  at["LineToParentType"] = at["ColorType"] + 4 + UIDSize({}) + UIDSize({});
  at["LineStyle"] = at["LineToParentType"] + 4;
  at["EmptyLineStyle"] = at["LineStyle"] + 4;
  // The last enum and the one-byte stipple flag must end exactly at the end of the stream. If a
  // field is added or changes its width, the test stops here rather than damaging bytes of some
  // other field.
  ASSERT_EQ(at["EmptyLineStyle"] + 4 + 1, good.size());
  // The values lie outside the accepted range. For colouring, 3 is lcExpression and still valid,
  // so 4 is refused, and the -1 rows show that the lower end is checked as well.
  ExpectMutationsRefused<TOverlayLine>(Level, good, at,
                                       {
                                           {"visibility 5", "Visibility", 5, "Invalid enum value: 5"},
                                           {"visibility -1", "Visibility", -1, "Invalid enum value: -1"},
                                           {"export state 3", "ExportState", 3, "Invalid enum value: 3"},
                                           {"extra state 3", "ExtraState", 3, "Invalid enum value: 3"},
                                           {"norm direction 2", "NormDirection", 2, "Invalid enum value: 2"},
                                           {"connection 4", "lineToNodesType", 4, "Invalid enum value: 4"},
                                           {"anchor x 15", "PositionX", 15, "Invalid enum value: 15"},
                                           {"anchor y -1", "PositionY", -1, "Invalid enum value: -1"},
                                           {"far anchor x 15", "PositionToX", 15, "Invalid enum value: 15"},
                                           {"far anchor y 15", "PositionToY", 15, "Invalid enum value: 15"},
                                           {"colouring 4", "UseAttributeColorNew", 4, "Invalid enum value: 4"},
                                           {"colour type 3", "ColorType", 3, "Invalid enum value: 3"},
                                           {"line shape 5", "LineToParentType", 5, "Invalid enum value: 5"},
                                           {"line style 3", "LineStyle", 3, "Invalid enum value: 3"},
                                           {"empty line style 3", "EmptyLineStyle", 3, "Invalid enum value: 3"},
                                       });
  // Three kinds of cut: one byte short at the very end, two bytes into a four-byte field, and
  // nearly everything gone. Each has to report the read error and not accept a partly filled
  // value.
  for (const size_t cut : {good.size() - 1, at["PositionToY"] + 2, size_t{3}}) {
    TOverlayLine shortened(&Level);
    EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { LoadBinary(shortened, good.substr(0, cut)); }),
              "Stream Read Error")
        << "cut at " << cut;
  }
}

TEST_F(OverlayLinesTest, NormLineBinaryFormRoundTripsAndRefusesBadValues) {
  TOverlayNormLine norm(&Level);
  SetAllAway(norm);
  const std::string good = SaveBinary(norm);
  TOverlayNormLine loaded(&Level);
  LoadBinary(loaded, good);
  EXPECT_EQ(Fields(loaded), Fields(norm));
  // Fields compares just the sizes of the bit array, so the content is checked here with the bit
  // that was set and a neighbour that was not.
  EXPECT_TRUE(loaded.FNormBits[3]);
  EXPECT_FALSE(loaded.FNormBits[2]);
  EXPECT_EQ(SaveBinary(loaded), good);

  // From the end: the fixed-width tail after the colour expression.
  std::map<std::string, size_t> at;
  // Five four-byte fields close the stream, 20 bytes in total, so their offsets need no knowledge
  // of the variable parts before them.
  const size_t end = good.size();
  at["LineToParentType"] = end - 4;
  at["UseAttributeColor"] = end - 8;
  at["NormStateA"] = end - 12;
  at["EmptyLineStyle"] = end - 16;
  at["NormStateB"] = end - 20;
  TStringStream bits;
  norm.FNormBits.tofromStream(lu_test::CurrentSave(), bits);
  const size_t base = BasePartSize(norm);
  // The bit array directly follows the base part and starts with its two sizes, the negative one
  // first.
  at["BitsNegativeSize"] = base;
  at["BitsPositiveSize"] = base + 4;
  at["ColorType"] =
      base + bits.Data().size() + TextSize("10") + TextSize("20") + 4 + 4 + UIDSize(norm.LineColor.UID) + 4;
  // The offset counted from the front must meet the one counted from the back. Between them lie
  // the colour type, two UIDs, the colour expression, three single bytes, one four-byte field and
  // one more byte. If the two disagree, no bytes are damaged.
  ASSERT_EQ(at["ColorType"] + 4 + UIDSize({}) + UIDSize({}) + TextSize("\"red\"") + 3 + 4 + 1, at["NormStateB"]);
  ExpectMutationsRefused<TOverlayNormLine>(Level, good, at,
                                           {
                                               {"colour type 3", "ColorType", 3, "Invalid enum value: 3"},
                                               {"state B 2", "NormStateB", 2, "Invalid enum value: 2"},
                                               {"empty line style 3", "EmptyLineStyle", 3, "Invalid enum value: 3"},
                                               {"state A -1", "NormStateA", -1, "Invalid enum value: -1"},
                                               {"colouring 4", "UseAttributeColor", 4, "Invalid enum value: 4"},
                                               {"line shape 5", "LineToParentType", 5, "Invalid enum value: 5"},
                                           });
  // Bit array sizes from outside are refused before anything is allocated.
  for (const auto& [field, value] : {std::pair{"BitsNegativeSize", -1}, std::pair{"BitsPositiveSize", 0x7fffffff}}) {
    // One size is negative and the other is the largest 32-bit integer, each in its own copy of
    // the good bytes.
    std::string bytes = good;
    std::memcpy(bytes.data() + at[field], &value, 4);
    TOverlayNormLine damaged(&Level);
    EXPECT_ANY_THROW(LoadBinary(damaged, bytes)) << field;
    // The refused load must leave the array empty, not sized for bits that were never read.
    EXPECT_EQ(damaged.FNormBits.Size(), 0) << field;
  }
}

// Exactly the bits that each change reports.
TEST_F(OverlayLinesTest, DifferenceBits) {
  // The sets are compared for equality, so a change that reports too many bits fails just like one
  // that reports too few.
  const TDashboardItemDifferencesSet always{diRenderAlways};
  const TDashboardItemDifferencesSet none{};
  struct LineRow {
    const char* Name;
    std::function<void(TOverlayLine&)> Change;
    TDashboardItemDifferencesSet Bits;
  };
  // Colours and attributes count by their reference: changing the UID asks for rendering, while
  // changing just the display name reports nothing. The overlay's own name reports nothing either.
  const LineRow lineRows[] = {
      {"nothing", [](TOverlayLine&) {}, none},
      {"name", [](TOverlayLine& l) { l.Name = "x"; }, none},
      {"visibility", [](TOverlayLine& l) { l.Visibility = vbNone; }, always},
      {"width", [](TOverlayLine& l) { l.Width = 2; }, always},
      {"anchor x", [](TOverlayLine& l) { l.PositionX = lpxLeft; }, always},
      {"anchor y", [](TOverlayLine& l) { l.PositionY = lpyBottom; }, always},
      {"far anchor x", [](TOverlayLine& l) { l.PositionToX = lpxLeft; }, always},
      {"far anchor y", [](TOverlayLine& l) { l.PositionToY = lpyBottom; }, always},
      {"transform", [](TOverlayLine& l) { l.Transform = true; }, always},
      {"connection", [](TOverlayLine& l) { l.lineToNodesType = lnToSiblings; }, always},
      {"colour value", [](TOverlayLine& l) { l.LineColor.Color = 1; }, always},
      {"colour type", [](TOverlayLine& l) { l.LineColor.Type = cmNormal; }, always},
      {"colour reference", [](TOverlayLine& l) { l.LineColor.UID = TUID(3, 3); }, always},
      {"colour name only", [](TOverlayLine& l) { l.LineColor.Name = "Blue"; }, none},
      {"line shape", [](TOverlayLine& l) { l.LineToParentType = ltCosine; }, always},
      {"norm", [](TOverlayLine& l) { l.NormExpression.SetText("60"); }, always},
      {"norm end", [](TOverlayLine& l) { l.NormEndExpression.SetText("60"); }, always},
      {"norm direction", [](TOverlayLine& l) { l.NormDirection = ndirVertical; }, always},
      {"stipple in margin", [](TOverlayLine& l) { l.StippleInMarginOnly = true; }, always},
      {"empty line style", [](TOverlayLine& l) { l.EmptyLineStyle = lsNone; }, always},
      {"line style", [](TOverlayLine& l) { l.LineStyle = lsNone; }, always},
      {"colouring", [](TOverlayLine& l) { l.UseAttributeColorNew = lcFixed; }, always},
      {"colour attribute", [](TOverlayLine& l) { l.ColorAttributeName.UID = TUID(4, 4); }, always},
      {"colour attribute name only", [](TOverlayLine& l) { l.ColorAttributeName.Name = "A"; }, none},
  };
  for (const LineRow& row : lineRows) {
    // The two lines start with equal settings but separate identifiers, and the "nothing" row
    // confirms that the identifier is not treated as a difference.
    TOverlayLine a(&Level);
    TOverlayLine b(&Level);
    row.Change(b);
    EXPECT_EQ(a.GetDifferences(b), row.Bits) << "line: " << row.Name;
  }
  // Showing a norm line or moving it to the background can change the scales as well as the size,
  // while its expressions and stacking affect the size. Purely visual settings need rendering
  // alone.
  const TDashboardItemDifferencesSet extents{diRenderAlways, diScales, diSize};
  const TDashboardItemDifferencesSet sized{diRenderAlways, diSize};
  struct NormRow {
    const char* Name;
    std::function<void(TOverlayNormLine&)> Change;
    TDashboardItemDifferencesSet Bits;
  };
  // Of the render state, just state B counts as a difference; state A and the flag can change
  // without a report.
  const NormRow normRows[] = {
      {"nothing", [](TOverlayNormLine&) {}, none},
      {"visibility", [](TOverlayNormLine& l) { l.Visibility = vbMouse; }, extents},
      {"background", [](TOverlayNormLine& l) { l.RenderInBackground = true; }, extents},
      {"norm", [](TOverlayNormLine& l) { l.NormExpression.SetText("1"); }, sized},
      {"norm end", [](TOverlayNormLine& l) { l.NormEndExpression.SetText("1"); }, sized},
      {"stacking", [](TOverlayNormLine& l) { l.StackLines = true; }, sized},
      {"width", [](TOverlayNormLine& l) { l.LineToParentWidth = 1; }, always},
      {"bar margin", [](TOverlayNormLine& l) { l.BarMargin = 1; }, always},
      {"line shape", [](TOverlayNormLine& l) { l.LineToParentType = ltCosine; }, always},
      {"colour", [](TOverlayNormLine& l) { l.LineColor.Color = 1; }, always},
      {"colour name only", [](TOverlayNormLine& l) { l.LineColor.Name = "Blue"; }, none},
      {"colour attribute", [](TOverlayNormLine& l) { l.ColorAttributeName.UID = TUID(4, 4); }, always},
      {"colour expression", [](TOverlayNormLine& l) { l.ColorExpression.SetText("1"); }, always},
      {"colouring", [](TOverlayNormLine& l) { l.UseAttributeColor = lcFixed; }, always},
      {"fill", [](TOverlayNormLine& l) { l.FillStack = true; }, always},
      {"outline", [](TOverlayNormLine& l) { l.OutlineArea = true; }, always},
      {"levels up", [](TOverlayNormLine& l) { l.LevelsUp = 2; }, always},
      {"empty line style", [](TOverlayNormLine& l) { l.EmptyLineStyle = elsNone; }, always},
      {"state B", [](TOverlayNormLine& l) { l.FNormStateB = 1; }, always},
      {"state A", [](TOverlayNormLine& l) { l.FNormStateA = 1; }, none},
      {"flag", [](TOverlayNormLine& l) { l.FNormFlag = true; }, none},
  };
  for (const NormRow& row : normRows) {
    TOverlayNormLine a(&Level);
    TOverlayNormLine b(&Level);
    row.Change(b);
    EXPECT_EQ(a.GetDifferences(b), row.Bits) << "norm line: " << row.Name;
  }
  // Against another kind: a norm line on either side takes part in the extents.
  TOverlayLine line(&Level);
  TOverlayNormLine norm(&Level);
  TOverlayLabel label(&Level);
  // The result must not depend on which side the norm line is on. Two different kinds without a
  // norm line, here a line and a label, need rendering but leave scales and size alone.
  EXPECT_EQ(line.GetDifferences(norm), extents);
  EXPECT_EQ(norm.GetDifferences(line), extents);
  EXPECT_EQ(line.GetDifferences(label), always);
}

TEST_F(OverlayLinesTest, AssignCopiesTheSettingsButNotTheRenderState) {
  TOverlayLine line(&Level);
  SetAllAway(line);
  // Names are set here because Assign copies them too, unlike the binary form, which stores the
  // references by UID.
  line.ColorAttributeName = {{TUID(5, 5), "Colour"}};
  line.LineColor.Name = "Named";
  // The pointer is a mere marker that must not be followed. With a non-null source, the null in
  // the copy shows that Assign leaves the resolved attribute behind.
  line.FColorAttribute = reinterpret_cast<TTableItem*>(0x10);
  TOverlayLine copy(&Level);
  copy.Assign(line);
  EXPECT_EQ(Fields(copy), Fields(line));
  EXPECT_EQ(copy.FColorAttribute, nullptr);
  // A copy is an overlay of its own and keeps its own identifier, whereas a load takes over the
  // stored one.
  EXPECT_NE(copy.FUID, line.FUID);

  TOverlayNormLine norm(&Level);
  SetAllAway(norm);
  TOverlayNormLine normCopy(&Level);
  normCopy.Assign(norm);
  // The expectation is a full set of settings with the bits and the render state put back to their
  // constructed values. The colour keeps its catalogue UID, because Assign copies it whole.
  TOverlayNormLine expected(&Level);
  SetAllAway(expected);
  expected.FNormBits = TLUBitArray();
  expected.FNormStateA = 0;
  expected.FNormFlag = false;
  expected.FNormStateB = 0;
  EXPECT_EQ(Fields(normCopy), Fields(expected));

  // Assigning across the two kinds trips an assertion in both directions, so a caller must make
  // sure that the kinds match first.
  EXPECT_THAT(AssertionReport([&] { copy.Assign(norm); }), HasSubstr("Assertion failed: ret"));
  EXPECT_THAT(AssertionReport([&] { normCopy.Assign(line); }), HasSubstr("Assertion failed: ret"));
}

// Compiled expressions belong to the texts they were compiled from: a binary load or a copy drops them.
TEST_F(OverlayLinesTest, BinaryLoadAndAssignDropCompiledExpressions) {
  TOverlayNormLine source(&Level);
  SetAllAway(source);
  const std::string bytes = SaveBinary(source);
  // Gives the target compiled objects before the load or copy; without them, finding null pointers
  // afterwards would prove nothing. What the expression says does not matter, since just its
  // presence is tested.
  const auto compiled = [](TOverlayNormLine& l) {
    l.VisibilityExpressionObj = lu_test::CompileKiv("1");
    l.NormExpressionObj = lu_test::CompileKiv("1");
    l.NormEndExpressionObj = lu_test::CompileKiv("1");
    l.ColorExpressionObj = lu_test::CompileKiv("1");
  };
  const auto none = [](const TOverlayNormLine& l) {
    return !l.VisibilityExpressionObj && !l.NormExpressionObj && !l.NormEndExpressionObj && !l.ColorExpressionObj;
  };
  TOverlayNormLine loaded(&Level);
  compiled(loaded);
  LoadBinary(loaded, bytes);
  EXPECT_TRUE(none(loaded));
  TOverlayNormLine assigned(&Level);
  compiled(assigned);
  assigned.Assign(source);
  EXPECT_TRUE(none(assigned));

  // The plain line has no colour expression, so three objects are checked. Its texts are the
  // constructed ones, which shows that a load drops compiled objects even when the texts stay the
  // same.
  TOverlayLine line(&Level);
  const std::string lineBytes = SaveBinary(line);
  TOverlayLine loadedLine(&Level);
  loadedLine.VisibilityExpressionObj = lu_test::CompileKiv("1");
  loadedLine.NormExpressionObj = lu_test::CompileKiv("1");
  loadedLine.NormEndExpressionObj = lu_test::CompileKiv("1");
  LoadBinary(loadedLine, lineBytes);
  EXPECT_FALSE(loadedLine.VisibilityExpressionObj || loadedLine.NormExpressionObj || loadedLine.NormEndExpressionObj);
}

// A colour attribute UID that the data set does not know is a broken invariant, not a null attribute.
TEST_F(OverlayLinesTest, BinaryAttributeOutsideTheDataSetIsABrokenInvariant) {
  TOverlayLine line(&Level);
  TStringStream stream;
  line.tofromStream(lu_test::CurrentSave(), stream);
  std::string bytes = stream.Data();
  // Saving writes the resolved attribute's UID; an empty one loads as none.
  TOverlayLine loaded(&Level);
  // The marker makes the check meaningful: the pointer must be reset by the load and not merely be
  // null from construction.
  loaded.FColorAttribute = reinterpret_cast<TTableItem*>(0x10);
  LoadBinary(loaded, bytes);
  EXPECT_EQ(loaded.FColorAttribute, nullptr);

  // The same stream with a UID in the attribute's place.
  const std::string empty = [] {
    TStringStream s;
    TUID uid;
    lu_test::CurrentSave().tofromBinaryUID(s, uid);
    return s.Data();
  }();
  const std::string known = [] {
    TStringStream s;
    TUID uid(9, 9);
    lu_test::CurrentSave().tofromBinaryUID(s, uid);
    return s.Data();
  }();
  // After the attribute come three four-byte enums, the line shape and the two line styles, and
  // the one-byte stipple flag: 13 bytes.
  const size_t tail = 3 * 4 + 1;
  const size_t attribute = bytes.size() - tail - empty.size();
  // The replacement takes its length from the new bytes, so the result stays a well-formed stream
  // even if this UID is stored with another width than the empty one.
  bytes.replace(attribute, empty.size(), known);
  TOverlayLine stranger(&Level);
  // The UID itself reads correctly, so this is not a read error: the lookup finds no such
  // attribute and the assertion reports it.
  EXPECT_THAT(AssertionReport([&] { LoadBinary(stranger, bytes); }), HasSubstr("Assertion failed: ret"));
}

}  // namespace
}  // namespace DudizezAzevoz
