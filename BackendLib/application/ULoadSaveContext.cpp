#include "application/ULoadSaveContext.h"

#include "data/UTableJoin.h"

namespace DudizezAzevoz {

std::vector<TTable*> TLoadSaveContext::ContextTables() const {
  if (CurrentJoin) return CurrentJoin->SourceTables();
  if (CurrentTable) return {CurrentTable};
  return {};
}

}  // namespace DudizezAzevoz
