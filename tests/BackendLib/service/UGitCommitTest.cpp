/*
 * Commits a small temporary work directory through GitCommit::create_from_workdir and compares
 * trees, errors and offered paths with expected values. A base fixture sets up a bare repository
 * bound to that directory, with a root commit as parent and a branch at it; derived fixtures add a
 * redirected ignore-file search path, a stat cache, and repositories whose new objects stay in
 * memory. A commit without the stat cache serves as the reference for one made through it. The
 * order of steps matters in the cache tests: file times are set, a short sleep passes the clock's
 * tick, and then a commit writes the cache.
 */
#include "service/UGit.h"

#include "service/UGitStatCache.h"
#include "service/UGitWorkdirWalk.h"

#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <git2.h>
#include <git2/sys/mempack.h>
#include <git2/sys/repository.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;

// The id of a blob without content, expected wherever a filter's answer of 2 or more puts a
// placeholder in place of the file.
const std::string EmptyBlob = "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391";
// Expected for a negative answer of the filter and for a thrown value that is no std::exception. A
// std::exception is reported with its own text instead.
const std::string Aborted = "Something went wrong while committing, your commit has been aborted.";

// Works out the id in memory and writes nothing, so an expected value does not put its blob into
// the store a test then examines.
std::string BlobId(const std::string& content) {
  git_oid oid;
  git_odb_hash(&oid, content.data(), content.size(), GIT_OBJECT_BLOB);
  return GitOidToString(oid);
}

// A bare repository bound to a work directory, as a workspace's repository is.
class WorkdirCommits : public lu_test::TempFolderTest {
 protected:
  // The parent holds old.txt, which the work directory lacks, so a commit of the directory must
  // drop it; a.txt has the same bytes in both. The branch stands at the parent so that the tests
  // can tell whether a commit moved it.
  void SetUp() override {
    lu_test::TempFolderTest::SetUp();
    // The path ends with a slash: the tests join it to relative paths by plain concatenation.
    FWorkdir = At("work/");
    fs::create_directories(FWorkdir + "sub");
    WriteFile(FWorkdir + "a.txt", "alpha");
    WriteFile(FWorkdir + "sub/b.txt", "beta");
    WriteFile(FWorkdir + "big.bin", std::string(4096, 'x'));
    FRepository.init(At("repo.git/"));
    FRepository.set_workdir(FWorkdir);
    FSignature.now("Tester", "tester@example.org");
    FParent = CommitOfFiles({{"a.txt", "alpha"}, {"old.txt", "gone"}});
    GitReference branch;
    branch.create(FRepository, "refs/heads/alice/ws1", FParent, false, "test");
  }

  // A root commit whose tree holds the files (no folders).
  // A commit without parent of the files, each of the given mode.
  git_oid CommitOfFiles(const std::map<std::string, std::string>& files, git_filemode_t mode = GIT_FILEMODE_BLOB,
                        const char* message = "files") {
    GitTreeBuilder builder(FRepository);
    for (const auto& [path, content] : files) {
      git_oid blob;
      EXPECT_EQ(git_blob_create_from_buffer(&blob, FRepository.ptr(), content.data(), content.size()), 0);
      EXPECT_EQ(git_treebuilder_insert(nullptr, builder.ptr(), path.c_str(), &blob, mode), 0);
    }
    git_oid treeId;
    builder.write(treeId);
    GitTree tree;
    tree.lookup(FRepository, treeId);
    GitCommit commit;
    // The empty reference name leaves the branches alone, and the empty parent list makes this a
    // root commit.
    commit.create(FRepository, "", FSignature, message, tree, {});
    git_oid oid;
    // The id is copied out, since the commit object goes at the end of this function.
    std::memcpy(oid.id, commit.oid_bytes().data(), GIT_OID_RAWSZ);
    return oid;
  }

  // Path to blob id of every file in the commit's tree.
  std::map<std::string, std::string> FilesOf(const GitCommit& commit) {
    // Reading the tree into an index flattens it: a file in a folder appears under its full path,
    // such as "sub/b.txt", and folders have no entry of their own.
    GitIndex index = GitIndex::create();
    index.read_tree(commit.tree());
    std::map<std::string, std::string> files;
    for (const git_index_entry* entry : index.entries()) files[entry->path] = GitOidToString(entry->id);
    return files;
  }

  // Looks the branch up anew at each call, so a move made since the last call is seen.
  std::string BranchTarget() {
    GitReference branch;
    branch.lookup(FRepository, "refs/heads/alice/ws1");
    return GitOidToString(*git_reference_target(branch.ptr()));
  }

  std::string FWorkdir;
  GitRepository FRepository;
  GitSignature FSignature;
  git_oid FParent{};
};

TEST_F(WorkdirCommits, TheFilterDecidesFileByFile) {
  // Answers by path; any other path gets 0.
  using TAnswers = std::map<std::string, int32_t>;
  // A placeholder is named after the path, a colon and the answer: 17 for "sub/b.txt" gives an
  // empty "sub/b.txt:17", and the file itself is not in the tree. None of the rows expects
  // old.txt, though the parent holds it.
  const struct {
    const char* name;
    TAnswers answers;
    std::map<std::string, std::string> files;
  } rows[] = {
      {"0 adds every file",
       {},
       {{"a.txt", BlobId("alpha")}, {"big.bin", BlobId(std::string(4096, 'x'))}, {"sub/b.txt", BlobId("beta")}}},
      {"1 leaves a file out that the parent holds",
       {{"a.txt", 1}},
       {{"big.bin", BlobId(std::string(4096, 'x'))}, {"sub/b.txt", BlobId("beta")}}},
      {"2 records an empty placeholder",
       {{"big.bin", 2}},
       {{"a.txt", BlobId("alpha")}, {"big.bin:2", EmptyBlob}, {"sub/b.txt", BlobId("beta")}}},
      {"larger numbers name the placeholder, in folders too",
       {{"sub/b.txt", 17}, {"a.txt", 1}},
       {{"big.bin", BlobId(std::string(4096, 'x'))}, {"sub/b.txt:17", EmptyBlob}}},
  };
  // The rows share parent and files and do not build on each other, as no commit here moves a
  // branch.
  for (const auto& row : rows) {
    std::vector<std::string> offered;
    GitCommit commit;
    commit.create_from_workdir(FRepository, FParent, FSignature, "work",
                               [&](std::string_view path, std::string_view fullPath, std::string_view pathspec,
                                   int64_t size) {
                                 offered.emplace_back(path);
                                 EXPECT_EQ(fullPath, FWorkdir + std::string(path));
                                 EXPECT_EQ(pathspec, "*");
                                 EXPECT_EQ(size, static_cast<int64_t>(fs::file_size(std::string(fullPath)))) << path;
                                 const auto answer = row.answers.find(std::string(path));
                                 return answer == row.answers.end() ? 0 : answer->second;
                               });
    ASSERT_NE(commit.ptr(), nullptr) << row.name;
    // In order of the paths, and the files of the work directory alone: old.txt, known from the
    // parent, is not offered.
    EXPECT_THAT(offered, ElementsAre("a.txt", "big.bin", "sub/b.txt")) << row.name;
    EXPECT_EQ(FilesOf(commit), row.files) << row.name;
    // One parent, one signature, no branch moved.
    ASSERT_EQ(git_commit_parentcount(commit.ptr()), 1u) << row.name;
    EXPECT_EQ(GitOidToString(*git_commit_parent_id(commit.ptr(), 0)), GitOidToString(FParent)) << row.name;
    EXPECT_STREQ(git_commit_message(commit.ptr()), "work");
    EXPECT_STREQ(git_commit_message_encoding(commit.ptr()), "UTF-8");
    EXPECT_STREQ(git_commit_author(commit.ptr())->name, "Tester");
    EXPECT_STREQ(git_commit_committer(commit.ptr())->name, "Tester");
    EXPECT_EQ(BranchTarget(), GitOidToString(FParent)) << row.name;
  }
}

