// The test command seen from outside, through a host program whose registry holds namespaces that
// pass, fail, log, throw, crash, hang and freeze: exit codes, the progress and summary lines, the
// result document and the time limits, with real child processes.

#include "fixtures/common/TestPrograms.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing::HasSubstr;
using testing::Not;
namespace fs = std::filesystem;

// Starts the host program as a real process with chosen namespaces and checks what a caller would
// see: exit code, standard error, the XML result document and the folders left behind. Run gives
// each process the fixture's temporary folder as working directory and TMPDIR, then returns its
// output as a TRun. Free helpers cut the text into summary lines, durations and XML attributes for
// the tests to compare. Result documents are checked three ways, by exact layout, by xmllint and
// by reading their attributes back.
struct TRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// One temporary folder serves all runs of a test and is deleted with the fixture, so results of
// several runs in one test share it.
class RunTestsHost : public testing::Test {
 protected:
  // QTemporaryDir reports a failed creation only through isValid, and without the folder every
  // path made by At would be wrong.
  void SetUp() override { ASSERT_TRUE(FTemp.isValid()); }

  TRun Run(const std::vector<std::string>& args, const std::map<std::string, std::string>& environment = {}) const {
    QProcess process;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    // Set before the caller's variables, so an entry in environment can still replace it. The rest
    // of the test's own environment is passed on.
    variables.insert("TMPDIR", FTemp.path());
    for (const auto& [name, value] : environment)
      variables.insert(QString::fromStdString(name), QString::fromStdString(value));
    process.setProcessEnvironment(variables);
    process.setWorkingDirectory(FTemp.path());
    QStringList list;
    for (const std::string& arg : args) list << QString::fromStdString(arg);
    process.start(QString::fromStdString(lu_test::ProgramBesideTest("runtests_host")), list);
    process.closeWriteChannel();
    TRun run;
    // The limit of 60 s is far above the host's own limits of a few seconds. The wait also returns
    // false when the host could not be started. The failure is recorded without leaving the
    // method, so the caller still gets whatever output there was.
    if (!process.waitForFinished(60000)) {
      process.kill();
      process.waitForFinished();
      ADD_FAILURE() << "the host did not end";
    }
    // A process ended by a signal has no meaningful exit code, so it reports -1, which no expected
    // value in these tests equals.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
  }

  std::string At(const std::string& name) const { return FTemp.path().toStdString() + "/" + name; }

  QTemporaryDir FTemp;
};

// One row of the exit code table: every text in err must occur in standard error, and none in
// notInErr may. The last field has a default, so rows without forbidden texts leave it out.
struct THostCase {
  const char* name;
  // Must not be empty, since the test looks at the first entry to decide whether "-runtests" has
  // to be added.
  std::vector<std::string> args;
  int exitCode;
  std::vector<std::string> err;
  std::vector<std::string> notInErr = {};
};

