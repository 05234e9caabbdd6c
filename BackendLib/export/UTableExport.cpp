#include "export/UTableExport.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "UFileStreams.h"
#include "UTextHelpers.h"
#include "data/UAttributeDatasource.h"
#include "export/UDataSetExport.h"
#include "export/UExcel.h"
#include "lu/assert_not_null.h"
#include "lu/exception.h"
#include "lu/on_leave.h"
#include "model/UModelReader.h"
#include "service/UStderrTrace.h"
#include "storage/arrays/UHashedArray.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/UVisualizationDataSet.h"

#include <algorithm>
#include <limits>
#include <map>
#include <numeric>

namespace DudizezAzevoz {

namespace {

// The longest column name that names mode 7 gives.
constexpr size_t MaxSnakeCaseNameLength = 255;

// The names that the application's compatibility mapping gives attribute UIDs, without "?U.":
// when several names map one UID, the last in name order wins.
std::map<TUID, std::string> CompatibilityNames(const IModelReader* context) {
  std::map<TUID, std::string> names;
  if (!context) return names;
  for (const auto& [name, uid] : context->CompatAttributeNames()) {
    if (uid == TUID::BrokenReference()) continue;
    std::string stripped = name;
    for (size_t at = stripped.find("?U."); at != std::string::npos; at = stripped.find("?U.", at)) {
      stripped.erase(at, 3);
    }
    names[uid] = std::move(stripped);
  }
  return names;
}

std::string ColumnName(const TTableItem& item, int32_t namesMode, const std::map<TUID, std::string>& compatibility) {
  switch (namesMode) {
    case enDisplay:
      return item.DisplayName();
    case enDatasource: {
      // Only a datasource attribute has a source column.
      const auto* source = dynamic_cast<const TAttributeDatasourceBase*>(&item);
      if (!source) throw lu::exception("Cast failed");
      return source->FInputDataAttribute;
    }
    case enShortInternal:
      return std::string(item.ShortName());
    case enShortestUnique:
      return item.ListName();
    case enComplete:
      return item.Name();
    case enUID:
      return item.UID().ToString();
    case en51: {
      const auto found = compatibility.find(item.UID());
      if (found != compatibility.end()) return found->second;
      const std::string tableName = item.Table() ? item.Table()->Name() : std::string();
      const std::string displayName = item.DisplayName();
      if (StartsWithText(displayName, tableName)) return displayName;
      return tableName + "." + item.Name();
    }
    case enDisplaySnakeCase: {
      std::string name = ToIdentifier(item.DisplayName());
      if (name.size() > MaxSnakeCaseNameLength) throw lu::exception("Attribute name too long");
      return name;
    }
    default:
      return {};
  }
}

// The attribute of the UID when this table may export it: its own, a global table's, or the
// broken-reference ghost; none otherwise.
TTableItem* ExportedAttribute(TMultiDataSet& dataSet, const TTable& table, const TUID& uid) {
  TTableItem* item = dataSet.GetAttributeByUID(uid);
  if (!item) return nullptr;
  const TTable* owner = item->Table();
  if (owner == &table || uid == TUID::BrokenReference() || (owner && owner->IsGlobal())) return item;
  return nullptr;
}

// The value indexes of the records into the column: each distinct value of the item becomes text once,
// the text's index among the column's texts given by textIndexOf.
template <class TTextIndexOf>
void TranslateRecords(TAttributeValues& values, const std::vector<TValueIndex>& indexes, int32_t uniqueCount,
                      bool global, const std::vector<int32_t>& records, const TTextIndexOf& textIndexOf) {
  const auto count = static_cast<int32_t>(records.size());
  values.FValueIndexes = TArrayOfValueIndexPacked();
  values.SetWidthForUniqueCount(uniqueCount);
  values.FValueIndexes.SetLength(count);
  // The text index of each value, or -1 before its first record.
  std::vector<int32_t> translation(static_cast<size_t>(uniqueCount), -1);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t record = global ? 0 : records[static_cast<size_t>(i)];
    LU_ASSERT_MSG(record >= 0 && static_cast<size_t>(record) < indexes.size(), "Record outside the table");
    TValueIndex v = indexes[static_cast<size_t>(record)];
    if (v >= 0) {
      LU_ASSERT_MSG(static_cast<size_t>(v) < translation.size(), "Value index beyond the unique values");
      int32_t& translated = translation[static_cast<size_t>(v)];
      if (translated < 0) translated = textIndexOf(v);
      v = translated;
    }
    values.FValueIndexes.Set(i, v);
  }
}

void FillColumn(TDataSetColumn& column, TTableItem& item, const TTable& table, const std::vector<int32_t>& records,
                const TFormatSettings& settings, bool mergeEqualTexts) {
  const auto count = static_cast<int32_t>(records.size());
  // Reading the value indexes first initializes the item, so that its unique count is known.
  const std::vector<TValueIndex> indexes = item.ValueIndexesForTable(table);
  const int32_t uniqueCount = std::max(item.UniqueValueCount(), 0);
  const bool global = item.Table() && item.Table()->IsGlobal();
  TAttributeValues& values = column.Values;
  values.ClearValues();
  if (!mergeEqualTexts) {
    // A column only written out as text needs no hash that makes equal texts of two values one.
    int32_t next = 0;
    TranslateRecords(values, indexes, uniqueCount, global, records, [&](TValueIndex v) {
      values.FUniqueValues.Add(item.ValueToString(v, settings));
      return next++;
    });
    values.SetWidthForUniqueCount(values.UniqueCount());
    return;
  }
  // No more texts than the item has values: a hash sized by the records would be mostly empty.
  values.BeginUniqueValues(std::min(count, uniqueCount));
  // The hash closes however the filling ends, so that the column can be read or cleared afterwards.
  const lu::on_leave closeHash([&values] {
    if (values.UniqueValuesHashes) values.EndUniqueValues();
  });
  TranslateRecords(values, indexes, uniqueCount, global, records, [&](TValueIndex v) {
    return values.UniqueValuesHashes->AddOrFind(item.ValueToString(v, settings));
  });
  values.EndUniqueValues();
  values.SetWidthForUniqueCount(values.UniqueCount());
}

// The extension without its dot, lower case; empty for a name without one.
std::string LowerExtension(const std::string& fileName) {
  std::string ext = ExtractFileExt(fileName);
  if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

bool IsDataFileExtension(const std::string& ext) { return ext == "lun" || ext == "csv" || ext == "tsv"; }

double MaxValueOf(TTableItem& item) {
  if (const auto* attribute = dynamic_cast<const TAttribute*>(&item)) return attribute->MaxValue();
  double max = -std::numeric_limits<double>::infinity();
  for (TValueIndex v = 0; v < item.UniqueValueCount(); ++v) {
    const double x = item.NumericValue(v);
    if (x > max) max = x;
  }
  return max;
}

// The number format of an attribute's cells by its data type.
int32_t CellNumFormat(TTableItem& item, const TExcelExportFormats& book) {
  switch (item.DataType()) {
    case adtInteger:
      return ExcelNumFormatInteger;
    case adtDouble:
      return ExcelNumFormatTwoDecimals;
    case adtDateTime:
      return book.DateTimeFormat;
    case adtDate:
      return ExcelNumFormatDate;
    case adtTime:
      return ExcelNumFormatTime;
    case adtDuration:
      return MaxValueOf(item) < 1.0 ? ExcelNumFormatTime : book.DurationFormat;
    case adtCurrency: {
      if (!item.Initialized()) item.Initialize();
      const std::string s = item.ComputedDisplaySettings().Format.CurrencyString;
      return book.Book->AddCustomNumFormat(s + " * _(#.00_);" + s + " * (#.00);" + s + " * _(_0-_0_0_);@");
    }
    case adtPercentage:
      return ExcelNumFormatPercent;
    case adtBoolean:
      return ExcelNumFormatGeneral;
    default:
      return ExcelNumFormatText;
  }
}

void BuildDataSetColumns(TTable& table, TVisualizationDataSet& dataSet, const std::vector<int32_t>& records,
                         const TExportAttributeList& attributes, const TFormatSettings& settings, int32_t namesMode,
                         bool mergeEqualTexts) {
  LU_ASSERT(records.size() <= static_cast<size_t>(std::numeric_limits<int32_t>::max()));
  dataSet.Clear();
  dataSet.FRecordCount = static_cast<int32_t>(records.size());
  TMultiDataSet& multiDataSet = *lu::assert_not_null(table.MultiDataSet);
  const std::map<TUID, std::string> compatibility = CompatibilityNames(table.ModelReader());
  for (const auto& entry : attributes) {
    TTableItem* item = ExportedAttribute(multiDataSet, table, entry.first);
    if (!item) continue;
    TFormatSettings columnSettings = settings;
    if (item->DataType() == adtCurrency) {
      if (!item->Initialized()) item->Initialize();
      columnSettings.CurrencyString = item->ComputedDisplaySettings().Format.CurrencyString;
    }
    const std::string name = ColumnName(*item, namesMode, compatibility);
    FillColumn(*dataSet.AddColumn(name), *item, table, records, columnSettings, mergeEqualTexts);
  }
}

}  // namespace

void BuildDataSet(TTable& table, TVisualizationDataSet& dataSet, const std::vector<int32_t>& records,
                  const TExportAttributeList& attributes, const TFormatSettings& settings, int32_t namesMode) {
  BuildDataSetColumns(table, dataSet, records, attributes, settings, namesMode, true);
}

void SaveDataFile(TTable& table, bool onlyOutputInDataServer, TStream& stream, const std::string& extension,
                  int32_t namesMode, int32_t skipPrivate, int32_t keepAttributeOrder) {
  LU_ASSERT_REPORT(table.FOutputInDataServer || !onlyOutputInDataServer, "OutputInDataServer || !OnlyOutputInDataServer",
                   __LINE__, "");
  const TStderrTrace trace("Exporting Table " + table.FName);
  std::vector<int32_t> records(static_cast<size_t>(std::max(table.DataCount(), 0)));
  std::iota(records.begin(), records.end(), 0);
  TExportAttributeList attributes;
  for (const auto& item : table.FAttributeArray) {
    if (item->IsExportedColumn(skipPrivate != 0, namesMode)) attributes.emplace_back(item->UID(), std::string());
  }
  TVisualizationDataSet dataSet;
  // Text files only show the texts: equal texts of two values need not become one value.
  BuildDataSetColumns(table, dataSet, records, attributes, StandardFormatSettings, namesMode, extension == "lun");
  if (keepAttributeOrder == 0) std::sort(dataSet.FColumns.begin(), dataSet.FColumns.end(), ColumnNameLess);
  if (extension == "lun") {
    dataSet.SaveToStream(stream);
  } else if (extension == "csv" || extension == "tsv") {
    dataSet.ExportCsv(stream, '\t', false, false);
  } else {
    throw lu::exception("File format unsupported");
  }
}

void SaveDataFileByName(TTable& table, bool onlyOutputInDataServer, const std::string& fileName, int32_t namesMode,
                        int32_t skipPrivate, int32_t keepAttributeOrder) {
  const std::string extension = LowerExtension(fileName);
  if (!IsDataFileExtension(extension)) {
    throw lu::exception("FileName should contain a extension and only lun, csv and tsv are supported");
  }
  if (onlyOutputInDataServer && !table.FOutputInDataServer) return;
  // Written beside the path and moved into place only when complete: a failed export keeps the old file
  // instead of destroying it (lost data).
  TSaveFileStream file(fileName);
  SaveDataFile(table, onlyOutputInDataServer, file, extension, namesMode, skipPrivate, keepAttributeOrder);
  file.Commit();
}

void WriteExcelSheets(TTable& table, const TExcelExportFormats& book, TExcelSheet& firstSheet,
                      const TExportAttributeList& attributes, uint32_t headerRow, const TRecordSelection& selection,
                      const TExportTextTranslator& translate) {
  TMultiDataSet& multiDataSet = *lu::assert_not_null(table.MultiDataSet);
  std::vector<TTableItem*> kept;
  for (const auto& entry : attributes) {
    if (TTableItem* item = ExportedAttribute(multiDataSet, table, entry.first)) kept.push_back(item);
  }
  TExcelRecordRows rows(*book.Book, firstSheet, headerRow);
  const int32_t recordCount = table.DataCount();
  std::string text;
  for (size_t c = 0; c < kept.size(); ++c) {
    TTableItem& item = *kept[c];
    const auto column = static_cast<uint32_t>(c);
    const std::string header = item.DisplayName();
    firstSheet.WriteString(headerRow, column, translate ? translate(header) : header);
    TExcelFormat* format = book.Book->AddFormat();
    format->SetNumFormat(CellNumFormat(item, book));
    const TAttributeDataType type = item.DataType();
    const std::vector<TValueIndex> indexes = item.ValueIndexesForTable(table);
    rows.StartColumn();
    for (int32_t r = 0; r < recordCount; ++r) {
      if (!selection.IsSelected(r)) continue;
      const auto [sheet, row] = rows.Next();
      const TValueIndex v = indexes[static_cast<size_t>(r)];
      if (v < 0) continue;
      if (type >= adtInteger && type <= adtCurrency) {
        sheet->WriteNumber(row, column, item.NumericValue(v), format);
      } else if (type == adtPercentage) {
        sheet->WriteNumber(row, column, item.NumericValue(v) / 100, format);
      } else if (type == adtBoolean) {
        // A NaN counts as true.
        sheet->WriteBoolean(row, column, item.NumericValue(v) != 0);
      } else {
        text = item.ValueToString(v, StandardFormatSettings);
        ReplaceWorkbookControlCharacters(text);
        sheet->WriteString(row, column, text);
      }
    }
  }
}

}  // namespace DudizezAzevoz
