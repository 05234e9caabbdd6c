#include "service/UGit.h"

#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/service/GitTestRepository.h"
#include "log/ULogging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <git2.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

class GenerationNumbers : public lu_test::TempFolderTest {
 protected:
  void SetUp() override {
    lu_test::TempFolderTest::SetUp();
    FGit = std::make_unique<lu_test::GitTestRepository>(At("repo"));
    FRepository.open(At("repo"));
  }
  std::vector<uint64_t> NumbersOf(const std::vector<std::string>& commits, uint32_t flags = 0) {
    std::vector<uint64_t> numbers;
    for (const std::string& commit : commits)
      numbers.push_back(GenerationNumber(FRepository, ParseGitOid(commit), flags));
    return numbers;
  }
  // The whole map of one walk, by the ids' text.
  std::map<std::string, uint64_t> AllNumbers(const std::string& commit, uint32_t flags = 0) {
    std::map<std::string, uint64_t> numbers;
    for (const auto& [oid, number] : ComputeGenerationNumbers(FRepository, ParseGitOid(commit), flags))
      numbers.emplace(GitOidToString(oid), number);
    return numbers;
  }

  std::unique_ptr<lu_test::GitTestRepository> FGit;
  GitRepository FRepository;
};

TEST_F(GenerationNumbers, CountAlongTheHistoryAndSkipMarkedCommits) {
  EXPECT_EQ(NumbersOf(FGit->Chain({"1", "2", "3", "4", "5"})), (std::vector<uint64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(NumbersOf(FGit->Chain({"a", "b", "c\n\n&lu-skiprev=1&", "d", "e"})),
            (std::vector<uint64_t>{1, 2, 2, 3, 4}));
  EXPECT_EQ(NumbersOf(FGit->Chain({"skipped root &lu-skiprev=1&"})), (std::vector<uint64_t>{0}));
}

TEST_F(GenerationNumbers, MergeIsOneMoreThanItsLongerParent) {
  const auto base = FGit->Chain({"base"});
  const auto left = FGit->Chain({"l2", "l3", "l4", "l5", "l6", "l7"}, base.back());
  const auto right = FGit->Chain({"r2", "r3", "r4"}, base.back());
  const std::string merge = FGit->Commit("merge", {right.back(), left.back()});
  EXPECT_EQ(NumbersOf({merge}), (std::vector<uint64_t>{8}));

  // The map holds every commit visited, by id.
  const std::map<std::string, uint64_t> all = AllNumbers(merge);
  EXPECT_EQ(all.size(), 11u);
  EXPECT_EQ(all.at(left.back()), 7u);
  EXPECT_EQ(all.at(right.back()), 4u);
}

TEST_F(GenerationNumbers, SubversionRevisionsOnlyWithTheFlag) {
  const auto commits =
      FGit->Chain({"old", "imported\n\ngit-svn-id: svn://svn.example.org/repo/trunk@1234 5f3c-uuid", "after"});
  EXPECT_EQ(NumbersOf(commits, GitUseSvnRevisions), (std::vector<uint64_t>{1, 1234, 1235}));
  EXPECT_EQ(NumbersOf(commits, 0), (std::vector<uint64_t>{1, 2, 3}));
  // Without digits after "@" the line is no revision.
  const auto noRevision = FGit->Chain({"x", "git-svn-id: svn://host/repo@head"});
  EXPECT_EQ(NumbersOf(noRevision, GitUseSvnRevisions), (std::vector<uint64_t>{1, 2}));
}

TEST_F(GenerationNumbers, ReplacementsGiveTheirParentsAndKeepTheReplacedIds) {
  const auto history = FGit->Chain({"h1", "h2", "h3", "h4"});
  const auto graft = FGit->Chain({"g1", "g2", "g3", "g4", "g5", "g6"});
  // h3 as if it had g6 for its parent.
  const std::string replacement = FGit->Commit("h3 grafted", {graft.back()});
  FGit->Replace(history[2], replacement);
  const std::map<std::string, uint64_t> all = AllNumbers(history[3]);
  EXPECT_EQ(all.at(history[3]), 8u);
  EXPECT_EQ(all.at(history[2]), 7u);
  EXPECT_FALSE(all.count(replacement));
  EXPECT_FALSE(all.count(history[1]));
}

TEST_F(GenerationNumbers, CyclesThroughReplacementsAreRefused) {
  const auto history = FGit->Chain({"c1", "c2", "c3"});
  const std::string a = FGit->Commit("a");
  const std::string b = FGit->Commit("b");
  FGit->Replace(a, b);
  FGit->Replace(b, a);
  EXPECT_EQ(lu_test::ErrorText<GitError>([&] { GenerationNumber(FRepository, ParseGitOid(a), 0); }),
            "Error: Git: Replacement references form a cycle at " + a + ".");
  // c1 made a child of c3: the history becomes its own ancestor.
  const std::string looped = FGit->Commit("c1 looped", {history[2]});
  FGit->Replace(history[0], looped);
  EXPECT_THAT(lu_test::ErrorText<GitError>([&] { GenerationNumber(FRepository, ParseGitOid(history[2]), 0); }),
              StartsWith("Error: Git: The commit history is cyclic at "));
}

TEST_F(GenerationNumbers, BadCommitIdsAndMissingRepositoriesAreGitErrors) {
  // Ids that are not 40 hexadecimal digits never reach the walk.
  for (const std::string& bad : {std::string("abc"), std::string(40, 'x'), std::string(41, 'a'), std::string()})
    EXPECT_THAT(lu_test::ErrorText<GitError>([&] { ParseGitOid(bad); }), StartsWith("Error: Git: -1/")) << bad;
  EXPECT_THAT(lu_test::ErrorText<GitError>([&] {
                GenerationNumber(FRepository, ParseGitOid("0123456789012345678901234567890123456789"), 0);
              }),
              StartsWith("Error: Git: -3/"));
  GitRepository missing;
  EXPECT_THAT(lu_test::ErrorText<GitError>([&] { missing.open(At("no-repo")); }), StartsWith("Error: Git: -3/"));
  EXPECT_EQ(missing.ptr(), nullptr);
}

TEST_F(GenerationNumbers, UppercaseIdsFindTheirCommit) {
  const auto commits = FGit->Chain({"u1", "u2"});
  std::string upper = commits[1];
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(GenerationNumber(FRepository, ParseGitOid(upper), 0), 2u);
}

// A missing parent fails the whole walk: no partial map comes back.
TEST_F(GenerationNumbers, AMissingAncestorFailsTheWalk) {
  const auto history = FGit->Chain({"m1", "m2", "m3"});
  const std::string objects = At("repo/.git/objects/");
  std::filesystem::remove(objects + history[0].substr(0, 2) + "/" + history[0].substr(2));
  EXPECT_THAT(lu_test::ErrorText<GitError>([&] { AllNumbers(history[2]); }), StartsWith("Error: Git: -3/"));
}

// The map is ordered by oid as libgit2 compares them, so its text keys come out sorted as well.
TEST_F(GenerationNumbers, TheMapIsOrderedByOid) {
  const auto commits = FGit->Chain({"o1", "o2", "o3", "o4", "o5", "o6"});
  const TGitGenerationNumbers numbers = ComputeGenerationNumbers(FRepository, ParseGitOid(commits.back()), 0);
  std::vector<std::string> keys;
  for (const auto& entry : numbers) keys.push_back(GitOidToString(entry.first));
  EXPECT_EQ(keys.size(), 6u);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

// --- Results ---

// A libgit2 call that fails with "not found" and leaves an error record.
int FailingLookup(const std::string& folder) {
  EnsureLibGit2();
  git_repository* repository = nullptr;
  const int code = git_repository_open(&repository, folder.c_str());
  git_repository_free(repository);
  return code;
}

class GitResults : public lu_test::TempFolderTest {};

TEST_F(GitResults, ANegativeCodeThrowsItsMessageWhenDropped) {
  const int code = FailingLookup(At("none"));
  ASSERT_EQ(code, -3);
  const std::string text = lu_test::ErrorText<GitError>([&] { GitResult result(code); });
  EXPECT_THAT(text, StartsWith("Error: Git: -3/"));
  EXPECT_THAT(text, HasSubstr(At("none")));
  // The message is taken when the result is made, not when it goes.
  EXPECT_EQ(lu_test::ErrorText<GitError>([&] {
              GitResult result(code);
              git_error_clear();
              EXPECT_EQ(result.message(), text);
            }),
            text);
}

TEST_F(GitResults, CodesOfZeroOrMoreAreSilent) {
  for (const int code : {0, 1, 42}) {
    std::string message = "unset";
    EXPECT_NO_THROW({
      GitResult result(code);
      message = result.message();
    });
    EXPECT_EQ(message, "");
  }
}

TEST_F(GitResults, WithoutAnErrorRecordTheClassIsMinusOneAndTheTextAQuestionMark) {
  EnsureLibGit2();
  git_error_clear();
  EXPECT_EQ(lu_test::ErrorText<GitError>([] { GitResult result(-1); }), "Error: Git: -1/-1: ?");
}

TEST_F(GitResults, IgnoreAcceptsOnlyTheGivenCode) {
  const int code = FailingLookup(At("none"));
  EXPECT_EQ(lu_test::ErrorText<GitError>([&] {
              GitResult result(code);
              EXPECT_TRUE(result.ignore(-3));
              EXPECT_EQ(result.code(), 0);
            }),
            "(no exception)");
  EXPECT_THAT(lu_test::ErrorText<GitError>([&] {
                GitResult result(code);
                EXPECT_FALSE(result.ignore(-1));
                EXPECT_EQ(result.code(), -3);
              }),
              StartsWith("Error: Git: -3/"));
}

TEST_F(GitResults, DroppedWhileALaterExceptionUnwindsOnlyLogs) {
  const int code = FailingLookup(At("none"));
  TakeCollectedLogMessages();
  std::string caught;
  lu_test::CapturedStderr([&] {
    try {
      GitResult result(code);
      throw std::logic_error("first failure");
    } catch (const std::logic_error& e) {
      caught = e.what();
    }
  });
  EXPECT_EQ(caught, "first failure");
  const std::vector<std::string> logged = TakeCollectedLogMessages();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_THAT(logged[0], StartsWith("Error: Git: -3/"));
}

TEST_F(GitResults, MadeWhileUnwindingAndDroppedInTheSameCleanUpStillThrows) {
  // A clean-up that makes and drops a result sees no newer exception than the one it runs for.
  const int code = FailingLookup(At("none"));
  std::string fromCleanUp;
  struct TCleanUp {
    int Code;
    std::string& Text;
    ~TCleanUp() { Text = lu_test::ErrorText<GitError>([this] { GitResult result(Code); }); }
  };
  try {
    const TCleanUp cleanUp{code, fromCleanUp};
    throw std::logic_error("unrelated");
  } catch (const std::logic_error&) {
  }
  EXPECT_THAT(fromCleanUp, StartsWith("Error: Git: -3/"));
}

TEST_F(GitResults, AMovedResultThrowsOnceFromItsNewPlace) {
  const int code = FailingLookup(At("none"));
  int throws = 0;
  try {
    GitResult first(code);
    try {
      GitResult second(std::move(first));
    } catch (const GitError&) {
      ++throws;
    }
  } catch (const GitError&) {
    ++throws;
  }
  EXPECT_EQ(throws, 1);
}

// --- Object ids and the version ---

TEST(GitOids, TextFormIsFortyLowerCaseDigitsAndParsesBack) {
  const std::string upper = "0123456789ABCDEF0123456789ABCDEF01234567";
  const git_oid oid = ParseGitOid(upper);
  EXPECT_EQ(GitOidToString(oid), "0123456789abcdef0123456789abcdef01234567");
  git_oid zero{};
  EXPECT_EQ(GitOidToString(zero), std::string(40, '0'));
}

TEST(GitOids, TextsThatAreNotFortyHexDigitsAreGitErrors) {
  const struct {
    const char* name;
    std::string text;
  } rows[] = {
      {"empty", ""},
      {"short", std::string(39, 'a')},
      {"long", std::string(41, 'a')},
      {"not hex", std::string(39, 'a') + "g"},
      {"blank inside", std::string(20, 'a') + " " + std::string(19, 'a')},
  };
  for (const auto& row : rows)
    EXPECT_THAT(lu_test::ErrorText<GitError>([&] { ParseGitOid(row.text); }), StartsWith("Error: Git: -1/"))
        << row.name;
}

TEST(GitVersion, IsTheLinkedLibraryInDecimal) {
  int major = 0, minor = 0, revision = 0;
  git_libgit2_version(&major, &minor, &revision);
  EXPECT_EQ(LibGit2Version(),
            std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(revision));
}

// --- Holders ---

class GitHolders : public lu_test::TempFolderTest {
 protected:
  void SetUp() override {
    lu_test::TempFolderTest::SetUp();
    FRepository.init(At("repo.git"));
  }
  git_oid Blob(const std::string& content) {
    git_oid oid;
    EXPECT_EQ(git_blob_create_from_buffer(&oid, FRepository.ptr(), content.data(), content.size()), 0);
    return oid;
  }
  git_oid TreeOf(const std::map<std::string, std::string>& files) {
    GitTreeBuilder builder(FRepository);
    for (const auto& [name, content] : files) {
      const git_oid blob = Blob(content);
      EXPECT_EQ(git_treebuilder_insert(nullptr, builder.ptr(), name.c_str(), &blob, GIT_FILEMODE_BLOB), 0);
    }
    git_oid tree;
    builder.write(tree);
    return tree;
  }
  git_oid CommitOf(const git_oid& treeId, const std::vector<git_oid>& parents, const std::string& message) {
    GitTree tree;
    tree.lookup(FRepository, treeId);
    std::vector<GitCommit> parentCommits(parents.size());
    std::vector<const git_commit*> pointers;
    for (size_t i = 0; i < parents.size(); ++i) {
      parentCommits[i].lookup(FRepository, parents[i]);
      pointers.push_back(parentCommits[i].ptr());
    }
    GitSignature signature;
    signature.now("Test", "test@example.org");
    git_oid id;
    EXPECT_EQ(git_commit_create(&id, FRepository.ptr(), nullptr, signature.ptr(), signature.ptr(), nullptr,
                                message.c_str(), tree.ptr(), pointers.size(), pointers.data()),
              0);
    return id;
  }

  GitRepository FRepository;
};

TEST_F(GitHolders, RepositoriesReadNoConfigurationFile) {
  // The repository's own file names a user; an opened repository must not see it.
  GitRepository written;
  git_libgit2_init();
  git_repository* plain = nullptr;
  ASSERT_EQ(git_repository_init(&plain, At("plain").c_str(), 0), 0);
  git_config* config = nullptr;
  ASSERT_EQ(git_repository_config(&config, plain), 0);
  ASSERT_EQ(git_config_set_string(config, "user.name", "Configured Name"), 0);
  ASSERT_EQ(git_config_set_string(config, "user.email", "configured@example.org"), 0);
  git_config_free(config);
  git_repository_free(plain);
  git_libgit2_shutdown();

  GitRepository repository;
  repository.open(At("plain"));
  git_signature* signature = nullptr;
  EXPECT_EQ(git_signature_default(&signature, repository.ptr()), GIT_ENOTFOUND);
  git_signature_free(signature);
  ASSERT_EQ(git_repository_config_snapshot(&config, repository.ptr()), 0);
  git_buf value = GIT_BUF_INIT;
  EXPECT_EQ(git_config_get_string_buf(&value, config, "user.name"), GIT_ENOTFOUND);
  git_buf_dispose(&value);
  git_config_free(config);
}

TEST_F(GitHolders, InitMakesABareRepositoryAndTheWorkDirectoryEndsInOneSlash) {
  EXPECT_TRUE(git_repository_is_bare(FRepository.ptr()));
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { FRepository.workdir(); }), "Object is nullptr");
  std::filesystem::create_directories(At("work"));
  FRepository.set_workdir(At("work"));
  EXPECT_EQ(FRepository.workdir(), At("work") + "/");
  FRepository.set_workdir(At("work") + "/");
  EXPECT_EQ(FRepository.workdir(), At("work") + "/");
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([] { GitRepository().workdir(); }), "Object is nullptr");
}

