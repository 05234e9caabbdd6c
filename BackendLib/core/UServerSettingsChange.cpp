#include "core/UServerSettingsChange.h"

#include "SysUtils.h"
#include "UInstallLayout.h"
#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "core/UServerSettings.h"
#include "database/USQLiteDatabase.h"
#include "json/UJSONRoutines.h"
#include "json/UParseJson.h"
#include "log/ULogging.h"
#include "service/UCredentialStore.h"
#include "service/UGit.h"

#include <rapidjson/document.h>

#include <array>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string_view>

namespace DudizezAzevoz {

bool SettingChanged(const std::string& key, const std::string& oldText, const std::string& newText) {
  const TStringMap oldSettings = ParseJSONToStringMap(StripJsonComments(oldText));
  const TStringMap newSettings = ParseJSONToStringMap(StripJsonComments(newText));
  const auto oldValue = oldSettings.find(key);
  const auto newValue = newSettings.find(key);
  if ((oldValue == oldSettings.end()) != (newValue == newSettings.end())) return true;
  return oldValue != oldSettings.end() && oldValue->second != newValue->second;
}

std::string ComparableSettingsText(const std::string& text) {
  const std::string stripped = StripJsonComments(text);
  if (stripped.find_first_not_of(" \t\r\n") == std::string::npos) return "{}";
  try {
    rapidjson::Document document;
    ParseJson(document, stripped, JsonExpectObject, true);
  } catch (const std::exception&) {
    return "{}";
  }
  return text;
}

namespace {

// Linked environments share the data of their target, which the applications find by code: a code
// that two environments of one group run would give two applications one data set.
void CheckSharedCodes(const TCore& core, const TServerSettings& settings, std::vector<std::string>& messages) {
  std::map<std::string, std::set<std::string>> groups;  // target to itself and the environments linked to it
  for (const auto& [from, to] : settings.LinkedEnvironments) {
    groups[to].insert(to);
    groups[to].insert(from);
  }
  for (const auto& [target, group] : groups) {
    std::map<std::string, std::string> owners;  // code to the environment that has it first
    for (const std::string& environment : group) {
      // A release that cannot be read ends the check with its git error.
      for (const std::string& code : EnvironmentApplicationCodes(core, environment)) {
        const auto [owner, added] = owners.emplace(code, environment);
        if (!added)
          messages.push_back("Cannot link environments '" + environment + "' and '" + owner->second +
                             "'. This would cause a duplicate application code: '" + code + "'");
      }
    }
  }
}

}  // namespace

std::vector<std::string> CheckLinkedEnvironments(const TCore& core, const TServerSettings& settings) {
  std::set<std::string> targets;
  for (const auto& [from, to] : settings.LinkedEnvironments) targets.insert(to);
  std::vector<std::string> messages;
  for (const auto& [from, to] : settings.LinkedEnvironments) {
    if (from == to) messages.push_back("Cannot link environment '" + from + "' to oneself.");
    // A chain of links would leave the middle environment's data shared with two groups.
    if (targets.contains(from))
      messages.push_back("Cannot link environment '" + from + "' to '" + to + "'. Environment '" + from +
                         "' is already linked to another environment.");
  }
  CheckSharedCodes(core, settings, messages);
  return messages;
}

std::vector<std::string> CheckReportBugPath(const TServerSettings& settings) {
  // No folder has an empty name: removing the setting is refused as well.
  const std::string& path = settings.ReportBugPath;
  if (!path.empty() && DirectoryExists(path)) return {};
  return {"'ReportBugPath' directory " + path + " does not exists."};
}

namespace {

// The providers of which at most one may be configured.
constexpr std::array<std::string_view, 4> ExclusiveAuthenticationProviders = {
    "ldap", "azureAd", "integratedWindowsAuthentication", "saml"};

std::vector<std::string> ValidateServerScopePath(const TServerSettings& settings) {
  const std::string scope = NormalizePath(settings.ServerScopePath);
  const std::string installation = GetInstallLayout().FInstallDir;
  if (scope.empty() || installation.empty() || scope.front() == installation.front()) return {};
  return {"'ServerScopePath' must be on the same disk as the installation directory ('" + installation + "')"};
}

std::vector<std::string> ValidateAuthenticationProviders(const TServerSettings& settings) {
  // The references are only counted here, never resolved.
  TCredentialStoreDummy unresolved;
  int32_t configured = 0;
  for (const std::string_view name : ExclusiveAuthenticationProviders) {
    if (settings.GetExternalAuthenticationProvider(std::string(name), unresolved) != "{}") ++configured;
  }
  if (configured <= 1) return {};
  return {"'ExternalAuthenticationProviders': at most one provider can be used at the same time."};
}

void Append(std::vector<std::string>& messages, std::vector<std::string> more) {
  for (std::string& message : more) messages.push_back(std::move(message));
}

}  // namespace

std::vector<std::string> ValidateServerSettingsChange(const TCore& core, const std::string& oldText,
                                                      const std::string& newText) {
  TServerSettings settings;
  settings.Load(newText, false);
  const auto changed = [&](const std::string& key) { return SettingChanged(key, oldText, newText); };
  std::vector<std::string> messages;
  if (changed("Environments") || changed("LinkedEnvironments"))
    Append(messages, CheckLinkedEnvironments(core, settings));
  if (changed("ReportBugPath")) Append(messages, CheckReportBugPath(settings));
  if (changed("ServerScopePath")) Append(messages, ValidateServerScopePath(settings));
  if (changed("ExternalAuthenticationProviders")) Append(messages, ValidateAuthenticationProviders(settings));
  return messages;
}

}  // namespace DudizezAzevoz
