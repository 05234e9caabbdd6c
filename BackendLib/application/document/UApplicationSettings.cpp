/*
 * Gives the application settings their starting values and moves them between memory and an XML
 * node. The same routine serves loading and saving, with the TLoadSave object deciding the
 * direction of each call, so a key and its load default are named in one place.
 */
#include "application/document/UApplicationSettings.h"

#include "model/ULoadSaveContext.h"
#include "storage/document/UStreamLoadSave.h"

#include <cstring>

namespace DudizezAzevoz {

void TApplicationSettings::SetDefaults() {
  Version.clear();
  NoTilesMessage = "No visible data";
  ShowExpressionError = true;
  FloatingSelectionButtons = true;
  SelectUsingFilters = true;
  DisplayShadows = false;
  DisplayGradients = false;
  ExtraInfoAttr = TTableItemRef();
}

void TApplicationSettings::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  // Touched only while loading and only when the node has the key, so saving never writes it.
  if (ToFrom.isLoading() && ToFrom.excludesMajor(MajorApplicationDisplaySettings) &&
      node->FindChild("NullValueDisplayString"))
    ToFrom.tofromString(node, NullValueDisplayString, "NullValueDisplayString", NullValueDisplayString);
  ToFrom.tofromDisplayText(node, NoTilesMessage, "NoTilesMessage", "No visible data");
  ToFrom.tofromString(node, Version, "Version", "");
  ToFrom.tofromBool(node, ShowExpressionError, "ShowExpressionError", false);
  ToFrom.tofromBool(node, DisplayShadows, "DisplayShadows", true);
  ToFrom.tofromBool(node, DisplayGradients, "DisplayGradients", true);
  ToFrom.tofromAttributeRefNode(node, ExtraInfoAttr, "ExtraInfoAttr");
  ToFrom.tofromBool(node, SelectUsingFilters, "SelectUsingFilters", false);
  ToFrom.tofromBool(node, FloatingSelectionButtons, "FloatingSelectionButtons", false);
  // A document without this key loads true, while a fresh object starts with false.
  // ShowExpressionError differs the other way: false on load, true from SetDefaults.
  ToFrom.tofromBool(node, AddNewAttributesAsPrivate, "AddNewAttributesAsPrivate", true);
  ToFrom.tofromInt(node, MaxFilterUVCount, "MaxFilterUVCount", 20000);
  ToFrom.tofromColor(node, SelectionColor, "SelectionColor", 0xFF0000FFu);
  ToFrom.tofromBool(node, UserFilterEnableRangeSlider, "UserFilterEnableRangeSlider", true);
}

}  // namespace DudizezAzevoz
