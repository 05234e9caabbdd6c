/*
 * Exercises icon and scale overlays through construction, saving and loading as XML, JSON and
 * binary, conversion of old documents, refusal of bad input, comparison and assignment. SetAllAway
 * moves an overlay off its constructed values, a save and load or an Assign carries it to a second
 * overlay, and Describe turns both into maps of field name to text that can be compared in one
 * step. Documents carry the settings, while the binary form adds render state, so several
 * expectations depend on the form. A field added to an overlay has to go into both Describe and
 * SetAllAway, or these comparisons pass over it.
 */
#include "views/UOverlayScale.h"

#include "UAssert.h"
#include "UStreams.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/views/OverlayTesting.h"
#include "lu/exception.h"
#include "model/UFontSettings.h"
#include "model/UIcon.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "views/UViewLevel.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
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

std::string Number(int64_t n) { return std::to_string(n); }

// A picture of the given width as PNG bytes.
std::string PngBytes(int width) {
  // The height is fixed, so a picture can be recognised after decoding by its width alone. The
  // pixels are filled because a new QImage of a given size starts with undefined content.
  QImage image(width, 2, QImage::Format_ARGB32);
  image.fill(0xFF336699u);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  // The size is passed explicitly because PNG data contains zero bytes, at which a plain C string
  // would end.
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// Flattens the settings to text so that one map comparison covers them and a failure prints the
// field by name. The maps are represented by their UIDs only, and a custom icon only by its byte
// count, so tests that care about its content or stamp check those separately. The two render
// state fields are kept out because documents do not carry them.
TFields Describe(const TOverlayIcon& i) {
  return {
      {"Visibility", Number(i.Visibility.ToInt())},
      {"ImageMap", i.ImageMap.UID.ToString()},
      {"ImageAggragateMap", i.ImageAggragateMap.UID.ToString()},
      {"ImageMethod", Number(i.ImageMethod.ToInt())},
      {"ImageMethodExpression", i.ImageMethodExpression.Text()},
      {"LimitSize", Flag(i.LimitSize)},
      {"SizeIsOfWholeNode", Flag(i.SizeIsOfWholeNode)},
      {"TransparentMode", Number(i.TransparentMode.ToInt())},
      {"TransColor", Number(i.TransColor)},
      {"HorMarginMethod", Number(i.HorMarginMethod.ToInt())},
      {"HorMarginValue", Number(i.HorMarginValue)},
      {"VertMarginMethod", Number(i.VertMarginMethod.ToInt())},
      {"VertMarginValue", Number(i.VertMarginValue)},
      {"SizeMethod", Number(i.SizeMethod.ToInt())},
      {"SizeOfNode", Number(i.SizeOfNode)},
      {"SizeExpression", i.SizeExpression.Text()},
      {"KeepAspectRatio", Flag(i.KeepAspectRatio)},
      {"ColorAsNodeColor", Flag(i.ColorAsNodeColor)},
      {"CustomIcon", i.CustomIcon ? Number(static_cast<int64_t>(i.CustomIcon->RawImage().size())) + " bytes" : "none"}};
}

// The render state that only the binary form carries.
TFields DescribeRenderState(const TOverlayIcon& i) {
  return {{"FIconMethodState", Number(i.FIconMethodState.ToInt())}, {"FIconFlag", Flag(i.FIconFlag)}};
}

// FAxisState and ScaleTopEdge are not part of this description, so equal maps say nothing about
// them; the tests that need them compare them directly.
TFields Describe(const TOverlayScale& s) {
  std::string steps;
  // The steps are joined in order into one field as (count,unit) pairs, so a swapped pair shows up
  // as well as a changed one. A constructed scale gives "(1,0)(1,2)(1,2)(0,3)".
  for (const TScaleAxisStep& step : s.FAxisSteps) steps += "(" + Number(step.Count) + "," + Number(step.Unit) + ")";
  return {{"Visibility", Number(s.Visibility.ToInt())},
          {"MultiLineAxisNumbers", Flag(s.MultiLineAxisNumbers)},
          {"IsCategoryDateAxis", Flag(s.IsCategoryDateAxis)},
          {"ScaleHiglight", Number(s.ScaleHiglight.ToInt())},
          {"HighlightColor", ColorText(s.HighlightColor)},
          {"ScaleInFront", Flag(s.ScaleInFront)},
          {"AxisInFront", Flag(s.AxisInFront)},
          {"ScaleFont", FontText(s.ScaleFont)},
          {"DrawSizeAxis", Flag(s.DrawSizeAxis)},
          {"SizeAxisColor", ColorText(s.SizeAxisColor)},
          {"LineColor", ColorText(s.LineColor)},
          {"AxisColor", ColorText(s.AxisColor)},
          {"DrawScribble", Flag(s.DrawScribble)},
          {"FAxisSteps", steps}};
}

// A field left at its constructed value would pass a binary round trip or an Assign even if it had
// been skipped, because the receiving overlay starts with the same value.
void SetAllAway(TOverlayIcon& i) {
  i.Visibility = vbMouse;
  i.ImageMap.UID = TUID(7, 1);
  i.ImageAggragateMap.UID = TUID(7, 2);
  i.ImageMethod = acExpression;
  i.ImageMethodExpression.SetText("'star'");
  i.FIconMethodState = acCustom;
  i.FIconFlag = true;
  i.LimitSize = false;
  i.SizeIsOfWholeNode = false;
  i.TransparentMode = tmCustom;
  // Four different bytes, so a dropped or swapped byte changes the value read back.
  i.TransColor = 0x12345678;
  i.HorMarginMethod = smConstant;
  i.HorMarginValue = 5;
  i.VertMarginMethod = smIExpression;
  i.VertMarginValue = 6;
  i.SizeMethod = smIExpression;
  i.SizeOfNode = 80;
  i.SizeExpression.SetText("3 * 4");
  i.KeepAspectRatio = false;
  i.ColorAsNodeColor = true;
  i.CustomIcon = TIcon::FromBytes(PngBytes(3));
}

void SetAllAway(TOverlayScale& s) {
  s.Visibility = vbSelect;
  s.MultiLineAxisNumbers = false;
  s.IsCategoryDateAxis = true;
  s.ScaleHiglight = shWeekends;
  s.HighlightColor = {TUID(), "", 0x01020304u, cmCustom};
  // The units include 0 and 5, the two ends of the accepted range: the binary load refuses -1 and
  // 6. Described, this reads "(2,5)(3,4)(4,1)(5,0)".
  s.FAxisSteps = {{{2, 5}, {3, 4}, {4, 1}, {5, 0}}};
  s.ScaleInFront = true;
  s.AxisInFront = false;
  s.ScaleFont.SetName("Roboto Light");
  s.ScaleFont.SetSize(9);
  s.ScaleFont.SetStyle(fsBold);
  s.ScaleFont.SetColor({TUID(), "", 0xFF445566u, cmCustom});
  s.DrawSizeAxis = false;
  s.SizeAxisColor = {TUID(), "", 0x11111111u, cmLegacyOldApplication};
  s.LineColor = {TUID(), "", 0x22222222u, cmCustom};
  s.AxisColor = {TUID(), "", 0x33333333u, cmCustom};
  s.DrawScribble = false;
}

// The overlays in the tests are built on Level, which therefore has to outlive them; as a fixture
// member it is destroyed after the locals of the test body. SeededUIDs is a base class, so it is
// set up before Level is constructed.
class OverlayIconsAndScales : public lu_test::SeededUIDs, public testing::Test {
 protected:
  TViewLevel Level{nullptr};
};

}  // namespace

