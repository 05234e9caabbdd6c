/*
 * Checks the expression functions that tell a tree node about itself: its rectangle, the
 * attributes behind its level and the sort state of the view. Each test adjusts the levels or
 * settings of the fixture's tree, compiles an expression, evaluates it at a node given as {level,
 * index} and compares the printed result, which carries the type name before the value. Refused or
 * failing expressions are judged by their messages instead. Settings and level changes come before
 * the evaluation that should see them.
 */
#include "fixtures/kiv/TreeExpressionFixture.h"
#include "log/ULogging.h"
#include "tableitems/system/UAttributeCombinedValueIndexes.h"
#include "ukiv/UKivEvaluate.h"
#include "views/UViewSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::KivTreeRow;
using testing::Contains;
using testing::ElementsAre;

const std::string Esc = "\x1b";

// An empty value still prints the type and a blank, so Text("") is "text " and differs from the
// "text@-2 " expected where a level has no data type.
std::string Text(const std::string& text) { return "text " + text; }
std::string Double(const std::string& text) { return "double " + text; }

// The same two characters, escape and kind, stand before and after the UID. Kind 'A' marks an
// attribute and 'T' a table; displayname rejects a UID whose kind is not the one it wants.
std::string Marked(char kind, const TUID& uid) {
  return Esc + std::string(1, kind) + uid.ToString() + Esc + std::string(1, kind);
}

// The check tree with rectangles: node i of level 3 spans [10 i, 20, 10 i + 5, 40] and its children
// area is 1 pixel inside; level 4 merges its nodes into their parents' children areas.
class KivNodeInfo : public lu_test::TreeExpressionFixture {
 protected:
  void SetUp() override {
    // The base class has to run first, since the lines below write into levels it provides.
    TreeExpressionFixture::SetUp();
    std::vector<TFloatRect> rects, inner;
    for (int32_t i = 0; i < Level(3).LevelNodesCount; ++i) {
      // Node 2 gets left 20 and right 25, and its children area runs from 21 to 24. Every node has
      // its own left edge, so an answer taken from the wrong node shows up.
      const float left = 10.0f * static_cast<float>(i);
      rects.push_back({left, 20, left + 5, 40});
      inner.push_back({left + 1, 21, left + 4, 39});
    }
    Level(3).NRect = TMemoryMappedFileArray<TFloatRect>(std::move(rects));
    Level(3).NInnerRect = TMemoryMappedFileArray<TFloatRect>(std::move(inner));
    Level(4).DivideMethod = divMergeAllNodes;
  }
};

TEST_F(KivNodeInfo, RectanglesOfTheNodeAndItsChildren) {
  // Property names are matched without regard to case. Node {4, 7} has its edges from node 7 of
  // level 3, whose children area ends at 70 + 4 = 74. The index property counts among siblings:
  // level 3 has five nodes under each parent, so node 7 is the third child of the second parent
  // and answers 2.
  RunRows({
      {{3, 2}, "internal_nodeinfo(\"self left\")", Double("20")},
      {{3, 2}, "internal_nodeinfo(\"SELF Right\")", Double("25")},
      {{3, 2}, "internal_nodeinfo(\"self top\")", Double("20")},
      {{3, 2}, "internal_nodeinfo(\"self bottom\")", Double("40")},
      {{3, 2}, "internal_nodeinfo(\"children left\")", Double("21")},
      {{3, 2}, "internal_nodeinfo(\"Children Bottom\")", Double("39")},
      // Merged nodes stand in their parent's children area.
      {{4, 2}, "internal_nodeinfo(\"self left\")", Double("21")},
      {{4, 7}, "internal_nodeinfo(\"self right\")", Double("74")},
      // Levels without rectangles or children areas answer 0.
      {{4, 2}, "internal_nodeinfo(\"children left\")", Double("0")},
      {{2, 1}, "internal_nodeinfo(\"self top\")", Double("0")},
      {{3, 7}, "internal_nodeinfo(\"index\")", Double("2")},
      {{0, 0}, "internal_nodeinfo(\"index\")", Double("0")},
  });
}

TEST_F(KivNodeInfo, SizesAreGoneWithOneWarningPerNode) {
  for (const std::string property : {"size", "realize", "display size"}) {
    SCOPED_TRACE(property);
    auto kiv = CompileAt("internal_nodeinfo(\"" + property + "\")");
    // The result keeps its double type but prints as an error. The same compiled expression runs
    // twice at one node, so that a repeated warning would show in the list below.
    EXPECT_EQ(Evaluate(*kiv, {3, 0}), "double@-3 Error");
    EXPECT_EQ(Evaluate(*kiv, {3, 0}), "double@-3 Error");
    std::vector<std::string> messages;
    for (const TKivMessage& m : kiv->GetMessages()) messages.push_back(m.Text);
    const std::string shown = property == "realize" ? "realsize" : property;
    // ElementsAre demands exactly one message, so a second copy or any other message fails the
    // test.
    EXPECT_THAT(messages, ElementsAre("'" + shown + "' is no longer available here."));
  }
}

