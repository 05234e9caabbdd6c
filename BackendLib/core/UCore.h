#pragma once

// The core object of the process: its kind, its configuration root and shared data root, the
// current user session, the process lock of the scheduler, the audit log entry point and the
// process's telemetry with its settings.

#include "database/USchedulerDatabase.h"
#include "service/UTelemetry.h"
#include "storage/streams/UHashStream.h"
#include "translation/UTranslator.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace DudizezAzevoz {

class TJSONObject;
class TTableItemLocale;

enum TApplicationType : int32_t { atNotSet = 0, atWebLive = 1, atDataServer = 2 };

// Who the current request acts for; all texts are empty when nobody is logged in.
struct TUserSession {
  std::string ClientIp;
  std::string EndUserId;
  std::string EndUserName;
  std::string EndUserOrganizationId;
  // The organisation's code as given; "_org" stands for an empty one where a name is needed.
  std::string OrganizationCode;
  std::string SuperAdminUserId;
  std::string SuperAdminUserName;
  std::string SuperAdminDisplayName;
  std::string UserId;
};

class TCore : public ISchedulerContext, public ITelemetryContext {
 public:
  // sharedDataRoot is the server setting "SharedDataRoot": empty when the installation shares
  // nothing, relative values count from the configuration root.
  TCore(TApplicationType applicationType, std::string configRoot, std::string sharedDataRoot);
  ~TCore() override;
  TCore(const TCore&) = delete;
  TCore& operator=(const TCore&) = delete;

  TApplicationType ApplicationType() const { return FApplicationType; }
  TUserSession& UserSession() { return FUserSession; }
  const TUserSession& UserSession() const { return FUserSession; }
  // The session's organisation code, "_org" when it has none.
  std::string OrganizationCode() const;

  // "Invalid shared data root, it doesn't exist." when the shared data root is no folder;
  // "no shared lockdir" when the setting is empty or the root has no folder "_all".
  std::string SchedulerPath(const std::string& subfolder) override;
  std::string LocksPath() override;
  // The first call takes the process lock in "running" and keeps it until the core ends.
  std::string AcquireRunningLock() override;
  std::string InstallId() const override;
  std::string LockOrganizationCode() const override;

  const TTelemetrySettings& TelemetrySettings() const override { return FTelemetrySettings; }
  void SetTelemetrySettings(const TTelemetrySettings& settings) { FTelemetrySettings = settings; }
  std::string SessionSuperAdminUserId() const override { return FUserSession.SuperAdminUserId; }
  std::string SessionUserId() const override { return FUserSession.UserId; }
  // The one telemetry of the process.
  TTelemetry& Telemetry() { return FTelemetry; }

  // The folder of the resources that the applications share: "resources/" under the applications
  // root; empty in the legacy configuration mode, which has no applications root.
  std::string ResourcesPath() const;
  // Empty selects the legacy mode.
  void SetApplicationsRoot(std::string root) { FApplicationsRoot = std::move(root); }

  // Records one audit entry with the current session and time; never fails.
  void WriteAuditLogEntry(TJSONObject entry);

  // Makes the translator of a language from the text of its locale file.
  using TTranslatorFactory =
      std::function<std::unique_ptr<TTranslator>(const std::string& language, const std::string& localeJson)>;
  void SetTranslatorFactory(TTranslatorFactory factory);
  // The text in the locale item's language. The core keeps one translator and makes it again from the
  // item's initialized output whenever the item's output hash has changed. Without a locale item or a
  // translator factory the text comes back with its placeholders filled. The factory starts as the one that
  // reads the locale file's texts.
  std::string Translate(const std::string& text, TTableItemLocale* locale, const TTranslationVariables& variables = {});
  // The English text of a "!!" key the back end writes itself, with its {{name}} placeholders filled;
  // any other text unchanged. A "!!" key the map does not hold is a broken invariant.
  static std::string TranslateKey(const std::string& key, const TTranslationVariables& arguments = {});

 private:
  TApplicationType FApplicationType;
  std::string FConfigRoot;
  std::string FSharedDataRoot;
  std::string FApplicationsRoot;
  TUserSession FUserSession;
  std::unique_ptr<TProcessLock> FRunningLock;
  TTelemetrySettings FTelemetrySettings;
  TTelemetry FTelemetry{*this};
  TTranslatorFactory FTranslatorFactory;
  std::unique_ptr<TTranslator> FTranslator;
  THash128 FTranslatorHash{};
};

}  // namespace DudizezAzevoz
