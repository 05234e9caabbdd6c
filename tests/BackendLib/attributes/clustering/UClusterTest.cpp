#include "attributes/clustering/UCluster.h"

#include "ErrorText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;

TEST(ClusterTypes, NamesInRegistryOrderAndEveryKindStillRefuses) {
  EXPECT_EQ(ClusterRegistry().Names(),
            (std::vector<std::string>{"StringsTypeCluster", "RangeTypeCluster", "OtherTypeCluster"}));
  const struct {
    const char* name;
    const char* className;
  } rows[] = {{"StringsTypeCluster", "TStringsTypeCluster"},
              {"RangeTypeCluster", "TRangeTypeCluster"},
              {"OtherTypeCluster", "TOtherTypeCluster"}};
  for (const auto& row : rows)
    EXPECT_EQ(ErrorText<lu::unavailable_class>([&] { ClusterRegistry().CreateByTypeName(row.name); }),
              std::string("The cluster class ") + row.className + " is not available.");
  EXPECT_EQ(ErrorText<lu::exception>([] { ClusterRegistry().CreateByTypeName(""); }),
            "Unknown TypeName: , application too new/old?");
}

}  // namespace
}  // namespace DudizezAzevoz
