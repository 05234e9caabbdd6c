/*
 * Checks charts whose attribute values are themselves PNG pictures: an icon must show the picture
 * of its node's value, and the drawing commands must tell the client when it can draw such
 * pictures itself. The tests add icons to the view's level first, because Prepare builds the tree
 * from it, and then reach the tree's own overlays by UID.
 */
#include "fixtures/views/TreePictureTesting.h"
#include "gr32/UBitmap32.h"
#include "gr32/USoftwareRenderer.h"
#include "json/UParseJson.h"
#include "model/UDependencyCallback.h"
#include "model/UIcon.h"
#include "views/UOverlayScale.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdint>
#include <string>

namespace {

using namespace DudizezAzevoz;

// An 8 by 8 PNG picture of one colour.
std::string Png(uint32_t argb) {
  QImage image(8, 8, QImage::Format_ARGB32);
  image.fill(argb);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  // The buffer has to be open for writing before the image is saved into it.
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// Full alpha makes these values directly comparable with the pixels read back.
constexpr uint32_t Blue = 0xFF0000FFu;
constexpr uint32_t Green = 0xFF00FF00u;

// Two records whose values are pictures, a blue and a green one, each a node of the chart's one level.
class ValuePictures : public lu_test::TreePictureFixture {
 protected:
  TAttributePlain* Picture = nullptr;

  void SetUp() override {
    TreePictureFixture::SetUp();
    Picture = Attribute("Picture", {Png(Blue), Png(Green)});
    Picture->FHasPasfotos = true;
    Picture->DeInitialize("pictures");
    MakeView({Picture});
  }

  TOverlayIcon& AddIcon(TAggregatedColorMethod method) {
    auto& icon = *static_cast<TOverlayIcon*>(ViewLevel(1).AddOverlay(std::make_unique<TOverlayIcon>(&ViewLevel(1))));
    icon.ImageMethod = method;
    return icon;
  }
  // Usable only after Prepare, and for an icon the tree has: the result of the search is
  // dereferenced unchecked.
  TOverlayIcon& InTree(const TOverlayIcon& icon) { return *static_cast<TOverlayIcon*>(Tree->FindOverlayByUID(icon.FUID)); }
};

TEST_F(ValuePictures, EachNodeDrawsThePictureOfItsValue) {
  const TOverlayIcon& icon = AddIcon(acCategoryValue);
  Prepare(200, 100);
  TTreeLevel& level = Level(1);
  ASSERT_EQ(level.LevelNodesCount, 2);
  TBitmap32 measuring;
  measuring.SetSize(200, 100);
  TSoftwareRenderer renderer;
  // The renderer has the size of the drawn picture, so the place it reports can be used as pixel
  // coordinates there.
  renderer.Right = renderer.ChartWidth = 200;
  renderer.Bottom = renderer.ChartHeight = 100;
  const QImage picture = Draw(200, 100);
  for (int32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // The expected picture is found through the node's value index, so the test does not depend on
    // the order of the nodes.
    const TValueIndex v = level.NValueIndex[static_cast<uint64_t>(i)];
    const TIcon* expected = Picture->GetValuePicture(v);
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(level.GetOverlayIconPicture(InTree(icon), i, 1, NoDependencyTracking), expected);
    TRect place;
    ASSERT_TRUE(level.RenderIcon(renderer, i, &measuring, InTree(icon), NoDependencyTracking, 0, &place, true));
    const QRgb colour = expected->DecodedImage().pixel(4, 4);
    // Without this check a picture that decoded to nothing could match an equally blank chart.
    EXPECT_TRUE(colour == Blue || colour == Green);
    // The middle of the icon keeps clear of its edges, where scaling may blend colours.
    EXPECT_EQ(picture.pixel((place.Left + place.Right) / 2, (place.Top + place.Bottom) / 2), colour);
  }
}

// The three icons differ in one condition each: the first has the category method and a chosen
// attribute, the second a custom method, the third no attribute. The JSON lists them in the order
// they were added.
TEST_F(ValuePictures, TheClientDrawsThePicturesOfAnAttributeWhoseDataArePictures) {
  TOverlayIcon& chosen = AddIcon(acCategoryValue);
  chosen.Visibility = vbMouse;
  chosen.ImageMap = {Picture->UID(), Picture->Name()};
  TOverlayIcon& custom = AddIcon(acCustom);
  custom.Visibility = vbMouse;
  custom.ImageMap = chosen.ImageMap;
  TOverlayIcon& unchosen = AddIcon(acCategoryValue);
  unchosen.Visibility = vbMouse;
  Picture->FPictureCount = 2;
  Prepare(200, 100);
  rapidjson::Document doc;
  ParseJson(doc, Tree->GetDrawingCommands().GetJSON(), JsonExpectObject, true);
  const rapidjson::Value& icons = doc["level"][1];
  ASSERT_EQ(icons.Size(), 3u);
  EXPECT_TRUE(icons[0]["dataContainsImages"].GetBool());
  EXPECT_FALSE(icons[1]["dataContainsImages"].GetBool()) << "a custom icon";
  EXPECT_FALSE(icons[2]["dataContainsImages"].GetBool()) << "no attribute chosen";
}

}  // namespace
