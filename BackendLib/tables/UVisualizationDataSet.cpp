#include "tables/UVisualizationDataSet.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "UStreams.h"
#include "UTextHelpers.h"
#include "datasources/UAutomaticTypeDetection.h"
#include "datasources/UDatasourceFile.h"
#include "lu/assert_not_null.h"
#include "log/ULogging.h"
#include "storage/streams/UEncryptedCompressedStream.h"
#include "storage/arrays/UHashedArray.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UVisualizationDataSetHooks.h"
#include "text/UStringRoutines.h"


#include <atomic>
#include <exception>
#include <limits>

namespace DudizezAzevoz {

namespace {

// The first SAP load of the process sends one usage event.
std::atomic<bool> SapUsageNotYetSent{true};


}  // namespace

TAttributeValues::TAttributeValues() = default;

TAttributeValues::~TAttributeValues() = default;

void TAttributeValues::BeginUniqueValues(int32_t expected) {
  LU_ASSERT(!UniqueValuesHashes);
  LU_ASSERT_REPORT(UniqueValues().Count() == 0, "UniqueValues().empty()", __LINE__, "");
  UniqueValuesHashes = std::make_unique<THashedStringArray>(expected < 0 ? 0 : expected);
}

int32_t TAttributeValues::SetValue(int32_t record, std::string_view text) {
  LU_ASSERT(UniqueValuesHashes);
  FValuesHash.clear();
  const int32_t index = UniqueValuesHashes->AddOrFind(text);
  FValueIndexes.Set(record, index);
  return index;
}

void TAttributeValues::EndUniqueValues() {
  LU_ASSERT_REPORT(FUniqueValues.Count() == 0, "FUniqueValues.empty()", __LINE__, "");
  LU_ASSERT(UniqueValuesHashes);
  FUniqueValues = UniqueValuesHashes->TakeArray();
  UniqueValuesHashes.reset();
}

void TAttributeValues::SetWidthForUniqueCount(int32_t u) {
  // The width of the largest index that u values could need plus one: 11 values take 4 bits.
  FValueIndexes.SetBitsFor(u);
}

void TAttributeValues::FillValues(int32_t capacity, int32_t count,
                                  const std::function<std::string_view(int32_t)>& textOf) {
  ClearValues();
  BeginUniqueValues(capacity);
  try {
    FValueIndexes = TArrayOfValueIndexPacked();
    FValueIndexes.SetIndBits(3);
    FValueIndexes.SetLength(count);
    for (int32_t i = 0; i < count; ++i) SetValue(i, textOf(i));
  } catch (...) {
    // The hash is closed in any case; the first failure is the one raised, a second one is logged.
    try {
      EndUniqueValues();
    } catch (const std::exception& e) {
      Log(std::string("Error: Unique values not closed: ") + e.what());
    }
    throw;
  }
  EndUniqueValues();
  SetWidthForUniqueCount(UniqueCount());
}

void TAttributeValues::SetValues(const std::vector<std::string>& texts) {
  LU_ASSERT(texts.size() <= static_cast<size_t>(std::numeric_limits<int32_t>::max()));
  const auto n = static_cast<int32_t>(texts.size());
  FillValues(n, n, [&texts](int32_t i) { return std::string_view(texts[static_cast<size_t>(i)]); });
}

void TAttributeValues::ClearValues() {
  LU_ASSERT(!UniqueValuesHashes);
  FUniqueValues.Clear();
}

const TMemoryMappedStrings& TAttributeValues::UniqueValues() const {
  LU_ASSERT(!UniqueValuesHashes);
  return FUniqueValues;
}

std::string_view TAttributeValues::ValueString(int32_t record) const {
  if (record < 0 || record >= FValueIndexes.Length()) return {};
  const int32_t index = FValueIndexes.Get(record);
  if (index < 0) return {};
  const TMemoryMappedStrings& values = UniqueValues();
  LU_ASSERT(static_cast<uint64_t>(index) < values.Count());
  return values.Get(static_cast<uint64_t>(index));
}

std::string TAttributeValues::ValuesHash() {
  if (FValuesHash.empty()) {
    TStringStream packed;
    const TLoadSave ls(lseSaveXML, TVersionSet(ValuesHashMajorVersion, {}), TVersionSet(ValuesHashMinorVersion, {}));
    FValueIndexes.tofromStream(ls, packed);
    FValuesHash = MD5HexOfStrings(UniqueValues()) + SHA1Hex(packed.Data());
  }
  return FValuesHash;
}

TDataSetColumn::TDataSetColumn() = default;

TDataSetColumn::~TDataSetColumn() = default;

bool ColumnNameLess(const std::unique_ptr<TDataSetColumn>& a, const std::unique_ptr<TDataSetColumn>& b) {
  const int32_t c = CompareText(a->Name, b->Name);
  if (c != 0) return c < 0;
  return CompareCaseSensitive(b->Name, a->Name) < 0;
}

void TDataSetColumn::DetectType() {
  if (TypeDetected != 0) return;
  TAutomaticTypeDetection detection;
  DataType = detection.DetectType(Values.UniqueValues(), FormatSettings);
  TypeDetected = 1;
}

IDataRunContext::~IDataRunContext() = default;

TVisualizationDataSet::TVisualizationDataSet() = default;

TVisualizationDataSet::~TVisualizationDataSet() = default;

void TVisualizationDataSet::Clear() {
  FColumns.clear();
  FRecordCount = 0;
  FRunInformation = TDataRunInformation();
}

bool TVisualizationDataSet::HasColumn(std::string_view name) const {
  for (const auto& column : FColumns) {
    if (CompareText(column->Name, name) == 0) return true;
  }
  return false;
}

TDataSetColumn* TVisualizationDataSet::FindAttributeValues(const std::string& name) const {
  const std::string trimmed = Trim(name);
  for (const auto& column : FColumns) {
    if (CompareText(column->Name, trimmed) == 0) return column.get();
  }
  return nullptr;
}

TDataSetColumn* TVisualizationDataSet::AppendColumn(const std::string& name) {
  auto column = std::make_unique<TDataSetColumn>();
  column->Name = name;
  FColumns.push_back(std::move(column));
  return FColumns.back().get();
}

TDataSetColumn* TVisualizationDataSet::FindOrAddColumn(const std::string& name) {
  if (TDataSetColumn* found = FindAttributeValues(name)) return found;
  return AppendColumn(Trim(name));
}

TDataSetColumn* TVisualizationDataSet::AppendNumberedColumn(const std::string& base) {
  for (int64_t k = 2;; ++k) {
    const std::string candidate = base + IntToStr(k);
    if (!HasColumn(candidate)) return FindOrAddColumn(candidate);
  }
}

TDataSetColumn* TVisualizationDataSet::AddColumn(const std::string& name) {
  if (!name.empty() && !HasColumn(name)) return FindOrAddColumn(name);
  if (name.empty()) {
    FEmptyColumnNames = true;
    return AppendNumberedColumn("A");
  }
  FDuplicateColumnNames = true;
  return AppendNumberedColumn(name);
}

TDataSetColumn* TVisualizationDataSet::AddReadColumn(const std::string& name) {
  const std::string trimmed = Trim(name);
  if (!FindAttributeValues(trimmed)) return AppendColumn(trimmed);
  FDuplicateColumnNames = true;
  return AppendNumberedColumn(trimmed.empty() ? "A" : trimmed);
}

bool TVisualizationDataSet::LoadData(const IDataRunContext& core, const std::string& baseDir, TDatasource& source,
                                     const std::string& tableName) {
  FEmptyColumnNames = false;
  FDuplicateColumnNames = false;
  NoteDataLoadStart(tableName);
  LogAttr("Load data for table " + tableName);
  bool result = true;
  try {
    Clear();
    const TDateTime start = NowUtc();
    switch (source.OutputMethod()) {
      case dsiNativeStream: {
        const auto* native = lu::assert_not_null(dynamic_cast<const IDataNativeStream*>(&source));
        // A data file is read once from start to end: deciphering and inflation run ahead of the reading.
        TEncryptedCompressedStreamReader reader(native->OpenStream(baseDir), "", TReadAhead::Threads);
        tofromNativeStream(TLoadSave(lseLoadBinary, TVersionSet(-1, {}), TVersionSet(-1, {})), reader);
        // The data end with their checksum, behind the last bytes read.
        reader.SkipToEnd();
        break;
      }
      case dsiRawLoader: {
        const auto* raw = lu::assert_not_null(dynamic_cast<const IDataRawLoader*>(&source));
        if (dynamic_cast<const TDatasourceSap*>(&source) && SapUsageNotYetSent.exchange(false)) {
          SendSapUsageTelemetry();
        }
        raw->Open(baseDir, TRawDataLoader(this));
        break;
      }
      default:
        LU_ASSERT_REPORT(false, "impossible", __LINE__, "");
    }
    if (FEmptyColumnNames) Log("Warning: Empty column name(s) in " + tableName + ".");
    if (FDuplicateColumnNames) Log("Warning: Duplicate column name(s) in " + tableName + ".");
    if (!dynamic_cast<const TDatasourceNativeFile*>(&source)) {
      FRunInformation.InstallationName = core.MailReportId();
      FRunInformation.OrganizationCode = core.OrganizationCode();
      FRunInformation.OrganizationName = core.OrganizationName();
      FRunInformation.DataRunId = core.DataRunId();
      FRunInformation.QueryStartTime = start;
      FRunInformation.QueryStopTime = NowUtc();
    }
    FRunInformation.DataLoadTime = start;
  } catch (const std::exception& e) {
    // The boundary of a load: whatever went wrong, the table gets an empty data set and a log line.
    Clear();
    Log("Error: While loading " + tableName + " => " + e.what());
    result = false;
  }
  LogAttr("Stop load data for table: " + tableName + " count: " + IntToStr(FRecordCount));
  NoteDataLoadStop(tableName);
  return result;
}

}  // namespace DudizezAzevoz
