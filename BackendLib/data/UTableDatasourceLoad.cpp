/*
 * Reads one data source into a table and skips the reading when nothing has changed.
 * LoadFromDatasource resolves the source's path against the root of the scope and builds a
 * fingerprint from the source's settings and the file's time. If the loaded data set carries the
 * same fingerprint it stays; otherwise a new one is read, stamped and installed through
 * SetDataSet.
 */
#include "data/UTableDatasource.h"

#include "DateUtils.h"
#include "SysUtils.h"
#include "UStreams.h"
#include "application/UApplication.h"
#include "core/UCore.h"
#include "datasources/UDatasource.h"
#include "log/ULogging.h"
#include "storage/document/UBXMLContainer.h"
#include "tables/UVisualizationDataSet.h"
#include "lu/exception.h"

#include <QDateTime>
#include <QFileInfo>

#include <stdexcept>

namespace DudizezAzevoz {

namespace {

// The run information a load takes from the core of the process.
class TCoreRunContext : public IDataRunContext {
 public:
  explicit TCoreRunContext(const TCore* core) : FCore(core) {}
  std::string MailReportId() const override { return FCore ? FCore->InstallId() : std::string(); }
  std::string OrganizationCode() const override { return FCore ? FCore->UserSession().OrganizationCode : std::string(); }
  std::string OrganizationName() const override { return {}; }
  std::string DataRunId() const override { return FCore ? FCore->RunId() : std::string(); }

 private:
  // Borrowed, so the core must outlive this object. It may be null, and the texts are then empty.
  const TCore* FCore;
};

}  // namespace

TTableDatasourceCommon::~TTableDatasourceCommon() = default;

void TTableDatasourceCommon::SetDataSet(std::unique_ptr<TVisualizationDataSet> data) {
  // De-initializing comes first, while the old data set still exists; the assignment below
  // destroys it.
  DeInitialize(doAttributes, "Set dataset");
  FData = std::move(data);
}

TDateTime FileDateUTC(const std::string& path) {
  const QFileInfo info(QString::fromStdString(path));
  // Zero stands for no usable file time, and LoadFromDatasource then neither adds an entry nor
  // compares.
  if (!info.exists() || !info.isFile()) return TDateTime(0);
  const QDateTime utc = info.lastModified().toUTC();
  // Days with a fraction: 43,200,000 ms after the Unix epoch is half a day and gives UnixDateDelta
  // + 0.5.
  return TDateTime(static_cast<double>(UnixDateDelta) + static_cast<double>(utc.toMSecsSinceEpoch()) / 86'400'000.0);
}

std::string DatasourceFingerprintEntry(const TDatasource& source, TDateTime fileTimeUTC) {
  TBXMLDocument document;
  const TBXMLNodePtr root = document.DocumentElementByName("root");
  // tofromXML serves both directions and so is not const.
  const_cast<TDatasource&>(source).tofromXML(WriteVersionInfo(document, lseSaveForHash), root);
  TStringStream stream;
  WriteBXMLJSON(stream, root);
  // The settings are part of the text, so changing them forces a new read even when the file is
  // the same. The time is written to the millisecond, which tells apart two writes within one
  // second.
  return stream.TakeData() + "|" + FormatDateTime(fileTimeUTC, "yyyy-mm-dd hh:nn:ss.zzz", "en") + "\n";
}

std::string TTableDatasourceCommon::ScopeRootPath(TDSTableScope scope) const {
  const TApplication* application = GetApplication();
  switch (scope) {
    case dsNone:
    case dsCacheDataDir:
      if (!application) return {};
      if (!application->DataDir.empty()) return IncludeTrailingPathDelimiter(application->DataDir);
      // Without a data folder the cache lies beside the application file: resolving against that
      // folder keeps the cache's writer and reader on the same file.
      return application->FileName.empty() ? std::string() : ExtractFilePath(application->FileName);
    case dsApplicationBackwardCompat:
      throw lu::exception(
          "The 'Project' datasource scope is no longer supported, use 'Workspace' with a path relative to the "
          "workspace root instead.");
    case dsServer:
    case dsWorkspace:
      return application && application->Core() ? application->Core()->ApplicationsRoot() : std::string();
  }
  // Reached by a number outside the enum, which TTableDatasourceExternal::tofromXML can cast from
  // a document.
  throw lu::exception("internal error");
}

bool TTableDatasourceCommon::LoadFromDatasource(TDatasource& source, TDSTableScope scope) {
  const std::string root = ScopeRootPath(scope);
  const std::string path = source.ResolvePath(root);
  const TDateTime time = path.empty() ? TDateTime(0) : FileDateUTC(path);
  std::string fingerprint = "MetaData-v0\n";
  if (time != 0) fingerprint += DatasourceFingerprintEntry(source, time);
  // Without a file time, or before the first load, there is nothing to compare and the source is
  // read.
  if (time != 0 && FData) {
    const bool match = FData->FStoredText == fingerprint;
    std::string line = match ? "MATCH" : "MISS ";
    line += " timestamp info for ";
    line += FName;
    LogAttr(line);
    // The current data set stays installed, and the table is not de-initialized.
    if (match) return true;
  }
  auto data = std::make_unique<TVisualizationDataSet>();
  const TApplication* application = GetApplication();
  const TCoreRunContext run(application ? application->Core() : nullptr);
  const bool loaded = data->LoadData(run, root, source, FName);
  std::string line = "LDFI ";
  line += loaded ? "1 " : "0 ";
  line += FName + " " + path;
  LogAttr(line);
  data->FStoredText = fingerprint;
  // Installed after a failed read too, so the previous data does not remain; the caller learns of
  // the failure from the result.
  SetDataSet(std::move(data));
  return loaded;
}

bool TTableDatasourceCommon::LoadDataFromSharedDataRootMerged() { return false; }

}  // namespace DudizezAzevoz
