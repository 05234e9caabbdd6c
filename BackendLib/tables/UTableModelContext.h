#pragma once

#include "UAssert.h"
#include "tables/UTable.h"

#include <source_location>

namespace DudizezAzevoz {

class IModelEditor;
class IModelReader;
class IModelSession;
class IModelSettings;

// One of the model roles of an item's table. An item outside a table, or a table
// outside an application, is a broken invariant, reported at the caller's line.
template <typename Role>
Role& TableRole(Role* (TTable::*role)() const, const TTable* table, std::source_location where) {
  Role* context = table ? (table->*role)() : nullptr;
  if (!context) lu::ReportAssertionFailure("Table() && Table()->Application()", where.file_name(), where.line(), "");
  return *context;
}

inline IModelReader& TableModelReader(const TTable* table,
                                      std::source_location where = std::source_location::current()) {
  return TableRole(&TTable::ModelReader, table, where);
}
inline IModelEditor& TableModelEditor(const TTable* table,
                                      std::source_location where = std::source_location::current()) {
  return TableRole(&TTable::ModelEditor, table, where);
}
inline IModelSession& TableModelSession(const TTable* table,
                                        std::source_location where = std::source_location::current()) {
  return TableRole(&TTable::ModelSession, table, where);
}
inline IModelSettings& TableModelSettings(const TTable* table,
                                          std::source_location where = std::source_location::current()) {
  return TableRole(&TTable::ModelSettings, table, where);
}

}  // namespace DudizezAzevoz
