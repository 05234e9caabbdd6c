#pragma once

// A table's records written out: into a data set of text columns (then a native data file or
// tab-separated text) or directly into the sheets of a workbook.

#include "uid/UUID.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class TExcelSheet;
class TRecordSelection;
class TStream;
class TTable;
class TVisualizationDataSet;
struct TExcelExportFormats;
struct TFormatSettings;

// The attributes that an export writes, in column order: each a UID and a text that the export
// does not read.
using TExportAttributeList = std::vector<std::pair<TUID, std::string>>;
// Translates a display text for the reader of an export; an empty function keeps the text.
using TExportTextTranslator = std::function<std::string(const std::string&)>;

// Fills the data set with one text column per attribute of the list (attributes of other tables
// only when global; UIDs that name none are left out) and one row per given record of the table,
// the texts in the given format settings. Names mode 1 on an attribute that is not a data-source
// attribute throws "Cast failed", names mode 7 longer than 255 characters "Attribute name too long".
void BuildDataSet(TTable& table, TVisualizationDataSet& dataSet, const std::vector<int32_t>& records,
                  const TExportAttributeList& attributes, const TFormatSettings& settings, int32_t namesMode);
// Writes every record and every exportable attribute of the table onto the stream: "lun" as a native
// data file, "csv" and "tsv" both as tab-separated text; another extension throws "File format
// unsupported". Columns are sorted by ColumnNameLess unless keepAttributeOrder. The only-marked flag
// on a table that is not marked for the data server is the assertion
// "OutputInDataServer || !OnlyOutputInDataServer".
void SaveDataFile(TTable& table, bool onlyOutputInDataServer, TStream& stream, const std::string& extension,
                  int32_t namesMode, int32_t skipPrivate, int32_t keepAttributeOrder);
// The same into a file whose extension (any letter case) chooses the form; another extension throws
// "FileName should contain a extension and only lun, csv and tsv are supported". With the only-marked
// flag an unmarked table writes nothing. The file is written beside its path and moved into place
// when complete, so a failed export leaves the file that was there.
void SaveDataFileByName(TTable& table, bool onlyOutputInDataServer, const std::string& fileName, int32_t namesMode,
                        int32_t skipPrivate, int32_t keepAttributeOrder);
// Writes the selected records of the table into the workbook's sheets, one column per attribute of
// the list that resolves in the table or a global one: the translated display name in the header row
// of the first sheet, typed cells below it, further sheets after a million records.
void WriteExcelSheets(TTable& table, const TExcelExportFormats& book, TExcelSheet& firstSheet,
                      const TExportAttributeList& attributes, uint32_t headerRow, const TRecordSelection& selection,
                      const TExportTextTranslator& translate);

}  // namespace DudizezAzevoz
