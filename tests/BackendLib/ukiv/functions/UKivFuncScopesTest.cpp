#include "ukiv/KivTreeTesting.h"

#include <gtest/gtest.h>

namespace {

using namespace DudizezAzevoz;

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

}  // namespace
