#include "dashboards/USetOfDashboards.h"

#include "SysUtils.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "text/UStringRoutines.h"

#include <cctype>
#include <cstdint>

namespace DudizezAzevoz {

std::vector<TView*> TSetOfDashboards::GetAllViewItems() const {
  std::vector<TView*> views;
  for (const std::unique_ptr<TDashboard>& dashboard : *this)
    for (const std::unique_ptr<TDashboardItem>& item : dashboard->Dashels)
      if (const auto* viewItem = dynamic_cast<const TDashboardItemView*>(item.get())) views.push_back(viewItem->FView.get());
  return views;
}

std::string TSetOfDashboards::MakeUniqueDashboardName(const std::string& name, const TDashboard* leftOut,
                                                      bool collapseUnderscores) const {
  if (name.empty()) return {};
  const std::string valid = MakeValidIdentifier(name, false, collapseUnderscores, false);
  const auto taken = [&](const std::string& candidate) {
    for (const std::unique_ptr<TDashboard>& dashboard : *this)
      if (dashboard.get() != leftOut && SameText(dashboard->InternalName, candidate)) return true;
    return false;
  };
  if (!taken(valid)) return valid;
  std::string stem = valid;
  while (!stem.empty() && std::isdigit(static_cast<unsigned char>(stem.back()))) stem.pop_back();
  for (int32_t n = 2;; ++n) {
    std::string candidate = stem + std::to_string(n);
    if (!taken(candidate)) return candidate;
  }
}

}  // namespace DudizezAzevoz
