#include "fixtures/common/ProgramFolder.h"
#include "fixtures/views/TreePictureTesting.h"
#include "gr32/UImageToPNG.h"
#include "tables/UTable.h"
#include "ukiv/UKivTokensText.h"
#include "views/UOverlayLabel.h"
#include "views/UOverlayLines.h"
#include "views/UOverlayScale.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

constexpr int32_t Width = 320;
constexpr int32_t Height = 240;

// A channel may differ this much (anti-aliased edges, interpolated copies) ...
constexpr int32_t ChannelTolerance = 48;
// ... and this share of the pixels may differ more.
constexpr double DifferingShare = 0.002;

int32_t ChannelDifference(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// The pixels that differ beyond the tolerance; every pixel when the sizes differ.
int64_t DifferingPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return int64_t{Width} * Height;
  int64_t count = 0;
  for (int32_t y = 0; y < a.height(); ++y)
    for (int32_t x = 0; x < a.width(); ++x)
      if (ChannelDifference(a.pixel(x, y), b.pixel(x, y)) > ChannelTolerance) ++count;
  return count;
}

class TreePictures : public lu_test::TreePictureFixture {
 protected:
  // A label at every node of the view level with the sum of the amounts of the node's records.
  void AmountLabels(int32_t depth) {
    auto label = std::make_unique<TOverlayLabel>(&ViewLevel(depth));
    label->Expression.Text() = "sum(records." + AttributeReferenceText(*Amount, true, 'A') + ")";
    ViewLevel(depth).AddOverlay(std::move(label));
  }

  // Compares with the golden picture beside the test program; without one (a new picture) the drawn
  // one is written there for a look and the test fails.
  void ExpectGolden(const std::string& name) {
    Prepare(Width, Height);
    const QImage first = Draw(Width, Height);
    // Drawing again changes nothing: no state of one picture leaks into the next.
    const QImage second = Draw(Width, Height);
    EXPECT_TRUE(first == second) << name << " differs when drawn again";
    // No level keeps a bitmap after the picture (a stored tree may hold none).
    for (const auto& level : Tree->TreeLevels) {
      EXPECT_EQ(level->LevelBitmap, nullptr) << name << " level " << level->Depth;
      EXPECT_EQ(level->TmpLevelBitmap, nullptr) << name << " level " << level->Depth;
    }

    const std::filesystem::path folder = lu_test::RunningProgramFolder() / "golden";
    const std::filesystem::path golden = folder / (name + ".png");
    QImage expected;
    if (!expected.load(QString::fromStdString(golden.string()))) {
      std::filesystem::create_directories(folder / "new");
      const std::filesystem::path made = folder / "new" / (name + ".png");
      std::ofstream(made, std::ios::binary) << ImageToPNGBytes(first);
      FAIL() << "no golden picture " << golden << "; the drawn one is " << made;
    }
    const QImage drawn = first.convertToFormat(QImage::Format_RGB32);
    expected = expected.convertToFormat(QImage::Format_RGB32);
    const int64_t differing = DifferingPixels(drawn, expected);
    if (differing > static_cast<int64_t>(DifferingShare * Width * Height)) {
      std::filesystem::create_directories(folder / "new");
      std::ofstream(folder / "new" / (name + ".png"), std::ios::binary) << ImageToPNGBytes(first);
      ADD_FAILURE() << name << ": " << differing << " pixels differ from " << golden;
    }
  }
};

TEST_F(TreePictures, TreeMap) {
  MakeSales();
  MakeView({Region, Product});
  SizedAndColoured();
  Framed(4);
  ViewLevel(1).DivideMethod = divSquarify;
  ViewLevel(2).DivideMethod = divSquarify;
  ViewLevel(3).DivideMethod = divSquarify;
  AmountLabels(2);
  ExpectGolden("treemap");
}

TEST_F(TreePictures, Bar) {
  MakeSales();
  MakeView({Region});
  SizedAndColoured();
  Framed(12);
  // Upright bars side by side, standing on the bottom.
  ViewLevel(1).DirectionMethod = dirmVertical;
  ViewLevel(1).DivideMethod = divBar;
  ViewLevel(1).SizeMethod = smSumOfChildren;
  ViewLevel(1).ChildrenMarginTopFixed = false;
  AmountLabels(1);
  ExpectGolden("bar");
}

