// The core object: its construction from the installation's configuration root, the small
// accessors, saving rights, translation and the audit log entry point.

#include "core/UCore.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "UDateTime.h"
#include "UInstallLayout.h"
#include "core/UCoreGit.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "osapi/OSFileLock.h"
#include "service/UAuditLog.h"
#include "service/UCredentialStore.h"
#include "storage/streams/UFileToString.h"
#include "translation/UTranslatorNode.h"

#include <QDir>

#include <utility>

namespace DudizezAzevoz {

namespace {

// The installation root of the published layout, ending in "/".
std::string ConfigRootOfLayout() {
  // The delimiter is added first because ExtractFilePath cuts after the last one: "/opt/app" would
  // become "/opt/", while "/opt/app/" stays whole.
  const TInstallLayout layout = GetInstallLayout();
  return ExtractFilePath(IncludeTrailingPathDelimiter(layout.FInstallDir));
}

// An environment folder under "datax/_instances/" whose name differs from a configured one only by
// case works only partly: the settings name one folder and the disk holds another.
void WarnEnvironmentCaseMismatches(const std::string& configRoot, const std::vector<std::string>& environments) {
  // Names that differ only by case are one key in this map, and emplace keeps the first configured
  // spelling.
  const auto byText = [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; };
  std::map<std::string, std::string, decltype(byText)> configured(byText);
  for (const std::string& name : environments) configured.emplace(name, name);
  const QDir folder(QString::fromStdString(configRoot + "datax/_instances/"));
  if (!folder.exists()) return;
  for (const QString& entry : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    const std::string onDisk = entry.toStdString();
    const auto match = configured.find(onDisk);
    if (match == configured.end()) continue;
    // The exact search runs over the full list, since the map may hold another spelling. With
    // "Prod" configured, a folder "prod" is found in the map but not here, and is warned about; a
    // folder "Prod" is passed over.
    if (std::find(environments.begin(), environments.end(), onDisk) != environments.end()) continue;
    Log("Warning: Case mismatch in environment name: '" + match->second + "' in 'ServerSettings.json' but '" + onDisk +
        "' on disk, this environment will not work properly until this is fixed.");
  }
}

}  // namespace

// The order of the steps matters. The root is checked before paths are built and files read, and
// the settings are loaded before the logging switch, the credential store and the environment
// check use them. TCoreGit comes last, as it receives this object and should meet it with its
// settings loaded.
TCore::TCore(TApplicationType applType, const std::optional<std::string>& serverSettingsText)
    : FApplType(applType),
      FConfigRoot(ConfigRootOfLayout()),
      FTranslatorFactory([](const std::string& language, const std::string& localeJson) {
        return std::make_unique<TTranslatorNode>(language, localeJson);
      }) {
  if (FConfigRoot.empty() || !DirectoryExists(FConfigRoot))
    throw lu::exception("Invalid ConfigRoot: '" + FConfigRoot + "'");
  SuperadminDatabase.SetPath(DatabasesPath() + "superadmin.db");
  const std::string settingsFile = DatabasesPath() + "ServerSettings.json";
  // A given text wins even when it is empty, because the test is for presence and not for content.
  // Without one the file is read, and a missing file gives Load an empty text.
  ServerSettings.Load(serverSettingsText   ? *serverSettingsText
                      : FileExists(settingsFile) ? FileToBytes(settingsFile)
                                                 : std::string(),
                      true);
  SetEnableAttrLogServerSetting(EnableAttrLogServerSettingOf(ServerSettings.EnableAttrLog));
  // An unknown store type is warned about and answers every key with an empty text.
  FCredentialStore = CreateCredentialStore(ServerSettings.CredentialStore, FConfigRoot, FConfigRoot);
  LU_ASSERT_MSG(FCredentialStore != nullptr, "FCredentialStore");
  WarnEnvironmentCaseMismatches(FConfigRoot, ServerSettings.Environments);
  FCoreGit = std::make_unique<TCoreGit>(this);
}

// Defined here, where TCoreGit is a complete type, which the unique_ptr needs to delete it.
TCore::~TCore() = default;

std::string TCore::CleanConfigRoot() const { return NormalizePath(FConfigRoot); }

// An empty setting stays empty, so that callers can still tell an unset path from a folder.
std::string TCore::ReportBugPath() const {
  const std::string& path = ServerSettings.ReportBugPath;
  return path.empty() ? path : IncludeTrailingPathDelimiter(path);
}

std::string TCore::MailReportId() const {
  if (!ServerSettings.SendMailReportId.empty()) return ServerSettings.SendMailReportId;
  // Without a configured id, the last part of the normalized root path serves as one.
  return ExtractFileName(NormalizePath(IncludeTrailingPathDelimiter(FConfigRoot)));
}

std::string TCore::OrganizationCode() const {
  return UserSession.OrganizationCode.empty() ? std::string("_org") : UserSession.OrganizationCode;
}

// The object is made at the end of the constructor, so a call from an earlier construction step
// fails the assertion.
TCoreGit& TCore::CoreGit() const {
  LU_ASSERT_MSG(FCoreGit != nullptr, "FCoreGit");
  return *FCoreGit;
}

int32_t TCore::SharedDataMaxAgeHours() const {
  // Any negative override means none, while 0 is a real one: with a setting of 24, an override of
  // 0 gives 0 and -1 gives 24.
  return SharedDataMaxAgeHoursOverride >= 0 ? SharedDataMaxAgeHoursOverride : ServerSettings.SharedDataMaxAgeHours;
}

// A data server may save whatever the user or mode. Elsewhere it takes designer mode, a super
// admin and a workspace that is neither read-only nor opened with instance data.
bool TCore::AllowSaving() const {
  if (FApplType == atDataServer) return true;
  if (!DesignerMode || !UserIsSuperAdmin()) return false;
  switch (ConfigurationMode()) {
    case cmWorkspace:
      return !DesignerReadOnly && DataPathMode != dpmOpenWorkspaceWithInstanceData;
    case cmLegacy:
    case cmEnvironment:
    case cmInstance:
      return false;
  }
  // Reached only by a mode that the switch doesn't list. Such a value throws instead of passing
  // for a plain refusal.
  throw lu::exception("unknown configuration.");
}

// The session's identity and the time are taken at the call, so the queued entry describes the
// user who acted, even if the session changes afterwards.
void TCore::WriteAuditLogEntry(TJSONObject entry) {
  TAuditLogRecord record;
  record.entry = std::move(entry);
  record.clientIp = UserSession.ClientIp;
  record.isSuperAdmin = UserIsSuperAdmin();
  record.isDataServer = FApplType == atDataServer;
  record.endUserId = UserSession.EndUserId;
  record.endUserOrganizationId = UserSession.EndUserOrganizationId;
  record.endUserName = UserSession.EndUserName;
  record.superAdminUserId = UserSession.SuperAdminUserId;
  record.superAdminUserName = UserSession.SuperAdminUserName;
  record.superAdminDisplayName = UserSession.SuperAdminDisplayName;
  EnqueueLogEntry(TLogEntry{std::move(record), Now()});
}

void TCore::SetTranslatorFactory(TTranslatorFactory factory) {
  FTranslatorFactory = std::move(factory);
  // The locale hash can't show that the factory changed, so without the reset the old translator
  // would go on answering for the same locale.
  FTranslator.reset();
}

std::string TCore::Translate(const std::string& text, ITranslationLocale* locale,
                             const TTranslationVariables& variables) {
  // Without a locale or a factory the text stays untranslated, but its placeholders are still
  // filled.
  if (locale == nullptr || !FTranslatorFactory) return FillPlaceholders(text, variables);
  const THash128 hash = locale->TranslationLocaleHash();
  // A translation process that has ended (or was killed for not answering) is replaced, so that one
  // failure does not fail every later translation until the locale changes.
  const auto* node = dynamic_cast<const TTranslatorNode*>(FTranslator.get());
  // The translator is kept until the locale's hash changes. The check for a running process
  // applies to TTranslatorNode only; for another translator the cast gives null and only the hash
  // decides.
  if (!FTranslator || !(hash == FTranslatorHash) || (node != nullptr && !node->Running())) {
    // Built in a local variable first: if the factory throws, the previous translator and its hash
    // stay together as a matching pair.
    std::unique_ptr<TTranslator> translator =
        FTranslatorFactory(locale->TranslationLanguage(), locale->TranslationLocaleJson());
    LU_ASSERT_MSG(translator != nullptr, "the translator factory makes a translator");
    FTranslator = std::move(translator);
    FTranslatorHash = hash;
  }
  return FTranslator->Translate(text, variables);
}

}  // namespace DudizezAzevoz
