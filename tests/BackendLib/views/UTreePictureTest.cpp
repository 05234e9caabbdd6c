#include "fixtures/common/ProgramFolder.h"
#include "fixtures/views/TreePictureTesting.h"
#include "rendering/UImageToPNG.h"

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
  // Compares with the golden picture beside the test program; without one (a new picture) the drawn
  // one is written there for a look and the test fails.
  void ExpectGolden(const std::string& name) {
    Prepare(Width, Height);
    const QImage first = Draw(Width, Height);
    // Drawing again changes nothing: no state of one picture leaks into the next.
    const QImage second = Draw(Width, Height);
    EXPECT_TRUE(first == second) << name << " differs when drawn again";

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

}  // namespace
