/*
 * Checks how releases get their display names, which application codes an environment offers and
 * which file extensions count as text. Names are tested first from bare JSON messages and then
 * from a tag in a real local repository. The fixture keeps a live core inside a temporary
 * configuration root, and the tests write their releases there before asking.
 */
#include "superadmin/UApplicationReleases.h"

#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/core/ApplicationFiles.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/core/LocalReleases.h"
#include "log/ULogging.h"
#include "service/UGit.h"
#include "superadmin/UServerFileEdit.h"
#include "uid/UUID.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace DudizezAzevoz {
namespace {

using testing::HasSubstr;

TEST(ReleaseDisplayName, BranchDisplayOverBranch) {
  const struct {
    const char* Message;
    const char* Expected;
  } rows[] = {
      {R"({"branch": "main", "tag_name": "2024.1"})", "main/2024.1"},
      {R"({"branch": "main", "branch_display": "", "tag_name": "2024.1"})", "main/2024.1"},
      {R"({"branch": "feature_x", "branch_display": "feature/x", "tag_name": "1"})", "feature/x/1"},
      {R"({"branch_display": "Shown", "tag_name": "t"})", "Shown/t"},
      // Members of other kinds read as empty text.
      {R"({"branch": 7, "tag_name": null})", "/"},
      {"{}", "/"},
  };
  // An absent or empty branch_display falls back to branch, and the slash stays even when both
  // sides are empty.
  for (const auto& row : rows) EXPECT_EQ(ReleaseDisplayNameFromMessage(row.Message), row.Expected) << row.Message;
}

TEST(ReleaseDisplayName, AMessageThatIsNoObjectThrows) {
  // "[1]" parses but is an array, while "release" is not JSON at all, so the two fail with
  // different messages.
  EXPECT_THAT(lu_test::ErrorText([] { ReleaseDisplayNameFromMessage("[1]"); }), HasSubstr("Expected JSON object."));
  EXPECT_THAT(lu_test::ErrorText([] { ReleaseDisplayNameFromMessage("release"); }),
              HasSubstr("JSON parsing failed at position "));
}

class ApplicationReleases : public lu_test::ConfigRootTest {
 protected:
  void SetUp() override {
    ConfigRootTest::SetUp();
    // The core is created after the base set-up and released before the base tear-down. Log
    // messages are discarded after both steps, so neither start-up nor shutdown of the core leaves
    // any behind.
    Core = std::make_unique<TCore>(atWebLive, "{}");
    TakeCollectedLogMessages();
  }
  void TearDown() override {
    Core.reset();
    TakeCollectedLogMessages();
    ConfigRootTest::TearDown();
  }
  std::unique_ptr<TCore> Core;
};

TEST_F(ApplicationReleases, TheDisplayNameOfATagIsReadFromItsMessage) {
  const lu_test::TLocalRelease release = lu_test::WriteLocalRelease(
      Root(), {{"a.txt", "a"}}, "b", "t", true, lu_test::ReleaseMessage("main", "2024.1", "", "Main line"));
  GitRepository repository;
  repository.open(Root() + "repo.git/");
  EXPECT_EQ(ReleaseDisplayNameOfTag(repository, release.Id), "Main line/2024.1");
  // A tree's id names an existing object that is not a tag, so the lookup fails in Git itself.
  EXPECT_THAT(lu_test::ErrorText([&] { ReleaseDisplayNameOfTag(repository, release.TreeId); }),
              HasSubstr("Error: Git: "));
}

TEST_F(ApplicationReleases, TheCodesOfAnEnvironmentAreThoseOfItsRelease) {
  SetUUIDSeed(FixedUUIDSeed());
  // The text file beside the application adds no codes. The result is a set, so "hr" and "sales"
  // match whatever order the modules were given in.
  Release("prod", {{"p.lup", lu_test::ApplicationFileWithModules({"sales", "hr"}, At("made.lup"))},
                   {"notes.txt", "no application"}});
  EXPECT_EQ(EnvironmentApplicationCodes(*Core, "prod"), (std::set<std::string>{"hr", "sales"}));
  // No reference: no release, no codes.
  EXPECT_EQ(EnvironmentApplicationCodes(*Core, "test"), std::set<std::string>{});
}

TEST(IsTextFileExtension, ElevenExtensionsWithCase) {
  for (const char* extension : {".txt", ".json", ".html", ".css", ".csv", ".tsv", ".js", ".sql", ".bat", ".r", ".py"})
    EXPECT_TRUE(IsTextFileExtension(extension)) << extension;
  // The match is on the whole extension, with its dot and in lower case: "txt" lacks the dot and
  // ".txt2" merely begins like a known one.
  for (const char* extension : {".TXT", ".Json", ".R", ".PY", "txt", "", ".", ".xml", ".lup", ".txt2", ".png"})
    EXPECT_FALSE(IsTextFileExtension(extension)) << extension;
}

}  // namespace
}  // namespace DudizezAzevoz
