/*
 * Runs the SQLite database and transaction classes against files in the fixture's folder and
 * against in-memory databases. A typical test begins a transaction, writes through it and ends it
 * by commit, rollback or leaving its scope. It then judges the outcome from outside, by reading
 * the file with lu_test::Sqlite3 and by taking the collected log messages. Taking the messages
 * also empties the list, so each check covers just what happened since the previous one, and the
 * order of checks matters.
 */
#include "database/USQLiteDatabase.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/database/DatabaseTesting.h"
#include "log/ULogging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace DudizezAzevoz {
namespace {

class Transactions : public lu_test::DatabaseFolderTest {
 protected:
  void SetUp() override {
    DatabaseFolderTest::SetUp();
    // Drops whatever the base set-up logged, so a later check for an empty or exact list speaks of
    // the test body alone.
    TakeCollectedLogMessages();
  }
  // A temporary super-admin database: made and patched by its first transaction.
  std::string TempDb() const { return At("LUTMPDatabase-super.db"); }
  // One bound value fills both username and displayName, since :name occurs twice in the
  // statement. The id is left to the database, which lets Names list the rows in insertion order.
  static void Insert(TSQLiteTransaction& t, const std::string& name) {
    SqlParams params;
    params.AddNamedText(":name", name);
    t.Query("insert into superadmin (username, displayName, active) values (:name, :name, 1)", params);
  }
  // Reads apart from the transaction under test and so sees committed rows only. The inner select
  // sorts by id before the names are joined: two rows give "first,second" and a line break.
  std::string Names() const {
    return lu_test::Sqlite3(TempDb(),
                            "select group_concat(username) from (select username from superadmin order by id);");
  }
};

// The three ways a transaction can end. Only the one that leaves its scope while still open logs a
// warning.
TEST_F(Transactions, CommittedRolledBackOrAbandoned) {
  TSQLiteDatabase db(dbtSuperAdminInfo, TempDb());
  {
    TSQLiteTransaction t = db.BeginTransaction("commit", dbModeReadWrite);
    Insert(t, "kept");
    // Id 1 shows that making and patching the database left no superadmin rows in front of this
    // one.
    EXPECT_EQ(t.LastInsertRowId(), 1);
    t.Commit();
    // Commit also closes the transaction, so its destructor finds nothing to roll back and stays
    // silent.
    EXPECT_FALSE(t.IsOpen());
  }
  {
    TSQLiteTransaction t = db.BeginTransaction("rollback", dbModeReadWrite);
    Insert(t, "rolled");
    t.Rollback();
  }
  EXPECT_THAT(TakeCollectedLogMessages(), IsEmpty());
  {
    TSQLiteTransaction t = db.BeginTransaction("abandoned", dbModeReadWrite);
    Insert(t, "abandoned");
  }
  EXPECT_THAT(TakeCollectedLogMessages(), ElementsAre("Warning: Database transaction rolled back."));
  EXPECT_EQ(Names(), "kept\n");
}

TEST_F(Transactions, InMemoryDatabasesNeedNoFileAndWarnOfNothing) {
  TSQLiteDatabase db(dbtEndUserInfo, ":memory:");
  {
    TSQLiteTransaction t = db.BeginTransaction("memory", dbModeReadWrite);
    t.Query("create table m (x)");
    // The only schema row is the table just created, so no patch scripts ran here, unlike in a new
    // temporary file.
    EXPECT_EQ(t.Query("select count(*) from sqlite_master"), (TSqlRows{{"1"}}));
  }
  // Every transaction has its own connection, hence its own empty database.
  TSQLiteTransaction t = db.BeginTransaction("memory", dbModeReadWrite);
  EXPECT_EQ(t.Query("select count(*) from sqlite_master"), (TSqlRows{{"0"}}));
  t.Rollback();
  // The first transaction left its scope uncommitted, which would give a warning for a database
  // file. In memory it gives none.
  EXPECT_THAT(TakeCollectedLogMessages(), IsEmpty());
}

TEST_F(Transactions, ClosedTransactionsRefuseWork) {
  // Built directly, without a TSQLiteDatabase, which shows that the transaction itself makes and
  // patches the temporary file.
  TSQLiteTransaction t(TempDb(), dbtSuperAdminInfo, true, dbModeReadWrite, "closed");
  EXPECT_TRUE(t.IsWritable());
  t.Commit();
  // The Query assertion names "handle" and the others name "Handle". The comparison is
  // case-sensitive, so the two spellings must not be merged.
  EXPECT_THAT(lu_test::AssertionLine([&] { t.Query("select 1"); }), HasSubstr("Assertion failed: handle."));
  EXPECT_THAT(lu_test::AssertionLine([&] { t.IsWritable(); }), HasSubstr("Assertion failed: Handle."));
  EXPECT_THAT(lu_test::ErrorText<lu::AssertionFailure>([&] { t.IsWritable(); }),
              HasSubstr("Cannot be writable if we don't have a connection."));
  // Lambdas without captures convert to plain function pointers, so calls with different results
  // fit in one list. Commit and Close are among them: ending a transaction twice is refused, not
  // ignored.
  for (auto f : std::vector<void (*)(TSQLiteTransaction&)>{
           [](TSQLiteTransaction& x) { x.Commit(); }, [](TSQLiteTransaction& x) { x.Rollback(); },
           [](TSQLiteTransaction& x) { x.LastInsertRowId(); }, [](TSQLiteTransaction& x) { x.Close(); },
           [](TSQLiteTransaction& x) { x.ColumnNames("select 1"); }})
    EXPECT_THAT(lu_test::AssertionLine([&] { f(t); }), HasSubstr("Assertion failed: Handle."));
}

TEST_F(Transactions, ReadTransactionsTurnIntoWriteTransactions) {
  // The file does not exist yet, but even a read-only transaction makes and patches it. That is
  // why the insert below fails on the read-only mode and not on a missing table.
  TSQLiteTransaction t(TempDb(), dbtSuperAdminInfo, true, dbModeReadOnly, "read");
  EXPECT_FALSE(t.IsWritable());
  EXPECT_EQ(lu_test::ErrorText([&] { Insert(t, "x"); }), "!!ERROR_SQL-8-D:attempt to write a readonly database");
  // The same object carries on with a writable connection. The refused insert of "x" leaves no
  // trace, so "written" is the single row at the end.
  t.Reopen(dbModeReadWrite);
  EXPECT_TRUE(t.IsWritable());
  Insert(t, "written");
  t.Commit();
  EXPECT_THAT(TakeCollectedLogMessages(), IsEmpty());
  EXPECT_EQ(Names(), "written\n");
}

TEST_F(Transactions, MissingDatabases) {
  WriteFile(At("empty.db"), "");
  WriteFile(At("LUTMPDatabase-empty.db"), "");
  // In these cases the file name decides, not the database kind: a LUTMPDatabase file is made on
  // demand, while any other must already exist with content. An empty file counts as missing and
  // gives the same error as no file.
  const struct {
    const char* name;
    std::string path;
    TDatabaseInfoType type;
    const char* error;
  } cases[] = {
      {"end-user", At("authentication.db"), dbtEndUserInfo, "Authentication database not found"},
      {"super-admin", At("superadmin.db"), dbtSuperAdminInfo, "Superadmin database not found"},
      {"empty file", At("empty.db"), dbtEndUserInfo, "Authentication database not found"},
      {"temporary", At("LUTMPDatabase-new.db"), dbtEndUserInfo, "(no exception)"},
      {"empty temporary", At("LUTMPDatabase-empty.db"), dbtEndUserInfo, "(no exception)"},
  };
  for (const auto& c : cases) {
    TSQLiteDatabase db(c.type, c.path);
    EXPECT_EQ(lu_test::ErrorText([&] { db.BeginTransaction("open", dbModeReadOnly).Commit(); }), c.error) << c.name;
    // ErrorText returns this text when nothing was thrown, so the expected error also tells which
    // rows are temporary databases.
    const bool temporary = std::string(c.error) == "(no exception)";
    const std::vector<std::string> logged =
        temporary ? std::vector<std::string>{} : std::vector<std::string>{"Error: File not found: " + c.path + "."};
    EXPECT_EQ(TakeCollectedLogMessages(), logged) << c.name;
    // A refused path must not gain content, so its size stays at zero or the file stays absent. A
    // temporary one is filled even though it was opened read-only.
    EXPECT_EQ(FileSize(c.path) > 0, temporary) << c.name;
  }
}

// A transaction that cannot open, patch or begin closes what it opened before the error leaves it:
// closed, not rolled back, so there is no rollback warning, and a quick failure is no slow one.
TEST_F(Transactions, FailuresWhileBeginningCloseTheConnection) {
  // The file has content, so it gets past the check that treats empty files as missing, and it is
  // SQLite that rejects it when the transaction begins.
  WriteFile(At("garbage.db"), std::string(4096, 'x'));
  TSQLiteDatabase db(dbtEndUserInfo, At("garbage.db"));
  for (const TDatabaseOpenMode mode : {dbModeReadOnly, dbModeReadWrite}) {
    EXPECT_EQ(lu_test::ErrorText([&] { db.BeginTransaction("begin", mode); }), "!!ERROR_SQL-26:file is not a database");
    EXPECT_THAT(TakeCollectedLogMessages(), IsEmpty());
  }
}

TEST_F(Transactions, NoDatabaseFoundIsLogged) {
  const std::string notFound = "Log: No database was found at: ";
  // The order of the rows matters: the first creates the file that the second must find.
  const struct {
    const char* name;
    std::string path;
    bool logged;
  } rows[] = {
      {"new temporary database", TempDb(), true},
      {"existing database", TempDb(), false},
      // No file is ever found for it, though the transaction does not look for one.
      {"in memory", ":memory:", true},
  };
  for (const auto& row : rows) {
    // This message has to be read from stderr. Log lines do not reach the collected messages,
    // which stay empty in other tests that create the same database.
    testing::internal::CaptureStderr();
    TSQLiteDatabase(dbtSuperAdminInfo, row.path).BeginTransaction("first", dbModeReadOnly).Commit();
    const std::string logged = testing::internal::GetCapturedStderr();
    if (row.logged)
      EXPECT_THAT(logged, HasSubstr(notFound + row.path + ".\n")) << row.name;
    else
      EXPECT_THAT(logged, testing::Not(HasSubstr(notFound))) << row.name;
  }
}

TEST_F(Transactions, OpeningIsAnAttributeLogLine) {
  TSQLiteDatabase db(dbtSuperAdminInfo, TempDb());
  // Creates the file before the capture starts. Otherwise the line about no database being found
  // would join the output, which is compared as a whole.
  db.BeginTransaction("create", dbModeReadOnly).Commit();
  const struct {
    const char* name;
    bool enabled;
    const char* logged;
  } rows[] = {
      {"attribute log on", true, "Attr: Open database: request\nAttr: Open database: read\n"},
      {"attribute log off", false, ""},
  };
  for (const auto& row : rows) {
    SetAttrLogOption(row.enabled);
    // KeepOpen logs the name given at the first call, so "request" appears once and "again" not at
    // all. The separate transaction after CloseKeptOpen adds the "read" line.
    testing::internal::CaptureStderr();
    // A kept-open transaction is begun once, however often it is asked for.
    db.KeepOpen("request");
    db.KeepOpen("again");
    db.CloseKeptOpen();
    db.BeginTransaction("read", dbModeReadOnly).Commit();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), row.logged) << row.name;
  }
  // Leaves the option off for what runs next, whichever row came last.
  SetAttrLogOption(false);
}

