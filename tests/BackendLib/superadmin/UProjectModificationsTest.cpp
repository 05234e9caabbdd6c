// The project rows of a release activation: the modifications document read from the table, and the
// document written back with the environment tag in one step.

#include "superadmin/UProjectModifications.h"

#include "fixtures/common/ErrorText.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/core/LocalReleases.h"
#include "fixtures/core/ProjectDatabase.h"
#include "json/UParseJson.h"
#include "log/ULogging.h"
#include "service/UGit.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;

// The display name is built from the code, so a name like "Name new" in a document shows that it
// came from the module and not from a table row.
TScannedModule Module(const std::string& code, const std::string& file) {
  TScannedModule module;
  module.Module.Code = code;
  module.Module.Name = "Name " + code;
  module.FileName = file;
  return module;
}

// Sets up a database with projects, users and favourites next to a repository with two releases.
// Changes to the rows and to the environment tag can then be checked together, in success and in
// failure.
class ProjectModifications : public lu_test::ConfigRootTest {
 protected:
  void SetUp() override {
    ConfigRootTest::SetUp();
    // Projects 1 and 4 start active, 2 and 3 inactive. The favourites refer to projects by code,
    // so a changed code must reach them too. The script empties the organisation table first, so
    // that ids 1 and 2 are the ones given here.
    lu_test::WriteAuthenticationDatabase(
        Database(),
        "delete from organization;"
        "insert into organization (id, code, name, dataCheck) values (1, '', 'Default', '');"
        "insert into organization (id, code, name, dataCheck) values (2, 'org2', 'Two', '');"
        "insert into user (id, organizationID, login, name) values (1, 1, 'ann', 'Ann');"
        "insert into user (id, organizationID, login, name) values (2, 2, 'bob', 'Bob');"
        "insert into user (id, organizationID, login, name) values (3, 2, 'cid', 'Cid');"
        "insert into project (id, name, code, config, active) values (1, 'Old', 'old', 'old.lup', 1);"
        "insert into project (id, name, code, config, active) values (2, 'Kept', 'kept', 'kept.lup', 0);"
        "insert into project (id, name, code, config, active) values (3, 'Other', 'other', 'other.lup', 0);"
        "insert into project (id, name, code, config, active) values (4, 'On', 'on', 'on.lup', 1);"
        "insert into favorites (projectCode, userID, parentID, name, ordering, data) values ('kept', 1, 0, 'f', 1, '');"
        "insert into favorites (projectCode, userID, parentID, name, ordering, data) values ('other', 1, 0, 'g', 1, '');"
        // A commit refused at its end: a deferred reference that a project named "fail" breaks.
        "create table guard (projectID integer references project(id) deferrable initially deferred)");
    {
      TSQLiteTransaction trigger(Database(), dbtEndUserInfo, true, dbModeReadWrite, "test");
      // The inserted -1 refers to no project. As the reference is deferred, the update itself
      // succeeds and the error comes at the commit, when all the rows have already been written.
      trigger.Query("create trigger failing after update on project when new.name = 'fail' begin insert into guard "
                    "values (-1); end");
      trigger.Commit();
    }
    // Same branch and file with different content, hence two ids. First serves as the release
    // before an activation, and Second is the one Apply activates.
    First = lu_test::WriteLocalRelease(Root(), {{"a.txt", "1"}}, "main", "1.0").Id;
    Second = lu_test::WriteLocalRelease(Root(), {{"a.txt", "2"}}, "main", "2.0").Id;
    Repository.open(Root() + "repo.git/");
  }
  void TearDown() override { TakeCollectedLogMessages(); }
  std::string Database() const { return Root() + "databases/authentication.db"; }
  // Reads in a transaction of its own, so it sees only what has been committed.
  TSqlRows Rows(const SqlQueryText& query) {
    TSQLiteTransaction transaction(Database(), dbtEndUserInfo, false, dbModeReadOnly, "test");
    TSqlRows rows = transaction.Query(query);
    transaction.Commit();
    return rows;
  }
  // Without arguments both module sets are empty and the document shows the table as it stands.
  TProjectModifications Read(TScannedModules oldModules = {}, TScannedModules newModules = {}) {
    TSQLiteTransaction transaction(Database(), dbtEndUserInfo, false, dbModeReadOnly, "test");
    TProjectModifications result = GetProjectModifications(transaction, oldModules, newModules);
    transaction.Commit();
    return result;
  }
  // The environment tag's target, "" without one.
  std::string Tag(const std::string& environment = "prod") {
    return LookupEnvironmentTagId(environment) == "<notfound>" ? "" : LookupEnvironmentTagId(environment);
  }
  // An empty "from" means that no tag is expected and one is to be created. Otherwise it is the
  // release the tag must still point at for the change to go through.
  void Apply(const std::string& document, const std::map<std::string, std::string>& idToCode,
             const std::string& from = "") {
    rapidjson::Document parsed;
    ParseJson(parsed, document, JsonExpectObject, false);
    std::optional<git_oid> current;
    if (!from.empty()) current = ParseGitOid(from);
    ApplyProjectModifications(parsed, idToCode, Database(), "prod", Repository, ParseGitOid(Second), current);
  }
  // Joins project rows and favourites into one text, so a single comparison notices a change in
  // either table. A row reads "1:old,Old,1,old.lup;".
  std::string TableState() {
    std::string state;
    for (const TSqlRow& row : Rows("select id, code, name, active, config from project order by id"))
      state += row[0] + ":" + row[1] + "," + row[2] + "," + row[3] + "," + row[4] + ";";
    for (const TSqlRow& row : Rows("select projectCode from favorites order by id")) state += row[0] + ";";
    return state;
  }

