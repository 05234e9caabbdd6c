#include "ukiv/KivTreeTesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::ElementsAre;

// Two levels over six records: Region a (records 0, 1, 3) and b (2, 4, 5), then the records.
class KivScopes : public lu_test::KivTreeFixture {
 protected:
  void SetUp() override {
    KivTreeFixture::SetUp();
    Region = Attribute("Region", {"a", "a", "b", "a", "b", "b"});
    Amount = Attribute("Amount", {"1", "2", "3", "4", "5", "6"}, adtInteger);
    MakeView({Region});
    Build();
  }
  TAttributePlain* Region = nullptr;
  TAttributePlain* Amount = nullptr;
};

TEST_F(KivScopes, AttributeValuesAreReadAtRecordNodes) {
  EXPECT_EQ(Describe(1), "a(3) b(3)");
  RunRows({{{2, 0}, "Amount", "integer 1"}, {{2, 5}, "Amount + 1", "integer 7"}});
}

// What the scope functions report about their arguments, at construction and at type determination.
TEST_F(KivScopes, WrongArgumentsAreReported) {
  struct Row {
    const char* Expression;
    std::vector<std::string> Messages;
  };
  const Row rows[] = {
      // A number read with a decimal separator other than the point.
      {"1 . Amount", {"Invalid scope: \"1\". Perhaps the wrong decimal separator?"}},
      // Only the first error of an expression says something about the scope.
      {"upper(1, 2) + 1 . Amount", {"Too many parameters for function \"upper\"."}},
      {"uniquerecords(1, Amount)", {"Argument should be a list of records."}},
      // An error of a kind reaches the expression once.
      {"uniquerecords(1, 3)", {"Argument should be a list of records."}},
      {"uniquerecords(filter(1, 1), Nothing)",
       {"Argument should be a list of records.", "Attribute unknown: Nothing."}},
      {"selectednodes(1)", {"Incompatible type for function selected."}},
      // linseries reads its arguments as single values.
      {"linseries(filter(1, 1), 2, 1)", {"List encountered where a scalar was expected."}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Expression);
    EXPECT_EQ(MessagesAt(row.Expression, {1, 0}), row.Messages);
  }
}

TEST_F(KivScopes, SelectedNodesNeedsTheCompleteTree) {
  auto scopes = lu_test::AllScopes();
  scopes.Exclude(ssTreeComplete);
  const std::vector<std::string> messages = MessagesAt("selectednodes(1)", {1, 0}, scopes);
  EXPECT_EQ(messages.front(), "Use of \"selectednodes\" scope not allowed here.");
}

}  // namespace