TEST_F(OverlayIconsAndScales, ConstructedValuesDifferFromThoseOfAnEmptyElementWhereTheFormsSaySo) {
  const std::string noUID = TUID().ToString();
  // The constructor and the loader each have their own defaults, and a key missing from a document
  // gets the loader's. A constructed scale has MultiLineAxisNumbers on, for example, while loading
  // an element without that key turns it off.
  const struct {
    const char* kind;
    std::function<TFields()> constructed;
    std::function<TFields()> loaded;
    TFields differences;  // field -> value loaded from an empty element; every other field is equal
  } rows[] = {
      {"icon",
       [this] { return Describe(TOverlayIcon(&Level)); },
       [this] {
         TOverlayIcon i(&Level);
         i.tofromXML(CurrentLoadSave(lseLoadXML), MakeBXMLNode("Overlay"));
         return Describe(i);
       },
       {{"Visibility", "4"},
        {"ImageMethod", Number(acCategoryValue)},
        {"LimitSize", "false"},
        {"SizeIsOfWholeNode", "false"}}},
      {"scale",
       [this] { return Describe(TOverlayScale(&Level)); },
       [this] {
         TOverlayScale s(&Level);
         s.tofromXML(CurrentLoadSave(lseLoadXML), MakeBXMLNode("Overlay"));
         return Describe(s);
       },
       {{"Visibility", "4"},
        {"MultiLineAxisNumbers", "false"},
        {"DrawSizeAxis", "false"},
        {"HighlightColor", "FF7F7F7F 1 " + noUID},
        {"LineColor", "FF7F7F7F 1 " + noUID},
        {"AxisColor", "FF7F7F7F 1 " + noUID},
        {"SizeAxisColor", "FF7F7F7F 1 " + noUID},
        {"ScaleFont", "Roboto 12 0 FFFFFFFF 1 " + noUID}}},
  };
  // The expected map starts as the constructed one and only the listed fields are overwritten, so
  // a default that starts to differ without being listed fails the final comparison.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    const TFields constructed = row.constructed();
    TFields expected = constructed;
    for (const auto& [field, value] : row.differences) {
      // Without this check a misspelled field name would be added to the map as a new entry by the
      // assignment below.
      ASSERT_TRUE(expected.count(field)) << field;
      // Keeps the list minimal: an entry whose two defaults have become equal must be removed.
      EXPECT_NE(constructed.at(field), value) << field << " is listed as differing";
      expected[field] = value;
    }
    EXPECT_EQ(row.loaded(), expected);
  }
  // The comparison above is relative to the constructed values, so some of these are pinned here
  // as literals. A colour reads as hexadecimal alpha, red, green and blue, then its type, then its
  // UID; a font puts name, size and style in front of its colour.
  const TFields scale = Describe(TOverlayScale(&Level));
  EXPECT_EQ(scale.at("ScaleFont"), "Roboto 10 0 FF000000 1 " + noUID);
  EXPECT_EQ(scale.at("HighlightColor"), "64C8C8C8 1 " + noUID);
  EXPECT_EQ(scale.at("LineColor"), "C8C8C8C8 1 " + noUID);
  EXPECT_EQ(scale.at("FAxisSteps"), "(1,0)(1,2)(1,2)(0,3)");
}

