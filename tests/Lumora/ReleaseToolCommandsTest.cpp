// The release tools of the command line, run as the built program: "-renamewithrevision" puts the
// version into a file's name, "-deployzipdebug" unpacks a build into a new folder and activates it.
// Names made from the clock are met by preparing every name the run can make.

#include "DateUtils.h"
#include "UDateTime.h"
#include "fixtures/common/FileText.h"
#include "fixtures/common/ProgramFolder.h"
#include "fixtures/program/PipeClient.h"
#include "service/UVersionInfo.h"

#include <Poco/DateTime.h>
#include <Poco/Path.h>
#include <Poco/Zip/Compress.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace DudizezAzevoz;
using testing::HasSubstr;

// Runs the real Lumora program in a temporary folder of its own for each test and judges it by
// exit code, standard output, standard error and the files it leaves behind. The fixture links the
// built program into that folder and points its logs there, then Run starts it and gathers the
// results into a TRun. Because the program puts clock times into names, the tests compute a range
// of possible names around the current time instead of one. The rename tests compare against that
// range, and the deployment tests feed the program small zip files written on the spot.
struct TRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Each test gets a fresh Root, so files and deployments of one test can't be seen by another. The
// test binary must lie in a folder beside the one named Lumora, since SetUp finds the program
// relative to itself.
class ReleaseToolCommands : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X in place, so the array must be writable; a string literal would
    // not do.
    char path[] = "/tmp/release_tool_test_XXXXXX";
    ASSERT_NE(::mkdtemp(path), nullptr);
    Root = fs::path(path);
    fs::create_directories(Root / "bin");
    fs::create_directories(Root / "logs");
    const fs::path built = lu_test::RunningProgramFolder() / ".." / "Lumora" / "Lumora";
    ASSERT_TRUE(fs::is_regular_file(built)) << "Program not found: " << built << " (build the target Lumora)";
    std::error_code error;
    // A hard link costs no copying but can't cross file systems, so when /tmp is on another one
    // the error is taken here and the program is copied instead.
    fs::create_hard_link(built, Root / "bin" / "Lumora", error);
    if (error) fs::copy_file(built, Root / "bin" / "Lumora");
    // The value ends in a slash. The variable is set in the test process and inherited by the
    // programs it starts, which is why TearDown unsets it again.
    setenv("LUMORA_LOGDIR", (Root / "logs").string().append("/").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("LUMORA_LOGDIR");
    fs::remove_all(Root);
  }

  TRun Run(const std::vector<std::string>& args) const {
    lu_test::PipeClient program((Root / "bin" / "Lumora").string(), args, (Root / "stderr.txt").string());
    // The program sees the end of its input at once, so a command that reads from it can't wait
    // for more.
    program.CloseInput();
    TRun run;
    // Output is read to its end before the wait: a program that fills the pipe would otherwise
    // block while the test waits for its exit. Standard error goes to a file, so a single pipe
    // needs draining, and the file is read only after the program has ended.
    run.out = program.ReadToEnd();
    run.exitCode = program.WaitForExit();
    run.err = lu_test::FileText((Root / "stderr.txt").string());
    return run;
  }
  // The names the rename can give stem + extension from the minute before to the minute after now: the
  // time part of a test build changes with the minute, and a run may have crossed one before this is asked.
  static std::vector<std::string> RevisionNames(const std::string& stem, const std::string& extension) {
    // Outside a test build the name has no time part, so exactly one name is possible.
    if (!IsTestBuild()) return {stem + "-" + GetVersionText() + extension};
    std::vector<std::string> names;
    // Dates count in days, so a minute is 1/1440. At 10:05 the loop gives names ending in 10.04,
    // 10.05 and 10.06. The divisor has to be floating point, as integer division would turn every
    // offset into 0.
    for (int minute = -1; minute < 2; ++minute)
      names.push_back(stem + "-" + GetVersionText() +
                      FormatDateTime(Now() + minute / (24.0 * 60.0), "-yyyy.mm.dd.hh.nn", "en") + extension);
    return names;
  }
  // A zip file of the entries (name, content).
  void WriteZip(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& entries) const {
    std::ofstream out(file, std::ios::binary);
    Poco::Zip::Compress zip(out, true, true);
    for (const auto& [name, content] : entries) {
      std::istringstream in(content);
      Poco::Path entry;
      // The whole name, slashes included, is set as the file name, so "bin/readme.txt" becomes one
      // entry and no separate entry is written for the folder bin.
      entry.setFileName(name);
      zip.addFile(in, Poco::DateTime(), entry);
    }
    // Closing writes the zip's central directory, without which the archive can't be opened; it
    // must happen while the stream is still open.
    zip.close();
  }
  // The deployment folders below the target.
  static std::vector<std::string> Deployments(const fs::path& target) {
    std::vector<std::string> names;
    // Plain files such as web.config are skipped. The order of the names is unspecified, and a
    // missing target throws.
    for (const auto& entry : fs::directory_iterator(target))
      if (entry.is_directory()) names.push_back(entry.path().filename().string());
    return names;
  }

  fs::path Root;
};

