/*
 * Runs the composite members of TLoadSave (colours, old opacity values, fonts, SAP connections and
 * old images) against small node trees in memory. One tofrom call writes or reads depending on the
 * mode of the TLoadSave it is called on, so the round trips save into a node and load from the
 * same node into another object. CurrentLoadSave uses the current version, while BeforeMajor,
 * AtMajor, BeforeMinor and VersionLoadSave choose a version around a threshold to reach the
 * conversions of old documents. A context can turn the call into a listing or processing pass that
 * does not write.
 */
#include "datasources/UDatasourcePassword.h"
#include "datasources/UR3Connection.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/storage/StreamProbes.h"
#include "model/ULUColor.h"
#include "model/ULoadSaveContext.h"
#include "model/UFontSettings.h"
#include "storage/document/UStreamLoadSave.h"

#include <QFont>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::AtMajor;
using lu_test::BeforeMajor;
using lu_test::BeforeMinor;
using lu_test::CurrentLoadSave;
using lu_test::MessageOf;
using lu_test::VersionLoadSave;

// The colour value has four different bytes, alpha 0x12 and the rest 0x345678, so a test can tell
// which part of it a call changed.
TLUColor Named(TUID uid, std::string name) {
  TLUColor c;
  c.UID = uid;
  c.Name = std::move(name);
  c.Type = cmNormal;
  c.Color = 0x12345678;
  return c;
}

TEST(ColorMembers, NormalAndCustomColoursRoundTrip) {
  for (auto [save, load] : {std::pair{lseSaveXML, lseLoadXML}, {lseSaveJson, lseLoadJson}}) {
    TLUColor custom;
    custom.Color = 0x80FF0000;
    TLUColor normal = Named(TUID(3, 3), "Brand");
    auto node = MakeBXMLNode("Item");
    CurrentLoadSave(save).tofromColor(node, custom, "Fill", 0);
    CurrentLoadSave(save).tofromColor(node, normal, "Line", 0);
    EXPECT_EQ(node->FindChild("Fill")->FMergeType, mtColorRef);
    // Starts with a UID and a name of its own, so the load runs over a used object rather than a
    // fresh one.
    TLUColor c1 = Named(TUID(9, 9), "stale");
    c1.Type = cmCustom;
    TLUColor c2;
    CurrentLoadSave(load).tofromColor(node, c1, "Fill", 0);
    CurrentLoadSave(load).tofromColor(node, c2, "Line", 0);
    EXPECT_EQ(c1, custom);
    EXPECT_EQ(c2.UID, TUID(3, 3));
    EXPECT_EQ(c2.Type, cmNormal);
    // Outside JSON a normal colour keeps no value of its own.
    EXPECT_EQ(c2.Color, save == lseSaveJson ? 0x12345678u : 0xFFFFFFFFu);
  }
}

TEST(ColorMembers, OldFilesHeldPlainValues) {
  auto node = MakeBXMLNode("Item");
  // This is 0xFF0000FF in decimal. Before MajorUIDColors the element's value was the colour
  // itself, so the load yields a custom colour and must clear the UID and name that were there.
  node->AddChild("Color")->SetValue("4278190335");
  TLUColor c = Named(TUID(1, 2), "x");
  BeforeMajor(lseLoadXML, MajorUIDColors).tofromColor(node, c, "Color", 0);
  EXPECT_EQ(c.Color, 0xFF0000FFu);
  EXPECT_EQ(c.Type, cmCustom);
  EXPECT_TRUE(c.UID.empty());
  EXPECT_EQ(c.Name, "");
}

