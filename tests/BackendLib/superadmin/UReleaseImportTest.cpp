// Releases that come from a remote's release tag or from a release archive, the remote listings of
// the console, and a workspace's base release; remotes, tags and archives are made by Debian's git
// and Python's zipfile.

#include "fixtures/export/ExportReading.h"
#include "fixtures/superadmin/ReleaseConsole.h"
#include "UStreams.h"
#include "service/UGit.h"
#include "superadmin/USuperAdmin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;
using lu_test::Git;
using lu_test::Quoted;
using lu_test::Shell;
using testing::HasSubstr;

// The remote's content is made with plain git and not through the console, so the imports are
// tested against commits and tags whose authors and times are fixed in advance.
class ReleaseImport : public lu_test::ReleaseConsoleTest {
 protected:
  void SetUp() override {
    ReleaseConsoleTest::SetUp();
    Work = At("work");
    Git({"init", "-q", Work});
    WriteFile(Work + "/app.lup", ApplicationBytes({"sales"}));
    std::filesystem::create_directories(Work + "/.lu");
    WriteFile(Work + "/.lu/buildver.txt", "b7");
    // A variable set in front of a command holds for that command only, so the list is repeated
    // for the commit. The fixed date with its offset of two hours lets the test expect an exact
    // UTC time, 05:08:09, in the metadata.
    InWork("GIT_AUTHOR_NAME=Ann GIT_AUTHOR_EMAIL=ann@example.com GIT_COMMITTER_NAME=Ann "
           "GIT_COMMITTER_EMAIL=ann@example.com GIT_AUTHOR_DATE='2024-05-06T07:08:09+02:00' "
           "GIT_COMMITTER_DATE='2024-05-06T07:08:09+02:00' git add -A && "
           "GIT_AUTHOR_NAME=Ann GIT_AUTHOR_EMAIL=ann@example.com GIT_COMMITTER_NAME=Ann "
           "GIT_COMMITTER_EMAIL=ann@example.com GIT_AUTHOR_DATE='2024-05-06T07:08:09+02:00' "
           "GIT_COMMITTER_DATE='2024-05-06T07:08:09+02:00' git commit -q -m first");
    Commit = TrimmedLine(InWork("git rev-parse HEAD"));
    Tree = TrimmedLine(InWork("git rev-parse HEAD^{tree}"));
    // The listings need a branch on the remote, and "dev" is also the branch part of most release
    // names used below.
    InWork("git push -q " + Quoted(Remote) + " HEAD:refs/heads/dev");
  }
  // Variables at the start of the line apply to its first command only, since the folder change is
  // joined in front with "&&".
  std::string InWork(const std::string& line) const { return Shell("cd " + Quoted(Work) + " && " + line); }
  static std::string TrimmedLine(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  // An annotated tag of the head by "Tess", pushed to the remote as the reference.
  void PushTag(const std::string& name, const std::string& reference, const std::string& date) const {
    // "-a" makes a tag object with a tagger, a time and a message. The name stored inside it and
    // the reference it is pushed to are separate arguments, so a test can make the two disagree.
    InWork("GIT_COMMITTER_NAME=Tess GIT_COMMITTER_EMAIL=tess@example.com GIT_COMMITTER_DATE='" + date +
           "' git tag -a -m 'the tag' " + name + " && git push -q " + Quoted(Remote) + " refs/tags/" + name +
           ":" + reference);
  }
  // The text as the metadata's JSON writer escapes it.
  static std::string Escaped(const std::string& text) {
    std::string escaped;
    // Only the slash is treated, which is enough for a remote's address: "a/b" becomes "a\/b". It
    // would not do for text with quotes or line ends.
    for (const char c : text) escaped += c == '/' ? std::string("\\/") : std::string(1, c);
    return escaped;
  }
  std::string Metadata(const std::string& id) const {
    const std::string tag = Git({"--git-dir", RepoGit(), "cat-file", "-p", id});
    // Skips the tag's header up to and including the first empty line.
    return tag.substr(tag.find("\n\n") + 2);
  }
  // Goes through the console's query as a browser's download would, and so adds an audit record of
  // its own. The bytes are returned as a string because a stream can be read through only once and
  // the test imports them twice.
  std::string Download(const std::string& id) {
    TRequestUpdateSet updates;
    TWebResponse reply = FConsole->HandleLocalApplicationReleasesQuery(
        {{"task", "downloadApplicationRelease"}, {"tagid", "lulocal/" + id}}, &updates);
    // The stream is taken out of the reply and owned here, so it is freed once its content has
    // been copied.
    const std::unique_ptr<TStream> stream = reply.TakeStream();
    return StreamToString(*stream);
  }
  std::vector<std::string> AuditTasks() const {
    std::vector<std::string> tasks;
    for (const TStringMap& entry : AuditEntries()) tasks.push_back(entry.at("entry.task"));
    return tasks;
  }

  std::string Work;
  std::string Commit;
  std::string Tree;
};

TEST_F(ReleaseImport, ARemoteTagBecomesTheLocalReleaseItsMetadataNames) {
  PushTag("lu/dev/r1", "refs/tags/lu/dev/r1", "2024-05-07T10:00:30+03:00");
  // The release name is the reference without "refs/tags/lu/".
  FConsole->ImportReleaseFromRemote(RemoteUrl, "dev/r1");
  const std::vector<std::string> ids = LocalReleaseIds();
  ASSERT_EQ(ids.size(), 1u);
  // Times are given in UTC: the tag's 10:00:30 at +03:00 becomes 07:00:30, the commit's 07:08:09
  // at +02:00 becomes 05:08:09. Both messages keep the line end that git stores.
  EXPECT_EQ(Metadata(ids[0]), R"({"version":7,"tree_oid":")" + Tree + R"(","remote":")" + Escaped(RemoteUrl) +
                                  R"(","branch":"dev","branch_display":"","tag_name":"r1",)"
                                  R"("tag_time":"2024-05-07 07:00:30","tag_author":"Tess","tag_message":"the tag\n",)"
                                  R"("commit_oid":")" + Commit +
                                  R"(","commit_time":"2024-05-06 05:08:09","commit_author":"Ann <ann@example.com>",)"
                                  R"("commit_message":"first\n","commit_revision":1})");
  // Git writes the same tag object for that metadata: seconds of the tag time, no offset.
  const std::string text = "object " + Tree + "\ntype tree\ntag lulocal/tree/" + Tree +
                           "\ntagger *lu <*lu> 1715065230 +0000\n\n" + Metadata(ids[0]);
  // The tagger seconds in this text, 1715065230, are 2024-05-07 07:00:30 UTC, the tag_time of the
  // metadata.
  WriteFile(At("tag.txt"), text);
  EXPECT_EQ(Git({"hash-object", "-t", "tag", At("tag.txt")}), ids[0] + "\n");
  // What was fetched for the import leaves no release tag or branch of the remote in the local
  // repository.
  EXPECT_EQ(Git({"--git-dir", RepoGit(), "for-each-ref", "refs/tags/lu/", "refs/heads/"}), "");

  EXPECT_EQ(ErrorText([&] { FConsole->ImportReleaseFromRemote(RemoteUrl, "dev/r1"); }), "Local release already exists.");
  // The same tree with other metadata is another release.
  PushTag("lu/dev/r2", "refs/tags/lu/dev/r2", "2024-05-08T10:00:30+00:00");
  // The files are the same, but the tag's name and time are part of the metadata and so of the
  // hashed object, which gives a second id.
  FConsole->ImportReleaseFromRemote(RemoteUrl, "dev/r2");
  EXPECT_EQ(LocalReleaseIds().size(), 2u);
  // Three imports were tried and two recorded, so the refused duplicate left no record.
  EXPECT_EQ(AuditTasks(), (std::vector<std::string>{"Import application release", "Import application release"}));
  Git({"--git-dir", RepoGit(), "fsck", "--strict"});
}

