#include "application/document/UApplication.h"
#include "application/document/UColorManager.h"
#include "application/requests/UCopyBuffer.h"
#include "actions/UActionStep.h"
#include "actions/UTableItemAction.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UDashboardItemContainer.h"
#include "dashboards/UNavInfo.h"
#include "views/UOverlay.h"
#include "views/UView.h"
#include "views/UViewLevel.h"
#include "UAssert.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "model/UUIDColor.h"
#include "storage/document/UBXMLDocument.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace DudizezAzevoz {

namespace {

void CollectObjects(TPasteNode node, TApplication& source, std::vector<TPasteObjectPtr>& list, TPasteUIDMap& map) {
  for (TPasteNode& child : node.Children) CollectObjects(child, source, list, map);
  if (!node.Object) return;
  if (node.PasteState == psPaste) {
    list.push_back(node.Object);
  } else if (node.PasteState == psMakeGhost) {
    const auto* attribute = dynamic_cast<TPasteAttribute*>(node.Object.get());
    if (!attribute || !attribute->Item()->Table()) return;
    TTable* table = attribute->Item()->Table();
    const TUID uid = attribute->Item()->UID();
    table->RemoveAttribute(attribute->Item(), adLeaveGhost, catUnknown);
    list.push_back(std::make_shared<TPasteAttribute>(source.MultiDataSet().GetAttributeByUIDNoCreate(uid)));
  } else if (node.PasteState == psUseExisting && node.ExistingID != node.ObjectID) {
    map[node.ObjectID] = node.ExistingID;
  }
}

// Where each listed object stands in its container (its table, dashboard, level or action; the
// dashboard set for dashboards), looked up once: the ordering asks for every pair. Dashboards, their
// items and overlays are looked up in the copy made before ghosts and new UIDs.
struct TPastePosition {
  const void* container = nullptr;
  TUID containerUID;
  int64_t index = -1;
};

class TPastePositions {
 public:
  TPastePositions(const std::vector<TPasteObjectPtr>& list, TApplication& sourceCopy) {
    TSetOfDashboards& dashboards = sourceCopy.NavInfo().FDashboards;
    const std::vector<TView*> views = dashboards.GetAllViewItems();
    const auto& tables = sourceCopy.MultiDataSet().Tables;
    for (const TPasteObjectPtr& object : list) {
      TPastePosition& at = FPositions[object.get()];
      if (const auto* attribute = dynamic_cast<const TPasteAttribute*>(object.get())) {
        if (const TTable* table = attribute->Item()->Table())
          at = {table, TUID(), table->IndexOfAttribute(attribute->Item())};
      } else if (const auto* item = dynamic_cast<const TPasteDashboardItem*>(object.get())) {
        if (const TDashboard* dashboard = dashboards.FindDashboardOfItem(item->Item()->UID())) {
          const std::vector<TDashboardItem*> items = dashboard->GetDashboardItems();
          const TUID uid = item->Item()->UID();
          const auto found = std::find_if(items.begin(), items.end(),
                                          [&](const TDashboardItem* candidate) { return candidate->UID() == uid; });
          at = {dashboard, TUID(), found - items.begin()};
        }
      } else if (const auto* dashboard = dynamic_cast<const TPasteDashboard*>(object.get())) {
        for (size_t i = 0; i < dashboards.size(); ++i)
          if (dashboards[i]->UID() == dashboard->Dashboard()->UID()) at.index = static_cast<int64_t>(i);
      } else if (const auto* overlay = dynamic_cast<const TPasteOverlay*>(object.get())) {
        const TUID uid = overlay->Overlay()->UID();
        for (const TView* view : views)
          for (const std::unique_ptr<TViewLevel>& level : view->LevelList)
            for (size_t i = 0; i < level->Overlays.size() && at.index < 0; ++i)
              if (level->Overlays[i]->UID() == uid) at = {nullptr, level->UID(), static_cast<int64_t>(i)};
      } else if (const auto* table = dynamic_cast<const TPasteTable*>(object.get())) {
        for (size_t i = 0; i < tables.size(); ++i)
          if (tables[i]->UID() == table->Table()->UID()) at.index = static_cast<int64_t>(i);
      } else if (const auto* step = dynamic_cast<const TPasteSubAction*>(object.get())) {
        const TTableItemAction* action = step->Step()->FOwner;
        if (!action) throw lu::exception("Object is nullptr");
        at = {action, TUID(), action->IndexOfActionStep(step->Step()->UID())};
      }
    }
  }
  const TPastePosition& operator[](const TPasteObject* object) const { return FPositions.at(object); }