TEST(ColorMembers, ListingAndProcessingPasses) {
  TLoadSaveContext context;
  context.Kind = rtListUsed;
  std::vector<TListUsedType> uses;
  // The callback receives an empty text although the colour is named "Brand"; a colour use is
  // identified by its UID.
  context.OnUse = [&](const TUID& uid, std::string& text, TListUsedType type, const std::string&, TLoadSaveContext*) {
    EXPECT_EQ(uid, TUID(3, 3));
    EXPECT_EQ(text, "");
    uses.push_back(type);
  };
  TLUColor c = Named(TUID(3, 3), "Brand");
  auto node = MakeBXMLNode("Item");
  // The listing pass runs in save mode, yet it only reports the use and leaves the node without
  // children.
  CurrentLoadSave(lseSaveXML, &context).tofromColor(node, c, "Fill", 0);
  EXPECT_EQ(uses, std::vector<TListUsedType>{ltColorRef});
  EXPECT_TRUE(node->FChildNodes.empty());

  TLoadSaveContext colors;
  colors.Kind = rtProcessColors;
  // The colour arrives by reference, so the change made here lands in the caller's object.
  colors.OnColor = [](TLUColor& color) { color.Name = "seen"; };
  CurrentLoadSave(lseSaveXML, &colors).tofromColor(node, c, "Fill", 0);
  EXPECT_EQ(c.Name, "seen");
}

struct AlphaCase {
  const char* name;
  std::string stored;  // empty: no element
  // fullScale is the stored number that stands for alpha 255. A def of -1 with no element gives a
  // full 255.
  double fullScale, def;
  // Set when the stored number runs the other way, so that 0 becomes alpha 255.
  bool invert;
  uint32_t alpha;
};

class LegacyAlpha : public testing::TestWithParam<AlphaCase> {};

// Only the top byte may change: the lower three keep 0x345678. The type turns from cmNormal into
// cmLegacyOldApplication.
TEST_P(LegacyAlpha, FoldsIntoTheAlphaByte) {
  auto node = MakeBXMLNode("Overlay");
  if (!GetParam().stored.empty()) node->AddChild("Opacity")->SetValue(GetParam().stored);
  TLUColor c = Named(TUID(1, 1), "x");
  BeforeMajor(lseLoadXML, MajorAlphaInColors)
      .tofromLegacyAlpha(node, "Opacity", c, GetParam().fullScale, GetParam().def, GetParam().invert);
  EXPECT_EQ(c.Color >> 24, GetParam().alpha);
  EXPECT_EQ(c.Color & 0xFFFFFF, 0x345678u);
  EXPECT_EQ(c.Type, cmLegacyOldApplication);
}

// The alpha is the stored value scaled to 255, cut off rather than rounded, and clamped to 0 to
// 255: 0.5 on a scale of 1 is 127.5 and gives 127, 300 gives 255 and -5 gives 0. A scale of 0 must
// give 0 instead of dividing by it. The row names become part of the test names, so they have to
// be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, LegacyAlpha,
                         testing::Values(AlphaCase{"Truncated", "127.9", 255.0, -1.0, false, 127},
                                         AlphaCase{"ClampedHigh", "300", 255.0, -1.0, false, 255},
                                         AlphaCase{"ClampedLow", "-5", 255.0, -1.0, false, 0},
                                         AlphaCase{"Inverted", "0", 255.0, 0.0, true, 255},
                                         AlphaCase{"UnitScale", "0.5", 1.0, -1.0, false, 127},
                                         AlphaCase{"MissingUsesFullScale", "", 1.0, -1.0, false, 255},
                                         AlphaCase{"ZeroScale", "0", 0.0, -1.0, false, 0}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ColorMembers, LegacyAlphaOnlyForOldLoads) {
  auto node = MakeBXMLNode("Overlay");
  // An opacity of 0 would wipe the alpha byte if it were applied, so an unchanged 0x12345678 shows
  // that neither a load at the threshold version nor a save for an older one touches the colour.
  node->AddChild("Opacity")->SetValue("0");
  TLUColor c = Named(TUID(1, 1), "x");
  AtMajor(lseLoadXML, MajorAlphaInColors).tofromLegacyAlpha(node, "Opacity", c, 255.0, -1.0, false);
  BeforeMajor(lseSaveXML, MajorAlphaInColors).tofromLegacyAlpha(node, "Opacity", c, 255.0, -1.0, false);
  EXPECT_EQ(c.Color, 0x12345678u);
  EXPECT_EQ(c.Type, cmNormal);
}