TEST_F(OverlayIconsAndScales, DocumentAndBinaryFormsRoundTripEveryField) {
  const struct {
    const char* name;
    TLoadSaveEnum save;
    TLoadSaveEnum load;
  } forms[] = {
      {"XML", lseSaveXML, lseLoadXML}, {"JSON", lseSaveJson, lseLoadJson}, {"binary", lseSaveBinary, lseLoadBinary}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    const bool binary = form.save == lseSaveBinary;
    // Works on the base type, so the same steps serve icons and scales. Binary goes through a byte
    // string, whereas XML and JSON go through a document tree that is loaded with the counterpart
    // of the mode it was saved in.
    const auto roundTrip = [&](TOverlay& saved, TOverlay& loaded) {
      if (binary) return LoadBinary(loaded, SaveBinary(saved));
      loaded.tofromXML(CurrentLoadSave(form.load), SaveDocument(saved, form.save));
    };
    TOverlayIcon icon(&Level);
    SetAllAway(icon);
    TOverlayIcon iconLoaded(&Level);
    roundTrip(icon, iconLoaded);
    EXPECT_EQ(Describe(iconLoaded), Describe(icon));
    // The lines below dereference the icon, so the test has to stop here if it is missing.
    ASSERT_TRUE(iconLoaded.CustomIcon);
    EXPECT_EQ(iconLoaded.CustomIcon->RawImage(), icon.CustomIcon->RawImage());
    EXPECT_EQ(iconLoaded.CustomIcon->Width(), 3) << "decoded again";
    // Loading a document builds a new icon with a new stamp even though the bytes are equal, so
    // the two Ids must differ there and match in binary.
    EXPECT_EQ(iconLoaded.CustomIcon->Id() == icon.CustomIcon->Id(), binary) << "only the binary form keeps the stamp";
    if (binary) {
      EXPECT_EQ(DescribeRenderState(iconLoaded), DescribeRenderState(icon));
    }

    TOverlayScale scale(&Level);
    SetAllAway(scale);
    // Touches the last raw byte, the last double and the integer, so an array that was written too
    // short would be noticed.
    scale.FAxisState.Raw[15] = 9;
    scale.FAxisState.Values[5] = -2.5;
    scale.FAxisState.Integer = 77;
    TOverlayScale scaleLoaded(&Level);
    roundTrip(scale, scaleLoaded);
    // After XML or JSON the loaded scale still has its constructed steps, "(1,0)(1,2)(1,2)(0,3)",
    // instead of the saved "(2,5)(3,4)(4,1)(5,0)".
    TFields expected = Describe(scale);
    // The axis steps are render state: documents do not carry them.
    if (!binary) expected["FAxisSteps"] = Describe(TOverlayScale(&Level)).at("FAxisSteps");
    EXPECT_EQ(Describe(scaleLoaded), expected);
    // Checks both directions: the state must arrive through binary and must not arrive through a
    // document.
    EXPECT_EQ(scaleLoaded.FAxisState == scale.FAxisState, binary);
  }
}