TEST_F(KivNodeInfo, UnknownPropertiesAreErrors) {
  // The message quotes the property in lower case, whatever the spelling in the expression.
  EXPECT_THAT(MessagesAt("internal_nodeinfo(\"Width\")", {3, 0}), Contains("Node property unknown: width."));
  EXPECT_THAT(MessagesAt("internal_nodeinfostr(\"nothing\")", {3, 0}),
              Contains("Node property string unknown: nothing."));
}

// An argument that fails at the second node leaves the result cleared, not the first node's answer.
TEST_F(KivNodeInfo, FailingArgumentLeavesTheResultCleared) {
  const struct {
    const char* Function;
    const char* Property;
    std::string Cleared;
  } rows[] = {
      {"internal_nodeinfo", "self left", Double("0")},
      {"internal_nodeinfostr", "levelattribute", Text("")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Function);
    // At the first node of level 3, isfirstnode(5) fails at evaluation: it climbs past the root.
    const std::string property = "\"" + std::string(row.Property) + "\"";
    // At node 2 the condition holds and the property is answered directly. At node 0 the else
    // branch runs and has to evaluate isfirstnode(5). Both evaluations use the same compiled
    // object, so an answer left over from node 2 would still be in its output.
    auto kiv = CompileAt(std::string(row.Function) + "(if(nodeindexinlevel = 2, " + property + ", if(isfirstnode(5), " +
                         property + ", \"x\")))");
    Evaluate(*kiv, {3, 2});
    ASSERT_TRUE(kiv->Errors.empty());
    // Without this check the last comparison would prove nothing, as an output that was empty from
    // the start would pass too.
    ASSERT_NE(Printed(*kiv->FRoot->FEvalOut), row.Cleared);
    Evaluate(*kiv, {3, 0});
    EXPECT_TRUE(kiv->Errors.Contains("No parent level at this depth."));
    EXPECT_EQ(Printed(*kiv->FRoot->FEvalOut), row.Cleared);
  }
}

TEST_F(KivNodeInfo, LevelAttributesByProperty) {
  // Only the colour attribute is set. The background colour and size rows below therefore show the
  // answers for an unset attribute: "unknown attribute" for the name, empty text for the display
  // name.
  Settings().ColorAttribute = {{A->UID(), A->Name()}};
  Settings().ColorAttributeItem = A;
  RunRows({
      {{3, 0}, "internal_nodeinfostr(\"levelattribute\")", Text("l3base")},
      {{3, 0}, "internal_nodeinfostr(\"LevelAttributeDisplayName\")", Text("l3base")},
      {{1, 0}, "internal_nodeinfostr(\"levelattribute\")", Text("unknown attribute")},
      {{1, 0}, "internal_nodeinfostr(\"levelattributedisplayname\")", Text("")},
      {{3, 0}, "internal_nodeinfostr(\"colorattribute\")", Text("A")},
      {{3, 0}, "internal_nodeinfostr(\"colorattributedisplayname\")", Text("A")},
      {{3, 0}, "internal_nodeinfostr(\"bgcolorattribute\")", Text("unknown attribute")},
      {{3, 0}, "internal_nodeinfostr(\"bgcolorattributedisplayname\")", Text("")},
      {{3, 0}, "internal_nodeinfostr(\"sizeattributedisplayname\")", Text("")},
  });
}

TEST_F(KivNodeInfo, SizeAttributeNamesTheSizeMethodUnlessSized) {
  // Each pair holds a size method and the text expected for it; smSumOfRealChildren is expected to
  // give an empty text.
  const std::vector<std::pair<TSizeMethod, std::string>> methods = {
      {smSumOfChildren, "Sum of layout sizes"}, {smConstantSize, "Constant"},   {smAvgOfChildren, "Average"},
      {smNumberOfChildren, "Number of children"}, {smSumOfRealChildren, ""},    {smCategorySize, "Size of category"},
      {smExpression, "Expression"},             {smConstantUnlesSum, "Constant (unless sum)"}};
  for (const auto& [method, text] : methods) {
    Level(3).SizeMethod = method;
    EXPECT_EQ(EvaluateAt("internal_nodeinfostr(\"sizeattribute\")", {3, 0}), Text(text));
  }
  // With smVariable the answer is the name of the size attribute, not of the method. It is
  // "unknown attribute" until the settings hold one.
  Level(3).SizeMethod = smVariable;
  EXPECT_EQ(EvaluateAt("internal_nodeinfostr(\"sizeattribute\")", {3, 0}), Text("unknown attribute"));
  Settings().UserSizeAttribute = {{A->UID(), A->Name()}};
  EXPECT_EQ(EvaluateAt("internal_nodeinfostr(\"sizeattribute\")", {3, 0}), Text("A"));
}

