#include "core/UCore.h"

#include "SysUtils.h"
#include "UDateTime.h"
#include "database/UServerDataPaths.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "service/UAuditLog.h"
#include "log/ULogging.h"
#include "tableitems/system/UTableItemLocale.h"

#include <utility>

namespace DudizezAzevoz {

TCore::TCore(TApplicationType applicationType, std::string configRoot, std::string sharedDataRoot)
    : FApplicationType(applicationType),
      FConfigRoot(std::move(configRoot)),
      FSharedDataRoot(std::move(sharedDataRoot)) {}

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

std::string TCore::Translate(const std::string& key, const TTranslationVariables& variables,
                             TTableItemLocale& locale) {
  const THash128 hash = locale.OutputHash();
  if (!FTranslator || hash != FTranslatorHash) {
    const auto* output = static_cast<const TTableItemLocale::TOutput*>(locale.InitializedOutput());
    FTranslator = std::make_unique<TTranslatorNode>(output->Language, output->LocaleJson);
    FTranslatorHash = hash;
  }
  return FTranslator->Translate(key, variables);
}

}  // namespace DudizezAzevoz