// A link tells the size of the file it leads to; a link to a folder or to nothing tells 0.
TEST_F(WorkdirCommits, TheFilterIsToldTheSizeOfTheFileAPathLeadsTo) {
  // The targets are relative to the link's folder. The link to big.bin must report 4096, the size
  // of the file, and not 7, the length of the link's own text.
  fs::create_symlink("big.bin", FWorkdir + "to-big");
  fs::create_symlink("sub", FWorkdir + "to-sub");
  fs::create_symlink("missing", FWorkdir + "to-nothing");
  // Scans with and without the stat cache must tell the same sizes. The map also shows which paths
  // were offered.
  for (const bool statCache : {false, true}) {
    std::map<std::string, int64_t> sizes;
    GitCommit commit;
    commit.create_from_workdir(
        FRepository, FParent, FSignature, "work",
        [&](std::string_view path, std::string_view, std::string_view, int64_t size) {
          sizes[std::string(path)] = size;
          return 0;
        },
        statCache);
    EXPECT_EQ(sizes, (std::map<std::string, int64_t>{{"a.txt", 5},
                                                     {"big.bin", 4096},
                                                     {"sub/b.txt", 4},
                                                     {"to-big", 4096},
                                                     {"to-nothing", 0},
                                                     {"to-sub", 0}}))
        << statCache;
  }
}

// A file's blob is its bytes unless an attributes file or the line-ending setting asks for a
// conversion; an executable file stays one.
TEST_F(WorkdirCommits, BlobsFollowAttributesAndLineEndingSettings) {
  const std::string crlf = "one\r\ntwo\r\n", lf = "one\ntwo\n";
  WriteFile(FWorkdir + "top.txt", crlf);
  WriteFile(FWorkdir + "sub/low.txt", crlf);
  WriteFile(FWorkdir + "run.sh", "#!/bin/sh\n");
  fs::permissions(FWorkdir + "run.sh", fs::perms::owner_exec, fs::perm_options::add);
  const std::string gitFolder = git_repository_path(FRepository.ptr());
  // The files hold CRLF, so a blob with LF alone shows that a conversion took place. An attributes
  // file in sub reaches low.txt and not top.txt; one at the top or in the repository's info folder
  // reaches both. The setting "input" converts on the way in just as "true" does.
  const struct {
    const char* name;
    std::string attributesFile;
    const char* autocrlf;
    std::string top, low;
  } rows[] = {
      {"no attributes, no conversion", "", nullptr, crlf, crlf},
      {"attributes at the top", FWorkdir + ".gitattributes", nullptr, lf, lf},
      {"attributes in a folder", FWorkdir + "sub/.gitattributes", nullptr, crlf, lf},
      {"attributes of the repository", gitFolder + "info/attributes", nullptr, lf, lf},
      {"line endings converted", "", "true", lf, lf},
      {"line endings converted on input", "", "input", lf, lf},
      {"line endings left", "", "false", crlf, crlf},
  };
  for (const auto& row : rows) {
    if (!row.attributesFile.empty()) {
      fs::create_directories(fs::path(row.attributesFile).parent_path());
      // The rule marks the files as text, which makes git store them with LF line endings whatever
      // the settings say.
      WriteFile(row.attributesFile, "*.txt text\n");
    }
    // The workspace repositories read no configuration file: the setting comes with one given to it.
    if (row.autocrlf) {
      WriteFile(At("settings"), std::string("[core]\n\tautocrlf = ") + row.autocrlf + "\n");
      git_config* config = nullptr;
      ASSERT_EQ(git_config_open_ondisk(&config, At("settings").c_str()), 0);
      ASSERT_EQ(git_repository_set_config(FRepository.ptr(), config), 0);
      // The repository holds its own reference to the configuration, so this one can be given back
      // at once.
      git_config_free(config);
    }
    GitCommit commit;
    commit.create_from_workdir(FRepository, FParent, FSignature, "work",
                               [](std::string_view, std::string_view, std::string_view, int64_t) { return 0; });
    // Setting and attributes file are taken back here, so that the next row starts without them.
    if (row.autocrlf) FRepository.use_empty_config();
    if (!row.attributesFile.empty()) fs::remove(row.attributesFile);
    ASSERT_NE(commit.ptr(), nullptr) << row.name;
    GitIndex index = GitIndex::create();
    index.read_tree(commit.tree());
    const git_index_entry* top = git_index_get_bypath(index.ptr(), "top.txt", 0);
    const git_index_entry* low = git_index_get_bypath(index.ptr(), "sub/low.txt", 0);
    const git_index_entry* script = git_index_get_bypath(index.ptr(), "run.sh", 0);
    // The lookups return null for a path that is not in the index, so the three are checked before
    // use.
    ASSERT_TRUE(top && low && script) << row.name;
    EXPECT_EQ(GitOidToString(top->id), BlobId(row.top)) << row.name;
    EXPECT_EQ(GitOidToString(low->id), BlobId(row.low)) << row.name;
    EXPECT_EQ(top->mode, static_cast<uint32_t>(GIT_FILEMODE_BLOB)) << row.name;
    EXPECT_EQ(script->mode, static_cast<uint32_t>(GIT_FILEMODE_BLOB_EXECUTABLE)) << row.name;
  }
}

TEST_F(WorkdirCommits, FailuresOfTheFilterCommitNothingAndStillOfferEveryFile) {
  using TFilter = std::function<int32_t(std::string_view)>;
  // A negative answer gives the general text, while a std::exception gives its own and takes
  // precedence, even when it comes after a negative answer. Of several thrown errors the last
  // counts: a.txt and sub/b.txt both throw, and the text names sub/b.txt.
  const struct {
    const char* name;
    TFilter filter;
    std::string error;
  } rows[] = {
      {"a negative answer", [](std::string_view path) { return path == "big.bin" ? -1 : 0; }, Aborted},
      {"a thrown error", [](std::string_view path) -> int32_t {
         if (path == "a.txt") throw std::runtime_error("disk full");
         return 0;
       },
       "disk full"},
      {"the last thrown error wins", [](std::string_view path) -> int32_t {
         if (path != "big.bin") throw std::runtime_error("failed at " + std::string(path));
         return 0;
       },
       "failed at sub/b.txt"},
      {"a thrown error after a negative answer", [](std::string_view path) -> int32_t {
         if (path == "a.txt") return -5;
         if (path == "sub/b.txt") throw std::runtime_error("disk full");
         return 0;
       },
       "disk full"},
      {"something thrown that is no error", [](std::string_view path) -> int32_t {
         if (path == "a.txt") throw 42;
         return 0;
       },
       Aborted},
  };
  // Loose objects are files named by their content's id, so counting files counts objects, and
  // hashing the same file in five rows adds one file at most.
  const size_t objectsBefore = [&] {
    size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(At("repo.git/objects")))
      count += entry.is_regular_file() ? 1 : 0;
    return count;
  }();
  for (const auto& row : rows) {
    std::vector<std::string> offered;
    GitCommit commit;
    EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] {
                commit.create_from_workdir(FRepository, FParent, FSignature, "work",
                                           [&](std::string_view path, std::string_view, std::string_view, int64_t) {
                                             offered.emplace_back(path);
                                             return row.filter(path);
                                           });
              }),
              row.error)
        << row.name;
    EXPECT_EQ(commit.ptr(), nullptr) << row.name;
    // The failure does not end the scan: the files after a.txt are still offered.
    EXPECT_THAT(offered, ElementsAre("a.txt", "big.bin", "sub/b.txt")) << row.name;
    EXPECT_EQ(BranchTarget(), GitOidToString(FParent)) << row.name;
  }
  // The scan hashed the added files, but no tree and no commit was written: only blobs are new.
  size_t objectsAfter = 0;
  for (const auto& entry : fs::recursive_directory_iterator(At("repo.git/objects")))
    objectsAfter += entry.is_regular_file() ? 1 : 0;
  EXPECT_LE(objectsAfter, objectsBefore + 3);
}