TEST_F(GitHolders, FillingAFullHolderIsABrokenInvariantAndLibGit2IsNotCalled) {
  const git_oid tree = TreeOf({{"a", "1"}});
  GitTree held;
  held.lookup(FRepository, tree);
  const struct {
    const char* name;
    std::function<void()> fill;
  } rows[] = {
      {"repository open", [&] { FRepository.open(At("repo.git")); }},
      {"repository init", [&] { FRepository.init(At("other.git")); }},
      {"tree lookup", [&] { held.lookup(FRepository, tree); }},
  };
  for (const auto& row : rows)
    EXPECT_THAT(lu_test::AssertionLine(row.fill), HasSubstr("!ptr()")) << row.name;
  EXPECT_FALSE(std::filesystem::exists(At("other.git")));
  EXPECT_NE(held.ptr(), nullptr);
}

TEST_F(GitHolders, AFailedFillLeavesTheHolderEmptyAndMovesHandOver) {
  GitTree tree;
  git_oid missing{};
  EXPECT_THAT(lu_test::ErrorText<GitError>([&] { tree.lookup(FRepository, missing); }), StartsWith("Error: Git: -3/"));
  EXPECT_EQ(tree.ptr(), nullptr);

  GitReference reference;
  EXPECT_THAT(lu_test::ErrorText<GitError>([&] { reference.lookup(FRepository, "refs/heads/none"); }),
              StartsWith("Error: Git: -3/"));
  EXPECT_EQ(reference.ptr(), nullptr);

  GitTree first;
  first.lookup(FRepository, TreeOf({{"a", "1"}}));
  GitTree second;
  second.lookup(FRepository, TreeOf({{"b", "2"}}));
  git_tree* const kept = second.ptr();
  first = std::move(second);  // frees the first tree (the sanitizers see a leak otherwise)
  EXPECT_EQ(first.ptr(), kept);
  EXPECT_EQ(second.ptr(), nullptr);
  GitTree third(std::move(first));
  EXPECT_EQ(third.ptr(), kept);
}

