#pragma once

// The records table beside a chart node: per table and per user, the chosen attribute columns and the
// column widths, kept in the user's workspace storage ("nodeinfo::columns", "nodeinfo::columnwidth"),
// and one sorted page of rows. Reached through the designer's "lazystore" request with "nodeinfo".

#include "lu/constmapview.h"
#include "uid/UUID.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class TApplication;
class THTMLwrite;
class TTable;

class TNodeInfoColumns {
 public:
  // The column list of a table: (attribute UID, text) in display order; the text is always empty.
  using TColumnList = std::vector<std::pair<TUID, std::string>>;

  explicit TNodeInfoColumns(TApplication& application) : FApplication(&application) {}

  // The width of the row-number column without a stored one.
  int32_t FIDColumnWidth = 100;

  TApplication& Application() const { return *FApplication; }

  // The reply text of one request ("datatype", "itemid", "task" and the task's parameters). Without a
  // table every task answers the empty listing and changes nothing. The writer finds the active item's
  // render object; without one the listing is not restricted to shown records.
  std::string HandleNodeInfoColumns(const lu::constmapview& params, THTMLwrite* writer);

  void SaveColumnList(const TTable& table) const;
  // Takes every column of the attribute out of the table's list (read from the storage first, so that
  // the stored columns are never lost) and stores the list, also when the attribute was no column.
  void DropColumn(TTable& table, const TUID& uid) const;
  // Every element of "data" is read before the list changes: a bad element changes neither the list
  // nor the storage.
  void SetColumns(TTable& table, TColumnList& list, const std::string& data) const;
  std::string InitVarsJson(TTable& table) const;
  void DragColumn(TTable& table, TColumnList& list, const lu::constmapview& params) const;
  void StoreColumnWidth(const TTable& table, const std::string& storageName, const std::string& width) const;
  // The stored width when it is a decimal int32, else the default.
  int32_t ColumnWidth(const TTable& table, const std::string& storageName, int32_t defaultWidth) const;
  void SetColumnWidth(TTable& table, const lu::constmapview& params) const;
  // The measured width's text, or the empty text for a column that is neither "ID" nor an attribute.
  std::string AutoColumnWidth(TTable& table, const lu::constmapview& params) const;

 private:
  TApplication* FApplication;

  // The stored list replaces the table's list when it is not empty.
  void ReloadColumnList(TTable& table) const;
  std::string Listing(TTable& table, const lu::constmapview& params, THTMLwrite* writer) const;
  // The reply of a page of records out of total, with the marks of its records when any exist.
  std::string PageReply(TTable& table, const std::vector<int32_t>& page, size_t total,
                        const std::optional<std::vector<bool>>& marks) const;
};

}  // namespace DudizezAzevoz