  std::string First;
  std::string Second;
  GitRepository Repository;
};

TEST_F(ProjectModifications, TheDocumentSwitchesTheOldReleaseOffAndTheNewOneOn) {
  // The three cases of a switch: "old" is only in the old release, "new" only in the new one,
  // "kept" in both. The projects "other" and "on" are in neither.
  const TScannedModules oldModules = {{"old", Module("old", "old.lup")}, {"kept", Module("kept", "kept.lup")}};
  const TScannedModules newModules = {{"kept", Module("kept", "k/kept.lup")}, {"new", Module("new", "n/new.lup")}};
  TProjectModifications modifications = Read(oldModules, newModules);
  // New projects come first, with a <create> id and "true" as text; existing rows follow in table
  // order with real booleans. "kept" is switched on but keeps its own config, not the module's
  // k/kept.lup. "other" and "on" keep their state.
  EXPECT_EQ(modifications.Document.GetJSON(),
            R"({"new":{"id":"<create>:new","code":"new","auth":"org+user","name":"Name new","config":"n\/new.lup",)"
            R"("active":"true"},)"
            R"("old":{"id":"1","code":"old","name":"Old","config":"old.lup","active":false},)"
            R"("kept":{"id":"2","code":"kept","name":"Kept","config":"kept.lup","active":true},)"
            R"("other":{"id":"3","code":"other","name":"Other","config":"other.lup","active":false},)"
            R"("on":{"id":"4","code":"on","name":"On","config":"on.lup","active":true}})");
  // Holds the existing rows only; a project still to be created has no id to map.
  EXPECT_EQ(modifications.IdToCode,
            (std::map<std::string, std::string>{{"1", "old"}, {"2", "kept"}, {"3", "other"}, {"4", "on"}}));
  // Without modules the table as it stands.
  EXPECT_EQ(Read().Document.GetJSON().find("<create>"), std::string::npos);
}

