/*
 * Checks the git side of workspaces in three groups: which files of a folder may be committed,
 * checking a tree out over a changed folder, and the text of unified differences. The filter and
 * path tests compare tables of names, sizes and contents with the expected result code or refusal.
 * The checkout tests build a real repository, take the folder's present state as a tree through
 * the lenient filter, and hand that tree to the checkout as the state to leave. What the filter
 * leaves out of that tree therefore decides which files a checkout may remove. The last group
 * takes the git command line's own output as the expected value.
 */
#include "superadmin/UWorkspaceGit.h"

#include "application/document/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/FileText.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/superadmin/WorkspaceRepository.h"
#include "log/ULogging.h"
#include "merge/UMergeConflict.h"
#include "storage/document/UBXMLDocument.h"
#include "uid/UUID.h"
#include "ukiv/UKivTokensText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <git2.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;
using lu_test::ErrorText;
using lu_test::Quoted;
using lu_test::RunShell;

// Files lie under "w/" in the test's configuration root. The filters get both the path relative to
// that folder, which appears in refusals, and the absolute path, which leads to the content. The
// test of unified differences uses the class only for its root.
class WorkdirFilterTest : public lu_test::ConfigRootTest {
 protected:
  void SetUp() override {
    ConfigRootTest::SetUp();
    // A fixed seed makes the identifiers in the generated applications repeat from run to run.
    SetUUIDSeed(FixedUUIDSeed());
  }
  // Creates missing parent folders and replaces an earlier file of the same name. The stream is a
  // temporary, so the content is flushed and closed before the path is returned and a filter can
  // read it.
  std::string Put(const std::string& path, const std::string& content) {
    const fs::path file(At("w/" + path));
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    return file.string();
  }
  // A sparse file of that size: the filter reads no more than it needs.
  std::string PutSized(const std::string& path, int64_t size) {
    const std::string file = Put(path, "");
    // Growing an empty file fills it with zero bytes, so a sized .lup file is never a plain
    // application. That is why the row exactly at the application limit passes the lenient filter
    // but is still refused by the strict one.
    fs::resize_file(file, static_cast<uintmax_t>(size));
    return file;
  }
};

// No merge takes place here: base, mine and theirs are three saves of the same unchanged
// application, taken before MergeConflict is set. The one child conflict is added by hand, and the
// bytes are written while it is still unresolved.
std::string ConflictedApplicationBytes() {
  TApplication application(nullptr);
  application.InitNewApplication();
  const auto saved = [&] {
    const TBXMLNodePtr node = MakeBXMLNode("LumoraProjectFile");
    application.tofromXML(TLoadSave(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), node);
    return node;
  };
  const TBXMLNodePtr base = saved(), mine = saved(), thrs = saved();
  application.MergeConflict = std::make_unique<TApplicationMergeConflict>(
      &application, base, mine, thrs,
      std::make_unique<TLoadSave>(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion));
  application.MergeConflict->AddChildConflict(
      std::make_unique<TMergeWarning>(application.MergeConflict.get(), "note", nullptr, nullptr, nullptr));
  return lu_test::ApplicationFileBytes(application);
}

// An application whose expression attribute reads an attribute that does not exist.
std::string BrokenReferenceApplicationBytes() {
  TApplication application(nullptr);
  TStringStream stream(lu_test::ApplicationWithAttributes(1));
  application.ReadFromStream(stream);
  TTable* table = application.MultiDataSet().GetTables().back();
  auto expression = std::make_unique<TAttributeExpression>(table);
  expression->SetUID(TUID::CreateUnique());
  expression->SetName("C");
  expression->FDisplayName = "C";
  // The reference points to a freshly made identifier that no attribute carries, so it cannot be
  // resolved. It must be set before the move below, which hands the expression to the table.
  expression->SetExpression(MakeReferenceText(TUID::CreateUnique(), "Gone", 'A'));
  table->AddAttributeWithNode(std::move(expression), true, true, TUID::TreeRootId(), 0);
  return lu_test::ApplicationFileBytes(application);
}

