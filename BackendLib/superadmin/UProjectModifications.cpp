/*
 * Turns a change of release into rows of the project table and writes such a change back.
 * GetProjectModifications merges the current rows with two module lists into a document;
 * ApplyProjectModifications takes the entries of such a document, possibly edited in between, and
 * makes each an insert or an update. The "id" of an entry carries that choice: a creation prefix,
 * or a row id from the IdToCode map that the reading step filled. Git and the database share no
 * transaction, so the tag moves after the last row statement and before the commit, and a failed
 * commit sets it back.
 */
#include "superadmin/UProjectModifications.h"

#include "StringConvert.h"
#include "UAssert.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "service/UGit.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

// The entry for a new code "shop" gets the id "<create>:shop". Applying it looks at the prefix
// alone; the code of the new row comes from the "code" member, not from the text behind the colon.
constexpr std::string_view CreationPrefix = "<create>:";

// A member as text: a string as it is, a missing member empty, any other value as its JSON text
// (true, null, 1), so that "active" takes the boolean and refuses the rest by its text.
std::string MemberText(const rapidjson::Value& entry, const char* name) {
  // FindMember may be called on objects only, so an entry of another kind reads as one whose
  // members are all missing.
  if (!entry.IsObject()) return {};
  const auto member = entry.FindMember(name);
  if (member == entry.MemberEnd()) return {};
  if (member->value.IsString()) return {member->value.GetString(), member->value.GetStringLength()};
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  member->value.Accept(writer);
  return {buffer.GetString(), buffer.GetSize()};
}

std::string ActiveText(const rapidjson::Value& entry) { return StrToBool(MemberText(entry, "active")) ? "1" : "0"; }

// The values bind by position: the first fills ?1 or the first plain ?, and so on. Their order in
// a call must follow the statement's placeholders.
SqlParams TextParams(std::initializer_list<std::string> values) {
  SqlParams params;
  for (const std::string& value : values) params.AddAnonymous(value);
  return params;
}

}  // namespace

TProjectModifications GetProjectModifications(TSQLiteTransaction& transaction, TScannedModules oldModules,
                                              TScannedModules newModules) {
  // The rows are read by position below: 0 config, 1 name, 2 code, 3 active, 4 id. A change of the
  // select list has to change those indexes and the size check too.
  const TSqlRows rows =
      transaction.Query("select project.config, project.name, project.code, project.active, project.id  from project");
  LU_ASSERT(rows.empty() || rows[0].size() == 5);
  // Keyed by code, so rows that share a code also share one state, at first that of the last such
  // row.
  std::map<std::string, std::string> activeByCode;
  for (const TSqlRow& row : rows) {
    activeByCode[row[2]] = row[3];
    // Off first, on afterwards: a row "shop" of the old release becomes "0" here and goes back to
    // "1" below when the new release has "shop" as well. A row in neither release keeps its value.
    for (const auto& [code, module] : oldModules)
      if (module.Module.Code == row[2]) activeByCode[row[2]] = "0";
  }
  TProjectModifications result;
  for (const auto& [code, module] : newModules) {
    const std::string& moduleCode = module.Module.Code;
    // A code that has a row needs no creation entry, just its state switched on. The row's stored
    // name and config stay as they are.
    if (activeByCode.contains(moduleCode)) {
      activeByCode[moduleCode] = "1";
      continue;
    }
    TJSONObject entry;
    entry.Add("id", std::string(CreationPrefix) + moduleCode);
    entry.Add("code", moduleCode);
    entry.Add("auth", "org+user");
    entry.Add("name", module.Module.Name);
    entry.Add("config", module.FileName);
    // Text here, a boolean in the row entries below. MemberText gives "true" for both, so
    // ActiveText reads them alike.
    entry.Add("active", "true");
    result.Document.AddObject(moduleCode, entry);
  }
  for (const TSqlRow& row : rows) {
    TJSONObject entry;
    entry.Add("id", row[4]);
    entry.Add("code", row[2]);
    entry.Add("name", row[1]);
    entry.Add("config", row[0]);
    entry.Add("active", StrToBool(activeByCode[row[2]]));
    result.Document.AddObject(row[2], entry);
    // Keeps the code as it is stored now. An edited document may carry a new code for this id, and
    // the favourites can then be found by the old one alone.
    result.IdToCode[row[4]] = row[2];
  }
  return result;
}