TEST_F(RunTestsHost, EndsWithTheExitCodeOfWhatItsNamespacesDid) {
  // Shared by the serial and the parallel hang. Serially it appears as it stands; from a child it
  // is relayed by the parent with "Log:" in front.
  const std::string timeLimit = "Error: Tests: Test 'HostHang' ran longer than 2 s and was stopped.";
  // Failed cases give 99 in a serial run, logged errors give 2 and an exception of the command
  // gives 1. HostFail therefore ends with 99 serially but 2 in parallel, where the parent logs an
  // error for the failed child. Four names run as three in the row of serial repeats: the
  // neighbouring HostPass pair counts once, while the later HostPass runs again. A hanging child
  // stops itself with code 2; a frozen one is ended by the parent and shows as 42, like a crash.
  const THostCase cases[] = {
      {"AllPass", {"HostPass"}, 0, {"Running 1 tests...\n[ 1/1] HostPass... Success (", "Tests finished in "}, {"Finished"}},
      {"FailedCase",
       {"HostFail"},
       99,
       {"Warning: Tests: unknown: broken & <bad> \"quoted\".", "FAILED (", "Finished with warnings"}},
      {"EmptyFailure", {"HostFailEmpty"}, 99, {"Warning: Tests: unknown: *.\n"}},
      // The case's own error counts only as the case's failure.
      {"CaseLogsAWarning", {"HostWarning"}, 99, {"Warning: Tests: unknown: unexpected errors/warnings during test.."}},
      {"CaseLogsAnError",
       {"HostError"},
       99,
       {"Error: a case's own error", "Warning: Tests: unknown: unexpected errors/warnings during test.."},
       {"Finished with errors"}},
      {"NonStandardException", {"HostThrowUnknown"}, 99, {"Warning: Tests: unknown: Unknown exception..\n"}},
      {"ExceptionOutsideTheCases", {"HostThrowOutside"}, 2, {"Error: Tests: outside the cases.\n", "Finished with errors"}},
      {"UnknownNameAfterOthersRan",
       {"-runtests", "HostPass", "Nowhere", "HostFail"},
       1,
       {"[ 1/3] HostPass... Success", "Exception: Test 'Nowhere' does not exist."},
       {"HostFail..."}},
      {"RepeatsRunSerially",
       {"HostPass", "HostPass", "HostFail", "HostPass"},
       99,
       {"[ 1/3] HostPass... Success", "[ 2/3] HostFail... ", "[ 3/3] HostPass... Success"}},
      {"RepeatsFailInParallel",
       {"-parallel", "HostPass", "HostFail", "HostPass"},
       1,
       {"Assertion failed: !lu::map_find(FResults, testName)."}},
      {"FailedChild",
       {"-parallel", "HostPass", "HostFail"},
       2,
       {"Log:Warning: Tests: unknown: broken & <bad> \"quoted\".", "Error: Test 'HostFail': failed. Code: 99",
        "[ 1/2] HostPass... Success (", "[ 2/2] HostFail... FAILED ("},
       {"Error: Test 'HostPass'"}},
      {"CrashedChild",
       {"-parallel", "HostCrash"},
       2,
       {"Error: Tests: Process error: ", "Error: Test 'HostCrash': failed. Code: 42"}},
      {"SerialHang", {"HostHang"}, 2, {"[ 1/1] HostHang... ", timeLimit}, {"Tests finished in"}},
      {"HangingChild", {"-parallel", "HostHang"}, 2, {"Log:" + timeLimit, "Error: Test 'HostHang': failed. Code: 2"}},
      {"FrozenChild",
       {"-parallel", "HostFreeze"},
       2,
       {"Error: Tests: Test 'HostFreeze' ran longer than 2 s and was stopped.",
        "Error: Test 'HostFreeze': failed. Code: 42"}},
      {"QuietKeepsTheLogLines",
       {"-quiet", "-parallel", "HostFail"},
       2,
       {"Log:Warning: Tests: unknown: broken", "Error: Test 'HostFail': failed. Code: 99"},
       {"Running", "[ 1/1]"}},
  };
  for (const THostCase& c : cases) {
    std::vector<std::string> args = c.args;
    // Rows may leave out the command switch; one that already begins with it is kept unchanged.
    if (args.front() != "-runtests") args.insert(args.begin(), "-runtests");
    const TRun run = Run(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.err;
    for (const std::string& text : c.err) EXPECT_THAT(run.err, HasSubstr(text)) << c.name;
    for (const std::string& text : c.notInErr) EXPECT_THAT(run.err, Not(HasSubstr(text))) << c.name;
  }
}

// The lines of a text that begin with the prefix, in order.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // Each line is cut at " (" to drop the duration, which differs from run to run: "[ 3/4]
  // HostPass... Success (" and what follows becomes "[ 3/4] HostPass... Success". A line without
  // it is kept whole.
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(prefix)) lines.push_back(line.substr(0, line.find(" (")));
  return lines;
}

TEST_F(RunTestsHost, AParallelRunSummarizesInSelectionOrderAfterTheNote) {
  // The first name sleeps 200 ms while HostFail and HostPass finish almost at once, so a summary
  // in order of completion would differ from the order given here.
  const TRun run = Run({"-runtests", "-parallel", "HostSleep2", "HostFail", "HostPass", "HostSleep1"});
  EXPECT_EQ(run.exitCode, 2) << run.err;
  // Searched as one string, so the note must follow the count directly with nothing in between.
  const size_t note = run.err.find(
      "Running 4 tests...\n(Note: running tests in parallel mode will show summary only once all tests complete.)\n");
  ASSERT_NE(note, std::string::npos) << run.err;
  EXPECT_THAT(LinesStartingWith(run.err.substr(note), "["),
              testing::ElementsAre("[ 1/4] HostSleep2... Success", "[ 2/4] HostFail... FAILED",
                                   "[ 3/4] HostPass... Success", "[ 4/4] HostSleep1... Success"));
  // The children's lines are all relayed before the summary.
  EXPECT_EQ(run.err.find("Log:", run.err.find("[ 1/4]")), std::string::npos) << run.err;
}

// Milliseconds of the run's "Tests finished in hh:mm:ss.zzz" line.
int64_t RunMilliseconds(const std::string& err) {
  // The offset 18 is the length of the searched text, and the next 12 characters are hh:mm:ss.zzz.
  // For 00:00:01.250 the sum is 1 * 1000 + 250 = 1250. Without the line the result is -1, which
  // fails a check for a minimum.
  const size_t at = err.find("Tests finished in ");
  if (at == std::string::npos) return -1;
  const std::string t = err.substr(at + 18, 12);
  return ((std::stoll(t.substr(0, 2)) * 60 + std::stoll(t.substr(3, 2))) * 60 + std::stoll(t.substr(6, 2))) * 1000 +
         std::stoll(t.substr(9, 3));
}

