/*
 * Checks which names the registry of native chart settings lists, in which order, and the message
 * raised when an object is created by one of them or by an unknown name.
 */
#include "export/UNativeChartSettings.h"

#include "fixtures/common/ErrorText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;

TEST(NativeChartSettingsTypes, NamesInRegistryOrderAndEveryKindStillRefuses) {
  EXPECT_EQ(NativeChartSettingsRegistry().Names(),
            (std::vector<std::string>{"nctHistoryChart", "nctDistributionChart", "nctBarChart"}));
  const struct {
    const char* name;
    const char* className;
  } rows[] = {{"nctHistoryChart", "THistoryChartSettings"},
              {"nctDistributionChart", "TDistributionChartSettings"},
              {"nctBarChart", "TBarChartSettings"}};
  for (const auto& row : rows)
    EXPECT_EQ(ErrorText<lu::unavailable_class>([&] { NativeChartSettingsRegistry().CreateByTypeName(row.name); }),
              std::string("The native chart settings class ") + row.className + " is not available.");
  // The lookup needs the name as registered: without its nct prefix BarChart counts as unknown,
  // and its message differs from that of the listed classes.
  EXPECT_EQ(ErrorText<lu::exception>([] { NativeChartSettingsRegistry().CreateByTypeName("BarChart"); }),
            "Unknown TypeName: BarChart, application too new/old?");
}

}  // namespace
}  // namespace DudizezAzevoz
