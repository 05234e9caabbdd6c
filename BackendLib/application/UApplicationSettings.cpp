/*
 * Moves an application's settings and its module list between memory and the document. Each type
 * has one tofromXML that serves both loading and saving, and the TLoadSave passed in decides the
 * direction. TApplicationModules walks the list and hands each entry to TModuleSettings, which
 * derives its UID through UIDFromOldName when the document predates stored module UIDs.
 */
#include "application/UApplicationSettings.h"

#include "model/ULoadSaveContext.h"
#include "storage/document/UStreamLoadSave.h"

#include <cstring>

namespace DudizezAzevoz {

namespace {

// 32-bit djb2 over the bytes, with bit 31 cleared, plus 1000: the number old documents identified a
// module (or the predefined colour group) by.
uint64_t OldNameNumber(const std::string& text) {
  uint32_t hash = 5381;
  for (const unsigned char c : text) hash = hash * 33u + c;
  // The sum wraps at 32 bits, as unsigned arithmetic does. "A" gives 5381 * 33 + 65 = 177638, bit
  // 31 is clear already, and the result is 178638.
  return static_cast<uint64_t>(hash & 0x7FFFFFFFu) + 1000u;
}

}  // namespace

TUID UIDFromOldName(const TUID& space, const std::string& text) {
  const uint64_t number = OldNameNumber(text);
  // The number fills the first eight bytes and the rest stay zero, so equal texts in one space
  // hash the same 16 bytes and get the same UID.
  char bytes[16] = {};
  std::memcpy(bytes, &number, sizeof number);
  return TUID::CreateFromName(space, std::string_view(bytes, sizeof bytes));
}

// Not a full reset: NullValueDisplayString, MaxFilterUVCount, SelectionColor,
// AddNewAttributesAsPrivate and UserFilterEnableRangeSlider keep the values they had.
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
  // Read from old documents that hold the key and never written; in any other case the member
  // keeps its value.
  if (ToFrom.isLoading() && ToFrom.excludesMajor(MajorApplicationDisplaySettings) &&
      node->FindChild("NullValueDisplayString"))
    ToFrom.tofromString(node, NullValueDisplayString, "NullValueDisplayString", NullValueDisplayString);
  ToFrom.tofromDisplayText(node, NoTilesMessage, "NoTilesMessage", "No visible data");
  ToFrom.tofromString(node, Version, "Version", "");
  ToFrom.tofromBool(node, ShowExpressionError, "ShowExpressionError", false);
  ToFrom.tofromBool(node, DisplayShadows, "DisplayShadows", true);
  ToFrom.tofromBool(node, DisplayGradients, "DisplayGradients", true);
  ToFrom.tofromAttributeRef(node, ExtraInfoAttr, "ExtraInfoAttr");
  ToFrom.tofromBool(node, SelectUsingFilters, "SelectUsingFilters", false);
  ToFrom.tofromBool(node, FloatingSelectionButtons, "FloatingSelectionButtons", false);
  ToFrom.tofromBool(node, AddNewAttributesAsPrivate, "AddNewAttributesAsPrivate", true);
  ToFrom.tofromInt(node, MaxFilterUVCount, "MaxFilterUVCount", 20000);
  ToFrom.tofromColor(node, SelectionColor, "SelectionColor", 0xFF0000FFu);
  ToFrom.tofromBool(node, UserFilterEnableRangeSlider, "UserFilterEnableRangeSlider", true);
}

void TModuleSettings::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromString(node, Code, "Code", "");
  ToFrom.tofromDisplayText(node, Name, "Name", "");
  // Code must be loaded before this point, because the UID of an old module is computed from it.
  if (ToFrom.isLoading() && ToFrom.excludesMajor(MajorModuleUIDs))
    FUID = UIDFromOldName(TUID::UnconvertedOldId(), Code);
  else
    ToFrom.tofromUID(node, FUID, "UID");
  ToFrom.tofromDisplayText(node, Description, "Description", "");
  ToFrom.tofromString(node, MoreInformation, "moreinformation", "");
  ToFrom.tofromString(node, Image, "image", "");
}

// The pointer leads into the vector, so adding or removing modules can leave it dangling.
const TModuleSettings* TApplicationModules::ModuleFromUID(const TUID& uid) const {
  for (const TModuleSettings& module : Modules)
    if (module.FUID == uid) return &module;
  return nullptr;
}

void TApplicationModules::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  const TBXMLNodePtr list = MemberChild(ToFrom, node, "Modules", lutArray);
  if (ToFrom.isSaving()) {
    for (TModuleSettings& module : Modules) module.tofromXML(ToFrom, list->AddChild("", lutKeyValueList));
    return;
  }
  // Loading replaces the list; without the clear, a second load would append to the first.
  Modules.clear();
  for (const TBXMLNodePtr& child : list->FChildNodes) Modules.emplace_back().tofromXML(ToFrom, child);
}

}  // namespace DudizezAzevoz
