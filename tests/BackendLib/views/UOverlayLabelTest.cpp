/*
 * Sends a label's settings through each path that copies or compares them: XML elements, the
 * binary form, Assign and GetDifferences. tofromXML both reads and writes; the TLoadSave passed in
 * sets the direction and the format version, which decides the keys an old document is read by.
 * Most tests change or fill a label, send it down one path and compare the result, often with
 * GetDifferences, which ignores names and render state, so those get checks of their own. The
 * damage tests save a good label, alter its bytes and expect the load to throw. The last tests
 * cover the position hash and the font record.
 */
#include "views/UOverlayLabel.h"

#include "UStreams.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/kiv/KivTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/views/OverlayTesting.h"
#include "lu/exception.h"
#include "model/UFontSettings.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "uid/UUID.h"
#include "views/UOverlayShapes.h"
#include "views/UViewLevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using lu_test::SaveBinary;
using lu_test::LoadBinary;

namespace {

using namespace DudizezAzevoz;
using lu_test::AtMajor;
using lu_test::BeforeMajor;
using lu_test::CurrentLoad;
using lu_test::CurrentLoadSave;
using lu_test::CurrentSave;

// Labels in these tests are built on the fixture's Level, which lives as long as the test body, so
// a label returned by LoadDocument can be used until the test ends.
class OverlayLabel : public lu_test::SeededUIDs, public testing::Test {
 protected:
  // Sets the same seed before each test, so generated UIDs do not depend on which tests ran
  // earlier.
  void SetUp() override { SetUUIDSeed(FixedUUIDSeed()); }

  TViewLevel Level{nullptr};