// The user's ignore file of this machine stays out of the walks below: libgit2 looks for it in a
// folder of the test's own.
class PlainWalks : public WorkdirCommits {
 protected:
  void SetUp() override {
    WorkdirCommits::SetUp();
    git_buf old = GIT_BUF_INIT;
    // The search path belongs to the library and not to a repository, so it holds for the whole
    // process. The old value is copied before its buffer is disposed of, for TearDown to restore.
    ASSERT_EQ(git_libgit2_opts(GIT_OPT_GET_SEARCH_PATH, GIT_CONFIG_LEVEL_XDG, &old), 0);
    FOldXdg.assign(old.ptr ? old.ptr : "", old.size);
    git_buf_dispose(&old);
    fs::create_directories(At("xdg"));
    ASSERT_EQ(git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, GIT_CONFIG_LEVEL_XDG, At("xdg").c_str()), 0);
    FGitFolder = git_repository_path(FRepository.ptr());
    fs::create_directories(FGitFolder + "info");
  }
  void TearDown() override {
    // Left in place, the path would send later tests of this process to the folder of this one.
    git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, GIT_CONFIG_LEVEL_XDG, FOldXdg.c_str());
    WorkdirCommits::TearDown();
  }

  // The repository opened anew, as each request opens it: libgit2 reads the ignore files it finds
  // outside the working folder once per repository.
  void Reopen(GitRepository& repository) {
    repository.open(At("repo.git/"));
    repository.set_workdir(FWorkdir);
    if (FSettings.empty()) return;
    WriteFile(At("settings"), FSettings);
    git_config* config = nullptr;
    ASSERT_EQ(git_config_open_ondisk(&config, At("settings").c_str()), 0);
    ASSERT_EQ(git_repository_set_config(repository.ptr(), config), 0);
    git_config_free(config);
  }

  // Whether the commit's own walk takes the working folder, and the paths it lists.
  bool Walkable(std::vector<std::string>* paths = nullptr) {
    // Asks ListWorkdirFiles directly, with an empty index and a handle on the folder, which this
    // method closes right after the listing. The paths are filled in whatever the answer, so a
    // caller has to look at the result first.
    GitRepository repository;
    Reopen(repository);
    GitIndex index = GitIndex::create();
    const int handle = ::open(FWorkdir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::vector<TWorkdirFile> files;
    const bool walkable = ListWorkdirFiles(repository.ptr(), index.ptr(), handle, files);
    ::close(handle);
    if (paths != nullptr) {
      paths->clear();
      for (const TWorkdirFile& file : files) paths->push_back(file.Path);
    }
    return walkable;
  }

  // The files offered to the filter, in order, and the tree of the commit.
  std::pair<std::vector<std::string>, std::string> Commit() {
    // Repeats the commit through a repository of its own, so that rules and settings a row has
    // just written take effect. The tree id shows a difference in content or mode that the list of
    // paths would not.
    std::vector<std::string> offered;
    GitRepository repository;
    Reopen(repository);
    GitCommit commit;
    commit.create_from_workdir(repository, FParent, FSignature, "work",
                               [&](std::string_view path, std::string_view, std::string_view, int64_t) {
                                 offered.emplace_back(path);
                                 return 0;
                               });
    return {offered, GitOidToString(*git_commit_tree_id(commit.ptr()))};
  }

  std::string FSettings;
  std::string FOldXdg;
  std::string FGitFolder;
};

// The commit walks the working folder itself where no ignore rule applies, and offers what libgit2's
// walk offers: the same files in the same order, links as files, no folders, nothing of ".git".
TEST_F(PlainWalks, TheOwnWalkOffersWhatLibgit2Offers) {
  // The names test the order of the bytes: '-', '.', '/' and '0' follow each other, so "a-b/1",
  // "a.b" and "a.txt" come before "a/1", and "a0" after it. A walk that sorted the folder as "a"
  // without its slash would put "a/1" too early. The folder "empty/none" holds no file and must
  // not show up.
  for (const std::string folder : {"sub/x/y", "empty/none", "a", "a-b"}) fs::create_directories(FWorkdir + folder);
  // Each file holds its own name, so the blobs differ and a mix-up changes the tree.
  for (const std::string file : {"a-b/1", "a.b", "a/1", "a0", "sub/x/y/deep.txt", "sub/x.txt", "run.sh", ".hidden"})
    WriteFile(FWorkdir + file, file);
  fs::permissions(FWorkdir + "run.sh", fs::perms::owner_exec, fs::perm_options::add);
  fs::create_symlink("a.txt", FWorkdir + "link");
  // The link to a folder is offered as one entry and not entered; the dangling one is offered too.
  fs::create_symlink("sub", FWorkdir + "sub-link");
  fs::create_symlink("nowhere", FWorkdir + "sub/dangling");
  // The cache lies inside the work directory; neither walk may offer it.
  fs::create_directories(FWorkdir + ".git/lu");
  WriteFile(FWorkdir + ".git/lu/stat-cache", "");
  std::vector<std::string> listed;
  ASSERT_TRUE(Walkable(&listed));
  const auto own = Commit();
  EXPECT_EQ(listed, own.first);
  // A rule that matches nothing sends the walk to libgit2.
  WriteFile(FGitFolder + "info/exclude", "/no-such-file\n");
  // Makes sure that the second commit goes the other way; otherwise the comparison would set the
  // own walk beside itself.
  ASSERT_FALSE(Walkable());
  const auto libgit2 = Commit();
  EXPECT_EQ(own.first, libgit2.first);
  EXPECT_EQ(own.second, libgit2.second);
  EXPECT_THAT(own.first, ElementsAre(".hidden", "a-b/1", "a.b", "a.txt", "a/1", "a0", "big.bin", "link", "run.sh",
                                     "sub-link", "sub/b.txt", "sub/dangling", "sub/x.txt", "sub/x/y/deep.txt"));
}

