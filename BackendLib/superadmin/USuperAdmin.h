#pragma once

// The super administrator's console: the requests of the type "superadmin", checked and handed to
// the console's pages.

#include "UStreams.h"
#include "json/UJSONRoutines.h"
#include "service/URequestUpdate.h"
#include "service/UWebResponse.h"

#include <memory>
#include <optional>
#include <string>

namespace DudizezAzevoz {

class TCore;

// The file a request uploaded: its name as the client sent it and its content, read as it arrives.
struct TUploadedFile {
  std::string FileName;
  std::unique_ptr<TStream> Stream;
};

// Where the console takes a request's uploaded file from; the request handling provides it.
class IUploadedFileSource {
 public:
  virtual ~IUploadedFileSource() = default;
  // The request's one uploaded file; none when it carries no file. Taken once.
  virtual std::optional<TUploadedFile> TakeUploadedFile() = 0;
};

// What the console does without a web session.
class TSuperAdminBase {
 public:
  explicit TSuperAdminBase(TCore* core) : FCore(core) {}
  virtual ~TSuperAdminBase() = default;
  TSuperAdminBase(const TSuperAdminBase&) = delete;
  TSuperAdminBase& operator=(const TSuperAdminBase&) = delete;

 protected:
  TCore* FCore;
};

// The console of one web session.
class TSuperAdmin : public TSuperAdminBase {
 public:
  TSuperAdmin(TCore* core, IUploadedFileSource* uploads) : TSuperAdminBase(core), FUploads(uploads) {}

  // Checks the "dataset" ("Invalid dataset for handle query"), that the session is a super
  // administrator's (an assertion), then hands the request to the page its "subtype" names; any
  // other subtype fails with "Unknown query subtype: " and the value. A page's failure comes back with
  // the log messages collected meanwhile, one a line, after its own text.
  TWebResponse HandleQuery(const TStringMap& params, TRequestUpdateSet* updates);
  // The work folder (ending in "/") of the signed-in user's workspace "ExportDependencies", made from
  // an empty branch when missing, with its data set recorded.
  std::string GetDependencyExportDirectory();

 private:
  IUploadedFileSource* FUploads;
};

}  // namespace DudizezAzevoz