// Each file as the strict and the lenient filter judge it: a result, or the strict commit's refusal.
TEST_F(WorkdirFilterTest, JudgesEachFileByNameSizeAndContent) {
  const std::string plain = lu_test::NewApplicationBytes();
  // The change does nothing, so this row differs from the plain one by the way the file is written
  // and not by an edit to the application.
  const std::string encrypted = lu_test::ChangedApplicationBytes(
      plain, [](TApplication&) {}, "BXML");
  // The lenient column shows the codes: 0 for a file that is taken, 1 for an ignored name, 2 for a
  // file above its size limit. The strict filter gives the same 0 and 1 but throws where the
  // lenient one gives 2, and it also examines the content of .lup files.
  struct TRow {
    const char* name;
    std::string path;
    std::function<std::string(const std::string&)> make;
    int32_t lenient;
    std::string strict;  // "0" or the refusal
  };
  // The size is captured by value because the returned function runs later, in the loop, when this
  // parameter no longer exists.
  const auto sized = [&](int64_t size) { return [this, size](const std::string& p) { return PutSized(p, size); }; };
  const auto text = [&](std::string content) {
    return [this, content](const std::string& p) { return Put(p, content); };
  };
  // Limits are inclusive: 10485760 bytes (10 * 1024 * 1024) pass as text and 10485761 do not; for
  // .lup the limit is 524288000 (500 * 1024 * 1024). Size is judged before content: the
  // zero-filled big.lup one byte above its limit is refused as too large, not as a compressed
  // application. Only the lower-case extension earns the larger limit and the examination, so 20
  // MB in REPORT.LUP are too much.
  const std::vector<TRow> rows = {
      {"small text", "a.txt", text("x"), 0, "0"},
      {"text at its limit", "data.csv", sized(10485760), 0, "0"},
      {"text one byte above", "data.csv", sized(10485761), 2, "Operation aborted, file too large: data.csv"},
      {"20 MB text in a folder", "d/big.csv", sized(20 << 20), 2, "Operation aborted, file too large: d/big.csv"},
      {"application at its limit (not plain)", "big.lup", sized(524288000), 0,
       "Operation aborted, compressed application in big.lup. Please save your application again."},
      {"application one byte above", "big.lup", sized(524288001), 2, "Operation aborted, file too large: big.lup"},
      {"capital extension has the text limit", "REPORT.LUP", sized(20 << 20), 2,
       "Operation aborted, file too large: REPORT.LUP"},
      {"capital extension is not examined", "REPORT.LUP", text("not an application"), 0, "0"},
      {"plain application", "app.lup", text(plain), 0, "0"},
      {"encrypted application", "app.lup", text(encrypted), 0,
       "Operation aborted, compressed application in app.lup. Please save your application again."},
      {"shorter than its tag", "app.lup", text("BP"), 0,
       "Operation aborted, compressed application in app.lup. Please save your application again."},
      {"application with conflicts", "app.lup", text(ConflictedApplicationBytes()), 0,
       "Operation aborted, there are unresolved conflicts in app.lup"},
      {"application with a broken reference", "app.lup", text(BrokenReferenceApplicationBytes()), 0,
       "Operation aborted, internal errors in app.lup"},
      {"Thumbs.db in a folder", "sub/Thumbs.db", text("x"), 1, "1"},
      {"tilde name", "~lock.txt", text("x"), 1, "1"},
      {"tilde name in a folder", "sub/~x.lup", text("x"), 1, "1"},
      {"git folder", ".git/config", text("x"), 1, "1"},
      {"missing file", "gone.txt", [this](const std::string& p) { return At("w/" + p); }, 0, "0"},
  };
  for (const TRow& row : rows) {
    const std::string absolute = row.make(row.path);
    EXPECT_EQ(LenientWorkdirFilter(row.path, absolute), row.lenient) << row.name;
    std::string strict;
    // Return codes and refusals are brought into one text form, so a single column can hold
    // either.
    try {
      strict = std::to_string(StrictWorkdirFilter(row.path, absolute));
    } catch (const std::exception& e) {
      strict = e.what();
    }
    EXPECT_EQ(strict, row.strict) << row.name;
    // The missing-file row has nothing to remove; fs::remove then returns false and does not
    // throw.
    fs::remove(absolute);
  }
  // The reference check reports what it found in the log.
  EXPECT_THAT(TakeCollectedLogMessages(), testing::Contains(testing::StartsWith("Error: Broken reference: ")));
}

