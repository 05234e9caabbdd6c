#include "actions/UActionStepViews.h"

#include "SysUtils.h"
#include "UTextHelpers.h"
#include "actions/UTableItemAction.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UNavInfo.h"
#include "model/UModelContext.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivTokens.h"
#include "ukiv/values/UKivVar.h"
#include "views/UOverlay.h"
#include "views/UTreeLevel.h"
#include "views/UTreeSortHeaders.h"
#include "views/UView.h"
#include "views/UViewSettings.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

TKivAvailableScopesSet StepScopes() { return TKivAvailableScopesSet::FromBits(127); }

TExpressionString StepExpression(TExprReturnType type, std::string text) {
  return TExpressionString(TExpressionStringSettings(eslScalar, type, StepScopes(), genNoHTML), std::move(text));
}

// What a new web-site step opens until the designer gives its address.
constexpr const char* PlaceholderAddress = "'https://www.example.com'";

}  // namespace

TActionStepSetLevelSort::TActionStepSetLevelSort()
    : TActionStepAttributeExpression(asrNone, StepExpression(ertAny, ""), StepExpression(ertBoolean, "true")) {}

void TActionStepSetLevelSort::ApplyHeader(TViewSettings& settings, const std::string& header,
                                          const std::string& ascendingText) {
  if (header == settings.SortOverlayName) {
    settings.SortOverlayDirIsAsc = !settings.SortOverlayDirIsAsc;
    return;
  }
  settings.SortOverlayName = header;
  settings.SortOverlayDirIsAsc = SameText(ascendingText, "true");
}

namespace {

// A text as the step's boolean setting: "0", "1", "false" or "true" in any letter case; nothing else
// parses.
bool ParseBoolText(const std::string& text, bool& value) {
  const std::string trimmed = Trim(text);
  if (trimmed == "0" || SameText(trimmed, "false")) {
    value = false;
    return true;
  }
  if (trimmed == "1" || SameText(trimmed, "true")) {
    value = true;
    return true;
  }
  return false;
}

std::unique_ptr<TKivVar> StringVar(const std::string& text) {
  TKivVarPtr var = CreateVar(varString);
  var->SetString(text, nullptr);
  return var;
}

// The settings of the chart the click came from: the clicked overlay's tree, else the clicked node's
// tree, else the active view's own.
TViewSettings& ReferenceSettings(const TActionAndScope& scope, const TActionExecutionContext& context, TView& active) {
  if (context.Overlay != nullptr)
    if (auto* level = dynamic_cast<TTreeLevel*>(context.Overlay->FLevel); level != nullptr && level->ViewSettings)
      return *level->ViewSettings;
  if (scope.Level != nullptr && scope.Level->ViewSettings != nullptr) return *scope.Level->ViewSettings;
  return active.Settings;
}

}  // namespace

std::string TActionStepSetLevelSort::EvaluateText(size_t index, const TActionAndScope& scope,
                                                  const TActionExecutionContext& context) const {
  TTable* table = FOwner != nullptr ? FOwner->Table() : nullptr;
  IModelContext* application = table != nullptr ? table->ModelContext() : nullptr;
  TMultiDataSet* dataSet = application != nullptr ? &application->MultiDataSet() : nullptr;
  const std::vector<TTable*> tables{table};
  const TDashboardItemOrSettings item = TDashboardItemOrSettings::ForItem(scope.Element);
  TKiv kiv(Expression(index), item, &StandardFormatSettings, dataSet, &tables, nullptr, TExprOptions(),
           DefaultLoadSave());
  if (context.Overlay != nullptr) {
    kiv.CallerVariables.emplace_back("TKivFunc_OverlayName", StringVar(context.Overlay->Name));
    kiv.CallerVariables.emplace_back("TKivFunc_OverlayUID", StringVar(OverlayReferenceText(*context.Overlay)));
  }
  const TUID owner = FOwner != nullptr ? FOwner->UID() : TUID();
  if (!kiv.Errors.empty())
    throw ActionExecuteError("Errors in expression: '" + JoinTexts(kiv.Errors, "\r\n") + "'", owner, FUID);
  if (scope.Level != nullptr && scope.NodeIndex >= 0)
    kiv.EvaluateAtNode(scope.Level->Node(scope.NodeIndex), false, &NoDependencyTracking);
  else
    kiv.EvaluateForRecord(scope.RecordIndex, false, &NoDependencyTracking);
  if (!kiv.Errors.empty())
    throw ActionExecuteError("Errors in expression: '" + JoinTexts(kiv.Errors, "\r\n") + "'", owner, FUID);
  if (kiv.FResultContent != rcScalar)
    throw ActionExecuteError("Expression result type not set correctly (set vs scalar)", owner, FUID);
  return kiv.FEvalOut ? kiv.FEvalOut->ToStringChecked(&kiv) : std::string();
}

void TActionStepSetLevelSort::Execute(const TActionAndScope& scope, TActionExecutionContext& context) {
  FExecuted = true;
  const std::string header = EvaluateText(0, scope, context);
  TTable* table = FOwner != nullptr ? FOwner->Table() : nullptr;
  IModelContext* application = table != nullptr ? table->ModelContext() : nullptr;
  TView* active = application != nullptr ? application->NavInfo().GetActiveView() : nullptr;
  if (active == nullptr) return;
  const TViewSettings& reference = ReferenceSettings(scope, context, *active);
  if (reference.SortOverlayName == header) {
    // A second click on the header the chart is sorted by reverses the direction.
    const bool ascending = !reference.SortOverlayDirIsAsc;
    active->Settings.SortOverlayName = header;
    active->Settings.SortOverlayDirIsAsc = ascending;
    return;
  }
  bool ascending = true;
  if (!Expression(1).IsEmpty()) {
    bool parsed = true;
    if (ParseBoolText(EvaluateText(1, scope, context), parsed)) ascending = parsed;
  }
  active->Settings.SortOverlayName = header;
  active->Settings.SortOverlayDirIsAsc = ascending;
}

TActionStepOpenWebsite::TActionStepOpenWebsite()
    : TActionStepAttributeExpression(
          asrNone, StepExpression(ertString, PlaceholderAddress),
          TExpressionString(TExpressionStringSettings(eslNone, ertNone, {}, genNoHTML), "")) {}

}  // namespace DudizezAzevoz