TEST_F(GitHolders, ReferencesAreCreatedMovedOnlyFromTheExpectedCommitAndRemoved) {
  const git_oid base = CommitOf(TreeOf({{"a", "1"}}), {}, "base");
  const git_oid next = CommitOf(TreeOf({{"a", "2"}}), {base}, "next");
  {
    GitReference created;
    EXPECT_EQ(created.create(FRepository, "refs/heads/alice/ws", base, false, "create").code(), 0);
  }
  {
    GitReference again;
    GitResult exists = again.create(FRepository, "refs/heads/alice/ws", next, false, "again");
    EXPECT_EQ(exists.code(), GIT_EEXISTS);
    exists.ignore(GIT_EEXISTS);
  }
  GitReference stale;
  EXPECT_THAT(lu_test::ErrorText<GitError>(
                  [&] { stale.create_matching(FRepository, "refs/heads/alice/ws", base, next, "stale"); }),
              StartsWith("Error: Git: "));
  GitReference moved;
  moved.create_matching(FRepository, "refs/heads/alice/ws", next, base, "move");
  GitReference found;
  found.lookup(FRepository, "refs/heads/alice/ws");
  EXPECT_EQ(GitOidToString(*git_reference_target(found.ptr())), GitOidToString(next));
  found.remove();
  EXPECT_EQ(found.ptr(), nullptr);
  GitReference gone;
  GitResult missing = gone.lookup(FRepository, "refs/heads/alice/ws");
  EXPECT_TRUE(missing.ignore(GIT_ENOTFOUND));
}

