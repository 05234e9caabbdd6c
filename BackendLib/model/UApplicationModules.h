#pragma once

// The modules of an application document: the coded units that the release and workspace tooling
// publish as applications of their own, read by the application and by the core's scans.

#include "storage/document/UBXMLDocument.h"
#include "uid/UUID.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

class TLoadSave;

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
  // Loads the list from the "ModulesInfo" element; a code that occurs twice throws
  // "Duplicate code not allowed. (<code>)".
  void ReadModulesInfo(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
};

// The UID that old documents' objects get from a name: TUID::CreateFromName over the space and the UID
// whose first half is the name's djb2 number (bit 31 cleared, plus 1000) and whose second half is 0.
TUID UIDFromOldName(const TUID& space, const std::string& text);

}  // namespace DudizezAzevoz
