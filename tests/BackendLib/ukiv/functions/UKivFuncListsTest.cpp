#include "ukiv/functions/UKivFuncLists.h"

#include "SysUtils.h"
#include "fixtures/kiv/KivCaseRunner.h"
#include "fixtures/kiv/KivTableTesting.h"
#include "fixtures/kiv/KivTesting.h"
#include "fixtures/kiv/TreeExpressionFixture.h"
#include "lu/on_leave.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivEvaluate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace DudizezAzevoz;

namespace {

TEST(KivFunctionCases, Lists) {
  lu_test::RunKivCaseFile("KivLists.cases", 120,
                          [](const lu_test::KivCase&, const std::string& text) { return EvaluateKivText(text); });
}

std::vector<std::string> MessagesOf(const TKiv& kiv) {
  std::vector<std::string> messages;
  for (const TKivMessage& message : kiv.Errors) messages.push_back(message.Text);
  return messages;
}

// An expression that must give one value refuses the producers of lists at its top, and takes them where
// a function reads a list.
TEST(KivListFunctions, ScalarPositionRefusesListProducers) {
  struct TRow {
    const char* Text;
    bool Refused;
  };
  const TRow rows[] = {
      {"listintersect([1,2], [2,3])", true},
      {"listminus([1,2], [2])", true},
      {"listjoin(1, 2)", true},
      {"[1, 2]", true},
      {"linseries(1, 3)", true},
      {"1 + linseries(1, 3)", true},
      {"listequal(linseries(1, 3), listjoin(1, [2, 3]))", false},
      {"first(listminus([1, 2], [2]))", false},
      {"2 in [1, 2]", false},
      {"same(1, 1)", false},
  };
  lu_test::KivOptions scalar;
  scalar.Settings = TExpressionStringSettings(eslScalar, ertAny, {}, genNoHTML);
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Text);
    auto kiv = lu_test::CompileKiv(row.Text, scalar);
    const std::vector<std::string> refused{"List encountered where a scalar was expected."};
    EXPECT_EQ(MessagesOf(*kiv), row.Refused ? refused : std::vector<std::string>{});
  }
}

// The bracket form writes its items with the list separator of the export settings and a blank.
TEST(KivListFunctions, ListLiteralExportsAsBrackets) {
  auto kiv = lu_test::CompileKiv("listequal([1,2], listjoin(3, []))");
  ASSERT_TRUE(kiv->Errors.empty());
  EXPECT_EQ(kiv->ExportText(ExportForDisplay), "listequal([1, 2], listjoin(3, []))");
  TFormatSettings semicolons = StandardFormatSettings;
  semicolons.ArgSeparator = ";";
  kiv->FExportFormatSettings = &semicolons;
  EXPECT_EQ(kiv->ExportText(ExportForDisplay), "listequal([1; 2]; listjoin(3; []))");
}

// A lowered limit refuses the series that would pass it, before its first element; the limit itself is
// allowed.
TEST(KivListFunctions, LinSeriesStopsAtTheElementLimit) {
  const int64_t saved = LinSeriesElementLimit();
  const lu::on_leave restore([saved] { SetLinSeriesElementLimit(saved); });
  SetLinSeriesElementLimit(3);
  EXPECT_EQ(EvaluateKivText("listequal(linseries(1, 3), [1, 2, 3])").Value, "True");
  EXPECT_EQ(EvaluateKivText("listequal(linseries(1, 0.5, 2), [1, 1.5, 2])").Value, "True");
  const TKivEvaluation refused = EvaluateKivText("first(linseries(1, 4))");
  EXPECT_EQ(refused.Code, KivCodeError);
  EXPECT_EQ(refused.Messages, std::vector<std::string>{"Linear series would have more than 3 elements."});
}

// The first node of class X in the tree.
template <class X>
const X* FindNode(TKivExpression& root) {
  std::vector<TKivExpression*> open{&root};
  while (!open.empty()) {
    TKivExpression* e = open.back();
    open.pop_back();
    if (const auto* node = dynamic_cast<const X*>(e)) return node;
    for (size_t i = 0; i < e->ParamCount(); ++i) open.push_back(e->ParamAt(i));
  }
  return nullptr;
}

