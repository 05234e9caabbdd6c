#pragma once

// The account rows of "superadmin.db" as the console manages them: the entries that tie an account
// to an external identity provider, the second-factor state shown for an account, and the inserts of
// new accounts and groups.

#include "UEnumerations.h"
#include "json/UJSONRoutines.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace DudizezAzevoz {

class TJSONObject;
class TSQLiteDatabase;
class TSQLiteTransaction;

// "azureAd", "integratedWindowsAuthentication", "saml", "unknown authentication type".
std::string ExternalAuthenticationProviderName(TExternalAuthenticationType type);
// The type of that provider name; none for any other text.
std::optional<TExternalAuthenticationType> ExternalAuthenticationTypeOfProvider(const std::string& name);

// A login kind word ("aadlogin", "iwalogin", "samllogin"), ":{", a body and "}".
bool IsExternalAuthenticationLoginEntry(const std::string& entry);
// The regular expression of every group entry, as the database's "regexp" matches it too.
inline constexpr const char* ExternalAuthenticationGroupEntryPattern = R"(^[a-z]+group:\{.*\}$)";
bool IsAnyExternalAuthenticationGroupEntry(const std::string& entry);
// The type whose group kind word ("aadgroup", "iwagroup", "samlgroup") begins the entry.
TExternalAuthenticationType ExternalAuthenticationGroupType(const std::string& entry);
// The text between the group kind word's ":{" and the entry's last character.
std::string ExternalAuthenticationGroupIdentifier(const std::string& entry);
// The types whose provider entry of the settings' "ExternalAuthenticationProviders" object is
// present and not an empty object.
std::set<TExternalAuthenticationType> ConfiguredExternalAuthenticationTypes(const std::string& providersJson);

// "totp" for an account with a one-time-code key ("totp:..."); "grace:" + the days left, today
// counting as one, while its grace date ("grace:<yyyy-mm-dd>" or "grace-init:<yyyy-mm-dd>") is
// today or later; "expired" otherwise.
std::string VerificationMethodStatus(const std::string& verificationMethod, const std::string& today);
// Today as "yyyy-mm-dd" in UTC, as SQLite's date('now') writes it.
std::string TodayUtc();

// What InsertSuperAdmin stores; an absent value is NULL.
struct TNewSuperAdmin {
  std::string UserName;
  std::string DisplayName;
  std::optional<std::string> ExternalLogin;
  std::string PassHash;
  std::string PassSalt;
  bool IsAdGroup = false;
  std::string Ip;
  bool Active = true;
};
using TAuditWriter = std::function<void(TJSONObject)>;

// Inserts the row in the open transaction and writes the audit entry "Add superadmin" with the new
// id and the user name; returns the new id.
int64_t InsertSuperAdmin(TSQLiteTransaction& transaction, const TNewSuperAdmin& row, const TAuditWriter& audit);

// Adds a group of the provider's type to "superadmin.db" in a transaction of its own: an Azure group's
// identifier must be a GUID ("Group identifier is not a valid GUID."), the name is required ("Display
// name is required."), and an existing group is refused ("AAD group already exists"). Writes the audit
// entry "Add group"; returns the new id as text.
std::string ExternalAuthenticationAddGroup(TSQLiteDatabase& database, TExternalAuthenticationType type,
                                           const std::string& identifier, const std::string& name,
                                           const std::string& ipPattern, const TAuditWriter& audit);

}  // namespace DudizezAzevoz