TEST(FontMembers, RoundTripAndMissingElement) {
  TFontSettings font;
  font.SetName("Arial");
  font.SetSize(9);
  font.SetStyle(fsItalic);
  TLUColor red;
  red.Color = 0xFFFF0000;
  font.SetColor(red);
  auto node = MakeBXMLNode("Item");
  CurrentLoadSave(lseSaveXML).tofromFont(node, font, "Font");
  TFontSettings loaded;
  // Bold is set first so that the load has to replace the style; adding italic to it would leave
  // both on.
  loaded.SetStyle(fsBold);
  CurrentLoadSave(lseLoadXML).tofromFont(node, loaded, "Font");
  EXPECT_EQ(loaded.Name, "Arial");
  EXPECT_EQ(loaded.Size, 9);
  EXPECT_EQ(loaded.Style, fsItalic);
  EXPECT_EQ(loaded.Color, red);
  const QFont& built = loaded.QtFont;
  EXPECT_TRUE(built.italic());
  EXPECT_FALSE(built.bold());
  // The Qt font is rebuilt on load with a converted size: 9 / 1.6 = 5.625 points.
  EXPECT_DOUBLE_EQ(built.pointSizeF(), 9 / 1.6);

  TFontSettings reset = loaded;
  // With no Font element the name, size and colour go back to their defaults, while the style
  // keeps the italic copied from loaded.
  CurrentLoadSave(lseLoadXML).tofromFont(MakeBXMLNode("Item"), reset, "Font");
  EXPECT_EQ(reset.Name, "Roboto");
  EXPECT_EQ(reset.Size, 12);
  EXPECT_EQ(reset.Color.Color, 0xFFFFFFFFu);
  EXPECT_EQ(reset.Color.Type, cmCustom);
  EXPECT_EQ(reset.Style, fsItalic) << "the styles stay";
}

TEST(FontMembers, SparseAndOldElements) {
  auto node = MakeBXMLNode("Item");
  // A present element with missing members is not the same as a missing element: here the name
  // becomes empty rather than "Roboto", and the style becomes 15, its four lowest bits set.
  node->AddChild("Font")->AddChild("Size")->SetValue("10");
  TFontSettings sparse;
  CurrentLoadSave(lseLoadXML).tofromFont(node, sparse, "Font");
  EXPECT_EQ(sparse.Size, 10);
  EXPECT_EQ(sparse.Name, "");
  EXPECT_EQ(sparse.Style, 15) << "a present element without style members means all on";

  // For versions before MinorAnyFontFamily, "Arial" and an empty name are replaced by "Roboto",
  // while "Roboto Condensed" is kept.
  for (auto [name, expected] :
       {std::pair{"Arial", "Roboto"}, {"Roboto Condensed", "Roboto Condensed"}, {"", "Roboto"}}) {
    auto old = MakeBXMLNode("Item");
    old->AddChild("Font")->AddChild("Name")->SetValue(name);
    TFontSettings f;
    BeforeMinor(lseLoadXML, MinorAnyFontFamily).tofromFont(old, f, "Font");
    EXPECT_EQ(f.Name, expected);
  }

  auto signedColor = MakeBXMLNode("Item");
  // 255 is 0x000000FF, a value without alpha. For a version below both thresholds the load fills
  // the top byte, which gives 0xFF0000FF.
  signedColor->AddChild("Font")->AddChild("Color32")->SetValue("255");
  TFontSettings signedFont;
  VersionLoadSave(lseLoadXML, MajorUIDColors - 1, MinorUnsignedColorValues - 1)
      .tofromFont(signedColor, signedFont, "Font");
  EXPECT_EQ(signedFont.Color.Color, 0xFF0000FFu);
}

