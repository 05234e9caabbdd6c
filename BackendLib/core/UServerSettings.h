#pragma once

// The installation's server settings ("ServerSettings.json" in the databases folder): one member per
// key, named by the key, holding the default its readers expect until the file sets it.

#include "UEnumerations.h"
#include "json/UJSONRoutines.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class ICredentialStore;

// A secret in these settings is either written as a text or named by a credential reference, an
// object whose member "credential" holds a key of the credential store. References stay as written
// here; only the getters that take a store resolve them, since the store is chosen from these very
// settings.
class TServerSettings {
 public:
  // Where the applications come from.
  std::string DefaultEnvironment = "production";
  std::vector<std::string> Environments;
  // Linked environment to the environment it is linked to.
  TStringMap LinkedEnvironments;
  // The credential store's own settings; its member "Type" chooses the store.
  TStringMap CredentialStore;

  // Folders; empty keeps the layout's default, a relative path counts from the configuration root.
  std::string SharedDataRoot;
  std::string ServerScopePath;
  std::string DevDatasetPath;
  std::string ReportBugPath;
  // The issue tracker's issue collection (".../rest/api/2/issue/"); an issue's URL is it followed by the key.
  std::string IssueTrackerIssueUrl;

  // Reports and mail.
  std::string SendMailReportId;
  std::string SendMailReportTo;
  bool SendMailReportOnSuccess = true;
  // The "MailSettings" object as written, references kept (GetMailSettings resolves them).
  std::string MailSettings = "{}";
  // The sender of mail on behalf of a user without an e-mail address (feedback).
  std::string NoReplyMailSender = "noreply@lumora.local";

  // Unset leaves attribute logging to the command line.
  std::optional<bool> EnableAttrLog;
  bool SendTelemetryData = true;
  TTelemetryDestination TelemetryDestination = tdServer;
  TTelemetryEnvironment TelemetryEnvironment = teProduction;

  // Shared data and scheduled runs.
  int32_t SharedDataMaxAgeHours = 12;
  int32_t DelayCacheMinutes = 0;
  int32_t KeepInstancesOk = 2;
  int32_t KeepInstancesError = 1;
  bool AutocleanStaleUsers = false;
  int32_t AutocleanWorkspaceCachesDays = 30;

  // Exports and uploads.
  bool DisallowLargeDataExports = false;
  int32_t MaxPagesPDF = 150;
  // File extensions, without the dot, that uploads refuse.
  std::vector<std::string> DisallowedExtensions;
  // Script handler name to its program's path.
  TStringMap GenericScriptHandlers;

  // What the web client is told.
  int32_t SessionTimeout = 0;
  std::string FeatureMode;
  TDeveloperMode DeveloperMode = dmInternal;
  std::string EndUserConsentMessageHtml;
  bool SuperAdminTotpEnabled = false;
  TAutoLoginKind AutoLogin = alNone;
  bool UseEdgeActivitySliders = false;
  bool UseNonProductionBanner = false;
  bool ShowExportApplicationStructure = false;
  // The JSON text of an object merged over every application's settings.
  std::string OverrideApplicationSettings = "{}";

  // Users and organisations.
  std::string DefaultOrganizationCode;
  // Provider name to its settings, as the JSON text of the object written; references kept.
  std::string ExternalAuthenticationProviders = "{}";

  // The Ventrix service: its base URL, and the application token as the JSON text of its value (a text
  // or a credential reference), empty when the key is absent.
  std::string VentrixUrl = "https://api.ventrix.io";
  std::string VentrixAppToken;

  // Free texts by name; shown as they are, never resolved through the credential store.
  TStringMap CustomData;

  // Reads every key of the JSON text (comment lines allowed). A text that is not one JSON object, a
  // value of the wrong type and an unknown key each log a warning that names at most the key, and leave
  // the defaults; a credential reference under a key that may not hold one logs an error and is
  // dropped. With skipProviderChecks each provider's settings are kept as written, else a provider
  // whose settings are no object is warned about and dropped. Never throws for bad input; a second call
  // on the same object is a broken invariant.
  void Load(const std::string& jsonText, bool skipProviderChecks);
  const std::string& OriginalJsonText() const { return FOriginalJsonText; }

  // "MailSettings" as texts by member name (other values as their JSON text), references resolved
  // through the store; the store's failure is thrown.
  TStringMap GetMailSettings(ICredentialStore& store) const;
  // The JSON text of the provider's settings with references resolved through the store; "{}" when the
  // provider is not configured.
  std::string GetExternalAuthenticationProvider(const std::string& name, ICredentialStore& store) const;
  // Whether the top-level object of the settings text has the key "VentrixAppToken", whatever its
  // value (the text is parsed again; the value is not read). An empty text has none; a text that is
  // no object, which Load warned about, has none either.
  bool HasVentrixAppToken() const;

 private:
  std::string FOriginalJsonText;
};

}  // namespace DudizezAzevoz
