// What the render objects and the render writer read of the application: its render settings, the
// colour catalogue, and the back-and-forward history of dashboard states.

#include "application/document/UApplication.h"
#include "application/document/UColorManager.h"
#include "views/ULUSnapShot.h"

namespace DudizezAzevoz {

TRenderSettings TApplication::RenderSettings() const {
  TRenderSettings settings;
  settings.NoTilesMessage = Settings.NoTilesMessage;
  settings.ShowExpressionError = Settings.ShowExpressionError;
  settings.DisplayGradients = Settings.DisplayGradients;
  settings.DisplayShadows = Settings.DisplayShadows;
  settings.SelectUsingFilters = Settings.SelectUsingFilters;
  settings.FloatingSelectionButtons = Settings.FloatingSelectionButtons;
  settings.AddNewAttributesAsPrivate = Settings.AddNewAttributesAsPrivate;
  settings.MaxFilterUVCount = Settings.MaxFilterUVCount;
  settings.SelectionColor = Settings.SelectionColor;
  return settings;
}

const std::unordered_map<TUID, TUIDColor>& TApplication::CatalogueColors() const { return ColorManager().Colors; }

int32_t TApplication::AddBackForwardState() {
  BackForwardHistory.Push(TLUSnapShot::CaptureFromApplication(stBackForward, this));
  return BackForwardHistory.CurrentIndex;
}

bool TApplication::RestoreBackForwardState(int32_t position) {
  BackForwardHistory.CurrentIndex = position;
  const int64_t at = int64_t{position} - BackForwardHistory.DroppedCount;
  if (position < 0 || at < 0 || at >= static_cast<int64_t>(BackForwardHistory.Entries.size())) return false;
  const TLUSnapShot* snapshot = BackForwardHistory.Entries[static_cast<size_t>(at)].get();
  if (snapshot == nullptr) return false;
  // The client went back to a state it was shown: what no longer fits is simply left out.
  (void)snapshot->Restore(this, rfmRestoreSkipValueCheck);
  return true;
}

}  // namespace DudizezAzevoz
