/*
 * Checks which value indexes a single-select control reports as selected. With a chosen value that
 * index alone is selected, without one the record counts per value decide, and without a filter
 * attribute each index passes. The tests read the output through a combo box and probe it with a
 * fixed span of indexes, and one also fills an output by hand.
 */
#include "controls/UFilterComboBox.h"
#include "controls/UFilterSingleSelect.h"
#include "fixtures/controls/SingleSelectTesting.h"
#include "tables/UTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::TListedComboBox;

// Regions of five records: value indexes East 0, North 1, South 2; record 4 holds the empty value.
class SingleSelectOutput : public lu_test::SingleSelectFixture {
 protected:
  TTable* Sales = nullptr;
  TTableItem* Region = nullptr;

  void SetUp() override {
    SingleSelectFixture::SetUp();
    // North occurs twice, so its count differs from those of East and South.
    Sales = AddKivTable("Sales", {{"Region", adtString, {"North", "South", "East", "North", ""}}});
    Region = AttributeOf(Sales, "Region");
  }

  static const TSelectedValueIndexesSingleSelect::TOutput& OutputOf(TListedComboBox& combo) {
    // The cast is unchecked and relies on the combo box having a companion of the single-select
    // kind.
    return *static_cast<const TSelectedValueIndexesSingleSelect::TOutput*>(
        combo.SelectedValueIndexes(NoDependencyTracking)->InitializedOutput());
  }
  static std::vector<TValueIndex> Selected(const TSelectedValueIndexesSingleSelect::TOutput& output) {
    std::vector<TValueIndex> selected;
    // Ten indexes: the four special values from -4 to -1, the three regions and three more beyond
    // them, which would reveal a missing upper limit.
    for (TValueIndex v = -4; v < 6; ++v)
      if (output.IsValueIndexSelected(v)) selected.push_back(v);
    return selected;
  }
};

TEST_F(SingleSelectOutput, WithNothingSelectedTheValuesOfRecordsAreSelected) {
  TListedComboBox* combo = AddKind<TListedComboBox>(Sales, "RegionFilter", Region);
  // Choosing "<All>" leaves no single index selected, which the output stores as -1.
  combo->SetSelectedValue("<All>");
  const TSelectedValueIndexesSingleSelect::TOutput& output = OutputOf(*combo);
  EXPECT_EQ(output.FSelectedValueIndex, -1);
  EXPECT_TRUE(output.FHasFilterAttribute);
  // The counts per value index + 4: the four special values first, then East, North, South.
  ASSERT_EQ(output.FValueFrequencies.size(), 7u);
  const std::vector<int32_t> counts(output.FValueFrequencies.data(), output.FValueFrequencies.data() + 7);
  // East 1, North 2, South 1. The counts of the special values are not fixed here; the expectation
  // below is derived from whatever they are.
  EXPECT_EQ(std::vector<int32_t>(counts.begin() + 4, counts.end()), (std::vector<int32_t>{1, 2, 1}));
  // Every value index with a record, none beyond the attribute's values.
  std::vector<TValueIndex> expected;
  for (TValueIndex v = -4; v < 3; ++v)
    if (counts[static_cast<size_t>(v + 4)] >= 1) expected.push_back(v);
  EXPECT_EQ(Selected(output), expected);
  // Index 3 would be position 7 in a list of seven counts, one past its end, and has to answer
  // false.
  EXPECT_FALSE(output.IsValueIndexSelected(3));
}

TEST_F(SingleSelectOutput, ASelectedValueIsTheOnlyOneWhateverTheCounts) {
  TListedComboBox* combo = AddKind<TListedComboBox>(Sales, "RegionFilter", Region);
  combo->SetSelectedValue("North");
  EXPECT_EQ(Selected(OutputOf(*combo)), std::vector<TValueIndex>{1});
  // A selection is kept even where the frequencies know no records.
  TSelectedValueIndexesSingleSelect::TOutput output;
  // This output has no frequencies at all, yet index 5 is selected: the chosen index is compared
  // before any count matters.
  output.FSelectedValueIndex = 5;
  output.FHasFilterAttribute = true;
  EXPECT_EQ(Selected(output), std::vector<TValueIndex>{5});
}

TEST_F(SingleSelectOutput, WithoutFilterAttributeEveryValueCountsAsSelected) {
  TListedComboBox* combo = AddKind<TListedComboBox>(Sales, "Letters", nullptr);
  // The values come from an expression, so there is no attribute whose records could be counted.
  combo->SetValuesExpression("['a', 'b']");
  combo->SetSelectedValue("<All>");
  const TSelectedValueIndexesSingleSelect::TOutput& output = OutputOf(*combo);
  EXPECT_FALSE(output.FHasFilterAttribute);
  EXPECT_EQ(output.FValueFrequencies.size(), 0u);
  // All ten probed indexes pass, even those beyond the two letters.
  EXPECT_EQ(Selected(output).size(), 10u);
}

}  // namespace
}  // namespace DudizezAzevoz
