
#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "datasources/UAutomaticTypeDetection.h"
#include "datasources/UDatasourceFile.h"
#include "datasources/UDatasourceSap.h"
#include "datasources/URawDataLoader.h"
#include "log/ULogging.h"
#include "lu/assert_not_null.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UEncryptedCompressedStream.h"
#include "tables/UVisualizationDataSet.h"
#include "tables/UVisualizationDataSetHooks.h"

#include <exception>

namespace DudizezAzevoz {

bool TVisualizationDataSet::LoadData(const IDataRunContext& core, const std::string& baseDir, TDatasource& source,
                                     const std::string& tableName) {
  TVisualizationDataSet& dataSet = *this;
  dataSet.FEmptyColumnNames = false;
  dataSet.FDuplicateColumnNames = false;
  NoteDataLoadStart(tableName);
  LogAttr("Load data for table " + tableName);
  bool result = true;
  try {
    dataSet.Clear();
    const TDateTime start = NowUtc();
    switch (source.OutputMethod()) {
      case dsiNativeStream: {
        const auto* native = lu::assert_not_null(dynamic_cast<const IDataNativeStream*>(&source));
        // A data file is read once from start to end: deciphering and inflation run ahead of the reading.
        TEncryptedCompressedStreamReader reader(native->OpenStream(baseDir), "", TReadAhead::Threads);
        dataSet.tofromNativeStream(TLoadSave(lseLoadBinary, TVersionSet(-1, {}), TVersionSet(-1, {})), reader);
        // The data end with their checksum, behind the last bytes read.
        reader.SkipToEnd();
        break;
      }
      case dsiRawLoader: {
        const auto* raw = lu::assert_not_null(dynamic_cast<const IDataRawLoader*>(&source));
        if (dynamic_cast<const TDatasourceSap*>(&source) && SapUsageNotYetSent.exchange(false)) {
          SendSapUsageTelemetry(core);
        }
        raw->Open(baseDir, TRawDataLoader(&dataSet));
        break;
      }
      default:
        LU_ASSERT_REPORT(false, "impossible", __LINE__, "");
    }
    if (dataSet.FEmptyColumnNames) Log("Warning: Empty column name(s) in " + tableName + ".");
    if (dataSet.FDuplicateColumnNames) Log("Warning: Duplicate column name(s) in " + tableName + ".");
    if (!dynamic_cast<const TDatasourceNativeFile*>(&source)) {
      dataSet.FRunInformation.InstallationName = core.MailReportId();
      dataSet.FRunInformation.OrganizationCode = core.OrganizationCode();
      dataSet.FRunInformation.OrganizationName = core.OrganizationName();
      dataSet.FRunInformation.DataRunId = core.DataRunId();
      dataSet.FRunInformation.QueryStartTime = start;
      dataSet.FRunInformation.QueryStopTime = NowUtc();
    }
    // For a native data file too: the data set's load, which owns the run information, sets the load
    // time in every case; the sources' side, which would leave it to the file, only describes the load.
    dataSet.FRunInformation.DataLoadTime = start;
  } catch (const std::exception& e) {
    // The boundary of a load: whatever went wrong, the table gets an empty data set and a log line.
    dataSet.Clear();
    Log("Error: While loading " + tableName + " => " + e.what());
    result = false;
  }
  LogAttr("Stop load data for table: " + tableName + " count: " + IntToStr(dataSet.FRecordCount));
  NoteDataLoadStop(tableName);
  return result;
}

void TDataSetColumn::DetectType() {
  if (TypeDetected != 0) return;
  TAutomaticTypeDetection detection;
  DataType = detection.DetectType(Values.UniqueValues(), FormatSettings);
  TypeDetected = 1;
}

}  // namespace DudizezAzevoz
