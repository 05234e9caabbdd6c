#include "attributes/UAttributeExpression.h"

#include "controls/UFilterListBox.h"
#include "controls/UTableItemControl.h"
#include "data/UTableJoin.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/controls/ListBoxTesting.h"
#include "fixtures/data/JoinTesting.h"
#include "fixtures/kiv/KivTableTesting.h"
#include "ukiv/UKivEvaluate.h"
#include "ukiv/UKivTokensText.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace DudizezAzevoz;

namespace {

// An expression attribute that is filteredby(control) and nothing else takes its values straight from
// the record states over the join; any other expression evaluates every record. Both must store the
// same: the same unique values, the same index for every record, the same messages.
//
// Cases 1 to 6 with the regions n, s, n, (none), s, e; events of the cases 1, 1, 3, (none), 7, 2, 3, 4, 4
// joined to their cases: event 3 has no case key, event 4 a key no case has, events 7 and 8 a case
// without region, and no event belongs to case 6 (region e) or 5.
class FilteredByAttribute : protected lu_test::SeededUIDs, public lu_test::KivTableFixture {
 protected:
  TTable* Cases = nullptr;
  TTable* Events = nullptr;
  TTable* Other = nullptr;
  TFilterListBox* RegionBox = nullptr;

  void SetUp() override {
    KivTableFixture::SetUp();
    App.DeveloperSession = true;
    Cases = AddKivTable("Cases", {{"CaseId", adtInteger, {"1", "2", "3", "4", "5", "6"}},
                                  {"Region", adtString, {"n", "s", "n", "", "s", "e"}}});
    Events = AddKivTable("Events", {{"EventCase", adtInteger, {"1", "1", "3", "", "7", "2", "3", "4", "4"}}});
    Other = AddKivTable("Other", {{"X", adtInteger, {"1", "2", "3"}}});
    TTableJoin* join = lu_test::AddCompiledJoin(DataSet, "Events leftjoin Cases on EventCase = CaseId", "Joined");
    join->DeInitialize(doAttributes, "test");
    lu_test::CapturedStderr([&] { join->Initialize(); });
    ASSERT_EQ(join->DataCount(), 9);
    RegionBox = lu_test::ListBoxFixture::AddBox(Cases, AttributeOf(Cases, "Region"), "RegionBox");
  }

  TAttributeExpression* AddExpression(TTable* table, const std::string& name, const std::string& text) {
    auto made = std::make_unique<TAttributeExpression>(nullptr);
    made->SetName(name);
    made->FDisplayName = made->Name();
    made->SetExpression(text);
    return static_cast<TAttributeExpression*>(table->AddAttribute(std::move(made), false, false));
  }
  std::string Filtered() const { return "filteredby(" + AttributeReferenceText(*RegionBox, true, 'A') + ")"; }

