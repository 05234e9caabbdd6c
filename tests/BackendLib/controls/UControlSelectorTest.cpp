#include "controls/UControlSelector.h"

#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/ErrorText.h"
#include "tables/UTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace DudizezAzevoz {
namespace {

class TTestSelector : public TControlSelector {
 public:
  explicit TTestSelector(TTable* table) : TControlSelector(table, TMadeInCode{}) {
    SetName("Selector");
    FDisplayName = "Selector";
  }
  std::string TypeName() const override { return "TestSelector"; }
};

class ControlSelector : public lu_test::AttributeFixture {};

TEST_F(ControlSelector, RepairingTheListsRecomputesTheSelectorAndNeedsItsTable) {
  MakeTable(2);
  auto* selector = static_cast<TTestSelector*>(Table->AddAttribute(std::make_unique<TTestSelector>(nullptr), false, false));
  selector->EnsureInitialized();
  ASSERT_TRUE(selector->Initialized());
  EXPECT_TRUE(selector->GetSelectedAttributeUIDsFor(*selector).empty()) << "nothing is selected yet";
  selector->FixAllAttributes();
  EXPECT_FALSE(selector->Initialized());

  TTestSelector alone(nullptr);
  EXPECT_THAT(lu_test::AssertionReport([&] { alone.FixAllAttributes(); }), testing::HasSubstr("Object is nullptr"));
}

}  // namespace
}  // namespace DudizezAzevoz
