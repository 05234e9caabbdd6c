/*
 * Two steps an action can run: one records in the active view's settings which header sorts it and
 * in which direction, the other merely marks itself as done. The sort step uses two places: the
 * settings of the chart that was clicked tell whether the header repeats, while the result goes
 * into the active view's settings. The website step leaves its address to
 * TTableItemAction::GetWebsiteUrl, which evaluates it and puts it through the scheme check at the
 * end.
 */
#include "actions/UActionStepViews.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "UTextHelpers.h"
#include "actions/UTableItemAction.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UNavInfo.h"
#include "model/UModelReader.h"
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

// What a new web-site step opens until the designer gives its address.
constexpr const char* PlaceholderAddress = "'https://www.example.com'";

}  // namespace

TActionStepSetLevelSort::TActionStepSetLevelSort()
    : TActionStepAttributeExpression(asrNone, StepExpression(eslScalar, ertAny, ""),
                                     StepExpression(eslScalar, ertBoolean, "true")) {}

// Reads and writes one settings object, unlike Execute, which may compare with one and write to
// another. The fallbacks differ too: unreadable direction text sorts a new header descending here,
// but ascending in Execute.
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

void TActionStepSetLevelSort::Execute(const TActionAndScope& scope, TActionExecutionContext& context) {
  // Marked before anything else, since RunStep fails a step that returns unmarked and a missing
  // active view is no failure here; when the evaluation throws ActionExecuteError, RunStep takes
  // the mark back.
  FExecuted = true;
  const std::string header = Evaluate(0, scope, &context);
  TTable* table = FOwner != nullptr ? FOwner->Table() : nullptr;
  IModelReader* application = table != nullptr ? table->ModelReader() : nullptr;
  TView* active = application != nullptr ? NavInfoOf(*application).GetActiveView() : nullptr;
  if (active == nullptr) return;
  // May be the active view's own settings or those of another tree. If these hold "Size" ascending
  // and "Size" is clicked, the active view gets "Size" descending, whatever it held before.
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
    if (TryStrToBool(Evaluate(1, scope, &context), parsed)) ascending = parsed;
  }
  active->Settings.SortOverlayName = header;
  active->Settings.SortOverlayDirIsAsc = ascending;
}

TActionStepOpenWebsite::TActionStepOpenWebsite()
    : TActionStepAttributeExpression(asrNone, StepExpression(eslScalar, ertString, PlaceholderAddress),
                                     EmptyStepExpression()) {}

void TActionStepOpenWebsite::Execute(const TActionAndScope&, TActionExecutionContext&) { FExecuted = true; }

bool TActionStepOpenWebsite::IsSafeAddress(const std::string& address) {
  const size_t colon = address.find(':');
  if (colon == std::string::npos) return true;
  // Browsers drop blanks, tabs and line breaks inside the scheme too.
  std::string scheme;
  // With a line break between "java" and "script:", the gathered scheme is still "javascript". The
  // cast matters where char is signed: bytes above 127 would turn negative and be dropped like
  // blanks.
  for (size_t i = 0; i < colon; ++i)
    if (static_cast<unsigned char>(address[i]) > ' ') scheme += address[i];
  return !SameText(scheme, "javascript") && !SameText(scheme, "data");
}

}  // namespace DudizezAzevoz
