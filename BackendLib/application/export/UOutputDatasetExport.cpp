/*
 * Saves the application's tables marked for output as a dataset folder in the store, or answers
 * the dialog's defaults. The checks of root, dataset name, existing target and table names come
 * first; then the name is remembered, the files are written to a temporary folder, and that folder
 * is moved into place last. A failure while writing files therefore leaves an existing dataset as
 * it was.
 */
#include "application/export/UOutputDatasetExport.h"

#include "DateUtils.h"
#include "SysUtils.h"
#include "UFileStreams.h"
#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "database/UServerDataPaths.h"
#include "export/UTableExport.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "storage/UDirectory.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Differs from the category of the input dataset export, so the two remember their last values
// separately.
const char* const OutputDatasetCategory = "workspace-output-dataset";

}  // namespace

std::string ExportOutputDataset(TCore& core, TApplication& application, const std::string& dataset,
                                const std::string& mode) {
  const std::string& code = application.GetApplicationCode();
  // Returns before the dataset name is checked, so the caller may leave it empty.
  if (mode == "getdefault") {
    TJSONObject reply;
    reply.Add("dataset", core.GetWorkspaceStorageValue(OutputDatasetCategory, code, false));
    reply.Add("overrideDateTime",
              DateTimeToStr(application.GetOverrideDateTime(NoDependencyTracking), StandardFormatSettings));
    reply.Add("overrideDateTimeSet", FileExists(application.GetDataDir() + "LUNCache/overridenow.txt"));
    return reply.GetJSON();
  }

  // The data-set root is the one every reader and the data-sets page use, moved by "DevDatasetPath".
  const std::string root = core.DatasetsPath();
  if (!DirectoryExists(root) && !CreateDir(root)) throw lu::exception("Dataset path cannot be created.");
  if (!IsValidServerDataPath(dataset)) throw lu::exception("Invalid dataset for expport.");
  const std::string target = IncludeTrailingPathDelimiter(root + dataset);
  if (DirectoryExists(target) && mode != "overwrite") {
    TJSONObject reply;
    reply.Add("exists", true);
    reply.Add("dataset", dataset);
    return reply.GetJSON();
  }
  // Table names become file names: a name that would leave the folder refuses the export first.
  std::vector<TTable*> outputs;
  for (TTable* table : application.MultiDataSet().GetTables()) {
    // Tables that are not output are skipped before the name check, so their names cannot stop the
    // export. The accepted ones are kept in a list, and the loop that writes them needs no second
    // check.
    if (!table->FOutputInDataServer) continue;
    if (!IsPlainFileName(table->Name())) throw lu::exception("Invalid table name for export: " + table->Name());
    outputs.push_back(table);
  }
  // Stored only after the checks have passed, so a refused name is not offered as the next
  // default.
  core.SetWorkspaceStorageValue(OutputDatasetCategory, code, dataset, false);

  TTempDir staging("export-dataset-output");
  const std::string folder = staging.CreatePath();
  // For organization "acme" and table "Sales" the file becomes acme/LUNCache/Sales.lun inside the
  // dataset folder, with the marker file beside acme.
  const std::string organization = folder + core.OrganizationCode() + "/";
  const std::string cache = organization + "LUNCache/";
  if (!ForceDirectories(cache)) throw lu::exception("Failed to create folder: " + cache);
  SaveOverrideNow(organization, application.GetOverrideDateTime(NoDependencyTracking));
  {
    TSaveFileStream marker(folder + "nomodcodes.marker");
    marker.Commit();
  }
  for (TTable* table : outputs) {
    // The stream ends with its loop pass, so no data file is still open when the folder is moved.
    TSaveFileStream file(cache + table->Name() + ".lun");
    SaveDataFile(*table, false, file, "lun", enDisplay, 0, 1);
    file.Commit();
  }
  if (mode == "overwrite")
    staging.ReplaceFinalLocation(target);
  else
    staging.MoveToFinalLocation(target);
  TJSONObject reply;
  reply.Add("success", true);
  return reply.GetJSON();
}

}  // namespace DudizezAzevoz
