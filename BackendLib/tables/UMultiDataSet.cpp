#include "tables/UMultiDataSet.h"

namespace DudizezAzevoz {

// The tables do not know their names, items and controls yet; until they do, no old name resolves.
TMultiDataSet::~TMultiDataSet() = default;

TTable* TMultiDataSet::GetTableByName(const std::string&) const { return nullptr; }

TTableItem* TMultiDataSet::FindTableItemByName(const std::string&) const { return nullptr; }

TTableItemControl* TMultiDataSet::FindControlByOldName(const std::string&, TTable*) const { return nullptr; }

TTableItemAction* TMultiDataSet::FindActionByOldName(const std::string&, TTable*) const { return nullptr; }

}  // namespace DudizezAzevoz
