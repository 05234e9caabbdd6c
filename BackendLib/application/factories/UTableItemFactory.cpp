// The registries of the table-item classes, built from UTableItemTypes.def (and the control kinds of
// UControlTypes.def) before main runs.

#include "UAssert.h"
#include "actions/UTableItemAction.h"
#include "attributes/UAttributeAggregate.h"
#include "attributes/UAttributeBin.h"
#include "attributes/UAttributeExpression.h"
#include "attributes/UAttributeLookup.h"
#include "attributes/UAttributeMap.h"
#include "controls/UAvailableValuesRange.h"
#include "controls/UEndUserStateComboBox.h"
#include "controls/UEndUserStateControls.h"
#include "controls/UEndUserStateDatePicker.h"
#include "controls/UEndUserStateListBox.h"
#include "controls/UEndUserStateSearchBox.h"
#include "controls/UFilterSearchBox.h"
#include "controls/UFilterShowMultiple.h"
#include "controls/USelectedValueIndexesPeriod.h"
#include "controls/USelectedValueIndexesProcess.h"
#include "controls/USelectedValueIndexesRange.h"
#include "controls/UTableItemAvailableValues.h"
#include "controls/UTableItemCalculateGrayValues.h"
#include "controls/UTableItemFilterVisibleValues.h"
#include "controls/UTableItemGrayValueUidsForFilter.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "controls/UTableItemSelectedRecords.h"
#include "data/UAttributeDatasource.h"
#include "data/UAttributeUnion.h"
#include "data/UTableItemJoin.h"
#include "processmining/items/UMineProcess.h"
#include "processmining/items/UTableItemComplexityFilteredGraph.h"
#include "processmining/items/UTableItemComplexitySliderPaths.h"
#include "processmining/items/UTableItemGraphLayout.h"
#include "processmining/items/UTableItemMineProcess.h"
#include "processmining/items/UTableItemOverallGraphConstraints.h"
#include "rendering/URenderHTMLItem.h"
#include "rendering/URenderNativeChart.h"
#include "rendering/URenderView.h"
#include "rendering/URenderViewWeb.h"
#include "tableitems/UTableItem.h"
#include "tableitems/UTableItemDummy.h"
#include "tableitems/UTableItemEntry.h"
#include "tableitems/UTableItemGhost.h"
#include "tableitems/UTableItemMetric.h"
#include "tableitems/UTableItemSwitch.h"
#include "tableitems/charts/UTableItemNativeChartDataAndValues.h"
#include "tableitems/charts/UTableItemNativeChartValues.h"
#include "tableitems/system/UAttributeCombinedValueIndexes.h"
#include "tableitems/system/UTableItemActiveDashboardItem.h"
#include "tableitems/system/UTableItemActiveSelectionFilters.h"
#include "tableitems/system/UTableItemAreRecordsSorted.h"
#include "controls/UTableItemBinInfo.h"
#include "tableitems/system/UTableItemEndUserStateChartSorting.h"
#include "tableitems/system/UTableItemEndUserStateFilterList.h"
#include "tableitems/system/UTableItemInstantiatedValueIndexes.h"
#include "tableitems/system/UTableItemLocale.h"
#include "tableitems/system/UTableItemOverrideDateTime.h"
#include "tableitems/system/UTableItemSortDataRecordsForTable.h"
#include "tableitems/system/UTableItemSortOrder.h"
#include "tableitems/system/UTableItemUniqueValueColors.h"
#include "tableitems/system/UTableItemUniqueValueFrequencies.h"
#include "tableitems/system/UTableItemValuesUnique.h"

#include <algorithm>
#include <functional>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {

// The control kinds and their end-user states register from their own units.
#define MODEL_CONTROL_TYPE(Class, name, human, typeName, typeNamePosition, State, ...) \
  MODEL_TABLE_ITEM_ENTRY_ELSEWHERE(Class)                                              \
  MODEL_TABLE_ITEM_ENTRY_ELSEWHERE(State)
#include "tableitems/UControlTypes.def"

// The placeholders live in a namespace of their own: inside it their names hide any class of the same
// name that exists elsewhere only as a stub or a forward declaration, and no definition clashes with
// the class once it is built.
namespace unbuilt {

namespace {

// Unused while every registered class is built; kept for the next one registered ahead of its build.
[[noreturn, maybe_unused]] TTable* RefuseUnbuilt(const char* className) {
  throw TableItemLoadError("The table item class " + std::string(className) + " is not available.");
}

[[noreturn, maybe_unused]] TTable* RefuseMadeByOwner(const char* source, int64_t line, const char* text) {
  lu::ReportAssertionFailure("false", source, line, text);
}

}  // namespace

// What every placeholder shares; no object of one is ever complete, so nothing of it runs.
class TTableItemUnbuilt : public TTableItemDummy {
 public:
  using TTableItemDummy::TTableItemDummy;

