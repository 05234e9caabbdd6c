#include "service/UGit.h"

#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/service/GitTestRepository.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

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
    for (const std::string& commit : commits) numbers.push_back(CommitGenerationNumber(FRepository, commit, flags));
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
  const std::map<std::string, uint64_t> all = ComputeGenerationNumbers(FRepository, merge, 0);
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
  const std::map<std::string, uint64_t> all = ComputeGenerationNumbers(FRepository, history[3], 0);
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
  EXPECT_EQ(lu_test::ErrorText<GitError>([&] { CommitGenerationNumber(FRepository, a, 0); }),
            "Error: Git: Replacement references form a cycle at " + a + ".");
  // c1 made a child of c3: the history becomes its own ancestor.
  const std::string looped = FGit->Commit("c1 looped", {history[2]});
  FGit->Replace(history[0], looped);
  EXPECT_THAT(lu_test::ErrorText<GitError>([&] { CommitGenerationNumber(FRepository, history[2], 0); }),
              StartsWith("Error: Git: The commit history is cyclic at "));
}

TEST_F(GenerationNumbers, BadCommitIdsAndMissingRepositoriesAreGitErrors) {
  EXPECT_EQ(lu_test::ErrorText<GitError>([&] { CommitGenerationNumber(FRepository, "abc", 0); }),
            "Error: Git: Invalid commit id 'abc'.");
  EXPECT_THAT(lu_test::ErrorText<GitError>(
                  [&] { CommitGenerationNumber(FRepository, "0123456789012345678901234567890123456789", 0); }),
              StartsWith("Error: Git: -3/"));
  EXPECT_THAT(lu_test::ErrorText<GitError>([&] { CommitGenerationNumber(FRepository, std::string(40, 'x'), 0); }),
              StartsWith("Error: Git: -1/"));
  GitRepository missing;
  EXPECT_THAT(lu_test::ErrorText<GitError>([&] { missing.open(At("no-repo")); }), StartsWith("Error: Git: -3/"));
  EXPECT_EQ(missing.ptr(), nullptr);
}

TEST_F(GenerationNumbers, UppercaseIdsFindTheirCommit) {
  const auto commits = FGit->Chain({"u1", "u2"});
  std::string upper = commits[1];
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(CommitGenerationNumber(FRepository, upper, 0), 2u);
}

}  // namespace
}  // namespace DudizezAzevoz