TEST_F(ReleaseImport, ACommitterWhoseNameIsTheMailIsWrittenOnce) {
  // Only the committer is set here, so the expected commit_author "same" shows that this value is
  // taken from the committer. The commit is not pushed to a branch; it reaches the remote with the
  // tag. It is the second in its history, hence revision 2.
  InWork("GIT_COMMITTER_NAME=same GIT_COMMITTER_EMAIL=same git commit -q --allow-empty -m second");
  PushTag("lu/dev/r3", "refs/tags/lu/dev/r3", "2024-05-07T10:00:30+00:00");
  FConsole->ImportReleaseFromRemote(RemoteUrl, "dev/r3");
  EXPECT_EQ(ParseJSONToStringMap(Metadata(LocalReleaseIds()[0])).at("commit_author"), "same");
  EXPECT_EQ(ParseJSONToStringMap(Metadata(LocalReleaseIds()[0])).at("commit_revision"), "2");
}

TEST_F(ReleaseImport, RemoteImportsRefuseWhatNamesNoRelease) {
  // The tag object calls itself "lu/dev/r1" but lies under "moved". Such a tag can be fetched, yet
  // is refused because the two names differ.
  PushTag("lu/dev/r1", "refs/tags/lu/moved/r1", "2024-05-07T10:00:30+00:00");
  // The first row has an unknown remote as well, so its message shows that the release name is
  // checked first. Where git itself fails, only the start of the message is compared, since the
  // rest is git's wording.
  const struct {
    std::string remote;
    std::string release;
    std::string error;
  } rows[] = {
      {"https://unknown.example/x.git", "no-slash", "Invalid release."},
      {"https://unknown.example/x.git", "dev/r1", "Unknown remote."},
      {"", "dev/r1", "Unknown remote."},
      {RemoteUrl, "dev/missing", "Error: Git: "},
      {RemoteUrl, "moved/r1", "Release is not valid."},
      {"lulocal:remotes/empty", "dev/r1", "Error: Git: "},
  };
  for (const auto& row : rows)
    EXPECT_THAT(ErrorText([&] { FConsole->ImportReleaseFromRemote(row.remote, row.release); }),
                testing::StartsWith(row.error))
        << row.release;
  // Also covers the two rows where git was already at work: no half-made release or record may
  // remain.
  EXPECT_TRUE(LocalReleaseIds().empty());
  EXPECT_TRUE(AuditEntries().empty());
}

