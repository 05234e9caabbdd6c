#include "fixtures/rendering/RenderViewTesting.h"
#include "model/UDisplaySettings.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivTokensText.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace DudizezAzevoz;
using lu_test::rendering::RenderViewFixture;

// The sales chart, sized by the amounts, whose amount and cost attributes show their values each in a
// number format of its own.
class RenderViewSizeDisplayTest : public RenderViewFixture {
 protected:
  void SetUp() override {
    RenderViewFixture::SetUp();
    MakeChart();
    Cost = Attribute("Cost", {"3", "1", "1", "2", "2", "1", "1", "1", "1", "2", "1", "2"}, adtDouble);
    Formatted(*Amount, "EUR ");
    Formatted(*Cost, "USD ");
  }

  static void Formatted(TTableItem& item, const std::string& prefix) {
    TDisplaySettings display = item.DisplaySettings();
    display.UseNumberPrefix = true;
    display.NumberPrefixString = prefix;
    display.UseMaxDecimals = true;
    display.MaxDecimals = 1;
    item.SetDisplaySettings(display);
  }

  // The number prefix of every tree level's size display settings, "(none)" for a level without them.
  std::string LevelPrefixes() const {
    std::string prefixes;
    for (const auto& level : Render->Tree->TreeLevels) {
      if (!prefixes.empty()) prefixes += ",";
      prefixes += level->SizeDisplaySettings ? level->SizeDisplaySettings->NumberPrefixString : "(none)";
    }
    return prefixes;
  }

  TAttributePlain* Cost = nullptr;
};

// Summed amounts show as amounts on every level, and a change of the amount's format reaches the levels
// with the next render of the sizes.
TEST_F(RenderViewSizeDisplayTest, TheLevelsShowTheirSizesAsTheSizeAttributeDoes) {
  Render->RenderView(240, 180, true, 0, 0);
  EXPECT_EQ(LevelPrefixes(), "EUR ,EUR ,EUR ,EUR ");
  const auto& top = Render->Tree->TreeLevels.front()->SizeDisplaySettings;
  ASSERT_TRUE(top);
  EXPECT_EQ(*top, Amount->DisplaySettings());
  // A copy: later edits of the attribute do not reach into the rendered levels.
  EXPECT_NE(top.get(), &Amount->DisplaySettings());

  ItemSettings().UserSizeAttribute = {{Cost->UID(), Cost->Name()}};
  Render->RenderView(240, 180, true, 0, 0);
  EXPECT_EQ(LevelPrefixes(), "USD ,USD ,USD ,USD ");
}

// A custom size shows as its expression's result does; a result without display settings leaves the
// size attribute's; a view without either leaves the levels without size display settings.
TEST_F(RenderViewSizeDisplayTest, ACustomSizeShowsAsItsExpressionsResult) {
  struct TCase {
    const char* Name;
    std::string Expression;
    bool WithSizeAttribute;
    const char* Prefixes;
  };
  const std::string cost = AttributeReferenceText(*Cost, true, 'A');
  const TCase cases[] = {
      {"the sum of the costs", "sum(records." + cost + ")", true, "USD ,USD ,USD ,USD "},
      {"a plain number", "recordcount * 2", true, "EUR ,EUR ,EUR ,EUR "},
      {"a plain number without size attribute", "recordcount * 2", false, "(none),(none),(none),(none)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ItemSettings().UserSizeMethod = usersizeCustom;
    ItemSettings().UserSizeExpression.SetText(c.Expression);
    ItemSettings().UserSizeAttribute = {};
    if (c.WithSizeAttribute) ItemSettings().UserSizeAttribute = {{Amount->UID(), Amount->Name()}};
    Render->RenderView(240, 180, true, 0, 0);
    EXPECT_EQ(LevelPrefixes(), c.Prefixes);
  }
  // The level shares the settings its size expression carries.
  ItemSettings().UserSizeExpression.SetText("sum(records." + cost + ")");
  Render->RenderView(240, 180, true, 0, 0);
  const TTreeLevel& top = *Render->Tree->TreeLevels.front();
  ASSERT_NE(top.UserSizeExpressionObj, nullptr);
  EXPECT_EQ(top.SizeDisplaySettings, top.UserSizeExpressionObj->FDisplaySettings);
}

}  // namespace
