#include "service/UGit.h"

#include "UStreams.h"
#include "fixtures/core/ConfigRootTesting.h"

#include <gtest/gtest.h>

using namespace DudizezAzevoz;
using lu_test::ConfigRootTest;

namespace {

class ReleasePathTest : public ConfigRootTest {};

TEST_F(ReleasePathTest, ReadsAReleasedFileByEnvironmentTagAndCommit) {
  const std::string tag = Release("production", {{"app.lumora", "A"}, {"resources/style.css", "body{}"}});
  const std::string commit = lu_test::WriteCommit(Root(), {{"x/y.txt", "xy"}});
  EXPECT_EQ(OpenGitPathStream("env/production/app.lumora")->Data(), "A");
  EXPECT_EQ(OpenGitPathStream("tag/" + tag + "/resources/style.css")->Data(), "body{}");
  EXPECT_EQ(OpenGitPathStream("commit/" + commit + "/x/y.txt")->Data(), "xy");
  EXPECT_EQ(ListGitTreeFiles("tag/" + tag + "/"), (std::vector<std::string>{"app.lumora", "resources/style.css"}));
  EXPECT_EQ(LookupEnvironmentTagId("production"), tag);
  EXPECT_EQ(LookupEnvironmentTagId("test"), "<notfound>");
}

}  // namespace
