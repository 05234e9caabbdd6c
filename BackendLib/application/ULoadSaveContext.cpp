/*
 * Tells which tables a pass is working on and spells out the place it has reached.
 */
#include "application/ULoadSaveContext.h"

#include "data/UTableJoin.h"

namespace DudizezAzevoz {

std::vector<TTable*> TLoadSaveContext::ContextTables() const {
  // A join takes precedence over the current table.
  if (CurrentJoin) return CurrentJoin->SourceTables();
  if (CurrentTable) return {CurrentTable};
  return {};
}

// The path entry ("Table", "U1") with member "Name" gives ".U1(Table).Name"; an empty path gives
// ".Name".
std::string TLoadSaveContext::LocationText(const std::string& member) const {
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

}  // namespace DudizezAzevoz