// Customers (4 records): Name b, a, b and empty.
class KivListsOnTable : public lu_test::KivTableFixture {
 protected:
  TTable* Customers = nullptr;

  void SetUp() override {
    KivTableFixture::SetUp();
    Customers = AddKivTable("Customers", {{"Name", adtString, {"b", "a", "b", ""}}});
  }
};

// Over a bare attribute the optimizer binds unique to it: the node counts value indexes and gives the
// attribute's values.
TEST_F(KivListsOnTable, UniqueCountsValueIndexes) {
  struct TRow {
    const char* Text;
    int32_t Record;
    const char* Value;
  };
  const TRow rows[] = {
      {"unique(Name)", 0, "b"},
      {"unique(Name)", 1, "a"},
      {"listequal(unique(Name), ['b'])", 2, "True"},
      {"listequal(unique(Name, false), [])", 3, "True"},
      {"last(unique(Name))", 1, "a"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Text);
    auto kiv = Compile(row.Text, {Customers});
    const TKivEvaluation result = EvaluateKiv(*kiv, row.Record);
    EXPECT_TRUE(result.Messages.empty());
    EXPECT_EQ(result.Value, row.Value);
    const auto* unique = FindNode<TKivFunc_Unique>(*kiv);
    ASSERT_NE(unique, nullptr);
    EXPECT_EQ(unique->ViOptimized, AttributeOf(Customers, "Name"));
  }
}

// A constant list on the right of in is hashed once; the walk over the same list, kept from the
// optimizer, gives the same answers.
TEST_F(KivListsOnTable, MembershipInAConstantListIsHashed) {
  struct TRow {
    const char* List;
    const char* Answers;  // per record
  };
  const TRow rows[] = {
      {"['a', 'x']", "FTFF"},
      {"['a', null]", "FTFT"},
      {"['b']", "TFTF"},
  };
  for (const TRow& row : rows) {
    for (const bool hashed : {true, false}) {
      const std::string list = hashed ? std::string(row.List) : "nooptimize(" + std::string(row.List) + ")";
      SCOPED_TRACE(list);
      auto kiv = Compile("Name in " + list, {Customers});
      std::string answers;
      for (int32_t record = 0; record < 4; ++record) {
        const TKivEvaluation result = EvaluateKiv(*kiv, record);
        EXPECT_TRUE(result.Messages.empty());
        answers += result.Value == "True" ? 'T' : 'F';
      }
      EXPECT_EQ(answers, row.Answers);
      const auto* in = FindNode<TKivFunc_IsMemberOp>(*kiv);
      ASSERT_NE(in, nullptr);
      EXPECT_EQ(in->FConstantSet != nullptr, hashed);
    }
  }
}

class KivListsInTree : public lu_test::TreeExpressionFixture {};

// Scopes of different levels are no one list; scopes of one level and plain values join.
TEST_F(KivListsInTree, ListJoinRefusesScopesOfDifferentLevels) {
  const std::string refused = "List elements should be on the same level.";
  struct TRow {
    const char* Expression;
    bool Refused;
  };
  const TRow rows[] = {
      {"count(listjoin(children, parent))", true},
      {"count([parent, children])", true},
      {"count(listjoin(children, children))", false},
      {"count(listjoin(1, 2))", false},
      // Counts return no level, whatever level their scopes have.
      {"count([count(children), count(records)])", false},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Expression);
    const std::vector<std::string> messages = MessagesAt(row.Expression, {2, 0});
    EXPECT_EQ(std::find(messages.begin(), messages.end(), refused) != messages.end(), row.Refused);
  }
  EXPECT_EQ(EvaluateAt("count(listjoin(children, children))", {2, 0}), EvaluateAt("2 * count(children)", {2, 0}));
  EXPECT_EQ(EvaluateAt("sum([count(children), count(records)])", {2, 0}),
            EvaluateAt("count(children) + count(records)", {2, 0}));
}

}  // namespace
