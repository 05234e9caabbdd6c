/*
 * Drives the schema patcher: counting numbered scripts, building a database from nothing, raising
 * an older one to the latest level, creating audit triggers and keeping backups. Opening a
 * transaction runs the pending patches; the tests then mostly read the file with the external
 * sqlite3 tool, so the layer does not vouch for itself. The table patch_log holds a row per
 * applied patch, and its row -1 is the marker naming the level. File names matter: a database
 * named LUTMPDatabase-... may be built from nothing and gets no backup, while others are backed up
 * below datax/_temp before they are patched.
 */
#include "database/UDatabasePatches.h"

#include "SysUtils.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/database/DatabaseTesting.h"
#include "log/ULogging.h"

#include <QStringList>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using testing::HasSubstr;
using testing::IsEmpty;
using testing::MatchesRegex;

namespace DudizezAzevoz {
namespace {

// Lays out script folders below the temporary folder. The files stay empty because the scan goes
// by their names and by whether they are files, not by their content.
class PatchScriptScan : public lu_test::TempFolderTest {
 protected:
  void Touch(const std::string& relative) {
    // A failed ASSERT leaves only this helper; the calling test goes on with the failure recorded.
    ASSERT_TRUE(ForceDirectories(ExtractFilePath(At(relative))));
    WriteFile(At(relative), "");
  }
  std::string Root() const { return At(""); }
};

// Numbers must run on from 0 without a hole: 0, 1, 2, 4 counts as 3, and a folder named like
// Patch-1 ends the other kind's count at 1 although a Patch-2 file follows. The keys of the result
// are the kinds as numbers, 0 for authdb-patches and 1 for superdb-patches.
TEST_F(PatchScriptScan, CountsUpToTheFirstGapOrFolder) {
  Touch("authdb-patches/Patch-0.sql");
  Touch("authdb-patches/Patch-1.sql");
  Touch("authdb-patches/Patch-2.sql");
  Touch("authdb-patches/Patch-4.sql");
  Touch("superdb-patches/Patch-0.sql");
  ASSERT_TRUE(ForceDirectories(At("superdb-patches/Patch-1.sql")));
  Touch("superdb-patches/Patch-2.sql");
  const auto counts = CountPatchScriptsUnder(Root());
  EXPECT_EQ(counts, (std::map<int32_t, int64_t>{{0, 3}, {1, 1}}));
}

// A lone Patch-1 counts as zero scripts, because the count starts at Patch-0. Zero is treated as a
// broken installation rather than as a kind without patches.
TEST_F(PatchScriptScan, KindWithoutFirstScriptIsAnAssertion) {
  Touch("authdb-patches/Patch-0.sql");
  Touch("superdb-patches/Patch-1.sql");
  EXPECT_THAT(lu_test::AssertionLine([&] { CountPatchScriptsUnder(Root()); }), HasSubstr("Assertion failed: num > 0."));
}

// The numbers are those of the scripts compiled into the program. A new patch script changes them
// here and in the schema cases below.
TEST(PatchScripts, LatestNumbersAndFolders) {
  FindLatestPatches();
  EXPECT_EQ(LatestPatch(dbtEndUserInfo), 42);
  EXPECT_EQ(LatestPatch(dbtSuperAdminInfo), 9);
  EXPECT_EQ(PatchFolder(dbtEndUserInfo), "authdb-patches");
  EXPECT_EQ(PatchFolder(dbtSuperAdminInfo), "superdb-patches");
  // The value 2 belongs to neither kind; both lookups must throw for it instead of returning some
  // default.
  const auto other = static_cast<TDatabaseInfoType>(2);
  EXPECT_EQ(lu_test::ErrorText([&] { LatestPatch(other); }), "Invalid enum value.");
  EXPECT_EQ(lu_test::ErrorText([&] { PatchFolder(other); }), "Invalid enum value.");
}

TEST(PatchScripts, SqlIdentifiersAndChecks) {
  // Letters of both cases, digits and underscores pass, and a lone underscore is enough.
  for (const char* ok : {"a", "user", "logtrigger_update__user__id", "T9", "_"}) EXPECT_TRUE(IsSqlIdentifier(ok)) << ok;
  // The last name holds a letter outside ASCII as two UTF-8 bytes, so letters beyond ASCII are
  // refused along with quotes, dots, blanks and the empty name.
  for (const char* bad : {"", "a b", "a-b", "a;b", "\"a\"", "a.b", "na\xc3\xafve"})
    EXPECT_FALSE(IsSqlIdentifier(bad)) << bad;
  // Without a text the check throws a general message; a given text replaces all of it, prefix
  // included.
  EXPECT_EQ(lu_test::ErrorText([] { CheckOrThrow(false); }), "ERROR_UNKNOWN: Check Failed");
  EXPECT_EQ(lu_test::ErrorText([] { CheckOrThrow(false, "why"); }), "why");
  EXPECT_EQ(lu_test::ErrorText([] { CheckOrThrow(true, "why"); }), "(no exception)");
}

// One database kind with what its finished schema must hold.
struct SchemaCase {
  TDatabaseInfoType type;
  const char* folder;
  // The number of the last patch. Numbering starts at 0, so a finished database has latest + 1
  // patch rows, for example 10 when latest is 9.
  int64_t latest;
  // All tables in name order, joined by commas. Tables that SQLite makes for itself count too: an
  // AUTOINCREMENT column in a patch would add sqlite_sequence to this list.
  const char* tables;
  // Empty when there are no views; group_concat over no rows gives NULL, which the tool prints as
  // a blank line.
  const char* views;
  // A table and its columns in order.
  std::vector<std::pair<const char*, const char*>> columns;
};

// Column lists follow the order of the columns in the table, not the alphabet, so a patch that
// rebuilds a table in another order fails the comparison.
const SchemaCase SuperAdminSchema = {
    dbtSuperAdminInfo,
    "superdb-patches",
    9,
    "db_log,patch_log,superadmin",
    "",
    {
        {"superadmin",
         "id,username,displayName,passHash,passSalt,externalLogin,isADGroup,ip,verificationMethod,active,lastLogin"},
        {"db_log", "id,tableName,recordRowID,field,oldValue,newValue,modified"},
        {"patch_log", "patchID,dateTime"},
    }};

// Two tables, patch_log and persistent_table_organization, are checked by name only here. Any
// other patch that adds, drops or renames a column must be followed by a change to these lists.
const SchemaCase EndUserSchema = {
    dbtEndUserInfo,
    "authdb-patches",
    42,
    "db_log,department,favorites,login_log,organization,patch_log,persistent_table_organization,"
    "persistent_table_server,persistent_table_user,project,project_organization_access,project_user_access,"
    "suborganization,user,user_department_access",
    "patchlog",
    {
        {"user",
         "id,organizationID,login,passHash,passSalt,passReset,active,isAdmin,name,email,extraCode,isDesigner,"
         "externalLogin,mayPublishFavorites,verificationMethod,acceptedConsent,passExpirationDate,uuid,lastLogin"},
        {"favorites", "id,projectCode,userID,isPublic,isGroup,parentID,name,ordering,data,shareHash,vxProcessId,vxUrl"},
        {"project", "id,name,code,config,fallback,organizationDataRoot,active,ordering"},
        {"organization", "id,code,name,dataCheck,active,features,extraSettings"},
        {"project_organization_access",
         "id,projectID,organizationID,hasAccess,newUserAccess,hasDesigner,lockUserAccess,mayDownload"},
        {"project_user_access", "id,projectID,userID,hasAccess,homeFavoriteID"},
        {"persistent_table_user", "entityID,attributeName,attributeValue,recordID,tableName"},
        {"persistent_table_server", "entityID,attributeName,attributeValue,recordID,tableName"},
        {"suborganization", "id,organizationID,code,username,password,dbName,active"},
        {"department", "id,organizationID,code,name,active"},
        {"user_department_access", "id,userID,departmentID,hasAccess"},
        {"login_log", "id,dateTime,userID,organizationCode,userName,success,impersonate,userIP"},
        {"db_log", "id,tableName,recordRowID,field,oldValue,newValue,modified"},
    }};

// Gives the tests two ways to a database: Created lets the patcher build it, while BuildAtLevel
// with Open lets the patcher finish one that the tool began.
class SchemaPatching : public lu_test::DatabaseFolderTest {
 protected:
  void SetUp() override {
    DatabaseFolderTest::SetUp();
    // Throws away messages logged before the test, so that a test can claim that opening a
    // database logged nothing.
    TakeCollectedLogMessages();
  }
  // A database made from nothing by its first transaction.
  std::string Created(const SchemaCase& c, const std::string& name) {
    // The prefix marks the file as temporary, which is what permits building from nothing. The
    // name must be new within a test, or an existing file would be opened instead.
    const std::string path = At("LUTMPDatabase-" + name + ".db");
    TSQLiteTransaction(path, c.type, true, dbModeReadOnly, "create").Commit();
    return path;
  }
  // The constructor does the patching, so its errors leave this function as exceptions and callers
  // read them with ErrorText.
  static void Open(const std::string& path, TDatabaseInfoType type) {
    TSQLiteTransaction(path, type, true, dbModeReadOnly, "patch").Commit();
  }
  // Starts from the initial script alone (-1) and from every level below the latest: 10 starts for
  // a latest of 9, 43 for a latest of 42.
  void FromEveryIntermediateLevel(const SchemaCase& c) {
    // The comparison covers the stored SQL text, triggers included. The tool builds its databases
    // without triggers, so equality also shows that the patch run added them.
    const std::string expected = lu_test::SchemaOf(Created(c, c.folder));
    for (int64_t level = -1; level < c.latest; ++level) {
      const std::string db = At(std::string("LUTMPDatabase-") + c.folder + "-" + std::to_string(level) + ".db");
      lu_test::BuildAtLevel(db, c.folder, level);
      Open(db, c.type);
      EXPECT_EQ(lu_test::SchemaOf(db), expected) << "from level " << level;
      // The first line counts the patch rows and the second is the marker; for a latest of 9 that
      // is "10" and "Patch-9".
      EXPECT_EQ(lu_test::Sqlite3(db,
                                 "select count(*) from patch_log where patchID >= 0;"
                                 "select dateTime from patch_log where patchID = -1;"),
                std::to_string(c.latest + 1) + "\nPatch-" + std::to_string(c.latest) + "\n")
          << "from level " << level;
    }
  }
  // Forgets that patch 2 (a comment only in both kinds) was applied, so that the next open runs it again.
  static void ForgetPatchTwo(const std::string& path) {
    // Row and marker are put back together, while the rows of later patches stay, so patch 2 alone
    // is pending. As it changes nothing itself, what a test sees afterwards comes from the pass
    // around it.
    lu_test::Sqlite3(
        path, "delete from patch_log where patchID = 2; update patch_log set dateTime = 'Patch-1' where patchID = -1;");
  }
};

TEST_F(SchemaPatching, BuiltFromNothing) {
  for (const SchemaCase* c : {&SuperAdminSchema, &EndUserSchema}) {
    const std::string db = Created(*c, c->folder);
    const std::string patches = std::to_string(c->latest + 1);
    // For the super-admin kind the output is the table names, a blank line for no views, "10|0|9",
    // "Patch-9" and "wal". The foreign key check prints nothing when no row violates a key, so the
    // text ends there.
    EXPECT_EQ(lu_test::Sqlite3(
                  db,
                  "select group_concat(name) from (select name from sqlite_master where type = 'table' order by name);"
                  "select group_concat(name) from (select name from sqlite_master where type = 'view' order by name);"
                  "select count(*), min(patchID), max(patchID) from patch_log where patchID >= 0;"
                  "select dateTime from patch_log where patchID = -1;"
                  "pragma journal_mode; pragma foreign_key_check;"),
              std::string(c->tables) + "\n" + c->views + "\n" + patches + "|0|" + std::to_string(c->latest) +
                  "\nPatch-" + std::to_string(c->latest) + "\nwal\n")
        << c->folder;
    // The inner query puts the columns in table order before group_concat joins them.
    for (const auto& [table, columns] : c->columns)
      EXPECT_EQ(
          lu_test::Sqlite3(db, std::string("select group_concat(name) from (select name from pragma_table_info('") +
                                   table + "') order by cid);"),
          std::string(columns) + "\n")
          << table;
    // Every table but the logs has an insert and a delete trigger and one update trigger per column.
    EXPECT_EQ(lu_test::Sqlite3(db, R"(
        select count(*) from sqlite_master m where m.type = 'table' and
          (select count(*) from sqlite_master t where t.type = 'trigger' and t.tbl_name = m.name) !=
          case when m.name like '%\_log' escape '\' then 0 else 2 + (select count(*) from pragma_table_info(m.name)) end;
        select count(*) > 0 from sqlite_master where type = 'trigger';)"),
              "0\n1\n")
        << c->folder;
    EXPECT_THAT(TempEntries(), IsEmpty()) << "a temporary database gets no backup";
  }
}

// A database left at any patch level by an older program ends with the schema of a new one.
TEST_F(SchemaPatching, SuperAdminFromEveryIntermediateLevel) { FromEveryIntermediateLevel(SuperAdminSchema); }
TEST_F(SchemaPatching, EndUserFromEveryIntermediateLevel) { FromEveryIntermediateLevel(EndUserSchema); }

TEST_F(SchemaPatching, AuditLogRecordsEveryColumn) {
  const std::string db = Created(EndUserSchema, "audit-enduser");
  {
    // The block ends the transaction before the tool reads the file, so the log is read as
    // committed.
    TSQLiteTransaction t(db, dbtEndUserInfo, true, dbModeReadWrite, "audit");
    // An insert is logged as one row: all values joined by '|', with NULL written as a word and
    // defaults already filled in.
    t.Query("insert into organization (id, code, name, dataCheck) values (1, 'org', 'Org', 'x')");
    t.Query("insert into user (id, organizationID, login, verificationMethod, uuid) values (5, 1, 'ann', 'v', 'u1')");
    // The columns after the first ')' of the table's text are logged too.
    t.Query("update user set lastLogin = '2024-01-01' where id = 5");
    // Sets the value the column already has; the expected log has no line for it, since only real
    // changes are recorded.
    t.Query("update user set login = 'ann' where id = 5");
    // Going from NULL to a value and back must both be logged. A plain != yields NULL when one
    // side is NULL, so such a comparison would miss both changes.
    t.Query("update user set extraCode = 'c' where id = 5");
    t.Query("update user set extraCode = null where id = 5");
    t.Query("update user set uuid = 'u2' where id = 5");
    // The logged row shows the values at the time of the delete, thus u2 and the later lastLogin.
    t.Query("delete from user where id = 5");
    t.Commit();
  }
  // quote() tells an SQL NULL from a text: the old value of an insert is a bare NULL, while the
  // word inside the joined row is part of a quoted string.
  EXPECT_EQ(
      lu_test::Sqlite3(db,
                       "select tableName, recordRowID, field, quote(oldValue), quote(newValue) from db_log order by id;"
                       "select count(*) from db_log where modified is null;"),
      "organization|1|<INSERT>|NULL|'|1|org|Org|x|1|NULL|{}|'\n"
      "user|5|<INSERT>|NULL|'|5|1|ann|NULL|NULL|NULL|1|0|||NULL|0|NULL|0|v|NULL|NULL|u1|NULL|'\n"
      "user|5|lastLogin|NULL|'2024-01-01'\n"
      "user|5|extraCode|NULL|'c'\n"
      "user|5|extraCode|'c'|NULL\n"
      "user|5|uuid|'u1'|'u2'\n"
      "user|5|<DELETE>|'|5|1|ann|NULL|NULL|NULL|1|0|||NULL|0|NULL|0|v|NULL|NULL|u2|2024-01-01|'|NULL\n"
      "0\n");

  const std::string super = Created(SuperAdminSchema, "audit-super");
  {
    TSQLiteTransaction t(super, dbtSuperAdminInfo, true, dbModeReadWrite, "audit");
    t.Query(
        "insert into superadmin (username, displayName, verificationMethod, active) values ('root', 'Root', 'v', 1)");
    // One statement that changes two columns gives two log rows, one from each column's trigger.
    t.Query("update superadmin set ip = '::1', lastLogin = 'now' where username = 'root'");
    t.Commit();
  }
  // Sorted by field because SQLite does not define the order in which several triggers of one
  // statement fire. "<INSERT>" comes first since '<' sorts before letters.
  EXPECT_EQ(lu_test::Sqlite3(super, "select field, quote(oldValue), quote(newValue) from db_log order by field;"),
            "<INSERT>|NULL|'|1|root|Root|NULL|NULL|NULL|0|127\\.0\\.0\\.1|::1|v|1|NULL|'\n"
            "ip|'127\\.0\\.0\\.1|::1'|'::1'\n"
            "lastLogin|NULL|'now'\n");
}

// A column after a DEFAULT with parentheses, and one added later by ALTER TABLE, both stand after the
// first ')' of the stored CREATE text; their changes are logged all the same.
TEST_F(SchemaPatching, ColumnsAfterTheFirstParenthesisAreLogged) {
  const std::string db = Created(EndUserSchema, "audit-parenthesis");
  // The tool adds the table behind the patcher's back, so it has no triggers yet and this insert
  // is not logged.
  lu_test::Sqlite3(db, R"(
      create table t (a TEXT DEFAULT (1), b TEXT);
      alter table t add column c TEXT;
      insert into t (a, b, c) values ('a0', 'b0', 'c0');)");
  // Makes a patch pending, as a database with nothing pending is left alone and the new table
  // would get no triggers. The transaction below first patches and then runs the updates.
  ForgetPatchTwo(db);
  {
    TSQLiteTransaction t(db, dbtEndUserInfo, true, dbModeReadWrite, "audit");
    t.Query("update t set a = 'a1'");
    t.Query("update t set b = 'b1'");
    t.Query("update t set c = 'c1'");
    t.Commit();
  }
  EXPECT_EQ(lu_test::Sqlite3(db, "select field, oldValue, newValue from db_log where tableName = 't' order by id;"),
            "a|a0|a1\nb|b0|b1\nc|c0|c1\n");
}

// Level 20 still has the older table and column names, such as school and vestiging. The rows put
// in there must come out under the new names, with their ids and links intact.
TEST_F(SchemaPatching, OldRowsAreCarriedOver) {
  const std::string db = At("authentication.db");
  lu_test::BuildAtLevel(db, "authdb-patches", 20);
  // Several rows are chosen for the case they trigger: a user whose passHash is a marker word, a
  // project configured as <scandisk>, a data root with a backslash, attribute names that differ
  // only in case, and an attribute without a table name.
  lu_test::Sqlite3(db, R"(
      insert into school values (1, 's1', 'School 1', 'chk', 1);
      insert into user (userID, schoolID, login, passHash, passSalt, name) values (10, 1, 'Ann@x.org', 'h', 's', 'Ann');
      insert into user (userID, schoolID, login, passHash, passSalt) values (11, 1, 'zed', 'LoginFromZOV', 's');
      insert into vestiging values (3, 1, 'v', 'vrin', 'Branch', 1);
      insert into user_vestiging values (7, 10, 3, 1);
      insert into subschool values (4, 1, 'sub', 'u', 'p', 'db', 1);
      insert into project (id, name, code, config, organisationDataRoot) values (2, 'P', 'p', 'c', 'data\x');
      insert into project (id, name, code, config) values (9, 'Scan', 'scan', '<scandisk>');
      insert into project_organisation_access (id, projectID, schoolID, hasAccess, mayDownload) values (1, 2, 1, 1, 1), (2, 9, 1, 1, 0);
      insert into project_user_access values (1, 2, 10, 1), (2, 9, 10, 1);
      insert into favorites (id, projectName, userID, parentID, name, ordering, data, isHome) values (1, 'p', 10, 0, 'F', 1.5, x'00', 1);
      insert into persistent_table_user values (10, 'Attr', 'v1', 1, 'T'), (10, 'attr', 'v2', 1, 'T'), (10, 'x', 'v', 2, null);
      insert into persistent_table_organization values (1, 'a', 'b', 1, 'T');
      insert into logging values (1, 'user', 10, 'login', 'a', 'b', '2020');
      insert into loginlog values (1, '2020', 10, 's1', 'ann', 1, 0, '1.2.3.4');)");
  Open(db, dbtEndUserInfo);
  // User 11's marker word becomes the external login zov:zed, with login and hash cleared. Project
  // 9 is gone with its access rows. 'data\x' turns into data/x plus the organization placeholder.
  // Of the three user attributes one is left: the two spellings merge, and lower() keeps the test
  // from depending on which survives. db_log holds just its old row, so the rewrites done by the
  // patches are not logged.
  EXPECT_EQ(lu_test::Sqlite3(db, R"(
      select * from organization;
      select id, quote(login), email, quote(passHash), quote(externalLogin), quote(verificationMethod), length(uuid) from user order by id;
      select * from department;
      select * from user_department_access;
      select * from suborganization;
      select id, organizationDataRoot from project;
      select id, projectID, organizationID, mayDownload from project_organization_access;
      select id, projectID, userID, hasAccess, quote(homeFavoriteID) from project_user_access;
      select id, projectCode, userID, name, ordering, hex(data), quote(shareHash) from favorites;
      select entityID, recordID, tableName, lower(attributeName) from persistent_table_user;
      select * from persistent_table_organization;
      select * from db_log;
      select * from login_log;
      pragma foreign_key_check;)"),
            "1|s1|School 1|chk|1||{}\n"
            "10|'Ann@x.org'|Ann@x.org|'h'|NULL|''|32\n"
            "11|NULL||NULL|'zov:zed'|''|32\n"
            "3|1|v|Branch|1\n"
            "7|10|3|1\n"
            "4|1|sub|u|p|db|1\n"
            "2|data/x/$<OrganizationCode>\n"
            "1|2|1|1\n"
            "1|2|10|1|NULL\n"
            "1|p|10|F|1.5|00|NULL\n"
            "10|1|T|attr\n"
            "1|a|b|1|T\n"
            "1|user|10|login|a|b|2020\n"
            "1|2020|10|s1|ann|1|0|1.2.3.4\n");
}

// Both databases carry the temporary prefix, so no backup gets in the way; the accounts are
// inserted at the level just before they need converting.
TEST_F(SchemaPatching, SuperAdminAccountsMigrate) {
  const std::string early = At("LUTMPDatabase-early.db");
  lu_test::BuildAtLevel(early, "superdb-patches", 2);
  lu_test::Sqlite3(early, "insert into superadmin (username, passHash) values ('root', 'h');");
  Open(early, dbtSuperAdminInfo);
  // The account had only a name and a hash. The name also becomes the display name, the account is
  // active, and the verification method carries a date, hence a pattern instead of a fixed text.
  EXPECT_THAT(
      lu_test::Sqlite3(early, "select username, displayName, passHash, active, verificationMethod from superadmin;"),
      MatchesRegex("root\\|root\\|h\\|1\\|grace-init:[0-9]{4}-[0-9]{2}-[0-9]{2}\n"));

  // Names that differ only in letter case become one account.
  const std::string cases = At("LUTMPDatabase-case.db");
  lu_test::BuildAtLevel(cases, "superdb-patches", 5);
  lu_test::Sqlite3(cases,
                   "insert into superadmin (username, verificationMethod, active) values ('Alice', 'v', 1), ('alice', "
                   "'v', 1), ('bob', 'v', 1);");
  Open(cases, dbtSuperAdminInfo);
  // Three accounts went in and two remain. Equal counts show that no two names differ only in
  // case; which spelling was kept is left open.
  EXPECT_EQ(lu_test::Sqlite3(cases, "select count(*), count(distinct lower(username)) from superadmin;"), "2|2\n");
}

TEST_F(SchemaPatching, CurrentDatabasesAreLeftAlone) {
  // Built by the tool without triggers: a patch run would add them.
  const std::string db = At("superadmin.db");
  // Level 9 is the latest of this kind, so nothing is pending.
  lu_test::BuildAtLevel(db, "superdb-patches", 9);
  Open(db, dbtSuperAdminInfo);
  // Every patch recorded: a stale marker stays as it is.
  lu_test::Sqlite3(db, "update patch_log set dateTime = 'Patch-3' where patchID = -1;");
  // The rows decide here, not the marker: with all ten present, a marker naming patch 3 starts no
  // run and is not corrected either.
  Open(db, dbtSuperAdminInfo);
  EXPECT_EQ(lu_test::Sqlite3(db,
                             "select count(*) from sqlite_master where type = 'trigger';"
                             "select dateTime from patch_log where patchID = -1;"),
            "0\nPatch-3\n");
  // This name is not a temporary one, so a patch run would have left a backup folder here.
  EXPECT_THAT(TempEntries(), IsEmpty());
  EXPECT_THAT(TakeCollectedLogMessages(), IsEmpty());
}

TEST_F(SchemaPatching, AMissingPatchIsAppliedAloneAndTriggersAreRebuilt) {
  const std::string db = Created(EndUserSchema, "gap");
  // Dating all rows 'old' makes the rows written by the next run stand out. Patch 32 then runs on
  // a schema that already contains it, so its script has to bear that. AUTOINCREMENT and analyze
  // make SQLite create tables of its own, which must not get triggers.
  lu_test::Sqlite3(db, R"(
      update patch_log set dateTime = 'old' where patchID >= 0;
      delete from patch_log where patchID = 32;
      update patch_log set dateTime = 'Patch-31' where patchID = -1;
      drop trigger logtrigger_insert__user;
      create table extra (id integer primary key autoincrement, v text);
      insert into extra (v) values ('a');
      analyze;)");
  Open(db, dbtEndUserInfo);
  // Only the marker and patch 32 have new dates. The 3 are the dropped trigger, back again, and
  // two for the table no patch knows; the 0 and the final 1 show that SQLite's own tables exist
  // but carry no triggers.
  EXPECT_EQ(lu_test::Sqlite3(db, R"(
      select group_concat(patchID) from patch_log where dateTime != 'old';
      select count(*) from sqlite_master where type = 'trigger' and name in ('logtrigger_insert__user', 'logtrigger_insert__extra', 'logtrigger_update__extra__v');
      select count(*) from sqlite_master where type = 'trigger' and tbl_name like 'sqlite%';
      select count(*) >= 2 from sqlite_master where type = 'table' and name like 'sqlite%';)"),
            "-1,32\n3\n0\n1\n");
}

TEST_F(SchemaPatching, NamesUnfitForTriggersStopThePass) {
  const struct {
    const char* name;
    const char* change;
    const char* error;
  } cases[] = {
      {"table", "create table \"bad-name\" (x);", "invalid table name"},
      {"column", "create table odd (\"a b\" text);", "invalid field name 'a b'"},
      {"trigger", "create trigger \"logtrigger_x-y\" after insert on superadmin begin select 1; end;",
       "ERROR_UNKNOWN: Check Failed"},
  };
  for (const auto& c : cases) {
    const std::string db = Created(SuperAdminSchema, c.name);
    // Without a pending patch the open would do nothing, and the odd name would go unnoticed.
    ForgetPatchTwo(db);
    // The third case gives a trigger the logtrigger_ prefix of the audit triggers, so the pass
    // takes it for one of its own and checks its name.
    lu_test::Sqlite3(db, c.change);
    EXPECT_EQ(lu_test::ErrorText([&] { Open(db, dbtSuperAdminInfo); }), c.error) << c.name;
    // What the pass had not committed is gone.
    EXPECT_EQ(
        lu_test::Sqlite3(
            db, "select count(*) from patch_log where patchID = 2; select dateTime from patch_log where patchID = -1;"),
        "0\nPatch-1\n")
        << c.name;
  }
}

TEST_F(SchemaPatching, AFailedRunKeepsItsBackup) {
  const std::string db = At("superadmin.db");
  lu_test::BuildAtLevel(db, "superdb-patches", 3);
  // Level 3 leaves patches to run, and the name stops the run after the backup has been made.
  lu_test::Sqlite3(db, "create table \"bad-name\" (x);");
  EXPECT_EQ(lu_test::ErrorText([&] { Open(db, dbtSuperAdminInfo); }), "invalid table name");
  // The backup alone: the export's scratch folder went at once.
  const QStringList entries = TempEntries();
  // Must be an ASSERT: entries[0] below would read past the end of an empty list.
  ASSERT_EQ(entries.size(), 1);
  // After the escaped dot come six characters of any kind, the unique ending of the folder name.
  EXPECT_THAT(entries[0].toStdString(), MatchesRegex("delme-.*-superdb-patches\\......."));
  // The marker still says Patch-3, so the copy was taken before the first patch ran.
  EXPECT_EQ(lu_test::Sqlite3(At("datax/_temp/" + entries[0].toStdString() + "/create/backup.db"),
                             "select dateTime from patch_log where patchID = -1;"),
            "Patch-3\n");
}

TEST_F(SchemaPatching, OnlyATemporaryDatabaseIsBuiltFromNothing) {
  // The name lacks the temporary prefix. The file has a table but no patch_log, so reading its
  // level fails, and the initial script is not run over a database of unknown origin.
  const std::string db = At("authentication.db");
  lu_test::Sqlite3(db, "create table foreign_table (x);");
  EXPECT_EQ(lu_test::ErrorText([&] { Open(db, dbtEndUserInfo); }), "!!ERROR_SQL-1:no such table: patch_log");
}

TEST_F(SchemaPatching, BackupsAreOwnerOnlyAndStayAfterSuccess) {
  const std::string db = At("superadmin.db");
  lu_test::BuildAtLevel(db, "superdb-patches", 3);
  lu_test::Sqlite3(db, "insert into superadmin (username, passHash) values ('root', 'secret-hash');");
  {
    TSQLiteTransaction t(db, dbtSuperAdminInfo, true, dbModeReadOnly, "patch");
    // Patched on a write connection, then back to the transaction's own mode.
    EXPECT_FALSE(t.IsWritable());
    // The 8 is SQLite's result code for writing to a read-only database, which shows that the
    // refusal comes from the connection itself.
    EXPECT_EQ(lu_test::ErrorText([&] { t.Query("delete from superadmin"); }),
              "!!ERROR_SQL-8-D:attempt to write a readonly database");
    t.Commit();
  }
  EXPECT_EQ(lu_test::Sqlite3(db, "select dateTime from patch_log where patchID = -1;"), "Patch-9\n");
  {
    const QStringList entries = TempEntries();
    ASSERT_EQ(entries.size(), 1) << "the backup of a successful patch run stays for restoring by hand";
    const std::string folder = At("datax/_temp/" + entries[0].toStdString());
    EXPECT_TRUE(FileExists(folder + "/create/backup.txt"));
    EXPECT_TRUE(FileExists(folder + "/create/backup.db"));
    // The cases below expect exactly one entry in the temporary folder, so this backup has to go
    // first.
    RemoveDirRecursive(folder);
  }

  const struct {
    const char* name;
    const char* change;
    // What backup.txt must name as the old level; "?" stands for a database without a marker row.
    const char* oldPatch;
  } cases[] = {
      {"marker", "", "Patch-3"},
      {"no marker", "delete from patch_log where patchID = -1;", "?"},
  };
  for (const auto& c : cases) {
    // Gives each case a file of its own, kept-three.db or kept-none.db. Neither has the temporary
    // prefix, so both are backed up.
    const std::string kept = At(std::string("kept-") + (c.oldPatch[0] == '?' ? "none" : "three") + ".db");
    lu_test::BuildAtLevel(kept, "superdb-patches", 3);
    lu_test::Sqlite3(
        kept, std::string("insert into superadmin (username, passHash) values ('root', 'secret-hash');") + c.change);
    Open(kept, dbtSuperAdminInfo);
    const QStringList entries = TempEntries();
    ASSERT_EQ(entries.size(), 1) << c.name;
    const std::string folder = At("datax/_temp/" + entries[0].toStdString());
    EXPECT_THAT(entries[0].toStdString(), MatchesRegex("delme-[0-9]{4}-[0-9]{2}-[0-9]{2}-superdb-patches\\......."))
        << c.name;
    // Lines end in CR LF, and filename is the full path of the database, which is what someone
    // restoring by hand needs.
    EXPECT_EQ(
        ReadFile(folder + "/create/backup.txt"),
        "filename=" + kept + "\r\ndatatype=superdb-patches\r\noldpatch=" + c.oldPatch + "\r\nnewpatch=Patch-9\r\n")
        << c.name;
    // The 4 are patches 0 to 3, the state before the run, and the hash shows that the backup holds
    // the accounts' data unredacted.
    EXPECT_EQ(lu_test::Sqlite3(folder + "/create/backup.db",
                               "select passHash from superadmin; select count(*) from patch_log where patchID >= 0;"),
              "secret-hash\n4\n")
        << c.name;
    for (const std::string& file : {folder + "/create/backup.txt", folder + "/create/backup.db"}) {
      // The word struct is needed because stat is also the name of the function called below.
      struct stat info {};
      ASSERT_EQ(stat(file.c_str(), &info), 0) << file;
      // The mask strips the file type bits. Only the owner may read or write the copies, since
      // they contain password hashes.
      EXPECT_EQ(info.st_mode & 0777, 0600u) << file;
    }
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    // The folder additionally needs the owner's execute bit to be entered, hence 0700 and not
    // 0600.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    RemoveDirRecursive(folder);
  }
}

}  // namespace
}  // namespace DudizezAzevoz