// Whatever could leave a file out, or name it otherwise, leaves the walk to libgit2; comments alone
// leave no rule.
TEST_F(PlainWalks, IgnoreRulesAndOddEntriesLeaveTheWalkToLibgit2) {
  // Leaving the walk to libgit2 does not make the commit fail, so walkable and the offered files
  // are given apart. The exception is the folder with a repository of its own, where libgit2
  // offers "inner/" and the commit ends in an error. The pipe is not among the offered files, yet
  // its presence turns the own walk down.
  const struct {
    const char* name;
    std::function<void()> make;
    bool walkable;
    std::vector<std::string> offered;
    std::string error = {};
  } rows[] = {
      {"an ignore file at the top", [&] { WriteFile(FWorkdir + ".gitignore", "*.bin\n"); }, false,
       {".gitignore", "a.txt", "sub/b.txt"}},
      {"an ignore file in a folder", [&] { WriteFile(FWorkdir + "sub/.gitignore", "b.txt\n"); }, false,
       {"a.txt", "big.bin", "sub/.gitignore"}},
      {"a rule of the repository", [&] { WriteFile(FGitFolder + "info/exclude", "big.bin\n"); }, false,
       {"a.txt", "sub/b.txt"}},
      {"comments and blank lines of the repository",
       [&] { WriteFile(FGitFolder + "info/exclude", "# *.bin\n\n   \r\n#big.bin\n"); }, true,
       {"a.txt", "big.bin", "sub/b.txt"}},
      {"the user's ignore file", [&] { WriteFile(At("xdg/ignore"), "*.txt\n"); }, false, {"big.bin"}},
      {"a configured excludes file",
       [&] {
         WriteFile(At("excludes"), "sub/\n");
         FSettings = "[core]\n\texcludesfile = " + At("excludes") + "\n";
       },
       false, {"a.txt", "big.bin"}},
      {"names compared without case", [&] { FSettings = "[core]\n\tignorecase = true\n"; }, false,
       {"a.txt", "big.bin", "sub/b.txt"}},
      {"a repository of its own in a folder",
       [&] {
         fs::create_directories(FWorkdir + "inner/.git");
         WriteFile(FWorkdir + "inner/c.txt", "gamma");
       },
       false, {}, "Error: Git: -1/10: invalid path: 'inner/'"},
      {"a named pipe", [&] { ASSERT_EQ(::mkfifo((FWorkdir + "pipe").c_str(), 0600), 0); }, false,
       {"a.txt", "big.bin", "sub/b.txt"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    row.make();
    EXPECT_EQ(Walkable(), row.walkable);
    if (row.error.empty())
      EXPECT_EQ(Commit().first, row.offered);
    else
      EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { Commit(); }), row.error) << "libgit2 offers the folder";
    // Removing a path that does not exist is no error, so the same clean-up serves the rows
    // whatever they made.
    for (const std::string& file : {FWorkdir + ".gitignore", FWorkdir + "sub/.gitignore", FGitFolder + "info/exclude",
                                   At("xdg/ignore"), FWorkdir + "pipe"})
      fs::remove(file);
    fs::remove_all(FWorkdir + "inner");
    FSettings.clear();
    // The folder must be back to a state without rules; otherwise the next row would be judged by
    // what this one left.
    ASSERT_TRUE(Walkable());
  }
}

// Commits of the work directory through its stat cache and without one, after the same changes.
class StatCacheCommits : public WorkdirCommits {
 protected:
  // Below ".git" in the work directory, a name the walks leave out, so the cache is not part of
  // the commits it serves.
  std::string CacheFile() const { return FWorkdir + ".git/lu/stat-cache"; }
  // The repository writes its new objects to memory first, as a workspace commit's repository does.
  static void AddMemoryStore(GitRepository& repository) {
    git_odb* odb = nullptr;
    EXPECT_EQ(git_repository_odb(&odb, repository.ptr()), 0);
    git_odb_backend* memory = nullptr;
    EXPECT_EQ(git_mempack_new(&memory), 0);
    // The priority puts this store ahead of libgit2's stores on disk, so new objects go here while
    // old ones are still found there. The object database takes over the backend, so it is not
    // freed here; git_odb_free gives back just the reference taken above.
    EXPECT_EQ(git_odb_add_backend(odb, memory, 999), 0);
    git_odb_free(odb);
  }
  // The tree of a commit that takes the files as they are, made in the fixture's repository.
  // Without the cache this is the reference the tests compare with.
  std::string TreeOf(bool statCache) {
    GitCommit commit;
    commit.create_from_workdir(
        FRepository, FParent, FSignature, "work", [](std::string_view, std::string_view, std::string_view, int64_t) { return 0; },
        statCache);
    return GitOidToString(*git_commit_tree_id(commit.ptr()));
  }
  TFileStat StatOf(const std::string& path) const {
    struct stat info {};
    EXPECT_EQ(::lstat((FWorkdir + path).c_str(), &info), 0) << path;
    return FileStatOf(info);
  }
  // Sets the access time too and drops the fraction of a second. The change time cannot be set
  // this way: the system moves it to the present, so a test that wants the cache to answer for the
  // file sleeps between this call and the cache's write.
  void SetModified(const std::string& path, time_t seconds) {
    const struct utimbuf times{seconds, seconds};
    ASSERT_EQ(::utime((FWorkdir + path).c_str(), &times), 0) << path;
  }
};

TEST_F(StatCacheCommits, ATreeThroughTheCacheIsTheTreeOfAFullHash) {
  // The rows build on each other, and so does the map of expected files; an empty blob id takes a
  // file out of it. In the second row size and modification time stay as they were, "alphA" having
  // the 5 bytes of "alpha", and the change time gives the change away.
  const struct {
    const char* name;
    std::function<void()> change;
    std::map<std::string, std::string> changed;
  } rows[] = {
      {"nothing changed", [] {}, {}},
      {"same size, modification time set back: the change time moved",
       [&] {
         const TFileStat before = StatOf("a.txt");
         WriteFile(FWorkdir + "a.txt", "alphA");
         SetModified("a.txt", static_cast<time_t>(before.ModifiedSeconds));
       },
       {{"a.txt", BlobId("alphA")}}},
      {"a file added and one removed",
       [&] {
         WriteFile(FWorkdir + "sub/c.txt", "gamma");
         fs::remove(FWorkdir + "big.bin");
       },
       {{"sub/c.txt", BlobId("gamma")}, {"big.bin", ""}}},
      {"a file replaced by another of the same size",
       [&] {
         WriteFile(FWorkdir + "other.txt", "bet4");
         fs::rename(FWorkdir + "other.txt", FWorkdir + "sub/b.txt");
       },
       {{"sub/b.txt", BlobId("bet4")}}},
  };
  std::map<std::string, std::string> files = {
      {"a.txt", BlobId("alpha")}, {"big.bin", BlobId(std::string(4096, 'x'))}, {"sub/b.txt", BlobId("beta")}};
  // Files written long before the cache, so that it answers for them.
  for (const std::string path : {"a.txt", "big.bin", "sub/b.txt"}) SetModified(path, ::time(nullptr) - 3600);
  // The change times were stamped a moment ago; the pause puts them clearly before the cache's
  // write.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(TreeOf(true), TreeOf(false)) << "the first commit writes the cache";
  // Without a usable entry the rows would pass by hashing the files and say nothing about the
  // cache.
  ASSERT_NE(TWorkdirStatCache(CacheFile()).Find("a.txt", StatOf("a.txt")), nullptr);
  ASSERT_TRUE(fs::exists(CacheFile()));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    row.change();
    for (const auto& [path, blob] : row.changed) {
      if (blob.empty()) files.erase(path);
      else files[path] = blob;
    }
    // The cached commit comes first and is then set beside the full hash. The ids show that the
    // two agree, the list of files below that they are right.
    const std::string cached = TreeOf(true);
    EXPECT_EQ(cached, TreeOf(false));
    GitTree tree;
    tree.lookup(FRepository, ParseGitOid(cached));
    GitCommit parent;
    parent.lookup(FRepository, FParent);
    GitCommit commit;
    commit.create(FRepository, "", FSignature, "check", tree, {&parent});
    EXPECT_EQ(FilesOf(commit), files);
  }
  // A version being written carries the process id in its name; after a finished write that file
  // must be gone.
  EXPECT_FALSE(fs::exists(CacheFile() + "." + std::to_string(::getpid()) + ".tmp")) << "no version left half-written";
}

