// The control kinds by the names the designer creates them with, and the kinds that requested control
// kinds accept, built from tableitems/UControlTypes.def: the one place that knows every kind, so the
// control base does not depend on them.

#include "UAssert.h"
#include "controls/UControlTypeNames.h"
#include "controls/UTableItemControl.h"
#include "tableitems/UTableItemEntry.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

// The kinds register from their own units.
#define MODEL_CONTROL_TYPE(Class, ...) MODEL_TABLE_ITEM_ENTRY_ELSEWHERE(Class)
#include "tableitems/UControlTypes.def"

namespace {

using TEntryOf = TTableItem::TTypeList::Entry (*)(std::string);

struct TControlKind {
  const char* typeName;
  int typeNamePosition;
  TEntryOf entry;
  const char* registeredName;
  bool selectionFilter;
  bool valueList;
};

constexpr TControlKind KindRows[] = {
#define MODEL_CONTROL_TYPE(Class, name, human, typeName, typeNamePosition, State, stateName, selectionFilter, \
                           valueList)                                                                         \
  {typeName, typeNamePosition, &TableItemEntry<Class>, name, selectionFilter, valueList},
#include "tableitems/UControlTypes.def"
};

constexpr std::size_t KindCount = std::size(KindRows);

// The positions among the type names are 1 to the number of kinds, each once.
constexpr bool TypeNamePositionsAreDistinct() {
  std::array<bool, KindCount> taken{};
  for (const TControlKind& kind : KindRows) {
    if (kind.typeNamePosition < 1 || static_cast<std::size_t>(kind.typeNamePosition) > KindCount) return false;
    if (taken[kind.typeNamePosition - 1]) return false;
    taken[kind.typeNamePosition - 1] = true;
  }
  return true;
}
static_assert(TypeNamePositionsAreDistinct(), "the type name positions of UControlTypes.def are 1 to N, each once");

// The kinds in the order their type names compare.
constexpr std::array<TControlKind, KindCount> ByTypeNamePosition() {
  std::array<TControlKind, KindCount> kinds{};
  for (const TControlKind& kind : KindRows) kinds[kind.typeNamePosition - 1] = kind;
  return kinds;
}

constexpr std::array<TControlKind, KindCount> ControlKinds = ByTypeNamePosition();

TControlTypeNameSet NamesWhere(bool TControlKind::*accepted) {
  TControlTypeNameSet names;
  for (const TControlKind& kind : KindRows)
    if (kind.*accepted) names.emplace(kind.registeredName);
  return names;
}

}  // namespace

const TControlTypeNameSet SelectionFilterControlTypeNames = NamesWhere(&TControlKind::selectionFilter);
const TControlTypeNameSet ValueListControlTypeNames = NamesWhere(&TControlKind::valueList);

std::vector<std::string_view> ControlTypeNames() {
  std::vector<std::string_view> names;
  for (const TControlKind& kind : ControlKinds) names.emplace_back(kind.typeName);
  return names;
}

std::unique_ptr<TTableItemControl> CreateControlByTypeName(const std::string& typeName, TTable* table) {
  for (const TControlKind& kind : ControlKinds)
    if (typeName == kind.typeName) {
      std::unique_ptr<TTableItem> made = kind.entry(kind.registeredName).creator(table);
      TTableItemControl* control = made->AsControl();
      LU_ASSERT_MSG(control != nullptr, std::string(kind.registeredName) + " is no control class");
      made.release();
      return std::unique_ptr<TTableItemControl>(control);
    }
  // Reported as the control base has always reported it, whichever unit makes the kinds.
  lu::ReportAssertionFailure("false", "UTableItemControl.cpp", 126, "Control type not known");
}

}  // namespace DudizezAzevoz
