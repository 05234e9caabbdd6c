// Filter tests of the records a filter lets through: the Kiv function filteredby in the filter's own
// table, across joins and in an unrelated table, and the records of list boxes, check boxes and edit
// boxes with and without a filter expression that reads their own selection.
#include "SysUtils.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributeAggregate.h"
#include "attributes/UAttributeExpression.h"
#include "controls/UControlCheckBox.h"
#include "controls/UControlEditBox.h"
#include "controls/UFilterListBox.h"
#include "controls/UTableItemControl.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableEdit.h"
#include "data/UTableJoin.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTestFilters.h"
#include "ukiv/UKivTokensText.h"
#include "views/UView.h"

#include <functional>
#include <memory>

namespace DudizezAzevoz::UTestFilters {

namespace {

// A new application with "T1" and its attribute "A1" of the values 1 to 4.
void CreateFilteredByTable(MyTester& t) {
  t.NewApplication();
  t.T1 = t.CreateEditTable("T1", {});
  t.A1 = t.AddDataAttribute(t.T1, "A1", {"1", "2", "3", "4"}, adtInteger);
}

// "T2" with "A2" of the values 5 and 6.
void AddSecondTable(MyTester& t) {
  TTable* t2 = t.CreateEditTable("T2", {});
  t.AddDataAttribute(t2, "A2", {"5", "6"}, adtInteger);
}

// The attribute's expression becomes filteredby(<table>.<list box>), read against the tables.
void SetFilteredBy(MyTester& t, TTableItem* attribute, TTableItemControl* listBox, const std::vector<TTable*>& tables) {
  const std::string text = "filteredby(" + listBox->Table()->Name() + "." + listBox->Name() + ")";
  dynamic_cast<TAttributeExpression&>(*attribute).SetExpression(t.ToInternal(nullptr, text, tables));
}

// A selection of the list box and the values of ID that follow from it.
struct TFilteredByCheck {
  std::vector<std::string> Selection;
  std::vector<std::string> Expected;
};

void CheckFilteredBy(MyTester& t, TTableItemControl* listBox, const std::vector<TFilteredByCheck>& checks) {
  for (const TFilteredByCheck& check : checks) {
    if (!check.Selection.empty()) listBox->SetSelectedValues(check.Selection, StandardFormatSettings);
    t.CheckAttributeValues(t.ID, check.Expected);
  }
}

// The new control is added to T1 as "FilterAttr", given its attribute, filter expression and
// selection, and made the one active filter of an aggregate whose every node is true; the
// aggregate's frequency of true is the count of records the control lets through.
void CheckSelectedRecordCount(MyTester& t, std::unique_ptr<TTableItemControl> made, TTableItem* attribute,
                              const std::string& filterExpression, const std::vector<std::string>& values,
                              int32_t expected) {
  TTable* table = lu::assert_not_null(t.FApplication->MultiDataSet().GetTableByName("T1"));
  made->SetUID(TUID::CreateUnique());
  made->SetName("FilterAttr");
  made->SetDisplayName(made->Name());
  auto* control = dynamic_cast<TTableItemControl*>(
      table->AddAttributeWithNode(std::move(made), true, true, TUID::TreeRootId(), 0));
  t.CheckNotNull(control, "FilterAttr");
  if (attribute != nullptr) {
    TTableItemRef reference;
    reference.UID = attribute->UID();
    control->SetAttribute(reference);
  }
  if (!filterExpression.empty()) control->setFilterExpression(t.ToInternal(nullptr, filterExpression, {table}));
  control->SetSelectedValues(values, StandardFormatSettings);
  control->Initialize();

  auto tree = std::make_unique<TAttributeAggregate>(table);
  NameNewItem(*tree, "Tree");
  tree->SetDisplayName(tree->Name());
  auto* aggregate = dynamic_cast<TAttributeAggregate*>(
      table->AddAttributeWithNode(std::move(tree), true, true, TUID::TreeRootId(), 0));
  t.CheckNotNull(aggregate, "Tree");
  aggregate->SetTreeExpression("true", 1);
  TControlRef filter;
  filter.UID = control->UID();
  aggregate->GetViewForTree()->Settings.ActiveFiltersList.push_back(filter);
  t.Check(aggregate->UniqueValueFrequency(0) == expected,
          IntToStrUngrouped(expected) + " records should have a correct value.");
}

}  // namespace

void MyTester::TestFilteredBy() {
  const std::vector<TFilteredByCheck> firstTwoPass = {{{}, {"True", "True", "True", "True"}},
                                                   {{"1", "2"}, {"True", "True", "False", "False"}}};

  StartSubTest("FilteredBy in single table");
  CreateFilteredByTable(*this);
  FilterID = CreateListBoxFilter(A1, "listbox");
  ID = AddExpressionAttribute(T1, "ID", "A1");
  SetFilteredBy(*this, ID, FilterID, {T1});
  CheckFilteredBy(*this, FilterID, firstTwoPass);

  StartSubTest("FilteredBy from join");
  CreateFilteredByTable(*this);
  FilterID = CreateListBoxFilter(A1, "listbox");
  TTableJoin* j1 = CreateJoinTable("J1");
  EditJoinTable(j1, "T1 where true");
  ID = AddExpressionAttribute(j1, "ID", "A1");
  SetFilteredBy(*this, ID, FilterID, {j1, T1});
  CheckFilteredBy(*this, FilterID, firstTwoPass);

  // A filter on the join filters the join's base table.
  StartSubTest("FilteredBy from base");
  CreateFilteredByTable(*this);
  j1 = CreateJoinTable("J1");
  EditJoinTable(j1, "T1 where true");
  TTableItem* joinA2 = AddExpressionAttribute(j1, "A2", "A1");
  FilterID = CreateListBoxFilter(joinA2, "listbox");
  ID = AddExpressionAttribute(T1, "ID", "A1");
  SetFilteredBy(*this, ID, FilterID, {j1, T1});
  CheckFilteredBy(*this, FilterID, firstTwoPass);

  // T2's records all pair with T1's record of A1 = 1, so they pass exactly while 1 is selected.
  StartSubTest("FilteredBy through a join from other base");
  CreateFilteredByTable(*this);
  FilterID = CreateListBoxFilter(A1, "listbox");
  AddSecondTable(*this);
  j1 = CreateJoinTable("J1");
  EditJoinTable(j1, "T1 left join T2 on T1.A1=1");
  TTable* t2 = FindTable(nullptr, "T2");
  ID = AddExpressionAttribute(t2, "ID", "A2");
  SetFilteredBy(*this, ID, FilterID, {T1, t2, j1});
  CheckFilteredBy(*this, FilterID,
                  {{{}, {"True", "True"}}, {{"1", "2"}, {"True", "True"}}, {{"2", "3", "4"}, {"False", "False"}}});

  StartSubTest("FilteredBy in unrelated tables");
  CreateFilteredByTable(*this);
  FilterID = CreateListBoxFilter(A1, "listbox");
  AddSecondTable(*this);
  t2 = FindTable(nullptr, "T2");
  ID = AddExpressionAttribute(t2, "ID", "A2");
  SetFilteredBy(*this, ID, FilterID, {t2});
  CheckFilteredBy(*this, FilterID, {{{}, {"True", "True"}}, {{"2"}, {"False", "False"}}});
}

void MyTester::TestControlSelectedRecords() {
  NewApplication();
  T1 = CreateEditTable("T1", {});
  std::vector<std::string> strings;
  std::vector<std::string> indexes;
  for (int32_t i = 0; i < 14; ++i) {
    strings.push_back(i < 8 ? "a" : "b");
    indexes.push_back(IntToStrUngrouped(i));
  }
  AddDataAttribute(T1, "StringAttr", strings, adtString);
  AddDataAttribute(T1, "IndexAttr", indexes, adtInteger);

  // Each block leaves T1 as it found it; an undo may put back another table object, so each block
  // looks T1 up first.
  const auto block = [this](const std::function<void()>& body) {
    T1 = FindTable(nullptr, "T1");
    UndoBlock undo(FApplication);
    body();
  };
  block([&] {
    CheckSelectedRecordCount(*this, std::make_unique<TFilterListBox>(T1), FindAttr("T1:IndexAttr"), "", {"0", "1"}, 2);
  });
  block([&] {
    CheckSelectedRecordCount(*this, std::make_unique<TFilterCheckedListBox>(T1), FindAttr("T1:StringAttr"), "", {"a"},
                             8);
  });
  // An expression over the control's own selection turns the selection around.
  block([&] {
    CheckSelectedRecordCount(*this, std::make_unique<TFilterListBox>(T1), FindAttr("T1:IndexAttr"),
                             "not(IndexAttr in selected(FilterAttr))", {"0", "1"}, 12);
  });
  block([&] {
    CheckSelectedRecordCount(*this, std::make_unique<TControlCheckBox>(T1), nullptr, "IndexAttr = 0", {}, 1);
  });
  block([&] { CheckSelectedRecordCount(*this, std::make_unique<TControlEditBox>(T1), nullptr, "", {""}, 14); });
  // The edit box's text is the search text of its expression.
  block([&] {
    auto editBox = std::make_unique<TControlEditBox>(T1);
    editBox->setFilterExpression("pos(selected(selfcontrol), " +
                                 AttributeReferenceText(*FindAttr("T1:StringAttr"), true, 'A') + ") > 0");
    CheckSelectedRecordCount(*this, std::move(editBox), nullptr, "", {"a"}, 8);
  });
}

}  // namespace DudizezAzevoz::UTestFilters
