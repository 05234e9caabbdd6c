#include "actions/UActionStepViews.h"

#include "SysUtils.h"
#include "views/UViewSettings.h"

#include <string>
#include <utility>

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

TActionStepOpenWebsite::TActionStepOpenWebsite()
    : TActionStepAttributeExpression(asrNone, StepExpression(ertString, PlaceholderAddress),
                                     TExpressionString(TExpressionStringSettings(eslNone, ertNone, {}, genNoHTML), "")) {}

}  // namespace DudizezAzevoz
