#include "database/UDatabasePatches.h"

#include "ErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using testing::HasSubstr;

namespace DudizezAzevoz {
namespace {

class PatchScriptScan : public testing::Test {
 protected:
  void Touch(const QString& relative) {
    ASSERT_TRUE(QDir(Dir.path()).mkpath(QFileInfo(Dir.filePath(relative)).path()));
    QFile f(Dir.filePath(relative));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  std::string Root() const { return Dir.path().toStdString() + "/"; }
  QTemporaryDir Dir;
};

TEST_F(PatchScriptScan, CountsUpToTheFirstGapOrFolder) {
  Touch("authdb-patch/Patch-0.sql");
  Touch("authdb-patch/Patch-1.sql");
  Touch("authdb-patch/Patch-2.sql");
  Touch("authdb-patch/Patch-4.sql");
  Touch("superdb-patch/Patch-0.sql");
  ASSERT_TRUE(QDir(Dir.path()).mkpath("superdb-patch/Patch-1.sql"));
  Touch("superdb-patch/Patch-2.sql");
  const auto counts = CountPatchScriptsUnder(Root());
  EXPECT_EQ(counts, (std::map<int32_t, int64_t>{{0, 3}, {1, 1}}));
}

TEST_F(PatchScriptScan, KindWithoutFirstScriptIsAnAssertion) {
  Touch("authdb-patch/Patch-0.sql");
  Touch("superdb-patch/Patch-1.sql");
  EXPECT_THAT(lu_test::AssertionLine([&] { CountPatchScriptsUnder(Root()); }), HasSubstr("Assertion failed: num > 0."));
}

}  // namespace
}  // namespace DudizezAzevoz
