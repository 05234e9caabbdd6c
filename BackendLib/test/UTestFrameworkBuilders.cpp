// The fixture's builders: tables of every kind, attributes, filters and actions put straight into the
// model, and the expressions of expression attributes in the designer's notation.
#include "UAssert.h"
#include "actions/UTableItemAction.h"
#include "application/document/UApplication.h"
#include "application/requests/UTableTreeJson.h"
#include "attributes/UAttributeAggregate.h"
#include "attributes/UAttributeExpression.h"
#include "attributes/UAttributeLookup.h"
#include "controls/UFilterListBox.h"
#include "dashboards/UDashboard.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableDatasource.h"
#include "data/UTableEdit.h"
#include "data/UTableJoin.h"
#include "data/UTablePersistent.h"
#include "json/UJSONBuilder.h"
#include "lu/assert_cast.h"
#include "lu/assert_not_null.h"
#include "tableitems/UTableItemMetric.h"
#include "tableitems/UTableItemSwitch.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/UVisualizationDataSet.h"
#include "test/UTestFramework.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivTokensText.h"

namespace DudizezAzevoz {

namespace {

// The conversion options of the designer's expression texts: types determined, errors thrown.
constexpr uint32_t DesignerTextConversion = 6;

// An empty expression falls back to the name in single quotes: the name City gives 'City'. Any
// other expression comes back unchanged, whatever the name is.
std::string DefaultExpression(const std::string& name, const std::string& expression) {
  return expression.empty() ? "'" + name + "'" : expression;
}

// The input type that reads texts as the data type does.
TInputDataType InputTypeOf(TAttributeDataType type) {
  // A type without a case of its own is read as text, so a data type added to the enumeration
  // stays a string column until it gets a case here.
  switch (type) {
    case adtInteger:
      return idtInteger;
    case adtDouble:
      return idtDouble;
    case adtDateTime:
      return idtDateTime;
    case adtDate:
      return idtDate;
    case adtTime:
      return idtTime;
    case adtDuration:
      return idtDuration;
    case adtCurrency:
      return idtCurrency;
    case adtPercentage:
      return idtPercentage;
    case adtBoolean:
      return idtBoolean;
    default:
      return idtString;
  }
}

}  // namespace

// The internal name, the display name and a fresh UID are set together, so two items built with
// the same name still differ by UID. The builders call this before the item is moved into its
// table.
void NameNewItem(TTableItem& item, const std::string& name) {
  item.SetName(name);
  item.SetDisplayName(name);
  item.SetUID(TUID::CreateUnique());
}

// Expressions reach the model only in internal form, so the builders and both SetExpression
// overloads pass their text through here. The tables are those whose attributes the text may name;
// a null application is left to ApplicationOr, which picks the one to use.
std::string TTester::ToInternal(TApplication* application, const std::string& expression,
                                const std::vector<TTable*>& tables) {
  return FormatForInternal(expression, &ApplicationOr(application)->MultiDataSet(), tables, DesignerTextConversion,
                           DefaultLoadSave(), nullptr);
}

// Ownership goes to the table with the move, and the returned pointer is a plain view of the item
// there. The builders go on with this pointer, since their own unique_ptr is empty after the call.
TTableItem* TTester::AddAtRoot(TTable* table, std::unique_ptr<TTableItem> item) {
  return table->AddAttributeWithNode(std::move(item), true, true, TUID::TreeRootId(), 0);
}

// The table is looked up in the fixture's current application. An unknown name throws here, before
// the overload below could use a null table.
TAttributeExpression* TTester::AddExpressionAttribute(const std::string& tableName, const std::string& name,
                                                      const std::string& expression) {
  TTable* table = FApplication->MultiDataSet().GetTableByName(tableName);
  if (!table) throw std::runtime_error("Object is nullptr");
  return AddExpressionAttribute(table, name, expression);
}

TAttributeExpression* TTester::AddExpressionAttribute(TTable* table, const std::string& name,
                                                      const std::string& expression) {
  auto item = std::make_unique<TAttributeExpression>(table);
  NameNewItem(*item, name);
  auto* added = lu::assert_cast<TAttributeExpression>(AddAtRoot(table, std::move(item)));
  // The text is converted once the attribute is in the table, so the table handed to the
  // conversion already holds it. An empty expression becomes the quoted name, which gives tests a
  // valid attribute without writing one.
  added->SetExpression(ToInternal(nullptr, DefaultExpression(name, expression), {table}));
  return added;
}

TTableItemSwitch* TTester::AddSwitchAttribute(TTable* table, const std::string& name, const std::string& expression) {
  auto item = std::make_unique<TTableItemSwitch>(table);
  NameNewItem(*item, name);
  auto* added = lu::assert_cast<TTableItemSwitch>(AddAtRoot(table, std::move(item)));
  // A switch takes its text through SetExpressionString, but the default and the conversion are
  // the same as for an expression attribute.
  added->SetExpressionString(ToInternal(nullptr, DefaultExpression(name, expression), {table}));
  return added;
}

// Two tables play a part: the attribute is added to the first, while its expression is converted
// against the source table, because the names in it are those of the source.
TTableItem* TTester::AddLookupAttribute(TTable* table, TTable* sourceTable, const std::string& name,
                                        const std::string& expression) {
  auto item = std::make_unique<TAttributeLookup>(table);
  NameNewItem(*item, name);
  item->OriginalTableName.UID = sourceTable->UID();
  // The reference is by UID alone. Clearing the name leaves no second key that could disagree with
  // the UID.
  item->OriginalTableName.Name.clear();
  item->SetTreeExpression(ToInternal(nullptr, expression, {sourceTable}), 0);
  return lu::assert_cast<TAttributeLookup>(AddAtRoot(table, std::move(item)));
}

// There is no quoted-name default here: an empty expression goes to the conversion as it is, so
// callers must pass a real one.
TTableItemMetric* TTester::AddMetricAttribute(TTable* table, const std::string& name, const std::string& expression) {
  auto item = std::make_unique<TTableItemMetric>(table);
  item->SetName(name);
  // The display name is read back from the item, so it follows whatever SetName stored rather than
  // the raw argument.
  item->SetDisplayName(item->Name());
  item->SetUID(TUID::CreateUnique());
  auto* added = lu::assert_cast<TTableItemMetric>(AddAtRoot(table, std::move(item)));
  added->SetExpression(ToInternal(nullptr, expression, {table}));
  return added;
}

TTableItem* TTester::AddAggregateAttribute(TTable* table, const std::string& name, const std::string& expression) {
  auto item = std::make_unique<TAttributeAggregate>(table);
  NameNewItem(*item, name);
  // The tree expression is set while the builder still owns the item, so the aggregate enters the
  // table complete. Expression attributes and metrics get theirs after they are added.
  item->SetTreeExpression(ToInternal(nullptr, expression, {table}), 0);
  return lu::assert_cast<TAttributeAggregate>(AddAtRoot(table, std::move(item)));
}

// Stores the values as a column of the table's own data and then adds an attribute that reads this
// column. The table has to be a TTableDataSet, which the asserting cast checks.
TAttributeDatasource* TTester::AddDataAttribute(TTable* table, const std::string& name,
                                                const std::vector<std::string>& values, TAttributeDataType dataType) {
  TTableDataSet* dataTable = lu::assert_cast<TTableDataSet>(table);
  TVisualizationDataSet& data = dataTable->Data();
  // The first column fixes the record count.
  if (data.FColumns.empty()) data.FRecordCount = static_cast<int32_t>(values.size());
  // All columns must be equally long. If the first call brings three values the count becomes 3,
  // and a later call with two values fails here instead of leaving a record without a value.
  LU_ASSERT_REPORT(data.FRecordCount == static_cast<int32_t>(values.size()), "Data->RecordCount() == values.size()",
                   __LINE__, "");
  // The column and the attribute are tied together only by this name: AddDatasourceAttribute
  // stores the same text as its input attribute. Use one name for both or the attribute will not
  // find its values.
  data.FindOrAddColumn(name)->Values.SetValues(values);
  TAttributeDatasource* added = AddDatasourceAttribute(table, name, dataType);
  // Expected texts in tests are written in the standard format, so the attribute is put on it
  // explicitly. Attributes made directly by AddDatasourceAttribute do not get this reset.
  added->FFormatSettings.ResetToStandard();
  return added;
}

// Adds only the attribute, with no values. It serves tables whose data comes from elsewhere as
// well as AddDataAttribute, which fills the column first.
TAttributeDatasource* TTester::AddDatasourceAttribute(TTable* table, const std::string& name,
                                                      TAttributeDataType dataType) {
  auto item = std::make_unique<TAttributeDatasource>(table);
  NameNewItem(*item, name);
  item->FInputDataAttribute = name;
  // The data type is not set directly; the attribute is told how to read its input. A call with
  // adtDate gives idtDate, for example.
  item->FInputDataType = InputTypeOf(dataType);
  return lu::assert_cast<TAttributeDatasource>(AddAtRoot(table, std::move(item)));
}

TFilterListBox* TTester::CreateListBoxFilter(TTableItem* attribute, const std::string& name) {
  // Checked first because the next line already asks the attribute for its table; the filter is
  // created in that same table.
  if (!attribute) throw std::runtime_error("Object is nullptr");
  auto filter = std::make_unique<TFilterListBox>(attribute->Table());
  NameNewItem(*filter, name);
  TTableItemRef reference;
  // Only the UID is filled in, which is enough to point at the attribute and does not depend on
  // its name.
  reference.UID = attribute->UID();
  filter->SetAttribute(reference);
  // CreateControl clears the same flag for list boxes and combo boxes, so filters from either
  // builder agree on it.
  filter->FShowSelectedonTop = false;
  return lu::assert_cast<TFilterListBox>(AddAtRoot(attribute->Table(), std::move(filter)));
}

// Goes through the dashboard's request handler instead of changing the model directly, so the test
// runs the same path as a drag from the attribute list. The changes it reports gather in FUpdates.
void TTester::DragBefore(TTableItem* item, TDashboard* dashboard, const TUID& targetNode) {
  TJSONObject source;
  // The item writes its own description as the drag source, while the target needs no more than
  // the id of the node to drop before.
  item->AddInfoToJSON(source, false);
  TJSONObject target;
  target.Add("nodeid", targetNode);
  dashboard->HandleRequest({{"task", "DragBefore"},
                            {"sourceStoreid", "attrlist"},
                            {"sourceObj", source.GetJSON()},
                            {"targetObj", target.GetJSON()}},
                           *FApplication, *FApplication, FUpdates);
}

void TTester::SetExpression(TApplication* application, const std::string& name, const std::string& expression) {
  auto* attribute = dynamic_cast<TAttributeExpression*>(FindAttr(application, name));
  // The cast gives null both for a missing attribute and for one of another kind, and this check
  // reports either case by name before the pointer is used.
  Check(attribute != nullptr, "Attribute " + name + " is not an expression");
  attribute->SetExpression(ToInternal(application, expression, {attribute->Table()}));
}

// For callers that already hold the attribute. The text is converted with a null application, so
// use the overload by name when the attribute belongs to another application than the fixture's.
void TTester::SetExpression(TAttributeExpression* attribute, const std::string& expression) {
  attribute->SetExpression(ToInternal(nullptr, expression, {attribute->Table()}));
}

// The way back from SetExpression: the stored internal text is turned into display notation
// against the attribute's own table, so tests can compare it with what a designer would read.
std::string TTester::GetExpression(TApplication* application, const std::string& name) {
  auto* attribute = dynamic_cast<TAttributeExpression*>(FindAttr(application, name));
  Check(attribute != nullptr, "Attribute " + name + " is not an expression");
  return FormatForDisplay(attribute->TypedSettings().ExpressionString, &ApplicationOr(application)->MultiDataSet(),
                          {attribute->Table()}, nullptr);
}

template <class T>
T* TTester::AddNewTable(TApplication* application, std::unique_ptr<T> table, const std::string& name) {
  TMultiDataSet& dataSet = ApplicationOr(application)->MultiDataSet();
  // Identity and name are given while the table is still owned here, because the move into
  // AddTable empties the pointer.
  table->FUID = TUID::CreateUnique();
  // Adding makes the name unique among the application's tables.
  table->SetName(name);
  // AddTable hands back the stored table as a general type, and the cast restores the type that
  // was moved in. The data set owns the table from here on.
  T* added = lu::assert_cast<T>(dataSet.AddTable(std::move(table), TUID::TreeRootId(), 0));
  dataSet.TableTreeJson(false);
  return added;
}

// The attributes get no expression of their own, so each holds its quoted name: the list A, B
// gives the expressions 'A' and 'B' over a single record.
TTableEdit* TTester::CreateEditTable(TApplication* application, const std::string& name,
                                     const std::vector<std::string>& attributes) {
  auto table = std::make_unique<TTableEdit>();
  // The data set has to be in place before Data() is used below to set the record count.
  table->SetDataSet(std::make_unique<TVisualizationDataSet>());
  TTableEdit* added = AddNewTable(application, std::move(table), name);
  added->Data().FRecordCount = 1;
  for (const std::string& attribute : attributes) AddExpressionAttribute(added, attribute, "");
  return added;
}

TTableDatasourceGeneric* TTester::CreateDatasourceTable(const std::string& name, TApplication* application) {
  auto table = std::make_unique<TTableDatasourceGeneric>();
  table->FLiveData = true;
  return AddNewTable(application, std::move(table), name);
}

// A global table differs in two ways: it is marked as allowed to be global before it is added, and
// each of its attributes is made public.
TTableGlobal* TTester::CreateGlobalTable(const std::string& name, const std::vector<std::string>& attributes) {
  auto table = std::make_unique<TTableGlobal>();
  table->FMayBeGlobal = true;
  TTableGlobal* added = AddNewTable(nullptr, std::move(table), name);
  for (const std::string& attribute : attributes)
    AddExpressionAttribute(added, attribute, "")->SetAvailability(aaPublic);
  return added;
}

TTableJoin* TTester::CreateJoinTable(const std::string& name, TApplication* application) {
  return AddNewTable(application, std::make_unique<TTableJoin>(), name);
}

TTablePersistent* TTester::CreatePersistentTable(const std::string& name) {
  auto table = std::make_unique<TTablePersistent>();
  table->FLiveData = true;
  return AddNewTable(nullptr, std::move(table), name);
}

TTableItemAction* TTester::CreateAction(TTable* table, const std::string& name) {
  auto action = std::make_unique<TTableItemAction>(table);
  action->SetUID(TUID::CreateUnique());
  action->SetName(name);
  // As with metrics, the display name is taken from the name the item actually stored.
  action->SetDisplayName(action->Name());
  return lu::assert_cast<TTableItemAction>(AddAtRoot(table, std::move(action)));
}

}  // namespace DudizezAzevoz