  std::unique_ptr<TOverlayLabel> LoadDocument(const TLoadSave& ls, const TBXMLNodePtr& node) {
    auto label = std::make_unique<TOverlayLabel>(&Level);
    label->tofromXML(ls, node);
    return label;
  }
};

// Each call makes a document of its own, so keys written for one case cannot be found by another.
TBXMLNodePtr NewNode() { return NewBXMLDocument()->DocumentElementByName("root")->AddChild("Overlay"); }

// The colour value carries its opacity in the top byte: 0x80102030 is the colour 102030 with alpha
// 0x80.
TLUColor Custom(uint32_t argb) { return {TUID(), std::string(), argb, cmCustom}; }

// A label has two sets of defaults: what the constructor sets, and what loading puts in for a
// missing key. They differ for several members; Clip, for example, is false when constructed but
// true when its key is absent. Changing one set must not silently change the other, because the
// second decides how documents without the key look.
TEST_F(OverlayLabel, ConstructedValuesAgainstAnEmptyElement) {
  const TOverlayLabel constructed(&Level);
  TOverlayLabel loaded(&Level);
  loaded.tofromXML(CurrentLoadSave(lseLoadXML), NewNode());
  // Each value is turned into text, so one table can hold flags, enums, numbers and strings.
  struct Row {
    const char* Name;
    std::function<std::string(const TOverlayLabel&)> Value;
    std::string Constructed;
    std::string Loaded;
  };
  auto b = [](bool v) { return std::string(v ? "true" : "false"); };
  auto n = [](int64_t v) { return std::to_string(v); };
  const Row rows[] = {
      {"PositionX", [&](const auto& l) { return n(l.PositionX.ToInt()); }, n(lpxAuto), n(lpxCenter)},
      {"PositionY", [&](const auto& l) { return n(l.PositionY.ToInt()); }, n(lpyAuto), n(lpyCenter)},
      {"DisplayTextShadow", [&](const auto& l) { return b(l.DisplayTextShadow); }, "false", "true"},
      {"DisplayLabelOnlyIfFits", [&](const auto& l) { return b(l.DisplayLabelOnlyIfFits); }, "false", "true"},
      {"Expression", [](const auto& l) { return l.Expression.Text(); }, "value", ""},
      {"NodeHorizontalExpression", [](const auto& l) { return l.NodeHorizontalExpression.Text(); }, "self", "self"},
      {"NodeVerticalExpression", [](const auto& l) { return l.NodeVerticalExpression.Text(); }, "self", "self"},
      {"ColorExpression is the example", [](const auto& l) { return l.ColorExpression.Text(); },
       LabelColorExpressionExample, LabelColorExpressionExample},
      {"ColorMethod", [&](const auto& l) { return n(l.ColorMethod.ToInt()); }, n(lcFixed), n(lcFixed)},
      {"Clip", [&](const auto& l) { return b(l.Clip); }, "false", "true"},
      {"WrapLines", [&](const auto& l) { return b(l.WrapLines); }, "false", "false"},
      {"WordEllipsisNEW", [&](const auto& l) { return b(l.WordEllipsisNEW); }, "true", "true"},
      {"Orientation", [&](const auto& l) { return n(l.Orientation.ToInt()); }, n(lrUnused), n(lrHorizontal)},
      {"IsSortHeader", [&](const auto& l) { return b(l.IsSortHeader); }, "false", "false"},
      {"margins", [&](const auto& l) {
         // The four margins are joined in the order left, top, right, bottom, so one row covers
         // them all.
         return n(l.LabelMarginLeft) + " " + n(l.LabelMarginTop) + " " + n(l.LabelMarginRight) + " " +
                n(l.LabelMarginBottom);
       },
       "3 3 3 3", "3 3 3 3"},
      {"DrawBackgroundRectangle", [&](const auto& l) { return b(l.DrawBackgroundRectangle); }, "false", "false"},
      {"DrawClientShadow", [&](const auto& l) { return b(l.DrawClientShadow); }, "false", "false"},
      {"DrawOutLineRectangle", [&](const auto& l) { return b(l.DrawOutLineRectangle); }, "false", "false"},
      {"BackgroundRectangleColor", [&](const auto& l) { return n(l.BackgroundRectangleColor.Color); },
       n(0xFFFFFFFF), n(0xFFFFFFFF)},
      {"OutlineRectangleColor", [&](const auto& l) { return n(l.OutlineRectangleColor.Color); }, n(0xFF7F7F7F),
       n(0xFF7F7F7F)},
      // A missing font element gives the document default of every font record.
      {"LabelFont", [&](const auto& l) {
         return l.LabelFont.Name + " " + n(l.LabelFont.Size) + " " + n(l.LabelFont.Style) + " " +
                n(l.LabelFont.Color.Color);
       },
       "Roboto 14 0 " + n(0xFF000000), "Roboto 12 0 " + n(0xFFFFFFFF)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(row.Value(constructed), row.Constructed);
    EXPECT_EQ(row.Value(loaded), row.Loaded);
  }
  // Size 14 becomes 8.75 points, a ratio of 0.625.
  EXPECT_DOUBLE_EQ(constructed.LabelFont.QtFont.pointSizeF(), 8.75);
  EXPECT_TRUE(constructed.LabelFont.Applied);
  // Pins the length of the example text, so an accidental edit to it shows up here even though the
  // table compares the constant with itself.
  EXPECT_EQ(std::string(LabelColorExpressionExample).size(), 138u);
}

// Saving changes the label: the unused orientation is written as 0 first and only then replaced by
// horizontal in memory. A second save of the same label would therefore write the horizontal
// value. Swapping the two steps would change the saved document.
TEST_F(OverlayLabel, SavingWritesOrientationAsItWasAndSettlesIt) {
  TOverlayLabel label(&Level);
  const TBXMLNodePtr node = NewNode();
  label.tofromXML(CurrentLoadSave(lseSaveXML), node);
  EXPECT_EQ(node->FindChild("Orientation")->Value(), "0");
  EXPECT_EQ(label.Orientation, lrHorizontal);
  std::vector<std::string> keys;
  for (const TBXMLNodePtr& child : node->FChildNodes) keys.push_back(child->Name());
  // Only the last 26 children are compared, the ones listed below; keys written before them are
  // left out. Their order counts because loading looks for keys with a cursor that moves forward.
  const std::vector<std::string> tail(keys.end() - 26, keys.end());
  EXPECT_EQ(tail, (std::vector<std::string>{
                      "PositionX", "PositionY", "DisplayTextShadow", "DisplayLabelOnlyIfFits", "LabelFont", "WrapLines",
                      "WordEllipsisNEW", "Orientation", "IsSortHeader", "Expression", "NodeHorizontalExpression",
                      "NodeVerticalExpression", "ColorMethod", "ColorExpression", "ColorAttributeID", "Clip",
                      "DrawBackgroundRectangle", "DrawClientShadow", "DrawOutLineRectangle",
                      "BackgroundRectangleColor", "OutlineRectangleColor", "LabelMarginLeft", "LabelMarginTop",
                      "LabelMarginRight", "LabelMarginBottom", "DisplaySettings"}));
  // The older inverse key is only read from old documents; current ones carry Clip instead.
  EXPECT_EQ(node->FindChild("NoClipping"), nullptr);
}

// Saves a label with changed settings and loads it into a fresh one. Several values differ from
// both sets of defaults, such as the bottom margin 9 instead of 3 and two decimals instead of 6,
// so a key lost on either side would show.
TEST_F(OverlayLabel, DocumentRoundTrip) {
  TOverlayLabel label(&Level);
  label.PositionX = lpxRightOfInner;
  label.PositionY = lpyBottomOfInner;
  label.Expression.SetText("categoryname");
  label.NodeVerticalExpression.SetText("parent");
  label.ColorMethod = lcExpression;
  label.ColorExpression.SetText("'red'");
  label.Clip = true;
  label.DisplayTextShadow = true;
  label.DrawClientShadow = true;
  label.BackgroundRectangleColor = Custom(0x80102030);
  label.LabelMarginBottom = 9;
  label.Orientation = lrVertial;
  label.LabelFont.SetName("Roboto Condensed");
  label.LabelFont.SetSize(20);
  label.LabelFont.SetStyle(fsBold | fsItalic);
  label.DisplaySettings.UseMaxDecimals = true;
  label.DisplaySettings.MaxDecimals = 2;
  const TBXMLNodePtr node = NewNode();
  label.tofromXML(CurrentLoadSave(lseSaveXML), node);
  const std::unique_ptr<TOverlayLabel> loaded = LoadDocument(CurrentLoadSave(lseLoadXML), node);
  // Compares all the settings that count as a difference in one go; the checks after it name a few
  // members directly, so they do not rest on GetDifferences.
  EXPECT_TRUE(loaded->GetDifferences(label).Empty());
  EXPECT_EQ(loaded->Orientation, lrVertial);
  EXPECT_EQ(loaded->LabelFont.Style, fsBold | fsItalic);
  EXPECT_EQ(loaded->DisplaySettings.MaxDecimals, 2);
  EXPECT_TRUE(loaded->DisplaySettings.UseMaxDecimals);
}

// Loading replaces every member, the display settings too: an element without them gives their defaults,
// not what the label held before (an undo or a merge loads into a label that exists).
TEST_F(OverlayLabel, AnElementWithoutDisplaySettingsLoadsTheirDefaults) {
  TOverlayLabel label(&Level);
  label.DisplaySettings.UseMaxDecimals = true;
  label.DisplaySettings.MaxDecimals = 2;
  label.DisplaySettings.NullValueDisplayString = "-";
  label.tofromXML(CurrentLoadSave(lseLoadXML), NewNode());
  // The reference is loaded from an empty element as well, so the final comparison sets one load
  // against another. The explicit values before it fix what those defaults are.
  TDisplaySettings defaults;
  defaults.tofromXML(CurrentLoadSave(lseLoadXML), NewNode());
  EXPECT_EQ(label.DisplaySettings.MaxDecimals, 6);
  EXPECT_FALSE(label.DisplaySettings.UseMaxDecimals);
  EXPECT_EQ(label.DisplaySettings.NullValueDisplayString, "");
  EXPECT_TRUE(label.DisplaySettings == defaults);
}

// Each row builds an element by hand and loads it as a given major version. A constant minus one
// is the last version under the old rule, the constant itself the first under the new one, so the
// rows test both sides of each change.
TEST_F(OverlayLabel, LegacyRows) {
  struct Row {
    const char* Name;
    int32_t Major;
    std::vector<std::pair<const char*, const char*>> Keys;
    std::function<void(const TOverlayLabel&)> Check;
  };
  // Below 114 Clip is the inverse of NoClipping, and a missing NoClipping means clipping. From 114
  // on only Clip is read, and a missing Clip also means clipping.
  const Row rows[] = {
      {"NoClipping True at 113", MajorOverlayLabelClip - 1, {{"NoClipping", "True"}},
       [](const auto& l) { EXPECT_FALSE(l.Clip); }},
      {"no NoClipping at 113 clips", MajorOverlayLabelClip - 1, {}, [](const auto& l) { EXPECT_TRUE(l.Clip); }},
      {"Clip False at 113 is not read", MajorOverlayLabelClip - 1, {{"Clip", "False"}},
       [](const auto& l) { EXPECT_TRUE(l.Clip); }},
      {"114 ignores NoClipping", MajorOverlayLabelClip, {{"NoClipping", "True"}, {"Clip", "False"}},
       [](const auto& l) { EXPECT_FALSE(l.Clip); }},
      {"114 without Clip clips", MajorOverlayLabelClip, {{"NoClipping", "True"}},
       [](const auto& l) { EXPECT_TRUE(l.Clip); }},
      {"Transparancy 128, BGTransparancy 64 and 255 at 63",
       MajorAlphaInColors - 1,
       {{"Transparancy", "128"}, {"BGTransparancy", "64"}, {"BGTransparancy", "255"}},
       [](const auto& l) {
         // The old opacity values become the top byte of the colours. 64 is 0x40, so the white
         // background becomes 0x40FFFFFF; the second BGTransparancy, 255, goes to the outline and
         // leaves it at 0xFF7F7F7F.
         EXPECT_EQ(l.LabelFont.Color.Color >> 24, 128u);
         EXPECT_EQ(l.BackgroundRectangleColor.Color, 0x40FFFFFFu);
         EXPECT_EQ(l.OutlineRectangleColor.Color, 0xFF7F7F7Fu);
       }},
      // The in-order cursor finds the one element again.
      {"one BGTransparancy at 63 serves both",
       MajorAlphaInColors - 1,
       {{"BGTransparancy", "64"}},
       [](const auto& l) {
         EXPECT_EQ(l.BackgroundRectangleColor.Color >> 24, 64u);
         EXPECT_EQ(l.OutlineRectangleColor.Color >> 24, 64u);
       }},
      {"opacity keys at 64 are not read",
       MajorAlphaInColors,
       {{"Transparancy", "0"}, {"BGTransparancy", "0"}, {"BGTransparancy", "0"}},
       [](const auto& l) {
         // The keys hold 0, so reading any of them would give an alpha of 0 instead of 0xFF.
         EXPECT_EQ(l.LabelFont.Color.Color >> 24, 0xFFu);
         EXPECT_EQ(l.BackgroundRectangleColor.Color >> 24, 0xFFu);
         EXPECT_EQ(l.OutlineRectangleColor.Color >> 24, 0xFFu);
       }},
      {"display settings before 59 override nothing", MajorOverlayLabelDisplaySettings - 1, {},
       [](const auto& l) { EXPECT_FALSE(l.DisplaySettings.UseTrueStr || l.DisplaySettings.UseMaxDecimals); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    const TBXMLNodePtr node = NewNode();
    // Children are added in the listed order. This matters for two keys of the same name, where
    // the first serves the background and the second the outline.
    for (const auto& [key, value] : row.Keys) node->AddChild(key)->SetValue(value);
    TOverlayLabel label(&Level);
    // Flags set before: a document without settings must clear them.
    label.DisplaySettings.SetAllUseFlags(true);
    label.BackgroundRectangleColor = Custom(0xFFFFFFFF);
    label.OutlineRectangleColor = Custom(0xFF7F7F7F);
    // Only the major version varies; the minor version stays at the current one.
    label.tofromXML(lu_test::VersionLoadSave(lseLoadXML, row.Major, CurrentMinorFormatVersion), node);
    row.Check(label);
  }
  // From 59 on the settings are read from their element.
  const TBXMLNodePtr node = NewNode();
  // Saved in the current format but read as the first version that has the settings element, which
  // shows that the version test includes 59 itself.
  TOverlayLabel saved(&Level);
  saved.DisplaySettings.UseTrueStr = true;
  saved.DisplaySettings.TrueStr = "yes";
  saved.tofromXML(CurrentLoadSave(lseSaveXML), node);
  const std::unique_ptr<TOverlayLabel> at59 =
      LoadDocument(lu_test::VersionLoadSave(lseLoadXML, MajorOverlayLabelDisplaySettings, CurrentMinorFormatVersion),
                   node);
  EXPECT_EQ(at59->DisplaySettings.TrueStr, "yes");
  EXPECT_TRUE(at59->DisplaySettings.UseTrueStr);
}

// A label with every member away from its constructed value.
void Fill(TOverlayLabel& label) {
  label.PositionX = lpxRightOfInner;
  label.PositionY = lpyTopOfInner;
  // A mirrored pair and a negative coordinate, so a set that mixes up the two numbers or loses the
  // sign would not compare equal.
  label.FDrawnPositions = {{1, 2}, {2, 1}, {-5, 7}};
  // The area fields, the drawn positions, the effective settings and the label cache are render
  // state: the binary form keeps them, while Assign and GetDifferences leave them out.
  label.FAreaFlag = true;
  label.FAreaState = 2;
  label.DisplayLabelOnlyIfFits = true;
  label.DisplayTextShadow = true;
  label.DisplaySettings.UseNumberSuffix = true;
  label.DisplaySettings.NumberSuffixString = " pcs";
  label.FEffectiveDisplaySettings.MaxDecimals = 1;
  label.FEffectiveValid = true;
  label.Expression.SetText("value + 1");
  label.NodeHorizontalExpression.SetText("parent");
  label.NodeVerticalExpression.SetText("parent.parent");
  // An unusual text that the damage test can search for in the saved bytes to find its place in
  // the stream.
  label.ColorExpression.SetText("@@colour@@");
  label.ColorAttributeID.UID = TUID(7, 9);
  label.LabelFont.SetName("Roboto Light");
  label.LabelFont.SetSize(16);
  label.LabelFont.SetStyle(fsUnderline);
  label.LabelFont.SetColor(Custom(0xFF123456));
  label.LabelMarginLeft = 1;
  label.LabelMarginTop = 2;
  label.LabelMarginRight = 4;
  label.LabelMarginBottom = 8;
  label.WrapLines = true;
  label.WordEllipsisNEW = false;
  label.Clip = true;
  label.DrawBackgroundRectangle = true;
  label.DrawClientShadow = true;
  label.DrawOutLineRectangle = true;
  // This colour has a name on purpose: the binary form leaves names out, and the test after
  // loading expects an empty one.
  label.BackgroundRectangleColor = {TUID(3, 4), "named", 0xFF00FF00, cmNormal};
  label.OutlineRectangleColor = Custom(0x11223344);
  label.Orientation = lrVertial;
  label.IsSortHeader = true;
  // Gives each byte its own value, from 1 up to 15 * 7 + 1 = 106, so a shifted, swapped or cleared
  // cache cannot compare equal.
  for (size_t i = 0; i < label.FLabelCache.size(); ++i) label.FLabelCache[i] = static_cast<uint8_t>(i * 7 + 1);
}

TEST_F(OverlayLabel, BinaryFormKeepsEveryMemberAndDropsCompiledExpressions) {
  TOverlayLabel label(&Level);
  Fill(label);
  const std::string bytes = SaveBinary(label);

  TOverlayLabel loaded(&Level);
  // One position is also in the saved label and one is not. If loading added to the set instead of
  // replacing it, {100, 100} would remain.
  loaded.FDrawnPositions = {{100, 100}, {1, 2}};
  LoadBinary(loaded, bytes);
  // The drawn positions may come in another order: readers never depend on it.
  EXPECT_EQ(SaveBinary(loaded).size(), bytes.size());
  EXPECT_EQ(loaded.FDrawnPositions, label.FDrawnPositions) << "what the set held before is gone";
  // GetDifferences passes over colour names and render state, so an empty result says nothing
  // about them; the following checks do.
  EXPECT_TRUE(loaded.GetDifferences(label).Empty());
  EXPECT_TRUE(loaded.FAreaFlag);
  EXPECT_EQ(loaded.FAreaState, 2);
  EXPECT_TRUE(loaded.FEffectiveValid);
  EXPECT_EQ(loaded.FEffectiveDisplaySettings.MaxDecimals, 1);
  EXPECT_EQ(loaded.FLabelCache, label.FLabelCache);
  EXPECT_EQ(loaded.BackgroundRectangleColor.Name, "") << "colour names are not stored";
  EXPECT_EQ(loaded.LabelFont.QtFont, label.LabelFont.QtFont);
  EXPECT_EQ(loaded.LabelFont.Applied, true);
  EXPECT_EQ(loaded.ColorAttributeID.UID, TUID(7, 9));
  // The reference's UID and the resolved attribute are saved separately. This label had only the
  // reference, so the pointer stays null after loading.
  EXPECT_EQ(loaded.FColorAttribute, nullptr);
}

// The offset of the first occurrence of the bytes of value in bytes.
template <class T>
size_t OffsetOf(const std::string& bytes, const T& value) {
  // Searches for the value's raw memory, so it suits only types without padding whose fields are
  // written in the same order and byte order. A miss is recorded with EXPECT, because ASSERT
  // cannot be used in a function that returns a value; the caller then gets npos.
  const std::string pattern(reinterpret_cast<const char*>(&value), sizeof(T));
  const size_t at = bytes.find(pattern);
  EXPECT_NE(at, std::string::npos);
  return at;
}

// Copies the bytes instead of casting the pointer, because a count in the stream may lie at an
// unaligned offset.
int32_t Int32At(const std::string& bytes, size_t at) {
  int32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// Takes the stream by value, so each damaged row starts from the untouched good one.
std::string WithInt32At(std::string bytes, size_t at, int32_t value) {
  std::memcpy(bytes.data() + at, &value, 4);
  return bytes;
}

// Covers two kinds of damage. An enum value outside its range is reported with the value itself,
// while a wrong count or missing bytes give the general read error.
TEST_F(OverlayLabel, DamagedBinaryFormsAreRefused) {
  struct Row {
    const char* Name;
    std::function<void(TOverlayLabel&)> Mutate;
    std::string Message;
  };
  // Saving does not check these values, so setting an impossible one in memory is enough to get it
  // into the stream. The check happens on loading.
  const Row rows[] = {
      {"PositionX 15", [](auto& l) { l.PositionX = static_cast<TDivisionLabelPositionX::enum_type>(15); },
       "Invalid enum value: 15"},
      {"PositionY -1", [](auto& l) { l.PositionY = static_cast<TDivisionLabelPositionY::enum_type>(-1); },
       "Invalid enum value: -1"},
      {"area state 3", [](auto& l) { l.FAreaState = 3; }, "Invalid enum value: 3"},
      {"area state -1", [](auto& l) { l.FAreaState = -1; }, "Invalid enum value: -1"},
      {"Orientation 3", [](auto& l) { l.Orientation = static_cast<TLabelRotation::enum_type>(3); },
       "Invalid enum value: 3"},
      {"background colour type 3",
       [](auto& l) { l.BackgroundRectangleColor.Type = static_cast<TLUColorType::enum_type>(3); },
       "Invalid enum value: 3"},
      {"font colour type -1",
       [](auto& l) {
         // The colour is copied, changed and handed back through SetColor rather than edited
         // inside the font.
         TLUColor c = l.LabelFont.Color;
         c.Type = static_cast<TLUColorType::enum_type>(-1);
         l.LabelFont.SetColor(c);
       },
       "Invalid enum value: -1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TOverlayLabel label(&Level);
    Fill(label);
    row.Mutate(label);
    const std::string bytes = SaveBinary(label);
    TOverlayLabel loaded(&Level);
    EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { LoadBinary(loaded, bytes); }), row.Message);
  }

  // Counts: found next to marked members of a good stream.
  TOverlayLabel label(&Level);
  Fill(label);
  // A single position with recognisable numbers, so its bytes can be found in the stream and the
  // count in front of it is known to be 1.
  label.FDrawnPositions = {{0x7A7A7A7A, 0x7B7B7B7B}};
  const std::string good = SaveBinary(label);
  // The count is the four bytes directly before the first position; the check on the next line
  // confirms that the offset is right.
  const size_t positionsCount = OffsetOf(good, std::pair<int32_t, int32_t>{0x7A7A7A7A, 0x7B7B7B7B}) - 4;
  ASSERT_EQ(Int32At(good, positionsCount), 1);
  // The font follows the colour expression's text and two UIDs, each a counted string.
  const std::string marker = "@@colour@@";
  size_t fontCount = good.find(marker) + marker.size();
  // Skips two counted strings: each step reads the length and moves past its four bytes and that
  // many characters, which ends at the count of the font's bytes.
  for (int i = 0; i < 2; ++i) fontCount += 4 + static_cast<size_t>(Int32At(good, fontCount));
  // A count that is not positive would mean the walk ended in the wrong place, and the rows below
  // would damage something else.
  ASSERT_GT(Int32At(good, fontCount), 0);
  const struct {
    const char* Name;
    std::string Bytes;
  } damaged[] = {
      {"negative drawn positions", WithInt32At(good, positionsCount, -1)},
      {"drawn positions beyond the data", WithInt32At(good, positionsCount, 1 << 30)},
      {"negative font bytes", WithInt32At(good, fontCount, -2)},
      {"font bytes beyond the data", WithInt32At(good, fontCount, 0x7FFFFFFF)},
      {"label cache cut short", good.substr(0, good.size() - 1)},
  };
  for (const auto& row : damaged) {
    SCOPED_TRACE(row.Name);
    TOverlayLabel loaded(&Level);
    // Loading must refuse a huge count because the data cannot hold it, with the same message as
    // for a stream that simply ends too early.
    EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { LoadBinary(loaded, row.Bytes); }), "Stream Read Error");
  }
}

// The stream holds two UID texts for the colour attribute, first the reference and then the
// resolved attribute. The test writes a UID that belongs to no attribute into the second place and
// expects the load to stop at the cast.
TEST_F(OverlayLabel, AnUnknownColourAttributeFailsTheCheckedCast) {
  TOverlayLabel label(&Level);
  TOverlayLabel named(&Level);
  named.ColorAttributeID.UID = TUID(5, 5);
  // The saved form of a resolved attribute is its UID; put the reference's UID in its place.
  const std::string plain = SaveBinary(label);
  const std::string referenced = SaveBinary(named);
  const std::string uid = TUID(5, 5).ToString();
  const size_t at = referenced.find(uid);
  ASSERT_NE(at, std::string::npos);
  // After the reference's counted text comes the attribute's: an empty UID text in the plain stream.
  std::string bytes = referenced;
  // The attribute's text starts right where the reference's ends, so this offset points at its
  // length.
  const size_t attribute = at + uid.size();
  const int32_t emptyLength = Int32At(bytes, attribute);
  // Replaces the old length and text with the reference's. The source starts four bytes before the
  // UID so that its length comes along; without it the following bytes would be read as a count.
  bytes.replace(attribute, 4 + static_cast<size_t>(emptyLength),
                referenced.substr(at - 4, 4 + uid.size()));
  TOverlayLabel loaded(&Level);
  EXPECT_THROW(lu_test::CapturedStderr([&] { LoadBinary(loaded, bytes); }), lu::AssertionFailure);
  // An empty attribute text loads without complaint, so the failure above comes from the unknown
  // UID.
  EXPECT_NO_THROW(LoadBinary(loaded, plain));
}

// Sorts changes into three kinds: those that need no drawing, those that set diRenderAlways, and
// the client shadow, which sets diRenderMouse. A new member that affects the picture needs a row
// here, or a change to it could go unnoticed. The first row also shows that two fresh labels count
// as equal although their UIDs differ.
TEST_F(OverlayLabel, DifferenceBits) {
  struct Row {
    const char* Name;
    std::function<void(TOverlayLabel&)> Change;
    std::vector<TDashboardItemDifferences> Bits;
  };
  const std::vector<TDashboardItemDifferences> always{diRenderAlways};
  const Row rows[] = {
      {"nothing", [](auto&) {}, {}},
      {"only the name", [](auto& l) { l.Name = "other"; }, {}},
      {"render state only",
       [](auto& l) {
         l.FDrawnPositions.insert({1, 1});
         l.FAreaState = 1;
         l.FEffectiveValid = true;
         l.FLabelCache[0] = 1;
       },
       {}},
      {"a colour's name only", [](auto& l) { l.OutlineRectangleColor.Name = "x"; }, {}},
      {"the attribute's name only", [](auto& l) { l.ColorAttributeID.Name = "x"; }, {}},
      {"client shadow only", [](auto& l) { l.DrawClientShadow = true; }, {diRenderMouse}},
      {"client shadow and margin", [](auto& l) {
         // The bits add up: the shadow gives diRenderMouse and the margin diRenderAlways, and
         // neither hides the other.
         l.DrawClientShadow = true;
         l.LabelMarginTop = 0;
       },
       {diRenderAlways, diRenderMouse}},
      {"text shadow", [](auto& l) { l.DisplayTextShadow = true; }, always},
      {"PositionX", [](auto& l) { l.PositionX = lpxLeft; }, always},
      {"PositionY", [](auto& l) { l.PositionY = lpyTop; }, always},
      {"base visibility", [](auto& l) { l.Visibility = vbMouse; }, always},
      {"margin", [](auto& l) { l.LabelMarginRight = 4; }, always},
      {"sort header", [](auto& l) { l.IsSortHeader = true; }, always},
      {"orientation", [](auto& l) { l.Orientation = lrVertial; }, always},
      {"word ellipsis", [](auto& l) { l.WordEllipsisNEW = false; }, always},
      {"clip", [](auto& l) { l.Clip = true; }, always},
      {"only if fits", [](auto& l) { l.DisplayLabelOnlyIfFits = true; }, always},
      {"outline colour value", [](auto& l) { l.OutlineRectangleColor.Color = 1; }, always},
      {"background colour type", [](auto& l) { l.BackgroundRectangleColor.Type = cmNormal; }, always},
      {"background colour UID", [](auto& l) { l.BackgroundRectangleColor.UID = TUID(1, 2); }, always},
      {"font name", [](auto& l) { l.LabelFont.SetName("Roboto Light"); }, always},
      {"font size", [](auto& l) { l.LabelFont.SetSize(15); }, always},
      {"font style", [](auto& l) { l.LabelFont.SetStyle(fsStrikeOut); }, always},
      {"font colour", [](auto& l) { l.LabelFont.SetColor(Custom(0xFF000001)); }, always},
      {"expression", [](auto& l) { l.Expression.SetText("value "); }, always},
      {"horizontal node", [](auto& l) { l.NodeHorizontalExpression.SetText("parent"); }, always},
      {"vertical node", [](auto& l) { l.NodeVerticalExpression.SetText("parent"); }, always},
      {"colour expression", [](auto& l) { l.ColorExpression.SetText(""); }, always},
      {"colour method", [](auto& l) { l.ColorMethod = lcAttribute; }, always},
      {"colour attribute", [](auto& l) { l.ColorAttributeID.UID = TUID(1, 1); }, always},
      {"display settings", [](auto& l) { l.DisplaySettings.MinDecimals = 2; }, always},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // Both labels are new for each row, so the bits come from that row's change alone.
    const TOverlayLabel base(&Level);
    TOverlayLabel changed(&Level);
    row.Change(changed);
    TDashboardItemDifferencesSet expected;
    for (TDashboardItemDifferences bit : row.Bits) expected.Include(bit);
    EXPECT_EQ(changed.GetDifferences(base), expected);
    // The comparison must give the same result in both directions.
    EXPECT_EQ(base.GetDifferences(changed), expected);
  }
}

// Assign copies what the user sets, including the name, but leaves the target its own UID and an
// empty render state, since what was drawn for the source says nothing about the target.
TEST_F(OverlayLabel, AssignCopiesTheSettingsButNotTheRenderState) {
  TOverlayLabel source(&Level);
  Fill(source);
  source.Name = "copied";
  TOverlayLabel target(&Level);
  // Set beforehand to show that Assign clears it: effective settings worked out from the old
  // display settings must not be used with the new ones.
  target.FEffectiveValid = true;
  target.Assign(source);
  EXPECT_TRUE(target.GetDifferences(source).Empty());
  EXPECT_EQ(target.Name, "copied");
  EXPECT_FALSE(target.FEffectiveValid);
  EXPECT_TRUE(target.FDrawnPositions.empty());
  EXPECT_EQ(target.FAreaState, 0);
  EXPECT_EQ(target.FLabelCache, (std::array<uint8_t, 16>{}));
  EXPECT_NE(target.FUID, source.FUID);
  EXPECT_EQ(target.LabelFont.QtFont, source.LabelFont.QtFont);

  TOverlayHint hint(&Level);
  // A hint is accepted by the parameter's type, so the mismatch is found only at run time, by an
  // assertion.
  EXPECT_THROW(lu_test::CapturedStderr([&] { target.Assign(hint); }), lu::AssertionFailure);
}

// A copy keeps a compiled expression only while its text stays; a compiled form of the old text would
// place or colour the label by what it no longer says.
TEST_F(OverlayLabel, ACopyDropsTheCompiledFormOfEveryExpressionWhoseTextChanged) {
  TOverlayLabel source(&Level), target(&Level);
  source.Expression.SetText("value");
  target.Expression.SetText("value");
  source.NodeHorizontalExpression.SetText("parent");
  source.NodeVerticalExpression.SetText("parent");
  source.ColorExpression.SetText("'red'");
  // What is compiled does not matter here, only whether each pointer survives the copy. Expression
  // has the same text on both sides and keeps its object; the other three texts change from the
  // constructed ones, so their objects must go.
  target.ExpressionObj = lu_test::CompileKiv("1");
  target.NodeHorizontalExpressionObj = lu_test::CompileKiv("1");
  target.NodeVerticalExpressionObj = lu_test::CompileKiv("1");
  target.ColorExpressionObj = lu_test::CompileKiv("1");
  target.Assign(source);
  EXPECT_NE(target.ExpressionObj, nullptr);
  EXPECT_EQ(target.NodeHorizontalExpressionObj, nullptr);
  EXPECT_EQ(target.NodeVerticalExpressionObj, nullptr);
  EXPECT_EQ(target.ColorExpressionObj, nullptr);
  EXPECT_EQ(target.ColorExpression.Text(), "'red'");
}

// Only the bare words count. Case and comments are ignored, but a calculation, a quoted text, a
// call with parentheses or an empty expression is something else.
TEST_F(OverlayLabel, ShowsValueOrCategoryName) {
  const struct {
    const char* Text;
    bool Shows;
  } rows[] = {{"value", true},       {"categoryname", true}, {"Value", true},   {"value /* shown */", true},
              {"value + 1", false},  {"", false},            {"'value'", false}, {"categoryname()", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Text);
    TOverlayLabel label(&Level);
    label.Expression.SetText(row.Text);
    EXPECT_EQ(label.ShowsValueOrCategoryName(), row.Shows);
  }
}

// Equal hashes would still be correct for a set, only slower. The rows are pairs that simple
// mixing gets wrong: with exclusive or, {1, 1} and {2, 2} both give 0, and {3, 8} and {8, 3} both
// give 11.
TEST(DrawnPositions, HashTellsDiagonalAndMirroredPositionsApart) {
  const TDrawnPositionHash hash;
  const struct {
    const char* Name;
    std::pair<int32_t, int32_t> A;
    std::pair<int32_t, int32_t> B;
  } rows[] = {
      {"two spots on the diagonal", {1, 1}, {2, 2}},
      {"origin and a diagonal spot", {0, 0}, {7, 7}},
      {"mirrored", {3, 8}, {8, 3}},
      {"negative mirrored", {-1, 5}, {5, -1}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_NE(hash(row.A), hash(row.B));
  }
}

// Follows a font record from its empty state through the setters, which keep QtFont in step with
// the plain fields, and then through the binary form. Applied turns true once a setter has changed
// something.
TEST(FontSettings, BinaryFormAndSizes) {
  TFontSettings font;
  EXPECT_EQ(font.Size, 1);
  EXPECT_EQ(font.Name, "");
  EXPECT_EQ(font.Style, 0);
  EXPECT_FALSE(font.Applied);
  EXPECT_EQ(font.Color, Custom(0xFF000000));

  font.SetSize(14);
  EXPECT_TRUE(font.Applied);
  EXPECT_DOUBLE_EQ(font.QtFont.pointSizeF(), 8.75);
  EXPECT_EQ(font.QtFont.stretch(), 100);
  EXPECT_EQ(static_cast<int>(font.QtFont.styleStrategy()), 160);
  font.SetName("Roboto");
  font.SetStyle(fsBold | fsItalic | fsUnderline | fsStrikeOut);
  EXPECT_TRUE(font.QtFont.italic());
  EXPECT_TRUE(font.QtFont.underline());
  EXPECT_TRUE(font.QtFont.bold());
  // Style still holds the strikeout bit, so a renderer has to read it from there and not from
  // QtFont.
  EXPECT_FALSE(font.QtFont.strikeOut()) << "strikeout is drawn by the renderers";
  EXPECT_DOUBLE_EQ(font.QtFont.pointSizeF(), 8.75) << "a rebuilt font keeps its size";

  TFontSettings unchanged;
  // 1 is already the size of a new record, so the setter has nothing to do and the font stays
  // unapplied.
  unchanged.SetSize(1);
  EXPECT_FALSE(unchanged.Applied) << "the same size changes nothing";

  font.SetColor({TUID(1, 9), "accent", 0xFF00FF00, cmNormal});
  TStringStream stream;
  CurrentSave().tofromBinaryFont(stream, font);
  TFontSettings loaded;
  stream.SetPosition(0);
  CurrentLoad().tofromBinaryFont(stream, loaded);
  EXPECT_EQ(loaded.QtFont, font.QtFont);
  EXPECT_EQ(loaded.Size, 14);
  // QtFont carries no strikeout, so that bit comes back only because Style is stored on its own.
  EXPECT_EQ(loaded.Style, font.Style);
  EXPECT_EQ(loaded.Name, "Roboto");
  EXPECT_TRUE(loaded.Applied);
  // The expected colour has an empty name: the UID, value and type are stored, but \"accent\" is
  // not.
  EXPECT_EQ(loaded.Color, (TLUColor{TUID(1, 9), "", 0xFF00FF00, cmNormal}));
}

}  // namespace