TEST_F(KivNodeInfo, LevelAttributeNameTypeAndUID) {
  // Level 1 has no attribute: its name is an empty text, and its UID is a default TUID that still
  // carries the attribute marks.
  RunRows({
      {{3, 4}, "levelattributename", Text("l3base")},
      // Named as datatype names the kind of a value of the level's attribute.
      {{2, 0}, "levelattributedatatype", Text("string")},
      {{2, 0}, "levelattributedatatype = datatype(level2)", "boolean True"},
      {{1, 0}, "levelattributename", Text("")},
      // A level without attribute has no data type, which is no error.
      {{1, 0}, "levelattributedatatype", "text@-2 "},
      {{3, 0}, "levelattributeuid", Text(Marked('A', L3Base->UID()))},
      {{1, 0}, "levelattributeuid", Text(Marked('A', TUID()))},
  });
}

// A chart level of value pairs stands for the values of its second attribute: the level names that one,
// and depends on the pairs.
TEST_F(KivNodeInfo, APairLevelNamesTheAttributeItStandsFor) {
  // The pair joins Level2 first and A second, so the UID expected below is A's, while the recorded
  // dependency is the pair attribute itself.
  TAttributeCombinedValueIndexes* pairs = TAttributeCombinedValueIndexes::Create(
      *Table, "AttributeMappingAttribute", taAttributeMappingAttribute, aaPrivate, {Level2->UID(), ""},
      {A->UID(), ""});
  Level(3).DivisionAttribute = pairs;
  auto kiv = CompileAt("levelattributeuid");
  EXPECT_EQ(Evaluate(*kiv, {3, 0}), Text(Marked('A', A->UID())));
  EXPECT_EQ(kiv->METAInfo.Dependencies.count(pairs->UID()), 1u);
}

TEST_F(KivNodeInfo, DisplayNameOfAMarkedUID) {
  RunRows({
      {{3, 0}, "displayname(levelattributeuid)", Text("l3base")},
      {{2, 0}, "displayname(levelattributeuid)", Text("level2")},
      {{5, 0}, "displayname(\"" + Marked('A', A->UID()) + "\")", Text("A")},
  });
  EXPECT_THAT(MessagesAt("displayname(\"\")", {3, 0}), Contains("Invalid UID: UID is empty"));
  EXPECT_THAT(MessagesAt("displayname(\"abc\")", {3, 0}), Contains("Invalid UID: 'abc' is not a UID"));
  // This UID is well formed and belongs to an existing table, so only its kind can cause the
  // refusal.
  const std::string table = Marked('T', Table->UID());
  EXPECT_THAT(MessagesAt("displayname(\"" + table + "\")", {3, 0}),
              Contains("Invalid UID: UID has the wrong type: '" + table + "'"));
  // The marks and the kind are right here, but no attribute has this UID, which gives a different
  // message from a malformed one.
  const std::string unknown = Marked('A', TUID(7, 7));
  EXPECT_THAT(MessagesAt("displayname(\"" + unknown + "\")", {3, 0}), Contains(unknown + " is not an existing UID."));
  // Digits that are none end the evaluation as an internal exception.
  const std::string damaged = Esc + "A" + std::string(32, 'z') + Esc + "A";
  EXPECT_THAT(MessagesAt("displayname(nooptimize(\"" + damaged + "\"))", {3, 0}),
              Contains("Internal KIV exception: invalid hex"));
  // Unlike the refusals above, the internal exception is expected in the log as well, with "Error:
  // " in front.
  EXPECT_THAT(TakeCollectedLogMessages(), Contains("Error: Internal KIV exception: invalid hex"));
  // An attribute gives its value, not its UID.
  EXPECT_THAT(MessagesAt("displayname(l3base)", {5, 0}), Contains("Invalid UID: 'q' is not a UID"));
}

TEST_F(KivNodeInfo, SortStateOfTheView) {
  Settings().SortOverlayName = "Amount";
  Settings().SortOverlayDirIsAsc = true;
  RunRows({{{3, 0}, "sortstate", Text("Amount")}, {{0, 0}, "sortorder", "boolean True"}});
  Settings().SortOverlayDirIsAsc = false;
  // The direction changed after the rows above ran, so this evaluation must read the new setting.
  EXPECT_EQ(EvaluateAt("sortorder", {3, 0}), "boolean False");
  // Outside a view there are no settings to read.
  EXPECT_THAT(EvaluateKivText("sortstate").Messages, Contains("Function sortstate needs a tree to work."));
  EXPECT_THAT(EvaluateKivText("sortorder").Messages, Contains("Function sortorder needs a tree to work."));
}

TEST_F(KivNodeInfo, LevelFunctionsNeedTheWholeTree) {
  // With only the partial tree scope included, the two level functions are refused by name.
  TKivAvailableScopesSet partialOnly;
  partialOnly.Include(ssTreePartial);
  EXPECT_THAT(MessagesAt("levelattributename", {3, 0}, partialOnly),
              Contains("Use of \"levelattributename\" scope not allowed here."));
  EXPECT_THAT(MessagesAt("levelattributedatatype", {3, 0}, partialOnly),
              Contains("Use of \"levelattributedatatype\" scope not allowed here."));
  // The same restricted set is enough for sortorder, which reads the view settings. This test sets
  // no direction, and the answer is False.
  EXPECT_EQ(EvaluateAt("sortorder", {3, 0}, partialOnly), "boolean False");
}

}  // namespace
