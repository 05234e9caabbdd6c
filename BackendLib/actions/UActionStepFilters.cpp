/*
 * Implements three steps that change filters while an action runs. One fills the control its
 * reference names; the other two compute a marked attribute UID with expression 0 and have the
 * model editor create or remove the end user's filter on that attribute. Values travel through
 * FValues: Evaluate refills it and SetControlValues reads it, so the expression with the filter
 * values must be the last one evaluated. FExecuted is set before any work, so a step that returns
 * early for want of a target still counts as executed.
 */
#include "actions/UActionStepFilters.h"

#include "actions/UTableItemAction.h"
#include "controls/UControlSelector.h"
#include "controls/UFilterListBox.h"
#include "controls/UFilterPeriod.h"
#include "controls/UFilterRange.h"
#include "controls/UTableItemControl.h"
#include "controls/UUserFilterSettings.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UNavInfo.h"
#include "lu/assert_not_null.h"
#include "model/UModelEditor.h"
#include "model/UModelReader.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"

#include <string>

namespace DudizezAzevoz {

namespace {

// The end user's filter on the attribute: created by the application where needed (mode 0) or
// removed (mode 1).
TTableItemControl* UserFilterOn(IModelEditor& application, const TTableItem& attribute, int32_t mode,
                                TDashboard* dashboard) {
  const TUserFilterSettings settings({{attribute.UID(), ""}}, ufNormal);
  return application.AddUserFilterControl(settings, mode, dashboard, NoDependencyTracking);
}

// The attribute whose marked UID expression 0 gives; none when the data set has none.
TTableItem* NamedAttribute(TActionStepAttributeExpression& step, const TActionAndScope& scope,
                           TActionExecutionContext& context) {
  // Empty or malformed text throws here, as does a reference with another letter; a well-formed
  // UID that matches no attribute gives null instead, and the callers then return quietly.
  const TUID uid = ParseMarkedUID(step.Evaluate(0, scope, &context), 'A');
  IModelReader* application = step.ModelReader();
  return application ? application->MultiDataSet().GetAttributeByUIDNoCreate(uid) : nullptr;
}

}  // namespace

TActionStepSetFilter::TActionStepSetFilter()
    : TActionStepAttributeExpression(asrControl, StepExpression(eslBoth, ertAny, ""), EmptyStepExpression()) {}

TTableItemControl* TActionStepSetFilter::Control() const {
  // A step that belongs to no action yet names no control of an application.
  if (FOwner == nullptr) return nullptr;
  IModelReader* application = ModelReader();
  TTableItem* item = application ? application->MultiDataSet().GetAttributeByUIDNoCreate(FControlRef.UID) : nullptr;
  TTableItem* resolved = item != nullptr ? item->ResolveForTable(TBaseOptions(), item->Table()) : nullptr;
  return resolved != nullptr ? resolved->AsControl() : nullptr;
}

// The answer follows the class of the control that the reference names at the time of the call, so
// the same expression can be accepted or refused once the reference changes.
TKivResultTypes TActionStepSetFilter::ExpressionResultType(size_t) const {
  const TTableItemControl* control = Control();
  if (control == nullptr) return mrtAnyScalar;
  if (dynamic_cast<const TFilterListBoxBase*>(control) != nullptr || dynamic_cast<const TFilterPeriod*>(control))
    return mrtAnySet;
  if (dynamic_cast<const TControlSelector*>(control) != nullptr || dynamic_cast<const TFilterRange*>(control))
    return mrtAnySetOrScalar;
  return mrtAnyScalar;
}

void TActionStepSetFilter::Execute(const TActionAndScope& scope, TActionExecutionContext& context) {
  FExecuted = true;
  IModelReader* application = ModelReader();
  // This lookup is separate because Control() gives null both for a missing item and for an item
  // that is no control; only the first is an error.
  if (!application || application->MultiDataSet().GetAttributeByUIDNoCreate(FControlRef.UID) == nullptr)
    throw ActionExecuteError("Control not found", FOwner->UID(), FUID);
  TTableItemControl* control = Control();
  if (control == nullptr) return;
  Evaluate(0, scope, &context, true);
  SetControlValues(*control, &context);
}

TActionStepAddFilter::TActionStepAddFilter()
    : TActionStepAttributeExpression(
          asrNone, StepExpression(eslScalar, ertString, "//This should return the UID of an attribute."),
          StepExpression(eslBoth, ertAny, "")) {}

void TActionStepAddFilter::Execute(const TActionAndScope& scope, TActionExecutionContext& context) {
  FExecuted = true;
  const TTableItem* attribute = NamedAttribute(*this, scope, context);
  if (attribute == nullptr) return;
  // Dereferencing ModelReader() needs no check here: NamedAttribute has found an attribute, which
  // it can do only with a reader.
  TDashboard* dashboard =
      scope.Element != nullptr ? scope.Element->GetDashboard() : NavInfoOf(*ModelReader()).FDashboards.ActiveDashboard;
  TTableItemControl* control = UserFilterOn(*lu::assert_not_null(ModelEditor()), *attribute, 0, dashboard);
  if (control == nullptr) {
    ReportWarning("No user attribute found for attribute: " + attribute->LogName(), &context);
    return;
  }
  // Replaces the UID that expression 0 left in FValues; without this call the control would be
  // given that UID as its value.
  Evaluate(1, scope, &context, true);
  SetControlValues(*control, &context);
}

TActionStepRemoveFilter::TActionStepRemoveFilter()
    : TActionStepAttributeExpression(asrNone, StepExpression(eslScalar, ertString, ""), EmptyStepExpression()) {}

void TActionStepRemoveFilter::Execute(const TActionAndScope& scope, TActionExecutionContext& context) {
  FExecuted = true;
  const TTableItem* attribute = NamedAttribute(*this, scope, context);
  if (attribute == nullptr) return;
  // Mode 1 removes. Without a clicked item the dashboard passed is null, not the active one as
  // when adding.
  UserFilterOn(*lu::assert_not_null(ModelEditor()), *attribute, 1,
               scope.Element != nullptr ? scope.Element->GetDashboard() : nullptr);
}

}  // namespace DudizezAzevoz
