#include "model/UApplicationModules.h"

#include "lu/exception.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UStreamLoadSave.h"

#include <cstdint>
#include <cstring>
#include <set>

namespace DudizezAzevoz {

namespace {

// 32-bit djb2 over the bytes, with bit 31 cleared, plus 1000: the number old documents identified a
// module (or the predefined colour group) by.
uint64_t OldNameNumber(const std::string& text) {
  uint32_t hash = 5381;
  for (const unsigned char c : text) hash = hash * 33u + c;
  return static_cast<uint64_t>(hash & 0x7FFFFFFFu) + 1000u;
}

}  // namespace

TUID UIDFromOldName(const TUID& space, const std::string& text) {
  const uint64_t number = OldNameNumber(text);
  char bytes[16] = {};
  std::memcpy(bytes, &number, sizeof number);
  return TUID::CreateFromName(space, std::string_view(bytes, sizeof bytes));
}

void TModuleSettings::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromString(node, Code, "Code", "");
  ToFrom.tofromDisplayText(node, Name, "Name", "");
  if (ToFrom.isLoading() && ToFrom.excludesMajor(MajorModuleUIDs))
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
  Modules.clear();
  for (const TBXMLNodePtr& child : list->FChildNodes) Modules.emplace_back().tofromXML(ToFrom, child);
}

void TApplicationModules::ReadModulesInfo(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  tofromXML(ToFrom, node);
  std::set<std::string> codes;
  for (const TModuleSettings& module : Modules)
    if (!codes.insert(module.Code).second) throw lu::exception("Duplicate code not allowed. (" + module.Code + ")");
}

}  // namespace DudizezAzevoz
