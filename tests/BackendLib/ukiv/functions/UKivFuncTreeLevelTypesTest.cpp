// Tree expressions typed at a level before they are evaluated there, as the built-in level checks
// do: what the type determination reports, and the values at the nodes afterwards.
#include "fixtures/kiv/KivTreeTesting.h"
#include "fixtures/kiv/TreeExpressionFixture.h"
#include "views/UTreeLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

class KivTreeLevelTypes : public lu_test::TreeExpressionFixture {
 protected:
  // The expression typed at the level, then evaluated at every node of it.
  std::vector<std::string> TypedAndEvaluated(const std::string& text, int32_t depth) {
    auto kiv = CompileAt(text);
    std::vector<std::string> values;
    kiv->DetermineTypes(&Level(depth));
    if (!kiv->Errors.empty()) return {JoinTexts(kiv->Errors, "\r\n")};
    for (int32_t i = 0; i < Level(depth).LevelNodesCount; ++i) values.push_back(Evaluate(*kiv, {depth, i}));
    return values;
  }
};

TEST_F(KivTreeLevelTypes, SelfInsideAFilterIsTheOuterNode) {
  EXPECT_EQ(TypedAndEvaluated("sum(filter(wholelevel, nodeindexinlevel <= self.nodeindexinlevel).recordcount)", 2),
            (std::vector<std::string>{"integer 8", "integer 14"}));
}

// A choice yields its values at their own level, whatever its guards are; values at different levels
// are refused. A sequence of statements yields its last one.
TEST_F(KivTreeLevelTypes, ChoicesAndSequencesStandAtTheLevelOfWhatTheyYield) {
  const std::vector<std::string> parents(static_cast<size_t>(Level(3).LevelNodesCount), "integer 2");
  EXPECT_EQ(TypedAndEvaluated("if(true, parent, parent).levelindex", 3), parents);
  EXPECT_EQ(TypedAndEvaluated("if(false, current, parent).levelindex", 2),
            (std::vector<std::string>{"Some arguments do not return the same level."}));
  EXPECT_EQ(TypedAndEvaluated("case(1, 1, parent, parent).levelindex", 3), parents);
  EXPECT_EQ(TypedAndEvaluated("case(1, 1, current, 2, current, parent)", 3),
            (std::vector<std::string>{"Some arguments do not return the same level."}));
  EXPECT_EQ(TypedAndEvaluated("ifnull(current, parent)", 3), (std::vector<std::string>{"levels not the same."}));
  // A sequence of statements yields its last one, at that one's level.
  EXPECT_EQ(TypedAndEvaluated("(var x := 1; parent).levelindex", 3), parents);
  // Values of other kinds return no level, so they agree with each other, and a null does not agree
  // with a scope.
  EXPECT_EQ(TypedAndEvaluated("if(nodeindex = 0, 1, 2)", 2), (std::vector<std::string>{"integer 1", "integer 2"}));
  EXPECT_EQ(TypedAndEvaluated("count(if(true, current, null))", 2),
            (std::vector<std::string>{"Some arguments do not return the same level."}));
  EXPECT_EQ(TypedAndEvaluated("if(true, parent, null)", 3),
            (std::vector<std::string>{"Some arguments do not return the same level."}));
  EXPECT_EQ(TypedAndEvaluated("case(1, 1, parent, null)", 3),
            (std::vector<std::string>{"Some arguments do not return the same level."}));
  EXPECT_THAT(MessagesAt("ifnull(parent, null)", {3, 0}), testing::Contains("levels not the same."));
  // A value read at another node returns no level either, like the plain value beside it.
  const std::vector<std::string> elevens(static_cast<size_t>(Level(3).LevelNodesCount), "boolean True");
  EXPECT_EQ(TypedAndEvaluated("if(prev = null, 11, prev.11) = 11", 3), elevens);
  EXPECT_EQ(TypedAndEvaluated("if(prev = null, true, prev.next = self)", 3), elevens);
}

// A comparison answers a value, not a scope, whatever its operands stand at.
TEST_F(KivTreeLevelTypes, ComparisonsStandAtNoLevel) {
  for (const char* text : {"parent = parent", "parent <> parent", "parent.levelindex < parent.levelindex",
                           "parent.levelindex >= 1"}) {
    SCOPED_TRACE(text);
    auto kiv = CompileAt(text);
    kiv->DetermineTypes(&Level(2));
    ASSERT_TRUE(kiv->Errors.empty());
    EXPECT_EQ(kiv->FRoot->FResultLevel, nullptr);
  }
}

}  // namespace
