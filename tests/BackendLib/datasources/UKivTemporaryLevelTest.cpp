#include "datasources/UKivTemporaryLevel.h"

#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/kiv/KivTableTesting.h"
#include "log/ULogging.h"
#include "model/UDependencyCallback.h"
#include "model/UExpressionString.h"
#include "tableitems/UTableItem.h"
#include "ukiv/values/UKivVar.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace DudizezAzevoz;

namespace {

TExpressionString Text(const std::string& text) { return TExpressionString(lu_test::AnyResult(), text); }

class KivTemporaryLevel : protected lu_test::SeededUIDs, public lu_test::KivTableFixture {
 protected:
  TTable* Table = nullptr;
  TDashboard Dashboard{&App};

  void SetUp() override {
    KivTableFixture::SetUp();
    Table = AddKivTable("T", {{"N", adtInteger, {"1", "2", "3", "4", "5"}}, {"Name", adtString, {"a", "b", "c", "d", "e"}}});
  }
};

// Values of expressions that need no record, and no value for those that would need one: the one node
// of the level stands for no record, whatever the size of the table.
TEST_F(KivTemporaryLevel, EvaluatesOnceAtTheNodeOfNoRecord) {
  struct TCase {
    const char* name;
    const char* text;
    const char* value;
  };
  const TCase cases[] = {
      {"constant", "1 + 2", "3"},
      {"text", "\"a\" + \"b\"", "ab"},
      {"all records of the table", "allrecordcount", "5"},
      {"attribute without a record", "N", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EvaluateToTextOnTemporaryLevel(Text(c.text), Table, nullptr, nullptr), c.value);
  }
  TakeCollectedLogMessages();
}

// A compile error stays in the expression, which is not evaluated; as text it is the empty string.
TEST_F(KivTemporaryLevel, CompileErrorsAreKeptAndNotEvaluated) {
  const auto kiv = DetermineTypeOnTemporaryLevel(Text("(1 + )"), Table, nullptr, &StandardFormatSettings, nullptr);
  ASSERT_FALSE(kiv->Errors.empty());
  EXPECT_EQ(kiv->FEvaluationRun, 0u);
  EXPECT_EQ(EvaluateToTextOnTemporaryLevel(Text("(1 + )"), Table, nullptr, nullptr), "");
  EXPECT_EQ(EvaluateToTextOnTemporaryLevel(Text("Unknown + 1"), Table, nullptr, nullptr), "");
  TakeCollectedLogMessages();
}

// The evaluation reports what it depends on, also when the attribute has no value on the level.
TEST_F(KivTemporaryLevel, ReportsDependencies) {
  std::set<TUID> found;
  const TDependencyCallback callback([&](TUID uid) { found.insert(uid); });
  const auto kiv = DetermineTypeOnTemporaryLevel(Text("N * 10"), Table, nullptr, &StandardFormatSettings, &callback);
  EXPECT_TRUE(found.contains(AttributeOf(Table, "N")->UID()));
  EXPECT_EQ(kiv->FEvaluationRun, 1u);
  TakeCollectedLogMessages();
}

// The returned expression is typed again at the level of its next evaluation instead of taking the
// types of the level that is gone.
TEST_F(KivTemporaryLevel, EvaluatesAgainAtAnotherLevel) {
  const auto kiv = DetermineTypeOnTemporaryLevel(Text("allrecordcount * 2"), Table, nullptr, &StandardFormatSettings,
                                                 nullptr);
  ASSERT_TRUE(kiv->Errors.empty());
  EXPECT_EQ(kiv->FEvalOut->ToStringChecked(kiv.get()), "10");
  const auto records = RecordLevel(Table);
  kiv->EvaluateAtNode(records->Node(2), false, &NoDependencyTracking);
  ASSERT_TRUE(kiv->Errors.empty());
  EXPECT_EQ(kiv->FEvalOut->ToStringChecked(kiv.get()), "10");
  EXPECT_EQ(kiv->TypeDeterminedLevel, records.get());
  TakeCollectedLogMessages();
}

// The level carries the level settings of a chart item's view; without an item, or for another kind
// of item, it has none, and what needs them is an error.
TEST_F(KivTemporaryLevel, LevelSettingsComeFromAChartItemOnly) {
  TDashboardItemView chart(&Dashboard, "Chart", dtTab);
  EXPECT_EQ(EvaluateToTextOnTemporaryLevel(Text("sizemethod"), Table, TemporaryLevelPlaceOf(&chart), nullptr), "Number of records");
  EXPECT_EQ(EvaluateToTextOnTemporaryLevel(Text("sizemethod"), Table, nullptr, nullptr), "");
  const auto kiv = DetermineTypeOnTemporaryLevel(Text("sizemethod"), Table, nullptr, &StandardFormatSettings, nullptr);
  ASSERT_FALSE(kiv->Errors.empty());
  EXPECT_EQ(kiv->Errors[0].Text, "Unknown ViewSettings.");
  TakeCollectedLogMessages();
}

// Without a table there are no tables at all: constants still evaluate, references do not compile.
TEST_F(KivTemporaryLevel, WithoutATable) {
  EXPECT_EQ(EvaluateToTextOnTemporaryLevel(Text("2 * 21"), nullptr, nullptr, nullptr), "42");
  EXPECT_EQ(EvaluateToTextOnTemporaryLevel(Text("N"), nullptr, nullptr, nullptr), "");
  TakeCollectedLogMessages();
}

}  // namespace