// An entry whose file's modification time is not older than the cache's write is never taken: within
// one tick of the clock a second change keeps the stat data. Older entries are.
TEST_F(StatCacheCommits, RacyEntriesAreHashedAgain) {
  // One hour back and one hour ahead: the first is older than the cache's write, the second newer.
  SetModified("a.txt", ::time(nullptr) - 3600);
  SetModified("sub/b.txt", ::time(nullptr) + 3600);
  // Past the tick of the file system's clock that stamped the change times just set.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  TreeOf(true);
  const TWorkdirStatCache cache(CacheFile());
  // The entry for sub/b.txt is in the file, so the null below comes from the refusal to use it and
  // not from its absence.
  ASSERT_EQ(cache.Size(), 3u);
  const TStatCacheEntry* older = cache.Find("a.txt", StatOf("a.txt"));
  ASSERT_NE(older, nullptr);
  EXPECT_EQ(GitOidToString(older->Blob), BlobId("alpha"));
  EXPECT_EQ(cache.Find("sub/b.txt", StatOf("sub/b.txt")), nullptr) << "modified after the cache's write began";
  TFileStat moved = StatOf("a.txt");
  // One nanosecond is enough: the change time must match exactly, not roughly.
  moved.ChangedNanoseconds += 1;
  EXPECT_EQ(cache.Find("a.txt", moved), nullptr) << "another change time";
  EXPECT_EQ(cache.Find("missing.txt", StatOf("a.txt")), nullptr);
}

// What a shortcut over the stat data could miss shows in the tree as a full hash shows it: a change
// within the tick the cache was written, a mode change, a renamed file (same inode, same stat data), a
// file replaced by a link, a file an ignore rule now leaves out.
TEST_F(StatCacheCommits, WhatTheStatDataCannotTellIsHashed) {
  using TFiles = std::map<std::string, std::pair<std::string, uint32_t>>;
  const uint32_t file = GIT_FILEMODE_BLOB, executable = GIT_FILEMODE_BLOB_EXECUTABLE, link = GIT_FILEMODE_LINK;
  const std::string alpha = BlobId("alpha"), beta = BlobId("beta"), big = BlobId(std::string(4096, 'x'));
  // The cache claims another blob for a.txt with its present stat data, as after a change that kept
  // them; its modification time decides whether the entry is racy.
  const auto claimStale = [&](time_t modified) {
    SetModified("a.txt", modified);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    git_oid stale;
    ASSERT_EQ(git_blob_create_from_buffer(&stale, FRepository.ptr(), "stale", 5), 0);
    TWorkdirStatCache cache(CacheFile());
    cache.BeginWrite();
    cache.Keep("a.txt", TStatCacheEntry{StatOf("a.txt"), stale, file});
    ASSERT_TRUE(cache.Commit());
  };
  // The rows build on each other: big.bin stays executable after its row, and sub/c.txt replaces
  // sub/b.txt. A link's blob is the text of its target, hence the id of "big.bin". The one row
  // with false shows the price of the shortcut: an old entry that fits the stat data is believed,
  // and the tree holds the forged blob.
  const struct {
    const char* name;
    std::function<void()> change;
    TFiles files;
    bool sameAsFullHash;
  } rows[] = {
      {"an entry not older than the cache's write is hashed", [&] { claimStale(::time(nullptr) + 3600); },
       {{"a.txt", {alpha, file}}, {"big.bin", {big, file}}, {"sub/b.txt", {beta, file}}}, true},
      {"an older entry is taken as it is", [&] { claimStale(::time(nullptr) - 3600); },
       {{"a.txt", {BlobId("stale"), file}}, {"big.bin", {big, file}}, {"sub/b.txt", {beta, file}}}, false},
      {"a mode change",
       [&] { fs::permissions(FWorkdir + "big.bin", fs::perms::owner_exec, fs::perm_options::add); },
       {{"a.txt", {alpha, file}}, {"big.bin", {big, executable}}, {"sub/b.txt", {beta, file}}}, true},
      {"a renamed file", [&] { fs::rename(FWorkdir + "sub/b.txt", FWorkdir + "sub/c.txt"); },
       {{"a.txt", {alpha, file}}, {"big.bin", {big, executable}}, {"sub/c.txt", {beta, file}}}, true},
      {"a file replaced by a link",
       [&] {
         fs::remove(FWorkdir + "a.txt");
         fs::create_symlink("big.bin", FWorkdir + "a.txt");
       },
       {{"a.txt", {BlobId("big.bin"), link}}, {"big.bin", {big, executable}}, {"sub/c.txt", {beta, file}}}, true},
      {"a file an ignore rule leaves out", [&] { WriteFile(FWorkdir + ".gitignore", "*.bin\n"); },
       {{".gitignore", {BlobId("*.bin\n"), file}}, {"a.txt", {BlobId("big.bin"), link}}, {"sub/c.txt", {beta, file}}},
       true},
  };
  for (const std::string path : {"a.txt", "big.bin", "sub/b.txt"}) SetModified(path, ::time(nullptr) - 7200);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  TreeOf(true);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    row.change();
    const std::string cached = TreeOf(true);
    EXPECT_EQ(cached == TreeOf(false), row.sameAsFullHash);
    GitTree tree;
    tree.lookup(FRepository, ParseGitOid(cached));
    GitIndex index = GitIndex::create();
    index.read_tree(tree);
    TFiles files;
    for (const git_index_entry* entry : index.entries()) files[entry->path] = {GitOidToString(entry->id), entry->mode};
    EXPECT_EQ(files, row.files);
    // The next commit through the cache starts from a full hash's answer.
    if (!row.sameAsFullHash) fs::remove(CacheFile());
  }
}

// A listing's new blobs live in an object store in memory, gone with its repository, while the stat
// cache still names them: the next listing's store holds them again, with their bytes.
TEST_F(StatCacheCommits, BlobsOfAnEarlierStoreInMemoryAreThereAgain) {
  WriteFile(FWorkdir + "sub/new.txt", "fresh bytes");
  for (const std::string path : {"a.txt", "big.bin", "sub/b.txt", "sub/new.txt"})
    SetModified(path, ::time(nullptr) - 3600);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Both calls use a repository that ends with the call and takes its memory store along. The
  // second finds the blob's id in the cache, but starts with a store that does not have the blob;
  // the lookup shows that the commit put it there again.
  const auto listing = [&](std::string& tree) {
    GitRepository repository;
    repository.open(At("repo.git/"));
    repository.set_workdir(FWorkdir);
    AddMemoryStore(repository);
    GitCommit commit;
    commit.create_from_workdir(
        repository, FParent, FSignature, "work", [](std::string_view, std::string_view, std::string_view, int64_t) { return 0; },
        true);
    tree = GitOidToString(*git_commit_tree_id(commit.ptr()));
    const git_oid blob = ParseGitOid(BlobId("fresh bytes"));
    GitBlob held;
    held.lookup(repository, blob);
    EXPECT_EQ(std::string(static_cast<const char*>(git_blob_rawcontent(held.ptr())),
                          static_cast<size_t>(git_blob_rawsize(held.ptr()))),
              "fresh bytes");
  };
  std::string first, second;
  listing(first);
  // The cache must be able to answer for the file; otherwise the second listing would hash it and
  // store the blob anyway.
  ASSERT_NE(TWorkdirStatCache(CacheFile()).Find("sub/new.txt", StatOf("sub/new.txt")), nullptr);
  listing(second);
  EXPECT_EQ(first, second);
  git_odb* odb = nullptr;
  ASSERT_EQ(git_repository_odb(&odb, FRepository.ptr()), 0);
  const git_oid fresh = ParseGitOid(BlobId("fresh bytes"));
  EXPECT_FALSE(git_odb_exists(odb, &fresh)) << "the repository itself holds no listing's blob";
  git_odb_free(odb);
  // This commit writes its objects to the repository on disk, so it has to follow the check that
  // the blob is not there.
  EXPECT_EQ(second, TreeOf(false));
}

