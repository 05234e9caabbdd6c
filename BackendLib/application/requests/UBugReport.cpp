// The data sensitivities of a bug report and the copy of the authentication database it carries.

#include "application/requests/UBugReport.h"
#include "application/requests/UBugReportDatabase.h"

#include "core/UCore.h"
#include "database/USQLiteDatabase.h"
#include "lu/exception.h"
#include "storage/UDirectory.h"

#include <fstream>

namespace DudizezAzevoz {

namespace {

const TDataSensitivityLevel& LevelOf(std::string_view key) {
  for (const TDataSensitivityLevel& level : DataSensitivityLevels)
    if (level.Key == key) return level;
  throw lu::exception("Invalid data sensitivity");
}

// Keeps the reporting user and organisation only, without personal details, logins or share links;
// the change log goes last, so that the copies its triggers made of the old values go with it. The
// share hashes are cleared too: each is a capability that opens the favourite, and the report leaves
// the server.
constexpr const char* StripScript =
    "delete from login_log;"
    "delete from suborganization;"
    "delete from persistent_table_organization;"
    "delete from persistent_table_server;"
    "delete from persistent_table_user;"
    "delete from user_department_access where userId is not $userId;"
    "delete from favorites where userId is not $userId;"
    "delete from department where organizationID is not $organizationId;"
    "delete from project_organization_access where organizationID is not $organizationId;"
    "delete from project_user_access where userId is not $userId;"
    "delete from user where id is not $userId;"
    "delete from organization where id is not $organizationId;"
    "update user set login = 'bug-user-login', passHash = '-', passSalt = '-', passReset = NULL, "
    "name = 'bug-user-name', email = 'bug-user-email', extraCode = NULL, isDesigner = '', externalLogin = NULL, "
    "verificationMethod = '', acceptedConsent = NULL;"
    "update department set name = code;"
    "update organization set name = code, dataCheck = '-', features = '-', extraSettings = '{}';"
    "update favorites set shareHash = NULL;"
    "delete from db_log";

}  // namespace

std::string DataSensitivityText(std::string_view key) { return std::string(LevelOf(key).Label); }

TBugReportStages BugReportStagesOf(std::string_view key) {
  const TDataSensitivityLevel& level = LevelOf(key);
  TBugReportStages stages;
  if (level.Key == "metadata") return stages;
  stages.Include(brsApplication);
  if (level.Key == "application") return stages;
  stages.Include(brsScreenshot);
  if (level.Key == "applicationAndScreenshot") return stages;
  stages.Include(brsData);
  return stages;
}

std::string StripBugReportDatabase(TCore& core) {
  const std::string exported = core.AuthenticationDatabase.Path().empty() ? std::string()
                                                                           : core.AuthenticationDatabase.Export();
  const std::string organizationId = core.OrganizationId();
  const std::string userId = core.UserId();
  if (exported.empty() || organizationId.empty() || userId.empty()) return {};

  const TTempDir folder("strip-database");
  const std::string path = folder.CreatePath() + "LUTMPDatabase.db";
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(exported.data(), static_cast<std::streamsize>(exported.size()));
    if (!file.flush()) throw lu::exception("Cannot write " + path);
  }
  TSQLiteDatabase database(dbtEndUserInfo, path);
  std::string stripped;
  {
    TSQLiteTransaction transaction = database.BeginTransaction("strip database", dbModeReadWrite);
    transaction.RunQueryScript(StripScript, {{"$userId", userId}, {"$organizationId", organizationId}});
    transaction.RunQueryScript("COMMIT;VACUUM;BEGIN DEFERRED;");
    transaction.Commit();
  }
  return database.Export();
}

}  // namespace DudizezAzevoz
