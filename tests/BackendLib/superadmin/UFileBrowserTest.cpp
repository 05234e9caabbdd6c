/*
 * Tests the super admin's file browser by sending it requests and then comparing replies,
 * collected log messages and the files on disk. Most tests go through the fixture, which turns a
 * parameter map into a query for the server-data folder and gives back either the reply or the
 * first line of the error. Items travel as JSON with a base path, a name and a type, built by
 * small helpers, and uploads come from an in-memory source. Cases that need an ordinary user or a
 * file size limit run in a forked child that reports through its exit code. Many tables of cases
 * run in order on one tree, so a row may rely on what the rows before it left.
 */
#include "superadmin/UFileBrowser.h"

#include "DateUtils.h"
#include "SysUtils.h"
#include "UDateTime.h"
#include "UStreams.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/FileText.h"
#include "fixtures/dataserver/InstalledBuildsTesting.h"
#include "core/UCoreGit.h"
#include "log/ULogging.h"
#include "service/UGit.h"
#include "superadmin/USuperAdmin.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;
using lu_test::ErrorText;
using lu_test::WriteText;

// One item as the browser's requests name it. The base path is relative to the root and empty for
// the root itself, so "r/" with "b.txt" stands for r/b.txt. The type is what the request claims,
// which may differ from what is on disk.
std::string Item(const std::string& basepath, const std::string& name, const std::string& type = "file") {
  TJSONObject item;
  item.Add("basepath", basepath).Add("name", name).Add("type", type);
  return item.GetJSON();
}

// Joins items that are JSON already, without quoting them again; no items give "[]".
std::string Items(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ",") + item;
  return "[" + text + "]";
}

// Files as the request's uploads, each a name and its content, handed out in order.
class TMemoryUploads : public IUploadedFileSource {
 public:
  TMemoryUploads(std::initializer_list<std::pair<std::string, std::string>> files) : FFiles(files) {}
  // Moves on by one file with each call and returns nullopt after the last one, so an object is
  // used up by one request.
  std::optional<TUploadedFile> TakeUploadedFile() override {
    if (FNext == FFiles.size()) return std::nullopt;
    const auto& [name, content] = FFiles[FNext++];
    return TUploadedFile{name, std::make_unique<TStringStream>(content)};
  }

 private:
  std::vector<std::pair<std::string, std::string>> FFiles;
  size_t FNext = 0;
};

std::string Read(const fs::path& path) { return lu_test::ReadText(path.string()); }

