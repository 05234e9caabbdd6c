#include "controls/UFilterProcess.h"

#include "controls/UEndUserStateProcess.h"
#include "controls/USelectedValueIndexesProcess.h"
#include "controls/UUserFilterSettings.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/controls/ProcessFilterTesting.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace lu_test {
namespace {

using namespace DudizezAzevoz;
using testing::ElementsAre;
using testing::HasSubstr;

using Texts_t = std::vector<std::string>;

class FilterProcess : public ProcessFilterFixture {};

// One process filter on three cases: a,b,c / d,b,c / a,b,e.
TEST_F(FilterProcess, SelectionsKeepTheCasesOfTheirCondition) {
  BuildLog({{"a", "b", "c"}, {"d", "b", "c"}, {"a", "b", "e"}});
  TFilterProcess* filter = AddProcessFilter();
  EXPECT_EQ(Texts(*filter), (Texts_t{"2", "0", "<NoSelection>", "<NoSelection>"}));
  EXPECT_EQ(VisibleCases({filter}), (std::set<int32_t>{0, 1, 2}));
  struct TRow {
    const char* Name;
    Texts_t Selection;
    std::set<int32_t> Visible;
  };
  const std::vector<TRow> rows = {
      {"Edge", {"2", "0", "b", "c"}, {0, 1}},
      {"InverseEdge", {"2", "1", "b", "c"}, {2}},
      {"Indirect", {"3", "0", "a", "c"}, {0}},
      {"InverseIndirect", {"3", "1", "a", "c"}, {1, 2}},
      {"ThroughAny", {"0", "0", "a"}, {0, 2}},
      {"NotThroughAny", {"0", "1", "a"}, {1}},
      {"ThroughAnyOfTwo", {"0", "0", "d", "e"}, {1, 2}},
      {"NotThroughAnyOfTwo", {"0", "1", "d", "e"}, {0}},
      {"ThroughAll", {"1", "0", "a"}, {0, 2}},
      {"NotThroughAll", {"1", "1", "a"}, {1}},
      {"ThroughAllOfTwo", {"1", "0", "b", "e"}, {2}},
      {"NotThroughAllOfTwo", {"1", "1", "b", "e"}, {0, 1}},
      {"StartsWith", {"4", "0", "a"}, {0, 2}},
      {"EndsWith", {"5", "0", "e"}, {2}},
      {"NotStartsWith", {"4", "1", "a"}, {1}},
      {"NotEndsWith", {"5", "1", "e"}, {0, 1}},
      {"ThroughAnyOfNone", {"0", "0"}, {0, 1, 2}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    filter->SetSelectedValues(row.Selection, StandardFormatSettings);
    EXPECT_EQ(Texts(*filter), row.Selection);
    EXPECT_EQ(VisibleCases({filter}), row.Visible);
  }
  filter->SetSelectionToDefault();
  EXPECT_EQ(Texts(*filter), (Texts_t{"2", "0", "<NoSelection>", "<NoSelection>"}));
  EXPECT_EQ(VisibleCases({filter}), (std::set<int32_t>{0, 1, 2}));
}

// Three process filters on five cases; the selections stay in force from one step to the next.
TEST_F(FilterProcess, SeveralFiltersCombine) {
  BuildLog({{"a", "b", "c", "d"}, {"e", "f", "c", "d"}, {"g", "h", "c", "c", "i"}, {"a", "f", "h", "e", "h"},
            {"c", "e", "f", "d"}});
  TFilterProcess* a1 = AddProcessFilter("FilterA1");
  TFilterProcess* a2 = AddProcessFilter("FilterA2");
  TFilterProcess* a3 = AddProcessFilter("FilterA3");
  const std::vector<TTableItemControl*> all{a1, a2, a3};
  a1->SetSelectedValues({"0", "0", "c"}, StandardFormatSettings);
  EXPECT_EQ(VisibleCases(all), (std::set<int32_t>{0, 1, 2, 4}));
  a2->SetSelectedValues({"0", "0", "i"}, StandardFormatSettings);
  EXPECT_EQ(VisibleCases(all), (std::set<int32_t>{2}));
  a2->SetSelectionToDefault();
  EXPECT_EQ(VisibleCases(all), (std::set<int32_t>{0, 1, 2, 4}));
  a2->SetSelectedValues({"0", "1", "i"}, StandardFormatSettings);
  EXPECT_EQ(VisibleCases(all), (std::set<int32_t>{0, 1, 4}));
  a1->SetSelectionToDefault();
  a2->SetSelectionToDefault();
  EXPECT_EQ(VisibleCases(all), (std::set<int32_t>{0, 1, 2, 3, 4}));
  a1->SetSelectedValues({"0", "0", "c"}, StandardFormatSettings);
  a2->SetSelectedValues({"2", "0", "e", "f"}, StandardFormatSettings);
  EXPECT_EQ(VisibleCases(all), (std::set<int32_t>{1, 4}));
  EXPECT_EQ(Texts(*a3), (Texts_t{"2", "0", "<NoSelection>", "<NoSelection>"}));
  a3->SetSelectedValues({"2", "1", "c", "d"}, StandardFormatSettings);
  EXPECT_EQ(VisibleCases(all), (std::set<int32_t>{4}));
  a1->SetSelectedValues({"0", "1", "d"}, StandardFormatSettings);
  // An edge whose ends are one activity: two consecutive events of it.
  a2->SetSelectedValues({"2", "0", "c", "c"}, StandardFormatSettings);
  a3->SetSelectionToDefault();
  EXPECT_EQ(VisibleCases(all), (std::set<int32_t>{2}));
  a3->SetSelectedValues({"1", "1", "i", "g"}, StandardFormatSettings);
  EXPECT_EQ(VisibleCases(all), (std::set<int32_t>{}));
}

}  // namespace
}  // namespace lu_test
