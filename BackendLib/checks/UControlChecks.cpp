/*
 * Checks table controls, linked filters and navigation groups, and hands each finding to the
 * caller's callback at once as a TApplicationIssue. No list of findings is kept, so whatever was
 * reported before a cancel or another exception has already reached the caller. The per-control
 * checks take the item's reference and path ready-made, while the two scans at the end walk the
 * model and build their own. ScanFilters changes the model as it goes: it resets the controls
 * together first, and each linked-filter check then resets one control again.
 */
#include "checks/UControlChecks.h"

#include "SysUtils.h"
#include "checks/UApplicationIssueScanStages.h"
#include "checks/UExpressionChecks.h"
#include "controls/UControlButton.h"
#include "controls/UControlSelector.h"
#include "controls/UFilterPeriod.h"
#include "controls/UFilterProcess.h"
#include "controls/UFilterShowMultiple.h"
#include "controls/UTableItemControl.h"
#include "dashboards/UNavInfo.h"
#include "model/UDashboardItemOrSettings.h"
#include "model/UDependencyCallback.h"
#include "model/UModelEditor.h"
#include "model/UModelReader.h"
#include "service/UProgressIndicator.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <vector>

namespace DudizezAzevoz {

void ReportIssue(const TApplicationIssueCallback& report, const TJSONObject& ref, const std::string& path,
                 const std::string& message, TApplicationIssueType type) {
  TApplicationIssue issue;
  issue.ItemRef = ref;
  issue.ItemPath = path;
  issue.Message = message;
  issue.Type = type;
  report(issue);
}

// Cancelling works by exception: nothing here catches it, so a cancel leaves nested loops at once.
// A new long loop needs its own call, or a cancel has to wait until that loop ends.
void ThrowIfScanCanceled() {
  if (IsCancelRequested()) throw QueryCanceledException();
}

TJSONObject ControlIssueRef(const TTableItemControl& control) {
  TJSONObject ref;
  ref.Add("itemid", control.UID().ToString());
  ref.Add("itemtype", "attribute");
  return ref;
}

// A control without a table keeps the dot: list name "Region" gives "Sales.Region" in a table
// Sales and ".Region" without a table.
std::string ControlIssuePath(const TTableItemControl& control) {
  const TTable* table = control.Table();
  return (table != nullptr ? table->Name() : std::string()) + "." + control.ListName();
}

void CheckControlPlacement(TTableItemControl& control, const TJSONObject& itemRef, const std::string& itemPath,
                           const TApplicationIssueCallback& report) {
  if (dynamic_cast<TFilterProcess*>(&control) != nullptr)
    ReportIssue(report, itemRef, itemPath, "Adding a process-filter control to a table is unsupported.",
                pmGenericError);
  if (dynamic_cast<TControlButton*>(&control) != nullptr && control.FExecuteAction.UID.empty())
    ReportIssue(report, itemRef, itemPath, "No action set for button.", pmGenericWarning);
}

void CheckControlSettings(IModelReader& application, TTableItemControl& control, const TJSONObject& itemRef,
                          const std::string& itemPath, const TApplicationIssueCallback& report,
                          TUsedExpressionManager& manager) {
  TTable* table = control.Table();
  // The control is checked as part of its table, outside a dashboard item, hence the empty
  // context.
  const TDashboardItemOrSettings none;
  // The default value is expected to have the type of the attribute the control filters, for
  // instance adtDate for a filter on a date attribute. Without such an attribute the expected type
  // is adtUnknown, as it is for the other five expressions.
  TTableItem* filterAttribute = control.FindFilterAttribute();
  const TAttributeDataType defaultType =
      filterAttribute != nullptr ? filterAttribute->DataType() : TAttributeDataType(adtUnknown);
  // The rows hold references to the control's own expressions and live only for this call. The
  // filter expression is checked with record 0 and the others with -1, so a new row needs the
  // record chosen with care.
  const struct {
    const TExpressionString& expression;
    const char* prefix;
    int32_t record;
    TAttributeDataType expected;
  } expressions[] = {
      {control.FDefaultValue, "Default value expression. ", -1, defaultType},
      {control.FValuesExpression, "Values expression. ", -1, adtUnknown},
      {control.FFilterExpression, "Filter expression. ", 0, adtUnknown},
      {control.FEnabledExpression, "Enabled expression. ", -1, adtUnknown},
      {control.FVisibleExpression, "Visibility expression. ", -1, adtUnknown},
      {control.FVisibilityExpression, "Visibility override expression. ", -1, adtUnknown},
  };
  for (const auto& row : expressions)
    CheckExpressionOnTable(application, row.expression, table, none, row.record, row.prefix, itemPath, itemRef, report,
                           &manager, false, row.expected);
  // A control without an input attribute passes this test, whereas the period test below reports a
  // missing attribute.
  if (TTableItem* input = control.GetFilterAttribute(NoDependencyTracking);
      input != nullptr && !control.AcceptsDataType(input->DataType()))
    ReportIssue(report, itemRef, itemPath, "Filter does not support the type of its input attribute.", pmFilterError);
  // The null test comes first, so the type is read only when there is an attribute.
  if (dynamic_cast<TFilterPeriod*>(&control) != nullptr &&
      (filterAttribute == nullptr ||
       (filterAttribute->DataType() != adtDateTime && filterAttribute->DataType() != adtDate)))
    ReportIssue(report, itemRef, itemPath, "Period filter on a non date or date time attribute.", pmFilterError);
  if (dynamic_cast<TControlSelector*>(&control) != nullptr && !control.FFilterExpression.IsEmpty())
    ReportIssue(report, itemRef, itemPath, "Selectors which use a filter expression are deprecated.", pmDeprecated);
  if (const auto* multiple = dynamic_cast<TFilterShowMultiple*>(&control);
      multiple != nullptr && multiple->FViewColorAttribute && !control.FFilterExpression.IsEmpty())
    ReportIssue(report, itemRef, itemPath, "Cannot both use chart's color and a filter expression.", pmFilterError);
}

void CheckLinkedFilterDefault(const TApplicationIssueCallback& report, TTableItemControl& control,
                              const TJSONObject& itemRef, const std::string& itemPath) {
  // The texts must be read before the reset, as nothing else keeps the earlier selection.
  const std::vector<std::string> before = control.GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking);
  control.ResetSelection();
  control.DeInitialize("Set SelectedValuesInitialized to false to trigger more warnings");
  const std::vector<std::string> after = control.GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking);
  // Vectors compare by length and position, so {"A", "B"} against {"B", "A"} counts as a
  // difference too.
  if (before != after)
    ReportIssue(report, itemRef, itemPath, "In the current dataset this linked filter has a different default value.",
                pmControlMismatchedDefaultValues);
}