TEST_F(GitHolders, CommitsGiveTheirTreeAndParentsInOrder) {
  const git_oid tree = TreeOf({{"f", "x"}});
  const git_oid left = CommitOf(tree, {}, "left");
  const git_oid right = CommitOf(tree, {}, "right");
  const git_oid merge = CommitOf(tree, {right, left}, "merge");
  GitCommit commit;
  commit.lookup(FRepository, merge);
  std::vector<std::string> parents;
  for (const git_oid& parent : commit.parent_ids()) parents.push_back(GitOidToString(parent));
  EXPECT_THAT(parents, ElementsAre(GitOidToString(right), GitOidToString(left)));
  EXPECT_EQ(GitOidToString(*git_tree_id(commit.tree().ptr())), GitOidToString(tree));
  git_oid kept;
  std::memcpy(kept.id, commit.oid_bytes().data(), 20);
  EXPECT_EQ(GitOidToString(kept), GitOidToString(merge));
  GitCommit missing;
  git_oid none{};
  GitResult result = missing.lookup(FRepository, none);
  EXPECT_TRUE(result.ignore(GIT_ENOTFOUND));
}

TEST_F(GitHolders, AnnotatedTagsCarryTheirMessageAndAreListedByPattern) {
  const git_oid tree = TreeOf({{"app.lumora", "A"}});
  GitSignature tagger;
  tagger.now("Release", "release@example.org");
  git_oid production, test, other;
  GitTag::create_annotation(production, FRepository, tree, "luenv/production", "first release", tagger);
  GitTag::create_annotation(test, FRepository, tree, "luenv/test", "", tagger);
  GitTag::create_annotation(other, FRepository, tree, "v1", "plain", tagger);
  EXPECT_EQ(GitTag::lookup(FRepository, production).message(), "first release");
  EXPECT_EQ(GitTag::lookup(FRepository, test).message(), "");
  EXPECT_EQ(GitOidToString(*git_tag_target_id(GitTag::lookup(FRepository, production).ptr())), GitOidToString(tree));
  // Only the tag objects exist: no reference names them yet.
  EXPECT_TRUE(GitTag::list_match(FRepository, "luenv/*").empty());
  for (const auto& [name, oid] : {std::pair{"refs/tags/luenv/production", production}, {"refs/tags/luenv/test", test},
                                  {"refs/tags/v1", other}}) {
    GitReference reference;
    reference.create(FRepository, name, oid, false, "tag");
  }
  EXPECT_THAT(GitTag::list_match(FRepository, "luenv/*"), ElementsAre("luenv/production", "luenv/test"));
  EXPECT_THAT(lu_test::ErrorText<GitError>([&] { GitTag::lookup(FRepository, tree); }), StartsWith("Error: Git: "));
}

