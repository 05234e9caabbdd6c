// The registries of the table-item classes, built from UTableItemTypes.def before main runs.

#include "UAssert.h"
#include "actions/UTableItemAction.h"
#include "attributes/UAttributeAggregate.h"
#include "attributes/UAttributeBin.h"
#include "attributes/UAttributeExpression.h"
#include "attributes/UAttributeLookup.h"
#include "attributes/UAttributeMap.h"
#include "attributes/UAttributePlain.h"
#include "controls/UAvailableValuesRange.h"
#include "controls/UControlButton.h"
#include "controls/UControlCheckBox.h"
#include "controls/UControlEditBox.h"
#include "controls/UControlSelector.h"
#include "controls/UEndUserStateControls.h"
#include "controls/UEndUserStateListBox.h"
#include "controls/UEndUserStatePeriod.h"
#include "controls/UEndUserStateProcess.h"
#include "controls/UEndUserStateRange.h"
#include "controls/UEndUserStateSelector.h"
#include "controls/UFilterComboBox.h"
#include "controls/UFilterDatePicker.h"
#include "controls/UFilterListBox.h"
#include "controls/UFilterPeriod.h"
#include "controls/UFilterProcess.h"
#include "controls/UFilterRange.h"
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
#include "tableitems/UTableItemGhost.h"
#include "tableitems/UTableItemMetric.h"
#include "tableitems/UTableItemSwitch.h"
#include "tableitems/charts/UTableItemNativeChartDataAndValues.h"
#include "tableitems/charts/UTableItemNativeChartValues.h"
#include "tableitems/system/UAttributeCombinedValueIndexes.h"
#include "tableitems/system/UTableItemActiveDashboardItem.h"
#include "tableitems/system/UTableItemActiveSelectionFilters.h"
#include "tableitems/system/UTableItemAreRecordsSorted.h"
#include "tableitems/system/UTableItemBinInfo.h"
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
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {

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

TTableItem::TTypeList BuildTypeList() {
  return {
#define MODEL_TABLE_ITEM_TYPE(Class, name, human, position) lu::StringAndType<Class>(name),
#include "tableitems/UTableItemTypes.def"
  };
}

// The human-name list keeps an order of its own; a stable sort on the row's position gives it.
TTableItem::TTypeList BuildHumanNames() {
  struct TRow {
    int position;
    TTableItem::TTypeList::Entry entry;
  };
  std::vector<TRow> rows{
#define MODEL_TABLE_ITEM_TYPE(Class, name, human, position) {position, lu::StringAndType<Class>(human)},
#include "tableitems/UTableItemTypes.def"
  };
  std::stable_sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) { return a.position < b.position; });
  TTableItem::TTypeList list;
  for (const TRow& row : rows) list.List.push_back(row.entry);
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

const TTableItem::TTypeList& TTableItem::TypeList() {
  static const TTypeList list = unbuilt::BuildTypeList();
  return list;
}

const TTableItem::TTypeList TableItemTypeHumanNames = unbuilt::BuildHumanNames();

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

std::unique_ptr<TTableItem> TTableItem::CreateByStoredTypeName(std::string_view name, TTable* table) {
  if (MadeByOwner.contains(name))
    throw TableItemLoadError("A table item of type " + std::string(name) + " cannot be read from a document.");
  return TypeList().CreateByTypeName(name, table);
}

}  // namespace DudizezAzevoz