// With one child at a time the three sleeps cannot overlap.
TEST_F(RunTestsHost, NoMoreChildrenRunThanTheCapAllows) {
  const TRun run = Run({"-runtests", "-parallel", "HostSleep1", "HostSleep2", "HostSleep3"},
                       {{"RUNTESTS_HOST_CHILDREN", "1"}});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Three sleeps of 200 ms in a row need at least 600 ms; under the host's default of 8 children
  // they would overlap and could end after little more than 200.
  EXPECT_GE(RunMilliseconds(run.err), 600) << run.err;
}

// The value of one attribute of every element of the name, in document order.
std::vector<std::string> Attributes(const std::string& document, const char* element, const char* attribute) {
  std::vector<std::string> values;
  QXmlStreamReader reader(QByteArray::fromStdString(document));
  // atEnd also turns true on a parse error, so the loop ends on a broken document, and the check
  // after it reports the error together with the text.
  while (!reader.atEnd()) {
    if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String(element))
      values.push_back(reader.attributes().value(QLatin1String(attribute)).toString().toStdString());
  }
  // Non-fatal, so the values read up to the error are still returned. An element without the
  // attribute contributes an empty string, just like one whose attribute is empty.
  EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString() << "\n" << document;
  return values;
}

// A file that can't be opened gives an empty string, which then fails the layout check on its
// head.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool XmllintAccepts(const std::string& path) {
  // Needs xmllint on the PATH: a missing tool also gives a non-zero status and so counts as a
  // refusal. The path stands in single quotes and must not contain one itself.
  return std::system(("xmllint --noout '" + path + "' 2>/dev/null").c_str()) == 0;
}

// U+FFFD in UTF-8, the character expected in place of whatever an XML document can't hold.
const std::string Replacement = "\xEF\xBF\xBD";

// Every line of a result document with test cases, checked against the one layout: the head, one
// suite named "C++ Tests" with the empty tests attribute, a line per test case with its time in
// three decimals and the one class name, and the tail.
void ExpectTheOneSuiteLayout(const std::string& document) {
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n"
      "  <testsuite name=\"C++ Tests\" tests=\"\">\n";
  const std::string tail = "  </testsuite>\n</testsuites>\n";
  // These two asserts leave only this function, and the calling test goes on. They come before the
  // substr below because its length is computed on the assumption that head and tail are both
  // present.
  ASSERT_TRUE(document.starts_with(head)) << document;
  ASSERT_TRUE(document.ends_with(tail)) << document;
  std::istringstream lines(document.substr(head.size(), document.size() - head.size() - tail.size()));
  // Every line must be a complete test case, so a line break inside a name has to be written as a
  // character reference; a raw one would split the case over two lines and fail the pattern. The
  // error element is optional, and a document without any test case passes.
  for (std::string line; std::getline(lines, line);)
    EXPECT_THAT(line, testing::MatchesRegex("    <testcase name=\"[^\"]*\" time=\"[0-9]+\\.[0-9][0-9][0-9]\" "
                                            "classname=\"C\\+\\+\\.Join tests\">"
                                            "(<error message=\"[^\"]*\"/>)?    </testcase>"))
        << document;
}

TEST_F(RunTestsHost, ASerialRunWritesOneSuiteWithEveryTestCase) {
  const std::string file = At("result.xml");
  const TRun run = Run({"-runtests", "-output", file, "HostPass", "HostNames", "HostFail"});
  // Three failing cases, one of them from HostFail and two from HostNames, still give the plain
  // 99, as a serial run logs them as warnings.
  EXPECT_EQ(run.exitCode, 99) << run.err;
  const std::string document = ReadText(file);
  ExpectTheOneSuiteLayout(document);
  EXPECT_TRUE(XmllintAccepts(file)) << document;
  EXPECT_THAT(Attributes(document, "testsuite", "name"), testing::ElementsAre("C++ Tests"));
  // Reading the attribute alone can't tell an empty value from a missing one; the head compared in
  // ExpectTheOneSuiteLayout settles that it is written and empty.
  EXPECT_THAT(Attributes(document, "testsuite", "tests"), testing::ElementsAre(""));
  // Tab and line breaks read back as written; the stray byte, the control byte and the two
  // non-characters as U+FFFD.
  EXPECT_THAT(
      Attributes(document, "testcase", "name"),
      testing::ElementsAre(
          "unknown", "tab\there & \"q\" <x> line\nbreak\rcr " + Replacement + " " + Replacement + " " + Replacement,
          "failing 'case'", "member passes", "member fails", "unknown"));
  EXPECT_THAT(Attributes(document, "testcase", "classname"), testing::Each("C++.Join tests"));
  // Three messages for six test cases: passing cases carry no error element.
  EXPECT_THAT(Attributes(document, "error", "message"),
              testing::ElementsAre("line one\nline two\tand " + Replacement + " " + Replacement, "member failed",
                                   "broken & <bad> \"quoted\""));
}

