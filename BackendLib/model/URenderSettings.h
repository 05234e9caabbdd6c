#pragma once

// The application settings that a render of a dashboard item reads, as one value: a render item
// keeps the copy of its last render and compares it field by field with the present one.

#include "model/ULUColor.h"

#include <cstdint>
#include <string>

namespace DudizezAzevoz {

// The defaults are a new application's, so that a render object's first comparison finds no change here.
struct TRenderSettings {
  std::string NoTilesMessage = "No visible data";
  bool ShowExpressionError = true;
  bool DisplayGradients = false;
  bool DisplayShadows = false;
  bool SelectUsingFilters = true;
  bool FloatingSelectionButtons = true;
  bool AddNewAttributesAsPrivate = false;
  int32_t MaxFilterUVCount = 20000;
  TLUColor SelectionColor{TUID(), "", 0xFF0000FFu, cmCustom};
};

}  // namespace DudizezAzevoz
