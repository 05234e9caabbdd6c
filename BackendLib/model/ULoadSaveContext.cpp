/*
 * Builds a member's location text and finds the child node that member is stored in.
 */
#include "model/ULoadSaveContext.h"

#include "storage/document/UStreamLoadSave.h"

namespace DudizezAzevoz {

std::string TLoadSaveContext::LocationText(const std::string& member) const {
  // The path pair ("table", "U1") with member "Name" gives ".U1(table).Name"; an empty path gives
  // ".Name".
  std::string text;
  for (const auto& [kind, uid] : ObjectPath) {
    text += '.';
    text += uid;
    text += '(';
    text += kind;
    text += ')';
  }
  text += '.';
  text += member;
  return text;
}

TBXMLNodePtr MemberChild(const TLoadSave& ToFrom, const TBXMLNodePtr& node, const std::string& name, LUXMLType type) {
  if (ToFrom.isSaving()) return node->GetOrAddChild(name, type);
  // A found child keeps its own FType; the type argument reaches only the empty node below.
  if (TBXMLNodePtr child = node->FindChild(name)) return child;
  TBXMLNodePtr empty = MakeBXMLNode(name);
  empty->FType = type;
  return empty;
}

}  // namespace DudizezAzevoz
