/*
 * Checks the text that a tree level gives for a label at a node, covering values, nulls, errors,
 * display settings and the calls used by exports. The tests compile an expression into one shared
 * label, then read it back at the record nodes 0, 1 and 2, whose values are 4, 0 and -2. The error
 * tests set App.Settings.ShowExpressionError before reading, because it decides how a failure is
 * worded.
 */
#include "application/document/UApplication.h"
#include "fixtures/views/TreeBuildTesting.h"
#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "ukiv/UKiv.h"
#include "ukiv/values/UKivVar.h"
#include "views/UOverlayLabel.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// Labels on the records of a table of three numbers: 4, 0 and -2.
class TreeNodeText : public lu_test::TreeBuildFixture {
 protected:
  std::unique_ptr<TOverlayLabel> Label;

  void SetUp() override {
    TreeBuildFixture::SetUp();
    Attribute("n", {"4", "0", "-2"}, adtInteger);
    MakeView({});
    Build();
    // The label is constructed on the record level, so the tree has to be built first.
    Label = std::make_unique<TOverlayLabel>(&Records());
  }
  TTreeLevel& Records() { return Level(Tree->LevelCount() - 1); }
  // Swaps the expression on the same label and clears FEffectiveValid, so the next text read
  // prepares the display settings again. ExpressionObj may end up null when the text does not
  // compile, which callers assert either way.
  void Compile(const std::string& text) {
    Label->ExpressionObj = Tree->CreateExpression(TExpressionString({eslBoth, ertAny, {}, genNoHTML}, text), false);
    Label->FEffectiveValid = false;
  }
  std::string Text(int32_t node) { return Records().GetNodeText(node, *Label, NoDependencyTracking); }
  std::vector<std::string> Texts() { return {Text(0), Text(1), Text(2)}; }
};

struct TextCase {
  const char* Name;
  const char* Expression;
  bool ShowErrors;
  std::vector<std::string> Texts;
};

TEST_F(TreeNodeText, TextsAndErrorTextsPerNode) {
  // Quotients of div lose their fraction toward zero: 10.5 / 4 = 2.625 gives 2, and 10.5 / -2 =
  // -5.25 gives -5.
  const std::vector<TextCase> cases{
      {"values", "[n] * 2", true, {"8", "0", "-4"}},
      // The division by zero is only reported where errors are shown; otherwise the value's own text.
      {"division by zero shown", "10.5 div [n]", true, {"2", "Error: Division by zero.", "-5"}},
      {"division by zero hidden", "10.5 div [n]", false, {"2", "Error", "-5"}},
      // Types that fail at the first node fail at every node, with the same text.
      {"failing types shown", "fatalerror(\"x\")", true, {"Error: Error: 'x'", "Error: Error: 'x'", "Error: Error: 'x'"}},
      {"failing types hidden", "fatalerror(\"x\")", false, {"", "", ""}},
      {"null", "null", true, {"", "", ""}},
  };
  for (const TextCase& c : cases) {
    App.Settings.ShowExpressionError = c.ShowErrors;
    Compile(c.Expression);
    ASSERT_NE(Label->ExpressionObj, nullptr) << c.Name;
    EXPECT_EQ(Texts(), c.Texts) << c.Name;
  }
}

TEST_F(TreeNodeText, ALabelWithoutACompiledExpression) {
  for (const bool show : {true, false}) {
    App.Settings.ShowExpressionError = show;
    // Unlike fatalerror("x") above, which compiles and fails when evaluated, this yields no
    // expression object at all.
    Compile("todouble(\"x\")");
    ASSERT_EQ(Label->ExpressionObj, nullptr);
    const TNodeTextResult result = Records().EvaluateNodeText(0, *Label, NoDependencyTracking);
    EXPECT_EQ(result.Value, nullptr);
    EXPECT_EQ(result.Text, show ? "Error in expression." : "") << show;
  }
}

// The messages of an expression that holds errors already are shown as they are, blanks included.
TEST_F(TreeNodeText, AnExpressionWithErrorsShowsItsMessagesUntrimmed) {
  App.Settings.ShowExpressionError = true;
  Compile("[n]");
  // The error is added after a successful compile, so the object exists but node values no longer
  // matter: nodes 0 and 1 give the same text.
  Label->ExpressionObj->Errors.Insert("  Something broke.\r\n", NoTextPosition, NoTextPosition, pmExpressionError);
  EXPECT_EQ(Text(0), "Error:   Something broke.\r\n");
  EXPECT_EQ(Text(1), Text(0));
  App.Settings.ShowExpressionError = false;
  // Hidden, these messages leave an empty text, not the short "Error" of a hidden division by
  // zero.
  EXPECT_EQ(Text(0), "");
}

TEST_F(TreeNodeText, DisplaySettingsArePreparedOncePerLabel) {
  App.DisplaySettings.NullValueDisplayString = "(app)";
  App.DisplaySettings.UseNullValueDisplayString = true;
  // Only 4 passes the comparison, giving 4 / 1 = 4; 0 and -2 are divided by a false comparison and
  // show the null text.
  Compile("[n] / ([n] > 0)");
  EXPECT_FALSE(Label->FEffectiveValid);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"4", "(app)", "(app)"}));
  EXPECT_TRUE(Label->FEffectiveValid);

  // The label's own settings override the application's, once prepared again.
  Label->DisplaySettings.NullValueDisplayString = "-";
  Label->DisplaySettings.UseNullValueDisplayString = true;
  // FEffectiveValid is still true here, so the settings prepared earlier stay in use.
  EXPECT_EQ(Text(1), "(app)");
  Label->FEffectiveValid = false;
  EXPECT_EQ(Text(1), "-");
  // Later changes of the application's settings reach the label only through a new preparation.
  App.DisplaySettings.NullValueDisplayString = "(changed)";
  Label->DisplaySettings.UseNullValueDisplayString = false;
  EXPECT_EQ(Text(2), "-");
  Label->FEffectiveValid = false;
  EXPECT_EQ(Text(2), "(changed)");
}

TEST_F(TreeNodeText, TheExportsReadALabelsValueAndItsText) {
  App.Settings.ShowExpressionError = true;
  Compile("10.5 div [n]");
  // Holds for 4 and 0 but not for -2, so the three nodes cover a value, an error and a hidden
  // label.
  Label->VisibilityExpressionObj =
      Tree->CreateExpression(TExpressionString({eslBoth, ertAny, {}, genNoHTML}, "[n] >= 0"), false);
  ASSERT_NE(Label->VisibilityExpressionObj, nullptr);
  TTreeLevel& records = Records();

  const TKivVarPtr value = records.EvaluateLabelAtNode(*Label, 0);
  EXPECT_NE(value->Type, varString) << "a value stays a value";
  EXPECT_EQ(value->ToText(Label->FEffectiveDisplaySettings), "2");
  const TKivVarPtr error = records.EvaluateLabelAtNode(*Label, 1);
  ASSERT_EQ(error->Type, varString) << "an error text becomes a text value";
  EXPECT_EQ(error->ToText(Label->FEffectiveDisplaySettings), "Error: Division by zero.");
  const TKivVarPtr hidden = records.EvaluateLabelAtNode(*Label, 2);
  EXPECT_EQ(hidden->Code, KivCodeUnknown) << "not visible at the node";

  // Node 2 is included although the label is hidden there: both calls must still agree on its
  // text.
  for (int32_t node = 0; node < 3; ++node) EXPECT_EQ(records.FormatLabelText(*Label, node), Text(node)) << node;
}

}  // namespace
