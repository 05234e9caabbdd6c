/*
 * Checks how the console deletes local releases that nothing uses and how it packs a release into
 * a zip archive. The clean-up fixture sets up five releases: one used by an environment tag, one
 * by a workspace, one by an instance, and two by nothing. Requests go through HandleQuery, and the
 * references left afterwards are read with the git program, so the result does not depend on the
 * code under test. The archive fixture builds on the same setup, reads the reply's stream to its
 * end and compares the file with git's own view of the tree.
 */
#include "superadmin/ULocalReleases.h"

#include "fixtures/common/ErrorText.h"
#include "fixtures/core/LocalReleases.h"
#include "fixtures/dataserver/InstalledBuildsTesting.h"
#include "fixtures/export/ExportReading.h"
#include "service/UProcess.h"
#include "superadmin/UApplicationReleases.h"
#include "log/ULogging.h"
#include "service/UGit.h"
#include "superadmin/USuperAdmin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;
using testing::HasSubstr;

// The tests rely on the exact counts of this setup: five releases, four references, three releases
// in use. Adding a release here means adjusting Used() and the expected numbers.
class LocalReleaseCleanUp : public lu_test::SuperAdminCoreTest {
 protected:
  void SetUp() override {
    SuperAdminCoreTest::SetUp();
    WriteServerSettings(lu_test::SettingsWithEnvironments({"prod", "test"}));
    ByEnvironment = Local("main", "1");
    ByWorkspace = Local("feature_x", "2");
    // The instance file below still names this release, so the clean-up has to create its
    // reference again as well as delete others.
    ByInstance = Local("main", "3", false);  // its reference went missing
    Unused = {Local("main", "4"), Local("old", "5")};
    lu_test::SetEnvironmentRelease(Root(), "prod", ByEnvironment);
    MakeWorkspace("alice/ws1");
    // The text is name, colon, prefix and id, with no line break at the end, since a line break
    // would count as part of the id.
    WriteRootFile("workspaces/alice/ws1/.lu/baseapp.txt", "feature_x/2:lulocal/" + ByWorkspace);
    // A file whose path does not end with the name is no base application.
    WriteRootFile("workspaces/alice/ws1/docs/baseapp.txt.old", "anything");
    // An instance file holds the bare id, without the "lulocal/" prefix that a workspace's
    // reference has.
    WriteRootFile("datax/_instances/prod/org1/i1/envtagid.txt", ByInstance);
    FCore = SuperAdminCore();
    TakeCollectedLogMessages();
  }
  std::string Local(const std::string& branch, const std::string& name, bool withReference = true) {
    // The name is both file name and content, so "4" gives 4.txt holding "4". Releases with
    // different names thus have different trees.
    return lu_test::WriteLocalRelease(Root(), {{name + ".txt", name}}, branch, name, withReference).Id;
  }
  // The ids of "refs/tags/lulocal/" as git itself lists them.
  std::vector<std::string> LocalIds() const {
    // Stripping three parts of the reference name leaves the bare id: refs/tags/lulocal/abc
    // becomes abc.
    const std::string command =
        "git --git-dir='" + Root() + "repo.git' for-each-ref --format='%(refname:lstrip=3)' refs/tags/lulocal/";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("git did not start");
    std::string output;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    pclose(pipe);
    std::vector<std::string> ids;
    // Each id ends at a line break, and the search stops when no further break is found. Empty
    // output gives an empty list.
    for (size_t start = 0, end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
      ids.push_back(output.substr(start, end - start));
    // Sorted in the same way as Used(), so the two lists can be compared directly.
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  // Includes the instance's release, whose reference is missing at first. The list therefore
  // equals LocalIds() only after a clean-up has run.
  std::vector<std::string> Used() const {
    std::vector<std::string> ids = {ByEnvironment, ByWorkspace, ByInstance};
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  // Every call makes a new console on the same core, so a second run cannot rely on anything the
  // first console object remembered.
  std::string Delete() {
    TSuperAdmin console(FCore.get());
    return console.HandleQuery({{"subtype", "localApplicationReleases"}, {"task", "delete"}}, &FUpdates).Text();
  }

  std::string ByEnvironment, ByWorkspace, ByInstance;
  std::vector<std::string> Unused;
  TRequestUpdateSet FUpdates;
};

TEST_F(LocalReleaseCleanUp, KeepsAndRecreatesTheUsedReleasesOnly) {
  EXPECT_EQ(Delete(), R"({"success":true})");
  // Four references become three: the two unused ones go and the instance's missing one comes
  // back.
  EXPECT_EQ(LocalIds(), Used());
  // Nothing is left to delete the second time.
  EXPECT_EQ(Delete(), R"({"success":true})");
  EXPECT_EQ(LocalIds(), Used());
}

TEST_F(LocalReleaseCleanUp, OtherTasksAreUnknown) {
  TSuperAdmin console(FCore.get());
  // Task names must match exactly, including case, so "Delete" is as unknown as an empty name.
  for (const char* task : {"Delete", "", "deleteAll"})
    EXPECT_EQ(ErrorText([&] {
                console.HandleQuery({{"subtype", "localApplicationReleases"}, {"task", task}}, &FUpdates);
              }),
              std::string("Unknown localApplicationReleases task: ") + task + "\n")
        << task;
  // Five releases were written, one of them without a reference, which leaves four.
  EXPECT_EQ(LocalIds().size(), 4u) << "nothing deleted";
}

// A failure half-way leaves every used release reachable; the next run finishes the work.
TEST_F(LocalReleaseCleanUp, AFailureHalfWayTouchesNoUsedRelease) {
  const std::vector<std::string> inUse = Used();
  const std::set<std::string> used(inUse.begin(), inUse.end());
  GitRepository repository;
  repository.open(Root() + "repo.git/");
  std::vector<std::string> deleted;
  // The callback runs once the reference is already gone: it throws on its first call, and yet one
  // of the four references is missing afterwards. The exception reaches the caller with its text
  // unchanged.
  EXPECT_EQ(ErrorText([&] {
              DeleteUnusedReleaseReferences(repository, used, [&](const std::string& id) {
                deleted.push_back(id);
                throw std::runtime_error("disk gone");
              });
            }),
            "disk gone");
  ASSERT_EQ(deleted.size(), 1u);
  const std::vector<std::string> left = LocalIds();
  // The instance's release is not checked here, because this function only deletes; its missing
  // reference is created again by the full task below.
  for (const std::string& id : {ByEnvironment, ByWorkspace})
    EXPECT_NE(std::find(left.begin(), left.end(), id), left.end()) << id;
  EXPECT_EQ(left.size(), 3u) << "one unused release deleted, one left";
  // The full task copes with the half-finished state: it removes the remaining unused release and
  // restores the missing reference.
  EXPECT_EQ(Delete(), R"({"success":true})");
  EXPECT_EQ(LocalIds(), Used());
}

// All uses must be read and understood before the first reference is deleted. Otherwise a use that
// cannot be read could cost a release that is still needed.
TEST_F(LocalReleaseCleanUp, ABadUseStopsTheTaskBeforeAnyDeletion) {
  const std::string baseApp = "Base app should consist of name and reference to release";
  // Two stages can refuse a use. Text without the form branch/name:lulocal/id gets the base app
  // message, and that includes a branch with a slash in it. Text of the right form whose id is no
  // object id, such as an empty one or one with a line break, gets the git error.
  const struct {
    const char* Name;
    std::string Path;
    std::string Text;
    std::string Error;
  } rows[] = {
      {"NoColon", "workspaces/bob/ws/.lu/baseapp.txt", "main/1", baseApp},
      {"NoLocalPrefix", "workspaces/bob/ws/.lu/baseapp.txt", "main/1:" + ByWorkspace, baseApp},
      {"PrefixAlone", "workspaces/bob/ws/.lu/baseapp.txt", "main/1:lulocal/", "Error: Git: "},
      {"NoName", "workspaces/bob/ws/.lu/baseapp.txt", ":lulocal/" + ByWorkspace, baseApp},
      {"BranchWithASlash", "workspaces/bob/ws/.lu/baseapp.txt", "feature/x/1.0:lulocal/" + ByWorkspace, baseApp},
      {"AnyFileEndingWithTheName", "workspaces/bob/ws/docs/mybaseapp.txt", "anything", baseApp},
      {"LineEndKeptOnTheId", "workspaces/bob/ws/.lu/baseapp.txt", "b/t:lulocal/" + ByWorkspace + "\n", "Error: Git: "},
      {"NoObjectId", "workspaces/bob/ws/.lu/baseapp.txt", "main/1:lulocal/xyz", "Error: Git: "},
      {"InstanceNoObjectId", "datax/_instances/test/o/i/envtagid.txt", "not an id", "Error: Git: "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    WriteRootFile(row.Path, row.Text);
    // Comparing the whole list also shows that the instance's missing reference was not created,
    // so a refused run changes nothing in either direction.
    const std::vector<std::string> before = LocalIds();
    EXPECT_THAT(ErrorText<std::exception>([&] { Delete(); }), HasSubstr(row.Error));
    EXPECT_EQ(LocalIds(), before);
    // The bad file has to go, or the next row would fail because of this one and not its own text.
    std::filesystem::remove(Root() + row.Path);
  }
}

// Checks the archive with unzip and, entry by entry, against git's own reading of the release tree.
constexpr const char* ArchiveCheck = R"(
import subprocess, sys, zipfile
archive, repository, tree, message = sys.argv[1:5]
git = ['git', '--git-dir=' + repository]
paths = subprocess.run(git + ['ls-tree', '-r', '--name-only', tree], capture_output=True, text=True,
                       check=True).stdout.splitlines()
z = zipfile.ZipFile(archive)
infos = sorted(z.infolist(), key=lambda i: i.header_offset)  # the order written
names = [i.filename for i in infos]
assert names == paths + ['.git/lu/tag-metadata.txt'], names
for path in paths:
    blob = subprocess.run(git + ['cat-file', 'blob', tree + ':' + path], capture_output=True, check=True).stdout
    assert z.read(path) == blob, path
assert z.read('.git/lu/tag-metadata.txt') == message.encode(), 'metadata'
# The compressor stores an empty entry as it is.
assert all(i.compress_type == zipfile.ZIP_DEFLATED for i in infos if i.file_size), 'deflate'
assert len({i.date_time for i in infos}) == 1, 'one time'
assert all(i.flag_bits & 8 for i in infos), 'sizes after the data'
print('ok')
)";

// Inherits the releases of the clean-up tests, and adds a download and a check of the archive by
// two readers that do not share code with the console.
class ReleaseArchive : public LocalReleaseCleanUp {
 protected:
  // The archive of the tag id, read to its end.
  std::string Download(const std::string& tagId) {
    TSuperAdmin console(FCore.get());
    TWebResponse reply = console.HandleQuery(
        {{"subtype", "localApplicationReleases"}, {"task", "downloadApplicationRelease"}, {"tagid", tagId}},
        &FUpdates);
    EXPECT_EQ(reply.Headers["Content-Type"], "application/octet-stream");
    const std::unique_ptr<TStream> stream = reply.TakeStream();
    std::string archive;
    char buffer[65536];
    // Read gives the number of bytes put into the buffer, and zero or less ends the loop.
    // Appending by count keeps the zero bytes that a zip file contains.
    for (int64_t n; (n = stream->Read(buffer, sizeof buffer)) > 0;) archive.append(buffer, static_cast<size_t>(n));
    return archive;
  }
  void ExpectArchiveOf(const lu_test::TLocalRelease& release) {
    const std::string path = At("release.zip");
    WriteFile(path, Download("lulocal/" + release.Id));
    // The -t option makes unzip unpack every entry in memory and compare checksums, without
    // writing files.
    const TProcessResult test = RunProcess("/usr/bin/unzip", {}, {"-t", path});
    EXPECT_EQ(test.FExitCode, 0) << test.FStdOut << test.FStdErr;
    // The script prints "ok" only after all its assertions hold. It gets the tree id and the tag
    // message to compare entries and metadata with.
    EXPECT_EQ(lu_test::RunPython(ArchiveCheck, {path, Root() + "repo.git", release.TreeId, release.Message}), "ok\n");
  }
};

TEST_F(ReleaseArchive, HoldsTheTreeInIndexOrderAndTheMetadataLast) {
  // The bytes run through the values 0 to 250 in a pattern that repeats every 251 bytes, so the
  // file is binary, holds zero bytes and compresses well.
  std::string large(300000, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 7919) % 251);
  // The files are given out of order on purpose. Git sorts by byte value, so the archive must hold
  // A.json, a/empty.txt, a/z.lup, b.txt and "c d/e f.txt", then the metadata.
  ExpectArchiveOf(lu_test::WriteLocalRelease(
      Root(), {{"b.txt", "b"}, {"a/z.lup", large}, {"a/empty.txt", ""}, {"A.json", "{}"}, {"c d/e f.txt", "x"}},
      "feature_x", "7"));
  // A release without files holds the metadata alone.
  ExpectArchiveOf(lu_test::WriteLocalRelease(Root(), {}, "main", "empty"));
}

TEST_F(ReleaseArchive, BadTagIdsAreRefused) {
  // The tag itself exists and can be found; only its message cannot be parsed.
  const lu_test::TLocalRelease noJson =
      lu_test::WriteLocalRelease(Root(), {{"a.txt", "a"}}, "main", "9", true, "not json");
  // The rows fail at successive points: the prefix, the id after it, the lookup of a well-formed
  // id without a release, and the metadata. The first row uses an existing id, so the missing
  // prefix alone is the reason.
  const struct {
    const char* Name;
    std::string TagId;
    std::string Error;
  } rows[] = {
      {"NoPrefix", ByEnvironment, "Invalid tagid: " + ByEnvironment},
      {"PrefixAlone", "lulocal/", "Error: Git: "},
      {"Unknown", "lulocal/" + std::string(40, '0'), "Error: Git: "},
      {"MessageNoJson", "lulocal/" + noJson.Id, "JSON"},
  };
  for (const auto& row : rows)
    EXPECT_THAT(ErrorText<std::exception>([&] { Download(row.TagId); }), HasSubstr(row.Error)) << row.Name;
}

}  // namespace
}  // namespace DudizezAzevoz
