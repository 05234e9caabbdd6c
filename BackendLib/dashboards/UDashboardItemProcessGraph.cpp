/*
 * Implements the dashboard item of a process graph, which joins graph settings with three
 * attribute references for its events. The settings object is made with the item and never
 * exchanged; loading and Assign change its contents in place. Loading also settles which table the
 * graph uses: the one in the settings, the global table for JSON that names none, or the one an
 * older document stores on the item itself.
 */
#include "dashboards/UDashboardItemProcessGraph.h"

#include "core/UCore.h"
#include "json/UJSONBuilder.h"
#include "lu/assert_cast.h"
#include "model/ULoadSaveContext.h"
#include "model/UModelReader.h"
#include "model/UModelSession.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <utility>

namespace DudizezAzevoz {

namespace {

// False for an empty reference, an unknown attribute and an attribute without a single value, so
// callers need no check of their own.
bool HasValues(TMultiDataSet& dataSet, const TTableItemRef& attribute) {
  if (attribute.UID.empty()) return false;
  const TTableItem* item = dataSet.GetAttributeByUID(attribute.UID);
  return item != nullptr && item->UniqueValueCount() > 0;
}

}  // namespace

// The true passed to the base restricts the scopes of its expressions, unlike in the native chart,
// which passes false.
TDashboardItemProcessGraph::TDashboardItemProcessGraph(TDashboard* owner, std::string name, TDashboardItemType position,
                                                       const TUID& tableUID)
    : TDashboardItemNative(owner, true, std::move(name), position),
      Settings(std::make_unique<TProcessGraphSettings>()) {
  Settings->TableName.UID = tableUID;
  Settings->TableName.Name.clear();
}

TDashboardItemProcessGraph::TDashboardItemProcessGraph(TDashboard* owner)
    : TDashboardItemProcessGraph(owner, std::string(), dtBottomPane) {}

TDashboardItemProcessGraph::~TDashboardItemProcessGraph() = default;

void TDashboardItemProcessGraph::WriteJSON(TJSONObject& json, bool shortForm) const {
  TDashboardItem::WriteJSON(json, shortForm);
  json.Add("overflowinheader", true);
  if (Settings->AllowUserFilters) json.Add("userFilterButton", true);
  // The short form ends before the application is consulted, so it needs no data set and counts no
  // attribute values.
  if (shortForm) return;
  IModelReader* contextReader = ModelReader();
  IModelSession* contextSession = ModelSession();
  if (contextReader == nullptr) return;
  TMultiDataSet& dataSet = contextReader->MultiDataSet();
  const TCore* core = contextSession->Core();
  if (HasValues(dataSet, ProcessingTime) && HasValues(dataSet, User) && core != nullptr &&
      core->ServerSettings.HasVentrixAppToken())
    json.Add("hasVentrixIntegration", true);
}

void TDashboardItemProcessGraph::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TDashboardItem::tofromXML(ToFrom, node);
  Settings->tofromXML(ToFrom, MemberChild(ToFrom, node, "GraphSettings"));
  // Comes before the rule for older documents below, so a "TableName" child stored there still
  // overrides this default. Without an application the table stays empty.
  if (ToFrom.isLoading() && ToFrom.isJson() && Settings->TableName.UID.empty())
    if (IModelReader* context = ModelReader()) {
      Settings->TableName.UID = context->MultiDataSet().GetGlobalTable()->UID();
      Settings->TableName.Name.clear();
    }
  // Only a stored child replaces the table: a document without one keeps what the settings read.
  if (ToFrom.isLoading() && ToFrom.excludesMajor(MajorProcessGraphTableInSettings) && node->FindChild("TableName"))
    ToFrom.tofromTableRefNode(node, Settings->TableName, "TableName");
  ToFrom.tofromAttributeRefNode(node, ProcessingTime, "ProcessingTime");
  ToFrom.tofromAttributeRefNode(node, EventCost, "EventCost");
  ToFrom.tofromAttributeRefNode(node, User, "User");
}

void TDashboardItemProcessGraph::Assign(const TDashboardItem& source, bool keepUID) {
  // The cast is checked before anything is copied, so a source of the wrong kind leaves this item
  // unchanged.
  const auto* other = lu::assert_cast<const TDashboardItemProcessGraph>(&source);
  TDashboardItem::Assign(source, keepUID);
  ProcessingTime = other->ProcessingTime;
  EventCost = other->EventCost;
  User = other->User;
  Settings->Assign(*other->Settings);
}

// The pointer stays valid for the life of the item, as the settings object is never replaced.
TDashboardItemSettings* TDashboardItemProcessGraph::GetSettings() { return Settings.get(); }

const TDashboardItemSettings* TDashboardItemProcessGraph::GetSettingsConst() const { return Settings.get(); }

}  // namespace DudizezAzevoz
