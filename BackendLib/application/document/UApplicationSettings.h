#pragma once

#include "model/UApplicationModules.h"
#include "model/ULUColor.h"
#include "storage/document/UBXMLDocument.h"
#include "uid/UUID.h"
#include "uid/UUIDAndName.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TLoadSave;

// The application-wide settings the designer sets once per application, stored as "LumoraProjectSettings".
struct TApplicationSettings {
  // Shown for missing values; only documents before the display settings stored it here.
  std::string NullValueDisplayString;
  std::string Version;
  // The attribute whose value every reply carries; none when empty.
  TTableItemRef ExtraInfoAttr;
  // Shown instead of a chart that has nothing to show when its view names no message of its own.
  std::string NoTilesMessage = "No visible data";
  // An expression attribute that cannot compute shows its error text as its one value.
  bool ShowExpressionError = true;
  bool FloatingSelectionButtons = true;
  bool SelectUsingFilters = true;
  bool UserFilterEnableRangeSlider = true;
  bool AddNewAttributesAsPrivate = false;
  int32_t MaxFilterUVCount = 20000;
  bool DisplayShadows = false;
  bool DisplayGradients = false;
  TLUColor SelectionColor{TUID(), "", 0xFF0000FFu, cmCustom};

  // The values of a new application for the texts, the display flags and the extra information attribute.
  void SetDefaults();
  // Every key in its order; a key missing while loading takes its load default, which for several flags
  // differs from the value of a new application.
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
};

}  // namespace DudizezAzevoz