// Commits through the stat cache as the workspace page makes them, each in a repository of its own
// whose new objects stay in memory unless told otherwise: their trees beside a full hash's.
class KeptTreeCommits : public StatCacheCommits {
 protected:
  void SetUp() override {
    StatCacheCommits::SetUp();
    // An hour old, then a pause: the first commit of a test can already write entries that later
    // ones may use.
    for (const std::string path : {"a.txt", "big.bin", "sub/b.txt"}) SetModified(path, ::time(nullptr) - 3600);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  // The tree id; every object below it is read through the repository that made the commit.
  std::string CachedTree(const std::string& workdir, const git_oid& parent, bool inMemory = true) {
    GitRepository repository;
    repository.open(At("repo.git/"));
    repository.set_workdir(workdir);
    if (inMemory) AddMemoryStore(repository);
    GitCommit commit;
    commit.create_from_workdir(
        repository, parent, FSignature, "work", [](std::string_view, std::string_view, std::string_view, int64_t) { return 0; },
        true);
    // Checked while the repository lives: with a memory store the new objects are gone once this
    // method returns, and just the id is left.
    EXPECT_TRUE(Readable(repository, *git_commit_tree_id(commit.ptr())));
    return GitOidToString(*git_commit_tree_id(commit.ptr()));
  }

  // The tree of a full hash, written to the repository itself.
  std::string FullHashTree(const std::string& workdir, const git_oid& parent) {
    GitRepository repository;
    repository.open(At("repo.git/"));
    repository.set_workdir(workdir);
    GitCommit commit;
    commit.create_from_workdir(
        repository, parent, FSignature, "work", [](std::string_view, std::string_view, std::string_view, int64_t) { return 0; },
        false);
    return GitOidToString(*git_commit_tree_id(commit.ptr()));
  }

  // Whether the tree, its subtrees and its blobs are all in the repository's store.
  static bool Readable(const GitRepository& repository, const git_oid& treeId) {
    git_tree* found = nullptr;
    if (git_tree_lookup(&found, repository.ptr(), &treeId) != 0) {
      // A tree that is not there is an answer here and no failure, so libgit2's error is cleared.
      git_error_clear();
      return false;
    }
    const std::unique_ptr<git_tree, void (*)(git_tree*)> tree(found, git_tree_free);
    git_odb* odb = nullptr;
    EXPECT_EQ(git_repository_odb(&odb, repository.ptr()), 0);
    const std::unique_ptr<git_odb, void (*)(git_odb*)> store(odb, git_odb_free);
    // The lambda captures nothing, as a callback for a C library must; the store comes in through
    // the payload. The first object not found returns -1, which ends the walk with a value other
    // than 0. In this order a subtree is checked before libgit2 opens it.
    const auto visit = [](const char*, const git_tree_entry* entry, void* payload) {
      return git_odb_exists(static_cast<git_odb*>(payload), git_tree_entry_id(entry)) ? 0 : -1;
    };
    const int walked = git_tree_walk(tree.get(), GIT_TREEWALK_PRE, visit, odb);
    git_error_clear();
    return walked == 0;
  }
};

// A tree kept from an earlier commit answers only while the folder, its parent commit and every file's
// blob are the same; each step's tree is the full hash's.
TEST_F(KeptTreeCommits, AKeptTreeAnswersOnlyForTheSameFolderParentAndFiles) {
  // The same files on a parent that holds a.txt as a link to its bytes: restored as a link.
  const git_oid linkParent = CommitOfFiles({{"a.txt", "alpha"}}, GIT_FILEMODE_LINK, "link");
  const std::string other = At("other/");
  // The rows build on each other. In the second, a commit first records sub/b.txt with a time
  // ahead of the cache's write; then "bet4" replaces "beta" with size and modification time as
  // before, and the new bytes must still show. Once the last file in new is deleted, its folders
  // stay empty on disk and must not appear in the tree.
  const struct {
    const char* name;
    std::function<void()> change;
    std::string workdir;
    // Points at the fixture's parent or at linkParent, both of which outlive the loop.
    const git_oid* parent;
  } rows[] = {
      {"nothing changed", [] {}, FWorkdir, &FParent},
      {"a racy file changed keeping its size and modification time",
       [&] {
         SetModified("sub/b.txt", ::time(nullptr) + 3600);
         CachedTree(FWorkdir, FParent);
         const TFileStat before = StatOf("sub/b.txt");
         WriteFile(FWorkdir + "sub/b.txt", "bet4");
         SetModified("sub/b.txt", static_cast<time_t>(before.ModifiedSeconds));
       },
       FWorkdir, &FParent},
      {"a file changed", [&] { WriteFile(FWorkdir + "a.txt", "alphA"); }, FWorkdir, &FParent},
      {"the file changed back", [&] { WriteFile(FWorkdir + "a.txt", "alpha"); }, FWorkdir, &FParent},
      {"a file in a new folder",
       [&] {
         fs::create_directories(FWorkdir + "new/deep");
         WriteFile(FWorkdir + "new/deep/c.txt", "gamma");
       },
       FWorkdir, &FParent},
      {"a file made executable",
       [&] { fs::permissions(FWorkdir + "big.bin", fs::perms::owner_exec, fs::perm_options::add); }, FWorkdir,
       &FParent},
      {"a file moved with its bytes",
       [&] { fs::rename(FWorkdir + "new/deep/c.txt", FWorkdir + "new/c.txt"); }, FWorkdir, &FParent},
      {"a file deleted, its folder left empty", [&] { fs::remove(FWorkdir + "new/c.txt"); }, FWorkdir, &FParent},
      {"the same files on another parent", [] {}, FWorkdir, &linkParent},
      {"the first parent again", [] {}, FWorkdir, &FParent},
      {"another working folder with other files",
       [&] {
         fs::create_directories(other + "sub");
         WriteFile(other + "a.txt", "alpha");
         WriteFile(other + "sub/b.txt", "other");
       },
       other, &FParent},
  };
  CachedTree(FWorkdir, FParent);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    row.change();
    // The cached commit runs before the full hash, which writes its objects to the repository on
    // disk; in the other order the cached one could find them there already.
    const std::string first = CachedTree(row.workdir, *row.parent);
    EXPECT_EQ(first, FullHashTree(row.workdir, *row.parent));
    // With nothing changed in between, the kept tree may answer; it must give the same id.
    EXPECT_EQ(CachedTree(row.workdir, *row.parent), first) << "the next commit, unchanged";
  }
}

