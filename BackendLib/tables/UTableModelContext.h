#pragma once

#include "UAssert.h"
#include "tables/UTable.h"

#include <source_location>

namespace DudizezAzevoz {

class IModelContext;

// The model context of an item's table. An item outside a table, or a table outside an application,
// is a broken invariant, reported at the caller's line.
inline IModelContext& TableModelContext(const TTable* table,
                                        std::source_location where = std::source_location::current()) {
  IModelContext* context = table ? table->ModelContext() : nullptr;
  if (!context) lu::ReportAssertionFailure("Table() && Table()->Application()", where.file_name(), where.line(), "");
  return *context;
}

}  // namespace DudizezAzevoz
