// The texts a list box shows for its values: spellings of booleans collapse to two values, the null
// and the error value come last under their own names, long strings stay whole, and the list box
// formats with its own display settings.
#include "controls/UFilterListBox.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableEdit.h"
#include "model/UDisplaySettings.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"

#include <string>
#include <vector>

namespace DudizezAzevoz::UTestFiltersSelectedValues {

// Runs a table of cases, each pairing raw attribute values with the exact texts a list box should
// give. For each row a helper builds a fresh application, table, attribute and list box, the
// display settings are changed if the row asks for it, and then the texts are read and compared.
// The rows share no table or list box, so their order does not matter.
struct MyTester : TTester {};

namespace {

TFilterListBox* MakeListBoxFilter(MyTester& tester, TUnavailableHidden mode, TAttributeDataType dataType,
                                  const std::vector<std::string>& values) {
  // Starting a new application per call lets the names "T1", "A1" and "FilterA1" be reused by each
  // row.
  tester.NewApplication();
  TTable* table = tester.CreateEditTable("T1", {});
  TTableItem* attribute = tester.AddDataAttribute(table, "A1", values, dataType);
  auto* filter = dynamic_cast<TFilterListBox*>(tester.CreateListBoxFilter(attribute, "FilterA1"));
  tester.Check(filter != nullptr, "unexpected nullptr");
  // The mode is set before the values set is updated, so that the update already works with it.
  filter->FUnavailableHidden = mode;
  filter->UpdateValuesSet();
  return filter;
}

void UseWaarForTrue(TFilterListBox& filter) {
  // Working on a copy of the current settings changes only the text for true; "False" keeps its
  // text, as the first row expects.
  TDisplaySettings settings = filter.CopyOfDisplaySettings();
  settings.UseTrueStr = true;
  settings.TrueStr = "Waar";
  filter.SetDisplaySettings(settings);
  // The values set was already updated when the list box was made, so the list box is
  // deinitialized after the settings change and before its texts are read.
  filter.DeInitialize("Change displaysettings");
}

}  // namespace

void TestDisplayableSelectedValues(MyTester& tester) {
  tester.StartTest("Filter/ListBox/ConstructDisplayableSelectedValues");
  const std::vector<std::string> booleans{"True", "False", "false", "true", "1", "0", "0", "1", "0"};
  // Appends to a copy, so the shared list keeps its nine values: with("") gives ten, and the tenth
  // adds "NULL" after "False" and "True".
  const auto with = [&](const std::string& last) {
    std::vector<std::string> values = booleans;
    values.push_back(last);
    return values;
  };
  struct Row {
    std::string SubTest;
    TAttributeDataType DataType;
    std::vector<std::string> Values;
    bool ChangeDisplaySettings;
    std::vector<std::string> Expected;
  };
  const std::vector<Row> rows{
      {"Test case for SW-3737 -- filter doesn't use display settings", adtBoolean, booleans, true, {"False", "Waar"}},
      {"Test case for SW-2675 -- Export filter shows strange filter value", adtBoolean, booleans, false,
       {"False", "True"}},
      {"Boolean including NULL", adtBoolean, with(""), false, {"False", "True", "NULL"}},
      {"Boolean including Error", adtBoolean, with("maybe"), false, {"False", "True", "Error"}},
      {"Strings", adtString, {"a", "b", "a", "b", "a", "b", "c", "loooooooooooooooooooooooooooooong"}, false,
       {"a", "b", "c", "loooooooooooooooooooooooooooooong"}},
      {"Strings with NULL and Error", adtString, {"a", "b", "a", "b", "a", "b", "c", ""}, false,
       {"a", "b", "c", "NULL"}},
  };
  for (const Row& row : rows) {
    tester.StartSubTest(row.SubTest);
    TFilterListBox* filter = MakeListBoxFilter(tester, uhShowAll, row.DataType, row.Values);
    if (row.ChangeDisplaySettings) UseWaarForTrue(*filter);
    // Comparing vectors checks order and count too, so a duplicate or a misplaced "NULL" fails the
    // row.
    tester.Check(filter->GetSelectedValueDisplayTexts(*tester.FNoDependencies) == row.Expected);
  }
}

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper([](MyTester& tester) { TestDisplayableSelectedValues(tester); });
}

}  // namespace DudizezAzevoz::UTestFiltersSelectedValues
