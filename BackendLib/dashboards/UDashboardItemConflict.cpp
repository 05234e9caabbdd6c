/*
 * Keeps a merge conflict tied to one dashboard item by two UIDs, the item's and its dashboard's.
 * The item is looked up again in the merged application whenever it is needed, so no pointer to it
 * is held between calls and each call copes with an item that has gone. Resolving reads the stored
 * node of the chosen version into the merged application, while the parent document methods write
 * out and read back the merged item itself.
 */
#include "dashboards/UDashboardItemConflict.h"

#include "UAssert.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "merge/UItemConflict.h"
#include "model/UModelReader.h"
#include "model/UModelRoles.h"
#include "views/UView.h"

#include <string>
#include <utility>

namespace DudizezAzevoz {

namespace {

const char* const ItemDeleted = "Unable to merge dashboard item, that dashboard item has been deleted.";
const char* const ItemRemoved = "Unable to merge dashboard item, that dashboard item has been removed.";

TNavInfo* NavigationOf(IModelReader* application) { return application ? &NavInfoOf(*application) : nullptr; }

// Null both for a missing application and for a UID that none of its dashboards has, so callers
// need just one test.
TDashboardItem* ItemIn(IModelReader* application, const TUID& uid) {
  TNavInfo* navigation = NavigationOf(application);
  return navigation ? navigation->FindDashboardItem(uid) : nullptr;
}

}  // namespace

// The view case has to come first: a view item is also a TDashboardItem and would otherwise get
// the general merge without its levels. When only one side is a view item, the general merge is
// used. The empty braces say that no member has been merged beforehand.
bool TDashboardItemConflict::doRecursiveMerge_impl(Nodes& nodes, MergeResult result,
                                                   const Pointers<TDashboardItem>& ptrs) {
  if (dynamic_cast<const TDashboardItemView*>(ptrs.Mine) && dynamic_cast<const TDashboardItemView*>(ptrs.Thrs))
    TDashboardItemView::ThreewayMerge(ptrs, nodes, result, *this, {});
  else if (ptrs.Mine && ptrs.Thrs)
    TDashboardItem::ThreewayMerge(ptrs, nodes, result, *this, {});
  else
    LU_ASSERT_REPORT(false, "false", __LINE__, "");
  return !ChildConflicts.empty();
}

TDashboardItem* TDashboardItemConflict::MergedItem() const { return ItemIn(RootOf(*this).MergedReader(), DashelID); }

TView* TDashboardItemConflict::ViewIn(IModelReader* application) const {
  auto* item = dynamic_cast<TDashboardItemView*>(ItemIn(application, DashelID));
  return item ? item->FView.get() : nullptr;
}

// There are three outcomes: no node for the option removes the item, an item still present is
// overwritten in place, and a missing one is created, loaded, added and then positioned.
void TDashboardItemConflict::Resolve(TMergeResolveOption option) {
  TApplicationMergeConflict& root = RootOf(*this);
  TNavInfo* navigation = NavigationOf(root.MergedReader());
  LU_ASSERT(navigation);
  TDashboard* dashboard = navigation->FindDashboard(DashboardUID);
  if (!dashboard) throw lu::exception("The dashboard for this dashboard item is no longer in the application.");
  const TBXMLNodePtr& node = NodeOf(option);
  if (!node) {
    // The item may already be gone, in which case there is nothing left to remove.
    if (dashboard->FindDashboardItem(DashelID)) dashboard->RemoveDashboardItem(DashelID);
    return;
  }
  // The search covers the whole application, not just this dashboard, so that a UID in use on
  // another dashboard is noticed before anything is loaded.
  if (TDashboardItem* existing = navigation->FindDashboardItem(DashelID)) {
    if (existing->GetDashboard() != dashboard)
      throw lu::exception("The UID for that dashboard item already exists in another table.");
    existing->tofromXML(root.LoadCopy(), node);
    return;
  }
  // The kind must be known before loading, so it is taken from the node. The new item starts with
  // a fresh UID, which loading replaces by the stored one; the assertion checks this while the
  // item is still owned here.
  lu::owning_ptr<TDashboardItem> item = DashboardItemRegistry().CreateByTypeName(StoredTypeName(node), dashboard);
  item->tofromXML(root.LoadCopy(), node);
  LU_ASSERT_REPORT(item->UID() == DashelID, "ret->UID() == DashboardItemID", __LINE__, "");
  dashboard->AddDashboardItem(std::move(item), TUID::TreeRootId());
  // Gives null when a version has no application or lacks the dashboard.
  const auto tree = [&](TMergeResolveOption which) -> const TNodeTree* {
    TNavInfo* version = NavigationOf(root.VersionReader(which));
    const TDashboard* same = version ? version->FindDashboard(DashboardUID) : nullptr;
    return same ? &same->DashelTree : nullptr;
  };
  // The item was added under the root only provisionally. Its element must exist in the tree
  // before it can be moved to the place the versions give it.
  dashboard->DashelTree.RestoreNode(DashelID, tree(mroBase), tree(mroMine), tree(mroTheirs));
}

TBXMLNodePtr TDashboardItemConflict::GetParentXml() {
  TDashboardItem* item = MergedItem();
  if (!item) throw lu::exception(ItemDeleted);
  return WriteItemDocument([item](const TLoadSave& save, const TBXMLNodePtr& root) { item->tofromXML(save, root); });
}

void TDashboardItemConflict::SetParentXml(const TBXMLNodePtr& node) {
  // This changes the caller's node, even when the item then turns out to be missing and the call
  // throws.
  node->RemoveDeletedNodes();
  TDashboardItem* item = MergedItem();
  if (!item) throw lu::exception(ItemRemoved);
  item->tofromXML(RootOf(*this).LoadCopy(), node);
  // The views take the roles of the dashboard they sit on, as the set of dashboards hands them on.
  if (TDashboard* dashboard = item->GetDashboard())
    for (TView* view : dashboard->GetViewItems())
      view->SetModel(dashboard->ModelReader(), dashboard->ModelEditor(), dashboard->ModelSession(),
                     dashboard->ModelSettings());
}

// The merged application is asked first, then the base, which can still name an item deleted
// since. An item "Chart" with ID "c1" on dashboard "Sales" in no group reads "Sales/Chart (c1)".
std::string TDashboardItemConflict::DisplayName() const {
  TApplicationMergeConflict& root = RootOf(*this);
  for (IModelReader* application : {root.MergedReader(), root.VersionReader(mroBase)}) {
    TNavInfo* navigation = NavigationOf(application);
    const TDashboardItem* item = navigation ? navigation->FindDashboardItem(DashelID) : nullptr;
    if (!item) continue;
    // Only an opened application has a language: asking the locale of a version read from its document
    // alone (the base, or a workspace listing's current file) fails an assertion, so its names are
    // shown as stored.
    const bool untranslated = application != root.MergedReader() || !application->DocumentOpened();
    std::string text = navigation->GetDashboardItemPath(DashelID, "/", false, "", untranslated);
    if (!item->ID.empty()) text += " (" + item->ID + ")";
    return text;
  }
  return FMessage;
}

void TDashboardItemConflict::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TMergeConflict::tofromXML(ToFrom, node);
  DashboardUID.tofromXML(ToFrom, node->GetOrAddChild("DashboardID"));
  DashelID.tofromXML(ToFrom, node->GetOrAddChild("DashelID"));
}

void TDashboardItemConflict::WriteItemJSON(TJSONObject& object) const {
  object.Add("itemid", DashelID.ToString());
  // For an item that is gone, only "itemid" and "itemtype" are written.
  if (const TDashboardItem* item = MergedItem()) item->WriteJSON(object, true);
  object.Add("itemtype", "dashel");
}

}  // namespace DudizezAzevoz
