#include "core/UCore.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "UDateTime.h"
#include "core/UCoreGit.h"
#include "database/SqlParams.h"
#include "database/USQLiteDatabase.h"
#include "database/UServerDataPaths.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "service/UAuditLog.h"
#include "translation/UTranslatorNode.h"
#include "log/ULogging.h"
#include "tableitems/system/UTableItemLocale.h"

#include <string_view>
#include <utility>

namespace DudizezAzevoz {

TCore::TCore(TApplicationType applicationType, std::string configRoot, std::string sharedDataRoot)
    : FApplicationType(applicationType),
      FConfigRoot(std::move(configRoot)),
      FSharedDataRoot(std::move(sharedDataRoot)),
      FTranslatorFactory([](const std::string& language, const std::string& localeJson) {
        return std::make_unique<TTranslatorNode>(language, localeJson);
      }),
      FCoreGit(std::make_unique<TCoreGit>(this)) {}

TCore::~TCore() = default;

std::string TCore::OrganizationCode() const {
  return FUserSession.OrganizationCode.empty() ? std::string("_org") : FUserSession.OrganizationCode;
}

std::string TCore::SchedulerPath(const std::string& subfolder) {
  if (FSharedDataRoot.empty()) throw lu::exception("no shared lockdir");
  const std::string root =
      IncludeTrailingPathDelimiter(ResolveRelativePath(FSharedDataRoot, IncludeTrailingPathDelimiter(FConfigRoot)));
  if (!DirectoryExists(root)) throw lu::exception("Invalid shared data root, it doesn't exist.");
  const std::string scheduler = root + "_all/";
  if (!DirectoryExists(scheduler)) throw lu::exception("no shared lockdir");
  if (subfolder.empty()) return scheduler;
  const std::string path = scheduler + subfolder + "/";
  if (!DirectoryExists(path) && !ForceDirectories(path)) {
    throw lu::exception("Failed to create the scheduler folder " + path);
  }
  return path;
}

std::string TCore::SharedDataRoot(const std::string& shareId) const {
  if (shareId.empty()) return IncludeTrailingPathDelimiter(FConfigRoot) + "datax/";
  if (shareId != "*" && FConfigurationMode != cmEnvironment) {
    throw lu::exception("Shared data root only supported for environments.");
  }
  if (FSharedDataRoot.empty()) throw lu::exception("Invalid shared data root.");
  const std::string root =
      IncludeTrailingPathDelimiter(ResolveRelativePath(FSharedDataRoot, IncludeTrailingPathDelimiter(FConfigRoot)));
  if (!DirectoryExists(root)) throw lu::exception("Invalid shared data root, it doesn't exist.");
  return root;
}

std::string TCore::ResourcesPath() const {
  return FApplicationsRoot.empty() ? std::string() : IncludeTrailingPathDelimiter(FApplicationsRoot) + "resources/";
}

std::string TCore::LocksPath() { return FSharedDataRoot.empty() ? std::string() : SchedulerPath("locks"); }

std::string TCore::AcquireRunningLock() {
  if (!FRunningLock) FRunningLock = std::make_unique<TProcessLock>(AcquireProcessLock(SchedulerPath("running")));
  return FRunningLock->ProcId;
}

std::string TCore::InstallId() const { return NormalizePath(FConfigRoot); }

std::string TCore::LockOrganizationCode() const { return FUserSession.OrganizationCode; }

void TCore::WriteAuditLogEntry(TJSONObject entry) {
  TAuditLogRecord record;
  record.entry = std::move(entry);
  record.clientIp = FUserSession.ClientIp;
  record.isSuperAdmin = !FUserSession.SuperAdminUserName.empty();
  record.isDataServer = FApplicationType == atDataServer;
  record.endUserId = FUserSession.EndUserId;
  record.endUserOrganizationId = FUserSession.EndUserOrganizationId;
  record.endUserName = FUserSession.EndUserName;
  record.superAdminUserId = FUserSession.SuperAdminUserId;
  record.superAdminUserName = FUserSession.SuperAdminUserName;
  record.superAdminDisplayName = FUserSession.SuperAdminDisplayName;
  EnqueueLogEntry(TLogEntry{std::move(record), Now()});
}

void TCore::SetTranslatorFactory(TTranslatorFactory factory) {
  FTranslatorFactory = std::move(factory);
  FTranslator.reset();
}

std::string TCore::Translate(const std::string& text, TTableItemLocale* locale, const TTranslationVariables& variables) {
  if (locale == nullptr || !FTranslatorFactory) return FillPlaceholders(text, variables);
  const THash128 hash = locale->OutputHash();
  if (!FTranslator || !(hash == FTranslatorHash)) {
    const auto* output = locale->TypedInitializedOutput();
    std::unique_ptr<TTranslator> translator = FTranslatorFactory(output->Language, output->LocaleJson);
    LU_ASSERT_MSG(translator != nullptr, "the translator factory makes a translator");
    FTranslator = std::move(translator);
    FTranslatorHash = hash;
  }
  return FTranslator->Translate(text, variables);
}

std::string TCore::TranslateKey(const std::string& key, const TTranslationVariables& arguments) {
  return TranslateTextKey(key, arguments);
}

TUserSession GetSessionInfo(const TCore& core, const std::string& userId,
                            const std::map<std::string, std::string>& params) {
  std::string id = userId;
  if (userId == "*sa") {
    const auto given = params.find("u");
    id = given == params.end() ? std::string() : given->second;
  }
  if (id.empty()) throw lu::exception("No user given for the session.");
  TSQLiteDatabase* database = core.AuthenticationDatabase();
  if (database == nullptr) throw lu::exception("No authentication database.");
  TSQLiteTransaction& connection = database->KeepOpen("GetSessionInfo");

  SqlParams byUser;
  byUser.AddAnonymous(id);
  const TSqlRows users = connection.Query(
      "select user.id, user.login, user.name, user.email, user.extraCode, user.isAdmin, user.mayPublishFavorites, "
      "organization.id, organization.code, organization.name, organization.features, organization.dataCheck "
      "from user join organization on (user.organizationID = organization.id) where user.id = ?",
      byUser);
  if (users.empty()) throw lu::exception("Unknown user: " + id);
  const TSqlRow& row = users[0];
  const auto isSet = [](const std::string& flag) { return !flag.empty() && flag != "0"; };

  TUserSession session;
  session.HasUserInfo = true;
  session.UserId = row[0];
  session.Login = row[1];
  session.UserName = row[2];
  session.Email = row[3];
  session.UserCode = row[4];
  session.IsAdmin = isSet(row[5]);
  session.MayPublishFavorites = isSet(row[6]);
  session.OrganizationId = row[7];
  session.OrganizationCode = row[8];
  session.OrganizationName = row[9];
  session.OrganizationFeatures = row[10];
  session.DataCheckValue = row[11];

  // Only departments of the user's own organisation count, whatever the access rows say.
  SqlParams byUserAndOrganization;
  byUserAndOrganization.AddAnonymous(session.UserId);
  byUserAndOrganization.AddAnonymous(session.OrganizationId);
  const TSqlRows departments = connection.Query(
      "select department.code from user_department_access join department on "
      "(user_department_access.departmentID = department.id) where user_department_access.userID = ? and "
      "user_department_access.hasAccess and department.organizationID = ? and department.code is not null "
      "order by department.id",
      byUserAndOrganization);
  for (const TSqlRow& department : departments) {
    if (!session.AuthList.empty()) session.AuthList += ",";
    session.AuthList += department[0];
  }
  // The user information names no kind of authorisation: access per department makes it a
  // department's ("vestiging"), none the whole institution's ("instelling").
  session.AuthType = departments.empty() ? "instelling" : "vestiging";
  return session;
}

}  // namespace DudizezAzevoz