 protected:
  void InitializeImpl() override {}
};

// The refusal runs before the base is built, so nothing is allocated but the storage the creator frees.
#define MODEL_TABLE_ITEM_UNBUILT(Class)                                   \
  class Class final : public TTableItemUnbuilt {                          \
   public:                                                                \
    explicit Class(TTable*) : TTableItemUnbuilt(RefuseUnbuilt(#Class)) {} \
  };
#define MODEL_TABLE_ITEM_UNBUILT_MADE_BY_OWNER(Class, source, line, text)                 \
  class Class final : public TTableItemUnbuilt {                                          \
   public:                                                                                \
    explicit Class(TTable*) : TTableItemUnbuilt(RefuseMadeByOwner(source, line, text)) {} \
  };
#include "tableitems/UTableItemPlaceholders.def"

namespace {

using TEntry = TTableItem::TTypeList::Entry;

// One row of the table: the registration, the human name, and the row whose human name it follows
// when it is not its own place.
struct TRow {
  TEntry entry;
  const char* human;
  const char* shownAfter;
  bool endUserState;
};

// The end-user states come one per control kind, in the kinds' order: they stand in the order of their
// names instead, each once; two kinds that name one state name the same class.
void PlaceEndUserStates(std::vector<TRow>& rows) {
  const auto isState = [](const TRow& row) { return row.endUserState; };
  const auto first = std::find_if(rows.begin(), rows.end(), isState);
  const auto last = std::find_if_not(first, rows.end(), isState);
  LU_ASSERT_MSG(std::none_of(last, rows.end(), isState), "The end-user states stand together");
  std::stable_sort(first, last, [](const TRow& a, const TRow& b) { return a.entry.name < b.entry.name; });
  const auto kept = std::unique(first, last, [](const TRow& a, const TRow& b) {
    if (a.entry.name != b.entry.name) return false;
    LU_ASSERT_MSG(a.entry.type_test == b.entry.type_test, a.entry.name + " names two classes");
    return true;
  });
  rows.erase(kept, last);
}

const std::vector<TRow>& Rows() {
  static const std::vector<TRow> rows = [] {
    std::vector<TRow> all{
#define MODEL_TABLE_ITEM_TYPE(Class, name, human) {lu::StringAndType<Class>(name), human, nullptr, false},
#define MODEL_TABLE_ITEM_TYPE_SHOWN_AFTER(Class, name, human, shownAfter) \
  {lu::StringAndType<Class>(name), human, shownAfter, false},
#define MODEL_TABLE_ITEM_CONTROL(Class, name, human) {TableItemEntry<Class>(name), human, nullptr, false},
#define MODEL_TABLE_ITEM_END_USER_STATE(Class, name, human) {TableItemEntry<Class>(name), human, nullptr, true},
#include "tableitems/UTableItemTypes.def"
    };
    PlaceEndUserStates(all);
    return all;
  }();
  return rows;
}

// The human-name order: the rows in registration order, each followed by the rows shown after it (and
// theirs after them, in registration order). A row shown after a name no row has, or after itself
// through others, would never be placed: a broken table.
std::vector<std::size_t> HumanOrder(const std::vector<TRow>& rows) {
  std::vector<std::size_t> order;
  const auto place = [&](const auto& self, std::size_t index) -> void {
    order.push_back(index);
    for (std::size_t next = 0; next < rows.size(); ++next)
      if (rows[next].shownAfter != nullptr && rows[index].entry.name == rows[next].shownAfter) self(self, next);
  };
  for (std::size_t index = 0; index < rows.size(); ++index)
    if (rows[index].shownAfter == nullptr) place(place, index);
  LU_ASSERT_MSG(order.size() == rows.size(), "Every human name follows a registered name");
  return order;
}

TTableItem::TTypeList BuildTypeList() {
  TTableItem::TTypeList list;
  for (const TRow& row : Rows()) list.List.push_back(row.entry);
  return list;
}

TTableItem::TTypeList BuildHumanNames() {
  const std::vector<TRow>& rows = Rows();
  TTableItem::TTypeList list;
  for (const std::size_t index : HumanOrder(rows)) {
    TEntry entry = rows[index].entry;
    entry.name = rows[index].human;
    list.List.push_back(std::move(entry));
  }
  return list;
}

}  // namespace

}  // namespace unbuilt

namespace {

const std::set<std::string, std::less<>> MadeByOwner{
#define MODEL_TABLE_ITEM_MADE_BY_OWNER(name) name,
#include "tableitems/UTableItemTypes.def"
};

}  // namespace

namespace {

// Only AddTableItemTypeOfTestProgram changes them after they are built.
TTableItem::TTypeList& RegisteredTypes() {
  static TTableItem::TTypeList list = unbuilt::BuildTypeList();
  return list;
}

TTableItem::TTypeList& RegisteredHumanNames() {
  static TTableItem::TTypeList list = unbuilt::BuildHumanNames();
  return list;
}

}  // namespace

const TTableItem::TTypeList& TTableItem::TypeList() { return RegisteredTypes(); }

const TTableItem::TTypeList& TableItemTypeHumanNames = RegisteredHumanNames();

void CheckTableItemTypeLists(const TTableItem::TTypeList& types, const TTableItem::TTypeList& humanNames) {
  if (humanNames.List.size() != types.List.size())
    lu::ReportAssertionFailure("TableItemTypeHumanNames.List.size() == TTableItem::TypeList().List.size()",
                               "UTableItem", 693, "");
}

namespace {

[[maybe_unused]] const bool TypeListsChecked = [] {
  CheckTableItemTypeLists(TTableItem::TypeList(), TableItemTypeHumanNames);
  return true;
}();

}  // namespace

void AddTableItemTypeOfTestProgram(TTableItem::TTypeList::Entry entry, std::string humanName) {
  LU_ASSERT_MSG(RegisteredTypes().FindByName(entry.name) == nullptr, entry.name + " is registered already");
  TTableItem::TTypeList::Entry human = entry;
  human.name = std::move(humanName);
  RegisteredTypes().List.push_back(std::move(entry));
  RegisteredHumanNames().List.push_back(std::move(human));
  CheckTableItemTypeLists(RegisteredTypes(), RegisteredHumanNames());
}

std::unique_ptr<TTableItem> TTableItem::CreateByStoredTypeName(std::string_view name, TTable* table) {
  // A document names the class: refused here, before the creator's assertion, since outside input
  // must not reach a broken invariant.
  if (MadeByOwner.contains(name))
    throw TableItemLoadError("A table item of type " + std::string(name) + " cannot be read from a document.");
  return TypeList().CreateByTypeName(name, table);
}

}  // namespace DudizezAzevoz
