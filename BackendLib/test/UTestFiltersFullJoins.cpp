// Filter tests across a full join on ID of two tables with unmatched records on both sides: filters
// on the join and on either input narrow the join's rows and, through them, the other tables. The
// join is built four ways, over an edit table or over a table that drops two base records.
#include "SysUtils.h"
#include "attributes/UAttributeExpression.h"
#include "controls/UFilterListBox.h"
#include "controls/UTableItemControl.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableEdit.h"
#include "data/UTableJoin.h"
#include "rendering/URenderViewWeb.h"
#include "tables/UTable.h"
#include "test/UTestFilters.h"

#include <utility>

namespace DudizezAzevoz::UTestFilters {

namespace {

// The join's rows by their Order text: T1's R1 and T2's R2 side by side, N for a missing side.
const std::vector<std::string> OrderTexts = {"0N", "N0", "11", "22", "23", "34", "44", "55", "56", "65", "66"};

const char* const AllR1 = "0 1 2 3 4 5 6";
const char* const AllJoinR1 = "0 null 1 2 2 3 4 5 5 6 6";
const char* const AllJoinR2 = "null 0 1 2 3 4 4 5 6 5 6";

// The join texts of T1whereTrue, T2whereTrue, J2 and J1 for each way of building J1; null for none.
const char* const JoinTexts[4][4] = {
    {nullptr, nullptr, nullptr, "T1 full join T2 on T1.ID=T2.ID"},
    {"T1 where true", "T2 where true", nullptr, "T1 full join T2 on T1.ID=T2.ID"},
    {"T1 where true", "T2 where true", nullptr, "T1whereTrue full join T2whereTrue on T1.ID=T2.ID"},
    {"T1 where true", "T2 where true", "T1whereTrue full join T2whereTrue on T1.ID=T2.ID", "J2 where true"},
};

// One check: the dashboard (0 DT1, 1 DJ1, 2 DT2), the expression and the expected words.
struct TViewCheck {
  int32_t View;
  const char* Expression;
  const char* Expected;
};

// The selections a sub-test makes, in order: the filter (0 FilterOrder, 1 FilterT1R1, 2 FilterT2R2,
// 3 FilterT1ID) and its texts; then the four checks.
struct TJoinStep {
  const char* Name;
  std::vector<std::pair<int32_t, std::vector<std::string>>> Selections;
  std::vector<TViewCheck> Checks;
};

enum : int32_t { DT1 = 0, DJ1 = 1, DT2 = 2 };
enum : int32_t { FOrder = 0, FT1R1 = 1, FT2R2 = 2, FT1ID = 3 };

// The checks in the order of the join group: DJ1 "T1.R1", DJ1 "T2.R2", DT1 "R1", DT2 "R2".
std::vector<TViewCheck> JoinFirst(const char* joinR1, const char* joinR2, const char* r1, const char* r2) {
  return {{DJ1, "T1.R1", joinR1}, {DJ1, "T2.R2", joinR2}, {DT1, "R1", r1}, {DT2, "R2", r2}};
}

// The checks in the order of the base-table groups: DT1 "R1", DJ1 "T1.R1", DJ1 "T2.R2", DT2 "R2".
std::vector<TViewCheck> BaseFirst(const char* r1, const char* joinR1, const char* joinR2, const char* r2) {
  return {{DT1, "R1", r1}, {DJ1, "T1.R1", joinR1}, {DJ1, "T2.R2", joinR2}, {DT2, "R2", r2}};
}

// The checks in the order of the group on both inputs: DT1 "R1", DT2 "R2", DJ1 "T1.R1", DJ1 "T2.R2".
std::vector<TViewCheck> BothFirst(const char* r1, const char* r2, const char* joinR1, const char* joinR2) {
  return {{DT1, "R1", r1}, {DT2, "R2", r2}, {DJ1, "T1.R1", joinR1}, {DJ1, "T2.R2", joinR2}};
}

std::vector<TJoinStep> JoinSteps() {
  using S = std::vector<std::string>;
  const auto order = [](S texts) { return std::vector<std::pair<int32_t, S>>{{FOrder, std::move(texts)}}; };
  const auto t1R1 = [](S texts) { return std::vector<std::pair<int32_t, S>>{{FT1R1, std::move(texts)}}; };
  const auto both = [](S r1, S r2) {
    return std::vector<std::pair<int32_t, S>>{{FT1R1, std::move(r1)}, {FT2R2, std::move(r2)}};
  };
  const auto t1ID = [](S texts) { return std::vector<std::pair<int32_t, S>>{{FT1ID, std::move(texts)}}; };
  return {
      {"Filters on join table, no values selected", order({}), JoinFirst(AllJoinR1, AllJoinR2, AllR1, AllR1)},
      {"Filter on join table, self check",
       order({"11"}),
       {{DJ1, "T1.ID", "'C'"}, {DJ1, "T2.ID", "'C'"}, {DT1, "ID", "'C'"}, {DT2, "ID", "'C'"}}},
      {"Filters on join table, 11", order({"11"}), JoinFirst("1", "1", "1", "1")},
      {"Filters on join table, 0N", order({"0N"}), JoinFirst("0", "null", "0", "")},
      {"Filters on join table, N0", order({"N0"}), JoinFirst("null", "0", "", "0")},
      {"Filters on join table, 22", order({"22"}), JoinFirst("2", "2", "2", "2")},
      {"Filters on join table, 23", order({"23"}), JoinFirst("2", "3", "2", "3")},
      {"Filters on join table, 34", order({"34"}), JoinFirst("3", "4", "3", "4")},
      {"Filters on join table, 44", order({"44"}), JoinFirst("4", "4", "4", "4")},
      {"Filters on join table, 55", order({"55"}), JoinFirst("5", "5", "5", "5")},
      {"Filters on join table, 56", order({"56"}), JoinFirst("5", "6", "5", "6")},
      {"Filters on join table, 65", order({"65"}), JoinFirst("6", "5", "6", "5")},
      {"Filters on join table, 66", order({"66"}), JoinFirst("6", "6", "6", "6")},
      {"Filters on join table, empty", order(OrderTexts), JoinFirst(AllJoinR1, AllJoinR2, AllR1, AllR1)},
      {"Filters on base table, 0", t1R1({"0"}), BaseFirst("0", "0", "null", "")},
      {"Filters on base table, 0", t1R1({"0"}), BaseFirst("0", "0", "null", "")},
      {"Filters on base table, 1", t1R1({"1"}), BaseFirst("1", "1", "1", "1")},
      {"Filters on base table, 2", t1R1({"2"}), BaseFirst("2", "2 2", "2 3", "2 3")},
      {"Filters on base table, 3", t1R1({"3"}), BaseFirst("3", "3", "4", "4")},
      {"Filters on base table, 4", t1R1({"4"}), BaseFirst("4", "4", "4", "4")},
      {"Filters on base table, 5", t1R1({"5"}), BaseFirst("5", "5 5", "5 6", "5 6")},
      {"Filters on base table, 6", t1R1({"6"}), BaseFirst("6", "6 6", "5 6", "5 6")},
      {"Filters on base table, reset", t1R1({}), JoinFirst(AllJoinR1, AllJoinR2, AllR1, AllR1)},
      {"Filters on both base tables, 0, 0", both({"0"}, {"0"}), BothFirst("", "", "", "")},
      {"Filters on both base tables, 1, 1", both({"1"}, {"1"}), BothFirst("1", "1", "1", "1")},
      {"Filters on both base tables, 2, 3", both({"2"}, {"3"}), BothFirst("2", "3", "2", "3")},
      {"Filters on both base tables, 2, 2 3", both({"2"}, {"2", "3"}), BothFirst("2", "2 3", "2 2", "2 3")},
      {"Filters on both base tables, 5, 5", both({"5"}, {"5"}), BothFirst("5", "5", "5", "5")},
      {"Filters on both base tables, 5, 6", both({"5"}, {"6"}), BothFirst("5", "6", "5", "6")},
      {"Filters on both base tables, 5 6, 6", both({"5", "6"}, {"6"}), BothFirst("5 6", "6", "5 6", "6 6")},
      {"Filters on base table, reset", both({}, {}), JoinFirst(AllJoinR1, AllJoinR2, AllR1, AllR1)},
      {"Filters on values base tables, A", t1ID({"A"}), BaseFirst("0", "0", "null", "")},
      {"Filters on values base tables, C", t1ID({"C"}), BaseFirst("1", "1", "1", "1")},
      {"Filters on values base tables, D", t1ID({"D"}), BaseFirst("2", "2 2", "2 3", "2 3")},
      {"Filters on values base tables, E", t1ID({"E"}), BaseFirst("3 4", "3 4", "4 4", "4")},
      {"Filters on values base tables, F", t1ID({"F"}), BaseFirst("5 6", "5 5 6 6", "5 6 5 6", "5 6")},
  };
}

}  // namespace

std::vector<int32_t> MyTester::FindRecordIndexes(TTableItem* attribute, const std::vector<std::string>& texts) {
  // A text that no record shows keeps -1, which ReorderByIndexes turns away as no permutation.
  std::vector<int32_t> indexes(texts.size(), -1);
  const int32_t count = attribute->Table()->DataCount();
  for (size_t i = 0; i < texts.size(); ++i)
    for (int32_t record = 0; record < count; ++record)
      if (ValueTextOfRecord(attribute, record) == texts[i]) indexes[i] = record;
  return indexes;
}

std::string MyTester::BuildSortExpression(const std::string& attributeName, const std::vector<std::string>& texts) {
  std::string expression = "int(case(" + attributeName + ",";
  for (size_t i = 0; i < texts.size(); ++i)
    expression += "'" + texts[i] + "', " + IntToStrUngrouped(static_cast<int32_t>(i)) + ", ";
  return expression + "-1))";
}

void MyTester::TestFiltersOnFullJoins(int32_t joinVariant, bool t1FromBaseTable) {
  StartTest("Filters on Full joins");
  NewApplication();
  if (t1FromBaseTable) {
    // The where clause drops the first and the last base record.
    TTable* base = CreateEditTable("T1Base", {});
    AddDataAttribute(base, "R1", {"-1", "0", "1", "2", "3", "4", "5", "6", "7"}, adtInteger);
    AddDataAttribute(base, "ID", {"z", "A", "C", "D", "E", "E", "F", "F", "Z"}, adtString);
    TTableJoin* t1 = CreateJoinTable("T1");
    EditJoinTable(t1, "T1Base where R1>=0 and R1<7");
    T1 = t1;
    FindAttr("T1:R1");
    FindAttr("T1:ID");
  } else {
    T1 = CreateEditTable("T1", {});
    AddDataAttribute(T1, "R1", {"0", "1", "2", "3", "4", "5", "6"}, adtInteger);
    AddDataAttribute(T1, "ID", {"A", "C", "D", "E", "E", "F", "F"}, adtString);
  }
  TTable* t2 = CreateEditTable("T2", {});
  AddDataAttribute(t2, "ID", {"B", "C", "D", "D", "E", "F", "F"}, adtString);
  AddDataAttribute(t2, "R2", {"0", "1", "2", "3", "4", "5", "6"}, adtInteger);

  TTableJoin* const j1 = CreateJoinTable("J1");
  TTableJoin* const j2 = CreateJoinTable("J2");
  TTableJoin* const t1WhereTrue = CreateJoinTable("T1whereTrue");
  TTableJoin* const t2WhereTrue = CreateJoinTable("T2whereTrue");
  TTableJoin* const joins[] = {t1WhereTrue, t2WhereTrue, j2, j1};
  if (joinVariant >= 0 && joinVariant < 4)
    for (int32_t i = 0; i < 4; ++i)
      if (const char* text = JoinTexts[joinVariant][i]) EditJoinTable(joins[i], text);
  TTableItem* joinT1ID = FindAttr("J1:T1.ID");
  TTableItem* joinT1R1 = FindAttr("J1:T1.R1");
  TTableItem* joinT2ID = FindAttr("J1:T2.ID");
  TTableItem* joinT2R2 = FindAttr("J1:T2.R2");

  TTableItem* order = AddExpressionAttribute(j1, "Order", "ifnull(text(R1), 'N') + ifnull(text(R2), 'N')");
  const std::vector<int32_t> records = FindRecordIndexes(order, OrderTexts);
  TTableItem* sort = AddExpressionAttribute(j1, "SortAttribute", BuildSortExpression("Order", OrderTexts));
  const std::pair<TTableItem*, std::vector<std::string>> rows[] = {
      {sort, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
      {joinT1R1, {"0", "", "1", "2", "2", "3", "4", "5", "5", "6", "6"}},
      {joinT1ID, {"A", "", "C", "D", "D", "E", "E", "F", "F", "F", "F"}},
      {joinT2ID, {"", "B", "C", "D", "D", "E", "E", "F", "F", "F", "F"}},
      {joinT2R2, {"", "0", "1", "2", "3", "4", "4", "5", "6", "5", "6"}},
  };
  for (const auto& [attribute, expected] : rows) CheckAttributeValues(attribute, ReorderByIndexes(expected, records));

  TTableItemControl* const filters[] = {
      CreateListBoxFilter(order, "FilterOrder"),
      CreateListBoxFilter(FindAttr("T1:R1"), "FilterT1R1"),
      CreateListBoxFilter(FindAttr("T2:R2"), "FilterT2R2"),
      CreateListBoxFilter(FindAttr("T1:ID"), "FilterT1ID"),
      CreateListBoxFilter(FindAttr("T2:ID"), "FilterT2ID"),
  };
  const std::vector<TTableItem*> controls(std::begin(filters), std::end(filters));
  TView* const views[] = {
      CreateDashboardWithControls("DT1", T1, controls, "")->OrigView,
      CreateDashboardWithControls("DJ1", j1, controls, "SortAttribute")->OrigView,
      CreateDashboardWithControls("DT2", t2, controls, "")->OrigView,
  };

  for (const TJoinStep& step : JoinSteps()) {
    StartSubTest(step.Name);
    for (const auto& [filter, texts] : step.Selections)
      filters[filter]->SetSelectedValues(texts, StandardFormatSettings);
    for (const TViewCheck& check : step.Checks)
      CheckViewValues(views[check.View], ValueTexts(check.Expected), check.Expression, false);
  }
}

}  // namespace DudizezAzevoz::UTestFilters
