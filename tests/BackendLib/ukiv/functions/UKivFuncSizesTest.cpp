#include "fixtures/kiv/KivTreeTesting.h"
#include "views/UViewSettings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::KivTreeRow;

// Five records under two regions: a holds records 0 to 2, b records 3 and 4.
class KivSizes : public lu_test::KivTreeFixture {
 protected:
  void SetUp() override {
    KivTreeFixture::SetUp();
    Region = Attribute("Region", {"a", "a", "a", "b", "b"});
    Items["Amount"] = Attribute("Amount", {"2", "3", "3", "5", ""}, adtInteger);
    Items["Price"] = Attribute("Price", {"1.5", "2.5", "4", "1", "2"}, adtDouble);
    Items["Start"] = Attribute("Start", {"01:00:00", "02:00:00", "03:00:00", "04:00:00", "06:00:00"}, adtTime);
    Items["Paid"] = Attribute("Paid", {"true", "false", "true", "false", "false"}, adtBoolean);
    Items["Name"] = Attribute("Name", {"p", "q", "r", "s", "t"});
    MakeView({Region});
  }

  // A tree sized by the method over the attribute (none: no size attribute).
  void SizeTree(TUserSizeMethod method, const std::string& attribute, const std::string& expression = {}) {
    Settings().UserSizeMethod = method;
    Settings().UserSizeAttribute = {};
    if (!attribute.empty()) {
      TTableItem* item = Items.at(attribute);
      Settings().UserSizeAttribute = {{item->UID(), item->Name()}};
    }
    Settings().UserSizeExpression.SetText(expression);
    Build();
    Tree->CreateExpressions();
  }

  TAttributePlain* Region = nullptr;
  std::map<std::string, TTableItem*> Items;
};

struct SizeCase {
  const char* Name;
  TUserSizeMethod Method;
  const char* Attribute;
  // size at the root, at regions a and b, and at record 0.
  std::vector<std::string> Sizes;
  std::string SizeMethod;
  std::string AggregatedSizeMethod;
};

// The size of a node under each method and size attribute, and the method's names.
TEST_F(KivSizes, SizeAndMethodNamesUnderEachMethod) {
  const std::vector<SizeCase> cases = {
      {"CountRecords", usersizeCount, "", {"integer 5", "integer 3", "integer 2", "integer 1"}, "Number of records",
       "Number of"},
      // Summing without an attribute counts the records, and is named so.
      {"SumWithoutAttribute", usersizeSum, "", {"integer 5", "integer 3", "integer 2", "integer 1"},
       "Number of records", "Sum"},
      {"SumInteger", usersizeSum, "Amount", {"integer 13", "integer 8", "integer 5", "integer 2"}, "Sum Amount",
       "Sum"},
      {"AverageInteger", usersizeAvg, "Amount", {"double 3.25", "double 2.666667", "double 5", "double 2"},
       "Average Amount", "Average"},
      {"SumDouble", usersizeSum, "Price", {"double 11", "double 8", "double 3", "double 1.5"}, "Sum Price", "Sum"},
      {"AverageDouble", usersizeAvg, "Price", {"double 2.2", "double 2.666667", "double 1.5", "double 1.5"},
       "Average Price", "Average"},
      // Distinct values below the node, the empty value being one of them; a record node counts one.
      {"CountDistinct", usersizeCount, "Amount", {"integer 4", "integer 2", "integer 2", "integer 1"},
       "Number of Amount", "Number of"},
      {"SumTimeIsDuration", usersizeSum, "Start",
       {"duration 16:00:00", "duration 06:00:00", "duration 10:00:00", "duration 01:00:00"}, "Sum Start", "Sum"},
      {"AverageTime", usersizeAvg, "Start", {"time 03:12:00", "time 02:00:00", "time 05:00:00", "time 01:00:00"},
       "Average Start", "Average"},
      {"SumBoolean", usersizeSum, "Paid", {"boolean True", "boolean True", "boolean False", "boolean True"},
       "Sum Paid", "Sum"},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SizeTree(c.Method, c.Attribute);
    RunRows({
        {{0, 0}, "size", c.Sizes[0]},
        {{1, 0}, "size", c.Sizes[1]},
        {{1, 1}, "size", c.Sizes[2]},
        {{2, 0}, "size", c.Sizes[3]},
        {{1, 0}, "sizemethod", "text " + c.SizeMethod},
        {{0, 0}, "aggregatedsizemethod", "text " + c.AggregatedSizeMethod},
    });
  }
}

TEST_F(KivSizes, ACustomSizeTakesTheKindOfItsExpression) {
  SizeTree(usersizeCustom, "", "recordcount * 2");
  RunRows({
      {{1, 0}, "size", "integer 6"},
      {{1, 1}, "size", "integer 4"},
      {{1, 0}, "sizemethod", "text Expression"},
      {{0, 0}, "aggregatedsizemethod", "text Expression"},
  });
  SizeTree(usersizeCustom, "");
  RunRows({{{1, 0}, "size", "double 1"}});
}

TEST_F(KivSizes, SizeReportsWhatItCannotMeasure) {
  SizeTree(usersizeSum, "Name");
  EXPECT_EQ(MessagesAt("size", {1, 0}), std::vector<std::string>{"Size attribute is string."});
  SizeTree(usersizeCustom, "", "'text'");
  EXPECT_EQ(MessagesAt("size", {1, 0}), std::vector<std::string>{"Size attribute not correctly typed."});
  SizeTree(usersizeCustom, "", "nosuchattribute + 1");
  EXPECT_EQ(MessagesAt("size", {1, 0}), std::vector<std::string>{"In size expression: Attribute unknown: nosuchattribute."});

  SizeTree(usersizeCount, "");
  // Where the expression may not read sizes (a colour or bound expression of another kind), size is 0.
  const auto noSize = TKivAvailableScopesSet::FromBits(lu_test::AllScopes().Bits() & ~(1u << ssSize));
  EXPECT_EQ(MessagesAt("size", {1, 0}, noSize), std::vector<std::string>{"Use of \"size\" function not allowed here."});
}

TEST_F(KivSizes, WithoutALevelThereIsNoSizeNorMethod) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"size", "No scope available."},
      {"sizemethod", "Unknown ViewSettings."},
      {"aggregatedsizemethod", "Unknown scope."},
  };
  for (const auto& [text, message] : rows) {
    SCOPED_TRACE(text);
    auto kiv = CompileAt(text);
    kiv->EvaluateAtNode(NullNode, false, &NoDependencyTracking);
    ASSERT_EQ(kiv->Errors.size(), 1u);
    EXPECT_EQ(kiv->Errors[0].Text, message);
  }
}

// A tree that computes its sizes again after the expression was typed leaves them to be computed on
// demand; size computes them then instead of failing.
TEST_F(KivSizes, SizesRecomputedAfterTypingAreComputedOnDemand) {
  SizeTree(usersizeCustom, "", "recordcount");
  auto kiv = CompileAt("size");
  EXPECT_EQ(Evaluate(*kiv, {1, 0}), "integer 3");
  Level(0).CalculateSizes(NoDependencyTracking);
  ASSERT_FALSE(Level(1).UserSizeCalculated);
  EXPECT_EQ(Evaluate(*kiv, {1, 0}), "integer 3");
}

}  // namespace
