#pragma once

#include "data/UTableDatasource.h"
#include "tables/UVisualizationDataSet.h"

#include <cstdint>
#include <memory>
#include <string>

namespace DudizezAzevoz {

// A table whose records the developer edits in the designer: they live in the application document,
// not in a data source, so the table's data set is its own and loading keeps it.
class TTableEdit : public TTableDataSet {
 public:
  TTableEdit();
  ~TTableEdit() override;

  // The table base, then the records: "TableData" in the JSON modes, else the data set as a native data
  // file in "TableDataXLS" with its byte length in "TableDataXLSSize". A stored length that is not the
  // stored bytes' is refused with a logged error and leaves the table without records.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  // The records are the document's: nothing to read.
  bool LoadData() override;

  // Sets the text of one record in the column of that name (added, empty for every record, when the
  // table has none; names compared trimmed) and de-initializes the table; false, nothing changed, for a
  // record outside the table.
  bool SetAttributeValueForRecord(const std::string& columnName, const std::string& value, int32_t record);
};

}  // namespace DudizezAzevoz
