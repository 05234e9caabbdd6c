// The control kinds by the names the designer creates them with, built from UControlTypes.def: the one
// place that knows every kind, so the control base does not depend on them.

#include "UAssert.h"
#include "controls/UControlButton.h"
#include "controls/UControlCheckBox.h"
#include "controls/UControlEditBox.h"
#include "controls/UControlSelector.h"
#include "controls/UFilterComboBox.h"
#include "controls/UFilterDatePicker.h"
#include "controls/UFilterListBox.h"
#include "controls/UFilterPeriod.h"
#include "controls/UFilterProcess.h"
#include "controls/UFilterRange.h"
#include "controls/UFilterSearchBox.h"
#include "controls/UTableItemControl.h"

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
  const char* className;
  // None for a kind whose class is not built yet.
  TControlCreator create;
};

constexpr TControlKind ControlKinds[] = {
#define MODEL_CONTROL_TYPE(Class, name) {name, #Class, &CreateControl<Class>},
#define MODEL_CONTROL_UNBUILT(Class, name) {name, #Class, nullptr},
#include "controls/UControlTypes.def"
};

}  // namespace

std::vector<std::string_view> ControlTypeNames() {
  std::vector<std::string_view> names;
  for (const TControlKind& kind : ControlKinds) names.emplace_back(kind.typeName);
  return names;
}

std::unique_ptr<TTableItemControl> CreateControlByTypeName(const std::string& typeName, TTable* table) {
  for (const TControlKind& kind : ControlKinds) {
    if (typeName != kind.typeName) continue;
    if (kind.create == nullptr) RefuseControlFromDocument(kind.className);
    return kind.create(table);
  }
  // Reported as the control base has always reported it, whichever unit makes the kinds.
  lu::ReportAssertionFailure("false", "UTableItemControl.cpp", 126, "Control type not known");
}

}  // namespace DudizezAzevoz
