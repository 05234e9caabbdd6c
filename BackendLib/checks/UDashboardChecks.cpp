/*
 * Walks the dashboards and their items, renders each item and reports what is wrong with its
 * expressions, filters, chart values and attribute types. ScanDashboards prepares the selectors,
 * makes one dashboard active at a time and passes it to ScanDashboardItems, which does the same
 * for each item. Rendering comes before the item's checks, because they read the rendered tree,
 * the miner's views or the chart's values from the render object. The active dashboard and item in
 * the navigation info and the expression manager are shared by the whole walk, so the steps cannot
 * be reordered or run side by side. Findings go straight to the callback, and a cancel ends the
 * walk by exception.
 */
#include "checks/UDashboardChecks.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "checks/UApplicationIssueScan.h"
#include "checks/UApplicationIssueScanStages.h"
#include "checks/UControlChecks.h"
#include "checks/UExpressionChecks.h"
#include "checks/UUsedExpressionManager.h"
#include "controls/UControlSelector.h"
#include "controls/UFilterPeriod.h"
#include "controls/UTableItemControl.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UDashboardItemContainer.h"
#include "dashboards/UDashboardItemHTMLExpression.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNativeChartSettings.h"
#include "dashboards/UNavInfo.h"
#include "model/UDashboardItemOrSettings.h"
#include "model/UDashboardItemSettings.h"
#include "model/UDependencyCallback.h"
#include "model/UExpressionString.h"
#include "model/UModelReader.h"
#include "model/UModelRoles.h"
#include "model/UModelSession.h"
#include "processmining/UMinedGraph.h"
#include "processmining/items/UMineProcess.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "rendering/UHTMLwrite.h"
#include "rendering/URenderDashboardItem.h"
#include "rendering/URenderHTMLItem.h"
#include "rendering/URenderNativeChart.h"
#include "rendering/URenderView.h"
#include "service/UProfileTiming.h"
#include "service/UProgressIndicator.h"
#include "service/UTimings.h"
#include "storage/UInitializeError.h"
#include "tableitems/UTableItem.h"
#include "tableitems/charts/UTableItemNativeChartValues.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivEvaluate.h"
#include "ukiv/UKivTokens.h"
#include "views/UOverlay.h"
#include "views/UOverlayLabel.h"
#include "views/UOverlayScale.h"
#include "views/UOverlayShapes.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"
#include "views/UTreeLevelArrays.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <set>
#include <string_view>