// Writes a zip archive of the entries with Python's zipfile; a content "@<path>" is that file's bytes.
const char* const MakeArchive = R"(
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for name, content in json.loads(sys.argv[2]):
        z.writestr(name, open(content[1:], 'rb').read() if content.startswith('@') else content)
print('ok')
)";

TEST_F(ReleaseImport, AnArchiveGivesBackTheReleaseItWasDownloadedFrom) {
  PushTag("lu/dev/r1", "refs/tags/lu/dev/r1", "2024-05-07T10:00:30+00:00");
  FConsole->ImportReleaseFromRemote(RemoteUrl, "dev/r1");
  const std::string id = LocalReleaseIds()[0];
  const std::string metadata = Metadata(id);
  const std::string archive = Download(id);
  // Removes the release's reference, since the import would otherwise refuse it as already
  // existing.
  Git({"--git-dir", RepoGit(), "update-ref", "-d", "refs/tags/lulocal/" + id});

  TStringStream stream(archive);
  FConsole->ImportReleaseFromDisk(stream);
  EXPECT_EQ(LocalReleaseIds(), std::vector<std::string>{id});
  // The first stream has been read to its end by the import, so the second attempt needs a new one
  // over the same bytes.
  TStringStream again(archive);
  EXPECT_EQ(ErrorText([&] { FConsole->ImportReleaseFromDisk(again); }), "Local release already exists.");
  EXPECT_EQ(AuditTasks(), (std::vector<std::string>{"Import application release", "Download application release",
                                                    "Upload application release"}));
  // Removed once more, so that the rows below are refused for their own fault and not because the
  // release exists.
  Git({"--git-dir", RepoGit(), "update-ref", "-d", "refs/tags/lulocal/" + id});

  // The metadata travels as an entry below ".git", a folder name git does not accept in a tree, so
  // it can't clash with a file of the release.
  TJSONArray meta;
  meta.Add(".git/lu/tag-metadata.txt").Add(metadata);
  // Passed by path, because the application's bytes might not survive as JSON text on a command
  // line.
  const std::string app = "@" + Work + "/app.lup";
  // Builds the list of name and content pairs that the Python script reads, with the metadata as
  // its last entry on request.
  const auto entries = [&](std::vector<std::pair<std::string, std::string>> files, bool withMetadata) {
    TJSONArray list;
    for (const auto& [name, content] : files) {
      TJSONArray entry;
      entry.Add(name).Add(content);
      list.AddArray(entry);
    }
    if (withMetadata) list.AddArray(meta);
    return list.GetJSON();
  };
  // The metadata names the tree id the files must produce. An added file, a left-out one, or "b8"
  // in place of "b7" each gives another tree, and the import is refused. The first two rows are
  // refused by the entry's name alone, the third by git.
  const struct {
    const char* label;
    std::string entries;
    std::string error;
  } rows[] = {
      {"a parent folder", entries({{"../x", "a"}}, true), "Illegal entry name ../x"},
      {"an absolute path", entries({{"/x", "a"}}, true), "Illegal entry name /x"},
      {"a git folder", entries({{"a/.git/config", "a"}}, true), "Error: Git: "},
      {"no metadata", entries({{"app.lup", app}, {".lu/buildver.txt", "b7"}}, false),
       "Error importing release: no metadata."},
      {"one file more", entries({{"app.lup", app}, {".lu/buildver.txt", "b7"}, {"x.txt", "x"}}, true),
       "Tree mismatch when creating local release."},
      {"one file less", entries({{"app.lup", app}}, true), "Tree mismatch when creating local release."},
      {"one file changed", entries({{"app.lup", app}, {".lu/buildver.txt", "b8"}}, true),
       "Tree mismatch when creating local release."},
  };
  for (const auto& row : rows) {
    const std::string path = At("hand.zip");
    // Each round writes over the same archive. If the script failed, the import would read the
    // previous row's file, so the test stops here instead.
    ASSERT_EQ(lu_test::RunPython(MakeArchive, {path, row.entries}), "ok\n") << row.label;
    TFileStream file(path, fmOpenRead);
    EXPECT_THAT(ErrorText([&] { FConsole->ImportReleaseFromDisk(file); }), HasSubstr(row.error)) << row.label;
  }
  // A refused archive must leave nothing, even where its files could be stored and only the tree
  // id was wrong.
  EXPECT_TRUE(LocalReleaseIds().empty());
  // The same files made by hand are the release.
  ASSERT_EQ(lu_test::RunPython(MakeArchive, {At("hand.zip"), entries({{".lu/buildver.txt", "b7"}, {"app.lup", app}}, true)}),
            "ok\n");
  // The two files stand here in the reverse order of the other rows. Git sorts a tree's entries
  // itself, so the order in the archive has no effect on the id.
  TFileStream file(At("hand.zip"), fmOpenRead);
  FConsole->ImportReleaseFromDisk(file);
  EXPECT_EQ(LocalReleaseIds(), std::vector<std::string>{id});
  Git({"--git-dir", RepoGit(), "fsck", "--strict"});
}

