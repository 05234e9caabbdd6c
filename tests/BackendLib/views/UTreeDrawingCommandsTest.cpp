/*
 * Checks the JSON in which a tree describes the overlays that react to selection or the mouse. The
 * fixture groups sales by region and registers an action in the global table, to which overlays
 * refer by UID. Tests add overlays to the levels of the view, then let the picture be prepared at
 * 200 by 100 and ask the tree for its commands. The reply is parsed and compared by level, by
 * position of the overlay and by key.
 */
#include "actions/UTableItemAction.h"
#include "fixtures/views/TreePictureTesting.h"
#include "json/UParseJson.h"
#include "views/UOverlayLabel.h"
#include "views/UOverlayLines.h"
#include "views/UOverlayShapes.h"
#include "views/UTree.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// Sales by region: the top level holds a label, the regions a rectangle shown on selection without an
// action, one with an action, a plain line (left out), a mouse-over hint and a label.
class DrawingCommands : public lu_test::TreePictureFixture {
 protected:
  // The global table owns the action; this pointer serves to read its UID.
  TTableItemAction* Action = nullptr;

  template <class T>
  T& Add(int32_t depth) {
    // The overlay goes to the view's level, not to the tree's, so it has to be added before the
    // picture is prepared. The cast holds because the overlay handed back is the T just made.
    return *static_cast<T*>(ViewLevel(depth).AddOverlay(std::make_unique<T>(&ViewLevel(depth))));
  }

  void SetUp() override {
    TreePictureFixture::SetUp();
    MakeSales();
    MakeView({Region});
    TTable* global = DataSet.GetGlobalTable();
    auto owned = std::make_unique<TTableItemAction>(global);
    owned->SetName("Click");
    // The unique pointer is empty after the move, so the action has to be taken from the return
    // value.
    Action = static_cast<TTableItemAction*>(global->AddAttribute(std::move(owned), false, false));
  }

  std::string Commands() {
    // The tree is asked only after the layout, since the reply holds values such as the direction
    // of the nodes.
    Prepare(200, 100);
    return Tree->GetDrawingCommands().GetJSON();
  }
};

TEST_F(DrawingCommands, SelectedOverlaysWithTheirIndexes) {
  ViewLevel(0).DivideMethod = divTraditional;
  auto& title = Add<TOverlayLabel>(0);
  title.Name = "Title";
  // Position 0 on the level. It is shown on selection but has no action, so it gets no command,
  // yet it still counts in the indexes of those after it.
  auto& veil = Add<TOverlayRectangle>(1);
  veil.Visibility = vbSelect;
  auto& clickable = Add<TOverlayRectangle>(1);
  clickable.Visibility = vbSelect;
  clickable.OnClickActionList.UID = Action->UID();
  // The colours are written as alpha, red, green, blue: 0xFFFF0000 appears in the reply as
  // [255,0,0,1], with alpha scaled to 1.
  clickable.RectangleColor = {TUID(), "", 0xFFFF0000u, cmCustom};
  // Zero alpha makes the fill invisible, and the reply then says FillRectangle false.
  clickable.FillRectColor = {TUID(), "", 0x00000000u, cmCustom};
  Add<TOverlayLine>(1);
  auto& hint = Add<TOverlayHint>(1);
  hint.Visibility = vbMouse;
  auto& value = Add<TOverlayLabel>(1);
  value.OutlineRectangleColor = {TUID(), "", 0xFF7F7F7Fu, cmCustom};
  value.PositionX = lpxRightOfInner;

  const std::string json = Commands();
  rapidjson::Document doc;
  ParseJson(doc, json, JsonExpectObject, true);
  ASSERT_EQ(doc.MemberCount(), 1u);
  const rapidjson::Value& levels = doc["level"];
  // Top, regions and records. The records level has no overlays but keeps an empty array, so the
  // position in the array is the depth.
  ASSERT_EQ(levels.Size(), 3u);
  EXPECT_EQ(levels[2].Size(), 0u);

  ASSERT_EQ(levels[0].Size(), 1u);
  const rapidjson::Value& top = levels[0][0];
  EXPECT_EQ(std::string(top["action"].GetString()), "");
  EXPECT_EQ(top["level"].GetInt(), 0);
  EXPECT_EQ(top["index"].GetInt(), 0);
  EXPECT_FALSE(top["ismouse"].GetBool());
  EXPECT_TRUE(top["Label"].GetBool());
  EXPECT_EQ(std::string(top["name"].GetString()), "Title");
  // A traditional top level with its single node laid out along x.
  EXPECT_EQ(top["Dir"].GetInt(), 1);
  EXPECT_EQ(std::string(top["textalign"].GetString()), "center");

  // The rectangle on selection without an action and the plain line are left out: indexes 1, 3 and 4.
  const rapidjson::Value& regions = levels[1];
  ASSERT_EQ(regions.Size(), 3u);
  EXPECT_EQ(regions[0]["index"].GetInt(), 1);
  // The reply marks that there is an action with a fixed word; the attribute's name, Click, does
  // not appear.
  EXPECT_EQ(std::string(regions[0]["action"].GetString()), "action");
  EXPECT_FALSE(regions[0]["ismouse"].GetBool());
  EXPECT_TRUE(regions[0]["Rectangle"].GetBool());
  // The test sets no gradient style, so this is the one a new rectangle has.
  EXPECT_EQ(std::string(regions[0]["gradientdirection"].GetString()), "Radial");
  EXPECT_EQ(regions[1]["index"].GetInt(), 3);
  EXPECT_TRUE(regions[1]["ismouse"].GetBool());
  EXPECT_TRUE(regions[1]["Hint"].GetBool());
  EXPECT_EQ(regions[2]["index"].GetInt(), 4);
  // The outline colour is sent as a signed 32-bit number: 0xFF7F7F7F is 4286545791, and less 2^32
  // that is -8421505.
  EXPECT_EQ(regions[2]["outlinecolor"].GetInt(), -8421505);
  EXPECT_EQ(std::string(regions[2]["textalign"].GetString()), "right");
  // A new label shows its category.
  EXPECT_TRUE(regions[2]["ShowsCategory"].GetBool());

  // The keys in their order, the colour arrays as written.
  EXPECT_NE(json.find(R"({"action":"action","level":1,"index":1,"ismouse":false,"Rectangle":true,"borders":true,)"
                      R"("color":[255,0,0,1],"drawBorder":{"left":true,"top":true,"right":true,"bottom":true},)"
                      R"("width":1,"FillRectangle":false,"filllColor":[0,0,0,0],)"),
            std::string::npos)
      << json;
}