namespace DudizezAzevoz {

namespace {

TJSONObject DashboardRef(const TDashboard& dashboard) {
  TJSONObject ref;
  ref.Add("dashboardid", dashboard.UID().ToString());
  return ref;
}

// The two keys are spelled differently, "dashboardItemId" with capitals and "dashboardid" without;
// whoever reads the reference has to match them exactly.
TJSONObject ItemAndDashboardRef(const TDashboardItem& item, const TDashboard& dashboard) {
  TJSONObject ref;
  ref.Add("dashboardItemId", item.UID().ToString());
  ref.Add("dashboardid", dashboard.UID().ToString());
  return ref;
}

// The extra "xmltag" names the setting within the item, so that two issues of one item can be told
// apart by more than their message.
TJSONObject SettingRef(const TDashboardItem& item, const TDashboard& dashboard, const std::string& xmlTag) {
  TJSONObject ref = ItemAndDashboardRef(item, dashboard);
  ref.Add("xmltag", xmlTag);
  return ref;
}

// "table.listname", as messages name table items.
std::string TableItemName(const TTableItem& item) {
  const TTable* table = item.Table();
  return (table != nullptr ? table->Name() : std::string()) + "." + item.ListName();
}

TDashboardItemOrSettings ContextOf(TDashboardItem& item) {
  return TDashboardItemOrSettings::ForItem(&item);
}

// The dashboard walk's first step: a selector without a selection takes the first attribute it offers.
void SelectFirstAttributes(IModelReader& application) {
  for (TTable* table : application.MultiDataSet().GetTables())
    for (int32_t i = 0; i < table->AttributeCount(); ++i) {
      auto* selector = dynamic_cast<TControlSelector*>(table->AttributeAt(i));
      // A selector that already has a selection keeps it, so running this twice changes nothing
      // the second time. One that offers nothing stays without a selection.
      if (selector == nullptr || selector->HasAnySelectedValue(NoDependencyTracking)) continue;
      const auto* output = selector->TypedInitializedOutput();
      if (output == nullptr || output->AvailableValues.Available.empty()) continue;
      selector->SetSelectedAttributes({output->AvailableValues.Available.front().Attribute.UID});
    }
}

// Tells whether an item can be collapsed: it must sit in the top or bottom pane, show its header
// and not lie directly in a tab container. Only the direct parent counts. An item without a parent
// container passes the last test, since the cast then gives null.
bool CanCollapse(const TDashboardItem& item) {
  if (item.Position != dtTopPane && item.Position != dtBottomPane) return false;
  if (!item.showheader) return false;
  const auto* container = dynamic_cast<const TDashboardItemContainer*>(item.GetParentContainer());
  return container == nullptr || !container->isTabContainer;
}

void CheckProcessGraphSettings(const TModelRoles& application, TDashboard& dashboard, TDashboardItemProcessGraph& graph,
                               TRenderDashboardItem* render, const std::string& itemPath,
                               const TApplicationIssueCallback& report, TUsedExpressionManager& manager) {
  // The graph must have been rendered by a THeuristicMiner before this call; a null render fails
  // the assertion just as a wrong type does.
  auto* miner = dynamic_cast<THeuristicMiner*>(render);
  LU_ASSERT_MSG(miner != nullptr, "invalid cast: wrong type or null");
  TProcessGraphSettings& settings = *graph.Settings;
  TTable* table = graph.GetTable();
  const TDashboardItemOrSettings context = ContextOf(graph);
  // Hints and case expressions are evaluated per activity (level 1) or per case (level 0) on the
  // miner's own views, with the item's filters.
  const auto tree = [&](const TExpressionString& expression, const std::string& tag, int32_t level) {
    // The view comes from the miner rather than from the item's table, so the expression is
    // checked on the same level it is given here. NodeHint is the one expression below that uses
    // level 1.
    TView* view = miner->CreateExpressionAttribute(expression, NoDependencyTracking, 1, level);
    CheckExpressionOnTree(application, expression, view, 1, context, "", itemPath + "." + tag,
                          SettingRef(graph, dashboard, tag), true, report, &manager, false);
  };
  tree(settings.NodeHint, "NodeHint", 1);
  tree(settings.HighlightRefExp, "HighlightRefExp", 0);
  tree(settings.ProcessAExpr, "ProcessAExpr", 0);
  tree(settings.ProcessBExpr, "ProcessBExpr", 0);
  tree(settings.EllipseHint, "EllipseHint", 0);
  // These expressions are checked on the item's table without a view. The tag serves three times:
  // "WeightThreshold" gives the prefix "WeightThreshold. ", the path ending ".WeightThreshold" and
  // the xmltag, so a new setting needs just one line.
  const auto typed = [&](const TExpressionString& expression, const std::string& tag) {
    CheckExpressionOnTable(application, expression, table, context, -1, tag + ". ", itemPath + "." + tag,
                           SettingRef(graph, dashboard, tag), report, &manager, false, adtUnknown);
  };
  typed(settings.WeightThreshold, "WeightThreshold");
  // An empty expression is an error only if it is really needed: the metric is fixed because the
  // metrics button is hidden, and the chosen metric is emExpression. With the button shown, or
  // another metric chosen, the text may stay empty.
  if (!settings.ShowMetricsButton && settings.SelectedMetric == emExpression &&
      settings.SelectedMetricExpression.Text().empty())
    ReportIssue(report, SettingRef(graph, dashboard, "SelectedMetricExpression"), itemPath,
                "The process graph selected metric expression cannot be empty.", pmGenericError);
  typed(settings.SelectedMetricExpression, "SelectedMetricExpression");
  typed(settings.LabelExpressionProcessA, "LabelExpressionProcessA");
  typed(settings.LabelExpressionProcessB, "LabelExpressionProcessB");
  typed(settings.LabelExpressionProcessBoth, "LabelExpressionProcessBoth");
  typed(settings.LabelExpressionConforming, "LabelExpressionConforming");
  typed(settings.LabelExpressionAdditional, "LabelExpressionAdditional");
  typed(settings.LabelExpressionMissing, "LabelExpressionMissing");
}

}  // namespace

// Names a single type by way of a set with one member, so that the wording stays the same as where
// DataTypeNames lists several types.
std::string DataTypeDisplayName(TAttributeDataType type) {
  TAttributeDataTypeSet one;
  one.Include(type);
  return DataTypeNames(one, "");
}

// Gives the data types an attribute can take, as a set because a selector may offer attributes of
// several types. An empty set means that no type could be determined, and
// CheckAttributeTypeAllowed then reports nothing.
TAttributeDataTypeSet AttributeDataTypes(IModelReader& application, TTableItem& item) {
  TAttributeDataTypeSet types;
  // A selector resolves to the attribute it has selected; it stands for all it offers.
  if (auto* selector = dynamic_cast<TControlSelector*>(&item)) {
    for (const TSelectorAttributeSetting& offered : selector->FAvailableAttributes) {
      TTableItem* attribute = application.MultiDataSet().GetAttributeByUID(offered.Attribute.UID);
      // An offered attribute must exist and belong to the selector's own table; only the
      // broken-reference item may come from elsewhere. Otherwise the exception leaves this
      // function and passes through its callers here, which do not catch it.
      if (attribute == nullptr ||
          (attribute->Table() != selector->Table() && attribute->UID() != TUID::BrokenReference()))
        throw std::runtime_error("Object is nullptr");
      // The recursion handles a selector that offers another selector. The sets are joined by
      // their bits: one offered date and two offered strings give a set of two types, date and
      // string.
      types = TAttributeDataTypeSet::FromBits(types.Bits() | AttributeDataTypes(application, *attribute).Bits());
    }
    return types;
  }
  TTableItem* resolved = item.ResolveForTable(0, nullptr);
  if (resolved == nullptr) return types;
  // A period filter counts as the type of the attribute it filters, not as its own type. If it
  // filters none, the set stays empty.
  if (auto* period = dynamic_cast<TFilterPeriod*>(resolved)) {
    if (TTableItem* attribute = period->FindFilterAttribute()) types.Include(attribute->DataType());
    return types;
  }
  types.Include(resolved->DataType());
  return types;
}

// Tells whether the expression names one of the identifiers, whatever the case it is written in.
// Only the text is lowered, so the caller must pass the list in lower case: "amount" finds Amount,
// but "Amount" in the list finds nothing. Whole tokens are compared, so "amount" does not match
// TotalAmount.
bool ExpressionUsesIdentifier(const std::string& text, TTable* table, const std::vector<std::string>& lowerCaseIdentifiers) {
  std::vector<TTable*> tables;
  if (table != nullptr) tables.push_back(table);
  // The scratch object holds an empty expression and only gives the tokenizer its tables and
  // formats; the text to search is passed separately. It gets a pointer to the table list, which
  // therefore must be declared before it and outlive it.
  TKiv scratch(TExpressionString(TExpressionStringSettings(eslNone, ertNone, {}, genNoHTML), std::string()),
               TDashboardItemOrSettings(), &StandardFormatSettings, table != nullptr ? table->MultiDataSet : nullptr,
               &tables, nullptr, TExprOptions{}, DefaultLoadSave());
  const std::unique_ptr<TKivTokenList> tokens = TokenizeExpression(text, &scratch, false);
  for (const TKivToken& token : tokens->Tokens()) {
    if (token.Token != mtIdentifier) continue;
    std::string lower = token.Text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (std::find(lowerCaseIdentifiers.begin(), lowerCaseIdentifiers.end(), lower) != lowerCaseIdentifiers.end())
      return true;
  }
  return false;
}

// Looks for filters that a user could not tell apart in the filter list. It checks the JSON that
// the writer produces and not the model, so it judges the names as they are sent out.
void CheckUserFiltersList(const TJSONObject& dashboardRef, const std::string& dashboardPath, THTMLwrite* writer,
                          const TApplicationIssueCallback& report) {
  ThrowIfScanCanceled();
  if (writer == nullptr) return;
  std::string text;
  writer->GetUserFilterList(text, "", NoDependencyTracking);
  rapidjson::Document document;
  document.Parse(text.c_str(), text.size());
  // Text that is no JSON array gives no issue and is passed over. The type tests further down are
  // needed as well, because rapidjson's typed getters assert on a value of another type.
  if (document.HasParseError() || !document.IsArray()) return;
  // Names are collected per parent, so "Region" may occur once in each group without a finding.
  std::map<std::string, std::set<std::string>> names;
  for (const rapidjson::Value& entry : document.GetArray()) {
    if (!entry.IsObject()) continue;
    std::string name;
    if (entry.HasMember("name") && entry["name"].IsObject() && entry["name"].HasMember("key") &&
        entry["name"]["key"].IsString())
      name = entry["name"]["key"].GetString();
    // The prefix keeps a group and a filter apart: a filter "Region" and a group "Region" under
    // the same parent become "Region" and "group Region" and do not clash.
    if (entry.HasMember("type") && entry["type"].IsString() &&
        std::string_view(entry["type"].GetString()) == "filtergroup")
      name = "group " + name;
    std::string parent;
    if (entry.HasMember("parentid")) {
      const rapidjson::Value& id = entry["parentid"];
      // A parent id may be text or a number, and both end up as text, so "12" and 12 mean the same
      // parent. A missing id, or one of another type, puts the entry under the empty key.
      parent = id.IsString() ? std::string(id.GetString()) : id.IsInt64() ? std::to_string(id.GetInt64()) : "";
    }
    // The insert fails from the second occurrence on, so a name that appears three times under one
    // parent is reported twice.
    if (!names[parent].insert(name).second)
      ReportIssue(report, dashboardRef, dashboardPath + ".user filters", "Duplicate name in user filters list: " + name,
                  pmUserFiltersList);
  }
}

void ScanDashboards(const TModelRoles& application, THTMLwrite* writer, const TApplicationIssueCallback& report,
                    TUsedExpressionManager& manager) {
  TProfileTiming profile("ScanDashboards", "selector", ptcDetailScanForApplicationIssues, TUID());
  // This must run before the first render, since items and expressions that depend on a selector
  // would otherwise be checked without a selected attribute.
  SelectFirstAttributes(application);
  profile.Next("Dashboards");
  TNavInfo& navigation = NavInfoOf(*application.Reader);
  // The pointers are gathered first, so the walk does not iterate the navigation's own list while
  // it makes dashboards active in it. The navigation keeps ownership.
  std::vector<TDashboard*> dashboards;
  for (const auto& dashboard : navigation.FDashboards) dashboards.push_back(dashboard.get());
  for (TDashboard* dashboard : dashboards) {
    TProfileTiming timing("ScanDashboard", dashboard->InternalName, ptcDetailScanForApplicationIssues,
                          dashboard->UID());
    const TTimingsItemGuardPtr timings =
        Timings().StartItem(dashboard->InternalName, tsDashboard, dashboard->UID(), "Dashboard");
    ThrowIfScanCanceled();
    const std::string path = navigation.GetItemPath(dashboard->UID());
    const TJSONObject ref = DashboardRef(*dashboard);
    // The user filter list is requested without naming a dashboard, so the active dashboard must
    // be set before that check.
    navigation.FDashboards.SetActiveDashboard(dashboard);
    CheckUserFiltersList(ref, path, writer, report);
    // These findings concern single items, so the item's UID is added to a copy of the dashboard
    // reference. The path stays that of the dashboard.
    for (const auto& [itemUID, message] : dashboard->CheckExtraPeriods(application.Reader->MultiDataSet())) {
      TJSONObject itemRef = ref;
      itemRef.Add("dashboardItemId", itemUID.ToString());
      ReportIssue(report, itemRef, path, message, pmFilterError);
    }
    // The expression runs on the global table with an empty item context, because a dashboard as a
    // whole has no table of its own here.
    CheckExpressionOnTable(application, dashboard->VisibilityExpression,
                           application.Reader->MultiDataSet().GetGlobalTable(), TDashboardItemOrSettings(), -1, "",
                           path + ".Visibility expression", ref, FixXMLTags("VisibilityExpression", report), &manager,
                           false, adtUnknown);
    ScanDashboardItems(*dashboard, application, report, manager);
  }
}

// Takes each item through the same sequence: make it active, render it, then check its filters,
// settings, view, chart and integration attributes. The item's render object is shared by those
// checks, so they see one and the same rendered state.
void ScanDashboardItems(TDashboard& dashboard, const TModelRoles& application, const TApplicationIssueCallback& report,
                        TUsedExpressionManager& manager) {
  TProfileTiming profile("ScanDashboardsScanAllDashboardItems", "Start", ptcDetailScanForApplicationIssues,
                         dashboard.UID());
  std::vector<TDashboardItem*> items;
  for (const auto& item : dashboard.Dashels) items.push_back(item.get());
  TModelRoles context = application;
  for (TDashboardItem* item : items) {
    TProfileTiming timing("ScanDashboardItem", item->Name, ptcDetailScanForApplicationIssues, item->UID());
    const TTimingsItemGuardPtr timings =
        Timings().StartItem(item->Name, tsDashboardItem, item->UID(), TypeNameOf(*item));
    ThrowIfScanCanceled();
    const std::string itemPath = DashboardItemIssuePath(*item, application);
    const TJSONObject itemRef = DashboardItemIssueRef(*item);
    // The item is made active before its render object is created, so that the render and the
    // checks after it run with this item as the current one.
    NavInfoOf(*application.Reader).SetActiveDashboardItem(item->UID());
    TRenderDashboardItem* render = CreateRenderDashboardItem(context.Reader, item);
    // Some items may have no render object. The settings check then works with a null node, but
    // HTML, process graph and native chart items need one and fail their assertion without it.
    if (render != nullptr) {
      TJSONObject rendered;
      render->Render(rendered, item);
      // A chart the viewer never sized draws nothing: it is drawn small, so that its texts are checked
      // at its tree's root as the viewer shows them; checked without a tree, a sound text that counts
      // the records at the root would be reported as an error (a wrong result). Its view check draws
      // it again at full size.
      if (auto* view = dynamic_cast<TRenderView*>(render); view != nullptr && IsNull(view->RootNode()))
        view->RenderView(100, 100, false, 0, 0);
    }
    CheckDashboardItemControls(*application.Reader, *application.Session, dashboard, *item, itemPath, report);
    CheckDashboardItemSettings(application, dashboard, *item, render, itemPath, report, manager);
    CheckViewItem(*application.Reader, *item, render, itemRef, itemPath, report, &manager);
    CheckNativeChartItem(*application.Reader, *item, render, itemRef, itemPath, report);
    ThrowIfScanCanceled();
    auto* graph = dynamic_cast<TDashboardItemProcessGraph*>(item);
    // The integration counts as used once one of the three attributes is filled in. A graph with
    // all three empty gets no issue, while one with only User set is told that Processing Time is
    // missing.
    if (graph != nullptr && HasVentrixAppToken(application) &&
        (!graph->ProcessingTime.UID.empty() || !graph->EventCost.UID.empty() || !graph->User.UID.empty())) {
      CheckVentrixAttribute(graph->ProcessingTime, "Processing Time", application, itemRef, itemPath, report);
      CheckVentrixAttribute(graph->User, "user", application, itemRef, itemPath, report);
    }
  }
}

// Checks the expressions that each item has, then those of its settings, and last those that
// belong to HTML and process graph items. The first group is checked at the root of the rendered
// tree, the settings expressions on the settings' table.
void CheckDashboardItemSettings(const TModelRoles& application, TDashboard& dashboard, TDashboardItem& item,
                                TRenderDashboardItem* render, const std::string& itemPath,
                                const TApplicationIssueCallback& report, TUsedExpressionManager& manager) {
  ThrowIfScanCanceled();
  TTable* table = item.GetTable();
  const TDashboardItemOrSettings context = ContextOf(item);
  // Without a render there is no tree, and NullNode stands in for its root.
  const TTreeMapNodeConst node = render != nullptr ? render->RootNode() : NullNode;
  const TFormatSettings& formats = ApplicationFormatSettings(application);
  // The null second argument means that no compiled expression is handed over, unlike for HTML
  // items below. The tag must be the setting's stored name, which can differ from the member:
  // DashelHelp goes with "DashboardItemInfo".
  const auto general = [&](const TExpressionString& expression, const std::string& tag) {
    CheckExpression(expression, nullptr, node, table, &application.Reader->MultiDataSet(), context, &formats, "",
                    itemPath + "." + tag, SettingRef(item, dashboard, tag), NoDependencyTracking, report, &manager,
                    true, false);
  };
  general(item.HeaderActionVisibility, "HeaderActionVisibility");
  general(item.TitleActionVisibility, "TitleActionVisibility");
  general(item.DisplaySubTitle, "DisplaySubTitle");
  general(item.DashelHelp, "DashboardItemInfo");
  general(item.DisplayName, "DisplayName");
  general(item.ExpandedByDefault, "ExpandedByDefault");
  // The expression is evaluated only if the item cannot collapse and the text is not empty, as an
  // empty setting is no complaint. An item in another pane whose expression gives false is
  // reported, since it would start collapsed without a way to open it.
  if (!CanCollapse(item) && !item.ExpandedByDefault.IsEmpty() &&
      !EvaluateBooleanExpression(item.ExpandedByDefault, table, context, &NoDependencyTracking))
    ReportIssue(report, SettingRef(item, dashboard, "ExpandedByDefault"), itemPath,
                "Dashboard item is not expanded by default, while its settings do not support collapsing.",
                pmGenericWarning);
  if (TDashboardItemSettings* settings = item.GetSettings()) {
    // The settings name their own table, which need not be the item's table, so their expressions
    // are checked on this one.
    TTable* settingsTable = settings->GetTable(application.Reader->MultiDataSet());
    if (auto* previous = dynamic_cast<TDashboardItemSettingsWithPreviousPeriods*>(settings))
      CheckExpressionOnTable(application, previous->NumPeriodPreviousExpression, settingsTable, context, -1,
                             "Previous periods. ", itemPath + ".Previous periods",
                             SettingRef(item, dashboard, "NumPeriodPreviousExpression"), report, &manager, false,
                             adtUnknown);
    // The root filter is checked with record 0, like the filter expression of a control, while the
    // period count above uses -1.
    CheckExpressionOnTable(application, settings->RootFilter, settingsTable, context, 0, "Filter expression. ",
                           itemPath + ".Filter expression", SettingRef(item, dashboard, "rootfilter"), report, &manager,
                           false, adtUnknown);
  }
  if (auto* html = dynamic_cast<TDashboardItemHTMLExpression*>(&item)) {
    auto* renderer = dynamic_cast<TRenderHTMLDashboardItem*>(render);
    LU_ASSERT_MSG(renderer != nullptr, "invalid cast: wrong type or null");
    // The renderer compiles the expression itself, so the check works on what the item really
    // shows. The result is owned here and lent to the check for the length of the call.
    const std::unique_ptr<TKiv> compiled = renderer->CreateExpression();
    CheckExpression(html->Expression, compiled.get(), node, table, &application.Reader->MultiDataSet(), context,
                    &formats, "", itemPath + ".expression", SettingRef(item, dashboard, "Expression"),
                    NoDependencyTracking, report, &manager, true, false);
  }
  if (auto* graph = dynamic_cast<TDashboardItemProcessGraph*>(&item))
    CheckProcessGraphSettings(application, dashboard, *graph, render, itemPath, report, manager);
}

void CheckDashboardItemControls(IModelReader& reader, IModelSession& session, TDashboard& dashboard,
                                TDashboardItem& item, const std::string& itemPath,
                                const TApplicationIssueCallback& report) {
  const TDashboardItemSettings* settings = item.GetSettingsConst();
  if (settings == nullptr) return;
  // The active filters are determined once and shared by both checks, so they judge the same list.
  // An item without settings has no such list and is skipped.
  const std::vector<TTableItem*> filters =
      settings->GetActiveFilters(reader, session, fsfFilteredBySelectionFilters, false, NoDependencyTracking);
  CheckFilterAttributeInJoinTable(dashboard, item, itemPath, filters, report);
  ThrowIfScanCanceled();
  CheckBaseControlDuplicates(dashboard, item, itemPath, filters, report);
  ThrowIfScanCanceled();
}

// Reports filters whose control works on an attribute that cannot be matched from the filter's
// side. Entries that resolve to no control are plain attributes and are passed over.
void CheckFilterAttributeInJoinTable(TDashboard& dashboard, TDashboardItem& item, const std::string& itemPath,
                                     const std::vector<TTableItem*>& filters, const TApplicationIssueCallback& report) {
  for (TTableItem* filter : filters) {
    ThrowIfScanCanceled();
    TTableItem* resolved = filter->ResolveForTable(0, nullptr);
    TTableItemControl* control = resolved != nullptr ? resolved->AsControl() : nullptr;
    if (control == nullptr) continue;
    TTableItem* attribute = control->GetFilterAttribute(NoDependencyTracking);
    // A control without an input attribute has nothing to match, and an attribute of the global
    // table needs no match, so neither is reported.
    if (attribute == nullptr || (attribute->Table() != nullptr && attribute->Table()->IsGlobal())) continue;
    if (filter->MatchItemInTable(attribute, 0) != nullptr) continue;
    ReportIssue(report, ItemAndDashboardRef(item, dashboard), itemPath,
                "Control has no matching attribute in join table: " + TableItemName(*filter), pmFilterError);
  }
}

// Finds filters that come down to the same control after resolving. Grouping by the resolved
// control reveals them, even if the filters themselves are different items with different names.
void CheckBaseControlDuplicates(TDashboard& dashboard, TDashboardItem& item, const std::string& itemPath,
                                const std::vector<TTableItem*>& filters, const TApplicationIssueCallback& report) {
  // Ordered by identity, as any fixed order names one reference filter per control.
  std::map<TTableItemControl*, std::set<TTableItem*>> groups;
  for (TTableItem* filter : filters) {
    TTableItem* resolved = filter->ResolveForTable(0, nullptr);
    if (TTableItemControl* control = resolved != nullptr ? resolved->AsControl() : nullptr)
      groups[control].insert(filter);
  }
  for (const auto& [control, members] : groups) {
    if (members.size() < 2) continue;
    const TTableItem* first = *members.begin();
    // Each further filter is paired with the first one, not with the others: three filters A, B
    // and C on one control give two issues, A with B and A with C.
    for (auto further = std::next(members.begin()); further != members.end(); ++further)
      ReportIssue(report, ItemAndDashboardRef(item, dashboard), itemPath,
                  "Multiple controls with the same base control in filter list: " + TableItemName(*first) + " and " +
                      TableItemName(**further) + " both have base-control " + control->Name() +
                      ". Try removing and re-adding the filter. " + lu::BugReportHint(),
                  pmFilterError);
  }
}

// Gives the data types that a chart type accepts on its x-axis. For a chart type not listed here
// the set is empty, so CheckAttributeTypeAllowed reports whatever types the attribute has; a new
// chart type needs its own case.
TAttributeDataTypeSet AllowedXAxisDataTypes(int chartType) {
  switch (chartType) {
    case nctBarChart:
      return TAttributeDataTypeSet::FromBits(0x39FF);
    case nctHistoryChart:
      return TAttributeDataTypeSet::FromBits(0x38);
    case nctDistributionChart:
      return TAttributeDataTypeSet::FromBits(0x1C6);
    default:
      return {};
  }
}

void CheckNativeChartItem(IModelReader& application, TDashboardItem& item, TRenderDashboardItem* render,
                          const TJSONObject& itemRef, const std::string& itemPath,
                          const TApplicationIssueCallback& report) {
  ThrowIfScanCanceled();
  auto* chart = dynamic_cast<TDashboardItemNativeChart*>(&item);
  if (chart == nullptr) return;
  auto* renderer = dynamic_cast<TRenderNativeChartDashboardItem*>(render);
  LU_ASSERT_MSG(renderer != nullptr, "invalid cast: wrong type or null");
  // A chart whose values cannot be computed reports why at the chart: left to end the scan, a fault of
  // the designer's chart settings would be reported as a software fault and hide every other finding
  // (a wrong result). The check is no render: what it reads is no dependency of the chart's next render.
  std::vector<std::string> messages;
  try {
    TTableItemNativeChartValues* values = renderer->GetChartValues(NoDependencyTracking);
    // The messages come from a std::set, so each text is reported once and in sorted order.
    const std::set<std::string>& collected = values->TypedInitializedOutput()->Messages;
    messages.assign(collected.begin(), collected.end());
  } catch (const InitializeError& error) {
    messages.assign(error.Messages().begin(), error.Messages().end());
  }
  for (const std::string& message : messages) ReportIssue(report, itemRef, itemPath, message, pmGenericError);
  const TNativeChartSettingsBase& settings = chart->Settings.ChartSettings();
  // The type check runs even if the values could not be computed, because it needs only the
  // settings. A wrong x-axis type may thus be reported next to the error it caused.
  CheckAttributeTypeAllowed(application, item, settings.XAxisAttribute, AllowedXAxisDataTypes(settings.ChartType()),
                            itemRef, itemPath, report);
}

void CheckAttributeTypeAllowed(IModelReader& application, TDashboardItem& item, const TTableItemRef& attribute,
                               TAttributeDataTypeSet allowed, const TJSONObject& itemRef, const std::string& itemPath,
                               const TApplicationIssueCallback& report) {
  TTableItem* found = application.MultiDataSet().GetAttributeByUID(attribute.UID);
  // A reference that finds nothing is not reported here. The same goes for an attribute of another
  // table, unless it is the broken-reference item, whose types are still checked.
  if (found == nullptr) return;
  if (found->Table() != item.GetTable() && found->UID() != TUID::BrokenReference()) return;
  const TAttributeDataTypeSet types = AttributeDataTypes(application, *found);
  // The loop goes through all data types by number, so there is one issue per type that is not
  // allowed. A selector offering a date and a string, where only the date is allowed, gives one
  // issue that names the string type.
  for (int32_t t = 0; t < TAttributeDataType::Count; ++t) {
    const TAttributeDataType type = TAttributeDataType::FromInt(t);
    if (!types.Contains(type) || allowed.Contains(type)) continue;
    ReportIssue(
        report, itemRef, itemPath,
        "attribute '" + found->ListName() + "' is of a type that is not allowed: " + DataTypeDisplayName(type) + ".",
        pmGenericError);
  }
}

// A session without a core counts as having no token, which switches the integration checks off.
bool HasVentrixAppToken(IModelSession& application) {
  const TCore* core = application.Core();
  return core != nullptr && core->ServerSettings.HasVentrixAppToken();
}

void CheckVentrixAttribute(const TTableItemRef& attribute, const std::string& label, IModelReader& application,
                           const TJSONObject& itemRef, const std::string& itemPath,
                           const TApplicationIssueCallback& report) {
  // An unset attribute ends the check here, as there are no values to look at; it is an error,
  // whereas an attribute without values below is only a warning.
  if (attribute.UID.empty()) {
    ReportIssue(report, itemRef, itemPath,
                "For the Ventrix integration, the '" + label +
                    "' attribute is mandatory. Please fill it in the advanced settings.",
                pmDashboardItemSettingsError);
    return;
  }
  TTableItem* found = application.MultiDataSet().GetAttributeByUID(attribute.UID);
  // An attribute that is set but cannot be found gives no issue here; the null test also guards
  // the count.
  if (found != nullptr && found->UniqueValueCount() == 0)
    ReportIssue(report, itemRef, itemPath,
                "For the Ventrix integration, the '" + label + "' attribute should have actual values.",
                pmGenericWarning);
}

}  // namespace DudizezAzevoz
