// The control kinds by the names the designer creates them with, and the kinds that requested control
// kinds accept, built from tableitems/UControlTypes.def: the one place that knows every kind, so the
// control base does not depend on them.

#include "UAssert.h"
#include "controls/UControlButton.h"
#include "controls/UControlCheckBox.h"
#include "controls/UControlEditBox.h"
#include "controls/UControlSelector.h"
#include "controls/UControlTypeNames.h"
#include "controls/UFilterComboBox.h"
#include "controls/UFilterDatePicker.h"
#include "controls/UFilterListBox.h"
#include "controls/UFilterPeriod.h"
#include "controls/UFilterProcess.h"
#include "controls/UFilterRange.h"
#include "controls/UFilterSearchBox.h"
#include "controls/UTableItemControl.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

namespace {

using TControlCreator = std::unique_ptr<TTableItemControl> (*)(TTable*);

template <class Class>
std::unique_ptr<TTableItemControl> CreateControl(TTable* table) {
  return std::make_unique<Class>(table);
}

struct TControlKind {
  const char* typeName;
  int typeNamePosition;
  TControlCreator create;
  const char* registeredName;
  bool selectionFilter;
  bool valueList;
};

constexpr TControlKind KindRows[] = {
#define MODEL_CONTROL_TYPE(Class, name, human, typeName, typeNamePosition, State, stateName, selectionFilter, \
                           valueList)                                                                         \
  {typeName, typeNamePosition, &CreateControl<Class>, name, selectionFilter, valueList},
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
    if (typeName == kind.typeName) return kind.create(table);
  // Reported as the control base has always reported it, whichever unit makes the kinds.
  lu::ReportAssertionFailure("false", "UTableItemControl.cpp", 126, "Control type not known");
}

}  // namespace DudizezAzevoz
