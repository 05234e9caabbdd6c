#include "model/UApplicationModules.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "database/UServerDataPaths.h"
#include "lu/exception.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UStreamLoadSave.h"

#include <algorithm>
#include <set>

namespace DudizezAzevoz {

namespace {

// The editor's loads: the only ones whose codes are checked and whose modules get new UIDs.
bool FromEditor(const TLoadSave& ToFrom) {
  return ToFrom.Mode() == lseLoadJson || ToFrom.Mode() == lseLoadFrontEndJson;
}

// A code names a folder of the release tooling: one plain relative step.
void CheckCode(const std::string& code) {
  if (code.empty()) throw lu::exception("Empty code not allowed.");
  if (code.find_first_of("/\\") != std::string::npos || !IsValidServerDataPath(code))
    throw lu::exception("Invalid code: " + code);
}

}  // namespace

TUID UIDFromOldName(const TUID& space, const std::string& text) {
  return TUID::CreateFromNameAndHash(text, space.p1, space.p2);
}

void TModuleSettings::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromString(node, Code, "Code", "");
  ToFrom.tofromDisplayText(node, Name, "Name", "");
  const bool editor = FromEditor(ToFrom);
  if (editor) CheckCode(Code);
  if (editor && FUID.empty())
    FUID = TUID::CreateUnique();
  else if (ToFrom.isLoading() && ToFrom.excludesMajor(MajorModuleUIDs))
    FUID = UIDFromOldName(TUID::UnconvertedOldId(), Code);
  else
    ToFrom.tofromUID(node, FUID, "UID");
  ToFrom.tofromDisplayText(node, Description, "Description", "");
  ToFrom.tofromString(node, MoreInformation, "moreinformation", "");
  ToFrom.tofromString(node, Image, "image", "");
}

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
  // Read aside: a refused code leaves the list as it was. Kept instead of filling the list as read:
  // the editor's JSON loads into the live application, and a refused edit would lose every module
  // after the failing one (lost data).
  std::vector<TModuleSettings> read;
  for (const TBXMLNodePtr& child : list->FChildNodes) read.emplace_back().tofromXML(ToFrom, child);
  if (FromEditor(ToFrom)) {
    for (auto it = read.begin(); it != read.end(); ++it)
      if (std::any_of(read.begin(), it, [&](const TModuleSettings& m) { return CompareText(m.Code, it->Code) == 0; }))
        throw lu::exception("Duplicate code not allowed. (" + it->Code + ")");
  }
  Modules = std::move(read);
}

void TApplicationModules::ReadModulesInfo(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  tofromXML(ToFrom, node);
  std::set<std::string> codes;
  for (const TModuleSettings& module : Modules)
    if (!codes.insert(module.Code).second) throw lu::exception("Duplicate code not allowed. (" + module.Code + ")");
}

void TApplicationModules::AddModule(TModuleSettings module) {
  LU_ASSERT_REPORT(!ModuleFromUID(module.UID()), "!ModuleFromUID(Module.UID())", __LINE__, "Duplicate module uid");
  LU_ASSERT_REPORT(!module.UID().empty(), "!Module.UID().empty()", __LINE__, "Empty module id.");
  Modules.push_back(std::move(module));
}

void TApplicationModules::RemoveModule(const TUID& uid) {
  std::erase_if(Modules, [&](const TModuleSettings& module) { return module.FUID == uid; });
}

}  // namespace DudizezAzevoz