TEST_F(TreePictures, Pie) {
  MakeSales();
  MakeView({Region});
  SizedAndColoured();
  Framed(6);
  ViewLevel(1).DivideMethod = divPie;
  ExpectGolden("pie");
}

TEST_F(TreePictures, ATransformedLevelDrawsItsChildrenIntoABitmapOfItsOwn) {
  MakeSales();
  MakeView({Region, Product});
  ViewLevel(2).DivideMethod = divPie;
  Prepare(Width, Height);
  TBitmap32 target;
  Tree->PrepareLevelBitmaps(&target);
  // The pie level makes the level above it polar: that level and the ones below draw at its scales,
  // the levels below into its bitmap.
  const struct {
    float ScaleX;
    float ScaleY;
    bool Own;
    bool Transformed;
  } expected[] = {{1, 1, false, false}, {0.5f, 2, true, true}, {0.5f, 2, false, false}, {0.5f, 2, false, false}};
  for (int32_t d = 0; d < Tree->LevelCount(); ++d) {
    SCOPED_TRACE(d);
    const TTreeLevel& level = Level(d);
    EXPECT_EQ(level.LevelScaleX, expected[d].ScaleX);
    EXPECT_EQ(level.LevelScaleY, expected[d].ScaleY);
    EXPECT_EQ(level.HasTransformation, expected[d].Transformed);
    EXPECT_EQ(level.TmpLevelBitmap != nullptr, expected[d].Own);
    const TBitmap32Base* drawnInto = expected[d].Own ? level.TmpLevelBitmap : d == 0 ? &target : Level(d - 1).LevelBitmap;
    EXPECT_EQ(level.LevelBitmap, drawnInto);
  }
  Tree->ReleaseLevelBitmaps();
  for (const auto& level : Tree->TreeLevels) {
    EXPECT_EQ(level->LevelBitmap, nullptr);
    EXPECT_EQ(level->TmpLevelBitmap, nullptr);
  }
}

TEST_F(TreePictures, StackedLines) {
  Attribute("Month", {"Jan", "Jan", "Jan", "Feb", "Feb", "Feb", "Mar", "Mar", "Mar", "Apr", "Apr", "Apr"});
  Product = Attribute("Product", {"Tea", "Coffee", "Cocoa", "Tea", "Coffee", "Cocoa", "Tea", "Coffee", "Cocoa", "Tea",
                                  "Coffee", "Cocoa"});
  Amount = Attribute("Amount", {"30", "12", "7", "25", "18", "9", "34", "14", "5", "28", "20", "11"}, adtDouble);
  TTableItem* month = Table->AttributeAt(Table->IndexOfAttributeName(afUser, "Month"));
  // The products share the chart; one slot per month along it; a line per product through its months,
  // each point stacked on the months before it, and the areas between successive lines filled.
  MakeView({Product, month});
  Settings().UserSizeMethod = usersizeSum;
  Settings().UserSizeAttribute = {{Amount->UID(), Amount->Name()}};
  Settings().ColorMethod = cmNoColor;
  // One value axis of 0 to 120 for every product, high enough for the running totals.
  Settings().UserSizeNormalize = true;
  Settings().UserSizeUseMaxExpression = true;
  Settings().UserSizeMaxExpression.Text() = "120";
  Framed(16);
  ViewLevel(1).DivideMethod = divMergeAllNodes;
  ViewLevel(2).DivideMethod = divBar;
  ViewLevel(2).DirectionMethod = dirmVertical;
  ViewLevel(2).HideChildren = true;
  ViewLevel(2).ChildrenMarginTopFixed = false;
  ViewLevel(2).BackgroundColorType = bgcFixed;
  ViewLevel(2).BackgroundColor.Color = 0xFFFFFFFFu;
  ViewLevel(2).AddOverlay(std::make_unique<TOverlayScale>(&ViewLevel(2)));
  auto line = std::make_unique<TOverlayNormLine>(&ViewLevel(2));
  line->NormExpression.Text() = "sum(records." + AttributeReferenceText(*Amount, true, 'A') + ")";
  line->StackLines = true;
  line->FillStack = true;
  line->LineToParentWidth = 3;
  ViewLevel(2).AddOverlay(std::move(line));
  ExpectGolden("stackedlines");
}

}  // namespace