// A kept tree whose objects lived in a store in memory, gone with its repository, is written where the
// next commit's store writes, as a tree built there would be.
TEST_F(KeptTreeCommits, AKeptTreeIsWrittenToTheStoreOfTheCommitThatTakesIt) {
  // A file in a folder of its own gives the commit a blob and a subtree that the repository does
  // not hold yet, so both have to be written anew.
  fs::create_directories(FWorkdir + "new");
  WriteFile(FWorkdir + "new/c.txt", "gamma");
  SetModified("new/c.txt", ::time(nullptr) - 3600);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::string inMemory = CachedTree(FWorkdir, FParent);
  GitRepository plain;
  plain.open(At("repo.git/"));
  ASSERT_FALSE(Readable(plain, ParseGitOid(inMemory))) << "the repository itself holds no tree of a store in memory";
  // Same folder, files and parent as before, but now without a memory store: the id must stay the
  // same while the objects get written to disk.
  const std::string written = CachedTree(FWorkdir, FParent, false);
  EXPECT_EQ(written, inMemory);
  // Opened anew, this repository can draw on nothing but what is on disk.
  GitRepository reopened;
  reopened.open(At("repo.git/"));
  EXPECT_TRUE(Readable(reopened, ParseGitOid(written)));
  EXPECT_EQ(CachedTree(FWorkdir, FParent), written);
}

TEST_F(StatCacheCommits, ADamagedCacheIsAnEmptyOne) {
  SetModified("a.txt", ::time(nullptr) - 3600);
  TreeOf(true);
  // Each row damages a copy of these bytes, so the changes of one row do not carry over into the
  // next.
  const std::string good = ReadFile(CacheFile());
  const struct {
    const char* name;
    std::function<std::string(std::string)> damage;
  } rows[] = {
      {"cut short", [](std::string data) { return data.substr(0, data.size() - 7); }},
      {"one byte of an entry changed", [](std::string data) { data[40] ^= 1; return data; }},
      {"another magic", [](std::string data) { data[0] = 'X'; return data; }},
      {"empty", [](std::string) { return std::string(); }},
  };
  ASSERT_EQ(TWorkdirStatCache(CacheFile()).Size(), 3u);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    WriteFile(CacheFile(), row.damage(good));
    // A version that cannot be read counts as one without entries and raises no error; the commit
    // then hashes the files and writes a version of 3 entries.
    EXPECT_EQ(TWorkdirStatCache(CacheFile()).Size(), 0u);
    EXPECT_EQ(TreeOf(true), TreeOf(false));
    EXPECT_EQ(TWorkdirStatCache(CacheFile()).Size(), 3u) << "written anew";
  }
}

// A new version holds the unchanged entries beside the changed ones and leaves out the files gone.
TEST_F(StatCacheCommits, ANewVersionKeepsWhatDidNotChangeAndDropsWhatIsGone) {
  for (const std::string path : {"a.txt", "big.bin", "sub/b.txt"}) SetModified(path, ::time(nullptr) - 3600);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  TreeOf(true);
  // Tells the number of entries and, for the files still there, the blob the cache would answer
  // with. Empty text stands for a file whose entry is absent or not usable. The number shows an
  // entry left behind for a deleted file, which the map passes over.
  const auto blobs = [&] {
    std::map<std::string, std::string> found;
    const TWorkdirStatCache cache(CacheFile());
    for (const std::string path : {"a.txt", "big.bin", "sub/b.txt"}) {
      struct stat info {};
      if (::lstat((FWorkdir + path).c_str(), &info) != 0) continue;
      const TStatCacheEntry* entry = cache.Find(path, FileStatOf(info));
      found[path] = entry != nullptr ? GitOidToString(entry->Blob) : "";
    }
    return std::make_pair(cache.Size(), found);
  };
  WriteFile(FWorkdir + "a.txt", "alpha again");
  // Half an hour back, so that the new entry too is older than the next write and can be found.
  SetModified("a.txt", ::time(nullptr) - 1800);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  TreeOf(true);
  const std::string big = BlobId(std::string(4096, 'x'));
  EXPECT_EQ(blobs(), std::make_pair(size_t{3}, std::map<std::string, std::string>{
                                                   {"a.txt", BlobId("alpha again")}, {"big.bin", big}, {"sub/b.txt", BlobId("beta")}}));
  fs::remove(FWorkdir + "big.bin");
  TreeOf(true);
  EXPECT_EQ(blobs(), std::make_pair(size_t{2}, std::map<std::string, std::string>{
                                                   {"a.txt", BlobId("alpha again")}, {"sub/b.txt", BlobId("beta")}}));
}

// Of two entries kept for one path, the later is written, whichever of them the version read holds.
TEST_F(StatCacheCommits, ThePathsLastKeptEntryIsWritten) {
  for (const std::string path : {"a.txt", "big.bin", "sub/b.txt"}) SetModified(path, ::time(nullptr) - 3600);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  git_oid other;
  ASSERT_EQ(git_blob_create_from_buffer(&other, FRepository.ptr(), "other", 5), 0);
  const std::string alpha = BlobId("alpha");
  const struct {
    const char* name;
    bool otherFirst;
    std::string written;
  } rows[] = {
      {"kept as read, then with another blob", false, GitOidToString(other)},
      {"kept with another blob, then as read", true, alpha},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Every file hashed into a version of its own.
    fs::remove(CacheFile());
    TreeOf(true);
    {
      TWorkdirStatCache cache(CacheFile());
      ASSERT_EQ(cache.Size(), 3u);
      cache.BeginWrite();
      // Found after BeginWrite and still in the version read: starting a write does not empty what
      // Find answers from.
      const TStatCacheEntry* a = cache.Find("a.txt", StatOf("a.txt"));
      ASSERT_NE(a, nullptr);
      ASSERT_EQ(GitOidToString(a->Blob), alpha);
      const TStatCacheEntry changed{a->Stat, other, a->GitMode};
      // Kept before the loop, the other blob is overtaken by the entry as read, and the blob of
      // "alpha" is written; kept after it, the other blob is the last and wins. In both cases the
      // path counts once, so the size stays 3.
      if (row.otherFirst) cache.Keep("a.txt", changed);
      for (const std::string path : {"a.txt", "big.bin", "sub/b.txt"}) {
        const TStatCacheEntry* entry = cache.Find(path, StatOf(path));
        ASSERT_NE(entry, nullptr) << path;
        cache.Keep(path, *entry);
      }
      if (!row.otherFirst) cache.Keep("a.txt", changed);
      ASSERT_TRUE(cache.Commit());
    }
    // A new object, so the entry comes from the committed version and not from the object that
    // kept it.
    const TWorkdirStatCache cache(CacheFile());
    EXPECT_EQ(cache.Size(), 3u);
    const TStatCacheEntry* a = cache.Find("a.txt", StatOf("a.txt"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GitOidToString(a->Blob), row.written);
  }
}

// The process keeps the version of a cache it last read or wrote; a file that no longer holds that
// version's bytes, as after another process wrote its own, is read as it is, and a commit through it
// answers as that version says.
TEST_F(StatCacheCommits, AVersionWrittenElsewhereIsReadAsItIs) {
  for (const std::string path : {"a.txt", "big.bin", "sub/b.txt"}) SetModified(path, ::time(nullptr) - 3600);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  TreeOf(true);
  // Reading it here makes the process hold this version of 3 entries, which the later read must
  // not return.
  ASSERT_EQ(TWorkdirStatCache(CacheFile()).Size(), 3u);
  git_oid other;
  ASSERT_EQ(git_blob_create_from_buffer(&other, FRepository.ptr(), "other", 5), 0);
  const std::string elsewhere = FWorkdir + ".git/lu/elsewhere";
  {
    // Written under another path and then copied over the cache file, so that the file changes
    // without a write through its own path.
    TWorkdirStatCache writer(elsewhere);
    writer.BeginWrite();
    writer.Keep("a.txt", TStatCacheEntry{StatOf("a.txt"), other, GIT_FILEMODE_BLOB});
    ASSERT_TRUE(writer.Commit());
  }
  fs::copy_file(elsewhere, CacheFile(), fs::copy_options::overwrite_existing);
  const TWorkdirStatCache cache(CacheFile());
  EXPECT_EQ(cache.Size(), 1u);
  const TStatCacheEntry* entry = cache.Find("a.txt", StatOf("a.txt"));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(GitOidToString(entry->Blob), BlobId("other"));
  const std::string tree = TreeOf(true);
  GitTree read;
  read.lookup(FRepository, ParseGitOid(tree));
  // The entry belongs to the tree and must not be freed or used after it.
  const git_tree_entry* a = git_tree_entry_byname(read.ptr(), "a.txt");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GitOidToString(*git_tree_entry_id(a)), BlobId("other")) << "the stale claim of the file read is taken";
  fs::remove(elsewhere);
}