TEST_F(RunTestsHost, AParallelRunGathersTheChildrensTestCasesIntoTheOneSuite) {
  const std::string file = At("parallel.xml");
  const TRun run =
      Run({"-runtests", "-parallel", "-output", file, "HostPass", "HostCrash", "HostNames", "HostThrowOutside"});
  // The parent logs an error for each failed child, so the code is 2 even though HostNames on its
  // own has nothing worse than failed cases.
  EXPECT_EQ(run.exitCode, 2) << run.err;
  const std::string document = ReadText(file);
  ExpectTheOneSuiteLayout(document);
  EXPECT_TRUE(XmllintAccepts(file)) << document;
  EXPECT_THAT(Attributes(document, "testsuite", "name"), testing::ElementsAre("C++ Tests"));
  // In selection order; the crashed child and the one that failed outside its cases wrote no
  // failed case: their namespaces stand in for them.
  EXPECT_THAT(Attributes(document, "testcase", "name"),
              testing::ElementsAre("unknown", "HostCrash", testing::StartsWith("tab\there"), "failing 'case'",
                                   "member passes", "member fails", "HostThrowOutside"));
  EXPECT_THAT(Attributes(document, "error", "message"),
              testing::ElementsAre("Test 'HostCrash': failed. Code: 42", testing::StartsWith("line one"),
                                   "member failed", "Test 'HostThrowOutside': failed. Code: 2"));
}

TEST_F(RunTestsHost, AHangLeavesTheDocumentOfWhatRan) {
  const std::string file = At("hang.xml");
  const TRun run = Run({"-runtests", "-output", file, "HostFail", "HostHang", "HostPass"});
  EXPECT_EQ(run.exitCode, 2) << run.err;
  const std::string document = ReadText(file);
  ExpectTheOneSuiteLayout(document);
  EXPECT_TRUE(XmllintAccepts(file)) << document;
  // HostPass was selected after the hanging namespace and is missing, because the time limit ends
  // the whole serial run.
  EXPECT_THAT(Attributes(document, "testcase", "name"), testing::ElementsAre("unknown", "HostHang"));
  // The hanging case is given the limit of 2 s as its time; the first case's real duration varies,
  // so anything is accepted there.
  EXPECT_THAT(Attributes(document, "testcase", "time"), testing::ElementsAre(testing::_, "2.000"));
  EXPECT_THAT(
      Attributes(document, "error", "message"),
      testing::ElementsAre("broken & <bad> \"quoted\"", "Test 'HostHang' ran longer than 2 s and was stopped."));
}

TEST_F(RunTestsHost, AResultFileThatCannotBeWrittenFailsBeforeAnythingRuns) {
  const TRun run = Run({"-runtests", "-output", At("no/such/folder/result.xml"), "HostPass"});
  // Code 1 is that of an exception in the command. The missing progress line shows that the output
  // path is tried before the first namespace starts, so a long run can't end without a place for
  // its results.
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_THAT(run.err, Not(HasSubstr("HostPass...")));
}

// The run's installation root is a folder of its own under the temporary folder, gone afterwards.
TEST_F(RunTestsHost, RunsInAThrowAwayInstallationRoot) {
  // Runs once with success and once with a failing namespace after HostRoot, since the root has to
  // be removed in both endings.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-runtests", "HostRoot"}, std::vector<std::string>{"-runtests", "HostRoot", "HostFail"}}) {
    const TRun run = Run(args);
    const size_t at = run.out.find("root: ");
    ASSERT_NE(at, std::string::npos) << run.out << run.err;
    // Skips the 6 characters of "root: " and stops before the line break. The root ends in a
    // slash, which is why "datax/" can be appended to it directly below.
    const std::string root = run.out.substr(at + 6, run.out.find('\n', at) - at - 6);
    EXPECT_TRUE(root.starts_with(FTemp.path().toStdString() + "/lutests-")) << root;
    EXPECT_THAT(run.out, HasSubstr("temp: " + root + "datax/_temp/delme-")) << run.out;
    // Checked after the host has exited, so folders deleted by its background thread must be gone
    // by then as well.
    EXPECT_FALSE(fs::exists(root)) << root;
  }
  // Stricter than the check in the loop: TMPDIR and the working directory both point here, so any
  // other file left behind by either run would show up too.
  EXPECT_TRUE(fs::is_empty(FTemp.path().toStdString()));
}

}  // namespace
