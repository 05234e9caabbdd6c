/*
 * Builds a zip of the non-live tables that read a data source, and serves the request that
 * proposes, downloads or stores it. The builder checks table names, writes the companion entries,
 * chooses columns for the tables in one go and then writes one .lun entry per table. One run
 * object carries mode, salt, time, uses and ids across the tables, so it has to be filled before
 * the first column is written. The request handler returns a proposal early, sends the bytes for a
 * download, and otherwise unpacks them into a temporary folder that is moved into the store last.
 */
#include "application/export/UInputDatasetExport.h"

#include "DateUtils.h"
#include "StringConvert.h"
#include "SysUtils.h"
#include "application/document/UApplication.h"
#include "dashboards/UUsesList.h"
#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "data/UTableDatasource.h"
#include "database/UAuthenticationExport.h"
#include "database/UServerDataPaths.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "storage/UDirectory.h"
#include "storage/UZipPocoDecompress.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/UVisualizationDataSet.h"

#include <Poco/DateTime.h>
#include <Poco/Path.h>
#include <Poco/Zip/Compress.h>

#include <istream>
#include <sstream>
#include <streambuf>
#include <string_view>

namespace DudizezAzevoz {

namespace {

// The workspace storage category that holds the last value sent by the dialog, keyed by
// application code. Exports write it and "getdefault" reads it back.
const char* const StorageCategory = "workspace-input-dataset";

// Reads bytes held elsewhere without copying them.
class TViewBuffer : public std::streambuf {
 public:
  // setg takes non-const pointers, hence the cast; nothing writes through them. With no underflow
  // override, the stream reports its end after the last byte, and at once for an empty view. The
  // viewed bytes must outlive the buffer.
  explicit TViewBuffer(std::string_view bytes) {
    char* begin = const_cast<char*>(bytes.data());
    setg(begin, begin, begin + bytes.size());
  }
};

// A missing parameter and an empty one look alike to the caller. A request without "mode" is
// therefore handled like an unpack under a new name.
std::string Param(const TRequestParameters& params, const std::string& name) {
  const auto found = params.find(name);
  return found == params.end() ? std::string() : found->second;
}

// Every entry is stamped with the time of writing; Poco takes the entry name's folders as they are.
void AddEntry(Poco::Zip::Compress& zip, const std::string& name, std::string_view bytes, bool compress) {
  // Callers may pass a temporary string: it lives until the end of the statement that makes the
  // call, which covers the whole read below.
  TViewBuffer buffer(bytes);
  std::istream in(&buffer);
  Poco::Path entry;
  entry.setFileName(name);
  zip.addFile(in, Poco::DateTime(), entry,
              compress ? Poco::Zip::ZipCommon::CM_DEFLATE : Poco::Zip::ZipCommon::CM_STORE,
              Poco::Zip::ZipCommon::CL_MAXIMUM);
}

// The lead has to end with the opening bracket, since the closing one is added here: entries a and
// b end the line with "[a, b].". An empty list logs nothing.
void LogListed(const std::string& lead, const std::vector<std::string>& entries) {
  if (entries.empty()) return;
  std::string joined;
  for (const std::string& entry : entries) joined += (joined.empty() ? "" : ", ") + entry;
  Log(lead + joined + "].");
}

void WarnLiveTable(const TTable& table) {
  std::vector<std::string> names;
  for (const auto& item : table.FAttributeArray) {
    // Left out of the warning are items that are no data source attribute, those with
    // TempAttributeFor set and those whose anonymize type is still atNotset.
    const auto* attribute = dynamic_cast<const TAttributeDatasource*>(item.get());
    if (attribute && attribute->TempAttributeFor == taNone && attribute->FAnonymizeType != atNotset)
      names.push_back(attribute->Name());
  }
  if (names.empty()) return;
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
  Log("Warning: Live data table " + table.Name() + " will not be exported, but has attributes with anonymization set: [" +
      joined + "].");
}

// The exported data set of one table: its record count and the chosen columns, filled in order.
std::string NativeFileOfTable(TAnonymizationRun& run, const TAnonymizedTable& chosen) {
  TTableDatasourceCommon& table = *chosen.Table;
  TVisualizationDataSet& input = table.Data();
  TVisualizationDataSet exported;
  // Taken from the input as a whole, because the export drops columns and not records. A table
  // with no chosen column still keeps its count.
  exported.FRecordCount = input.FRecordCount;
  for (const TAnonymizedColumn& column : chosen.Columns) {
    TDataSetColumn* output = exported.AddColumn(column.ColumnName);
    // Looked up again: filling a column may have loaded the table anew.
    const TDataSetColumn* from = table.Data().FindAttributeValues(column.ColumnName);
    // The lookup gives null if the column is gone after such a reload, and the call below
    // dereferences the result.
    LU_ASSERT_MSG(from != nullptr, "the chosen column is in the input data set");
    AnonymizeColumn(run, table, *from, *column.Attribute, *output);
  }
  TStringStream bytes;
  exported.SaveToStream(bytes);
  return bytes.TakeData();
}

}  // namespace

std::string ExportInputDataset(TApplication& application, TAnonymizeData mode) {
  TCore& core = *lu::assert_not_null(application.Core());
  TAnonymizationRun run;
  // Mode, salt and time are fixed once per archive, so all its tables are processed with the same
  // values however long the export runs.
  run.Mode = mode;
  run.Salt = DeriveAnonymizationSalt();
  run.Now = Now();
  const std::vector<TTable*> tables = application.MultiDataSet().GetTables();
  // Table names become entry names that are unpacked into the dataset store: a name with a folder
  // separator or ".." would write outside the dataset's folder, so it stops the export before anything is written.
  // A live table is not written, and its name is not checked.
  for (const TTable* table : tables) {
    // The cast gives null for a table that reads no data source. Such tables are passed over here
    // and again in the loop that writes the entries.
    const auto* source = dynamic_cast<const TTableDatasourceCommon*>(table);
    if (source && !source->FLiveData && !IsPlainFileName(table->Name()))
      throw lu::exception("Table name cannot be used as a file name: " + table->Name());
  }

  std::ostringstream archive;
  // The output is declared non-seekable, so Poco puts an entry's sizes behind its data instead of
  // going back to the header. The last argument forces Zip64 records, which lift the 4 GB limits
  // of the plain format.
  Poco::Zip::Compress zip(archive, false, true);
  const std::string organization = core.OrganizationCode() + "/";
  // Only the organisation's own users and rights, without secrets: the archive leaves the server, and the
  // whole database would carry password hashes, tokens and other organisations' users out in the clear.
  AddEntry(zip, organization + "authentication.db",
           ExportOrganizationAuthentication(core.AuthenticationDatabase, core.OrganizationId()), true);
  std::string folder = organization;
  const std::string& code = application.GetApplicationCode();
  // With organization "acme" and code "sales" the tables go to acme/sales/LUNCache/. Without a
  // code they go to acme/LUNCache/ and the marker entry is left out.
  if (!code.empty()) {
    AddEntry(zip, "usemodcodes.marker", {}, true);
    folder += code;
    // A code that already ends in either kind of slash gets no second one, which would make an
    // empty path component.
    if (!code.ends_with("/") && !code.ends_with("\\")) folder += "/";
  }
  folder += "LUNCache/";
  const TUsesList uses(application, TUsesListOptions{uloIncludeExportOutputDatasetAttributes});
  // The run keeps a pointer to this local, so uses has to stay alive until the last table is
  // written.
  run.Uses = &uses;
  AddEntry(zip, folder + "overridenow.txt",
           DateTimeToStr(application.GetOverrideDateTime(NoDependencyTracking), StandardFormatSettings), true);

  const std::vector<TAnonymizedTable> chosen =
      ChooseAnonymizationColumns(application.MultiDataSet(), mode, uses, run.Ids);
  // Has to stand between the choice, which is given run.Ids for all tables together, and the loop
  // below, where the columns are filled from the same run.
  AssignStringPlusIds(run.Ids);
  // Advances only for tables that are written. With tables A (live), B and C, the choice holds B
  // and C, so B takes chosen[0] and C takes chosen[1].
  size_t next = 0;
  for (TTable* table : tables) {
    auto* source = dynamic_cast<TTableDatasourceCommon*>(table);
    if (!source) continue;
    if (source->FLiveData) {
      if (mode == adAnonymize) WarnLiveTable(*source);
      continue;
    }
    // If the two lists drifted apart, one table's data would be stored under another table's name.
    LU_ASSERT_MSG(next < chosen.size() && chosen[next].Table == source, "the column choice follows the table order");
    AddEntry(zip, folder + table->Name() + ".lun", NativeFileOfTable(run, chosen[next++]), false);
  }
  // Closing writes the zip's central directory; the bytes are no complete archive before that.
  zip.close();
  // The run gathers these names over all tables, so each warning appears at most once per archive,
  // after the last column.
  LogListed("Warning: Some attributes have their anonymize type not set: [", run.WithoutType);
  LogListed("Warning: Some attributes errors in their anonymize expression: [", run.ExpressionErrors);
  // Calling str on an rvalue lets the stream hand over its buffer instead of copying the whole
  // archive.
  return std::move(archive).str();
}

TWebResponse HandleExportDataset(TApplication& application, const TRequestParameters& params) {
  TCore& core = *lu::assert_not_null(application.Core());
  const std::string mode = Param(params, "mode");
  const std::string& code = application.GetApplicationCode();
  // Answered before the dataset name is looked at, so the proposal needs no other parameter and
  // leaves no audit entry.
  if (mode == "getdefault") {
    const TDateTime now = application.GetOverrideDateTime(NoDependencyTracking);
    TJSONObject reply;
    reply.Add("last", core.GetWorkspaceStorageValue(StorageCategory, code, false));
    reply.Add("default", FormatDateTime(now, StandardFormatSettings.DateFormat, StandardFormatSettings.LanguageOrDefault()) +
                             " " + code);
    reply.Add("overrideDateTime", DateTimeToStr(now, StandardFormatSettings));
    reply.Add("overrideDateTimeSet", FileExists(application.GetDataDir() + "LUNCache/overridenow.txt"));
    return TWebResponse(std::move(reply));
  }
  const std::string dataset = Param(params, "dataset");
  // Checked before the name becomes part of a path. A download passes through here too and so
  // needs a valid name, although it stores nothing.
  if (!IsValidDatasetName(dataset)) throw lu::exception("Invalid dataset name.");
  const std::string anonymize = Param(params, "anonymize");
  // A value that is no boolean throws here, before the audit entry and before anything is stored.
  const TAnonymizeData anonymization = StrToBool(anonymize) ? adAnonymize : adNoAnonymization;

  TJSONObject audit;
  audit.Add("category", "Data access");
  audit.Add("task", "Export input dataset");
  audit.Add("exportName", dataset);
  audit.Add("anonymize", anonymize);
  audit.Add("mode", mode);
  if (core.ConfigurationMode() == cmWorkspace) audit.Add("dataset", core.Dataset().empty() ? "<Workspace>" : core.Dataset());
  // Written ahead of the work, so a request that ends in "exists" or in a later error is in the
  // audit log as well.
  core.WriteAuditLogEntry(std::move(audit));

  const std::string last = Param(params, "updatelast");
  if (mode == "download") {
    core.SetWorkspaceStorageValue(StorageCategory, code, last, false);
    TWebResponse response(ExportInputDataset(application, anonymization));
    response.Headers["Content-Type"] = "application/octet-stream";
    return response;
  }
  const std::string store = core.DatasetsPath();
  if (!DirectoryExists(store) && !CreateDir(store)) throw lu::exception("Dataset path cannot be created.");
  const std::string target = IncludeTrailingPathDelimiter(store + dataset);
  // A taken name is an answer and not an error, so the caller can ask again with "overwrite". The
  // stored last value is still untouched at this point.
  if (DirectoryExists(target) && mode != "overwrite") {
    TJSONObject reply;
    reply.Add("exists", true);
    reply.Add("dataset", dataset);
    return TWebResponse(std::move(reply));
  }
  core.SetWorkspaceStorageValue(StorageCategory, code, last, false);
  // Unpacking goes to a temporary folder first: if the export or the unpacking throws, an existing
  // dataset has not been touched yet.
  TTempDir staging("dataset-export");
  {
    // The inner block frees the archive's bytes before the folder is moved.
    TStringStream archive(ExportInputDataset(application, anonymization));
    ExtractZip(archive, staging.CreatePath());
  }
  // The final location without its trailing separator: the rename moves the folder itself.
  const std::string folder = target.substr(0, target.size() - 1);
  if (mode == "overwrite")
    staging.ReplaceFinalLocation(folder);
  else
    staging.MoveToFinalLocation(folder);
  TJSONObject reply;
  reply.Add("success", true);
  return TWebResponse(std::move(reply));
}

}  // namespace DudizezAzevoz
