/*
 * Finds the object behind a node of the reference tree by its UID and writes a readable label into
 * the node. AddReferenceNodeName picks the lookup from the node type; attributes and colors come
 * from the data set and the settings, while levels, overlays and groups are searched for linearly
 * in the navigation info. A lookup that finds nothing leaves the node as it was, so callers must
 * cope with a node that has no "name".
 */
#include "checks/UReferenceNodeName.h"

#include "actions/UTableItemAction.h"
#include "dashboards/UNavInfo.h"
#include "json/UJSONBuilder.h"
#include "model/UModelReader.h"
#include "model/UModelSettings.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"
#include "views/UOverlay.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <cstdint>
#include <string>

namespace DudizezAzevoz {

namespace {

void NameFoundObject(TListUsedType kind, IModelReader& reader, IModelSettings& settings, const std::string& itemId,
                     TJSONObject& node) {
  if (kind == ltAttribute) {
    const TTableItem* item = reader.MultiDataSet().GetAttributeByUID(TUID::FromString(itemId));
    // The label needs the table's name, as in "Orders/Amount", so an attribute that belongs to no
    // table gets none.
    if (item == nullptr || item->Table() == nullptr) return;
    node.Add("name", item->Table()->Name() + "/" + item->ListName());
  } else if (kind == ltColorRef) {
    const auto color = settings.NamedColor(TUID::FromString(itemId));
    if (color) node.Add("name", "Color '" + color->first + "'");
  }
}

void NameLevel(IModelReader& application, const TUID& uid, TJSONObject& node) {
  for (const TView* view : NavInfoOf(application).FDashboards.GetAllViewItems()) {
    for (const auto& level : view->LevelList) {
      if (level->UID() != uid) continue;
      // The number is the depth stored in the level, not its position in the list.
      node.Add("name", "Level " + std::to_string(level->Depth));
      return;
    }
  }
}

void NameOverlay(IModelReader& application, const TUID& uid, TJSONObject& node) {
  for (const TView* view : NavInfoOf(application).FDashboards.GetAllViewItems()) {
    for (const auto& level : view->LevelList) {
      // Counted from 0 and restarted for each level, so the third overlay of a level, named Sales,
      // becomes "Overlay 2 (Sales)".
      int32_t position = 0;
      for (const auto& overlay : level->Overlays) {
        if (overlay->UID() == uid) {
          std::string name = "Overlay " + std::to_string(position);
          if (!overlay->Name.empty()) name += " (" + overlay->Name + ")";
          node.Add("name", name);
          node.Add("subtype", OverlayRegistry().TypeTags.TypeNameOf(overlay.get()));
          return;
        }
        ++position;
      }
    }
  }
}

void NameGroup(IModelReader& application, const TUID& uid, TJSONObject& node) {
  for (const auto& group : NavInfoOf(application).FGroups) {
    if (group->UID() != uid) continue;
    // A group of another type gets no name, yet the search ends there because the UID has been
    // found.
    if (group->Type == niDashboardTab) node.Add("name", "Tab " + group->Name);
    if (group->Type == niDashboardMenu) node.Add("name", "Menu " + group->Name);
    return;
  }
}

}  // namespace

void AddReferenceNodeName(TListUsedType kind, IModelReader& reader, IModelSettings& settings,
                          const std::string& nodeType, const std::string& itemId, TJSONObject& node) {
  if (nodeType == "foundobject") {
    NameFoundObject(kind, reader, settings, itemId, node);
  } else if (nodeType == "level") {
    NameLevel(reader, TUID::FromString(itemId), node);
  } else if (nodeType == "overlay") {
    NameOverlay(reader, TUID::FromString(itemId), node);
  } else if (nodeType == "groups") {
    NameGroup(reader, TUID::FromString(itemId), node);
  } else if (nodeType == "subaction") {
    const TUID step = TUID::FromString(itemId);
    // Step indexes count from 0 and labels from 1, so the step at index 0 is shown as "Step 1". An
    // id that belongs to no action adds nothing.
    if (const TTableItemAction* action = FindActionOfStep(reader.MultiDataSet(), step))
      node.Add("name", "Step " + std::to_string(action->IndexOfActionStep(step) + 1));
  }
}

}  // namespace DudizezAzevoz