TEST_F(ProjectModifications, ApplyingWritesRowsAccessFavouritesAndTheTag) {
  // Taken before the change, so it holds the old codes. They are needed to find the favourites of
  // a project whose code the document changes.
  const std::map<std::string, std::string> ids = Read().IdToCode;
  // The outer keys x, y and z are not used as codes; the code member counts. "active" may be a
  // boolean or a text such as "true", "TRUE", "1" or "0".
  Apply(R"({"x":{"id":"<create>:a","code":"a","auth":"org+user","name":"A","config":"a.lup","active":"true"},)"
        R"("y":{"id":"<create>:b","code":"b","auth":"org","name":"B","config":"b.lup","active":"TRUE"},)"
        R"("z":{"id":"<create>:c","code":"c","auth":"none","name":"C","config":"c.lup","active":"0"},)"
        R"("old":{"id":"1","code":"old","name":"Old","config":"old.lup","active":false},)"
        R"("kept":{"id":"2","code":"kept2","name":"Kept","config":"kept.lup","active":"1"},)"
        R"("other":{"id":"3","code":"other","name":"Other 2","config":"other.lup","active":true}})",
        ids);
  // New projects get the ids 5 to 7 in document order. The favourite of "kept" follows to "kept2",
  // and project 4, which the document leaves out, is unchanged.
  EXPECT_EQ(TableState(), "1:old,Old,0,old.lup;2:kept2,Kept,1,kept.lup;3:other,Other 2,1,other.lup;4:on,On,1,on.lup;"
                          "5:a,A,1,a.lup;6:b,B,1,b.lup;7:c,C,0,c.lup;kept2;other;");
  std::string access;
  for (const TSqlRow& row : Rows("select projectID, organizationID, hasAccess, newUserAccess from "
                                 "project_organization_access where projectID > 4 order by projectID, organizationID"))
    access += row[0] + "/" + row[1] + "/" + row[2] + "/" + row[3] + ";";
  for (const TSqlRow& row : Rows("select projectID, userID, hasAccess from project_user_access where projectID > 4 "
                                 "order by projectID, userID"))
    access += row[0] + "u" + row[1] + "/" + row[2] + ";";
  // Project 5 with "org+user" gets a row for each organisation, open to new users, and one for
  // each of the three users. Project 6 with "org" gets the organisation rows alone, with new user
  // access 0. Project 7 with "none" gets no rows.
  EXPECT_EQ(access, "5/1/1/1;5/2/1/1;6/1/1/0;6/2/1/0;5u1/1;5u2/1;5u3/1;");
  EXPECT_EQ(Tag(), Second) << "created";
}

TEST_F(ProjectModifications, ARefusedDocumentChangesNeitherRowsNorTag) {
  lu_test::SetEnvironmentRelease(Root(), "prod", First);
  const std::map<std::string, std::string> ids = Read().IdToCode;
  const std::string before = TableState();
  // The value of "active" goes in as raw JSON, so a case can pass null or an empty text. The entry
  // also changes code and config, so a row written only in part would show in the table state.
  const auto entry = [](const std::string& id, const std::string& active, const std::string& name = "Kept") {
    return R"({"kept":{"id":")" + id + R"(","code":"kept9","name":")" + name + R"(","config":"k","active":)" + active +
           "}}";
  };
  // The first four cases fail on the document itself. In the fifth the tag points at First while
  // Second is expected, so git refuses the move. In the last, the name "fail" sets off the trigger
  // and the commit fails.
  const struct {
    const char* label;
    std::string document;
    std::string from;
    std::string error;
  } cases[] = {
      {"empty active", entry("2", R"("")"), First, "Cannot convert '' to bool"},
      {"null active", entry("2", "null"), First, "Cannot convert 'null' to bool"},
      {"missing active", R"({"kept":{"id":"2","code":"kept9"}})", First, "Cannot convert '' to bool"},
      {"no current row", entry("99", "true"), First, "Invalid project modification: 99"},
      {"tag moved since", entry("2", "true"), Second, "Error: Git:"},
      {"commit fails", entry("2", "true", "fail"), First, "FOREIGN KEY"},
  };
  for (const auto& c : cases) {
    const std::string error = ErrorText([&] { Apply(c.document, ids, c.from); });
    EXPECT_NE(error.find(c.error), std::string::npos) << c.label << ": " << error;
    EXPECT_EQ(TableState(), before) << c.label;
    // Rows and tag must go back together. A tag that moved while the rows did not would name a
    // release whose projects are not switched on.
    EXPECT_EQ(Tag(), First) << c.label;
  }
  // A tag created for a commit that then fails goes again.
  git_reference* raw = nullptr;
  // The tag is removed so that the next call takes the path that creates one. Deleting a reference
  // does not release its object in memory, hence the separate free.
  ASSERT_EQ(git_reference_lookup(&raw, Repository.ptr(), "refs/tags/luenv/prod"), 0);
  ASSERT_EQ(git_reference_delete(raw), 0);
  git_reference_free(raw);
  // Without a "from" there is no earlier target to restore, so after the failed commit the new tag
  // has to be deleted.
  EXPECT_NE(ErrorText([&] { Apply(entry("2", "true", "fail"), ids); }).find("FOREIGN KEY"), std::string::npos);
  EXPECT_EQ(Tag(), "");
  EXPECT_EQ(TableState(), before);
}

}  // namespace
}  // namespace DudizezAzevoz