TEST_F(GitHolders, IndexesReadTreesTakeFilesAndAddAllHonoursTheCallback) {
  GitTree tree;
  tree.lookup(FRepository, TreeOf({{"x", "1"}, {"y", "2"}}));
  GitIndex fromTree = GitIndex::create();
  fromTree.read_tree(tree);
  EXPECT_EQ(fromTree.entries().size(), 2u);
  EXPECT_FALSE(fromTree.has_conflicts());

  std::filesystem::create_directories(At("work/sub"));
  WriteFile(At("work/keep.txt"), "k");
  WriteFile(At("work/skip.txt"), "s");
  WriteFile(At("work/sub/deep.txt"), "d");
  FRepository.set_workdir(At("work"));
  // Files are added only to an index that belongs to a repository, which stores their blobs.
  GitIndex index;
  ASSERT_EQ(git_repository_index(index.slot(), FRepository.ptr()), 0);
  std::vector<std::string> seen;
  index.add_all({"*"}, [&](std::string_view path, std::string_view pathspec) {
    seen.emplace_back(path);
    EXPECT_EQ(pathspec, "*");
    return path == "skip.txt" ? 1 : 0;
  });
  index.add_file("b/added.txt", "2");
  std::vector<std::string> paths;
  for (const git_index_entry* entry : index.entries()) {
    paths.emplace_back(entry->path);
    EXPECT_EQ(entry->mode, 0100644u) << entry->path;
  }
  EXPECT_THAT(paths, ElementsAre("b/added.txt", "keep.txt", "sub/deep.txt"));
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_THROW(index.add_all({"*"}, GitIndex::TMatchedPath()), std::bad_function_call);
  EXPECT_THAT(lu_test::ErrorText<GitError>([&] {
                index.add_all({""}, [](std::string_view, std::string_view) { return -1; });
              }),
              StartsWith("Error: Git: "));
  // An in-memory index has no object store to write the file to.
  GitIndex memory = GitIndex::create();
  EXPECT_THAT(lu_test::ErrorText<GitError>([&] { memory.add_file("a.txt", "1"); }), StartsWith("Error: Git: -1/"));
}