TEST_F(ReleaseToolCommands, RenameWithRevisionPutsTheVersionBeforeTheExtension) {
  const fs::path folder = Root / "files";
  fs::create_directories(folder);
  const struct {
    const char* name;
    std::string file;
    std::string stem;
    std::string extension;
  } cases[] = {
      {"a file with an extension", "a.zip", "a", ".zip"},
      {"the last dot counts", "b.tar.gz", "b.tar", ".gz"},
      {"a file without a dot", "README", "README", ""},
  };
  for (const auto& c : cases) {
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // program starts. The case name serves as content and shows later that the file was moved
    // intact.
    std::ofstream(folder / c.file) << c.name;
    const TRun run = Run({"-renamewithrevision", (folder / c.file).string()});
    EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
    EXPECT_FALSE(fs::exists(folder / c.file)) << c.name;
    // The first line is the new path; the comparison below then proves that it is the only line
    // and ends with a line break.
    const std::string made = run.out.substr(0, run.out.find('\n'));
    EXPECT_EQ(run.out, made + "\n") << c.name;
    EXPECT_THAT(RevisionNames((folder / c.stem).string(), c.extension), testing::Contains(made)) << c.name;
    EXPECT_EQ(lu_test::FileText(made), c.name) << c.name;
  }
}

TEST_F(ReleaseToolCommands, RenameWithRevisionNeverReplacesAFile) {
  const fs::path file = Root / "a.zip";
  std::ofstream(file) << "new";
  // The names are occupied before the run, and the range reaches one minute ahead, so a run that
  // crosses into the next minute still meets an existing file.
  for (const std::string& name : RevisionNames((Root / "a").string(), ".zip")) std::ofstream(name) << "old";
  const TRun run = Run({"-renamewithrevision", file.string()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_THAT(run.err, HasSubstr("Exception: Rename from " + file.string() + " to "));
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(lu_test::FileText(file.string()), "new");
  for (const std::string& name : RevisionNames((Root / "a").string(), ".zip"))
    EXPECT_EQ(lu_test::FileText(name), "old");
}

TEST_F(ReleaseToolCommands, DeployZipDebugUnpacksAndActivatesTheBuild) {
  const fs::path target = Root / "target";
  fs::create_directories(target);
  std::ofstream(target / "web.config") << "old";
  const fs::path zip = Root / "build.zip";
  // The activation script proves it ran in the new folder, with the folder as its place.
  WriteZip(zip, {{"bin/readme.txt", "the build"},
                 {"install/activate-build/activate-build.js",
                  "require('fs').writeFileSync(require('path').join(__dirname, '..', '..', 'activated.txt'), "
                  "'done');"}});
  const TRun run = Run({"-deployzipdebug", zip.string(), target.string()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_FALSE(fs::exists(target / "web.config"));
  const std::vector<std::string> made = Deployments(target);
  // Fatal, because front() on an empty list below would be undefined. The 14 digits that follow
  // are the time as yyyymmddhhnnss.
  ASSERT_EQ(made.size(), 1u);
  EXPECT_THAT(made.front(), testing::MatchesRegex("lumora-dev-[0-9]{14}"));
  EXPECT_EQ(lu_test::FileText((target / made.front() / "bin" / "readme.txt").string()), "the build");
  EXPECT_EQ(lu_test::FileText((target / made.front() / "activated.txt").string()), "done");
}

TEST_F(ReleaseToolCommands, DeployZipDebugRefusesWhatItCannotDo) {
  const fs::path zip = Root / "build.zip";
  // The only entry is a script that exits with 3, so unpacking works and the activation is what
  // fails.
  WriteZip(zip, {{"install/activate-build/activate-build.js", "process.exit(3);"}});
  const fs::path target = Root / "target";
  fs::create_directories(target);
  const fs::path taken = Root / "taken";
  fs::create_directories(taken);
  // Every folder name of the next ten seconds exists already.
  for (int second = 0; second < 10; ++second)
    fs::create_directories(taken / ("lumora-dev-" + FormatDateTime(Now() + second / 86400.0, "yyyymmddhhnnss", "en")));
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {"no target", {"-deployzipdebug", zip.string()}, "Invalid params."},
      {"no arguments", {"-deployzipdebug"}, "Invalid params."},
      {"a target that does not exist", {"-deployzipdebug", zip.string(), (Root / "none").string()},
       "Failed to create directory."},
      {"the folder of this second exists", {"-deployzipdebug", zip.string(), taken.string()},
       "Failed to create directory."},
      {"an activation that fails", {"-deployzipdebug", zip.string(), target.string() + "/"},
       "Failed to activate build."},
  };
  // The cases run in order, and the one for the taken folder must start within the ten seconds
  // prepared above. Rows placed before it use up part of that time.
  for (const auto& c : cases) {
    const TRun run = Run(c.args);
    EXPECT_EQ(run.exitCode, 1) << c.name;
    EXPECT_THAT(run.err, HasSubstr("Exception: " + c.error)) << c.name << ": " << run.err;
    EXPECT_EQ(run.out, "") << c.name;
  }
  EXPECT_FALSE(fs::exists(Root / "none"));
  // Still the ten folders prepared above: the refused run neither added nor removed one.
  EXPECT_EQ(Deployments(taken).size(), 10u);
}

}  // namespace