void ScanFilters(IModelReader& reader, IModelEditor& editor, const TApplicationIssueCallback& report) {
  // This has to come first: it makes the selections compared below defaults instead of what a user
  // had chosen.
  editor.ResetControlsToDefaults(true);
  const std::vector<TTable*> tables = reader.MultiDataSet().GetTables();
  for (TTable* table : tables) {
    std::vector<TTableItem*> items;
    // The walk runs over a copy of the attribute list, so resetting controls cannot shift the
    // indexes under it. The pointers are not owned and must stay valid throughout.
    for (int32_t i = 0; i < table->AttributeCount(); ++i) items.push_back(table->AttributeAt(i));
    for (TTableItem* item : items) {
      ThrowIfScanCanceled();
      if (item->TempAttributeFor != taNone || item->FAvailability == aaHidden) continue;
      TTableItemControl* control = item->AsControl();
      if (control == nullptr) continue;
      // A changed selection stays, so controls later in the walk are compared in the state that
      // earlier ones left behind.
      CheckLinkedFilterDefault(report, *control, ControlIssueRef(*control), ControlIssuePath(*control));
    }
  }
}

void ScanNavInfoGroups(IModelReader& application, const TApplicationIssueCallback& report,
                       TUsedExpressionManager& manager) {
  TTable* globals = application.MultiDataSet().GetGlobalTable();
  for (const auto& group : NavInfoOf(application).FGroups) {
    ThrowIfScanCanceled();
    // The groups share one path text, so the UID under "navgroup" is what tells their issues
    // apart.
    TJSONObject ref;
    ref.Add("navgroup", group->UID().ToString());
    ref.Add("xmltag", "VisibilityExpression");
    CheckExpressionOnTable(application, group->VisibilityExpression, globals, TDashboardItemOrSettings(), -1,
                           "navgroup visibility expression. ", "navGroup.visibility expression", ref, report, &manager,
                           false, adtUnknown);
  }
}

}  // namespace DudizezAzevoz