// Every entry below the folder, links not followed, as "path" for a folder and "path=content" for a
// file, "path->target" for a link; sorted.
std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> lines;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string path = fs::relative(entry.path(), folder).string();
    // The link is tested first because is_directory follows links: a link to a folder would
    // otherwise be listed as a folder.
    if (entry.is_symlink())
      lines.push_back(path + "->" + fs::read_symlink(entry.path()).string());
    else if (entry.is_directory())
      lines.push_back(path + "/");
    else
      lines.push_back(path + "=" + Read(entry.path()));
  }
  // Directory iteration has no fixed order; sorting makes two listings comparable.
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The exit code of body run in a child process; with otherUser as an ordinary user when the test runs
// as root, for whom folder permissions do not hold (exit code 4 when that fails).
int ExitCodeInChild(const std::function<int()>& body, bool otherUser) {
  // A failure recorded by an assertion in the child would be lost with it, so the body has to tell
  // its result through the returned number.
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    // The group must change before the user: once the process is no longer root it may not change
    // its group.
    if (otherUser && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(4);
    // _exit leaves without running the exit handlers and static destructors inherited from the
    // test program.
    _exit(body());
  }
  int status = 0;
  // A child ended by a signal has no exit code and counts as -1, the same as a failed fork.
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Sets up a server-data folder and, next to it under the same root, a folder that no request may
// reach. Both paths end with a slash, so tests append names directly.
class FileBrowser : public lu_test::InstalledBuildsTest {
 protected:
  void SetUp() override {
    InstalledBuildsTest::SetUp();
    // Written before the core is made. One extension has a capital on purpose: "Bat" must also
    // deny "x.bat".
    WriteServerSettings(R"({"DefaultEnvironment": "_legacy", "DisallowedExtensions": ["exe", "Bat"]})");
    FCore = SuperAdminCore();
    FCore->SetWorkspace("_none", "", "");
    Data = Root() + "serverdata/";
    fs::create_directories(Data);
    Outside = Root() + "outside/";
    WriteText(Outside + "secret.txt", "secret");
    // Drops what the set-up logged, as some tests compare the whole list of messages.
    TakeCollectedLogMessages();
  }
  // A request of the server-data browser; its reply text.
  std::string Files(TStringMap params, IUploadedFileSource* uploads = nullptr) {
    // A new console for each request: whatever a later request still knows must come from the
    // core, the update set or the disk.
    params["subtype"] = "serverdatafiles";
    TSuperAdmin console(FCore.get());
    return console.HandleQuery(params, &FUpdates, uploads).TakeText();
  }
  // The message a refused request fails with, without the collected log after it.
  std::string Refusal(const TStringMap& params, IUploadedFileSource* uploads = nullptr) {
    // Any standard exception counts as a refusal. A request that goes through gives "(no
    // exception)", which the tests use to tell the two apart.
    const std::string text = ErrorText<std::exception>([&] { Files(params, uploads); });
    return text.substr(0, text.find('\n'));
  }
  static std::string Success() { return R"({"success":true})"; }
  // A workspace as the git layer prepares it, its folder the shared repository's work directory.
  std::string GitWorkspace(const std::string& name) {
    // The path is turned into the returned string while the repository is still open; the
    // repository closes when the function ends.
    MakeWorkspace(name);
    GitRepository repository;
    OpenWorkspaceRepository(TCoreGit(FCore.get()), repository, name, 1);
    return repository.workdir();
  }

  std::unique_ptr<TCore> FCore;
  // Shared by the requests of one test.
  TRequestUpdateSet FUpdates;
  std::string Data;
  std::string Outside;
};

// The tree lists every entry depth-first, each folder before its contents, links as files that are
// never entered, with the node members in their order.
TEST_F(FileBrowser, TheTreeListsEveryEntryWithItsDetails) {
  // An empty root gives an empty list, not a node for the root itself.
  EXPECT_EQ(Files({{"task", "getInfo"}}), R"({"treedata":[]})");
  WriteText(Data + "a.csv", "");
  // The two sizes sit on either side of the limit: 262143 bytes is still small enough for the
  // editor, 262144 (256 KiB) is too large.
  WriteText(Data + "r/b.txt", std::string(262143, 'b'));
  WriteText(Data + "r/big.txt", std::string(262144, 'b'));
  // The extension in capitals tests the editable flag, which b.txt has and this file must not
  // have.
  WriteText(Data + "r/UP.TXT", "x");
  WriteText(Data + "r/s/deep.json", "{}");
  // A folder with a file's extension: the name alone must not make it editable.
  fs::create_directories(Data + "d.txt");
  fs::create_symlink(Outside, Data + "out");
  const std::string reply = Files({{"task", "getInfo"}});
  rapidjson::Document tree;
  tree.Parse(reply.c_str(), reply.size());
  ASSERT_TRUE(tree.IsObject() && tree.HasMember("treedata")) << reply;
  // The ids keep the order of the reply while the map finds a node by its id. Nine entries are
  // expected: a.csv, r with its five descendants, d.txt and the link.
  std::vector<std::string> ids;
  std::map<std::string, std::string> nodes;
  for (const auto& node : tree["treedata"].GetArray()) {
    ids.push_back(node["nodeid"].GetString());
    nodes[ids.back()] = JSONToString(node);
  }
  // Each folder comes right before its contents, which follow one another.
  ASSERT_EQ(ids.size(), 9u) << reply;
  // The position of an id in the reply; an unknown id gives the list's size, past all real
  // positions.
  const auto at = [&](const std::string& id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
  // Only the order between a folder and its contents is checked, since the order of siblings is
  // left open.
  EXPECT_LT(at("./r/"), at("./r/b.txt"));
  EXPECT_LT(at("./r/s/"), at("./r/s/deep.json"));
  EXPECT_EQ(at("./r/s/deep.json"), at("./r/s/") + 1);
  // Five entries lie below r, so if they follow one another none stands more than five places
  // after it.
  for (const char* inside : {"./r/b.txt", "./r/big.txt", "./r/UP.TXT", "./r/s/", "./r/s/deep.json"})
    EXPECT_LE(at(inside), at("./r/") + 5) << inside;
  // The time of writing differs from run to run, so the expected text is made from the file's own
  // age in the same format.
  const auto modified = [&](const std::string& path) {
    return DateTimeToStr(FileAge(Data + path), StandardFormatSettings);
  };
  // Compares the whole node, members in order. An entry directly below the root has the parent
  // "-1" and an empty base path.
  EXPECT_EQ(nodes["./a.csv"], R"({"nodeid":"./a.csv","parentid":"-1","name":"a.csv","type":"file","modified":")" +
                                  modified("a.csv") +
                                  R"(","size":"0","opened":false,"details":{"editablefile":true,"filetoolarge":false},)"
                                  R"("basepath":""})");
  // A folder's id ends with a slash, and its time and size are empty strings rather than zero.
  EXPECT_EQ(nodes["./r/"], R"({"nodeid":"./r/","parentid":"-1","name":"r","type":"dir","modified":"","size":"",)"
                           R"("opened":false,"details":{"editablefile":false,"filetoolarge":false},"basepath":""})");
  // The parent is given as a node id, "./r/", but the base path without the leading "./", in the
  // form a request sends back.
  EXPECT_EQ(nodes["./r/b.txt"], R"({"nodeid":"./r/b.txt","parentid":"./r/","name":"b.txt","type":"file","modified":")" +
                                    modified("r/b.txt") +
                                    R"(","size":"262143","opened":false,)"
                                    R"("details":{"editablefile":true,"filetoolarge":false},"basepath":"r/"})");
  // Too large does not clear the editable flag: the two are reported separately.
  EXPECT_NE(nodes["./r/big.txt"].find(R"("size":"262144","opened":false,"details":{"editablefile":true,"filetoolarge":true})"),
            std::string::npos);
  EXPECT_NE(nodes["./r/UP.TXT"].find(R"("editablefile":false)"), std::string::npos);
  EXPECT_NE(nodes["./d.txt/"].find(R"("editablefile":false)"), std::string::npos);
  EXPECT_NE(nodes["./r/s/deep.json"].find(R"("parentid":"./r/s/")"), std::string::npos);
  // The link is an entry of its own, not entered.
  EXPECT_NE(nodes["./out"].find(R"("type":"file")"), std::string::npos);
  EXPECT_NE(nodes["./out"].find(R"("editablefile":false)"), std::string::npos);

  // The expansion state of a node, stored per browser.
  EXPECT_EQ(Files({{"task", "Open"}, {"nodeid", "./r/"}}), "");
  // Reads the state back through a new tree request, so it shows that the stored value reaches the
  // nodes.
  const auto opened = [&] {
    std::vector<std::string> open;
    const std::string text = Files({{"task", "getInfo"}});
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    for (const auto& node : document["treedata"].GetArray())
      if (node["opened"].GetBool()) open.emplace_back(node["nodeid"].GetString());
    return open;
  };
  EXPECT_EQ(opened(), std::vector<std::string>{"./r/"});
  // The stored value is the task's own name, filed under the node id.
  EXPECT_EQ(FCore->GetWorkspaceStorageValue("collapsedstate-serverdata", "./r/", false), "Open");
  Files({{"task", "Close"}, {"nodeid", "./r/"}});
  EXPECT_EQ(opened(), std::vector<std::string>{});
  EXPECT_EQ(FCore->GetWorkspaceStorageValue("collapsedstate-serverdata", "./r/", false), "Close");
}

