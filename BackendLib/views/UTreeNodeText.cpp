#include "views/UTreeLevel.h"

#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "model/UModelSettings.h"
#include "tables/UTable.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivTokens.h"
#include "ukiv/values/UKivVar.h"
#include "views/UOverlayLabel.h"

#include <stdexcept>
#include <string>

namespace DudizezAzevoz {

namespace {

// Blanks and control characters (everything below "!") at either end go.
std::string TrimmedBelowBang(const std::string& text) {
  size_t from = 0;
  size_t to = text.size();
  while (from < to && static_cast<unsigned char>(text[from]) < '!') ++from;
  while (to > from && static_cast<unsigned char>(text[to - 1]) < '!') --to;
  return text.substr(from, to - from);
}

bool MetDivisionByZero(const TKiv& kiv) {
  return kiv.FEvalFlags.Contains(efDivByZero) || (kiv.FRoot && kiv.FRoot->FEvalFlags.Contains(efDivByZero));
}

}  // namespace

TNodeTextResult TTreeLevel::EvaluateNodeText(int32_t index, TOverlayLabel& label,
                                             const TDependencyCallback& callback) {
  TNodeTextResult result;
  const IModelSettings* contextSettings = Table != nullptr ? Table->ModelSettings() : nullptr;
  const bool showErrors = contextSettings != nullptr && contextSettings->ShowExpressionError();
  TKiv* kiv = label.ExpressionObj.get();
  if (kiv != nullptr && kiv->Errors.empty()) {
    kiv->EvaluateAtNode(Node(index), false, &callback, TKivEvalFWFlags{ffLoopReset});
    if (kiv->Errors.empty()) {
      if (MetDivisionByZero(*kiv) && showErrors) {
        result.Text = "Error: Division by zero.";
      } else {
        result.Value = kiv->FEvalOut.get();
      }
    } else if (showErrors) {
      result.Text = "Error: " + TrimmedBelowBang(JoinTexts(kiv->Errors, "\r\n"));
    }
    // The next node starts clean. An expression whose types failed at the first node cannot evaluate
    // at any other either, and evaluating it again adds no message: cleared, every later node would show
    // "Error" as its value, also with error texts off (a plainly wrong result). Its messages stay, so
    // that every node shows the same error.
    if (kiv->FCanEvaluate) {
      kiv->Errors.clear();
      kiv->Messages.clear();
    }
    kiv->ResetEvalFlags(true);
    kiv->FEvalFlags = {};
    if (kiv->FRoot) kiv->FRoot->FEvalFlags = {};
  } else if (showErrors) {
    result.Text = kiv != nullptr ? "Error: " + JoinTexts(kiv->Errors, "\r\n") : "Error in expression.";
  }
  if (!label.FEffectiveValid) {
    TDisplaySettings settings =
        contextSettings != nullptr ? contextSettings->ApplicationDisplaySettings() : TDisplaySettings{};
    if (kiv != nullptr && kiv->FDisplaySettingsSet && kiv->FDisplaySettings)
      settings = settings.OverrideWith(*kiv->FDisplaySettings);
    label.FEffectiveDisplaySettings = settings.OverrideWith(label.DisplaySettings);
    label.FEffectiveValid = true;
  }
  return result;
}

std::string TTreeLevel::GetNodeText(int32_t index, TOverlayLabel& label, const TDependencyCallback& callback) {
  const TNodeTextResult result = EvaluateNodeText(index, label, callback);
  if (!result.Text.empty() || result.Value == nullptr) return result.Text;
  // A value that has no text under the settings shows nothing rather than failing the picture.
  try {
    return result.Value->ToText(label.FEffectiveDisplaySettings);
  } catch (const std::runtime_error&) {
    return {};
  }
}

TKivVarPtr TTreeLevel::EvaluateLabelAtNode(TOverlayLabel& label, int32_t node) {
  if (label.VisibilityExpressionObj &&
      !label.VisibilityExpressionObj->EvaluateAsBoolean(Node(node), &NoDependencyTracking))
    return NewUnknownVar();
  const TNodeTextResult result = EvaluateNodeText(node, label, NoDependencyTracking);
  if (result.Value && result.Text.empty()) return CloneVar(*result.Value);
  return NewStringVar(result.Text);
}

std::string TTreeLevel::FormatLabelText(TOverlayLabel& label, int32_t node) {
  return GetNodeText(node, label, NoDependencyTracking);
}

}  // namespace DudizezAzevoz
