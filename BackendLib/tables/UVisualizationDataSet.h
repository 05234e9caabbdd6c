#pragma once

// The loaded data of a table: its records as named columns, each column holding every distinct
// text once and, per record, the index of that record's text. Filled by a data source, read from
// and written to the native data file (".lun"), joined with other data sets and exported.

#include "UDateTime.h"
#include "UEnumerations.h"
#include "model/UFormatSettingsManager.h"
#include "storage/arrays/UArrayOfValueIndexPacked.h"
#include "storage/arrays/UMemoryMappedFile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace DudizezAzevoz {

class ITelemetryContext;
class TBXMLNode;
class TDatasource;
class TExcelSheet;
struct TExcelExportFormats;
class THashedStringArray;
class TLoadSave;
class TStream;

// The versions of the native data stream that this build writes.
inline constexpr int32_t NativeDataMajorVersion = 9;
inline constexpr int32_t NativeDataMinorVersion = 76;
// The newest Major a native stream may carry: the attribute cache writes the same stream form
// at its own Major, so the larger of the two bounds the reader.
inline constexpr int32_t AttributeCacheMajorVersion = 212;
inline constexpr int32_t HighestNativeDataMajorVersion =
    NativeDataMajorVersion > AttributeCacheMajorVersion ? NativeDataMajorVersion : AttributeCacheMajorVersion;

// Where the native stream changed; tested through TLoadSave like every other version gate.
// The oldest native streams read at all; an older one fails an assertion once its body is read.
inline constexpr int32_t MinorNativeOldestReadable = 6;
// Unique values as one string-array block with the values hash (a count and single texts before).
inline constexpr int32_t MajorNativeUniqueValuesBlock = 12;
// The stored text after the columns.
inline constexpr int32_t MajorNativeStoredText = 17;
// The metadata block with the run information after the columns.
inline constexpr int32_t MinorNativeRunInformation = 26;

// The version of the metadata block's own layout that this build writes and understands.
inline constexpr int32_t NativeMetadataVersion = 1;
// The versions that the metadata document is written at. Fixed with the block's layout: the
// document does not follow the application's versions.
inline constexpr int32_t NativeMetadataDocumentMajorVersion = 218;
inline constexpr int32_t NativeMetadataDocumentMinorVersion = 210;
// The versions of the packed indexes in the values hash. Fixed, so that a hash stays the same
// from build to build.
inline constexpr int32_t ValuesHashMajorVersion = 218;
inline constexpr int32_t ValuesHashMinorVersion = 210;

// Where and when a data set's data was produced.
struct TDataRunInformation {
  std::string InstallationName;
  std::string OrganizationCode;
  std::string OrganizationName;
  std::string DataRunId;
  TDateTime DataLoadTime;
  TDateTime QueryStartTime;
  TDateTime QueryStopTime;
};

// The values of one column: the unique texts and one packed value index per record. While
// values are being added the unique texts live in a hash (UniqueValuesHashes) and FUniqueValues
// is empty; between loads the hash is gone. Value indexes count from 0 into the unique texts;
// the indexes -4 to -1 are special values, which read as the empty text.
class TAttributeValues {
 public:
  TAttributeValues();
  virtual ~TAttributeValues();
  TAttributeValues(const TAttributeValues&) = delete;
  TAttributeValues& operator=(const TAttributeValues&) = delete;

  // Opens the hash with room for that many texts; only on a column without unique values.
  void BeginUniqueValues(int32_t expected);
  // Only between BeginUniqueValues and EndUniqueValues; returns the text's value index.
  int32_t SetValue(int32_t record, std::string_view text);
  void EndUniqueValues();
  // One text per record; the packed width then fits the unique count.
  void SetValues(const std::vector<std::string>& texts);
  // The same for count records whose texts textOf gives; the hash starts with room for capacity texts.
  void FillValues(int32_t capacity, int32_t count, const std::function<std::string_view(int32_t)>& textOf);
  void ClearValues();
  const TMemoryMappedStrings& UniqueValues() const;
  int32_t UniqueCount() const { return static_cast<int32_t>(UniqueValues().Count()); }
  // The empty text for a record beyond the packed indexes or with a special value index. The
  // view lives as long as the unique values stay unchanged.
  std::string_view ValueString(int32_t record) const;
  // The values block of the native stream. Loading refuses counts, lengths and value indexes
  // that the data cannot hold.
  void tofromStream(const TLoadSave& ls, TStream& stream);
  // The identity text of the values, computed on first use after a change.
  std::string ValuesHash();
  // Narrows the packed width to what u unique values need: 4, 8, 16 or 32 bits per record.
  void SetWidthForUniqueCount(int32_t u);