  // What an initialization stored: every record's value index, the unique values, the answers ("1"
  // for true) and the warnings.
  struct TStored {
    std::vector<int32_t> Indexes;
    std::vector<double> Values;
    std::string Answers;
    std::vector<std::string> Warnings;
    bool operator==(const TStored&) const = default;
  };
  static TStored Initialized(TAttributeExpression& attribute) {
    attribute.DeInitialize("selection changed");
    attribute.EnsureInitialized();
    EXPECT_TRUE(attribute.FFatalErrors.empty()) << attribute.Expression();
    TStored stored;
    for (int32_t v = 0; v < attribute.UniqueValueCount(); ++v) stored.Values.push_back(attribute.NumericValue(v));
    for (int32_t r = 0; r < attribute.Table()->DataCount(); ++r) {
      const int32_t v = attribute.ValueIndexOfRecord(r);
      stored.Indexes.push_back(v);
      stored.Answers += v >= 0 && attribute.NumericValue(v) != 0 ? "1" : "0";
    }
    for (const TKivMessage& m : attribute.Warnings) stored.Warnings.push_back(m.Text);
    return stored;
  }
  // The answers of the compiled expression evaluated at each record of the table.
  std::string Evaluated(TTable* table) {
    auto kiv = Compile(Filtered(), {table});
    std::string answers;
    for (int32_t r = 0; r < table->DataCount(); ++r) answers += EvaluateKiv(*kiv, r).Value == "True" ? "1" : "0";
    return answers;
  }
};

TEST_F(FilteredByAttribute, StatesGiveTheValuesOfEveryRecordsEvaluation) {
  struct TRow {
    const char* Name;
    std::vector<std::string> Selection;
    const char* Answers;
  };
  const std::vector<TRow> rows{
      {"nothing selected lets every event pass", {}, "111111111"},
      {"one region", {"n"}, "111000100"},
      {"another region", {"s"}, "000001000"},
      {"two regions", {"n", "s"}, "111001100"},
      {"the empty value: no case and a case without region", {ControlEmptyValueText}, "000110011"},
      {"a region and the empty value", {"s", ControlEmptyValueText}, "000111011"},
      {"a region without events: false alone", {"e"}, "000000000"},
      {"every value: true alone", {"n", "s", "e", ControlEmptyValueText}, "111111111"},
  };
  // The same attributes initialized again for each selection: the states follow the control.
  TAttributeExpression* fast = AddExpression(Events, "Passes", Filtered());
  TAttributeExpression* wrapped = AddExpression(Events, "PassesPlain", "nooptimize(" + Filtered() + ")");
  TAttributeExpression* evaluated = AddExpression(Events, "PassesIf", "if(" + Filtered() + ", true, false)");
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    RegionBox->SetSelectedValues(row.Selection, StandardFormatSettings);
    const TStored stored = Initialized(*fast);
    const std::string answers = row.Answers;
    EXPECT_EQ(stored.Answers, answers);
    // Only the values that occur are stored.
    const bool both = answers.find('0') != std::string::npos && answers.find('1') != std::string::npos;
    EXPECT_EQ(stored.Values.size(), both ? 2u : 1u);
    EXPECT_EQ(stored, Initialized(*wrapped));
    EXPECT_EQ(stored, Initialized(*evaluated));
    EXPECT_EQ(Evaluated(Events), row.Answers);
  }
}

// Without a join path every record has no linked record: all pass exactly while the empty value is
// selected, and the warning is the evaluation's.
TEST_F(FilteredByAttribute, AnUnrelatedTableWarnsAsTheEvaluationDoes) {
  TAttributeExpression* fast = AddExpression(Other, "Passes", Filtered());
  TAttributeExpression* evaluated = AddExpression(Other, "PassesIf", "if(" + Filtered() + ", true, false)");
  for (const auto& [selection, answers] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{}, "111"}, {{"n"}, "000"}, {{"n", ControlEmptyValueText}, "111"}}) {
    RegionBox->SetSelectedValues(selection, StandardFormatSettings);
    const TStored stored = Initialized(*fast);
    EXPECT_EQ(stored.Answers, answers);
    EXPECT_EQ(stored.Warnings, std::vector<std::string>{"Cannot use filteredby on unrelated tables"});
    EXPECT_EQ(stored, Initialized(*evaluated));
  }
}

// The control's own table: its records' states are the selected records themselves.
TEST_F(FilteredByAttribute, TheControlsOwnTableGivesItsSelectedRecords) {
  TAttributeExpression* fast = AddExpression(Cases, "Passes", "filteredby(RegionBox)");
  TAttributeExpression* evaluated = AddExpression(Cases, "PassesIf", "if(filteredby(RegionBox), true, false)");
  RegionBox->SetSelectedValues({"s", ControlEmptyValueText}, StandardFormatSettings);
  const TStored stored = Initialized(*fast);
  EXPECT_EQ(stored.Answers, "010110");
  EXPECT_EQ(stored, Initialized(*evaluated));
}

}  // namespace
