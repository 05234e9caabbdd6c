/*
 * Runs the colour pass of a tree level under each colour method and compares the colours that
 * reach the records level. Paint first gives each attribute value a predictable colour,
 * ValueColors computes the same colours from value names, and UpdatedColors prepares the tree,
 * runs UpdateColors on the top level and reads the deepest one. The two sides agree only while
 * they use the same base per attribute. Further tests cover trees shaped by hand, the reported
 * dependencies and a tree whose arrays were not sized.
 */
#include "UAssert.h"
#include "fixtures/views/TreeBuildTesting.h"
#include "fixtures/views/TreeShapeTesting.h"
#include "model/UDependencyCallback.h"
#include "tableitems/system/UTableItemUniqueValueColors.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"
#include "views/UViewSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::Elements;
using Colors = std::vector<TColor>;

// These three differ from each other and from the painted colours, so a row cannot pass with a
// colour from the wrong source.
constexpr TColor NoColor = static_cast<TColor>(0xFFFFFFFFu);
constexpr uint32_t SingleColor = 0xFF00AA00u;
constexpr uint32_t Background = 0xFF123456u;

// Six records grouped by G as a, a, b, b, b, c; H alternates x and y, One holds one value throughout.
class TreeLevelColors : public lu_test::TreeBuildFixture {
 protected:
  TAttributePlain* G = nullptr;
  TAttributePlain* H = nullptr;
  TAttributePlain* One = nullptr;

  // G is already in sorted order, so grouping by it keeps the records in table order and expected
  // colours can be listed row by row.
  void SetUp() override {
    TreeBuildFixture::SetUp();
    G = Attribute("G", {"a", "a", "b", "b", "b", "c"});
    H = Attribute("H", {"x", "y", "x", "y", "x", "y"});
    One = Attribute("One", std::vector<std::string>(6, "k"));
  }

  // Attributes have no palettes yet: each value of the item gets a colour of its own, from base on.
  static void Paint(TTableItem* item, int32_t base) {
    TTableItemUniqueValueColors* colors = item->GetUniqueValueColorsItem(NoDependencyTracking);
    TMemoryMappedFileArray<int32_t>& painted = colors->TypedInitializedOutput()->FColors;
    int32_t* const written = painted.WritableData();
    for (size_t v = 0; v < painted.size(); ++v) written[v] = base + static_cast<int32_t>(v);
  }

  // The painted colour of each named value, opaque: "G:a" is the colour of G's value a.
  Colors ValueColors(const std::vector<std::string>& names) const {
    Colors colors;
    for (const std::string& name : names) {
      const TTableItem* item = name[0] == 'G' ? G : name[0] == 'H' ? static_cast<TTableItem*>(H) : One;
      const int32_t base = name[0] == 'G' ? 0x100000 : name[0] == 'H' ? 0x200000 : 0x300000;
      // The colour depends on the value's index, not on its row: with base 0x100000, index 1
      // becomes 0xFF100001. Looking the index up keeps the expectations independent of how the
      // attribute orders its values.
      const TValueIndex v = item->StringToValueIndexExact(name.substr(name.find(':') + 1));
      colors.push_back(static_cast<TColor>(0xFF000000u | static_cast<uint32_t>(base + v)));
    }
    return colors;
  }

  // The colours of the deepest level after the colour pass on the top level, the arrays sized first.
  Colors UpdatedColors() {
    Paint(G, 0x100000);
    Paint(H, 0x200000);
    Paint(One, 0x300000);
    Tree->CreateExpressions();
    Tree->SetArrayLengths(8);
    Level(0).UpdateColors(NoDependencyTracking);
    return Elements(Tree->DeepestLevel()->NColor);
  }
};

