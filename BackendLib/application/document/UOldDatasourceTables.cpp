// The conversion of old data-source tables while a table set loads: it needs the data-source table
// kinds, which only the application sees all of.

#include "data/UTableDatasource.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <memory>
#include <utility>

namespace DudizezAzevoz {

// Old data-source tables become connection-string tables with the same identity, node, attributes and
// tree; a table whose source cannot be expressed as a connection string stays as it is.
void TMultiDataSet::ConvertOldDatasourceTables() {
  bool converted = false;
  for (TTable* table : GetTables()) {
    const auto* old = dynamic_cast<const TTableDatasourceOld*>(table);
    if (!old) continue;
    auto generic = std::make_unique<TTableDatasourceGeneric>();
    if (!generic->BuildDriverConnectionString(*old)) continue;
    std::unique_ptr<TTable> removed = RemoveTable(table, true);
    generic->TakeStructureFrom(*removed);
    AddTableWithoutNode(std::move(generic), true);
    converted = true;
  }
  if (converted) RebuildAttributeUIDCache(false);
}

}  // namespace DudizezAzevoz
