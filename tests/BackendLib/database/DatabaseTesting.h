#pragma once

// Helpers of the database tests: the sqlite3 command-line tool as a reader and writer from outside
// the layer, databases built up to a given patch level by that tool, and a fixture whose temporary
// folder is also the installation root (backups and exports go below its "datax/_temp/").

#include "TempFolder.h"
#include "UInstallLayout.h"
#include "database/UDatabasePatches.h"
#include "service/ServiceTesting.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace lu_test {

// Runs the sqlite3 tool on db with sql on its standard input and returns its standard output
// (list mode: values joined by '|', one row per line). A failure of the tool fails the test.
inline std::string Sqlite3(const std::string& db, const std::string& sql) {
  QProcess process;
  process.start("sqlite3", {"-batch", "-bail", QString::fromStdString(db)});
  if (!process.waitForStarted()) {
    ADD_FAILURE() << "sqlite3 did not start";
    return {};
  }
  process.write(sql.data(), static_cast<qint64>(sql.size()));
  process.closeWriteChannel();
  process.waitForFinished(-1);
  const std::string err = process.readAllStandardError().toStdString();
  EXPECT_EQ(process.exitCode(), 0) << "sqlite3 failed on: " << sql.substr(0, 200) << "\n" << err;
  return process.readAllStandardOutput().toStdString();
}

// The text of a script compiled into the program.
inline std::string ScriptText(const std::string& resource) {
  DudizezAzevoz::RegisterDatabaseResources();
  QFile file(QString::fromStdString(resource));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << resource;
  return file.readAll().toStdString();
}

// Builds db from nothing up to patch level (-1: the initial script only) with the sqlite3 tool, the
// way an older program left it: every patch in a transaction of its own and recorded, the marker
// naming the level. No audit triggers.
inline void BuildAtLevel(const std::string& db, const std::string& folder, int64_t level) {
  // Durability is of no use to a test database and costs a sync per patch.
  std::string script = "PRAGMA synchronous = OFF;\n" + ScriptText(":/" + folder + "/InitDatabase.sql");
  for (int64_t n = 0; n <= level; ++n) {
    script += "BEGIN EXCLUSIVE;\n" + ScriptText(":/" + folder + "/Patch-" + std::to_string(n) + ".sql") +
              "\nINSERT INTO patch_log (patchID, dateTime) VALUES (" + std::to_string(n) +
              ", DATETIME('now'));\nCOMMIT;\n";
  }
  script += "UPDATE patch_log SET dateTime = 'Patch-" + std::to_string(level) + "' WHERE patchID = -1;\n";
  Sqlite3(db, script);
}

// Everything of the schema, in a fixed order.
inline std::string SchemaOf(const std::string& db) {
  return Sqlite3(db, "select type, name, tbl_name, sql from sqlite_master order by type, name;");
}

// A temporary folder that is the installation root while the test runs. The program's file-job
// worker has ended, so scratch folders are deleted before their owners' destructors return.
class DatabaseFolderTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    EndProcessFileJobWorker();
    DudizezAzevoz::TInstallLayout layout = DudizezAzevoz::GetInstallLayout();
    layout.FInstallDir = At("");
    FLayout.emplace(std::move(layout));
  }
  void TearDown() override { DudizezAzevoz::SetKeepPatchBackups(false); }
  // The entries of the installation's temporary folder.
  QStringList TempEntries() const {
    return QDir(QString::fromStdString(At("datax/_temp"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
  }

  std::optional<TScopedInstallLayout> FLayout;
};

}  // namespace lu_test
