// "-generateprocessdata" run as a child process: the two printed lines, the log read back as CSV,
// and the refusals with their exit code.

#include "fixtures/common/FileText.h"
#include "fixtures/common/ProgramFolder.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing::HasSubstr;
using testing::MatchesRegex;
namespace fs = std::filesystem;

// Runs a copy of the program as a child process and judges it purely from outside, by exit code,
// the two output streams and the file it leaves. The fixture builds a fresh folder for each test,
// and its run helper turns one child process into a plain result that the tests compare. The same
// helper also starts the Python interpreter, so the check of the log shares no code with the
// writer.
struct TRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

class GenerateProcessDataProgram : public testing::Test {
 protected:
  // A fatal assertion here keeps the test body from running, so a missing build shows up as one
  // clear message. The program is looked up relative to the running test's own folder, not the
  // current directory.
  void SetUp() override {
    ASSERT_TRUE(FTemp.isValid());
    FRoot = FTemp.path().toStdString() + "/";
    const fs::path built = lu_test::RunningProgramFolder() / ".." / "Lumora" / "Lumora";
    ASSERT_TRUE(fs::is_regular_file(built)) << "Program not found: " << built << " (build the target Lumora)";
    fs::create_directories(FRoot + "inst");
    fs::create_directories(FRoot + "sessionlogs");
    fs::copy_file(built, FRoot + "inst/Lumora");
  }

  // Starts the copied program unless another one is named, and waits for its end. Without the two
  // display variables the child can't inherit the caller's screen settings.
  TRun Run(const QStringList& args, const QString& program = {}) const {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("QT_QPA_PLATFORM");
    environment.remove("DISPLAY");
    environment.insert("LUMORA_LOGDIR", QString::fromStdString(FRoot + "sessionlogs/"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QString::fromStdString(FRoot));
    process.start(program.isEmpty() ? QString::fromStdString(FRoot + "inst/Lumora") : program, args);
    // Closing standard input lets a child that reads it see the end of input instead of waiting.
    process.closeWriteChannel();
    // The limit is two minutes. ADD_FAILURE doesn't return, so the output gathered so far still
    // reaches the caller.
    if (!process.waitForFinished(120000)) {
      process.kill();
      process.waitForFinished();
      ADD_FAILURE() << "the program did not end";
    }
    TRun run;
    // QProcess gives a meaningful exit code only after a normal exit; a crashed or killed child is
    // reported as -1, which no test expects.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
  }

  // Removes the folder and all files in it when the fixture is destroyed.
  QTemporaryDir FTemp;
  // Ends with a slash, so file names are appended directly.
  std::string FRoot;
};

// Python's csv module reads the log back: its row count, the distinct cases and a check of every row's form.
TEST_F(GenerateProcessDataProgram, WritesALogThatACsvReaderTakes) {
  const std::string path = FRoot + "events.csv";
  const TRun run = Run({"-generateprocessdata", QString::fromStdString(path), "5000", "12", "30", "5"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // A failed assert makes Python exit with a nonzero code and print the offending row to standard
  // error, which the next assertion shows.
  const std::string script =
      "import csv,re,sys\n"
      "rows=list(csv.reader(open(sys.argv[1],newline='')))\n"
      "assert rows[0]==['CaseId','Activity','Timestamp','Random'],rows[0]\n"
      "form=re.compile(r'\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d(\\.\\d{3})?$')\n"
      "for r in rows[1:]:\n"
      "  assert len(r)==4 and r[0].startswith('Case') and r[1].startswith('Act') and form.match(r[2]),r\n"
      "  assert 0<=int(r[3])<=32767,r\n"
      "print(len(rows)-1,len({r[0] for r in rows[1:]}))\n";
  const TRun python = Run({"-c", QString::fromStdString(script), QString::fromStdString(path)}, "python3");
  ASSERT_EQ(python.exitCode, 0) << python.err;
  std::istringstream counts(python.out);
  int64_t lines = 0, cases = 0;
  counts >> lines >> cases;
  // The requested 5000 is a lower bound; the exact total is whatever the reader counted, and the
  // printed summary must agree with it.
  EXPECT_GE(lines, 5000);
  EXPECT_EQ(run.out, "Generated cases, writing to \"" + path + "\"...\nGenerated " + std::to_string(cases) +
                         " cases with a total of " + std::to_string(lines) + " data records.\n");
}

TEST_F(GenerateProcessDataProgram, RefusesBeforeWritingAnything) {
  // Each row spoils one argument and keeps the others valid: "3x" must fail as a whole, not be
  // read as 3.
  const struct {
    const char* name;
    QStringList args;
    std::string error;
  } cases[] = {
      {"OneActivity", {"1000", "1", "5", "3"}, "Invalid argument for -generateprocessdata: activities"},
      {"NoVariants", {"1000", "5", "0", "3"}, "Invalid argument for -generateprocessdata: variants"},
      {"NoHalfLength", {"1000", "5", "5", "0"}, "Invalid argument for -generateprocessdata: half length"},
      {"NotANumber", {"1000", "5", "5", "3x"}, "Cannot convert '3x' to int32"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = FRoot + c.name + ".csv";
    const TRun run = Run(QStringList{"-generateprocessdata", QString::fromStdString(path)} + c.args);
    EXPECT_EQ(run.exitCode, 1);
    // Empty output shows the refusal comes before even the "Generated cases" line.
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, HasSubstr("Exception: " + c.error + "\n"));
    EXPECT_FALSE(fs::exists(path));
  }
}

TEST_F(GenerateProcessDataProgram, AFileThatCannotBeWrittenEndsTheCommandWithAnError) {
  const struct {
    const char* name;
    std::string path;
  } cases[] = {
      {"MissingFolder", FRoot + "missing/events.csv"},
      // Every write into it fails: the disk is full.
      {"FullDisk", "/dev/full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TRun run = Run({"-generateprocessdata", QString::fromStdString(c.path), "100000", "8", "20", "4"});
    EXPECT_EQ(run.exitCode, 1);
    // The first line is printed before the file fails, and the totals line must not follow.
    EXPECT_EQ(run.out, "Generated cases, writing to \"" + c.path + "\"...\n");
    EXPECT_THAT(run.err, HasSubstr("Exception: "));
  }
  EXPECT_FALSE(fs::exists(FRoot + "missing"));
}

}  // namespace