TEST_F(OverlayIconsAndScales, TheAxisStateIsSixteenBytesSixDoublesAndAnInteger) {
  // Pins the byte layout by position. Each part is changed on its own, and the place where the
  // stream first departs from an unchanged one shows where that part is stored.
  TOverlayScale scale(&Level);
  const std::string plain = SaveBinary(scale);
  // Where the stream first differs once one part of the state has its lowest byte set.
  const auto offsetOf = [&](std::function<void(TScaleAxisState&)> edit) {
    TOverlayScale changed(&Level);
    // With the same UID on both scales, the edited state is left as the first difference between
    // the streams.
    changed.FUID = scale.FUID;
    edit(changed.FAxisState);
    const std::string bytes = SaveBinary(changed);
    EXPECT_EQ(bytes.size(), plain.size());
    // An edit that left no trace in the stream would return the full stream length, which does not
    // match the offsets expected below.
    std::size_t at = 0;
    while (at < plain.size() && plain[at] == bytes[at]) ++at;
    return at;
  };
  // The other offsets are relative to this one, so data added in front of the state does not
  // disturb the test.
  const std::size_t raw = offsetOf([](TScaleAxisState& s) { s.Raw[0] = 1; });
  EXPECT_EQ(offsetOf([](TScaleAxisState& s) { s.Raw[15] = 1; }), raw + 15);
  // The bit pattern 1 sets only the lowest byte of the double, which is stored first. A value of
  // 1.0 has its set bits in the two highest bytes, so against zero the first difference would come
  // six bytes later.
  EXPECT_EQ(offsetOf([](TScaleAxisState& s) { s.Values[0] = std::bit_cast<double>(uint64_t{1}); }), raw + 16);
  // The sixth double starts after 16 raw bytes and five doubles of 8 bytes: 16 + 40 = 56. The
  // integer follows at 16 + 48 = 64.
  EXPECT_EQ(offsetOf([](TScaleAxisState& s) { s.Values[5] = std::bit_cast<double>(uint64_t{1}); }), raw + 56);
  EXPECT_EQ(offsetOf([](TScaleAxisState& s) { s.Integer = 1; }), raw + 64);
}

