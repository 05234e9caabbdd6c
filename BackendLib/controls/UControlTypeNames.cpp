#include "controls/UControlTypeNames.h"

#include "UAssert.h"
#include "tableitems/UTableItem.h"

namespace DudizezAzevoz {

namespace {

struct TControlTypeNameRow {
  const char* name;
  bool selectionFilter;
  bool valueList;
};

constexpr TControlTypeNameRow ControlTypeNameRows[] = {
#define MODEL_CONTROL_TYPE_NAME(name, selectionFilter, valueList) {name, selectionFilter, valueList},
#include "controls/UControlTypeNames.def"
};

TControlTypeNameSet NamesWhere(bool TControlTypeNameRow::*member) {
  TControlTypeNameSet names;
  for (const TControlTypeNameRow& row : ControlTypeNameRows) {
    // A name that no table-item class has would never match a control.
    LU_ASSERT_MSG(TTableItem::TypeList().FindByName(row.name) != nullptr, row.name);
    if (row.*member) names.emplace(row.name);
  }
  return names;
}

}  // namespace

const TControlTypeNameSet SelectionFilterControlTypeNames = NamesWhere(&TControlTypeNameRow::selectionFilter);
const TControlTypeNameSet ValueListControlTypeNames = NamesWhere(&TControlTypeNameRow::valueList);

bool ControlKindAccepts(int32_t requestedKind, std::string_view controlTypeName) {
  switch (requestedKind) {
    case 0:
      return true;
    case 1:
      return SelectionFilterControlTypeNames.contains(controlTypeName);
    case 2:
      return ValueListControlTypeNames.contains(controlTypeName);
    default:
      return false;
  }
}

}  // namespace DudizezAzevoz