 private:
  std::unordered_map<const TPasteObject*, TPastePosition> FPositions;
};

// Whether a must come before b in the list that is pasted backwards: tables first, then action
// steps, then the rest; tabs before dashboards; each container's objects in their source order,
// overlays pasted onto an overlay the other way (each lands right after the target); steps always
// the other way, so that steps pasted onto a step keep their order after it.
bool PasteOrder(const TPasteObject* a, const TPasteObject* b, const TPastePositions& positions, bool intoLevel) {
  const TPastePosition& pa = positions[a];
  const TPastePosition& pb = positions[b];
  const auto* aa = dynamic_cast<const TPasteAttribute*>(a);
  const auto* ba = dynamic_cast<const TPasteAttribute*>(b);
  if (aa && ba && aa->Item()->Table() && aa->Item()->Table() == ba->Item()->Table()) return pb.index < pa.index;
  if (dynamic_cast<const TPasteDashboardItem*>(a) && dynamic_cast<const TPasteDashboardItem*>(b)) {
    if (!pa.container) return false;
    return pa.container == pb.container && pb.index < pa.index;
  }
  if (dynamic_cast<const TPasteDashboard*>(a)) {
    if (dynamic_cast<const TPasteDashboard*>(b)) return pb.index < pa.index;
    if (dynamic_cast<const TPasteNavInfoGroup*>(b)) return true;
  }
  if (dynamic_cast<const TPasteOverlay*>(a) && dynamic_cast<const TPasteOverlay*>(b)) {
    if (pa.index < 0 || pb.index < 0 || pa.containerUID != pb.containerUID) return false;
    return intoLevel ? pb.index < pa.index : pa.index < pb.index;
  }
  const bool at = dynamic_cast<const TPasteTable*>(a) != nullptr;
  const bool bt = dynamic_cast<const TPasteTable*>(b) != nullptr;
  if (at && bt) return pb.index < pa.index;
  if (at || bt) return bt;
  const bool as = dynamic_cast<const TPasteSubAction*>(a) != nullptr;
  const bool bs = dynamic_cast<const TPasteSubAction*>(b) != nullptr;
  if (as && bs) return pa.index < pb.index;
  if (as || bs) return bs;
  return false;
}

// The dashel node of the item in any dashboard of the application, with its dashboard.
std::pair<TDashboard*, TSmallGroupedListItem*> FindDashel(const TApplication& application, const TUID& itemUID) {
  for (const std::unique_ptr<TDashboard>& dashboard : application.NavInfo().FDashboards)
    if (TSmallGroupedListItem* node = dashboard->DashelTree.FindNode(itemUID)) return {dashboard.get(), node};
  return {nullptr, nullptr};
}

}  // namespace

// Items that sat in a copied container were pasted one by one at a dashboard's root: they go back
// into the pasted container.
void RestoreContainerChildren(const TApplication& sourceCopy, const TApplication& target,
                              const std::vector<TPasteObjectPtr>& ordered, const TPasteUIDMap& uids) {
  std::unordered_map<TUID, TUID> inverse;
  for (const auto& [old, renewed] : uids) inverse[renewed] = old;
  const auto oldUID = [&](const TUID& uid) {
    const auto it = inverse.find(uid);
    return it == inverse.end() ? uid : it->second;
  };
  std::vector<const TPasteDashboardItem*> items;
  for (const TPasteObjectPtr& object : ordered)
    if (const auto* item = dynamic_cast<const TPasteDashboardItem*>(object.get())) items.push_back(item);
  for (const TPasteDashboardItem* container : items) {
    if (!dynamic_cast<const TDashboardItemContainer*>(container->Item())) continue;
    const auto [dashboard, pasted] = FindDashel(target, container->PastedUID());
    const TSmallGroupedListItem* copied = FindDashel(sourceCopy, oldUID(container->Item()->UID())).second;
    if (!pasted || !copied) continue;
    for (const TPasteDashboardItem* child : items) {
      const TSmallGroupedListItem* was = FindDashel(sourceCopy, oldUID(child->Item()->UID())).second;
      if (!was || was->Parent.UID != copied->NodeId) continue;
      if (TSmallGroupedListItem* node = FindDashel(target, child->PastedUID()).second) {
        node->Parent.UID = pasted->NodeId;
        node->Parent.Name.clear();
        dashboard->VisibleItemsStale = true;
      }
    }
  }
}

namespace {

std::string FailureReply(const std::string& message) {
  TJSONObject json;
  json.Add("success", false).Add("msg", message);
  return json.GetJSON();
}

}  // namespace