TEST_F(OverlayIconsAndScales, OldDocumentsAreConverted) {
  // Before MajorIconPercentIntegers these values were stored as fractions and are multiplied by
  // 100 and rounded on load: 0.125 gives 12.5 and becomes 13, and 0.025 gives 2.5 and becomes 3,
  // where rounding half to even would give 12 and 2. From that version on the number is taken as
  // it stands. Missing keys give 50 and 2 on either side of the boundary, so the defaults must not
  // be scaled.
  const struct {
    const char* name;
    int32_t major;
    std::vector<std::pair<std::string, std::string>> keys;
    int32_t sizeOfNode;
    int32_t horMargin;
  } percentRows[] = {
      {"SizeOfNode 0.125 at 90 rounds half away from zero",
       MajorIconPercentIntegers - 1,
       {{"SizeOfNode", "0.125"}},
       13,
       2},
      {"SizeOfNode 0.145 at 90 is 14.4999... times 100",
       MajorIconPercentIntegers - 1,
       {{"SizeOfNode", "0.145"}},
       14,
       2},
      {"margin 0.015 at 90", MajorIconPercentIntegers - 1, {{"HorMarginValue", "0.015"}}, 50, 2},
      {"margin 0.025 at 90", MajorIconPercentIntegers - 1, {{"HorMarginValue", "0.025"}}, 50, 3},
      {"no keys at 90", MajorIconPercentIntegers - 1, {}, 50, 2},
      {"SizeOfNode 35 at 91", MajorIconPercentIntegers, {{"SizeOfNode", "35"}}, 35, 2},
      {"no keys at 91", MajorIconPercentIntegers, {}, 50, 2},
  };
  for (const auto& row : percentRows) {
    SCOPED_TRACE(row.name);
    TOverlayIcon icon(&Level);
    LoadAt(icon, Element(row.keys), row.major);
    EXPECT_EQ(icon.SizeOfNode, row.sizeOfNode);
    EXPECT_EQ(icon.HorMarginValue, row.horMargin);
  }

  // Before MajorAlphaInColors the opacity of the lines was a separate key, which the load folds
  // into the alpha of LineColor: 0.5 * 255 = 127.5, cut to 127. From that version on the colour
  // brings its own alpha and the key has no effect.
  const struct {
    const char* name;
    int32_t major;
    const char* opacity;
    uint32_t alpha;
  } gridRows[] = {
      {"GridOpacity 0.5 at 63", MajorAlphaInColors - 1, "0.5", 127},
      {"no GridOpacity at 63 is opaque", MajorAlphaInColors - 1, nullptr, 255},
      {"GridOpacity at 64 is ignored", MajorAlphaInColors, "0.5", 255},
  };
  for (const auto& row : gridRows) {
    SCOPED_TRACE(row.name);
    TOverlayScale scale(&Level);
    std::vector<std::pair<std::string, std::string>> keys;
    // A null opacity leaves the key out altogether, which is a different case from a key with
    // empty text.
    if (row.opacity != nullptr) keys.emplace_back("GridOpacity", row.opacity);
    LoadAt(scale, Element(keys), row.major);
    // Alpha is the top byte of the colour. A constructed scale has C8 there, which is 200, so a
    // result of 255 comes from the load and not from the constructor.
    EXPECT_EQ(scale.LineColor.Color >> 24, row.alpha);
  }
}

TEST_F(OverlayIconsAndScales, TheDeprecatedIconMethodIsRefusedInDocuments) {
  // The method is refused on both load and save, with the same message, so it can neither enter
  // from a document nor be written to one. The neighbouring value 8 still loads, which shows that
  // only this one value is blocked.
  TOverlayIcon loaded(&Level);
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] {
              loaded.tofromXML(CurrentLoadSave(lseLoadXML), Element({{"ImageMethod", "7"}}));
            }),
            "Icon method 'attribute icon' is deprecated.");
  TOverlayIcon saved(&Level);
  saved.ImageMethod = acDeprecated;
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { SaveDocument(saved); }),
            "Icon method 'attribute icon' is deprecated.");
  TOverlayIcon fine(&Level);
  fine.tofromXML(CurrentLoadSave(lseLoadXML), Element({{"ImageMethod", "8"}}));
  EXPECT_EQ(fine.ImageMethod, acExpression);
}

