/*
 * Translates between the kinds of external sign-in, their provider names and the entries of the
 * form word:{identifier} that stand for logins and groups, and adds superadmin rows to the
 * database. One table of words serves the lookups in both directions. It also works out whether a
 * verification method is set up, in its grace period or expired. Both ways of adding a row share
 * one insert helper: InsertSuperAdmin works in the caller's transaction and leaves the commit to
 * the caller, while ExternalAuthenticationAddGroup opens and commits its own.
 */
#include "authentication/UExternalAuthentication.h"

#include "database/USQLiteDatabase.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"

#include <rapidjson/document.h>

#include <array>
#include <boost/regex.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace DudizezAzevoz {
namespace {

// Login and Group are the bare words; the code that uses them adds the ":{" and "}" around the
// identifier.
struct TKindWords {
  TExternalAuthenticationType Type;
  const char* Provider;
  const char* Login;
  const char* Group;
};
// The order matters: ExternalAuthenticationAddGroup uses the type's integer value as an index, so
// the rows must follow the enumeration. The unknown row must stay last, because
// ExternalAuthenticationProviderName falls back to the last row.
constexpr std::array<TKindWords, 4> KindWords = {{
    {eatAzureActiveDirectory, "azureAd", "aadlogin", "aadgroup"},
    {eatIntegratedWindowsAuthentication, "integratedWindowsAuthentication", "iwalogin", "iwagroup"},
    {eatSaml, "saml", "samllogin", "samlgroup"},
    {eatUnknown, "unknown authentication type", "unknown", "unknown"},
}};

// The 3 counts ":{" and "}". An empty identifier passes: "aadlogin:{}" has 8 + 3 = 11 characters.
bool HasKindPrefix(const std::string& entry, const std::string& word) {
  return entry.size() >= word.size() + 3 && entry.starts_with(word + ":{") && entry.ends_with('}');
}

// The whole text must fit, without braces around it; upper and lower case digits are both
// accepted.
bool IsGuid(const std::string& text) {
  static const boost::regex guid("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$",
                                 boost::regex::ECMAScript);
  return boost::regex_match(text, guid);
}

// Days since 1970-01-01 of a "yyyy-mm-dd" date; none for another text.
std::optional<int64_t> DayNumber(const std::string& text) {
  int year = 0, month = 0, day = 0;
  char rest = 0;
  // The final %c catches leftovers: a day written as "5x" makes sscanf report 4 fields instead of
  // 3, and the text is refused.
  if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &rest) != 3) return {};
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  // Refuses days that the calendar lacks, such as 30 February, before the conversion to a day
  // count.
  if (!date.ok()) return {};
  return std::chrono::sys_days(date).time_since_epoch().count();
}

}  // namespace

std::string ExternalAuthenticationProviderName(TExternalAuthenticationType type) {
  for (const TKindWords& words : KindWords)
    if (words.Type == type) return words.Provider;
  return KindWords.back().Provider;
}

// Compares exactly, including case. The unknown row's own text gives eatUnknown, while a name
// outside the table gives no value.
std::optional<TExternalAuthenticationType> ExternalAuthenticationTypeOfProvider(const std::string& name) {
  for (const TKindWords& words : KindWords)
    if (name == words.Provider) return words.Type;
  return std::nullopt;
}

// The unknown row is left out, so "unknown:{x}" is no login entry.
bool IsExternalAuthenticationLoginEntry(const std::string& entry) {
  for (const TKindWords& words : KindWords)
    if (words.Type != eatUnknown && HasKindPrefix(entry, words.Login)) return true;
  return false;
}

bool IsAnyExternalAuthenticationGroupEntry(const std::string& entry) {
  static const boost::regex pattern(ExternalAuthenticationGroupEntryPattern, boost::regex::ECMAScript);
  // regex_search also accepts a match inside the entry, so the pattern's own anchors decide
  // whether the whole entry has to fit.
  return boost::regex_search(entry, pattern);
}

// Looks at the prefix alone; unlike the login check, it does not ask for the closing brace.
TExternalAuthenticationType ExternalAuthenticationGroupType(const std::string& entry) {
  for (const TKindWords& words : KindWords)
    if (words.Type != eatUnknown && entry.starts_with(std::string(words.Group) + ":{")) return words.Type;
  return eatUnknown;
}

std::string ExternalAuthenticationGroupIdentifier(const std::string& entry) {
  const size_t open = entry.find(":{");
  // Guards the subtraction below, which is unsigned and would wrap for an entry that ends right
  // after ":{".
  if (open == std::string::npos || entry.size() < open + 3) return {};
  // For "aadgroup:{abc}", open is 8 and the size 14, so 14 - 8 - 3 = 3 characters from position 10
  // give "abc". The last character is dropped whatever it is.
  return entry.substr(open + 2, entry.size() - open - 3);
}

