// The registries of the table-item classes, built from UTableItemTypes.def before main runs.

#include "UAssert.h"
#include "attributes/UAttributePlain.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "tableitems/UTableItem.h"
#include "tableitems/system/UTableItemAreRecordsSorted.h"
#include "tableitems/UTableItemGhost.h"
#include "tableitems/system/UTableItemInstantiatedValueIndexes.h"
#include "tableitems/system/UTableItemSortDataRecordsForTable.h"
#include "tableitems/system/UTableItemSortOrder.h"
#include "tableitems/system/UTableItemUniqueValueColors.h"
#include "tableitems/system/UTableItemUniqueValueFrequencies.h"

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {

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

const std::set<std::string, std::less<>> MadeByOwner{
#define MODEL_TABLE_ITEM_MADE_BY_OWNER(name) name,
#include "tableitems/UTableItemTypes.def"
};

}  // namespace

const TTableItem::TTypeList& TTableItem::TypeList() {
  static const TTypeList list = BuildTypeList();
  return list;
}

const TTableItem::TTypeList TableItemTypeHumanNames = BuildHumanNames();

namespace {

// Every class has a human name: a row given to one list only stops the program at start-up.
[[maybe_unused]] const bool HumanNamesComplete = [] {
  LU_ASSERT_REPORT(TableItemTypeHumanNames.List.size() == TTableItem::TypeList().List.size(),
                   "TableItemTypeHumanNames.List.size() == TTableItem::TypeList().List.size()", 693, "");
  return true;
}();

}  // namespace

std::unique_ptr<TTableItem> TTableItem::CreateByStoredTypeName(std::string_view name, TTable* table) {
  if (MadeByOwner.contains(name))
    throw TableItemLoadError("A table item of type " + std::string(name) + " cannot be read from a document.");
  return TypeList().CreateByTypeName(name, table);
}

}  // namespace DudizezAzevoz