TEST(ConnectionMembers, PasswordIsWrittenEncipheredAndReadBack) {
  TR3ConnectionConfig c{"sap.local", 3, "user", "secret", "100", "EN", "Z_MODULE"};
  auto node = MakeBXMLNode("Source");
  CurrentLoadSave(lseSaveXML).tofromSapConnection(node, c, "Connection");
  const TBXMLNodePtr connection = node->FindChild("Connection");
  std::vector<std::string> names;
  for (const auto& child : connection->FChildNodes) names.push_back(child->Name());
  // The children are compared in order. The function module given above is not among them, which
  // is why it comes back empty after the load.
  EXPECT_EQ(names, (std::vector<std::string>{"Host", "SystemNumber", "Username", "Password", "Client", "Language"}));
  const std::string stored = connection->FindChild("Password")->FValue;
  // This holds as long as ProtectPassword returns the same text for the same input; a random part
  // in its result would make the comparison fail.
  EXPECT_EQ(stored, ProtectPassword("secret"));
  EXPECT_EQ(stored.find("secret"), std::string::npos);

  TR3ConnectionConfig loaded;
  CurrentLoadSave(lseLoadXML).tofromSapConnection(node, loaded, "Connection");
  EXPECT_EQ(loaded.Host, "sap.local");
  EXPECT_EQ(loaded.SystemNumber, 3);
  EXPECT_EQ(loaded.Client, "100");
  EXPECT_EQ(loaded.Password, "secret");
  EXPECT_EQ(loaded.FunctionModule, "");

  // A document of an earlier version holds the password in clear.
  connection->FindChild("Password")->SetValue("old");
  CurrentLoadSave(lseLoadXML).tofromSapConnection(node, loaded, "Connection");
  EXPECT_EQ(loaded.Password, "old");
}

TEST(ImageMembers, ReadsPiecesAndRefusesEverythingElse) {
  auto node = MakeBXMLNode("Item");
  auto image = node->AddChild("Image");
  image->AddChild("PNGData")->SetValue("AAECAwQF");  // 6 bytes
  image->AddChild("PNGData")->SetValue("BgcI");      // 3 bytes
  // The decoded pieces are joined in order, 6 + 3 = 9 bytes. The explicit length is needed because
  // the data begins with a zero byte, at which a plain C string would end.
  EXPECT_EQ(CurrentLoadSave(lseLoadXML).tofromLegacyImage(node, "Image"), std::string("\0\1\2\3\4\5\6\7\10", 9));

  auto sized = MakeBXMLNode("Item");
  auto sizedImage = sized->AddChild("Image");
  // The stored size cuts the decoded data: 4 of the 6 bytes remain. A size beyond the data, such
  // as 2000000000 below, yields just the 6 bytes, and a negative one yields none.
  sizedImage->AddChild("NonEncryptedSize")->SetValue("4");
  sizedImage->AddChild("Pixels")->SetValue("AAECAwQF");
  EXPECT_EQ(CurrentLoadSave(lseLoadXML).tofromLegacyImage(sized, "Image"), std::string("\0\1\2\3", 4));
  // A damaged size neither crashes nor allocates beyond the data.
  sizedImage->FindChild("NonEncryptedSize")->SetValue("-7");
  EXPECT_EQ(CurrentLoadSave(lseLoadXML).tofromLegacyImage(sized, "Image"), "");
  sizedImage->FindChild("NonEncryptedSize")->SetValue("2000000000");
  EXPECT_EQ(CurrentLoadSave(lseLoadXML).tofromLegacyImage(sized, "Image"), std::string("\0\1\2\3\4\5", 6));

  auto nil = MakeBXMLNode("Item");
  nil->AddChild("Image")->AddChild("IsNil")->SetValue("True");
  EXPECT_EQ(CurrentLoadSave(lseLoadXML).tofromLegacyImage(nil, "Image"), "");

  EXPECT_EQ(MessageOf([&] { CurrentLoadSave(lseSaveXML).tofromLegacyImage(MakeBXMLNode("Item"), "Image"); }),
            "Saving TImage obsolete.");
  TLoadSaveContext pass;
  // A context with a pass is refused even in load mode, with the same message as a save; only a
  // plain load reads an image.
  pass.Kind = rtApplyUIDMapping;
  EXPECT_EQ(MessageOf([&] { CurrentLoadSave(lseLoadXML, &pass).tofromLegacyImage(node, "Image"); }),
            "Saving TImage obsolete.");
}

}  // namespace
