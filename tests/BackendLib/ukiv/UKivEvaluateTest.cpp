#include "ukiv/UKivEvaluate.h"

#include "attributes/UAttributeExpression.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemContainer.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/kiv/KivTableTesting.h"
#include "fixtures/views/TreeBuildTesting.h"
#include "log/ULogging.h"
#include "model/UDependencyCallback.h"
#include "model/UExpressionString.h"
#include "tableitems/UTableItem.h"
#include "tables/UTable.h"
#include "ukiv/values/UKivVar.h"
#include "views/UView.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace DudizezAzevoz;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

TExpressionString Condition(const std::string& text) { return TExpressionString(lu_test::AnyResult(), text); }

class KivOwnerHelpers : public lu_test::KivTableFixture {
 protected:
  TTable* Table = nullptr;
  void SetUp() override {
    KivTableFixture::SetUp();
    Table = AddKivTable("T", {{"Open", adtBoolean, {"True", "False", "True"}}, {"N", adtInteger, {"1", "2", "3"}}});
  }
};

// A condition answers per node and starts clean on the next call.
TEST_F(KivOwnerHelpers, EvaluateAsBooleanAnswersPerNode) {
  auto kiv = Compile("Open and N < 3", {Table});
  const auto records = RecordLevel(Table);
  std::vector<bool> answers;
  for (int32_t node = 0; node < 3; ++node) answers.push_back(kiv->EvaluateAsBoolean(records->Node(node), nullptr));
  EXPECT_THAT(answers, ElementsAre(true, false, false));
  TakeCollectedLogMessages();
}

// An expression whose typing failed keeps its errors and answers false on every call: a visibility
// condition with a broken reference must not flip to true on its second use.
TEST_F(KivOwnerHelpers, ABlockedConditionStaysFalse) {
  auto kiv = Compile("Open or Gone", {Table});
  ASSERT_TRUE(kiv->Errors.empty());
  const auto records = RecordLevel(Table);
  for (int32_t call = 0; call < 3; ++call) {
    SCOPED_TRACE(call);
    EXPECT_FALSE(kiv->EvaluateAsBoolean(records->Node(0), nullptr));
    ASSERT_FALSE(kiv->Errors.empty());
    EXPECT_EQ(kiv->Errors[0].Text, "Attribute unknown: Gone.");
  }
  TakeCollectedLogMessages();
}

// isfirstnodeinlevel is answered from the node alone, whatever else holds.
TEST_F(KivOwnerHelpers, FirstNodeInLevelNeedsNoEvaluation) {
  auto kiv = Compile("isfirstnodeinlevel", {Table});
  const auto records = RecordLevel(Table);
  EXPECT_TRUE(kiv->EvaluateAsBoolean(records->Node(0), nullptr));
  EXPECT_FALSE(kiv->EvaluateAsBoolean(records->Node(2), nullptr));
}

TEST_F(KivOwnerHelpers, CompileExpressionLogsUnexpectedErrors) {
  TakeCollectedLogMessages();
  EXPECT_NE(CompileExpression(Condition("N + 1"), Table, {}), nullptr);
  EXPECT_EQ(CompileExpression(Condition(""), Table, {}), nullptr);
  EXPECT_EQ(CompileExpression(Condition("\x1b" "Error 1 +"), Table, {}), nullptr);
  EXPECT_TRUE(TakeCollectedLogMessages().empty());
  EXPECT_EQ(CompileExpression(Condition("(1 + )"), Table, {}), nullptr);
  const std::vector<std::string> lines = TakeCollectedLogMessages();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines.front(), HasSubstr("Error: BUG: Unexpected errors in expression: "));
}

// Evaluated for no record: a condition over constants and global values works, one that needs a
// record is false, and the dependencies found are reported.
TEST_F(KivOwnerHelpers, BooleanExpressionOfADashboardItem) {
  EXPECT_TRUE(EvaluateBooleanExpression(Condition("1 < 2"), Table, nullptr, nullptr));
  EXPECT_FALSE(EvaluateBooleanExpression(Condition("1 > 2"), Table, nullptr, nullptr));
  EXPECT_FALSE(EvaluateBooleanExpression(Condition("Open"), Table, nullptr, nullptr));
  EXPECT_FALSE(EvaluateBooleanExpression(Condition("1 +"), Table, nullptr, nullptr));
  std::set<TUID> found;
  const TDependencyCallback callback([&](TUID uid) { found.insert(uid); });
  const auto kiv = CompileForDashboardItem(Condition("N > 0"), Table, nullptr, &callback);
  EXPECT_TRUE(kiv->FTypesDetermined);
  EXPECT_TRUE(found.contains(AttributeOf(Table, "N")->UID()));
  TakeCollectedLogMessages();
}

// A chart item's expression is evaluated on a level of its view; any other item's on a level without
// a view, where a function that reads the view's settings has nothing to read.
class KivChartItemExpressions : public lu_test::TreeBuildFixture {};