std::set<TExternalAuthenticationType> ConfiguredExternalAuthenticationTypes(const std::string& providersJson) {
  std::set<TExternalAuthenticationType> configured;
  rapidjson::Document document;
  document.Parse(providersJson.data(), providersJson.size());
  // Text that is not valid JSON, or whose top level is no object, counts as no provider configured
  // and is not reported as an error.
  if (document.HasParseError() || !document.IsObject()) return configured;
  for (const TKindWords& words : KindWords) {
    const auto member = document.FindMember(words.Provider);
    if (member == document.MemberEnd()) continue;
    // An empty object is a provider without settings and counts as not configured.
    if (member->value.IsObject() && member->value.MemberCount() == 0) continue;
    configured.insert(words.Type);
  }
  return configured;
}

std::string VerificationMethodStatus(const std::string& verificationMethod, const std::string& today) {
  if (verificationMethod.starts_with("totp:")) return "totp";
  const size_t colon = verificationMethod.find(':');
  const std::string kind = verificationMethod.substr(0, colon);
  // The test for a colon has to come first: without one, colon + 1 would wrap to 0 and the whole
  // text would be taken for the date.
  if (colon != std::string::npos && (kind == "grace" || kind == "grace-init")) {
    const std::optional<int64_t> deadline = DayNumber(verificationMethod.substr(colon + 1));
    const std::optional<int64_t> now = DayNumber(today);
    // The deadline day itself still counts, hence the + 1: a deadline today gives "grace:1", one
    // three days ahead "grace:4", and one yesterday "expired". A date that cannot be read also
    // ends as "expired".
    if (deadline && now && *deadline >= *now) return "grace:" + std::to_string(*deadline - *now + 1);
  }
  return "expired";
}

std::string TodayUtc() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  // gmtime_r fills the local structure, so concurrent calls do not share a buffer. The text has
  // the yyyy-mm-dd form that DayNumber reads.
  gmtime_r(&now, &utc);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
  return text;
}

namespace {

// Neither commits nor audits; both are left to the callers.
int64_t InsertRow(TSQLiteTransaction& transaction, const TNewSuperAdmin& row) {
  SqlParams params;
  params.AddNamed(":username", row.UserName);
  params.AddNamed(":displayName", row.DisplayName);
  params.AddNamed(":externalLogin", row.ExternalLogin ? SqlParameter(*row.ExternalLogin) : SqlParameter());
  params.AddNamed(":passHash", row.PassHash);
  params.AddNamed(":passSalt", row.PassSalt);
  params.AddNamed(":isAdGroup", row.IsAdGroup);
  params.AddNamed(":ip", row.Ip);
  params.AddNamed(":active", row.Active);
  transaction.Query(
      "insert into superadmin (username, displayName, externalLogin, passHash, passSalt, isAdGroup, ip, active) "
      "values (:username, :displayName, :externalLogin, :passHash, :passSalt, :isAdGroup, :ip, :active)",
      params);
  // Must be read in this transaction directly after the insert, before another insert replaces the
  // value.
  return transaction.LastInsertRowId();
}

}  // namespace

int64_t InsertSuperAdmin(TSQLiteTransaction& transaction, const TNewSuperAdmin& row, const TAuditWriter& audit) {
  const int64_t id = InsertRow(transaction, row);
  TJSONObject entry;
  entry.Add("category", "Superadmin management");
  entry.Add("task", "Add superadmin");
  entry.Add("targetId", std::to_string(id));
  entry.Add("username", row.UserName);
  audit(std::move(entry));
  return id;
}

std::string ExternalAuthenticationAddGroup(TSQLiteDatabase& database, TExternalAuthenticationType type,
                                           const std::string& identifier, const std::string& name,
                                           const std::string& ipPattern, const TAuditWriter& audit) {
  // The GUID form is required for Azure groups alone; other kinds take the identifier as given.
  // Both checks come before the transaction, so bad input does not touch the database.
  if (type == eatAzureActiveDirectory && !IsGuid(identifier)) throw lu::exception("Group identifier is not a valid GUID.");
  if (name.empty()) throw lu::exception("Display name is required.");
  const std::string entry = std::string(KindWords[static_cast<size_t>(type.ToInt())].Group) + ":{" + identifier + "}";
  // The search for an existing entry and the insert share this one transaction. The exception for
  // a duplicate leaves it without a commit.
  TSQLiteTransaction transaction = database.BeginTransaction("add group", dbModeReadWrite);
  SqlParams byEntry;
  byEntry.AddAnonymous(entry);
  if (!transaction.Query("select id from superadmin where externalLogin = ?", byEntry).empty())
    throw lu::exception("AAD group already exists");
  // The entry is the group's login name: unique, and never one a password login can take.
  const std::string id = std::to_string(InsertRow(transaction, {entry, name, entry, "", "", false, ipPattern, true}));
  // Committing before the audit means that a failed insert or commit leaves no audit entry. If the
  // audit throws, the group is already stored.
  transaction.Commit();
  TJSONObject audited;
  audited.Add("category", "Superadmin management");
  audited.Add("task", "Add group");
  audited.Add("targetId", id);
  audit(std::move(audited));
  return id;
}

}  // namespace DudizezAzevoz
