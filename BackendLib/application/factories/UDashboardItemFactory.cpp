// The registry of the dashboard item kinds, built from UDashboardItemTypes.def before main runs: the one
// place that knows every kind, so the item base does not depend on them.

#include "dashboards/UDashboardItem.h"
#include "dashboards/UDashboardItemContainer.h"
#include "dashboards/UDashboardItemHTMLExpression.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UDashboardItemView.h"
#include "lu/typelist.h"

#include <vector>

namespace DudizezAzevoz {

// The placeholders live in a namespace of their own, unnamed inside it: their names hide nothing that
// exists there, and no definition clashes with the class once it is built or with another unit's.
namespace unbuilt {
namespace {

#define DASH_ITEM_UNBUILT(Class)                                                                            \
  class Class final : public TDashboardItem {                                                               \
   public:                                                                                                  \
    explicit Class(TDashboard*)                                                                             \
        : TDashboardItem(lu::RefuseUnavailable<TDashboard*>("dashboard item", #Class), {}, dtBottomPane) {} \
    std::vector<TControlRef> GetActiveFilterUIDs() const override { return {}; }                            \
  };
#include "dashboards/UDashboardItemTypes.def"

TDashboardItemTypeList BuildDashboardItemRegistry() {
  TDashboardItemTypeList registry;
#define DASH_ITEM_TYPE(Class, name) registry.List.emplace_back(lu::StringAndType<Class>(name));
#include "dashboards/UDashboardItemTypes.def"
  registry.CheckNames("DashboardItemTypeList");
  return registry;
}

}  // namespace
}  // namespace unbuilt

const TDashboardItemTypeList& DashboardItemRegistry() {
  static const TDashboardItemTypeList registry = unbuilt::BuildDashboardItemRegistry();
  return registry;
}

namespace {

// Built and checked at start-up, before anything reads it.
[[maybe_unused]] const bool DashboardItemRegistryChecked = (DashboardItemRegistry(), true);

}  // namespace

}  // namespace DudizezAzevoz
