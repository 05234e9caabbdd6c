/*
 * Implements a dashboard item that shows the result of one text expression. The expression and the
 * settings, which include the table, are stored in the item's own node together with the base
 * members.
 */
#include "dashboards/UDashboardItemHTMLExpression.h"

#include "model/UModelReader.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <utility>

namespace DudizezAzevoz {

namespace {

TExpressionStringSettings HTMLExpressionSettings() {
  return TExpressionStringSettings(
      eslScalar, ertString,
      TKivAvailableScopesSet{ssAllRecords, ssTreePartial, ssTreeComplete, ssScope, ssViewExpressions, ssSize},
      genNoHTML);
}

}  // namespace

// The table is given by UID alone, so any name is cleared to keep the two from disagreeing.
TDashboardItemHTMLExpression::TDashboardItemHTMLExpression(TDashboard* owner, std::string name,
                                                           TDashboardItemType position, const TUID& tableUID)
    : TDashboardItemNative(owner, false, std::move(name), position), Expression(HTMLExpressionSettings(), "") {
  Settings.TableName.UID = tableUID;
  Settings.TableName.Name.clear();
}

// Takes just the owner, as the registry's creators do; the empty name and bottom pane hold until
// the item is loaded or assigned.
TDashboardItemHTMLExpression::TDashboardItemHTMLExpression(TDashboard* owner)
    : TDashboardItemHTMLExpression(owner, std::string(), dtBottomPane) {}

TDashboardItemHTMLExpression::~TDashboardItemHTMLExpression() = default;

void TDashboardItemHTMLExpression::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TDashboardItem::tofromXML(ToFrom, node);
  ToFrom.tofromExpressionString(node, Expression, "Expression", "");
  // The front end always gets a table to offer, so a JSON save names the global one.
  if (ToFrom.isSaving() && ToFrom.isJson() && Settings.TableName.UID.empty())
    if (IModelReader* context = ModelReader()) {
      // The UID is set in the item's own settings, not merely in the output, so it remains after
      // the save. It must be set before the settings are written below.
      Settings.TableName.UID = context->MultiDataSet().GetGlobalTable()->UID();
      Settings.TableName.Name.clear();
    }
  Settings.tofromXML(ToFrom, node);
  // Here the settings may sit in a child element instead. It is read after the inline form, so its
  // values win; without the child the inline reading stands.
  if (ToFrom.isLoading() && ToFrom.excludesMinor(MinorHTMLItemSettingsInline))
    if (const TBXMLNodePtr geo = node->FindChild("GeoSettings")) Settings.tofromXML(ToFrom, geo);
}

// The expression and settings are copied only from an item of this kind; keepUID matters to the
// base members alone.
void TDashboardItemHTMLExpression::Assign(const TDashboardItem& source, bool keepUID) {
  TDashboardItem::Assign(source, keepUID);
  if (const auto* other = dynamic_cast<const TDashboardItemHTMLExpression*>(&source)) {
    Expression = other->Expression;
    Settings.Assign(other->Settings);
  }
}

}  // namespace DudizezAzevoz
