#pragma once

// The modules of an application document: the coded units that the release and workspace tooling
// publish as applications of their own, read by the application and by the core's scans.

#include "model/UMergeTypes.h"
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
  // it is derived from the code, so every load gives the same one. The editor's JSON gets its codes
  // checked ("Empty code not allowed.", "Invalid code: " and the code for a slash, a backslash or no
  // valid relative server data path) and a new UID for a module without one.
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
};

// The modules of an application, stored as the array "Modules" of "ModulesInfo".
struct TApplicationModules {
  std::vector<TModuleSettings> Modules;

  // The module with that UID, or none.
  const TModuleSettings* ModuleFromUID(const TUID& uid) const;
  // Reading replaces the list only when every module was read; from the editor's JSON a code that
  // repeats an earlier one, letter case aside, throws "Duplicate code not allowed. (<code>)".
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
  // Appends the module; a module without a UID or with one already listed is a broken invariant.
  void AddModule(TModuleSettings module);
  // Every module with that UID goes; the others keep their order.
  void RemoveModule(const TUID& uid);
  // The section "ModulesInfo" merged as a list keyed by "UID" (the order is not merged), one
  // TApplicationModuleConflict per module the two sides changed apart, under one list conflict
  // "Modules". Defined with the conflict kind, in application/.
  static void ThreewayMerge(const Pointers<TApplicationModules>& modules, Nodes& nodes, TMergeConflict& parent);
  // Loads the list from the "ModulesInfo" element; a code that occurs twice throws
  // "Duplicate code not allowed. (<code>)".
  void ReadModulesInfo(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
};

// The UID that old documents' objects get from a name: TUID::Combine of the space and the UID whose first
// half is the name's djb2 number (bit 31 cleared, plus 1000) and whose second half is 0. The number has
// 31 bits, so two names can share a UID.
TUID UIDFromOldName(const TUID& space, const std::string& text);

}  // namespace DudizezAzevoz
