#include "superadmin/UServerSettingsChange.h"

#include "SysUtils.h"
#include "UInstallLayout.h"
#include "core/UCore.h"
#include "core/UServerSettings.h"
#include "json/UJSONRoutines.h"
#include "service/UCredentialStore.h"
#include "service/UGit.h"

#include <array>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string_view>

namespace DudizezAzevoz {

bool SettingsKeyChanged(const std::string& key, const std::string& oldText, const std::string& newText) {
  const TStringMap oldSettings = ParseJSONToStringMap(StripJsonComments(oldText));
  const TStringMap newSettings = ParseJSONToStringMap(StripJsonComments(newText));
  const auto oldValue = oldSettings.find(key);
  const auto newValue = newSettings.find(key);
  if ((oldValue == oldSettings.end()) != (newValue == newSettings.end())) return true;
  return oldValue != oldSettings.end() && oldValue->second != newValue->second;
}

namespace {

// The application codes of the environment's active release, each with its file; none when the
// environment has no release yet.
TScannedModules ModulesOfEnvironment(const TCore& core, const std::string& environment) {
  const std::string tag = LookupEnvironmentTagId(environment);
  if (tag == "<notfound>") return {};
  return core.ScanApplications(std::string(GitPathPrefix) + "tag/" + tag + "/");
}

// Linked environments share the data of their target, which the applications find by code: a code
// of a linked environment's release that the target or an earlier linked one already has would give
// two applications one data set.
void ValidateSharedCodes(const TCore& core, const TServerSettings& settings, std::vector<std::string>& messages) {
  std::map<std::string, std::vector<std::string>> linkedTo;
  for (const auto& [from, to] : settings.LinkedEnvironments)
    if (from != to) linkedTo[to].push_back(from);
  for (const auto& [target, linked] : linkedTo) {
    std::map<std::string, std::string> owners;  // code to the environment that has it first
    const auto scan = [&](const std::string& environment) -> std::optional<TScannedModules> {
      try {
        return ModulesOfEnvironment(core, environment);
      } catch (const std::exception& error) {
        // A release that cannot be read cannot be checked; the check still answers with messages.
        messages.push_back("Cannot check the applications of environment '" + environment + "': " + error.what());
        return std::nullopt;
      }
    };
    const std::optional<TScannedModules> ofTarget = scan(target);
    if (ofTarget)
      for (const auto& entry : *ofTarget) owners.emplace(entry.first, target);
    for (const std::string& from : linked) {
      const std::optional<TScannedModules> modules = scan(from);
      if (!modules) continue;
      for (const auto& entry : *modules) {
        const auto [owner, added] = owners.emplace(entry.first, from);
        if (!added)
          messages.push_back("Cannot link environment '" + from + "' to '" + target + "'. Environments '" +
                             owner->second + "' and '" + from + "' both have an application with code '" +
                             entry.first + "'.");
      }
    }
  }
}

}  // namespace

std::vector<std::string> ValidateLinkedEnvironments(const TCore& core, const TServerSettings& settings) {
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
  ValidateSharedCodes(core, settings, messages);
  return messages;
}

std::vector<std::string> ValidateReportBugPath(const TServerSettings& settings) {
  const std::string& path = settings.ReportBugPath;
  if (path.empty() || DirectoryExists(path)) return {};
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
  const auto changed = [&](const std::string& key) { return SettingsKeyChanged(key, oldText, newText); };
  std::vector<std::string> messages;
  if (changed("Environments") || changed("LinkedEnvironments"))
    Append(messages, ValidateLinkedEnvironments(core, settings));
  if (changed("ReportBugPath")) Append(messages, ValidateReportBugPath(settings));
  if (changed("ServerScopePath")) Append(messages, ValidateServerScopePath(settings));
  if (changed("ExternalAuthenticationProviders")) Append(messages, ValidateAuthenticationProviders(settings));
  return messages;
}

}  // namespace DudizezAzevoz