TEST_F(ReleaseImport, TheRemoteListsItsBranchesAndReleaseTagsNewestFirst) {
  InWork("git push -q " + Quoted(Remote) + " HEAD:refs/heads/main");
  // These are plain tags without an object of their own, so they carry no time. "lu/loose" has no
  // branch part and must not appear in the list.
  for (const char* name : {"lu/dev/1.9", "lu/dev/1.10", "lu/main/release2", "lu/main/x/extra", "lu/loose"})
    InWork(std::string("git tag ") + name + " && git push -q " + Quoted(Remote) + " refs/tags/" + name);
  PushTag("lu/dev/2.0", "refs/tags/lu/dev/2.0", "2024-05-07T10:00:30+00:00");
  PushTag("lu/main/Release10", "refs/tags/lu/main/Release10", "2024-05-07T10:00:30+00:00");
  // The order comes from the names: numbers in them compare as numbers, so 1.10 stands before 1.9,
  // and "Release10" before "release2" whatever the case of the letters. "lu/main/x/extra" is cut
  // at the next slash and listed as "x".
  EXPECT_EQ(Task("getRemoteApplicationReleaseList", {{"remote", RemoteUrl}}),
            R"({"branchtags":[{"branch":"dev","tags":["2.0","1.10","1.9"]},)"
            R"({"branch":"main","tags":["x","Release10","release2"]}]})");
  EXPECT_EQ(Task("getRemoteBranchList", {{"remote", RemoteUrl}}), R"({"branches":["dev","main"]})");
  const std::string workspace = MakeWorkspace("dev", {});
  // A workspace can be named instead of a remote, and its own remote is then listed.
  EXPECT_EQ(Task("getRemoteBranchList", {{"workspace", workspace}}), R"({"branches":["dev","main"]})");
  // An unknown remote gives an empty list here, whereas the import refuses it with an error.
  EXPECT_EQ(Task("getRemoteApplicationReleaseList", {{"remote", "https://unknown.example/x.git"}}),
            R"({"branchtags":[]})");
  EXPECT_EQ(Task("getRemoteBranchList", {{"remote", "https://unknown.example/x.git"}}), R"({"branches":[]})");
}

TEST_F(ReleaseImport, TheRemoteListIsInByteOrder) {
  // The second row mixes plain texts and objects. An object counts with its "url", and as an empty
  // text if it has none. Capitals sort before small letters, "b" is kept twice, and the comment
  // line is skipped. A null file means that there is no file at all, which reads like an empty
  // list.
  const struct {
    const char* file;
    std::string reply;
  } rows[] = {
      {nullptr, "[]"},
      {"[\"b\", {\"url\": \"B\", \"user\": \"u\"}, {\"user\": \"x\"}, \"a\",\n// a comment line\n \"b\"]",
       R"(["","B","a","b","b"])"},
      {"[]", "[]"},
      {"{}", "Expected JSON array."},
  };
  for (const auto& row : rows) {
    // Clears the file of the previous row, which the row without a file depends on.
    std::filesystem::remove(Root() + "databases/remotes.json");
    if (row.file) WriteRootFile("databases/remotes.json", row.file);
    std::string reply;
    // The message of an exception takes the place of the reply, so one column of the table can
    // hold either outcome.
    try {
      reply = FConsole->GetRemoteList();
    } catch (const std::exception& error) {
      reply = error.what();
    }
    EXPECT_EQ(reply, row.reply) << (row.file ? row.file : "(none)");
  }
}

}  // namespace
}  // namespace DudizezAzevoz