// One UID belongs to a plain attribute and the other to nothing known. Both count as no action,
// but the rectangles are still sent because their visibility is not the one for selection.
TEST_F(DrawingCommands, ActionOfAnotherKindIsNoAction) {
  auto& rectangle = Add<TOverlayRectangle>(1);
  rectangle.OnClickActionList.UID = Region->UID();
  auto& unknown = Add<TOverlayRectangle>(1);
  unknown.OnClickActionList.UID = TUID(0x77, 0x77);
  rapidjson::Document doc;
  ParseJson(doc, Commands(), JsonExpectObject, true);
  ASSERT_EQ(doc["level"][1].Size(), 2u);
  EXPECT_EQ(std::string(doc["level"][1][0]["action"].GetString()), "");
  EXPECT_EQ(std::string(doc["level"][1][1]["action"].GetString()), "");
}

TEST_F(DrawingCommands, GradientStyleOutOfRangeFailsTheReply) {
  auto& rectangle = Add<TOverlayRectangle>(1);
  rectangle.Visibility = vbMouse;
  // The cast forces a value that the enumeration does not name, which the reply has no word for.
  rectangle.GradientStyle = TGradientStyle(static_cast<TGradientStyleDef>(3));
  // Prepared outside the try block, so an error of the layout cannot be taken for the expected
  // one.
  Prepare(200, 100);
  try {
    Tree->GetDrawingCommands();
    // Reached only when nothing was thrown. An exception of another type passes the handler and
    // fails the test too.
    FAIL() << "no error";
  } catch (const lu::exception& e) {
    EXPECT_EQ(std::string(e.what()), "Invalid enum value.");
  }
}

TEST_F(DrawingCommands, DirectionUnknownForSquarifiedLevels) {
  auto& label = Add<TOverlayLabel>(1);
  label.Name = "Region";
  ViewLevel(1).DivideMethod = divSquarify;
  rapidjson::Document doc;
  ParseJson(doc, Commands(), JsonExpectObject, true);
  // Squarified nodes run along neither axis, so -1 stands where a traditional level laid out along
  // x has 1.
  EXPECT_EQ(doc["level"][1][0]["Dir"].GetInt(), -1);
}

}  // namespace
