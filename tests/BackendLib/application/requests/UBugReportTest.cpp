/*
 * Pins the keys, labels and order of the data sensitivity levels against a literal list, so that
 * changing one of them fails here.
 */
#include "application/requests/UBugReport.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string_view>

namespace DudizezAzevoz {
namespace {

TEST(BugReport, DataSensitivityLevelsRowByRow) {
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"metadata", "Metadata"},
      {"application", "Application file only"},
      {"applicationAndScreenshot", "Application+screenshot"},
      {"unsensitiveData", "Data is anonymized or unsensitive"},
      {"sensitiveData", "Sensitive information"},
  };
  // The loop indexes both arrays with the same i, so the sizes have to agree first.
  ASSERT_EQ(DataSensitivityLevels.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(DataSensitivityLevels[i].Key, rows[i].first) << i;
    EXPECT_EQ(DataSensitivityLevels[i].Label, rows[i].second) << i;
  }
}

}  // namespace
}  // namespace DudizezAzevoz