  std::string FValuesHash;
  TMemoryMappedStrings FUniqueValues;
  std::unique_ptr<THashedStringArray> UniqueValuesHashes;
  TArrayOfValueIndexPacked FValueIndexes;
};

// One column of a data set. The type and format settings are found again after every load.
class TDataSetColumn {
 public:
  TDataSetColumn();
  ~TDataSetColumn();

  // Runs the automatic type detection on the column once; later calls keep the type found. Defined with
  // the type detection, in datasources/.
  void DetectType();

  // Set by DetectType once it has found the column's type.
  int32_t TypeDetected = 0;
  TAttribType DataType = atString;
  TFormatSettingsManager FormatSettings;
  TAttributeValues Values;
  std::string Name;
};

// The order of exported columns: names by CompareText, and of two names equal but for the case of
// their letters the one whose bytes compare higher first (lower case before upper case).
bool ColumnNameLess(const std::unique_ptr<TDataSetColumn>& a, const std::unique_ptr<TDataSetColumn>& b);

// What a load takes from the core of the process for its run information.
class IDataRunContext {
 public:
  virtual ~IDataRunContext();
  virtual std::string MailReportId() const = 0;
  virtual std::string OrganizationCode() const = 0;
  virtual std::string OrganizationName() const = 0;
  virtual std::string DataRunId() const = 0;
  // Where the load's usage events go; none outside a core, and then nothing is sent.
  virtual const ITelemetryContext* TelemetryContext() const { return nullptr; }
};

// The quoting of delimited text: a field with the delimiter, a double quote, CR or LF (or every
// field, with QuoteAll) is enclosed in double quotes, its double quotes doubled. With GuardFormulas,
// which only the export task's file for spreadsheets sets, a field that StartsLikeFormula gets an
// apostrophe in front (inside the quotes): a user's text opened in a spreadsheet would otherwise be
// computed as a formula. Machine readers and data loads read the other files back, so those keep
// every value as it is.
struct TCsvFieldQuoter {
  char Delimiter = '\t';
  bool QuoteAll = false;
  bool GuardFormulas = false;
  void Append(std::string& line, std::string_view field) const;
};

// The loaded data of one table. Column names are distinct under CompareText.
class TVisualizationDataSet {
 public:
  TVisualizationDataSet();
  virtual ~TVisualizationDataSet();
  TVisualizationDataSet(const TVisualizationDataSet&) = delete;
  TVisualizationDataSet& operator=(const TVisualizationDataSet&) = delete;

  // The body of the native stream: record count, columns, stored text, run information.
  virtual void tofromNativeFile(const TLoadSave& ls, TStream& stream);

  // Frees the columns and resets the record count and run information; the stored text and the
  // two name flags stay.
  void Clear();
  // An empty name becomes "A2", "A3", ...; a name present already gets the first free number
  // appended; a name that matches an existing one only after trimming returns that column.
  TDataSetColumn* AddColumn(const std::string& name);
  // The column of the trimmed name (letter case ignored), appended when missing.
  TDataSetColumn* FindOrAddColumn(const std::string& name);
  TDataSetColumn* FindAttributeValues(const std::string& name) const;
  // The untrimmed name, letter case ignored.
  bool HasColumn(std::string_view name) const;

