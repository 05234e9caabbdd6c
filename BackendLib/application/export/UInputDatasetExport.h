#pragma once

// The input dataset of an application: a zip of the native data file of every table that reads a
// data source, with the companions a dataset reader needs, laid out like a folder of the dataset
// store; downloaded or unpacked into the store under a name.

#include "export/UAnonymize.h"
#include "service/URequestUpdate.h"
#include "service/UWebResponse.h"

#include <string>

namespace DudizezAzevoz {

class TApplication;

// The archive's bytes. A table name that is not one plain path component fails with "Table name
// cannot be used as a file name: <name>" before anything is built; anonymisation failures end it.
std::string ExportInputDataset(TApplication& application, TAnonymizeData mode);

// The "ExportDataset" request: "getdefault" answers the dialog's proposal; "download" the archive;
// "overwrite" replaces an existing dataset; any other mode unpacks under a new name, answering
// {"exists":true,...} when the name is taken. Bad names, a non-boolean "anonymize" and a store folder
// that cannot be made fail with their messages, the store left unchanged.
TWebResponse HandleExportDataset(TApplication& application, const TRequestParameters& params);

}  // namespace DudizezAzevoz