TEST_F(KivChartItemExpressions, AViewItemsLevelStandsForItsView) {
  Attribute("A", {"1", "2"});
  MakeView({});
  TDashboard* board = App.NavInfo().AddDashboard("Board", "", TUID::TreeRootId(), TUID());
  auto* chart = static_cast<TDashboardItemView*>(
      board->AddDashboardItem(std::make_unique<TDashboardItemView>(board, "Chart", dtCenterPane), TUID::TreeRootId()));
  chart->FView->Settings.TableName.UID = Table->UID();
  chart->FView->Settings.SortOverlayDirIsAsc = true;
  const TExpressionString sortOrder = Condition("sortorder");
  EXPECT_TRUE(EvaluateBooleanExpression(sortOrder, Table, TDashboardItemOrSettings::ForItem(chart), nullptr));
  TDashboardItem* box = board->AddDashboardItem(std::make_unique<TDashboardItemContainer>(board), TUID::TreeRootId());
  EXPECT_FALSE(EvaluateBooleanExpression(sortOrder, Table, TDashboardItemOrSettings::ForItem(box), nullptr));
  EXPECT_FALSE(EvaluateBooleanExpression(sortOrder, Table, nullptr, nullptr));
  const auto kiv = CompileForDashboardItem(sortOrder, Table, nullptr, nullptr);
  EXPECT_THAT(MessageTextSet(kiv->Errors), testing::ElementsAre("Function sortorder needs a tree to work."));
}

TEST_F(KivOwnerHelpers, ScopeValues) {
  const auto first = TTreeLevel::OfRecords({0, 1, 2});
  const auto second = TTreeLevel::OfRecords({2, 1, 0});
  lu_test::HandTree tree;
  const TTreeLevel& groups = tree.Group(nullptr, {0, 1});
  EXPECT_TRUE(ScopeValueEquals(first->Node(0), second->Node(2)));
  EXPECT_FALSE(ScopeValueEquals(first->Node(0), second->Node(0)));
  EXPECT_FALSE(ScopeValueEquals(NullNode, NullNode));
  EXPECT_FALSE(ScopeValueEquals(first->Node(0), NullNode));
  EXPECT_TRUE(ScopeValueEquals(groups.Node(1), groups.Node(1)));
  EXPECT_FALSE(ScopeValueEquals(groups.Node(1), groups.Node(0)));
}

TEST(KivEditDistance, CountsInsertionsDeletionsAndSubstitutions) {
  struct TCase {
    const char* A;
    const char* B;
    int32_t Distance;
  };
  for (const TCase& c : {TCase{"", "abc", 3}, TCase{"kitten", "mitten", 1}, TCase{"kitten", "sitting", 3},
                         TCase{"abc", "", 3}, TCase{"same", "same", 0}, TCase{"Case", "case", 1}}) {
    EXPECT_EQ(EditDistance(c.A, c.B), c.Distance) << c.A << " / " << c.B;
  }
}

// Cached state of an expression naming a function that changed since the cache was written is refused.
TEST(KivBehaviorChanges, RefuseOlderCachesOfChangedFunctions) {
  struct TCase {
    const char* Text;
    int32_t Major;
    std::set<int32_t> MajorExtra;
    int32_t Minor;
    const char* Refused;  // the function named, or "" when accepted
  };
  const TCase cases[] = {
      {"selected(x)", 123, {}, 100, "selected"},
      {"selected(x)", 124, {}, 100, ""},
      {"selected(x)", 100, {124}, 100, ""},
      {"IsFilteredByEndUserFilters()", 200, {}, 66, "isfilteredbyenduserfilters"},
      {"isfilteredbyuserfilters()", 200, {}, 66, "isfilteredbyuserfilters"},
      {"isfilteredbyuserfilters()", 200, {}, 67, ""},
      // No tokens and no word boundaries: ifnull contains "if", and so does a text constant.
      {"ifnull(a, b)", 64, {}, 100, "if"},
      {"'Modified'", 64, {}, 100, "if"},
      {"IFNULL(a, b)", 65, {}, 100, ""},
      // The first row that matches names the function.
      {"if(selected(x), 1, 2)", 60, {}, 100, "selected"},
      {"", 1, {}, 1, ""},
      // Letters outside ASCII never match a name by a case rule of the locale.
      {"\xc4\xb0\x46", 1, {}, 1, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    const TLoadSave context(lseLoadXML, TVersionSet(c.Major, c.MajorExtra), TVersionSet(c.Minor, {}));
    const TExpressionString expression(lu_test::AnyResult(), c.Text);
    if (*c.Refused == '\0') {
      EXPECT_NO_THROW(CheckFunctionBehaviorChanges(context, expression));
      continue;
    }
    try {
      CheckFunctionBehaviorChanges(context, expression);
      ADD_FAILURE() << "not refused";
    } catch (const TLoadAttrCacheException& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Function had behavior change: ") + c.Refused);
    }
  }
  // Saving is never refused.
  for (const TLoadSaveEnum mode : {lseSaveXML, lseSaveJson, lseSaveBinary, lseSaveForHash}) {
    EXPECT_NO_THROW(CheckFunctionBehaviorChanges(TLoadSave(mode, TVersionSet(1, {}), TVersionSet(1, {})),
                                                 TExpressionString(lu_test::AnyResult(), "selected(x)")));
  }
}

// The expression attribute asks before it reads its cached state.
TEST_F(KivOwnerHelpers, ExpressionAttributesRefuseCachesOfChangedFunctions) {
  auto* attribute = static_cast<TAttributeExpression*>(
      Table->AddAttribute(std::make_unique<TAttributeExpression>(nullptr), false, false));
  attribute->SetExpression("if(N > 1, 1, 2)");
  const TLoadSave old(lseLoadBinary, TVersionSet(64, {}), TVersionSet(0, {}));
  EXPECT_THROW(attribute->tofromAttrCache(old, nullptr), TLoadAttrCacheException);
}

}  // namespace
