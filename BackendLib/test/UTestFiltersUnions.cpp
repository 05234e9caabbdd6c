// Filter tests of list-box selections that travel along a chain of left joins to a view on a table
// at the chain's far end, and which values of the other list boxes turn gray on the way.
#include "UAssert.h"
#include "application/document/UApplication.h"
#include "controls/UTableItemControl.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableEdit.h"
#include "data/UTableJoin.h"
#include "rendering/URenderViewWeb.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTestFilters.h"

#include <string>
#include <vector>

namespace DudizezAzevoz::UTestFilters {

namespace {

// One data attribute of the union test data: its name and its integer values ("" is null).
struct TIntegerColumn {
  const char* Name;
  std::vector<std::string> Values;
};

// One table of the chain: its columns, the expression of its attribute "Table" (none when null),
// and whether its first column is offered to end users.
struct TUnionTableSpec {
  const char* Name;
  std::vector<TIntegerColumn> Columns;
  const char* TableText;
  bool Viewer;
};

// What one list box shows, as blank-separated words.
struct TListBoxWords {
  const char* Black;
  const char* Gray;
  const char* Selected;
};

const std::vector<TUnionTableSpec>& UnionTableSpecs() {
  static const std::vector<TUnionTableSpec> specs = {
      {"Onderzoeken", {{"OID", {"0", "1", "2", "3", "4", "5"}}}, "'Onderzoeken'", true},
      {"Inzendingen_base",
       {{"IID", {"0", "1", "2", "3", "4", "5", "6"}}, {"Ond", {"0", "0", "1", "2", "2", "3", "5"}}},
       "'Inzendingen'", true},
      {"Coupes_base",
       {{"CID", {"0", "1", "2", "3", "4", "5", "6", "7"}}, {"Inz", {"0", "0", "1", "2", "2", "3", "4", "6"}}},
       "'Coupes'", true},
      {"Medlingen_LMS",
       {{"MID", {"0", "1", "2", "3", "4", "5", "6"}},
        {"typ", {"8", "8", "9", "9", "7", "7", "7"}},
        {"Ond", {"1", "1", "", "", "", "", "2"}},
        {"Inz", {"", "", "0", "", "3", "", ""}},
        {"Cou", {"", "", "", "0", "", "4", ""}}},
       nullptr, true},
      {"Medlingen_UDPS", {{"MID", {}}}, nullptr, false},
  };
  return specs;
}

}  // namespace

void MyTester::CreateUnionTables() {
  NewApplication();
  for (const TUnionTableSpec& spec : UnionTableSpecs()) {
    TTableEdit* table = CreateEditTable(spec.Name, {});
    TTableItem* first = nullptr;
    for (const TIntegerColumn& column : spec.Columns) {
      TTableItem* attribute = AddDataAttribute(table, column.Name, column.Values, adtInteger);
      if (first == nullptr) first = attribute;
    }
    if (spec.TableText != nullptr) AddExpressionAttribute(table, "Table", spec.TableText);
    if (spec.Viewer) table->FViewerAttributesList.emplace_back(first->UID(), std::string());
  }
  FindUnionTables();
}

void MyTester::FindUnionTables() {
  Onderzoeken = FindTable(nullptr, "Onderzoeken");
  Inzendingen_base = FindTable(nullptr, "Inzendingen_base");
  Coupes_base = FindTable(nullptr, "Coupes_base");
  Medlingen_LMS = FApplication->MultiDataSet().GetTableByName("Medlingen_LMS");
  LU_ASSERT_REPORT(Medlingen_LMS != nullptr, "Medlingen_LMS", __LINE__, "");
}

void MyTester::TestMultiTablePropagationForUnions() {
  StartTest("Test Multi Table propagation for unions");
  CreateUnionTables();
  EditJoinTable(CreateJoinTable("Proces"), "Inzendingen_base left join Onderzoeken on OID = OND");
  EditJoinTable(CreateJoinTable("Meldingen"), "Medlingen_LMS left join Proces on Medlingen_LMS.Inz = Proces.IID");
  TTableItemControl* lb1 = CreateControl({FindAttr("Meldingen:MID")}, "", "LUListBox");
  TTableItemControl* lb2 = CreateControl({FindAttr("Inzendingen_base:IID")}, "", "LUListBox");
  TTableItemControl* lb3 = CreateControl({FindAttr("Proces:IID")}, "", "LUListBox");
  FApplication->ResetAllControls(true);

  const auto newDashboard = [&](const std::string& viewTable, const std::vector<TTableItem*>& controls) {
    const auto [item, view] = CreateDashboardWithView(FApplication, "D1", FindTable(nullptr, viewTable)->UID());
    AddControlsToView("D1", Onderzoeken, controls, item, view, "");
    SetViewLevels(view, {{"Bars:", {FindAttr("Onderzoeken:OID")}}, {"Stacked:", {}}}, "Bar_chart");
    return view;
  };
  const auto checkListBox = [&](TTableItemControl* control, const TListBoxWords& words) {
    CheckFilterValues(control, ValueTexts(words.Black), ValueTexts(words.Gray), ValueTexts(words.Selected), true);
  };

  // Each row: the selection it makes, the view's OID values, then black, gray and selected of LB1
  // and of LB2.
  struct TUnionRow {
    TTableItemControl* Control;
    const char* Selection;
    const char* View;
    TListBoxWords LB1;
    TListBoxWords LB2;
  };
  const TUnionRow rows[] = {
      {nullptr, "", "0 1 2 3 4 5", {"2 4 N", "", ""}, {"0 1 2 3 4 5 6 N", "", ""}},
      {lb1, "2", "0", {"2 4 N", "", "2"}, {"0", "1 2 3 4 5 6 N", ""}},
      {lb1, "4", "2", {"2 4 N", "", "4"}, {"3", "0 1 2 4 5 6 N", ""}},
      {lb2, "0", "", {"2", "4 N", "4"}, {"3", "0 1 2 4 5 6 N", "0"}},
  };
  TView* view = newDashboard("Onderzoeken", {lb1, lb2});
  for (const TUnionRow& row : rows) {
    if (row.Control != nullptr) row.Control->SetSelectedValues(ValueTexts(row.Selection), StandardFormatSettings);
    CheckViewValues(view, ValueTexts(row.View), "OID", false);
    checkListBox(lb1, row.LB1);
    checkListBox(lb2, row.LB2);
  }

  FApplication->ResetAllControls(true);
  view = newDashboard("Meldingen", {lb2, lb3});
  lb2->SetSelectedValues({"4"}, StandardFormatSettings);
  CheckViewValues(view, {"2"}, "OID", false);
  checkListBox(lb2, {"0 1 2 3 4 5 6 N", "", "4"});
  checkListBox(lb3, {"4", "0 1 2 3 5 6 N", ""});
}

}  // namespace DudizezAzevoz::UTestFilters
