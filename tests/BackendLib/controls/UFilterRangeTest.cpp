#include "controls/UFilterRange.h"

#include "fixtures/controls/RangeFilter.h"

#include <gtest/gtest.h>

namespace DudizezAzevoz {
namespace {

using lu_test::RangeFilterFixture;

class FilterRange : public RangeFilterFixture {};

TEST(FilterRangeKind, IsMadeByItsTypeNameAndRegistered) {
  const std::unique_ptr<TTableItemControl> made = CreateControlByTypeName("RangeSelector", nullptr);
  ASSERT_NE(dynamic_cast<TFilterRange*>(made.get()), nullptr);
  EXPECT_EQ(made->TypeName(), "LURangeSelector");
  EXPECT_EQ(TTableItem::TypeList().CreateByTypeName("LURangeSelector", nullptr)->TypeName(), "LURangeSelector");
}

}  // namespace
}  // namespace DudizezAzevoz
