/*
 * Checks a user name and password against one of two SQLite databases and fills the context's
 * session when they are accepted. HandleLoginRequest picks the path by task. Both paths read the
 * account row, derive a key through PasswordMatches or, without an account, from the dummy salt,
 * and record the outcome. The superadministrator's path opens and commits a transaction of its
 * own, the end user's works on the connection that the database keeps open. A refusal returns
 * before the session is touched, so an earlier login stays in force.
 */
#include "authentication/ULogin.h"

#include "UBase64.h"
#include "USslCrypto.h"
#include "authentication/UOrganizationCode.h"
#include "database/SqlParams.h"
#include "database/USQLiteDatabase.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "service/URequestUpdate.h"

#include <boost/regex.hpp>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <vector>

namespace DudizezAzevoz {
namespace {

// Written before the colon of a new salt and demanded again by PasswordMatches, so changing it
// makes every password stored as "0:..." stop matching.
constexpr const char* SaltVersion = "0";
constexpr size_t SaltBytes = 16;

const char* const InvalidLogin = "!!ERROR_INVALID_LOGIN";

// Spent on a refusal that found no account, so that it takes as long as a wrong password.
const std::vector<uint8_t>& DummySalt() {
  // Built once, on the first call, and as long as a real salt, so the key derivation gets input of
  // the usual size.
  static const std::vector<uint8_t> salt(SaltBytes, 0x5a);
  return salt;
}

// The string is built from iterators, so zero bytes within a salt or hash are kept instead of
// ending the text.
std::string Base64Of(const std::vector<uint8_t>& bytes) {
  return Base64Encode(std::string(bytes.begin(), bytes.end()), 0);
}

bool EqualInConstantTime(const std::string& a, const std::string& b) {
  // The lengths are no secret: every hash of one version has the same length.
  if (a.size() != b.size()) return false;
  // Each differing pair leaves bits set that later pairs cannot clear, and the loop runs to the
  // end wherever the difference is: 'a' against 'c' gives 0x61 ^ 0x63 = 0x02, so the result is
  // false.
  unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

// Database flags arrive as text: "1" is set, "0" and the empty text are not.
bool IsSet(const std::string& flag) { return !flag.empty() && flag != "0"; }

// An absent parameter reads as empty text and fails later as a lookup that finds nothing; only
// "pass" and "task" are fetched in the form that insists on them.
std::string Parameter(const TStringMap& params, const std::string& name) {
  const auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

std::string Refused(const std::string& key) {
  TJSONObject reply;
  reply.Add("success", false);
  reply.Add("msg", key);
  return reply.GetJSON();
}

std::string Accepted() {
  TJSONObject reply;
  reply.Add("success", true);
  return reply.GetJSON();
}

// On success this has to run after the session is filled, because the entry is recorded with the
// session of that moment. Without a callback nothing is written.
void WriteSuperAdminAudit(TLoginContext& context, bool success) {
  if (!context.WriteAuditEntry) return;
  TJSONObject entry;
  entry.Add("category", "Authentication");
  entry.Add("task", "Superadmin login");
  entry.Add("success", success);
  context.WriteAuditEntry(std::move(entry));
}

// Every refusal answers the same key and costs one key derivation, whichever check failed.
std::string SuperAdminLogin(const TStringMap& params, TLoginContext& context) {
  const std::string username = Parameter(params, "username");
  const std::string password = RequiredRequestParameter(params, "pass");
  const std::string address = Parameter(params, "clientaddress");
  // One-time codes are not offered here, and a configured second factor is never skipped.
  if (context.SuperAdminTotpEnabled) {
    WriteSuperAdminAudit(context, false);
    return Refused("!!ERROR_TOTP_INTERNAL_PROBLEM");
  }
  TSQLiteTransaction transaction = context.SuperAdminDatabase.BeginTransaction("superadmin login", dbModeReadWrite);
  SqlParams byName;
  byName.AddAnonymous(username);
  // The column compares without regard to case.
  const TSqlRows rows = transaction.Query(
      "select id, username, displayName, passHash, passSalt, isADGroup, ip, active from superadmin "
      "where username = ? and externalLogin is null",
      byName);
  bool accepted = false;
  if (rows.empty()) {
    SslPbkdf2(password, DummySalt());
  } else {
    const TSqlRow& row = rows[0];
    const bool passwordOk = PasswordMatches(password, row[3], row[4]);
    // The password has been checked before this line, so an inactive account, a group row or a
    // refused address costs the same derivation as a wrong password. Row 7 is active, 5 is
    // isADGroup, 6 is the address pattern.
    accepted = passwordOk && IsSet(row[7]) && !IsSet(row[5]) && ClientAddressAllowed(address, row[6]);
    if (accepted) {
      SqlParams stamp;
      stamp.AddAnonymous(LoginTimestamp());
      stamp.AddAnonymous(row[0]);
      transaction.Query("update superadmin set lastLogin = ? where id = ?", stamp);
      // Reset empties every field, which drops an earlier end user's identity too; the URL belongs
      // to the session's set-up rather than to the login and is carried across.
      const std::string url = context.Session.SessionUrl;
      context.Session.Reset();
      context.Session.SessionUrl = url;
      context.Session.ClientIp = address;
      context.Session.SuperAdminUserId = row[0];
      context.Session.SuperAdminUserName = row[1];
      context.Session.SuperAdminDisplayName = row[2];
    }
  }
  // A refusal commits as well, although its transaction has only read.
  transaction.Commit();
  WriteSuperAdminAudit(context, accepted);
  return accepted ? Accepted() : Refused(InvalidLogin);
}

void WriteLoginLog(TSQLiteTransaction& connection, const std::string& userId, const std::string& organizationCode,
                   const std::string& login, bool success, const std::string& address) {
  SqlParams row;
  row.AddNamed(":dateTime", LoginTimestamp());
  // A login without a matching account is logged with a NULL user id; the code and name are stored
  // as they were given.
  row.AddNamed(":userID", userId.empty() ? SqlParameter(std::nullopt) : SqlParameter(userId));
  row.AddNamed(":organizationCode", organizationCode);
  row.AddNamed(":userName", login);
  row.AddNamed(":success", success);
  row.AddNamed(":impersonate", false);
  row.AddNamed(":userIP", address);
  connection.Query(
      "insert into login_log (dateTime, userID, organizationCode, userName, success, impersonate, userIP) "
      "values (:dateTime, :userID, :organizationCode, :userName, :success, :impersonate, :userIP)",
      row);
}

std::string EndUserLogin(const TStringMap& params, TLoginContext& context) {
  const std::string organizationCode = Parameter(params, "orgcode");
  const std::string login = Parameter(params, "login");
  const std::string password = RequiredRequestParameter(params, "pass");
  const std::string address = Parameter(params, "clientaddress");
  // The selection of the tab names the authentication database.
  if (context.AuthenticationDatabase == nullptr || context.AuthenticationDatabase->Path().empty())
    throw lu::exception("Session not set up.");
  TSQLiteTransaction& connection = context.AuthenticationDatabase->KeepOpen("login");

  SqlParams byCode;
  byCode.AddAnonymous(organizationCode);
  const TSqlRows organizations = connection.Query("select id, active from organization where code = ?", byCode);
  TSqlRows users;
  if (!organizations.empty()) {
    SqlParams byLogin;
    byLogin.AddAnonymous(organizations[0][0]);
    byLogin.AddAnonymous(login);
    // The column compares without regard to case.
    users = connection.Query("select id, passHash, passSalt, active from user where organizationID = ? and login = ?",
                             byLogin);
  }
  // An unknown organisation leaves the user list empty as well, so it is refused and logged
  // exactly like an unknown login name.
  if (users.empty()) {
    SslPbkdf2(password, DummySalt());
    WriteLoginLog(connection, "", organizationCode, login, false, address);
    return Refused(InvalidLogin);
  }
  const TSqlRow& user = users[0];
  // Stays empty when the login is accepted. The password comes first in the chain, so that only
  // someone who gave the right one learns that the user is inactive or belongs to another
  // organisation.
  std::string refusal;
  if (!PasswordMatches(password, user[1], user[2]))
    refusal = InvalidLogin;
  // A switched-off organisation switches off its users.
  else if (!IsSet(user[3]) || !IsSet(organizations[0][1]))
    refusal = "!!ERROR_USER_INACTIVE";
  else if (!context.InstanceOrganizationCode.empty() &&
           context.InstanceOrganizationCode != ToExternalOrganizationCode(organizationCode))
    refusal = "!!ERROR_NO_ACCESS";
  // Written before the refusal returns, so failed attempts are logged too, here with the id of the
  // user that was found.
  WriteLoginLog(connection, user[0], organizationCode, login, refusal.empty(), address);
  if (!refusal.empty()) return Refused(refusal);

  SqlParams stamp;
  stamp.AddAnonymous(LoginTimestamp());
  stamp.AddAnonymous(user[0]);
  connection.Query("update user set lastLogin = ? where id = ?", stamp);
  // The new session is completed in a local variable and assigned last, so an exception on the way
  // leaves the current one untouched. It starts without superadministrator fields, so this login
  // also ends a superadministrator's session; only the URL is taken over.
  TUserSession session = GetSessionInfo(*context.AuthenticationDatabase, user[0], {});
  session.SessionUrl = context.Session.SessionUrl;
  session.ClientIp = address;
  session.EndUserId = session.UserId;
  session.EndUserName = session.Login;
  session.EndUserOrganizationId = session.OrganizationId;
  context.Session = std::move(session);
  return Accepted();
}

}  // namespace

std::pair<std::string, std::string> MakePasswordHash(const std::string& password, const std::string& saltVersion) {
  if (saltVersion != SaltVersion) throw lu::exception("Unsupported password salt version: " + saltVersion);
  const std::vector<uint8_t> bytes = SslRandomBytes(SaltBytes);
  // The key is derived from the raw bytes, not from their Base64 text, which is why
  // PasswordMatches decodes the salt first. With padding, 16 bytes make 24 characters, so the
  // stored salt has 26 with its "0:".
  return {Base64Of(SslPbkdf2(password, bytes)), saltVersion + ":" + Base64Of(bytes)};
}

bool PasswordMatches(const std::string& password, const std::string& hash, const std::string& salt) {
  const std::string prefix = std::string(SaltVersion) + ":";
  // A salt of just "0:" fails the size test and "1:abcd" fails the prefix test; both leave the
  // decoded text empty and go on with the dummy salt.
  const bool wellFormed = !hash.empty() && salt.size() > prefix.size() && salt.starts_with(prefix);
  const std::string decoded = wellFormed ? Base64Decode(salt.substr(prefix.size()), 0) : std::string();
  const std::vector<uint8_t> bytes =
      decoded.empty() ? DummySalt() : std::vector<uint8_t>(decoded.begin(), decoded.end());
  const std::string computed = Base64Of(SslPbkdf2(password, bytes));
  // The second condition keeps a hash that happens to fit the dummy salt from counting as a match.
  return EqualInConstantTime(computed, hash) && !decoded.empty();
}

bool ClientAddressAllowed(const std::string& address, const std::string& pattern) {
  try {
    const boost::regex expression(pattern, boost::regex::ECMAScript);
    return boost::regex_match(address, expression);
  } catch (const std::runtime_error&) {
    // boost::regex_error for a bad pattern, std::runtime_error when matching exceeds the library's limits.
    return false;
  }
}

std::string LoginTimestamp() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  // gmtime_r fills the local structure, not a static one shared between threads. The text has a
  // fixed width and is in UTC, so comparing two timestamps as text also orders them by time.
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string HandleLoginRequest(const TStringMap& params, TLoginContext& context) {
  const std::string task = RequiredRequestParameter(params, "task");
  if (task == "superadmin") return SuperAdminLogin(params, context);
  if (task == "enduser") return EndUserLogin(params, context);
  throw lu::exception("Unknown login task: " + task);
}

}  // namespace DudizezAzevoz