TEST_F(GitHolders, PatchesPrintAsText) {
  GitPatch patch;
  ASSERT_EQ(git_patch_from_buffers(patch.slot(), "a\n", 2, "f.txt", "b\n", 2, "f.txt", nullptr), 0);
  const std::string text = GitPatch::to_string(patch);
  EXPECT_THAT(text, HasSubstr("-a\n+b\n"));
  EXPECT_THAT(lu_test::AssertionLine([] { GitPatch::to_string(GitPatch()); }), HasSubstr("Assertion failed: ptr()."));
}

TEST_F(GitHolders, RemotesKeepTheirOptions) {
  const GitRemote remote(FRepository, {{"url", "https://example.invalid/repo.git"}, {"user", "u"}});
  EXPECT_STREQ(git_remote_url(remote.ptr()), "https://example.invalid/repo.git");
  EXPECT_EQ(remote.options().at("user"), "u");
  EXPECT_THAT(lu_test::ErrorText<GitError>([&] { GitRemote(FRepository, {}); }), StartsWith("Error: Git: "));
}

TEST_F(GitHolders, ObjectsAndBlobsAreFoundByOid) {
  const git_oid blob = Blob("content");
  EXPECT_EQ(git_object_type(GitObject::revparse(FRepository, blob).ptr()), GIT_OBJECT_BLOB);
  GitBlob held;
  held.lookup(FRepository, blob);
  EXPECT_EQ(git_blob_rawsize(held.ptr()), 7);
  EXPECT_THAT(lu_test::AssertionLine([&] { held.lookup(FRepository, blob); }), HasSubstr("!ptr()"));
  git_oid none{};
  EXPECT_THAT(lu_test::ErrorText<GitError>([&] { GitObject::revparse(FRepository, none); }),
              StartsWith("Error: Git: -3/"));
}

}  // namespace
}  // namespace DudizezAzevoz
