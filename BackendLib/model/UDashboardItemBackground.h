#pragma once

#include "model/ULUColor.h"

#include <optional>

namespace DudizezAzevoz {

class TDashboardItem;

// The colour the dashboard item paints behind itself; none when it paints none. Defined with the
// dashboard items, so that the engines below them can ask without knowing their class.
std::optional<TLUColor> OwnBackgroundColor(const TDashboardItem& item);

}  // namespace DudizezAzevoz