TEST_F(WorkdirCommits, AnEmptyFilterFailsAsItsCallDoes) {
  GitCommit commit;
  // Calling an empty std::function throws std::bad_function_call; its text must reach the caller
  // like that of an error the filter throws itself.
  const std::string text = lu_test::ErrorText<lu::exception>(
      [&] { commit.create_from_workdir(FRepository, FParent, FSignature, "work", GitCommit::TWorkdirFilter()); });
  EXPECT_EQ(text, std::bad_function_call().what());
  EXPECT_EQ(commit.ptr(), nullptr);
}

TEST_F(WorkdirCommits, IgnoredFilesAreNotOffered) {
  // The rule matches big.bin but not the ignore file itself, which is therefore offered like
  // another file.
  WriteFile(FWorkdir + ".gitignore", "*.bin\n");
  std::vector<std::string> offered;
  GitCommit commit;
  commit.create_from_workdir(FRepository, FParent, FSignature, "work",
                             [&](std::string_view path, std::string_view, std::string_view, int64_t) {
                               offered.emplace_back(path);
                               return 0;
                             });
  EXPECT_THAT(offered, ElementsAre(".gitignore", "a.txt", "sub/b.txt"));
}

TEST_F(WorkdirCommits, AParentTheRepositoryLacksIsAGitError) {
  GitCommit commit;
  // A well-formed id that names no object in the repository. The error text below starts with -3,
  // libgit2's code for something not found.
  const git_oid missing = ParseGitOid("0123456789012345678901234567890123456789");
  std::vector<std::string> offered;
  EXPECT_THAT(lu_test::ErrorText<GitError>([&] {
                commit.create_from_workdir(FRepository, missing, FSignature, "work",
                                           [&](std::string_view path, std::string_view, std::string_view, int64_t) {
                                             offered.emplace_back(path);
                                             return 0;
                                           });
              }),
              testing::StartsWith("Error: Git: -3/"));
  EXPECT_EQ(commit.ptr(), nullptr);
  // The parent is looked up once the files are in: each was offered first.
  EXPECT_THAT(offered, ElementsAre("a.txt", "big.bin", "sub/b.txt"));
}

// A filter that fails ends the commit before the parent is looked up: its failure is the one reported.
TEST_F(WorkdirCommits, AFailedFilterIsReportedBeforeAMissingParent) {
  GitCommit commit;
  const git_oid missing = ParseGitOid("0123456789012345678901234567890123456789");
  EXPECT_EQ(lu_test::ErrorText<std::exception>([&] {
              commit.create_from_workdir(FRepository, missing, FSignature, "work",
                                         [](std::string_view, std::string_view, std::string_view, int64_t) -> int32_t {
                                           throw std::runtime_error("the filter broke");
                                         });
            }),
            "the filter broke");
  EXPECT_EQ(commit.ptr(), nullptr);
}

TEST_F(WorkdirCommits, PlainCommitsMoveOnlyTheNamedReference) {
  GitCommit parent;
  parent.lookup(FRepository, FParent);
  const GitTree tree = parent.tree();

  GitCommit unnamed;
  // The commit exists as an object, but without a reference name the branch stays at the parent.
  unnamed.create(FRepository, "", FSignature, "no reference", tree, {&parent});
  EXPECT_EQ(BranchTarget(), GitOidToString(FParent));

  GitSignature author;
  author.now("Author", "author@example.org");
  GitCommit named;
  // The parent has to come first, as the branch points at it; unnamed is the second parent. Author
  // and committer are given apart, so a mix-up shows.
  named.create(FRepository, "refs/heads/alice/ws1", author, FSignature, "moves the branch", tree, {&parent, &unnamed});
  git_oid namedId;
  std::memcpy(namedId.id, named.oid_bytes().data(), GIT_OID_RAWSZ);
  EXPECT_EQ(BranchTarget(), GitOidToString(namedId));
  EXPECT_EQ(GitOidToString(*git_commit_id(named.ptr())), GitOidToString(namedId));
  EXPECT_STREQ(git_commit_author(named.ptr())->name, "Author");
  EXPECT_STREQ(git_commit_committer(named.ptr())->name, "Tester");
  ASSERT_EQ(git_commit_parentcount(named.ptr()), 2u);
  EXPECT_EQ(git_oid_cmp(git_commit_parent_id(named.ptr(), 0), &FParent), 0);
  EXPECT_EQ(git_oid_cmp(git_commit_parent_id(named.ptr(), 1), git_commit_id(unnamed.ptr())), 0);

  // libgit2 moves a reference only from the first parent: a stale one is refused.
  GitCommit refused;
  EXPECT_THAT(lu_test::ErrorText<GitError>([&] {
                // The branch now stands at named, so parent is no longer its tip.
                refused.create(FRepository, "refs/heads/alice/ws1", FSignature, "stale", tree, {&parent});
              }),
              testing::StartsWith("Error: Git: "));
  EXPECT_EQ(refused.ptr(), nullptr);
  EXPECT_EQ(BranchTarget(), GitOidToString(namedId));
}

// An exception of the per-file callback must not unwind through libgit2: the scan stops and the
// exception comes back to the caller of add_all.
TEST_F(WorkdirCommits, AddAllStopsAtAThrownExceptionAndRethrowsIt) {
  GitIndex index = GitIndex::create();
  // The index is in memory and has no repository; add_all needs one to read the work directory, so
  // the two are joined first.
  ASSERT_EQ(git_repository_set_index(FRepository.ptr(), index.ptr()), 0);
  std::vector<std::string> offered;
  EXPECT_EQ(lu_test::ErrorText<std::runtime_error>([&] {
              index.add_all({"*"}, [&](std::string_view path, std::string_view) -> int {
                offered.emplace_back(path);
                throw std::runtime_error("stop here");
              });
            }),
            "stop here");
  EXPECT_THAT(offered, ElementsAre("a.txt"));
  // The callback throws before a.txt is taken, so even the file it was asked about is not in the
  // index.
  EXPECT_EQ(index.entries().size(), 0u);
}

}  // namespace
}  // namespace DudizezAzevoz