TEST_F(Transactions, RefusalsComeBeforeAnyFileIsTouched) {
  {
    // The three flags say, in order, whether a connection may be kept open, whether it may be
    // writable and whether a transaction may be opened at all. Each one has its own refusal,
    // tested here and in the next test.
    TSQLiteDatabase db(dbtSuperAdminInfo, TempDb(), true, false, true);
    EXPECT_THAT(lu_test::AssertionLine([&] { db.BeginTransaction("write", dbModeReadWrite); }),
                HasSubstr("Assertion failed: mode == dbModeReadOnly || FMayOpenWriteConnection."));
    // The mode is checked before the file is created, so a refused write leaves no new database
    // behind.
    EXPECT_FALSE(FileExists(TempDb()));
  }
  // A database that may not keep a connection is refused before one is made.
  const std::string old = At("superadmin.db");
  lu_test::BuildAtLevel(old, "superdb-patches", 3);
  TSQLiteDatabase noKeeping(dbtSuperAdminInfo, old, false, true, true);
  EXPECT_THAT(lu_test::AssertionLine([&] { noKeeping.KeepOpen("request"); }),
              HasSubstr("Assertion failed: MayKeepConnectionOpen."));
  // The patch log still names level 3, while a database made by a transaction stands at Patch-9 in
  // the export test. So KeepOpen was refused before any connection could patch the file.
  EXPECT_EQ(lu_test::Sqlite3(old, "select dateTime from patch_log where patchID = -1;"), "Patch-3\n");
  EXPECT_THAT(TempEntries(), IsEmpty());
}

