#pragma once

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

// One module of an application: a named, coded unit of the release and workspace tooling.
struct TModuleSettings {
  TUID FUID;
  std::string Code;
  std::string Name;
  std::string Description;
  std::string MoreInformation;
  std::string Image;

  TUID UID() const { return FUID; }
  // "Code", "Name", "UID", "Description", "moreinformation", "image". Data before major 145 held no UID:
  // it is derived from the code, so every load gives the same one.
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
};

// The modules of an application, stored as the array "Modules" of "ModulesInfo".
struct TApplicationModules {
  std::vector<TModuleSettings> Modules;

  // The module with that UID, or none.
  const TModuleSettings* ModuleFromUID(const TUID& uid) const;
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
};

// The UID that old documents' objects get from a name: TUID::CreateFromName over the space and the UID
// whose first half is the name's djb2 number (bit 31 cleared, plus 1000) and whose second half is 0.
TUID UIDFromOldName(const TUID& space, const std::string& text);

}  // namespace DudizezAzevoz