  // A whole native stream, in the direction of the context (lseSaveBinary or lseLoadBinary).
  bool tofromNativeStream(TLoadSave ls, TStream& stream);
  // The native data file: written beside the path and moved into place when complete.
  void SaveNativeFile(const std::string& path);
  // A data set that saves as this one would now and stays so however this one changes or ends:
  // its large arrays are shared (a change of either side copies them first), the rest copied.
  // Only the parts that the native stream holds; no column may be taking values.
  std::unique_ptr<TVisualizationDataSet> SaveSnapshot();
  // The native stream inside the encrypted compressed container with the empty key.
  void SaveToStream(TStream& stream);
  // The native stream without a container.
  void SavePlainToStream(TStream& stream);

  // Makes this data set the records of all given ones, one after another, with the union of
  // their columns; a column that a data set lacks holds the empty text for its records.
  void Concatenate(std::span<const TVisualizationDataSet* const> dataSets);
  // A column "OrganizationCode" with the run information's code in every record, unless a
  // column of that name exists.
  void AddOrganizationCodeColumn();
  // The "names" and "values" arrays of the node; JSON modes only.
  void tofromJSON(const TLoadSave& ls, const std::shared_ptr<TBXMLNode>& node);

  // Loads the data of one table from its source. False after an error, which is logged, and then the
  // data set is empty. Defined with the data sources, in datasources/.
  bool LoadData(const IDataRunContext& core, const std::string& baseDir, TDatasource& source,
                const std::string& tableName);

  void ExportCsv(TStream& stream, char delimiter, bool quoteAll, bool byteOrderMark, bool guardFormulas = false);
  void ExportJson(TStream& stream);
  // The form chosen by the extension: ".lun", ".xlsx", ".json", or tab-separated text; ".gz"
  // compresses the form of the name before it. A path of "-" and its extension writes to standard
  // output. A failed export leaves the target as it was. Defined with the workbook and gzip writers,
  // in export/.
  void ExportToFile(const std::string& path);
  // Fills the first sheet and as many further sheets as the records need.
  void ExportExcel(const TExcelExportFormats& formats, TExcelSheet& firstSheet);

  int32_t FRecordCount = 0;
  bool FEmptyColumnNames = false;
  bool FDuplicateColumnNames = false;
  std::string FStoredText;
  TDataRunInformation FRunInformation;
  // Add columns through the members above: they keep the name index. Columns appended, removed or
  // reordered here directly are noticed (lookups scan until the next adding member rebuilds the
  // index); a column renamed here directly, or swapped for another at the same count, is not.
  std::vector<std::unique_ptr<TDataSetColumn>> FColumns;

 private:
  // Hash and equality of names as CompareText sees them: ASCII letters without case.
  struct TNameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const;
  };
  struct TNameEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  template <typename T>
  using TByName = std::unordered_map<std::string, T, TNameHash, TNameEqual>;
  // What IndexLookup answers when the index does not match FColumns.
  static constexpr int64_t IndexOutOfDate = -2;

  TDataSetColumn* AppendColumn(const std::string& name);
  // base + 2, base + 3, ...: the first name that no column has.
  TDataSetColumn* AppendNumberedColumn(const std::string& base);
  // Reading keeps every column: a trimmed name that matches an earlier column gets a number.
  TDataSetColumn* AddReadColumn(const std::string& name);
  // The position of the first column of that name, or -1; scans when the index is out of date.
  int64_t ColumnPosition(std::string_view name) const;
  // The same, first rebuilding an index found out of date.
  int64_t IndexedColumnPosition(std::string_view name);
  // The index's answer: a position, -1, or IndexOutOfDate.
  int64_t IndexLookup(std::string_view name) const;
  void RebuildColumnIndex();

  // Each column's position by name, and the column count it was kept for: any other count means
  // columns were added or removed from outside.
  TByName<size_t> FColumnIndex;
  size_t FIndexedCount = 0;
  // Per base of numbered names, the number last found free: every number from 2 below it is taken.
  // Clear and each rebuild forget them, as columns may have gone.
  TByName<int64_t> FNextNumbers;
};

// The root of the native data file's metadata document, an empty "LUN-MetaData" element.
std::shared_ptr<TBXMLNode> CreateNativeMetaDataRoot();

}  // namespace DudizezAzevoz