// A database that may open no transaction refuses only once the transaction is made, which is then
// rolled back on the way out.
TEST_F(Transactions, RefusedTransactionsAreMadeAndRolledBack) {
  TSQLiteDatabase made(dbtSuperAdminInfo, TempDb());
  // Makes the database beforehand, so the refused calls open a finished file.
  made.BeginTransaction("make", dbModeReadWrite).Commit();
  TSQLiteDatabase noTransactions(dbtSuperAdminInfo, TempDb(), true, true, false);
  const std::function<void()> calls[] = {[&] { noTransactions.BeginTransaction("x", dbModeReadOnly); },
                                         [&] { noTransactions.KeepOpen("request"); }};
  for (const auto& call : calls) {
    // Discards the messages of the previous round, so exactly one warning is expected for each
    // call.
    TakeCollectedLogMessages();
    std::string refusal;
    // The inner lambda stores the refusal text, while the outer helper keeps the stderr output of
    // the failed assertion to itself.
    lu_test::CapturedStderr([&] { refusal = lu_test::ErrorText<lu::AssertionFailure>(call); });
    EXPECT_THAT(refusal, HasSubstr("database.MayOpenTransaction"));
    EXPECT_THAT(TakeCollectedLogMessages(), ElementsAre("Warning: Database transaction rolled back."));
  }
}