// Matching goes by whole path components and respects case. Thumbs.db and a leading tilde count in
// any folder, while "thumbs.db" and ".gitignore" are ordinary files. The .lu folder counts only as
// the first component: ".lu/buildver.txt" is inside, "a/.lu/b" and ".lux/a" are not.
TEST(WorkspaceFileNames, IgnoredAndLuFolderPaths) {
  const struct {
    const char* path;
    bool ignored;
    bool inLu;
  } rows[] = {
      {".git", true, false},        {".git/x", true, false},     {".gitignore", false, false},
      {"a/Thumbs.db", true, false}, {"thumbs.db", false, false}, {"a/~b", true, false},
      {"~", true, false},           {".lu", false, true},        {".lu/buildver.txt", false, true},
      {".lux/a", false, false},     {"a/.lu/b", false, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(IsIgnoredWorkspaceFile(row.path), row.ignored) << row.path;
    EXPECT_EQ(IsInLuFolder(row.path), row.inLu) << row.path;
  }
}

// --- Checkout ---

class RecoveryCheckoutTest : public lu_test::ConfigRootTest {
 protected:
  // FFolder ends with a slash, so names are appended to it directly. The repository handle is
  // pointed at this folder because libgit2 writes a checkout into the handle's working directory.
  void SetUp() override {
    ConfigRootTest::SetUp();
    FRepo = std::make_unique<lu_test::TWorkspaceRepository>(Root());
    FFolder = FRepo->Folder("root/ws1");
    fs::create_directories(FFolder + ".git/lu");
    FRepository.open(FRepo->Repository());
    FRepository.set_workdir(FFolder);
  }
  // A commit of the folder as the lenient filter takes it, on the branch's tip; its tree.
  GitTree FolderTree() {
    // The folder is read anew on each call, so the tree is valid only until the next write or
    // checkout. Files the lenient filter does not take are absent from it under their own names.
    GitCommit commit;
    const git_oid tip = ParseGitOid(FRepo->Git("rev-parse refs/heads/root/ws1"));
    commit.create_from_workdir(FRepository, tip, ProgramSignature(), "now", WorkdirFilter(false));
    return commit.tree();
  }
  GitIndex IndexOf(const std::string& commit) {
    GitCommit found;
    { GitResult r = found.lookup(FRepository, ParseGitOid(commit)); }
    // The index starts empty and is filled from the commit's tree, so it describes the checkout's
    // target and nothing of the folder's present state.
    GitIndex index = GitIndex::create();
    index.read_tree(found.tree());
    return index;
  }
  std::string Recovery() const { return FFolder + ".git/lu/index-recovery"; }

  // Members are destroyed in reverse order, so the FRepository handle goes before the FRepo object
  // that it was opened from.
  std::unique_ptr<lu_test::TWorkspaceRepository> FRepo;
  std::string FFolder;
  GitRepository FRepository;
};

// A file is removed only if the folder's tree has it and the target does not, as with new.txt. The
// large files, Thumbs.db and ~scratch are in neither tree under their own names, so the checkout
// has to leave them alone.
TEST_F(RecoveryCheckoutTest, KeepsTheFilesACommitLeavesOut) {
  FRepo->Write("root/ws1", "a.txt", "head\n");
  FRepo->Write("root/ws1", "b.txt", "kept\n");
  const std::string head = FRepo->CommitAll("root/ws1", "head");
  FRepo->Write("root/ws1", "a.txt", "changed\n");
  FRepo->Write("root/ws1", "new.txt", "new\n");
  FRepo->Write("root/ws1", "data.csv", "");
  fs::resize_file(FFolder + "data.csv", 20 << 20);
  FRepo->Write("root/ws1", "sub/Thumbs.db", "thumbs");
  FRepo->Write("root/ws1", "~scratch", "tilde");
  // Read as a git path pattern, "[1]" would match the single character 1 and not the brackets, so
  // this name shows that paths are taken literally. Its 11 << 20 bytes are above the text limit of
  // 10 << 20.
  FRepo->Write("root/ws1", "with space [1].csv", "");
  fs::resize_file(FFolder + "with space [1].csv", 11 << 20);

  // Must follow the writes above: new.txt is removed only because this tree already knows it.
  const GitTree current = FolderTree();
  GitIndex index = IndexOf(head);
  CheckoutWithRecovery(FRepository, index, current);

  EXPECT_EQ(FRepo->Read("root/ws1", "a.txt"), "head\n");
  EXPECT_FALSE(fs::exists(FFolder + "new.txt")) << "untracked against the folder's tree";
  for (const char* kept : {"data.csv", "sub/Thumbs.db", "~scratch", "with space [1].csv"})
    EXPECT_TRUE(fs::exists(FFolder + kept)) << kept;
  EXPECT_EQ(fs::file_size(FFolder + "data.csv"), 20u << 20);
  EXPECT_FALSE(fs::exists(FFolder + "data.csv:2"));
  EXPECT_FALSE(fs::exists(Recovery()));
  // A separate index file keeps the check away from the workspace's own index. It lies below .git,
  // which the filter ignores, so the later FolderTree does not pick it up. Files that are not in
  // the head do not appear in this diff; an empty result means the head's files are on disk
  // exactly as committed.
  const std::string checkIndex = "GIT_INDEX_FILE=" + Quoted(FFolder + ".git/check-index");
  FRepo->Git("read-tree " + head, checkIndex);
  EXPECT_EQ(FRepo->Git("--work-tree=" + Quoted(FFolder) + " diff --stat " + head + "^{tree}", checkIndex), "");

  // Back to the folder's own tree, markers and all: a marker never becomes a file.
  GitIndex back = GitIndex::create();
  back.read_tree(current);
  // The folder now holds the head's files, so its state is taken again. The earlier tree has
  // become the target and can no longer serve as the state to leave.
  const GitTree now = FolderTree();
  CheckoutWithRecovery(FRepository, back, now);
  EXPECT_EQ(FRepo->Read("root/ws1", "a.txt"), "changed\n");
  EXPECT_FALSE(fs::exists(FFolder + "data.csv:2"));
  EXPECT_TRUE(fs::exists(FFolder + "data.csv"));
}

TEST_F(RecoveryCheckoutTest, RefusesWhileARecoveryIndexIsThere) {
  FRepo->Write("root/ws1", "a.txt", "head\n");
  const std::string head = FRepo->CommitAll("root/ws1", "head");
  FRepo->Write("root/ws1", "a.txt", "changed\n");
  // The content is not a valid index: the mere presence of the file has to stop the checkout,
  // before it changes a.txt or overwrites the evidence of the earlier failure.
  std::ofstream(Recovery()) << "earlier";
  const GitTree current = FolderTree();
  GitIndex index = IndexOf(head);
  EXPECT_EQ(ErrorText([&] { CheckoutWithRecovery(FRepository, index, current); }),
            "Recovery index already there for checkout.");
  EXPECT_EQ(FRepo->Read("root/ws1", "a.txt"), "changed\n");
  EXPECT_EQ(lu_test::ReadText(Recovery()), "earlier");
}

// A checkout that fails half-way, in a child process whose files may not grow beyond a limit: the
// roll-back restores the folder, or, when it cannot write either, leaves the recovery index behind.
TEST_F(RecoveryCheckoutTest, AFailedCheckoutIsRolledBackOrLeavesItsMark) {
  const struct {
    const char* name;
    // With files limited to 4096 bytes, the head's z.txt of 8000 bytes cannot be written, so the
    // checkout fails in both rows. Rolling back means writing the folder's a.txt again: 100 bytes
    // fit, 6000 do not.
    size_t firstSize;  // of a.txt in the folder; the head's a.txt is small
    bool rolledBack;
  } rows[] = {{"rolled back", 100, true}, {"roll-back fails too", 6000, false}};
  for (const auto& row : rows) {
    // A recovery index left by an earlier row would make the checkout refuse at once instead of
    // failing half-way.
    fs::remove(Recovery());
    FRepo->Write("root/ws1", "a.txt", "head\n");
    FRepo->Write("root/ws1", "z.txt", "small\n");
    // The head: a small a.txt and a large z.txt; the folder: a.txt of the row's size, a small z.txt.
    FRepo->Write("root/ws1", "z.txt", std::string(8000, 'z'));
    const std::string target = FRepo->CommitAll("root/ws1", row.name);
    FRepo->Write("root/ws1", "a.txt", std::string(row.firstSize, 'a'));
    FRepo->Write("root/ws1", "z.txt", "small\n");
    // Tree and index are made before the fork, so only the checkout itself runs under the size
    // limit.
    const GitTree current = FolderTree();
    GitIndex index = IndexOf(target);

    // The limit holds for a whole process and lowers the hard limit too, which an unprivileged
    // process cannot raise again. A child keeps it away from the remaining tests.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // By default this signal kills the process on a write beyond the limit. Ignored, the write
      // fails with an error that the checkout can handle.
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{4096, 4096};
      setrlimit(RLIMIT_FSIZE, &limit);
      // The child inherits messages already collected by the parent; dropping them leaves only the
      // checkout's own to be judged.
      TakeCollectedLogMessages();
      // Exit codes tell the parent what went wrong: 10 if the checkout did not throw, 11 for an
      // unexpected error text, 12 for the wrong log messages, 0 if all was as the row expects.
      int code = 0;
      try {
        CheckoutWithRecovery(FRepository, index, current);
        code = 10;
      } catch (const std::exception& e) {
        if (std::string(e.what()).rfind("Error: Git: ", 0) != 0) code = 11;
      }
      const std::vector<std::string> log = TakeCollectedLogMessages();
      const bool warned = std::find(log.begin(), log.end(), "Warning: Operation aborted.") != log.end();
      bool failedRecovery = false;
      for (const std::string& line : log)
        failedRecovery |= line.rfind("Error: Operation aborted, recovery failed: ", 0) == 0;
      // A completed roll-back logs the plain warning alone, a failed one the recovery error alone.
      // The log is judged only while the code is 0, so an earlier finding is not overwritten.
      if (code == 0 && !(row.rolledBack ? warned && !failedRecovery : failedRecovery && !warned)) code = 12;
      // Ends the child without running destructors or exit handlers; otherwise it would carry on
      // with the parent's test and clean up its fixture.
      _exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << row.name;
    EXPECT_EQ(WEXITSTATUS(status), 0) << row.name;
    EXPECT_EQ(fs::exists(Recovery()), !row.rolledBack) << row.name;
    // After a failed roll-back the folder's content is undefined, so only the recovery index is
    // checked for that row.
    if (!row.rolledBack) continue;
    EXPECT_EQ(FRepo->Read("root/ws1", "z.txt"), "small\n") << row.name;
    EXPECT_EQ(FRepo->Read("root/ws1", "a.txt"), std::string(row.firstSize, 'a')) << row.name;
  }
}

// --- Unified differences ---

// The hunks of a unified difference: everything from the first "@@" line on.
std::string Hunks(const std::string& patch) {
  // The search includes the line break before "@@", so "@@" inside a line does not count, and at +
  // 1 drops that break again. A patch that begins with "@@" has no such break and is returned
  // whole; one without hunks gives the empty text.
  const size_t at = patch.find("\n@@");
  if (patch.rfind("@@", 0) == 0) return patch;
  return at == std::string::npos ? std::string() : patch.substr(at + 1);
}

// Both files are overwritten on each call, so one folder serves all rows. The headers name base
// and mine here but buf1 in the tested text, which is why callers compare hunks only.
std::string GitNoIndexDiff(const std::string& folder, const std::string& base, const std::string& mine, int context) {
  std::ofstream(folder + "/base", std::ios::binary) << base;
  std::ofstream(folder + "/mine", std::ios::binary) << mine;
  return RunShell("cd " + Quoted(folder) + " && git diff --no-index --no-color --patience --ignore-space-change " +
                  "--ignore-space-at-eol -U" + std::to_string(context) + " base mine");
}

TEST_F(WorkdirFilterTest, UnifiedDifferencesReadAsGitWritesThem) {
  // Ten lines leave room around the change in line five: three lines of context give a hunk that
  // starts "@@ -2,7 +2,7 @@", no context gives "@@ -5 +5 @@". A negative context stands for the
  // default, which is compared with git's output for three.
  const std::string lines = "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\nnine\nten\n";
  const struct {
    const char* name;
    std::string base, mine;
    int32_t context;
  } rows[] = {
      {"one line changed", lines, "one\ntwo\nthree\nfour\nFIVE\nsix\nseven\neight\nnine\nten\n", -1},
      {"without context", lines, "one\ntwo\nthree\nfour\nFIVE\nsix\nseven\neight\nnine\nten\n", 0},
      {"moved block", lines, "six\nseven\none\ntwo\nthree\nfour\nfive\neight\nnine\nten\n", 2},
      {"single line deleted", "only\n", "", -1},
      {"blanks at line ends only", "a\nb\n", "a  \nb\t\n", -1},
      {"blank amounts only", "a b\n", "a   b\n", -1},
  };
  fs::create_directories(At("diff"));
  for (const auto& row : rows) {
    const auto patches = MakeUnifiedDiffs({{"k", row.base}}, {{"k", row.mine}}, row.context);
    ASSERT_EQ(patches.size(), 1u);
    const std::string patch = patches.at("k");
    // Expected for the rows that differ only in blanks too: their hunks are empty, but the text is
    // not.
    EXPECT_THAT(patch, testing::HasSubstr("buf1")) << row.name;
    EXPECT_EQ(Hunks(patch), Hunks(GitNoIndexDiff(At("diff"), row.base, row.mine, row.context < 0 ? 3 : row.context)))
        << row.name << "\n"
        << patch;
  }
  // Keys of mine alone give nothing; a key missing in mine compares with the empty text.
  const auto patches = MakeUnifiedDiffs({{"b", "x\n"}, {"a", "same\n"}}, {{"a", "same\n"}, {"c", "new\n"}}, -1);
  // Asserted first because at() throws for a missing key. Equal texts still get an entry, with no
  // hunks in it.
  ASSERT_EQ(patches.size(), 2u);
  EXPECT_EQ(Hunks(patches.at("a")), "");
  EXPECT_EQ(Hunks(patches.at("b")), "@@ -1 +0,0 @@\n-x\n");
}

}  // namespace
}  // namespace DudizezAzevoz
