#pragma once
// The record count of a table as the tests read it.

#include "tables/UTable.h"

#include <cstdint>

namespace DudizezAzevoz {

// A table's count is that of its last initialization: a table whose inputs changed since is computed
// first. A join that fails on a ghost or a deleted attribute is initialized with no records.
inline int32_t CurrentRecordCount(TTable& table) {
  if (!table.FInitialized) {
    try {
      table.Initialize();
    } catch (const TableInitializationError&) {
    }
  }
  return table.DataCount();
}

}  // namespace DudizezAzevoz