TEST_F(TreeLevelColors, EachColourMethodColoursTheRecordsLevel) {
  struct Row {
    const char* Name;
    // The grouping levels of the view; null a level without attribute.
    std::vector<TTableItem*> Levels;
    std::function<void(TView&)> Configure;
    Colors Expected;
  };
  // The records level is the last of the view, whatever the number of grouping levels above it.
  const auto records = [](TView& v) -> TViewLevel& { return *v.GetLevel(v.LevelCount() - 1); };
  // Sets the single colour and the background in every configuration, so a method that falls back
  // to one of them shows it. Without an attribute the colour attribute is left as the new view has
  // it.
  const auto method = [records](TColorMethod m, TTableItem* attribute = nullptr) {
    return [records, m, attribute](TView& view) {
      view.Settings.ColorMethod = m;
      if (attribute != nullptr) view.Settings.ColorAttribute = {{attribute->UID(), attribute->Name()}};
      view.Settings.Color.Color = SingleColor;
      records(view).BackgroundColor.Color = Background;
    };
  };
  // Runs then after first, so it can add to or override what method has set.
  const auto with = [](std::function<void(TView&)> first, std::function<void(TView&)> then) {
    return [first, then](TView& view) {
      first(view);
      then(view);
    };
  };
  const auto all = [](uint32_t color) { return Colors(6, static_cast<TColor>(color)); };
  const Colors byG = ValueColors({"G:a", "G:a", "G:b", "G:b", "G:b", "G:c"});
  const Colors byH = ValueColors({"H:x", "H:y", "H:x", "H:y", "H:x", "H:y"});
  const Row rows[] = {
      {"auto takes the grouping attribute", {G}, method(cmAuto), byG},
      {"auto below a level without attribute takes the one above", {G, nullptr}, method(cmAuto), byG},
      {"auto without any attribute colours by expression, which without attribute is the background",
       {nullptr},
       method(cmAuto),
       all(Background)},
      {"auto on a level that hides its children has no colour",
       {G},
       with(method(cmAuto), [&](TView& v) { records(v).HideChildren = true; }),
       all(NoColor)},
      {"single", {G}, method(cmSingle, H), all(SingleColor)},
      {"no colour", {G}, method(cmNoColor, H), all(NoColor)},
      {"attribute of each record", {G}, method(cmAttribute, H), byH},
      {"attribute of an outer level", {G}, method(cmAttribute, G), byG},
      {"attribute with one value over the table",
       {G},
       method(cmAttribute, One),
       ValueColors(std::vector<std::string>(6, "One:k"))},
      // Siblings on the records level hold different values of its own attribute.
      {"attribute of the records level itself",
       {G},
       with(method(cmAttribute),
            [&](TView& v) {
              // The level's own attribute is H, so the children of one G node differ in it. Taking
              // the first child's colour for all would give x throughout the group instead of
              // alternating colours.
              records(v).InternalAttribute = {{H->UID(), H->Name()}};
            }),
       byH},
      {"attribute without any attribute colours by category: the background",
       {G},
       method(cmAttribute),
       all(Background)},
      {"expression names values of the colour attribute",
       {G},
       with(method(cmExpression, H),
            [this](TView& v) {
              // Stored texts name an attribute after a marker with its UID.
              const std::string g =
                  "\x1b"
                  "A" +
                  G->UID().ToString() +
                  "\x1b"
                  "AG";
              // The condition holds for the three b records, so they get the colour of y and the
              // others that of x. The literals above are split because a hex escape takes in
              // following hex digits, and A is one.
              v.Settings.ColorExpression.Text() = "if(" + g + " = 'b', 'y', 'x')";
            }),
       ValueColors({"H:x", "H:x", "H:y", "H:y", "H:y", "H:x"})},
      {"expression without text has no colour", {G}, method(cmExpression, H), all(NoColor)},
      {"coloured stacks by the stacked level",
       {G},
       with(method(cmColoredStacks), [](TView& v) { v.GetLevel(1)->GUIUpdatesAttributeName = "Stacked"; }),
       byG},
      {"coloured stacks without a stacked level is single", {G}, method(cmColoredStacks), all(SingleColor)},
  };
  // MakeView and Build start afresh for each row, so no setting carries over from the previous
  // one.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    row.Configure(MakeView(row.Levels));
    Build();
    EXPECT_EQ(UpdatedColors(), row.Expected);
  }
}

// Trees filled by hand, with what a build never leaves: children of one node that disagree on the
// attribute of their parents' level, and a records-level node without a record.
TEST_F(TreeLevelColors, ShortcutsColourWithoutLookingAtEachNode) {
  struct Row {
    const char* Name;
    TTableItem* ColorAttribute;
    std::vector<std::string> Expected;
  };
  const Row rows[] = {
      {"siblings take the colour of their first child", G, {"G:b", "G:b", "G:b", "G:b", "G:c", "G:c"}},
      {"one value over the table colours every node", One, std::vector<std::string>(6, "One:k")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    MakeView({G});
    Settings().ColorMethod = cmAttribute;
    Settings().ColorAttribute = {{row.ColorAttribute->UID(), row.ColorAttribute->Name()}};
    Tree = std::make_unique<TTree>(View->GetLevel(0), &View->Settings, Table, nullptr, false);
    // The first G node has records 2, 0, 1, 3 and the second 5 and -1. Record 2 holds b, so all
    // four children turn b although records 0 and 1 hold a; the node without a record takes c from
    // its sibling, record 5.
    lu_test::ShapeTree(*Tree, {{{2}, {-1}}, {{4, 2}, {0, 1}}}, {2, 0, 1, 3, 5, -1});
    EXPECT_EQ(UpdatedColors(), ValueColors(row.Expected));
  }
}

TEST_F(TreeLevelColors, TheValueColoursAreADependencyOfTheColours) {
  MakeView({G});
  Settings().ColorMethod = cmAttribute;
  Settings().ColorAttribute = {{H->UID(), H->Name()}};
  Build();
  Tree->SetArrayLengths(8);
  std::vector<TUID> seen;
  // The callback collects the UID of each item the pass reports, which is what a caller needs to
  // know when the colours are out of date.
  Level(0).UpdateColors(TDependencyCallback([&](TUID uid) { seen.push_back(uid); }));
  const TUID colors = H->GetUniqueValueColorsItem(NoDependencyTracking)->UID();
  EXPECT_NE(std::find(seen.begin(), seen.end(), colors), seen.end());

  // Cleared so that only the second pass counts: a single colour reads no attribute values, so
  // nothing may be reported.
  seen.clear();
  Settings().ColorMethod = cmSingle;
  Level(0).UpdateColors(TDependencyCallback([&](TUID uid) { seen.push_back(uid); }));
  EXPECT_TRUE(seen.empty());
}

// Build alone does not size the colour array; without SetArrayLengths the pass has to stop with an
// assertion.
TEST_F(TreeLevelColors, AnUnsizedColourArrayIsABrokenInvariant) {
  MakeView({G});
  Build();
  EXPECT_THROW(Level(0).UpdateColors(NoDependencyTracking), lu::AssertionFailure);
}

}  // namespace
