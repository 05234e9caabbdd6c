// Filter tests of the records views show: a list box on a 64-bit attribute with a null and an error
// value, its filter expression, and list boxes across a union of a table with itself and across a
// join that keeps every record.
#include "controls/UFilterListBox.h"
#include "controls/UTableItemControl.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableEdit.h"
#include "data/UTableJoin.h"
#include "rendering/URenderViewWeb.h"
#include "tables/UTable.h"
#include "test/UTestFilters.h"

#include <memory>
#include <optional>

namespace DudizezAzevoz::UTestFilters {

namespace {

// The A1 texts of the seven records: three small values, an empty text (null), a text that is no
// integer (error) and two values beyond 32 bits.
const std::vector<std::string> A1Texts = {"-1", "0", "1", "", "a", "-10000000000", "10000000000"};

const char* const AllIDs = "0 1 2 3 4 5 6";
const char* const AllA1 = "-1 0 1 null error -10000000000 10000000000";
const char* const AllIDsTwice = "0 1 2 3 4 5 6 0 1 2 3 4 5 6";
const char* const AllA1Twice =
    "-1 0 1 null error -10000000000 10000000000 -1 0 1 null error -10000000000 10000000000";

// One change of a filter and the two checks after it. With an expression the filter expression is
// set first, to the text itself or, when Convert is set, to its internal form.
struct TFilterStep {
  const char* Name;  // null: the same sub-test goes on
  std::optional<std::string> Expression;
  bool Convert = false;
  std::vector<std::string> Selection;
  const char* ViewIDs;
  const char* ViewA1;
};

// Gives T1 its attributes "ID" (0 to 6) and "A1" (A1Texts); A1.
TTableItem* AddIDAndA1(MyTester& t, TTable* table) {
  std::vector<std::string> ids;
  for (size_t i = 0; i < A1Texts.size(); ++i) ids.push_back(IntToStrUngrouped(static_cast<int32_t>(i)));
  t.ID = t.AddDataAttribute(table, "ID", ids, adtInteger);
  return t.AddDataAttribute(table, "A1", A1Texts, adtInteger);
}

TView* ViewWithControls(MyTester& t, const std::string& dashboard, TTable* table,
                        const std::vector<TTableItem*>& controls) {
  return t.CreateDashboardWithControls(dashboard, table, controls, "")->OrigView;
}

void ApplyStep(MyTester& t, TTableItemControl* filter, TTable* expressionTable, const TFilterStep& step) {
  if (step.Name != nullptr) t.StartSubTest(step.Name);
  if (step.Expression)
    filter->setFilterExpression(step.Convert ? t.ToInternal(nullptr, *step.Expression, {expressionTable})
                                             : *step.Expression);
  filter->SetSelectedValues(step.Selection, StandardFormatSettings);
}

void CheckViews(MyTester& t, const std::vector<TView*>& views, const TFilterStep& step) {
  for (TView* view : views) {
    t.CheckViewValues(view, ValueTexts(step.ViewIDs), "ID", false);
    t.CheckViewValues(view, ValueTexts(step.ViewA1), "A1", false);
  }
}

}  // namespace

void MyTester::TestFilters() {
  StartTest("Test Filters on views");
  NewApplication();
  T1 = CreateEditTable("T1", {});
  A1 = AddIDAndA1(*this, T1);
  FilterA1 = CreateListBoxFilter(A1, "FilterA1");
  TView* view = ViewWithControls(*this, "D1", T1, {FilterA1});

  const std::vector<std::string> allButError = {"-1", "0", "1", NullValueText, "-10000000000", "10000000000"};
  const std::vector<TFilterStep> steps = {
      {"Basic test", {}, false, {"-1", "0", "1"}, "0 1 2", "-1 0 1"},
      {"Basic test - changed order of values", {}, false, {"1", "0", "-1"}, "0 1 2", "-1 0 1"},
      {"Basic test 2", {}, false, {"-1", "0"}, "0 1", "-1 0"},
      {"64 bit values", {}, false, {"-10000000000", "10000000000"}, "5 6", "-10000000000 10000000000"},
      {"No selected values", {}, false, {}, AllIDs, AllA1},
      {"All values selected, error should be removed", {}, false, allButError, "0 1 2 3 5 6",
       "-1 0 1 null -10000000000 10000000000"},
      {"Null value selected", {}, false, {NullValueText}, "3", "null"},
  };
  for (const TFilterStep& step : steps) {
    ApplyStep(*this, FilterA1, T1, step);
    CheckViews(*this, {view}, step);
  }
  // Texts that are no value of A1 select nothing, and the list box says which.
  const TFilterStep missing = {
      nullptr, {}, false, {"-2", "-1", "x", "0", "2", "1000000000000000000000"}, "0 1", "-1 0"};
  ExpectLogMessage("Warning", "Some values not found in filter", [&] {
    StartSubTest("Add non-existing values");
    ApplyStep(*this, FilterA1, T1, missing);
    CheckViews(*this, {view}, missing);
  });
  const std::vector<TFilterStep> expressions = {
      {"Filter expression: false", "false", false, {"-1", "0"}, "", ""},
      {"Filter expression: true", "true", false, {"-1", "0"}, AllIDs, AllA1},
      {"Filter expression: -A1 in selected(FilterA1)", "(-A1) in selected(FilterA1)", true, {"-1", "0"}, "1 2", "0 1"},
      {"Filter expression: null", "boolean(null)", false, {"-1", "0"}, "", ""},
  };
  for (const TFilterStep& step : expressions) {
    ApplyStep(*this, FilterA1, T1, step);
    CheckViews(*this, {view}, step);
  }
  FilterA1->setFilterExpression("");
}

void MyTester::TestFiltersOnUnions() {
  StartTest("Filters on Unions");
  NewApplication();
  T1 = CreateEditTable("T1", {});
  // The union comes first and takes T1's attributes over as they are added.
  TTableJoin* u1 = CreateJoinTable("U1");
  EditJoinTable(u1, "T1 union T1");
  A1 = AddIDAndA1(*this, T1);
  FindAttr("U1:ID");
  TTableItem* unionA1 = FindAttr("U1:A1");
  TTableItemControl* filterT1A1 = CreateListBoxFilter(A1, "FilterT1A1");
  TTableItemControl* filterU1A1 = CreateListBoxFilter(unionA1, "FilterU1A1");
  TView* d1 = ViewWithControls(*this, "D1", u1, {filterT1A1});
  TView* d2 = ViewWithControls(*this, "D2", T1, {filterT1A1});
  TView* d3 = ViewWithControls(*this, "D3", u1, {filterU1A1});

  // A filter on T1 leaves the union whole, also on the union view's own dashboard.
  const std::vector<TFilterStep> baseSteps = {
      {"Filters on base tables do not filter union tables", {}, false, {"-1", "0", "1"}, "0 1 2", "-1 0 1"},
      {nullptr, {}, false, {"-1", "0"}, "0 1", "-1 0"},
      {"Null value selected should not effect union table", {}, false, {NullValueText}, "3", "null"},
  };
  const TFilterStep wholeUnion = {nullptr, {}, false, {}, AllIDsTwice, AllA1Twice};
  for (const TFilterStep& step : baseSteps) {
    ApplyStep(*this, filterT1A1, T1, step);
    CheckViews(*this, {d2}, step);
    CheckViews(*this, {d1}, wholeUnion);
  }
  const std::vector<TFilterStep> unionSteps = {
      {"Union filters should effect base tables", {}, false, {"-1", "0", "1"}, "0 1 2 0 1 2", "-1 0 1 -1 0 1"},
      {"Null value selected should effect base table", {}, false, {NullValueText}, "3 3", "null null"},
      {"Filter expression: -A1 in selected(FilterA1) or A1=null",
       "((-A1) in selected(FilterU1A1)) or A1=null",
       true,
       {"-1", "0"},
       "1 2 3 1 2 3",
       "0 1 null 0 1 null"},
  };
  for (const TFilterStep& step : unionSteps) {
    ApplyStep(*this, filterU1A1, u1, step);
    CheckViews(*this, {d3}, step);
  }
}

void MyTester::TestFiltersOnWhereTrueJoin() {
  StartTest("Filters on where true join");
  NewApplication();
  T1 = CreateEditTable("T1", {});
  TTableJoin* j1 = CreateJoinTable("J1");
  EditJoinTable(j1, "T1 where true");
  A1 = AddIDAndA1(*this, T1);
  FindAttr("J1:ID");
  TTableItem* joinA1 = FindAttr("J1:A1");
  TTableItemControl* filterT1A1 = CreateListBoxFilter(A1, "FilterT1A1");
  TTableItemControl* filterJ1A1 = CreateListBoxFilter(joinA1, "FilterJ1A1");
  // The join shows T1's filter among T1's items; placed on the join view, it filters the join.
  TTableItem* joinFilterT1A1 = FindAttr("J1:T1.FilterT1A1");
  TView* d2 = ViewWithControls(*this, "D2", T1, {filterT1A1});
  TView* d1 = ViewWithControls(*this, "D1", j1, {joinFilterT1A1});
  TView* d3 = ViewWithControls(*this, "D3", j1, {filterJ1A1});
  TView* d4 = ViewWithControls(*this, "D4", T1, {filterJ1A1});

  const std::vector<TFilterStep> baseSteps = {
      {"Filters on base tables filter join tables", {}, false, {"-1", "0", "1"}, "0 1 2", "-1 0 1"},
      {nullptr, {}, false, {"-1", "0"}, "0 1", "-1 0"},
      {"Null value selected should filter join table", {}, false, {NullValueText}, "3", "null"},
      {"Base Filter with expression: -A1 in selected(FilterA1) or A1=null",
       "((-A1) in selected(FilterT1A1)) or A1=null",
       true,
       {"-1", "0"},
       "1 2 3",
       "0 1 null"},
  };
  for (const TFilterStep& step : baseSteps) {
    ApplyStep(*this, filterT1A1, T1, step);
    CheckViews(*this, {d2, d1}, step);
  }
  // FilterT1A1 keeps its selection and expression, but stands on neither dashboard.
  const std::vector<TFilterStep> joinSteps = {
      {"Join filters should effect base tables", {}, false, {"-1", "0", "1"}, "0 1 2", "-1 0 1"},
      {"Null value selected should effect base table", {}, false, {NullValueText}, "3", "null"},
      {"Filter expression: -A1 in selected(FilterA1) or A1=null",
       "((-A1) in selected(FilterJ1A1)) or A1=null",
       true,
       {"-1", "0"},
       "1 2 3",
       "0 1 null"},
  };
  for (const TFilterStep& step : joinSteps) {
    ApplyStep(*this, filterJ1A1, j1, step);
    CheckViews(*this, {d3, d4}, step);
  }
}

}  // namespace DudizezAzevoz::UTestFilters