TEST_F(OverlayIconsAndScales, LoadingWithoutACustomIconRemovesTheOneHeld) {
  // A load has to replace the whole state of the overlay, including what the source lacks. If an
  // absent icon were simply skipped, an overlay that is loaded a second time would keep its old
  // picture.
  TOverlayIcon without(&Level);
  const TBXMLNodePtr document = SaveDocument(without);
  EXPECT_EQ(document->FindChild("CustomIcon"), nullptr) << "written only when there is one";
  const std::string stream = SaveBinary(without);

  TOverlayIcon holder(&Level);
  holder.CustomIcon = TIcon::FromBytes(PngBytes(2));
  holder.tofromXML(CurrentLoadSave(lseLoadXML), document);
  EXPECT_EQ(holder.CustomIcon, nullptr) << "document";

  // The document load has just removed the picture, so the binary case needs a new one to start
  // from.
  holder.CustomIcon = TIcon::FromBytes(PngBytes(2));
  LoadBinary(holder, stream);
  EXPECT_EQ(holder.CustomIcon, nullptr) << "binary";

  // A pass over the application neither reads nor drops the picture.
  TLoadSaveContext pass;
  pass.Kind = rtApplyOldNameMapping;
  holder.CustomIcon = TIcon::FromBytes(PngBytes(2));
  // The address is compared, not the content, because a picture that was dropped and built again
  // could look the same.
  const TIcon* held = holder.CustomIcon.get();
  holder.tofromXML(CurrentLoadSave(lseLoadXML, &pass), document);
  EXPECT_EQ(holder.CustomIcon.get(), held) << "pass";
  EXPECT_EQ(held->Width(), 2);
}

