// The stage that test-runs actions on an application whose main database holds 500 MB, beside
// sqlite3's ".backup" of the same database in the same run: the copy of the database is the least
// the stage costs. The copy's row count is checked inside the stage, the main file's afterwards.

#include "BenchTiming.h"
#include "ProcessStatus.h"
#include "application/document/UApplication.h"
#include "checks/UApplicationIssueScan.h"
#include "checks/UApplicationIssueScanStages.h"
#include "core/UCore.h"
#include "database/USQLiteDatabase.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/core/ProjectDatabase.h"
#include "fixtures/service/ServiceTesting.h"
#include "log/ULogging.h"
#include "uid/UUID.h"

#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace DudizezAzevoz;
using lu_bench::Fail;
using lu_bench::TimeMs;

namespace {

// 500,000 rows of 1,000 bytes make 500 MB of payload; keys and page overhead come on top.
constexpr int64_t Rows = 500000;
constexpr int RowBytes = 1000;

// Runs the command in a process of its own and blocks until it ends, for at most 600,000 ms (ten
// minutes). The output loses its line end so that callers can compare a count with
// std::to_string(Rows).
std::string Sqlite3(const std::string& database, const std::string& command) {
  QProcess process;
  process.start("/usr/bin/sqlite3", {QString::fromStdString(database), QString::fromStdString(command)});
  if (!process.waitForFinished(600000) || process.exitCode() != 0)
    Fail("sqlite3 " + command + ": " + process.readAllStandardError().toStdString());
  return process.readAllStandardOutput().trimmed().toStdString();
}

}  // namespace

int main() {
  SetUUIDSeed(FixedUUIDSeed());
  // Declared before the layout, the core and the application, so it is destroyed after them and
  // the directory is not removed while they still exist.
  QTemporaryDir temp(QDir::tempPath() + "/mutable-stage-bench-XXXXXX");
  const std::string root = temp.path().toStdString() + "/";
  const lu_test::TScopedInstallLayout layout(lu_test::LayoutAt(root + "bin/Lumora", root));
  const std::string main = root + "databases/authentication.db";
  lu_test::WriteAuthenticationDatabase(main, "select 1");
  // The recursion starts at 1 and adds x + 1 while x < Rows, so it ends at x = Rows and the table
  // gets exactly Rows rows, the number that the later counts are compared with.
  Sqlite3(main, "create table bulk (id integer primary key, payload blob); with recursive n(x) as (select 1 union "
                "all select x + 1 from n where x < " + std::to_string(Rows) +
                    ") insert into bulk select x, randomblob(" + std::to_string(RowBytes) + ") from n;");
  const auto size = std::filesystem::file_size(main);
  std::printf("main database: %.1f MB\n", static_cast<double>(size) / 1e6);

  std::unique_ptr<TCore> core = lu_test::MakeLegacyCoreAt(root, atWebLive);
  TApplication app(core.get());
  app.InitNewApplication();
  app.Opened = true;
  TakeCollectedLogMessages();
  std::string copyRows;
  // Stands in for running the actions: it counts the rows of the database that the core has
  // selected at that moment of the stage. The query is part of the stage's measured time.
  IssueScanChecks().ExecuteActionsDashboardItems = [&](const TModelRoles&, const TApplicationIssueCallback&) {
    copyRows = core->SelectedAuthenticationDatabase()->KeepOpen("bench").Query("select count(*) from bulk").at(0).at(0);
  };

  std::vector<double> stage, peer;
  uint64_t peak = 0;
  for (int round = 0; round < 3; ++round) {
    const std::string backup = root + "datax/peer-" + std::to_string(round) + ".db";
    std::filesystem::create_directories(root + "datax");
    // The time includes starting the sqlite3 process; counting the backup's rows stays outside it.
    peer.push_back(TimeMs([&] { Sqlite3(main, ".backup '" + backup + "'"); }));
    if (Sqlite3(backup, "select count(*) from bulk;") != std::to_string(Rows)) Fail("rows of the sqlite3 backup");
    std::filesystem::remove(backup);

    // Without this, a round in which the hook is not called would pass on the count of the round
    // before.
    copyRows.clear();
    bench::ResetPeak();
    const uint64_t before = bench::StatusBytes("VmRSS:");
    std::vector<TApplicationIssue> issues;
    stage.push_back(TimeMs([&] {
      RunApplicationIssueScan(TIssueScanStages{issMutableDataDependent}, app, core.get(), nullptr,
                              [&](const TApplicationIssue& issue) { issues.push_back(issue); });
    }));
    const uint64_t hwm = bench::StatusBytes("VmHWM:");
    // The subtraction is unsigned and would wrap if the peak were below the earlier resident size,
    // hence the 0. A peak of 150 MB over 120 MB gives 30 MB; the largest of the three rounds is
    // kept.
    peak = std::max(peak, hwm > before ? hwm - before : 0);
    if (!issues.empty()) Fail("the stage reported: " + issues[0].Message);
    if (copyRows != std::to_string(Rows)) Fail("rows of the stage's copy: " + copyRows);
  }
  if (Sqlite3(main, "select count(*) from bulk;") != std::to_string(Rows)) Fail("rows of the main database");
  const double stageMs = lu_bench::Median(stage), peerMs = lu_bench::Median(peer);
  std::printf("stage 4 (copy included): %.0f ms, sqlite3 .backup: %.0f ms, ratio %.2fx (target 1.2x)\n", stageMs,
              peerMs, stageMs / peerMs);
  std::printf("peak memory above the resident size before the stage: %.1f MB\n", static_cast<double>(peak) / 1e6);
  return 0;
}
