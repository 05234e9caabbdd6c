/*
 * Checks two fixed sets of control class names and the rule that decides whether a control class
 * suits a requested kind number.
 */
#include "controls/UControlTypeNames.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace DudizezAzevoz {
namespace {

TEST(ControlTypeNames, TheTwoSets) {
  EXPECT_EQ(SelectionFilterControlTypeNames, (TControlTypeNameSet{"LUListBox", "LUCheckedListBox", "LUProcessFilter",
                                                                  "LUControlPeriod", "LURangeSelector"}));
  EXPECT_EQ(ValueListControlTypeNames, (TControlTypeNameSet{"LUListBox", "LUCheckedListBox", "LUProcessFilter"}));
}

TEST(ControlTypeNames, RequestedKindsAcceptTheirClasses) {
  // Kind 1 takes the period and range classes that kind 2 refuses. The match is case-sensitive, so
  // "lulistbox" fails for kind 2, and the numbers 3 and -1 refuse even a plain list box.
  const struct {
    int32_t kind;
    const char* control;
    bool accepted;
  } rows[] = {
      {0, "LUComboBox", true},      {1, "LUControlPeriod", true},  {2, "LUControlPeriod", false},
      {1, "LURangeSelector", true}, {2, "LURangeSelector", false}, {2, "LUCheckedListBox", true},
      {1, "LUComboBox", false},     {2, "lulistbox", false},       {3, "LUListBox", false},
      {-1, "LUListBox", false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(ControlKindAccepts(row.kind, row.control), row.accepted) << row.kind << " " << row.control;
}

}  // namespace
}  // namespace DudizezAzevoz
