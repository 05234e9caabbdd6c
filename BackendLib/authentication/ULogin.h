#pragma once

// The password logins of the web client, the superadministrator's against "superadmin.db" and the
// end user's against the selected authentication database, and the stored form of passwords. Only
// the session and the databases are touched; whoever calls commits the kept-open connection.

#include "authentication/UUserSession.h"
#include "json/UJSONRoutines.h"

#include <functional>
#include <string>
#include <utility>

namespace DudizezAzevoz {

class TJSONObject;
class TSQLiteDatabase;

// A new stored form of a password: the salt is the version ("0", the only one) + ":" + the Base64
// of 16 random bytes, the hash the Base64 of PBKDF2 over those bytes. Returns (hash, salt); another
// version is "Unsupported password salt version: " + version.
std::pair<std::string, std::string> MakePasswordHash(const std::string& password, const std::string& saltVersion);
// Whether the password gives the stored hash under the stored salt, compared in constant time. A
// missing hash or a salt of another form never matches, after the same work as a real check.
bool PasswordMatches(const std::string& password, const std::string& hash, const std::string& salt);
// Whether the whole client address matches the account's pattern; a pattern Boost.Regex refuses, or
// one too costly to match, matches nothing.
bool ClientAddressAllowed(const std::string& address, const std::string& pattern);
// The current time as "YYYY-MM-DDTHH:MM:SSZ".
std::string LoginTimestamp();

// What a login reads and writes besides its parameters.
struct TLoginContext {
  TUserSession& Session;
  TSQLiteDatabase& SuperAdminDatabase;
  // The tab's authentication database; null until a tab has set the session up.
  TSQLiteDatabase* AuthenticationDatabase = nullptr;
  bool SuperAdminTotpEnabled = false;
  // The organisation of a selected instance in its external form ("_org" for the default one); end
  // users of any other are refused. Empty: no instance.
  std::string InstanceOrganizationCode;
  // Records an audit entry with the session as it is at the call.
  std::function<void(TJSONObject)> WriteAuditEntry;
};

// The request "login": task "superadmin" ("username", "pass", "clientaddress") or "enduser"
// ("orgcode", "login", "pass", "clientaddress"). Answers {"success":true} with the session filled,
// or {"success":false,"msg": key} with the session as it was. A missing "pass" or "task", another
// task and (for end users) a session not set up are errors, the session as it was.
std::string HandleLoginRequest(const TStringMap& params, TLoginContext& context);

}  // namespace DudizezAzevoz