TEST_F(Transactions, KeptOpenTransactionServesTheWholeRequest) {
  TSQLiteDatabase db(dbtSuperAdminInfo, TempDb());
  EXPECT_FALSE(db.isActive());
  TSQLiteTransaction& kept = db.KeepOpen("request");
  // Later calls return the same object, so references handed out earlier stay good until the kept
  // transaction is closed or rolled back.
  EXPECT_EQ(&db.KeepOpen("again"), &kept);
  EXPECT_TRUE(db.isActive());
  EXPECT_TRUE(kept.IsWritable());
  Insert(kept, "committed");
  // While a transaction is kept open the database refuses a second one, and its path cannot be
  // changed under the open connection.
  EXPECT_THAT(lu_test::AssertionLine([&] { db.BeginTransaction("other", dbModeReadOnly); }),
              HasSubstr("Assertion failed: !isActive()."));
  EXPECT_THAT(lu_test::AssertionLine([&] { db.SetPath(At("other.db")); }), HasSubstr("Assertion failed: !isActive()."));
  // CloseKeptOpen commits, which is why "committed" is found in the file later. RollbackKeptOpen
  // drops its row without a warning, because the rollback was asked for.
  db.CloseKeptOpen();
  EXPECT_FALSE(db.isActive());
  Insert(db.KeepOpen("request"), "rolled back");
  db.RollbackKeptOpen();
  EXPECT_THAT(lu_test::AssertionLine([&] { db.CloseKeptOpen(); }), HasSubstr("Assertion failed: isActive()."));
  EXPECT_EQ(Names(), "committed\n");

  // Without the right to write, KeepOpen falls back to a read-only transaction, whereas
  // BeginTransaction refuses an explicit request for write mode.
  TSQLiteDatabase readOnly(dbtSuperAdminInfo, TempDb(), true, false, true);
  EXPECT_FALSE(readOnly.KeepOpen("request").IsWritable());
  readOnly.RollbackKeptOpen();
  EXPECT_THAT(TakeCollectedLogMessages(), IsEmpty());
}

