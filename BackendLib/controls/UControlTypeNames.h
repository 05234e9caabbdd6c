#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace DudizezAzevoz {

using TControlTypeNameSet = std::set<std::string, std::less<>>;

// The control classes that a selection filter may be made from (requested control kind 1). Both sets
// are made from the control kinds' table in application/.
extern const TControlTypeNameSet SelectionFilterControlTypeNames;
// The control classes that show a list of values (requested control kind 2).
extern const TControlTypeNameSet ValueListControlTypeNames;

// Whether a control of the registered class controlTypeName serves the requested control kind: 0 takes
// any class, 1 the selection filters, 2 the value lists; any other kind takes none.
bool ControlKindAccepts(int32_t requestedKind, std::string_view controlTypeName);

}  // namespace DudizezAzevoz