TEST_F(FileBrowser, AFolderThatCannotBeReadFailsTheWholeWalk) {
  WriteText(Data + "open/a.txt", "a");
  fs::create_directories(Data + "locked");
  // The child runs as another user and must be able to pass through the root folder, or it would
  // fail there and not at the locked folder.
  fs::permissions(Root(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(Data + "locked", fs::perms::none);
  const int code = ExitCodeInChild(
      [&] {
        // The callback does nothing, as the message alone matters. It must name the folder that
        // could not be read; another message, or none, ends in exit code 1.
        const std::string error = ErrorText<std::exception>([&] { WalkFileTree(Data, [](const TFileTreeEntry&) {}); });
        return error == "Cannot read the folder: " + Data + "locked" ? 0 : 1;
      },
      true);
  // Permissions are given back before the check, so that the test's folder can be removed
  // afterwards.
  fs::permissions(Data + "locked", fs::perms::owner_all);
  EXPECT_EQ(code, 0);
}

// Every path a request names must pass the check before anything changes, with the task's message.
TEST_F(FileBrowser, PathsThatCouldLeaveTheRootAreRefusedBeforeAnythingChanges) {
  WriteText(Data + "a.txt", "a");
  WriteText(Data + "r/b.txt", "b");
  // The leading underscore marks an internal file, needed by the rename cases below.
  WriteText(Data + "_config.json", "{}");
  fs::create_directories(Data + "empty");
  // Compared once at the very end, so a single request that changed anything in between is
  // noticed.
  const std::vector<std::string> before = Listing(Data);
  // Absolute, with a drive, climbing, with an empty or a dot segment, with a backslash or a
  // question mark, or with a scheme. "a/../b" would end inside the root and is refused all the
  // same: the form counts, not where it leads.
  const std::vector<std::string> bad = {"/a", "C:x", "..", "../a", "a/../b", "a//b", "a/./b", "a\\b", "a?b", "lu-git://x"};
  // Each row puts the bad path into one field and keeps the others valid, so the message shows
  // which check refused it.
  const struct {
    const char* task;
    const char* message;
    std::function<TStringMap(const std::string& path)> params;
  } tasks[] = {
      {"delete basepath", "invalid basepath for delete",
       [](const std::string& p) { return TStringMap{{"task", "delete"}, {"items", Items({Item(p, "a.txt")})}}; }},
      {"delete name", "invalid name for delete",
       [](const std::string& p) {
         // A valid item comes first. It must still be there afterwards, which proves that all
         // items are checked before the first is deleted.
         return TStringMap{{"task", "delete"}, {"items", Items({Item("", "a.txt"), Item("", p)})}};
       }},
      {"rename new name", "Please choose a valid name.",
       [](const std::string& p) { return TStringMap{{"task", "rename"}, {"item", Item("", "a.txt")}, {"newname", p}}; }},
      {"duplicate basepath", "invalid basepath for duplicate",
       [](const std::string& p) { return TStringMap{{"task", "duplicate"}, {"items", Items({Item(p, "a.txt")})}}; }},
      {"duplicate name", "invalid item.name",
       [](const std::string& p) { return TStringMap{{"task", "duplicate"}, {"items", Items({Item("", p)})}}; }},
      {"new folder basepath", "invalid basepath for create folder",
       [](const std::string& p) { return TStringMap{{"task", "newfolder"}, {"item", Item(p, "a.txt")}}; }},
      {"new folder item", "invalid item.name for create folder",
       [](const std::string& p) { return TStringMap{{"task", "newfolder"}, {"item", Item("", p)}}; }},
      {"new folder name", "invalid name for create folder",
       [](const std::string& p) {
         return TStringMap{{"task", "newfolder"}, {"item", Item("", "a.txt")}, {"foldername", p}};
       }},
      {"upload basepath", "invalid basepath for upload",
       [](const std::string& p) { return TStringMap{{"task", "uploadfile"}, {"item", Item(p, "a.txt")}}; }},
      {"upload declared name", "invalid filename for upload",
       [](const std::string& p) {
         // The name goes through the JSON array so that a backslash in it arrives escaped.
         return TStringMap{{"task", "uploadfile"}, {"item", Item("", "a.txt")}, {"files", TJSONArray().Add(p).GetJSON()}};
       }},
      {"download name", "invalid item.name for download",
       [](const std::string& p) { return TStringMap{{"task", "downloadfile"}, {"item", Item("", p)}}; }},
      {"unzip basepath", "invalid basepath for unzip",
       [](const std::string& p) { return TStringMap{{"task", "unzipfile"}, {"item", Item(p, "a.zip")}}; }},
      {"unzip name", "invalid name for unzip",
       [](const std::string& p) { return TStringMap{{"task", "unzipfile"}, {"item", Item("", p)}}; }},
      {"drag target basepath", "invalid target basepath for drag",
       [](const std::string& p) {
         return TStringMap{{"task", "DragOver"}, {"items", Items({Item("", "a.txt")})}, {"target", Item(p, "r")}};
       }},
      {"drag item name", "invalid item name for drag",
       [](const std::string& p) {
         // Again a good item before the bad one, for the same reason as with delete.
         return TStringMap{
             {"task", "DragOver"}, {"items", Items({Item("", "a.txt"), Item("", p)})}, {"target", Item("", "r", "dir")}};
       }},
  };
  // Ten paths through fifteen rows make 150 requests, each of which must fail with its row's
  // message.
  for (const auto& task : tasks)
    for (const std::string& path : bad) EXPECT_EQ(Refusal(task.params(path)), task.message) << task.task << ": " << path;

  // Single cases that do not fit the table above. An empty message means that the request must
  // fail, with its text checked elsewhere or not at all.
  const struct {
    const char* name;
    TStringMap params;
    const char* message;
  } cases[] = {
      {"an empty new name", {{"task", "rename"}, {"item", Item("", "a.txt")}, {"newname", ""}}, "Please choose a valid name."},
      {"an empty name to duplicate", {{"task", "duplicate"}, {"items", Items({Item("", "")})}}, "invalid item.name"},
      {"an empty name to download", {{"task", "downloadfile"}, {"item", Item("", "")}}, "invalid item.name for download"},
      {"the root to delete", {{"task", "delete"}, {"items", Items({Item("", "")})}},
       "invalid item for delete: the root folder cannot be deleted"},
      {"the root as drag target", {{"task", "DragOver"}, {"items", Items({Item("", "a.txt")})}, {"target", Item("", "")}},
       "invalid target name for drag"},
      {"an internal file", {{"task", "rename"}, {"item", Item("", "_config.json")}, {"newname", "c.json"}},
       "You cannot rename internal files."},
      {"an internal new name", {{"task", "rename"}, {"item", Item("", "a.txt")}, {"newname", "_a.txt"}},
       "File names starting with an underscore are reserved for internal files. You cannot prefix '_' to a file."},
      {"a missing name", {{"task", "rename"}, {"item", R"({"basepath":""})"}, {"newname", "c.txt"}},
       "invalid map<K, T> key"},
      {"a missing basepath", {{"task", "downloadfile"}, {"item", R"({"name":"a.txt"})"}}, "invalid map<K, T> key"},
      {"a missing target name", {{"task", "Drag"}, {"items", "[]"}, {"target", R"({"basepath":""})"}},
       "invalid map<K, T> key"},
      {"a denied extension", {{"task", "uploadfile"}, {"item", Item("", "a.txt")}, {"files", R"(["ok.txt","x.EXE"])"}},
       "denied extension: 'exe' in 'x.EXE'"},
      {"a denied extension listed in capitals", {{"task", "uploadfile"}, {"item", Item("", "a.txt")}, {"files", R"(["x.bat"])"}},
       "denied extension: 'bat' in 'x.bat'"},
      {"a missing target folder",
       {{"task", "DragOver"}, {"items", Items({Item("", "a.txt")})}, {"target", Item("", "nothing", "dir")}},
       ""},
      {"overwrite that is no truth value",
       {{"task", "DragOver"}, {"items", Items({Item("", "a.txt")})}, {"target", Item("", "r", "dir")}, {"overwrite", "yes"}},
       "Cannot convert 'yes' to bool"},
      {"items that are no array", {{"task", "delete"}, {"items", Item("", "a.txt")}}, "Expected JSON array."},
      {"an unknown task", {{"task", "drag"}}, "Unknown files task: drag"},
      {"no duplicate item", {{"task", "duplicate"}, {"items", "[]"}}, "No item to duplicate."},
      {"a rename through a missing folder", {{"task", "rename"}, {"item", Item("", "a.txt")}, {"newname", "nothing/a.txt"}},
       "Please choose a valid name."},
      {"a folder onto an empty folder", {{"task", "rename"}, {"item", Item("", "r", "dir")}, {"newname", "empty"}},
       "Please choose a valid name."},
      {"a file onto a file", {{"task", "rename"}, {"item", Item("", "r/b.txt")}, {"newname", "../a.txt"}},
       "Please choose a valid name."},
  };
  for (const auto& c : cases) {
    // An empty text and "(no exception)" both count as no refusal for the rows without a message.
    const std::string refusal = Refusal(c.params);
    if (std::string(c.message).empty())
      EXPECT_FALSE(refusal.empty() || refusal == "(no exception)") << c.name;
    else
      EXPECT_EQ(refusal, c.message) << c.name;
  }
  // This message holds the test's own folder, which the table's fixed texts cannot. The case is
  // picked by position: index 12 is "a missing target folder", so a row added before it moves the
  // index.
  EXPECT_EQ(Refusal(cases[12].params), "Could not find the target path: " + Data + "nothing/");
  EXPECT_EQ(Listing(Data), before);
}

// A link in the root may lead anywhere: no task follows one out of the root, and the link to a
// place inside stays usable.
TEST_F(FileBrowser, NoTaskFollowsALinkOutOfTheRoot) {
  // Three links are made: "dir" to the folder outside, "file.txt" to a file in it, and "inside" to
  // a folder within the root.
  WriteText(Data + "a.txt", "a");
  WriteText(Data + "in/i.txt", "i");
  fs::create_symlink(Outside, Data + "dir");
  fs::create_symlink(Outside + "secret.txt", Data + "file.txt");
  fs::create_symlink(Data + "in", Data + "inside");
  // A real archive behind the link, so that unzipping would have something to unpack if the link
  // were followed.
  lu_test::ZipFolder(Data + "in", Outside + "x.zip");
  const std::vector<std::string> before = Listing(Data);
  // Both sides are recorded, as a followed link would show in the outside folder rather than in
  // the root.
  const std::vector<std::string> outside = Listing(Outside);
  // The message depends on where the link stands: in the base path it is the base path that is
  // refused, as the last part it is the name.
  const struct {
    const char* name;
    TStringMap params;
    const char* message;
  } cases[] = {
      {"delete the file link", {{"task", "delete"}, {"items", Items({Item("", "file.txt")})}}, "invalid name for delete"},
      {"delete through the folder link", {{"task", "delete"}, {"items", Items({Item("dir/", "secret.txt")})}},
       "invalid basepath for delete"},
      {"rename through the folder link", {{"task", "rename"}, {"item", Item("dir/", "secret.txt")}, {"newname", "s.txt"}},
       "invalid basepath for rename"},
      {"rename into the folder link", {{"task", "rename"}, {"item", Item("", "a.txt")}, {"newname", "dir/a.txt"}},
       "Please choose a valid name."},
      {"rename the file link", {{"task", "rename"}, {"item", Item("", "file.txt")}, {"newname", "f.txt"}},
       "invalid name for rename"},
      {"duplicate the file link", {{"task", "duplicate"}, {"items", Items({Item("", "file.txt")})}}, "invalid item.name"},
      {"duplicate the folder link", {{"task", "duplicate"}, {"items", Items({Item("", "dir", "dir")})}},
       "invalid item.name"},
      {"a folder in the folder link", {{"task", "newfolder"}, {"item", Item("", "dir", "dir")}},
       "invalid item.name for create folder"},
      {"a folder named through the link", {{"task", "newfolder"}, {"item", Item("", "a.txt")}, {"foldername", "dir/n"}},
       "invalid name for create folder"},
      {"upload into the folder link", {{"task", "uploadfile"}, {"item", Item("", "dir", "dir")}, {"overwrite", "check"}},
       "invalid name for upload"},
      {"upload a declared name through the link",
       {{"task", "uploadfile"}, {"item", Item("", "a.txt")}, {"files", R"(["dir/secret.txt"])"}, {"overwrite", "check"}},
       "invalid filename for upload"},
      {"download the file link", {{"task", "downloadfile"}, {"item", Item("", "file.txt")}},
       "invalid item.name for download"},
      {"download through the folder link", {{"task", "downloadfile"}, {"item", Item("dir/", "secret.txt")}},
       "invalid basepath for download"},
      {"unzip through the folder link", {{"task", "unzipfile"}, {"item", Item("dir/", "x.zip")}},
       "invalid basepath for unzip"},
      {"drag into the folder link", {{"task", "DragOver"}, {"items", Items({Item("", "a.txt")})}, {"target", Item("", "dir", "dir")}},
       "invalid target name for drag"},
      {"drag the file link", {{"task", "DragOver"}, {"items", Items({Item("", "file.txt")})}, {"target", Item("", "in", "dir")}},
       "invalid item name for drag"},
      {"drag out of the folder link",
       {{"task", "DragOver"}, {"items", Items({Item("dir/", "secret.txt")})}, {"target", Item("", "in", "dir")}},
       "invalid item name for drag"},
  };
  // The upload rows ask for a check, which writes nothing, and are refused even so.
  for (const auto& c : cases) EXPECT_EQ(Refusal(c.params), c.message) << c.name;
  // A part whose name leads through the link.
  TMemoryUploads parts{{"dir/secret.txt", "changed"}};
  // Here the declared item is harmless and the part's own name leads out, so the names of the
  // parts need a check of their own.
  EXPECT_EQ(Refusal({{"task", "uploadfile"}, {"item", Item("", "a.txt")}, {"overwrite", "confirm"}}, &parts),
            "invalid filename for upload");
  EXPECT_EQ(Listing(Data), before);
  EXPECT_EQ(Listing(Outside), outside);
  // A link to a place inside the root leads nowhere harmful.
  EXPECT_EQ(Files({{"task", "rename"}, {"item", Item("inside/", "i.txt")}, {"newname", "j.txt"}}), Success());
  // The file was renamed in the folder the link points to.
  EXPECT_EQ(Read(Data + "in/j.txt"), "i");
}

// Delete moves the paths out of the root, a folder's contents before the folder; paths that are not
// there are logged and the reply is a success all the same.
TEST_F(FileBrowser, DeleteMovesContentsBeforeTheirFolder) {
  WriteText(Data + "r/b.txt", "b");
  WriteText(Data + "r/s/c.txt", "c");
  WriteText(Data + "keep.txt", "k");
  // The folder is named before its contents. Deleted in that order, the two files would already be
  // gone and be logged as failed, so the empty log below proves the contents went first. The base
  // path "r/s" also works without its final slash.
  EXPECT_EQ(Files({{"task", "delete"}, {"items", Items({Item("", "r", "dir"), Item("r/", "b.txt"), Item("r/s", "c.txt")})}}),
            Success());
  EXPECT_EQ(TakeCollectedLogMessages(), std::vector<std::string>{});
  // r/s was not named in the request and went along with r.
  EXPECT_EQ(Listing(Data), std::vector<std::string>{"keep.txt=k"});
  // The second request names two paths that do not exist; the log message lists them the other way
  // round from the request.
  EXPECT_EQ(Files({{"task", "delete"}, {"items", Items({Item("", "gone.txt"), Item("x/", "y")})}}), Success());
  EXPECT_EQ(TakeCollectedLogMessages(), std::vector<std::string>{"Error: Delete failed for: x/y, gone.txt."});
}

TEST_F(FileBrowser, RenameMovesOneFileOrFolderWithoutReplacing) {
  WriteText(Data + "a.txt", "a");
  WriteText(Data + "b.txt", "b");
  WriteText(Data + "sub/s.txt", "s");
  fs::create_directories(Data + "folder");
  // The rows build on one another: a.txt goes into sub in the third, and sub with it to "moved" in
  // the last. An empty reply stands for success. The new name is relative to the item's own
  // folder, so "t.txt" for sub/s.txt gives sub/t.txt.
  const struct {
    const char* name;
    std::string item;
    const char* newName;
    const char* reply;
    std::vector<std::string> after;
  } cases[] = {
      {"onto an existing file", Item("", "a.txt"), "b.txt",
       "There is already a file with the same name in this location.",
       {"a.txt=a", "b.txt=b", "folder/", "sub/", "sub/s.txt=s"}},
      {"onto a folder", Item("", "a.txt"), "folder", "Please choose a valid name.",
       {"a.txt=a", "b.txt=b", "folder/", "sub/", "sub/s.txt=s"}},
      {"into a sub-folder", Item("", "a.txt"), "sub/a.txt", "", {"b.txt=b", "folder/", "sub/", "sub/a.txt=a", "sub/s.txt=s"}},
      {"a file of a folder", Item("sub/", "s.txt"), "t.txt", "",
       {"b.txt=b", "folder/", "sub/", "sub/a.txt=a", "sub/t.txt=s"}},
      {"a folder", Item("", "sub", "dir"), "moved", "", {"b.txt=b", "folder/", "moved/", "moved/a.txt=a", "moved/t.txt=s"}},
  };
  for (const auto& c : cases) {
    const TStringMap params = {{"task", "rename"}, {"item", c.item}, {"newname", c.newName}};
    if (std::string(c.reply).empty())
      EXPECT_EQ(Files(params), Success()) << c.name;
    else
      EXPECT_EQ(Refusal(params), c.reply) << c.name;
    // The whole tree is compared after each row, for a refused rename as well as a successful one.
    EXPECT_EQ(Listing(Data), c.after) << c.name;
  }
}

TEST_F(FileBrowser, DuplicateFindsTheFirstFreeCopyName) {
  WriteText(Data + "report.csv", "r");
  WriteText(Data + "data/d.txt", "d");
  WriteText(Data + "backup.2023/x", "x");
  WriteText(Data + "README", "m");
  // Run in order, so each repetition finds the earlier copies: the second copy of report.csv gets
  // (1), the third (2). The suffix goes before the last dot, and a name without a dot ends with
  // one, as README shows.
  const struct {
    std::string item;
    const char* made;
  } cases[] = {
      {Item("", "report.csv"), "report - Copy.csv"},     {Item("", "report.csv"), "report - Copy (1).csv"},
      {Item("", "report.csv"), "report - Copy (2).csv"}, {Item("", "data", "dir"), "data - Copy"},
      {Item("", "data", "dir"), "data - Copy (1)"},      {Item("", "backup.2023", "dir"), "backup - Copy"},
      {Item("", "README"), "README - Copy."},            {Item("data/", "d.txt"), "data/d - Copy.txt"},
  };
  for (const auto& c : cases) {
    // The second item does not exist and the request still succeeds: the first item alone is
    // duplicated.
    EXPECT_EQ(Files({{"task", "duplicate"}, {"items", Items({c.item, Item("", "ignored")})}}), Success()) << c.made;
    EXPECT_TRUE(fs::exists(Data + c.made)) << c.made;
  }
  // The numbered copies have the content too, not just the name, and a folder is copied with what
  // is in it.
  EXPECT_EQ(Read(Data + "report - Copy (1).csv"), "r");
  EXPECT_EQ(Read(Data + "data - Copy (1)/d.txt"), "d");
  EXPECT_EQ(Read(Data + "backup - Copy/x"), "x");
  EXPECT_EQ(Refusal({{"task", "duplicate"}, {"items", Items({Item("", "gone.csv")})}}), "File not found: " + Data + "gone.csv");
  // A link inside a folder that leads out would bring what it leads to into the copy.
  fs::create_symlink(Outside, Data + "data/link");
  // The refusal must leave nothing half copied. "data - Copy (2)" would be the next free name, as
  // the first two were made above.
  EXPECT_EQ(Refusal({{"task", "duplicate"}, {"items", Items({Item("", "data", "dir")})}}), "Unable to duplicate the folder.");
  EXPECT_FALSE(fs::exists(Data + "data - Copy (2)"));
}

TEST_F(FileBrowser, NewFoldersGetTheFirstFreeName) {
  WriteText(Data + "r/f.txt", "f");
  WriteText(Data + "x/keep", "");
  // An item of type dir gets the new folder inside it, one of type file beside it. The claimed
  // type decides: x is a folder on disk, but sent as a file it leads to the root, where x is
  // taken, hence "x (1)". An empty name becomes "New folder".
  const struct {
    std::string item;
    const char* name;
    const char* made;
  } cases[] = {
      {Item("", "r", "dir"), "", "r/New folder"},     {Item("", "r", "dir"), "", "r/New folder (1)"},
      {Item("", "r", "dir"), "", "r/New folder (2)"}, {Item("r/", "f.txt"), "beside", "r/beside"},
      {Item("", "r", "dir"), "x", "r/x"},             {Item("", "x", "file"), "x", "x (1)"},
      {Item("r/", "x", "dir"), "y", "r/x/y"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Files({{"task", "newfolder"}, {"item", c.item}, {"foldername", c.name}}), Success()) << c.made;
    EXPECT_TRUE(fs::is_directory(Data + c.made)) << c.made;
  }
  // The parent "a" does not exist and is not made along the way.
  EXPECT_EQ(Refusal({{"task", "newfolder"}, {"item", Item("", "r", "dir")}, {"foldername", "a/b"}}),
            "Could not create a new folder. Please use a valid folder name.");
  // A plain file that the request calls a folder cannot hold one, and the failure is reported with
  // the same message.
  WriteText(Data + "r/plain", "");
  EXPECT_EQ(Refusal({{"task", "newfolder"}, {"item", Item("r/", "plain", "dir")}}),
            "Could not create a new folder. Please use a valid folder name.");
}

TEST_F(FileBrowser, UploadsCheckReplaceOrKeepBoth) {
  WriteText(Data + "a.txt", "old");
  // A folder with the name of a file to be uploaded: the check below must not report it as an
  // existing file.
  fs::create_directories(Data + "dir/b.txt");
  // The item is a file, so its folder, here the root, is where the names are looked up. b.txt is
  // missing there and is left out of the answer.
  const TStringMap check = {{"task", "uploadfile"}, {"item", Item("", "a.txt")}, {"files", R"(["a.txt","b.txt"])"},
                            {"overwrite", "check"}};
  EXPECT_EQ(Files(check), R"({"exists":["a.txt"]})");
  EXPECT_EQ(Files({{"task", "uploadfile"}, {"item", Item("", "dir", "dir")}, {"files", R"(["b.txt"])"}, {"overwrite", "check"}}),
            R"({"exists":[]})");
  // Without declared names there is nothing to compare and the list is empty.
  EXPECT_EQ(Files({{"task", "uploadfile"}, {"item", Item("", "a.txt")}, {"overwrite", "check"}}), R"({"exists":[]})");

  // Three kinds of part names: one that replaces a file, one that needs a new folder, and one that
  // climbs. The last ends as d.txt within the root.
  TMemoryUploads replace{{"a.txt", "new"}, {"sub/c.txt", "c"}, {"../d.txt", "d"}};
  EXPECT_EQ(Files({{"task", "uploadfile"}, {"item", Item("", "a.txt")}, {"overwrite", "confirm"}}, &replace), Success());
  EXPECT_EQ(Listing(Data), (std::vector<std::string>{"a.txt=new", "d.txt=d", "dir/", "dir/b.txt/", "sub/", "sub/c.txt=c"}));

  // No overwrite parameter is needed when the target folder has no file of that name.
  TMemoryUploads keep{{"a.txt", "kept"}};
  EXPECT_EQ(Files({{"task", "uploadfile"}, {"item", Item("", "dir", "dir")}, {"files", "[]"}}, &keep), Success());
  EXPECT_EQ(Read(Data + "dir/a.txt"), "kept");
  // Without a confirmation the existing file stays, and the upload is stored beside it under a
  // longer name.
  TMemoryUploads both{{"a.txt", "second"}};
  EXPECT_EQ(Files({{"task", "uploadfile"}, {"item", Item("", "a.txt")}, {"overwrite", ""}}, &both), Success());
  EXPECT_EQ(Read(Data + "a.txt"), "new");
  std::string unique;
  // The suffix cannot be predicted, so the file is found by its beginning and then checked by its
  // length: a dot and six characters.
  for (const auto& entry : fs::directory_iterator(Data))
    if (entry.path().filename().string().starts_with("a.txt.")) unique = entry.path().filename().string();
  ASSERT_EQ(unique.size(), std::string("a.txt.XXXXXX").size()) << unique;
  EXPECT_EQ(Read(Data + unique), "second");
  // The renaming is reported in the log alone, as the reply was a plain success. This also empties
  // the log for what follows.
  EXPECT_EQ(TakeCollectedLogMessages(),
            std::vector<std::string>{"Warning: File already existed even after checking so it was renamed: " + unique + "."});

  // A part whose name as used has a denied extension is refused; the parts before it stay.
  TMemoryUploads denied{{"e.txt", "e"}, {"sub/x.Exe", "x"}};
  EXPECT_EQ(Refusal({{"task", "uploadfile"}, {"item", Item("", "a.txt")}, {"overwrite", "confirm"}}, &denied),
            "denied extension: 'exe' in 'sub/x.Exe'");
  // The parts are stored one by one, so e.txt was written before the refused part was reached.
  EXPECT_EQ(Read(Data + "e.txt"), "e");
  EXPECT_FALSE(fs::exists(Data + "sub/x.Exe"));
  // Into a folder that does not exist nothing is made.
  TMemoryUploads nowhere{{"f.txt", "f"}};
  EXPECT_EQ(Refusal({{"task", "uploadfile"}, {"item", Item("", "missing", "dir")}, {"overwrite", "confirm"}}, &nowhere),
            "Failed to open savefile: " + Data + "missing/f.txt");
  EXPECT_FALSE(fs::exists(Data + "missing"));
}

// A write that fails part way (here the process's file size limit) leaves the old file under the
// target's name and no partial file beside it.
TEST_F(FileBrowser, AnUploadThatFailsWhileWritingLeavesTheTargetAsItWas) {
  WriteText(Data + "big.bin", "old");
  const std::vector<std::string> before = Listing(Data);
  // The limit applies to the child process alone, so the test program can go on writing files.
  const int code = ExitCodeInChild(
      [&] {
        // By default this signal ends the process. Ignored, it lets the write past the limit fail
        // with an error that the upload has to handle.
        signal(SIGXFSZ, SIG_IGN);
        // 65536 bytes against an upload of 1 << 20 = 1048576: some of the content can be written
        // before the limit is met.
        const rlimit limit{65536, 65536};
        setrlimit(RLIMIT_FSIZE, &limit);
        TMemoryUploads parts{{"big.bin", std::string(1 << 20, 'x')}};
        try {
          Files({{"task", "uploadfile"}, {"item", Item("", "big.bin")}, {"overwrite", "confirm"}}, &parts);
          // Reached when the upload reported success, which would be wrong here; an exception is
          // the expected way out.
          return 1;
        } catch (const std::exception&) {
          return 0;
        }
      },
      false);
  EXPECT_EQ(code, 0) << "the upload must fail";
  // Equal listings mean both that the old content is still there and that no extra file was left.
  EXPECT_EQ(Listing(Data), before);
}

TEST_F(FileBrowser, DragMovesIntoTheTargetOrBesideIt) {
  WriteText(Data + "a.txt", "a");
  WriteText(Data + "b.txt", "b");
  WriteText(Data + "r/a.txt", "old");
  WriteText(Data + "r/n.txt", "n");
  WriteText(Data + "t/x/in.txt", "in");
  WriteText(Data + "x/mine.txt", "mine");
  // A null overwrite leaves the parameter out, which is a third state besides true and false: it
  // replaces without asking.
  const auto drag = [&](const char* task, const std::vector<std::string>& items, const std::string& target,
                        const char* overwrite) {
    TStringMap params = {{"task", task}, {"items", Items(items)}, {"target", target}};
    if (overwrite != nullptr) params["overwrite"] = overwrite;
    return Files(params);
  };
  // Onto a folder with another drag task, or onto a file: beside the target.
  EXPECT_EQ(drag("DragEnd", {Item("r/", "n.txt")}, Item("", "t", "dir"), nullptr), Success());
  // DragEnd on the folder t puts the file beside t, into the root, not into it.
  EXPECT_TRUE(fs::exists(Data + "n.txt"));
  // The target t/x is a folder sent as a file, and again the type in the request decides: the file
  // lands in t.
  EXPECT_EQ(drag("DragOver", {Item("", "n.txt")}, Item("t/", "x", "file"), nullptr), Success());
  EXPECT_TRUE(fs::exists(Data + "t/n.txt"));
  // The question first: nothing moves, not even the items that would not replace anything.
  EXPECT_EQ(drag("DragOver", {Item("", "b.txt"), Item("", "a.txt")}, Item("", "r", "dir"), "false"),
            R"({"exists":true,"files":["r\/a.txt"]})");
  // The answer named r/a.txt alone; b.txt has no namesake in r, yet it waits for the decision as
  // well.
  EXPECT_EQ(Read(Data + "r/a.txt"), "old");
  EXPECT_TRUE(fs::exists(Data + "b.txt"));
  // Without a flag the files are replaced.
  EXPECT_EQ(drag("DragOver", {Item("", "b.txt"), Item("", "a.txt")}, Item("", "r", "dir"), nullptr), Success());
  EXPECT_EQ(Read(Data + "r/a.txt"), "a");
  EXPECT_EQ(Read(Data + "r/b.txt"), "b");
  // Already there, or gone: nothing to do.
  EXPECT_EQ(drag("DragOver", {Item("r/", "a.txt"), Item("", "gone.txt")}, Item("", "r", "dir"), "0"), Success());
  // r/a.txt is dropped into the folder it is already in, so it is not reported as existing
  // although the flag "0" means false.
  EXPECT_EQ(TakeCollectedLogMessages(), std::vector<std::string>{});
  // A folder onto a folder of its name stays where it was, and nothing is logged.
  EXPECT_EQ(drag("DragOver", {Item("", "x", "dir")}, Item("", "t", "dir"), "true"), Success());
  // Neither folder is merged into the other: both keep just their own file.
  EXPECT_EQ(Read(Data + "x/mine.txt"), "mine");
  EXPECT_EQ(Read(Data + "t/x/in.txt"), "in");
  EXPECT_EQ(TakeCollectedLogMessages(), std::vector<std::string>{});
}

// A folder dropped with overwrite onto a file of its name takes the file's place; a folder that cannot
// be moved (into a folder of its own) leaves the file as it was.
TEST_F(FileBrowser, AFolderDraggedOntoAFileReplacesIt) {
  // Files named d lie in two places: r/d can be replaced by the folder, while d/sub/d lies within
  // the folder that is being dragged.
  WriteText(Data + "d/f", "in folder");
  WriteText(Data + "r/d", "file");
  WriteText(Data + "d/sub/d", "inner file");
  const auto drag = [&](const std::string& target) {
    return Files(
        {{"task", "DragOver"}, {"items", Items({Item("", "d", "dir")})}, {"target", target}, {"overwrite", "true"}});
  };
  // Moving d into its own sub-folder is impossible. The reply is a success nevertheless, so the
  // files have to show that the inner one was not removed to make room.
  EXPECT_EQ(drag(Item("d/", "sub", "dir")), Success());
  EXPECT_EQ(Read(Data + "d/sub/d"), "inner file");
  EXPECT_EQ(Read(Data + "r/d"), "file");
  // The same drag onto another folder works: the file r/d gives way and the whole folder d stands
  // in its place.
  EXPECT_EQ(drag(Item("", "r", "dir")), Success());
  EXPECT_EQ(Read(Data + "r/d/f"), "in folder");
  EXPECT_EQ(Read(Data + "r/d/sub/d"), "inner file");
  EXPECT_FALSE(fs::exists(Data + "d"));
}

// Without a temporary folder to put the file aside in, the folder is not moved and the drag still succeeds.
TEST_F(FileBrowser, AFolderThatFindsNoPlaceForTheFileStaysSilently) {
  // Makes sure that the install folder is this test's root, as the lines below remove and replace
  // a folder in it.
  ASSERT_EQ(GetInstallLayout().FInstallDir, Root());
  // A plain file now takes the name of the temporary folder, so no folder can be made or used
  // there.
  fs::remove_all(Root() + "datax/_temp");
  WriteText(Root() + "datax/_temp", "no folder");
  WriteText(Data + "d/f", "in folder");
  WriteText(Data + "r/d", "file");
  EXPECT_EQ(Files({{"task", "DragOver"},
                   {"items", Items({Item("", "d", "dir")})},
                   {"target", Item("", "r", "dir")},
                   {"overwrite", "true"}}),
            Success());
  // Both are where they were: the file was not deleted first to make room for a folder that then
  // did not come.
  EXPECT_EQ(Read(Data + "r/d"), "file");
  EXPECT_EQ(Read(Data + "d/f"), "in folder");
}

// Replacing a file is one rename: when it fails the file it would have replaced is still there.
TEST_F(FileBrowser, AFailedReplacingDragKeepsTheDestination) {
  // mkdtemp writes the final name into this array, so it cannot be a constant string. The folder
  // lies in /tmp so that the child can reach it as another user.
  char path[] = "/tmp/file_browser_drag_XXXXXX";
  ASSERT_NE(mkdtemp(path), nullptr);
  const std::string root = std::string(path) + "/";
  WriteText(root + "src/a.txt", "new");
  WriteText(root + "dst/a.txt", "old");
  // mkdtemp gives access to the owner alone, so the root folder and the target folder are opened
  // for the child's user.
  for (const char* folder : {"", "dst"}) fs::permissions(root + folder, fs::perms::all);
  // Readable but not writable: the file can be seen there but not moved away, as a rename needs
  // write access to the folder it leaves.
  fs::permissions(root + "src", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // With the target file open too, the source folder is the one thing that stops the move.
  fs::permissions(root + "dst/a.txt", fs::perms::all);
  const int code = ExitCodeInChild(
      [&] {
        TSuperAdmin console(FCore.get());
        try {
          // Calls the drag directly because its root is this temporary folder and not the
          // server-data folder that a request would get.
          const std::string reply = console
                                        .DragFiles(root, {ParseJSONToStringMap(Item("src/", "a.txt"))},
                                                   ParseJSONToStringMap(Item("", "dst", "dir")), "DragOver", true)
                                        .TakeText();
          // The failed move still answers with a success, so 0 stands for that reply, 1 for
          // another one, 2 for an exception and 4 for a failed change of user.
          return reply == R"({"success":true})" ? 0 : 1;
        } catch (const std::exception&) {
          return 2;
        }
      },
      true);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Read(root + "dst/a.txt"), "old");
  EXPECT_EQ(Read(root + "src/a.txt"), "new");
  // Without write access an ordinary user could not empty this folder, and remove_all would fail.
  fs::permissions(root + "src", fs::perms::owner_all);
  fs::remove_all(root);
}

TEST_F(FileBrowser, DownloadStreamsTheFileAndUnzipExtractsBesideTheArchive) {
  // The length is given because the text has a zero byte, where a plain literal would end.
  WriteText(Data + "r/d.bin", std::string("a\0b", 3));
  // The console is kept here instead of using Files, because the reply's stream and headers are
  // checked, not its text.
  TSuperAdmin console(FCore.get());
  TWebResponse download =
      console.HandleQuery({{"subtype", "serverdatafiles"}, {"task", "downloadfile"}, {"item", Item("r/", "d.bin")}}, &FUpdates);
  ASSERT_TRUE(download.hasStream());
  EXPECT_EQ(download.Headers["Content-Type"], "application/octet-stream");
  EXPECT_EQ(StreamToString(*download.TakeStream()), std::string("a\0b", 3));
  // Just the fact that it fails is checked, not the message.
  EXPECT_NE(Refusal({{"task", "downloadfile"}, {"item", Item("r/", "gone.bin")}}), "(no exception)");

  WriteText(Root() + "zipped/x/y.txt", "y");
  lu_test::ZipFolder(Root() + "zipped", Data + "r/a.zip");
  EXPECT_EQ(Files({{"task", "unzipfile"}, {"item", Item("r/", "a.zip")}}), Success());
  // Unpacked next to the archive in r, with the folder x made on the way.
  EXPECT_EQ(Read(Data + "r/x/y.txt"), "y");
  // An archive with a climbing entry or a damaged one changes nothing.
  lu_test::ZipFolder(Root() + "zipped", Data + "bad.zip", {{"../escaped.txt", "e"}});
  WriteText(Data + "broken.zip", "PK\x03\x04 not an archive");
  // Taken after both archives were written, so they are part of the unchanged listing.
  const std::vector<std::string> before = Listing(Data);
  for (const char* archive : {"bad.zip", "broken.zip"})
    EXPECT_EQ(Refusal({{"task", "unzipfile"}, {"item", Item("", archive)}}).substr(0, 5), "Zip: ") << archive;
  EXPECT_EQ(Listing(Data), before);
  // Unpacked from the server-data folder, "../escaped.txt" would have landed here, one level up.
  EXPECT_FALSE(fs::exists(Root() + "escaped.txt"));
}

// The workspace browser works in the named workspace, "workspace" before "wsname", and stores its
// expansion state under the workspace and node.
TEST_F(FileBrowser, TheWorkspaceBrowserWorksInTheNamedWorkspace) {
  // The same file name with other content in two workspaces shows which one a request worked in.
  const std::string first = GitWorkspace("alice/ws1");
  const std::string second = GitWorkspace("alice/ws2");
  WriteText(first + "a.txt", "1");
  WriteText(second + "a.txt", "2");
  TSuperAdmin console(FCore.get());
  // All requests share one console here, unlike those sent through Files.
  const auto query = [&](TStringMap params) {
    params["subtype"] = "workspacefiles";
    return console.HandleQuery(params, &FUpdates).TakeText();
  };
  const std::string items = Items({Item("", "a.txt")});
  // Both parameters name a workspace, and a.txt disappears from the first alone: "workspace" wins
  // over "wsname".
  EXPECT_EQ(query({{"task", "delete"}, {"items", items}, {"workspace", "alice/ws1"}, {"wsname", "alice/ws2"}}), Success());
  EXPECT_FALSE(fs::exists(first + "a.txt"));
  EXPECT_TRUE(fs::exists(second + "a.txt"));
  EXPECT_EQ(query({{"task", "delete"}, {"items", items}, {"wsname", "alice/ws2"}}), Success());
  EXPECT_FALSE(fs::exists(second + "a.txt"));
  // Without a workspace name even a known task is reported as unknown. The 36 characters compared
  // are that message exactly; the rest is cut off.
  EXPECT_EQ(ErrorText<std::exception>([&] { query({{"task", "delete"}, {"items", items}}); }).substr(0, 36),
            "Unknown workspace files task: delete");
  // This file marks a workspace whose earlier operation failed, and it makes the delete below fail
  // before anything else is looked at.
  WriteText(first + ".git/lu/index-recovery", "");
  EXPECT_EQ(ErrorText<std::exception>([&] { query({{"task", "delete"}, {"items", items}, {"workspace", "alice/ws1"}}); })
                .find("Workspace has a recovery index due to an earlier failed operation.\n"),
            0u);
  // Storing the expansion state still works in the workspace with the recovery index. The node
  // comes as "node" here, not as "nodeid" as in the server-data browser.
  EXPECT_EQ(query({{"task", "Open"}, {"workspace", "alice/ws1"}, {"node", "./r/"}}), "");
  // The key is the workspace name followed directly by the node id: "alice/ws1" and "./r/" give
  // "alice/ws1./r/".
  EXPECT_EQ(FCore->GetWorkspaceStorageValue("collapsedstate", "alice/ws1./r/", false), "Open");
  // Drag tasks come through the workspace page too.
  WriteText(second + "b.txt", "b");
  // Uses the second workspace, as the first one is still held up by its recovery index.
  fs::create_directories(second + "t");
  EXPECT_EQ(console
                .HandleQuery({{"subtype", "workspace"}, {"task", "DragOver"}, {"wsname", "alice/ws2"},
                              {"items", Items({Item("", "b.txt")})}, {"target", Item("", "t", "dir")}},
                             &FUpdates)
                .TakeText(),
            Success());
  EXPECT_TRUE(fs::exists(second + "t/b.txt"));
}

}  // namespace
}  // namespace DudizezAzevoz