TEST_F(Transactions, MoveAssignmentKeepsTheKind) {
  TSQLiteDatabase super(dbtSuperAdminInfo, TempDb());
  TSQLiteDatabase endUser(dbtEndUserInfo, At("LUTMPDatabase-auth.db"));
  // The kinds are compared before anything is moved, so super keeps its path and can still open a
  // transaction below.
  EXPECT_THAT(lu_test::AssertionLine([&] { super = std::move(endUser); }),
              HasSubstr("Assertion failed: other.FInfoType == this->FInfoType."));
  TSQLiteDatabase target(dbtSuperAdminInfo, At("LUTMPDatabase-old.db"));
  Insert(super.KeepOpen("request"), "moved");
  // The open transaction moves along with the path. From here on target has to close it, and
  // closing commits the row that was inserted through super.
  target = std::move(super);
  EXPECT_EQ(target.Path(), TempDb());
  EXPECT_TRUE(target.isActive());
  target.CloseKeptOpen();
  EXPECT_EQ(Names(), "moved\n");
}

TEST_F(Transactions, ExportGivesTheWholeFile) {
  // A missing file exports as an empty string, with no exception.
  EXPECT_EQ(TSQLiteDatabase(dbtSuperAdminInfo, At("missing.db")).Export(), "");
  TSQLiteDatabase db(dbtSuperAdminInfo, TempDb());
  TSQLiteTransaction t = db.BeginTransaction("fill", dbModeReadWrite);
  Insert(t, "exported");
  t.Commit();
  const std::string bytes = db.Export();
  // The header includes its closing zero byte. The explicit length 16 keeps that byte, where a
  // plain literal would stop in front of it.
  EXPECT_EQ(bytes.substr(0, 16), std::string("SQLite format 3\0", 16));
  // Opening the exported bytes as a database of their own shows that they hold both the new row
  // and the patch log.
  WriteFile(At("copy.db"), bytes);
  EXPECT_EQ(lu_test::Sqlite3(At("copy.db"),
                             "select username from superadmin; select dateTime from patch_log where patchID = -1;"),
            "exported\nPatch-9\n");
  EXPECT_THAT(TempEntries(), IsEmpty()) << "the export's scratch folder stays";
}

// The duration is passed in, so no test has to be slow. The limit itself is still quick: 200 gives
// an empty line and 201 the first message. Thousands are set apart by spaces, so 1234567 becomes
// "1 234 567".
TEST(SlowTransactions, LoggedAboveTwoHundredMilliseconds) {
  EXPECT_EQ(SlowTransactionLogLine(dbModeReadOnly, 200, "quick"), "");
  EXPECT_EQ(SlowTransactionLogLine(dbModeReadOnly, 201, "slow read"),
            "Log: Transaction took too long: reading took 201ms. (slow read)");
  EXPECT_EQ(SlowTransactionLogLine(dbModeReadWrite, 1500, "slow write"),
            "Log: Transaction took too long: writing took 1 500ms. (slow write)");
  EXPECT_EQ(SlowTransactionLogLine(dbModeReadWrite, 1234567, "x"),
            "Log: Transaction took too long: writing took 1 234 567ms. (x)");
}

