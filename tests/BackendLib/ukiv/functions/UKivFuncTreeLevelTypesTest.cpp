// Tree expressions typed at a level before they are evaluated there, as the built-in level checks
// do: what the type determination reports, and the values at the nodes afterwards.
#include "fixtures/kiv/KivTreeTesting.h"
#include "fixtures/kiv/TreeExpressionFixture.h"
#include "views/UTreeLevel.h"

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

}  // namespace