void ApplyProjectModifications(const rapidjson::Value& entries, const std::map<std::string, std::string>& idToCode,
                               const std::string& databasePath, const std::string& environment,
                               const GitRepository& repository, const git_oid& releaseTarget,
                               const std::optional<git_oid>& environmentTarget) {
  if (!entries.IsObject()) throw lu::exception("Expected JSON object.");
  // An update of no current row has no old code for the favourites: the document is not this table's.
  for (const auto& member : entries.GetObject()) {
    // This loop runs through all entries before the transaction is opened, so a bad id in the last
    // one still leaves rows and tag untouched.
    const std::string id = MemberText(member.value, "id");
    if (!id.starts_with(CreationPrefix) && !idToCode.contains(id))
      throw lu::exception("Invalid project modification: " + id);
  }
  TSQLiteTransaction transaction(databasePath, dbtEndUserInfo, true, dbModeReadWrite, "activate tag updates");
  for (const auto& member : entries.GetObject()) {
    const rapidjson::Value& entry = member.value;
    const std::string id = MemberText(entry, "id");
    const std::string code = MemberText(entry, "code");
    const std::string name = MemberText(entry, "name");
    const std::string active = ActiveText(entry);
    const std::string config = MemberText(entry, "config");
    if (id.starts_with(CreationPrefix)) {
      transaction.Query("insert into project         (code, name, active, config)  VALUES (?1  , ?2  , ?3    , ?4    )",
                        TextParams({code, name, active, config}));
      // Has to be read right after the insert into project: the access inserts below add rows of
      // their own and would change the last row id.
      const std::string projectId = std::to_string(transaction.LastInsertRowId());
      // "org" lets every organisation in with newUserAccess 0; "org+user" sets that to 1 and adds
      // a row for each user as well. With another value, or none, the project starts without
      // access rows.
      const std::string auth = MemberText(entry, "auth");
      if (auth == "org" || auth == "org+user")
        transaction.Query(" insert into project_organization_access       (projectId, organizationID, hasAccess, "
                          "newUserAccess) select ?        , id            , 1        , ?              from "
                          "organization",
                          TextParams({projectId, auth == "org+user" ? "1" : "0"}));
      if (auth == "org+user")
        transaction.Query(" insert into project_user_access       (projectId, userID, hasAccess) select ?        , "
                          "id    , 1          from user",
                          TextParams({projectId}));
      continue;
    }
    // at() finds the id, because the check before the transaction refused any entry whose id is
    // neither a creation nor in the map.
    const std::string& oldCode = idToCode.at(id);
    transaction.Query("update project  set code = ?2, name = ?3, active = ?4, config = ?5  where id = ?1",
                      TextParams({id, code, name, active, config}));
    // Favourites refer to a project by its code, not its id. When "shop" is renamed to "store",
    // they have to follow in the same transaction or they would point to no project.
    if (oldCode != code)
      transaction.Query("update favorites set projectCode = ?1 where projectCode = ?2", TextParams({code, oldCode}));
  }

  const std::string tagName = "refs/tags/luenv/" + environment;
  {
    // Placed before the commit because a moved tag can be set back, while committed rows cannot.
    // With no earlier target the tag is created without force, so one that has appeared since the
    // lookup is not overwritten.
    GitReference tag;
    if (environmentTarget)
      tag.create_matching(repository, tagName, releaseTarget, *environmentTarget, "update env");
    else
      GitResult(tag.create(repository, tagName, releaseTarget, false, "create"));
  }
  try {
    transaction.Commit();
  } catch (...) {
    // The rows stay as they were, so the environment goes back to its old release: only from the
    // target set here, so that a later activation is not undone.
    try {
      GitReference back;
      if (environmentTarget) {
        back.create_matching(repository, tagName, *environmentTarget, releaseTarget, "revert env");
      } else {
        // The tag was created above, so undoing means deleting it. One that is already gone needs
        // nothing; a symbolic one has a null target and is left alone, like one that points to
        // another release by now.
        GitResult found = back.lookup(repository, tagName);
        if (!found.ignore(GIT_ENOTFOUND) && back.ptr() != nullptr && git_reference_target(back.ptr()) != nullptr &&
            git_oid_equal(git_reference_target(back.ptr()), &releaseTarget))
          back.remove();
      }
    } catch (const std::exception& e) {
      // Logged, not thrown, so that the caller gets the commit's error from the rethrow below and
      // not this later one.
      Log(std::string("Error: The environment tag could not be set back: ") + e.what());
    }
    throw;
  }
}

}  // namespace DudizezAzevoz
