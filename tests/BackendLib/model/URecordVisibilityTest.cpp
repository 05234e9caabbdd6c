#include "model/URecordVisibility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// The records a scan visits in first..end-1, against IsVisible record by record.
void ExpectVisitsTheVisibleRecords(const TVisibilityScan& scan, int32_t first, int32_t end) {
  SCOPED_TRACE(std::to_string(first) + ".." + std::to_string(end));
  std::vector<int32_t> expected;
  for (int32_t r = std::max(first, 0); r < end; ++r)
    if (scan.IsVisible(static_cast<size_t>(r))) expected.push_back(r);
  std::vector<int32_t> visited;
  scan.ForEachVisibleIn(first, end, [&](int32_t r) { visited.push_back(r); });
  EXPECT_EQ(visited, expected);
}

// 50 marked records, in blocks of 16 that are all hidden or hold visible records at their edges,
// and a tail shorter than a block; records from 50 on carry no mark.
TEST(VisibilityScan, RangesVisitTheVisibleRecordsWhetherBlocksAreHiddenOrNot) {
  std::vector<uint16_t> filter(50, 1);
  for (const size_t visible : {0, 15, 16, 31, 33, 47, 49}) filter[visible] = 0;
  // Marks of other filters than the first are hidden too.
  filter[20] = 0x8000;
  const std::vector<uint16_t> root(3, 0);
  const std::vector<uint8_t> showComplete(40, 0);
  const std::vector<uint16_t> none;
  const std::vector<uint8_t> noFlags;
  const std::vector<std::pair<int32_t, int32_t>> ranges{{0, 60}, {0, 50}, {5, 40}, {17, 17}, {32, 48},
                                                        {48, 70}, {-3, 10}, {55, 60}, {0, 0}};
  const struct {
    const char* Name;
    TVisibilityScan Scan;
  } rows[] = {
      {"filter marks alone", TVisibilityScan(none, filter, noFlags)},
      {"with root marks", TVisibilityScan(root, filter, noFlags)},
      {"with show-complete flags", TVisibilityScan(none, filter, showComplete)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    for (const auto& [first, end] : ranges) ExpectVisitsTheVisibleRecords(row.Scan, first, end);
  }
  std::vector<int32_t> visited;
  rows[0].Scan.ForEachVisible(52, [&](int32_t r) { visited.push_back(r); });
  EXPECT_EQ(visited, (std::vector<int32_t>{0, 15, 16, 31, 33, 47, 49, 50, 51}));
}

}  // namespace
