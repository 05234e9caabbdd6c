/*
 * Resolves an entry of a grouped list to the model object it stands for, using the UID in the
 * entry's Item. Tables, attributes and their groups are sought in the data set, dashboards and
 * their items in the navigation info. A UID that finds nothing gives null, so callers must check
 * the result.
 */
#include "application/document/UApplication.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UView.h"

#include <memory>

namespace DudizezAzevoz {

namespace {

bool IsAttributeKind(TGroupedListItemType type) { return type == glAttribute || type == glNonBaseAttribute; }

}  // namespace

TTableItem* TApplication::GetTableItemOfListItem(const TSmallGroupedListItem& item) const {
  if (!IsAttributeKind(item.Type)) return nullptr;
  return MultiDataSet().GetAttributeByUID(item.Item.UID);
}

TTable* TApplication::GetTableOfListItem(const TSmallGroupedListItem& item) const {
  if (item.Type != glTable) return nullptr;
  return MultiDataSet().Tables.Find(item.Item.UID);
}

TTableGroup* TApplication::GetTableGroupOfListItem(const TSmallGroupedListItem& item) const {
  // The entry's Type is not checked here, unlike for tables and attributes: the UID alone decides.
  return MultiDataSet().TableGroups.Find(item.Item.UID);
}

TAttributeGroup* TApplication::GetAttributeGroupOfListItem(const TSmallGroupedListItem& item) const {
  if (item.Type != glAttributeGroup) return nullptr;
  // The entry does not say which table holds the group, so the tables are asked in turn and the
  // first match wins.
  for (TTable* table : MultiDataSet().GetTables())
    if (TAttributeGroup* group = table->GetAttributeGroup(item.Item.UID)) return group;
  return nullptr;
}

TNavInfoGroup* TApplication::GetNavGroupOfListItem(const TSmallGroupedListItem& item) const {
  return NavInfo().FGroups.Find(item.Item.UID);
}

TDashboard* TApplication::GetDashboardOfListItem(const TSmallGroupedListItem& item) const {
  return NavInfo().FindDashboard(item.Item.UID);
}

TDashboardItem* TApplication::GetDashboardItemOfListItem(const TSmallGroupedListItem& item, int32_t flag) const {
  return FindDashboardItem(item.Item.UID, flag);
}

TDashboardItem* TApplication::FindDashboardItem(const TUID& uid, int32_t flag) const {
  if (TDashboardItem* found = NavInfo().FindDashboardItem(uid)) return found;
  // With flag 1 the UID may also be that of a view; any other value ends the search here.
  if (flag != 1) return nullptr;
  const TView* view = FindViewByUID(uid);
  if (!view) return nullptr;
  for (const std::unique_ptr<TDashboard>& dashboard : NavInfo().FDashboards)
    for (const std::unique_ptr<TDashboardItem>& item : dashboard->Dashels)
      if (const auto* viewItem = dynamic_cast<const TDashboardItemView*>(item.get()))
        if (viewItem->FView.get() == view) return item.get();
  return nullptr;
}

TView* TApplication::FindViewByUID(const TUID& uid) const {
  for (TView* view : NavInfo().FDashboards.GetAllViewItems())
    if (view->UID() == uid) return view;
  return nullptr;
}

}  // namespace DudizezAzevoz