std::string TFormPasteSpecial::Paste() {
  // A second paste would run on the copied application as the first one left it.
  if (FPasted) throw lu::exception("This paste has been done; copy the items again to paste once more.");
  if (!FSource) throw lu::exception("Could not paste the copied data.");
  // A paste changes the target step by step: a failure on the way gives the target back as it was.
  // Kept although what was pasted could simply stay: a paste that throws skips the reference repair,
  // and the open application would keep renewed UIDs and unrepaired references (a failed request
  // that corrupts the open application).
  const TBXMLDocumentPtr before = FTarget.WriteApplicationDocument(nullptr);
  FPasted = true;
  try {
    return PasteSteps();
  } catch (...) {
    TLoadSave ToFrom(lseLoadXML, TVersionSet(), TVersionSet());
    ToFrom.FromVersionInfo(*before);
    FTarget.LoadFromDocument(ToFrom, before->DocumentElement());
    throw;
  }
}

std::string TFormPasteSpecial::PasteSteps() {
  TApplication& target = FTarget;
  const Pointers<TApplication> self{&target, &target, &target};
  if (!target.CheckRefsBasedOnMineTheirs(false, self, NoDependencyTracking))
    throw lu::exception("This application contains incorrect attribute references.");
  target.VerifySaveAndReload();
  const std::unique_ptr<TApplication> sourceCopy = FSource->Clone();
  TPasteTableMap tables;
  MapTables(FCurrent, tables, false);
  DropUnmappedAttributes(FCurrent, tables);
  TPasteUIDMap uids;
  std::vector<TPasteObjectPtr> list;
  CollectObjects(FCurrent, *FSource, list, uids);
  bool intoLevel = false;
  for (const TView* view : target.NavInfo().FDashboards.GetAllViewItems())
    intoLevel = intoLevel || view->FindLevel(FPasteTarget) != nullptr;
  const TPastePositions positions(list, *sourceCopy);
  std::vector<TPasteObjectPtr> ordered =
      TarjanTopoSortStable(std::move(list), acDisallowCycles, [&](const TPasteObjectPtr& a, const TPasteObjectPtr& b) {
        return PasteOrder(a.get(), b.get(), positions, intoLevel);
      });
  for (const TPasteObjectPtr& object : ordered) object->AssignNewUID(target, uids);
  ReplaceUIDs(*FSource, MakeISerialize(*FSource), std::map<TUID, TUID>(uids.begin(), uids.end()),
              {roSkipMappingHistoryLogging});
  FSource->MultiDataSet().RebuildAttributeUIDCache(false);

  bool success = true;
  // Copied tab to its pasted copy: a tab's dashboards go into the copy.
  std::unordered_map<TUID, TUID> tabs;
  for (auto it = ordered.rbegin(); it != ordered.rend(); ++it) {
    TPasteObject& object = **it;
    if (auto* dashboard = dynamic_cast<TPasteDashboard*>(&object); dashboard && !dashboard->TabUID().empty()) {
      const auto tab = tabs.find(dashboard->TabUID());
      const TSmallGroupedListItem* node =
          tab == tabs.end() || tab->second.empty() ? nullptr : target.NavInfo().FTree.FindNode(tab->second);
      if (node && success) success = dashboard->PasteInto(target, tables, node->NodeId);
      continue;
    }
    if (success) success = object.PasteInto(target, tables, FPasteTarget);
    if (const auto* group = dynamic_cast<const TPasteNavInfoGroup*>(&object))
      tabs[group->CopiedUID()] = group->PastedUID();
  }
  target.MultiDataSet().RebuildAttributeUIDCache(false);

  // Colours the pasted objects refer to and the target lacks come along under the tree's root.
  std::vector<TUIDColor> missing;
  const TOnUseCallback onUse = [&](const TUID& uid, std::string&, TListUsedType kind, const std::string&,
                                   TLoadSaveContext*) {
    if (kind != ltColorRef || uid.empty() || target.ColorManager().FindColor(uid)) return;
    for (const TUIDColor& seen : missing)
      if (seen.FUID == uid) return;
    if (const TUIDColor* color = FSource->ColorManager().FindColor(uid)) missing.push_back(*color);
  };
  ScanSerializedObjectWithCallback(target, MakeISerialize(target), onUse, {}, {});
  for (const TUIDColor& color : missing) target.ColorManager().SetColor(color, TUID::TreeRootId(), 0);

  target.FixSomeInvalidAttributeRefs(false, {}, {&target, &target, sourceCopy.get()}, nullptr);
  RestoreContainerChildren(*sourceCopy, target, ordered, uids);
  if (!target.CheckRefsBasedOnMineTheirs(true, self, NoDependencyTracking))
    return FailureReply("Some unexpected references were broken and fixed. " + lu::BugReportHint());
  target.VerifySaveAndReload();
  if (!success) return FailureReply("Could not paste all items.");
  return R"({"success":true})";
}

}  // namespace DudizezAzevoz