TEST_F(OverlayIconsAndScales, BinaryLoadRefusesDamagedStreams) {
  // These two wrappers let typed edits share one table by casting the base reference down. The
  // cast is unchecked, so the wrapper used in a row has to agree with its isScale value.
  const auto icon = [](std::function<void(TOverlayIcon&)> edit) {
    return [edit](TOverlay& o) { edit(static_cast<TOverlayIcon&>(o)); };
  };
  const auto scale = [](std::function<void(TOverlayScale&)> edit) {
    return [edit](TOverlay& o) { edit(static_cast<TOverlayScale&>(o)); };
  };
  const struct {
    const char* name;
    bool isScale;
    std::function<void(TOverlay&)> edit;
    // Number of bytes missing from the end of the saved stream. With 0 the stream is complete and
    // the error comes from the edited value. The rows with 1 rely on the last byte being the
    // icon's presence byte or the scale's DrawScribble, so a field appended to either stream
    // changes what they test.
    std::size_t cut;
    const char* message;
  } rows[] = {
      {"image method 11", false, icon([](auto& i) { i.ImageMethod = static_cast<TAggregatedColorMethodDef>(11); }), 0,
       "Invalid enum value: 11"},
      {"icon method state -1", false,
       icon([](auto& i) { i.FIconMethodState = static_cast<TAggregatedColorMethodDef>(-1); }), 0,
       "Invalid enum value: -1"},
      {"transparent mode 4", false, icon([](auto& i) { i.TransparentMode = static_cast<TIconTransparentModeDef>(4); }),
       0, "Invalid enum value: 4"},
      {"horizontal margin method 3", false,
       icon([](auto& i) { i.HorMarginMethod = static_cast<TIconSizeMethodDef>(3); }), 0, "Invalid enum value: 3"},
      {"size method 5", false, icon([](auto& i) { i.SizeMethod = static_cast<TIconSizeMethodDef>(5); }), 0,
       "Invalid enum value: 5"},
      {"icon without its presence byte", false, icon([](auto&) {}), 1, "Stream Read Error"},
      {"custom icon cut short", false, icon([](auto& i) { i.CustomIcon = TIcon::FromBytes(PngBytes(2)); }), 3,
       "Stream Read Error"},
      {"scale highlight 6", true, scale([](auto& s) { s.ScaleHiglight = static_cast<TScaleHiglightDef>(6); }), 0,
       "Invalid enum value: 6"},
      {"highlight colour type 3", true, scale([](auto& s) { s.HighlightColor.Type = static_cast<TLUColorTypeDef>(3); }),
       0, "Invalid enum value: 3"},
      {"axis step unit 6", true, scale([](auto& s) { s.FAxisSteps[2].Unit = 6; }), 0, "Invalid enum value: 6"},
      {"axis step unit -1", true, scale([](auto& s) { s.FAxisSteps[0].Unit = -1; }), 0, "Invalid enum value: -1"},
      {"axis colour type 3", true, scale([](auto& s) { s.AxisColor.Type = static_cast<TLUColorTypeDef>(3); }), 0,
       "Invalid enum value: 3"},
      {"scale without DrawScribble", true, scale([](auto&) {}), 1, "Stream Read Error"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<TOverlay> saved;
    if (row.isScale)
      saved = std::make_unique<TOverlayScale>(&Level);
    else
      saved = std::make_unique<TOverlayIcon>(&Level);
    // The edit runs after construction and before saving, so the bad value reaches the stream
    // through the regular save.
    row.edit(*saved);
    EXPECT_EQ(lu_test::ErrorOfLoadingCutStream(*saved, row.cut), row.message);
  }
}

TEST_F(OverlayIconsAndScales, AnAttributeTheDataSetDoesNotKnowIsRefused) {
  // The saved icon refers to an attribute by its UID; the level loading it has no data set that knows it.
  TOverlayIcon saved(&Level);
  // The stream is put together by hand, because an icon on this level has no attribute that a
  // regular save could write.
  TStringStream stream;
  const TLoadSave save = lu_test::CurrentSave();
  // The qualified call bypasses virtual dispatch and writes only the TOverlayArea part, leaving
  // the icon's own fields to be added by hand.
  saved.TOverlayArea::tofromStream(save, stream);
  // The order has to match what the icon load reads after the area part; the third UID is the
  // attribute that cannot be found. The stream ends here because the load is expected to get no
  // further.
  for (TUID uid : {TUID(), TUID(), TUID(8, 8), TUID()}) save.tofromBinaryUID(stream, uid);
  TOverlayIcon loaded(&Level);
  TStringStream input(stream.Data());
  EXPECT_THROW(loaded.tofromStream(lu_test::CurrentLoad(), input), lu::AssertionFailure);
  // The failed load must not leave the icon with an attribute set.
  EXPECT_EQ(loaded.FAggregateAttribute, nullptr);
}

TEST_F(OverlayIconsAndScales, DifferencesNameExactlyWhatMustBeRedrawn) {
  // An empty text means that nothing needs redrawing. Names, render state and the axis steps and
  // state must not cause a redraw, while a changed setting must. Sizes start at 50, so 51 is the
  // smallest step up that counts as a change.
  const struct {
    const char* name;
    std::function<void(TOverlayIcon&)> edit;
    const char* bits;
  } iconRows[] = {
      {"nothing", [](auto&) {}, ""},
      {"only the name", [](auto& i) { i.Name = "x"; }, ""},
      {"image map", [](auto& i) { i.ImageMap.UID = TUID(3, 3); }, "diRenderAlways"},
      {"image map name only", [](auto& i) { i.ImageMap.Name = "other"; }, ""},
      {"size", [](auto& i) { i.SizeOfNode = 51; }, "diRenderAlways"},
      {"transparent colour", [](auto& i) { i.TransColor = 0; }, "diRenderAlways"},
      {"size expression", [](auto& i) { i.SizeExpression.SetText("2"); }, "diRenderAlways"},
      {"a custom icon", [](auto& i) { i.CustomIcon = std::make_unique<TIcon>(); }, "diRenderAlways"},
      {"render state only", [](auto& i) { i.FIconFlag = true, i.FIconMethodState = acSum; }, ""},
      {"visibility", [](auto& i) { i.Visibility = vbMouse; }, "diRenderAlways"},
  };
  for (const auto& row : iconRows) {
    SCOPED_TRACE(row.name);
    TOverlayIcon a(&Level);
    TOverlayIcon b(&Level);
    row.edit(b);
    EXPECT_EQ(BitsText(a.GetDifferences(b)), row.bits);
    // The result must not depend on which side holds the change, which matters most for the custom
    // icon that only one of the two has.
    EXPECT_EQ(BitsText(b.GetDifferences(a)), row.bits);
  }
  TOverlayIcon first(&Level);
  TOverlayIcon second(&Level);
  first.CustomIcon = TIcon::FromBytes(PngBytes(2));
  second.CustomIcon = std::make_unique<TIcon>(*first.CustomIcon);
  EXPECT_EQ(BitsText(first.GetDifferences(second)), "") << "a copy carries the stamp";
  // Built from equal bytes but separately, so it gets a stamp of its own. The comparison goes by
  // the stamp and reports a change, although the pictures look alike.
  second.CustomIcon = TIcon::FromBytes(PngBytes(2));
  EXPECT_EQ(BitsText(first.GetDifferences(second)), "diRenderAlways") << "another stamp, whatever the bytes";

  const struct {
    const char* name;
    std::function<void(TOverlayScale&)> edit;
    const char* bits;
  } scaleRows[] = {
      {"nothing", [](auto&) {}, ""},
      {"only the axis steps", [](auto& s) { s.FAxisSteps[0].Count = 9; }, ""},
      {"only the axis state", [](auto& s) { s.FAxisState.Integer = 9; }, ""},
      {"highlight", [](auto& s) { s.ScaleHiglight = shMonths; }, "diRenderAlways diScales"},
      {"visibility", [](auto& s) { s.Visibility = vbMouse; }, "diRenderAlways diScales"},
      {"font style", [](auto& s) { s.ScaleFont.SetStyle(fsItalic); }, "diRenderAlways diScales"},
      {"line colour", [](auto& s) { s.LineColor.Color = 1; }, "diRenderAlways diScales"},
      {"scribble", [](auto& s) { s.DrawScribble = false; }, "diRenderAlways diScales"},
      {"in front", [](auto& s) { s.ScaleInFront = true; }, "diRenderAlways diScales"},
  };
  for (const auto& row : scaleRows) {
    SCOPED_TRACE(row.name);
    TOverlayScale a(&Level);
    TOverlayScale b(&Level);
    row.edit(b);
    EXPECT_EQ(BitsText(a.GetDifferences(b)), row.bits);
  }

  // Overlays of different kinds can be compared without an error, unlike Assign, which refuses
  // them.
  TOverlayScale scale(&Level);
  TOverlayIcon icon(&Level);
  EXPECT_EQ(BitsText(scale.GetDifferences(icon)), "diRenderAlways diScales") << "a scale adds its bit";
}

TEST_F(OverlayIconsAndScales, AssignCopiesTheSettingsAndKeepsAPictureWithTheSameStamp) {
  TOverlayIcon source(&Level);
  SetAllAway(source);
  TOverlayIcon target(&Level);
  target.Assign(source);
  EXPECT_EQ(Describe(target), Describe(source));
  ASSERT_TRUE(target.CustomIcon);
  EXPECT_NE(target.CustomIcon.get(), source.CustomIcon.get()) << "a copy of its own";
  EXPECT_EQ(target.CustomIcon->Id(), source.CustomIcon->Id());

  // The second Assign finds equal stamps and must keep the existing object, so pointers to it stay
  // valid and the picture is not copied again.
  const TIcon* held = target.CustomIcon.get();
  target.Assign(source);
  EXPECT_EQ(target.CustomIcon.get(), held) << "the same stamp: the icon held stays";

  source.CustomIcon = TIcon::FromBytes(PngBytes(5));
  target.Assign(source);
  ASSERT_TRUE(target.CustomIcon);
  EXPECT_EQ(target.CustomIcon->Width(), 5) << "another stamp: replaced";

  // A source without an icon clears the one in the target, so null is copied like any other value.
  source.CustomIcon.reset();
  target.Assign(source);
  EXPECT_EQ(target.CustomIcon, nullptr);

  TOverlayScale scaleSource(&Level);
  SetAllAway(scaleSource);
  scaleSource.FAxisState.Integer = 5;
  // Set and checked on its own because Describe does not include it.
  scaleSource.ScaleTopEdge = {2, hgTop};
  TOverlayScale scaleTarget(&Level);
  scaleTarget.Assign(scaleSource);
  EXPECT_EQ(Describe(scaleTarget), Describe(scaleSource)) << "the axis steps included";
  // The source holds 5, and the target stays at its constructed 0. The axis steps, though also
  // render state, are copied, so the two must not be treated alike.
  EXPECT_EQ(scaleTarget.FAxisState.Integer, 0) << "the axis state is not copied";
  EXPECT_EQ(scaleTarget.ScaleTopEdge, scaleSource.ScaleTopEdge);

  // The target is a scale and the source an icon, so the call has to fail instead of copying only
  // the part they share.
  EXPECT_THROW(scaleTarget.Assign(source), lu::AssertionFailure) << "another kind";
}
