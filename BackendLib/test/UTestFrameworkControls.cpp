// The fixture's controls of every kind, views prepared for rendering or given a quick-start look, the
// filter panel's label keys, and steps of a test run on another application.
#include "UAssert.h"
#include "application/document/UApplication.h"
#include "controls/UFilterComboBox.h"
#include "controls/UFilterDatePicker.h"
#include "controls/UFilterListBox.h"
#include "controls/UFilterPeriod.h"
#include "controls/UFilterProcess.h"
#include "controls/UFilterRange.h"
#include "controls/UFilterSearchBox.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "json/UParseJson.h"
#include "lu/assert_cast.h"
#include "lu/assert_not_null.h"
#include "model/UDependencyCallback.h"
#include "rendering/UHTMLwrite.h"
#include "rendering/URenderViewWeb.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTestFramework.h"
#include "views/UView.h"
#include "views/UViewLayout.h"
#include "views/UViewLevel.h"

#include <rapidjson/document.h>

#include <algorithm>

namespace DudizezAzevoz {

namespace {

// The control is built for the table but is not in it yet; CreateControl configures it and then
// adds it. A name outside this list runs into the assertion.
std::unique_ptr<TTableItemControl> NewControlOfType(const std::string& typeName, TTable* table) {
  if (typeName == "LUComboBox") return std::make_unique<TFilterComboBox>(table);
  if (typeName == "LUDatePicker") return std::make_unique<TFilterDatePicker>(table);
  if (typeName == "LUSearchBox") return std::make_unique<TFilterSearchBox>(table);
  if (typeName == "LUListBox") return std::make_unique<TFilterListBox>(table);
  if (typeName == "LUCheckedListBox") return std::make_unique<TFilterCheckedListBox>(table);
  if (typeName == "LUControlPeriod") return std::make_unique<TFilterPeriod>(table);
  if (typeName == "LURangeSelector") return std::make_unique<TFilterRange>(table);
  if (typeName == "LUProcessFilter") return std::make_unique<TFilterProcess>(table);
  LU_ASSERT_MSG(false, "Filter");
  return nullptr;
}

// Refers to an item by UID alone; the name in the reference stays as constructed.
TTableItemRef RefOf(const TTableItem& item) {
  TTableItemRef reference;
  reference.UID = item.UID();
  return reference;
}

}  // namespace

// The first attribute decides the table and the default name and is the one that the control
// filters. The others matter only to a process filter.
TTableItemControl* TTester::CreateControl(const std::vector<TTableItem*>& attributes, const std::string& name,
                                          const std::string& typeName) {
  // Every attribute is checked up front, so the code below can dereference them and no half-built
  // control comes of a null entry.
  for (const TTableItem* attribute : attributes)
    if (!attribute) throw std::runtime_error("Object is nullptr");
  // Needed before front(), which is undefined on an empty vector.
  LU_ASSERT_MSG(!attributes.empty(), "OfAttribute.size() > 0");
  TTableItem* first = attributes.front();
  TTable* table = first->Table();
  std::unique_ptr<TTableItemControl> control = NewControlOfType(typeName, table);
  const std::string shortName(first->ShortName());
  // With an empty name and an attribute called City the control is named Filter_City and shown as
  // "Filter City". A given name serves for both.
  control->SetName(name.empty() ? "Filter_" + shortName : name);
  control->SetDisplayName(name.empty() ? "Filter " + shortName : name);
  control->SetUID(TUID::CreateUnique());
  control->SetAttribute(RefOf(*first));
  // The clear button is switched on only where it is off, and DeInitialize goes with that change
  // so that the combo box does not keep state from before it.
  if (auto* combo = dynamic_cast<TFilterComboBox*>(control.get()); combo && !combo->FShowClear) {
    combo->FShowClear = true;
    combo->DeInitialize("SetShowClear");
  }
  // The static cast relies on both tested types deriving from TFilterShowMultiple. A further type
  // may join the condition only if it does too.
  if (dynamic_cast<TFilterComboBox*>(control.get()) || dynamic_cast<TFilterListBoxBase*>(control.get()))
    static_cast<TFilterShowMultiple*>(control.get())->FShowSelectedonTop = false;
  if (auto* process = dynamic_cast<TFilterProcess*>(control.get())) {
    // The order of the three is fixed: the first is the attribute filtered, the second becomes the
    // activity and the third the timestamp.
    LU_ASSERT_MSG(attributes.size() == 3, "OfAttribute.size() == 3");
    process->FGraphSettings.EventLogSettings.Activity = RefOf(*attributes[1]);
    process->FGraphSettings.EventLogSettings.Timestamp = RefOf(*attributes[2]);
  }
  // All settings are made before this, because the move empties the pointer. The result is taken
  // from what the table returns.
  TTableItem* added = table->AddAttributeWithNode(std::move(control), true, true, TUID::TreeRootId(), 0);
  auto* result = dynamic_cast<TTableItemControl*>(added);
  LU_ASSERT_MSG(result != nullptr, "Filter");
  return result;
}

// Starts from a new dashboard with one view, then shares all further steps with
// PrepareViewRenderer.
std::unique_ptr<TRenderViewWeb> TTester::CreateViewRenderer(const std::string& dashboard, TTable* table,
                                                            const std::vector<TTableItem*>& controls,
                                                            const std::string& sortExpression) {
  const auto [item, view] = CreateDashboardWithView(nullptr, dashboard, "", TUID());
  return PrepareViewRenderer(item, view, table, controls, sortExpression);
}

// Brings an existing view into a known state in steps: active filters, number of levels, table,
// sort. The renderer is made last, when the settings are complete.
std::unique_ptr<TRenderViewWeb> TTester::PrepareViewRenderer(TDashboardItemView* item, TView* view, TTable* table,
                                                             const std::vector<TTableItem*>& controls,
                                                             const std::string& sortExpression) {
  // Level 1 takes the sort, so the view needs it.
  Check(view->LevelCount() >= 2, "PrepareViewRenderer: the view has one level");
  // A reference into the view's settings, not a copy, so that an entry the drag puts there is seen
  // by the search below.
  std::vector<TControlRef>& active = view->Settings.ActiveFiltersList;
  active.clear();
  for (TTableItem* control : controls) {
    DragBefore(control, &ActiveDashboard(), ActiveDashboard().UID());
    // The drag may already have made the control active. Adding it only when its UID is absent
    // keeps each control in the list once.
    if (std::none_of(active.begin(), active.end(),
                     [&](const TControlRef& entry) { return entry.UID == control->UID(); })) {
      TControlRef entry;
      entry.UID = control->UID();
      active.push_back(entry);
    }
  }
  while (view->LevelCount() > 2) view->RemoveLevel(view->GetLevel(1));
  // The view is bound to its table by UID, with the name cleared so that no old name stays beside
  // it.
  view->Settings.TableName.UID = table->UID();
  view->Settings.TableName.Name.clear();
  // The loop above removes at index 1 until two levels are left. Of the levels 0 to 4 it takes the
  // middle three, and the former level 4 is now level 1.
  TViewLevel* level = view->GetLevel(1);
  // Sorting is switched off first, so a sort left over from the view does not survive when no
  // expression is given.
  level->SortMethod = soDoNotSort;
  if (!sortExpression.empty()) {
    level->SortMethod = soExpression;
    level->SortExpression.Text() = ToInternal(nullptr, sortExpression, {table});
  }
  return std::make_unique<TRenderViewWeb>(*item, FApplication);
}

// The dashboard's name is not used, since the view is already at hand; the parameter only keeps
// the signature like those of its callers.
std::unique_ptr<TRenderViewWeb> TTester::SetupFilterView(const std::string&, TTable* table,
                                                         const std::vector<TTableItem*>& controls,
                                                         TDashboardItemView* item, TView* view,
                                                         const std::string& sortExpression) {
  return PrepareViewRenderer(item, view, table, controls, sortExpression);
}

std::unique_ptr<TRenderViewWeb> TTester::AddControlsToView(const std::string& dashboard, TTable* table,
                                                           const std::vector<TTableItem*>& controls,
                                                           TDashboardItemView* item, TView* view,
                                                           const std::string& sortExpression) {
  return SetupFilterView(dashboard, table, controls, item, view, sortExpression);
}

// Ends in the same preparation as CreateViewRenderer, but by way of AddControlsToView and
// SetupFilterView.
std::unique_ptr<TRenderViewWeb> TTester::CreateDashboardWithControls(const std::string& dashboard, TTable* table,
                                                                     const std::vector<TTableItem*>& controls,
                                                                     const std::string& sortExpression) {
  const auto [item, view] = CreateDashboardWithView(nullptr, dashboard, "", TUID());
  return AddControlsToView(dashboard, table, controls, item, view, sortExpression);
}

// Gives the view the look of a quick-start template and then lays the wanted attributes out on it.
// Each view on a dashboard with the template's internal name is applied in turn, so with several
// the last one decides the look.
void TTester::SetViewLevels(TView* view, const std::vector<TLevelSpec>& levels, const std::string& templateName) {
  while (view->LevelCount() > 2) view->RemoveLevel(view->GetLevel(1));
  TApplication& quickstart = FApplication->QuickstartApplication();
  bool found = false;
  for (TView* source : quickstart.NavInfo().FDashboards.GetAllViewItems()) {
    TDashboardItem* owner = lu::assert_not_null(source->FDashboardItem);
    TDashboard* dashboard = owner->GetDashboard();
    if (!dashboard) throw std::runtime_error("Object is nullptr");
    if (dashboard->InternalName != templateName) continue;
    found = true;
    // The layout is read before Assign overwrites the view, and its groups are then replaced by
    // the wanted ones. Two level specs with one and two attributes give two groups with one and
    // two elements.
    TViewLayout layout = GetViewLayout(*view, false);
    layout.Groups.clear();
    for (const TLevelSpec& wanted : levels) {
      TViewLayoutGroup group;
      group.Name = wanted.Name;
      for (const TTableItem* attribute : wanted.Attributes) {
        TViewlayoutElem element;
        element.AttributeName = RefOf(*lu::assert_not_null(attribute));
        // Each element gets an id of its own, so an attribute that is used on two levels gives two
        // distinct elements.
        element.ViewlevelID = TUID::CreateUnique();
        group.Elems.push_back(std::move(element));
      }
      layout.Groups.push_back(std::move(group));
    }
    // These are copies on purpose: references would point into the settings that Assign is about
    // to overwrite.
    const TTableRef table = view->Settings.TableName;
    const std::vector<TControlRef> filters = view->Settings.ActiveFiltersList;
    view->Assign(*source, lamCopy);
    // The view keeps its own table and active filters over the copy. The quick-start document's data
    // set is emptied when it is opened, so the template's table is in no application and looking it up
    // would fail every call; and the union propagation rows of the filter tests need the view's
    // controls to go on filtering it after its levels are laid out.
    view->Settings.TableName = table;
    view->Settings.ActiveFiltersList = filters;
    lu::assert_not_null(FApplication->MultiDataSet().Tables.Find(view->Settings.TableName.UID));
    // Runs only after the table and filters are back, so that the layout is applied to the view's
    // own table and not to the template's.
    ApplyViewLayout(*view, layout, true);
    view->LastAppliedQS = source->QSViewType;
    // The colours are asked of the view after the template is copied and laid out, so they fit its
    // final state.
    FApplication->EnsureColors(FApplication->GetPredefinedColorsForView(*view));
  }
  // Fails when no quick-start view belongs to a dashboard of this name, for instance after a
  // misspelt template name.
  Check(found, "");
  // Comes last so that it also reaches the levels that the layout has just made. No level bins its
  // values, whatever the template says.
  for (TViewLevel* level : view->GetLevels()) level->MustBin = false;
}

// Runs the writer as for a page: render, work out which filters are available, then write the
// panel. The rendered JSON is not read; only the panel is parsed.
std::set<std::string> TTester::GetFilterPanelLabelKeys() {
  TJSONObject rendered;
  FHTMLwrite->RenderDashboard(rendered, {}, *FNoDependencies);
  FHTMLwrite->CalculateFiltersAvailability(*FNoDependencies);
  TJSONObject panel;
  FHTMLwrite->WriteFilterInfo(panel, *FNoDependencies);
  rapidjson::Document document;
  ParseJson(document, panel.GetJSON(), JsonExpectObject, false);
  std::set<std::string> keys;
  for (const char* pane : {"user", "top", "right"}) {
    const auto member = document.FindMember(pane);
    // A pane that is missing or is no array just adds no keys. Inside a pane the rule is strict:
    // an element without a label object and a text key throws.
    if (member == document.MemberEnd() || !member->value.IsArray()) continue;
    for (const auto& element : member->value.GetArray()) {
      const auto label = element.FindMember("label");
      if (label == element.MemberEnd() || !label->value.IsObject()) throw std::runtime_error("Object is nullptr");
      const auto key = label->value.FindMember("key");
      if (key == label->value.MemberEnd() || !key->value.IsString()) throw std::runtime_error("Object is nullptr");
      // The set keeps a key once even if it occurs in several panes, and returns the keys sorted,
      // so tests do not depend on panel order.
      keys.insert(key->value.GetString());
    }
  }
  return keys;
}

void TTester::RunWithApplication(TApplication* application, const std::function<void(TApplication*)>& function) {
  TApplication* saved = FApplication;
  // The owned application is moved aside so that a function which creates a new one replaces an
  // empty pointer and does not destroy the fixture's own.
  std::unique_ptr<TApplication> parked = std::move(FOwnedApplication);
  // The writer is swapped with the application: a writer of an application that the function makes
  // (NewApplication) would otherwise outlive it and read freed memory, and the designer tasks inside
  // the call render the given application, not the parked one.
  std::unique_ptr<THTMLwrite> parkedWriter = std::move(FHTMLwrite);
  // The given application is only borrowed: the plain pointer changes, while ownership stays with
  // the caller.
  FApplication = application;
  FHTMLwrite = std::make_unique<THTMLwrite>(nullptr, application);
  function(application);
  // The order of restoring matters. This assignment destroys the temporary writer while its
  // application still exists; the last line then destroys any application that the function left
  // in the owning pointer.
  FHTMLwrite = std::move(parkedWriter);
  FApplication = saved;
  FOwnedApplication = std::move(parked);
}

// --- Further tasks ---

void TTester::DragOverlays(TView* view, const std::vector<TOverlay*>& overlays, const TUID& target,
                           const std::string& task) {
  TJSONArray sources;
  for (const TOverlay* overlay : overlays) {
    TJSONObject object;
    object.Add("itemid", overlay->UID());
    object.Add("type", "overlay");
    sources.AddObject(object);
  }
  TRequestParameters params = {{"task", task}, {"sourceObjs", sources.GetJSON()}};
  // The target's kind is found by asking the view, overlays before levels. If it is neither, the
  // request goes out without a target object.
  const char* type = view->FindOverlay(target) ? "overlay" : view->FindLevel(target) ? "level" : nullptr;
  if (type) {
    TJSONObject object;
    object.Add("itemid", target);
    object.Add("type", type);
    params["targetObj"] = object.GetJSON();
  }
  // Observed before it is handled, as the colour tasks are, so the request is noted even if
  // handling it throws.
  Observe("TView::HandleListRequest", params);
  view->HandleListRequest(params, *FApplication, *FApplication, FUpdates);
}

}  // namespace DudizezAzevoz