TEST_F(Transactions, WritersWaitForEachOther) {
  TSQLiteDatabase first(dbtSuperAdminInfo, TempDb());
  TSQLiteTransaction holder = first.BeginTransaction("holder", dbModeReadWrite);
  // A blocked writer retries for up to 60000 milliseconds before it fails, which gives the second
  // thread ample time to wait for the commit.
  EXPECT_EQ(holder.Query("PRAGMA busy_timeout"), (TSqlRows{{"60000"}}));
  Insert(holder, "first");

  std::promise<void> started;
  std::string failure;
  std::thread second([&] {
    try {
      TSQLiteDatabase db(dbtSuperAdminInfo, TempDb());
      // Signals just before the call that blocks, so the main thread does not start its pause
      // before the writer is ready.
      started.set_value();
      TSQLiteTransaction t = db.BeginTransaction("waiter", dbModeReadWrite);
      Insert(t, "second");
      t.Commit();
    } catch (const std::exception& e) {  // the thread's boundary: hand the failure to the test
      failure = e.what();
    }
  });
  started.get_future().wait();
  // Gives the writer the chance to run into the lock; the outcome does not depend on it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // A reader is not blocked by either writer.
  EXPECT_EQ(lu_test::Sqlite3(TempDb(), "select count(*) from superadmin;"), "0\n");
  // Ends the holder's lock and lets the waiter in. Its insert can only follow this commit, which
  // fixes the order "first,second".
  holder.Commit();
  // The join must come before failure is read, because the other thread writes that string without
  // a lock.
  second.join();
  EXPECT_EQ(failure, "");
  EXPECT_EQ(Names(), "first,second\n");
}

TEST_F(Transactions, BrokenForeignKeysAreReported) {
  TSQLiteTransaction t(":memory:", dbtEndUserInfo, true, dbModeReadWrite, "keys");
  t.Query("create table p (id integer primary key)");
  // The deferred constraint lets the insert of 7 succeed although p has no such row. The broken
  // key then exists inside the open transaction, where CheckForeignKeys reports it as a warning
  // and does not throw.
  t.Query("create table c (pid integer references p(id) deferrable initially deferred)");
  t.CheckForeignKeys();
  EXPECT_THAT(TakeCollectedLogMessages(), IsEmpty());
  t.Query("insert into c values (7)");
  t.CheckForeignKeys();
  EXPECT_THAT(TakeCollectedLogMessages(),
              ElementsAre("Warning: Foreign-key constraints broken on Authentication Database"));
  TSQLiteTransaction s(":memory:", dbtSuperAdminInfo, true, dbModeReadWrite, "keys");
  s.ExecuteScriptFile(":/superdb-patches/Patch-0.sql");
  s.CheckForeignKeys();
  EXPECT_THAT(TakeCollectedLogMessages(), IsEmpty());
}

TEST(DatabaseKinds, DisplayNames) {
  EXPECT_EQ(DatabaseDisplayName(dbtEndUserInfo), "Authentication Database");
  EXPECT_EQ(DatabaseDisplayName(dbtSuperAdminInfo), "Superadmin Database");
  // The cast makes a value that is neither of the two kinds, which must raise an error and not
  // return some name.
  EXPECT_EQ(lu_test::ErrorText([] { DatabaseDisplayName(static_cast<TDatabaseInfoType>(2)); }), "Invalid enum value.");
}

}  // namespace
}  // namespace DudizezAzevoz
