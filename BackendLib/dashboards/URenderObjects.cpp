#include "dashboards/URenderObjects.h"

#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <memory>
#include <vector>

namespace DudizezAzevoz {

void RemoveAllRenderObjects(TMultiDataSet& dataSet) {
  // Copies of both lists: removing changes the table's own list while it is walked.
  for (TTable* table : dataSet.GetTables()) {
    const std::vector<TTableItem*> items = table->GetAttributes();
    for (TTableItem* item : items) {
      if (item->TempAttributeFor != taRenderObject) continue;
      const std::unique_ptr<TTableItem> removed = table->RemoveAttributeNoGhost(item->UID());
    }
  }
}

}  // namespace DudizezAzevoz
