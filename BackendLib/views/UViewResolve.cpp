// The attribute a chart view colours its nodes by.

#include "views/UOverlayLines.h"
#include "views/UView.h"
#include "views/UViewLevel.h"
#include "views/UViewSettings.h"

namespace DudizezAzevoz {

// The result is an empty UID when no attribute decides the colour, which includes a view without
// levels.
TUID TView::GetColorAttribute() const {
  const TViewLevel* shown = nullptr;
  // The first level that hides its children, or has none below it, ends the visible part of the
  // chart.
  for (const auto& level : LevelList) {
    if (level->HideChildren || level->NextLevel == nullptr) {
      shown = level.get();
      break;
    }
  }
  if (shown == nullptr) return TUID();
  // A line coloured by an attribute on the deepest shown level colours the chart.
  for (const auto& held : shown->Overlays) {
    // The first line or norm line decides: when it is not coloured by attribute, the break goes on
    // to the settings and later overlays are not looked at.
    const TOverlay* overlay = held.get();
    if (const auto* line = dynamic_cast<const TOverlayLine*>(overlay)) {
      if (line->UseAttributeColorNew == lcAttribute) return line->ColorAttributeName.UID;
      break;
    }
    if (const auto* norm = dynamic_cast<const TOverlayNormLine*>(overlay)) {
      if (norm->UseAttributeColor == lcAttribute) return norm->ColorAttributeName.UID;
      break;
    }
  }
  switch (Settings.ColorMethod) {
    case cmAttribute:
    case cmExpression:
      return Settings.ColorAttribute.UID;
    case cmAuto:
      // Walks up from the deepest shown level. With root, region and a last level all shown, the
      // last has no NextLevel and is passed over, so region's attribute is returned.
      for (const TViewLevel* level = shown; level != nullptr; level = level->PreviousLevel)
        if (level->NextLevel != nullptr && !level->GetAttributeRef().UID.empty()) return level->GetAttributeRef().UID;
      return TUID();
    case cmColoredStacks:
      return shown->GetStackedAttributeUID();
    default:
      return TUID();
  }
}

}  // namespace DudizezAzevoz
