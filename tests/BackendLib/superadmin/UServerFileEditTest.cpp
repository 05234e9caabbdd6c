#include "superadmin/UServerFileEdit.h"

#include "UBase64.h"
#include "core/UCore.h"
#include "database/USQLiteDatabase.h"
#include "fixtures/service/MemoryTelemetry.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/FileText.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "json/UJSONRoutines.h"
#include "log/ULogging.h"
#include "superadmin/USuperAdmin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;
using lu_test::ErrorText;
using testing::HasSubstr;
using testing::Not;

constexpr const char* OnlyUtf8 = "Cannot edit file: Only utf8 (without BOM) supported.";

// Where a file of the editor lies: the request's "workspace" and the folder the file is in.
struct TRoot {
  const char* label;
  std::string workspace;
  std::string folder;
};

class ServerFileEdit : public lu_test::ConfigRootTest {
 protected:
  void SetUp() override {
    ConfigRootTest::SetUp();
    fs::create_directories(Root() + "auditlogs");
    fs::create_directories(Root() + "serverdata/sub");
    fs::create_directories(MakeWorkspace("alice/ws1") + "sub");
    SetUpLogFiles();
    WriteServerSettings("{}");
    FCore = std::make_unique<TCore>(atWebLive);
    FCore->UserSession.SuperAdminUserName = "root";
    FConsole = std::make_unique<TSuperAdmin>(FCore.get());
    Roots = {{"databases", "", Root() + "databases/"},
             {"server data", "*:serverdata", Root() + "serverdata/sub/"},
             {"workspace", "alice/ws1", Root() + "workspaces/alice/ws1/sub/"}};
    TakeCollectedLogMessages();
  }
  void TearDown() override {
    FConsole.reset();
    FCore.reset();
    SetEnableAttrLogServerSetting(ealssDefault);
    SetAttrLogOption(false);
    TakeCollectedLogMessages();
    ConfigRootTest::TearDown();
  }

  // A request for the file of that name in the root; the databases folder takes it directly, the
  // others in their folder "sub".
  static TStringMap Params(const TRoot& root, const std::string& task, const std::string& name) {
    TStringMap params = {{"task", task}};
    if (root.workspace.empty()) {
      params["file"] = name;
    } else {
      params["file"] = "sub/" + name;
      params["workspace"] = root.workspace;
      TJSONObject details;
      details.Add("basepath", "sub").Add("name", name);
      TJSONObject item;
      item.AddObject("details", details);
      params["item"] = item.GetJSON();
    }
    return params;
  }
  static TStringMap Save(const TRoot& root, const std::string& name, const std::string& oldText,
                         const std::string& newText) {
    TStringMap params = Params(root, "set", name);
    params["old"] = oldText;
    params["new"] = newText;
    return params;
  }
  // The reply's members, nested values as their JSON text.
  TStringMap Edit(const TStringMap& params) {
    return ParseJSONToStringMap(FConsole->HandleEditFileQuery(params, &FUpdates).Text());
  }
  std::string EditError(const TStringMap& params) {
    return ErrorText([&] { Edit(params); });
  }
  // The audit entries written so far, as flat maps ("entry.task" ...).
  std::vector<TStringMap> AuditEntries() const {
    std::vector<TStringMap> entries;
    const std::string text = lu_test::ReadText(AuditLogFileName());
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
      end = std::min(text.find('\n', at), text.size());
      if (end > at) entries.push_back(ParseJSONToFlatStringMap(text.substr(at, end - at)));
    }
    return entries;
  }
  std::vector<std::string> AuditTasks() const {
    std::vector<std::string> tasks;
    for (const TStringMap& entry : AuditEntries()) tasks.push_back(entry.at("entry.task"));
    return tasks;
  }
  // Every lock marker below the configuration root.
  std::vector<std::string> LockMarkers() const {
    std::vector<std::string> markers;
    for (const auto& entry : fs::recursive_directory_iterator(Root()))
      if (entry.path().extension() == ".lock") markers.push_back(entry.path().string());
    return markers;
  }
  // A super-admin database with these accounts (username, verification method, directory group).
  void WriteSuperAdmins(const std::string& rows) const {
    const std::string made = Root() + "databases/LUTMPDatabase-superadmin.db";
    {
      TSQLiteDatabase database(dbtSuperAdminInfo, made);
      TSQLiteTransaction fill = database.BeginTransaction("superadmins", dbModeReadWrite);
      fill.Commit();
    }
    fs::rename(made, Root() + "databases/superadmin.db");
    lu_test::Sqlite3(Root() + "databases/superadmin.db",
                     "insert into superadmin (username, displayName, verificationMethod, isADGroup, active) values " +
                         rows + ";");
  }
  std::string VerificationMethods() const {
    return lu_test::Sqlite3(Root() + "databases/superadmin.db",
                            "select username || '=' || verificationMethod from superadmin order by id;");
  }

  std::unique_ptr<TCore> FCore;
  std::unique_ptr<TSuperAdmin> FConsole;
  TRequestUpdateSet FUpdates;
  std::vector<TRoot> Roots;
};

TEST_F(ServerFileEdit, EachRootReadsSavesAndRefusesAStaleCopy) {
  for (const TRoot& root : Roots) {
    const std::string path = root.folder + "notes.txt";
    EXPECT_EQ(Edit(Params(root, "get", "notes.txt")), (TStringMap{{"data", ""}, {"success", "true"}})) << root.label;
    EXPECT_FALSE(fs::exists(path)) << root.label;

    EXPECT_EQ(Edit(Save(root, "notes.txt", "", "caf\xC3\xA9\r\nline")), (TStringMap{{"data", "caf\xC3\xA9\r\nline"}}))
        << root.label;
    EXPECT_EQ(lu_test::ReadText(path), "caf\xC3\xA9\r\nline") << root.label;
    EXPECT_EQ(Edit(Params(root, "get", "notes.txt")),
              (TStringMap{{"data", "caf\xC3\xA9\r\nline"}, {"success", "true"}}))
        << root.label;

    // One byte off: the editor is shown what is there now, and nothing is written.
    EXPECT_EQ(Edit(Save(root, "notes.txt", "caf\xC3\xA9\nline", "mine")),
              (TStringMap{{"data", "caf\xC3\xA9\r\nline"}, {"message", "desync"}}))
        << root.label;
    EXPECT_EQ(lu_test::ReadText(path), "caf\xC3\xA9\r\nline") << root.label;

    EXPECT_EQ(EditError(Params(root, "rename", "notes.txt")), "Unknown file edit task: rename") << root.label;
    // The file is located before the task is looked at.
    EXPECT_EQ(EditError(Params(root, "rename", "../notes.txt")), "invalid file for edit file") << root.label;
  }
  EXPECT_THAT(LockMarkers(), testing::IsEmpty());
}

TEST_F(ServerFileEdit, BadRequestsAreRefusedWithNothingWritten) {
  WriteRootFile("databases/keep.json", R"({"a": 1})");
  const std::string remotes = R"([{"url": "ssh://h/r", "pubkey_file": "keys/id.pub", "privkey_file": ")" + Root() +
                              R"(databases/keys/id"}])";
  WriteRootFile("databases/remotes.json", remotes);
  WriteRootFile("databases/keys/id.pub", "public");
  WriteRootFile("databases/keys/id", "private");
  WriteRootFile("databases/credential_store.json", R"({"k": "secret"})");
  WriteRootFile("databases/credential_store.enc", "x");
  WriteRootFile("databases/superadmin.db-wal", "x");
  WriteRootFile("serverdata/sub/big.txt", std::string(EditFileSizeLimit, 'x'));
  const TRoot& databases = Roots[0];
  const TRoot& serverData = Roots[1];
  const auto with = [](TStringMap params, const std::string& key, const std::string& value) {
    params[key] = value;
    return params;
  };
  const auto item = [&](const std::string& itemText) {
    return with(Params(serverData, "get", "x.txt"), "item", itemText);
  };
  const std::string keep = R"({"a": 1})";
  const struct {
    const char* name;
    TStringMap params;
    std::string error;
  } cases[] = {
      {"a file that leaves the folder", Params(databases, "get", "../ServerSettings.json"),
       "invalid file for edit file"},
      {"an absolute file", Params(databases, "get", Root() + "databases/keep.json"), "invalid file for edit file"},
      {"no file", Params(databases, "get", ""), "invalid file for edit file"},
      {"a server-data file outside the check", with(Params(serverData, "get", "x.txt"), "file", "a/../b"),
       "invalid file for edit file"},
      {"a base path that leaves the root", item(R"({"details": {"basepath": "../x", "name": "a.txt"}})"),
       "invalid basepath for edit file"},
      {"no name", item(R"({"details": {"basepath": "sub"}})"), "invalid name for edit file"},
      {"a name that leaves the root", item(R"({"details": {"name": "../a.txt"}})"), "invalid name for edit file"},
      {"an item that is no object", item("[1]"), "Expected JSON object."},
      {"an unknown workspace", with(Params(Roots[2], "get", "a.txt"), "workspace", "bob/none"),
       "Workspace doesn't exist: bob/none"},
      {"new text with a byte-order mark", Save(databases, "keep.json", keep, "\xEF\xBB\xBF{}"), OnlyUtf8},
      {"new text that is no UTF-8", Save(databases, "keep.json", keep, "{\"a\": \"\xC3(\"}"), OnlyUtf8},
      {"an image whose new text is no UTF-8", with(Save(databases, "keep.json", keep, "\xFF"), "fileType", "image"),
       OnlyUtf8},
      {"duplicate keys", Save(databases, "keep.json", keep, R"({"a": 1, "a": 2})"),
       "Error: JSON parsing failed, cannot have duplicate keys: a"},
      {"JSON that does not parse", Save(databases, "keep.json", keep, "{\"a\" 1}"),
       "JSON parsing failed at position 5: Missing a colon after a name of object member."},
      {"remotes that are an object", Save(databases, "remotes.json", remotes, "{}"), "Expected JSON array."},
      {"remotes with only comments", Save(databases, "remotes.json", remotes, "// none\n"), "Expected JSON array."},
      {"a settings change the check refuses",
       Save(databases, "ServerSettings.json", "{}", R"({"ReportBugPath": "/no/such/folder"})"),
       "'ReportBugPath' directory /no/such/folder does not exists."},
      {"a server-data file of the limit", Params(serverData, "get", "big.txt"),
       "The file you're trying to edit is too large (" + Root() + "serverdata/sub/big.txt)."},
      {"a save of a server-data file of the limit", Save(serverData, "big.txt", "x", "y"),
       "The file you're trying to edit is too large (" + Root() + "serverdata/sub/big.txt)."},
      {"a database read as an image", with(Params(databases, "get", "superadmin.db"), "fileType", "image"),
       "invalid file for edit file"},
      {"a database journal", Save(databases, "superadmin.db-wal", "x", "y"), "invalid file for edit file"},
      {"a database in other letter case", Params(databases, "get", "Old.DB"), "invalid file for edit file"},
      {"the credential store", Params(databases, "get", "credential_store.json"), "invalid file for edit file"},
      {"the encrypted credential store", Save(databases, "credential_store.enc", "x", "y"),
       "invalid file for edit file"},
      {"a key file a remote names relatively", Params(databases, "get", "keys/id.pub"), "invalid file for edit file"},
      {"a key file a remote names absolutely", with(Params(databases, "get", "./keys/id"), "fileType", "image"),
       "invalid file for edit file"},
  };
  const auto snapshot = [&] {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(Root() + "databases"))
      if (entry.is_regular_file()) files.push_back(entry.path().string() + "=" + lu_test::ReadText(entry.path()));
    return files;
  };
  const std::vector<std::string> before = snapshot();
  for (const auto& c : cases) EXPECT_EQ(EditError(c.params), c.error) << c.name;
  EXPECT_EQ(snapshot(), before);
  EXPECT_FALSE(fs::exists(Root() + "serverdata/sub/x.txt"));
  EXPECT_THAT(LockMarkers(), testing::IsEmpty());
  EXPECT_THAT(AuditEntries(), testing::IsEmpty());
}

// The lock marker's name may already be taken, by a save under way or by a user's own file: the
// save is refused before anything is written, the edited file missing or not.
TEST_F(ServerFileEdit, ASaveWhoseLockNameIsTakenWritesNothing) {
  const auto taken = [](const std::string& lock) {
    return "Cannot save: the file " + lock + " exists (a save under way or a file of that name); nothing was written.";
  };
  const struct {
    const char* name;
    std::function<void(const std::string& lock)> make;
  } kinds[] = {
      {"a user's file", [](const std::string& lock) { lu_test::WriteText(lock, "mine"); }},
      {"a folder", [](const std::string& lock) { fs::create_directory(lock); }},
      {"a link that leads nowhere", [](const std::string& lock) { fs::create_symlink(lock + ".target", lock); }},
  };
  for (const TRoot& root : Roots)
    for (const auto& kind : kinds) {
      const std::string trace = std::string(root.label) + ", " + kind.name;
      WriteFile(root.folder + "notes.txt", "old");
      kind.make(root.folder + "notes.txt.lock");
      kind.make(root.folder + "fresh.txt.lock");
      const auto listing = [&] {
        std::vector<std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(root.folder))
          entries.push_back(entry.path().string() + (entry.is_regular_file() ? "=" + lu_test::ReadText(entry.path()) : ""));
        std::sort(entries.begin(), entries.end());
        return entries;
      };
      const std::vector<std::string> before = listing();
      EXPECT_EQ(EditError(Save(root, "notes.txt", "old", "new")), taken(root.folder + "notes.txt.lock")) << trace;
      EXPECT_EQ(EditError(Save(root, "fresh.txt", "", "new")), taken(root.folder + "fresh.txt.lock")) << trace;
      EXPECT_EQ(listing(), before) << trace;
      fs::remove_all(root.folder + "notes.txt.lock");
      fs::remove_all(root.folder + "fresh.txt.lock");
      // Free again, the name serves as the marker.
      EXPECT_EQ(Edit(Save(root, "notes.txt", "old", "new")), (TStringMap{{"data", "new"}})) << trace;
    }
  EXPECT_THAT(LockMarkers(), testing::IsEmpty());
  EXPECT_THAT(AuditTasks(), testing::Each(testing::Eq("Edit server data")));
}

// The editor keeps to its root as the file browsers do: no link on the way may lead out of it.
TEST_F(ServerFileEdit, LinksOutOfTheRootAreRefused) {
  WriteRootFile("outside/secret.txt", "secret");
  const std::string outside = Root() + "outside/";
  const auto request = [](const TRoot& root, const std::string& task, const std::string& basepath,
                          const std::string& name) {
    TStringMap params = {{"task", task}, {"file", "sub/x.txt"}, {"workspace", root.workspace}};
    TJSONObject details;
    details.Add("basepath", basepath).Add("name", name);
    TJSONObject item;
    item.AddObject("details", details);
    params["item"] = item.GetJSON();
    params["old"] = task == "set" ? "secret" : "";
    params["new"] = "overwritten";
    return params;
  };
  for (const TRoot& root : {Roots[1], Roots[2]}) {
    fs::create_directory_symlink(outside, root.folder + "away");
    fs::create_symlink(outside + "secret.txt", root.folder + "secret.txt");
    fs::create_directory_symlink("../..", root.folder + "up");
    fs::create_symlink("mine.txt", root.folder + "inside.txt");
    WriteFile(root.folder + "mine.txt", "mine");
    const struct {
      const char* name;
      std::string basepath, file;
      std::string error;
    } cases[] = {
        {"a folder link out of the root", "sub/away", "secret.txt", "invalid basepath for edit file"},
        {"a file link out of the root", "sub", "secret.txt", "invalid name for edit file"},
        {"a new file behind a folder link", "sub/away", "new.txt", "invalid basepath for edit file"},
        {"a link up and out", "sub/up", "x.txt", "invalid basepath for edit file"},
        {"a name with ..", "sub", "../../outside/secret.txt", "invalid name for edit file"},
        {"a base path with ..", "sub/../../outside", "secret.txt", "invalid basepath for edit file"},
    };
    for (const auto& c : cases)
      for (const char* task : {"get", "set"})
        EXPECT_EQ(EditError(request(root, task, c.basepath, c.file)), c.error) << root.label << ", " << c.name << ", " << task;
    // A link that stays in the root is followed.
    EXPECT_EQ(Edit(request(root, "get", "sub", "inside.txt")).at("data"), "mine") << root.label;
  }
  EXPECT_EQ(lu_test::ReadText(outside + "secret.txt"), "secret");
  EXPECT_FALSE(fs::exists(outside + "new.txt"));
  EXPECT_THAT(LockMarkers(), testing::IsEmpty());
  EXPECT_THAT(AuditEntries(), testing::IsEmpty());
}

TEST_F(ServerFileEdit, TheSizeLimitHoldsForTextAndNotForPictures) {
  for (const TRoot& root : {Roots[1], Roots[2]}) {
    WriteFile(root.folder + "below.txt", std::string(EditFileSizeLimit - 1, 'x'));
    WriteFile(root.folder + "limit.txt", std::string(EditFileSizeLimit, 'x'));
    EXPECT_EQ(Edit(Params(root, "get", "below.txt")).at("data").size(), size_t(EditFileSizeLimit - 1)) << root.label;
    EXPECT_EQ(Edit(Save(root, "below.txt", std::string(EditFileSizeLimit - 1, 'x'), "y")).at("data"), "y")
        << root.label;
    EXPECT_THAT(EditError(Params(root, "get", "limit.txt")), HasSubstr("too large")) << root.label;
    std::string picture(3 * EditFileSizeLimit, '\0');
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<char>(i * 7);
    WriteFile(root.folder + "big.png", picture);
    TStringMap params = Params(root, "get", "big.png");
    params["fileType"] = "image";
    EXPECT_EQ(Edit(params), (TStringMap{{"data", Base64Encode(picture, 0)}, {"success", "true"}})) << root.label;
  }
  // The databases folder has no limit.
  WriteRootFile("databases/large.txt", std::string(EditFileSizeLimit, 'x'));
  EXPECT_EQ(Edit(Params(Roots[0], "get", "large.txt")).at("data").size(), size_t(EditFileSizeLimit));
}

TEST_F(ServerFileEdit, OnlyUtf8WithoutByteOrderMarkIsShownAsText) {
  const struct {
    const char* name;
    std::string content;
    bool shown;
  } cases[] = {
      {"ASCII", "plain", true},
      {"multi-byte characters", "\xE2\x82\xAC \xF0\x9F\x98\x80", true},
      {"a mark inside the text", "a\xEF\xBB\xBF", true},
      {"a leading byte-order mark", "\xEF\xBB\xBFtext", false},
      {"a lone continuation byte", "a\x80", false},
      {"an overlong form", "\xC0\xAF", false},
      {"a surrogate", "\xED\xA0\x80", false},
      {"a cut sequence", "\xE2\x82", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidUtf8Text(c.content), c.shown) << c.name;
    WriteRootFile("serverdata/sub/f.txt", c.content);
    if (c.shown)
      EXPECT_EQ(Edit(Params(Roots[1], "get", "f.txt")).at("data"), c.content) << c.name;
    else
      EXPECT_EQ(EditError(Params(Roots[1], "get", "f.txt")), OnlyUtf8) << c.name;
    TStringMap image = Params(Roots[1], "get", "f.txt");
    image["fileType"] = "image";
    EXPECT_EQ(Edit(image).at("data"), Base64Encode(c.content, 0)) << c.name;
  }
}

TEST_F(ServerFileEdit, JsonFilesAreCheckedAndSavedAsSent) {
  const TRoot& databases = Roots[0];
  const struct {
    const char* name;
    const TRoot& root;
    std::string file;
    std::string text;
  } cases[] = {
      {"only comments count as an empty object", databases, "app.json", "// nothing yet\n  // really\n"},
      {"an object with comments", Roots[2], "a.json", "// the settings\n{\"a\": [1, 2]}\n"},
      {"remotes as an array", databases, "remotes.json", "// our remotes\n[\"https://h/r.git\", {\"url\": \"x\"}]"},
      // The kind follows the request's "file": a server-data "remotes.json" is a JSON file of its own.
      {"a server-data remotes file names another file", Roots[1], "remotes.json", "{\"not\": \"remotes\"}"},
      {"remotes in other letter case are an ordinary file", databases, "Remotes.json", "{\"a\": 1}"},
      {"a text file is not parsed", databases, "notes.txt", "{ not json"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Edit(Save(c.root, c.file, "", c.text)), (TStringMap{{"data", c.text}})) << c.name;
    EXPECT_EQ(lu_test::ReadText(c.root.folder + c.file), c.text) << c.name;
  }
  // Neither "Remotes.json" nor a server-data file called so is the remotes file.
  EXPECT_EQ(AuditTasks(), (std::vector<std::string>{"Change remotes", "Edit server data"}));
}

// A file in another letter case is a file of its own on this system: saving it changes nothing
// of the server settings.
TEST_F(ServerFileEdit, OnlyTheExactSettingsNameIsTheServerSettings) {
  const std::string changed = R"({"EnableAttrLog": true, "ReportBugPath": "/no/such/folder"})";
  EXPECT_EQ(Edit(Save(Roots[0], "serversettings.json", "", changed)), (TStringMap{{"data", changed}}));
  EXPECT_FALSE(IsAttrLogEnabled());
  EXPECT_THAT(AuditEntries(), testing::IsEmpty());
  EXPECT_EQ(lu_test::ReadText(Root() + "databases/ServerSettings.json"), "{}");

  // "./ServerSettings.json" names the real file and is checked as such.
  EXPECT_EQ(EditError(Save(Roots[0], "./ServerSettings.json", "{}", changed)),
            "'ReportBugPath' directory /no/such/folder does not exists.");
  const std::string enabled = R"({"EnableAttrLog": true})";
  EXPECT_EQ(Edit(Save(Roots[0], "./ServerSettings.json", "{}", enabled)), (TStringMap{{"data", enabled}}));
  EXPECT_TRUE(IsAttrLogEnabled());
  EXPECT_EQ(AuditTasks(), (std::vector<std::string>{"Change server settings"}));
}

TEST_F(ServerFileEdit, AuditEntriesHoldNoSecrets) {
  const std::string oldSettings =
      "// smtp: hunter0\n{\"MailSettings\": {\"host\": \"smtp\", \"Password\": \"hunter1\"}, "
      "\"VentrixAppToken\": {\"credential\": \"vx-key\"}}";
  const std::string newSettings =
      R"({"MailSettings": {"host": "smtp2", "password": {"credential": "mail"}}, "SecretKey": [1, 2],)"
      R"( "CustomData": {"apiKey": "hunter2", "note": "kept"}})";
  WriteServerSettings(oldSettings);
  Edit(Save(Roots[0], "ServerSettings.json", oldSettings, newSettings));
  const std::string oldRemotes = R"([{"url": "https://bob:hunter3@git.example/r.git", "user": "bob"}])";
  const std::string newRemotes =
      R"([{"url": "https://git.example/r.git", "user": "bob", "pass": "hunter4", "PRIVKEY": "hunter5"}, "ssh://h/x"])";
  WriteRootFile("databases/remotes.json", oldRemotes);
  Edit(Save(Roots[0], "remotes.json", oldRemotes, newRemotes));
  Edit(Save(Roots[1], "notes.txt", "", "password: hunter6 stays, it is data"));
  Edit(Save(Roots[2], "notes.txt", "", "no entry"));

  const std::vector<TStringMap> entries = AuditEntries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].at("entry.category"), "Settings");
  EXPECT_EQ(entries[0].at("entry.task"), "Change server settings");
  EXPECT_EQ(entries[0].at("entry.old"),
            R"({"MailSettings":{"host":"smtp","Password":"**********"},"VentrixAppToken":"**********"})");
  EXPECT_EQ(entries[0].at("entry.new"),
            R"({"MailSettings":{"host":"smtp2","password":"**********"},"SecretKey":"**********",)"
            R"("CustomData":{"apiKey":"**********","note":"kept"}})");
  EXPECT_EQ(entries[1].at("entry.task"), "Change remotes");
  EXPECT_EQ(entries[1].at("entry.old"), R"([{"url":"https://bob:**********@git.example/r.git","user":"bob"}])");
  EXPECT_EQ(entries[1].at("entry.new"),
            R"([{"url":"https://git.example/r.git","user":"bob","pass":"**********","PRIVKEY":"**********"},)"
            R"("ssh://h/x"])");
  EXPECT_EQ(entries[2].at("entry.category"), "Data access");
  EXPECT_EQ(entries[2].at("entry.task"), "Edit server data");
  EXPECT_EQ(entries[2].at("entry.file"), "sub/notes.txt");
  const std::string audit = lu_test::ReadText(AuditLogFileName());
  for (const char* secret : {"hunter0", "hunter1", "hunter2", "hunter3", "hunter4", "hunter5", "vx-key"})
    EXPECT_THAT(audit, Not(HasSubstr(secret))) << secret;
}

TEST(MaskedSecretsText, BlankAndBrokenTexts) {
  EXPECT_EQ(MaskedSecretsText(""), "");
  EXPECT_EQ(MaskedSecretsText("// only a comment\n"), "");
  EXPECT_EQ(MaskedSecretsText("{\"pass\": \"x\""), "**********");
  EXPECT_EQ(MaskedSecretsText(R"({"a": {"b": {"token": {"deep": 1}}}, "c": ["u://x:y@z"]})"),
            R"({"a":{"b":{"token":"**********"}},"c":["u://x:**********@z"]})");
  // An "@" after the address's host part is no user part.
  EXPECT_EQ(MaskedSecretsText(R"(["https://h/p:q@r", "mailto:a:b@c"])"), R"(["https://h/p:q@r","mailto:a:b@c"])");
}

// The file changes between the first comparison and the lock marker: the file is a pipe whose
// writer answers each read of the editor, the second only once the marker exists.
TEST_F(ServerFileEdit, AChangeWhileTheMarkerIsMadeIsADesync) {
  const std::string path = Root() + "databases/race.txt";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  const auto until = [](const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  const auto answer = [&](const std::string& text) {
    int fd = -1;
    until([&] { return (fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; });
    if (fd < 0) return;
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
  };
  std::thread writer([&] {
    answer("old");
    until([&] { return fs::exists(path + ".lock"); });
    answer("changed");
  });
  const TStringMap reply = Edit(Save(Roots[0], "race.txt", "old", "new"));
  writer.join();
  EXPECT_EQ(reply, (TStringMap{{"data", "changed"}, {"message", "desync"}}));
  EXPECT_TRUE(fs::is_fifo(path));
  EXPECT_THAT(LockMarkers(), testing::IsEmpty());
}

TEST_F(ServerFileEdit, TheSimpleSettingsPageEditsJsonFilesOnly) {
  WriteRootFile("databases/notes.txt", "text");
  const auto page = [&](const std::string& file) {
    TStringMap params = {{"subtype", "simplesettings"}, {"task", "get"}, {"file", file}};
    return ParseJSONToStringMap(FConsole->HandleQuery(params, &FUpdates).Text());
  };
  EXPECT_EQ(ErrorText([&] { page("notes.txt"); }), "invalid file\n");
  EXPECT_EQ(ErrorText([&] { page("a.JSON"); }), "invalid file\n");
  // Refused before the path check.
  EXPECT_EQ(ErrorText([&] { page("../x.txt"); }), "invalid file\n");
  EXPECT_EQ(page("ServerSettings.json"), (TStringMap{{"data", "{}"}, {"success", "true"}}));
  EXPECT_EQ(ErrorText([&] { page(".json"); }), "(no exception)");
  TStringMap editor = {{"subtype", "editfile"}, {"task", "get"}, {"file", "notes.txt"}};
  EXPECT_EQ(ParseJSONToStringMap(FConsole->HandleQuery(editor, &FUpdates).Text()).at("data"), "text");
}

TEST_F(ServerFileEdit, TheAttributeLogFollowsTheSavedSettings) {
  const struct {
    const char* name;
    std::string settings;
    bool option;
    bool enabled;
  } cases[] = {
      {"on", R"({"EnableAttrLog": true})", false, true},
      {"off although the option is on", R"({"EnableAttrLog": false})", true, false},
      {"absent: the option decides", "{}", true, true},
      {"absent without the option", "// none\n", false, false},
  };
  for (const auto& c : cases) {
    SetAttrLogOption(c.option);
    SetEnableAttrLogServerSetting(c.enabled ? ealssDisabled : ealssEnabled);  // the opposite first
    FConsole->ApplyServerSettingsChange("{}", c.settings);
    EXPECT_EQ(IsAttrLogEnabled(), c.enabled) << c.name;
  }
}

TEST_F(ServerFileEdit, SwitchingOneTimeCodesOnStartsTheGracePeriod) {
  const std::string accounts =
      "('grace', 'G', 'grace:1', 0, 1), ('upper', 'U', 'GRACE-x', 0, 1), ('empty', 'E', '', 0, 1), "
      "('totp', 'T', 'totp', 0, 1), ('group', 'D', '', 1, 1)";
  const struct {
    const char* name;
    std::string oldText;
    std::string newText;
    bool started;
  } cases[] = {
      {"switched on", R"({"SuperAdminTotpEnabled": false})", R"({"SuperAdminTotpEnabled": true})", true},
      {"switched on from absent", "{}", R"({"SuperAdminTotpEnabled": true})", true},
      {"staying on", R"({"SuperAdminTotpEnabled": true})", R"({"SuperAdminTotpEnabled": true, "EnableAttrLog": true})", false},
      {"switched off", R"({"SuperAdminTotpEnabled": true})", R"({"SuperAdminTotpEnabled": false})", false},
  };
  const std::string untouched = "grace=grace:1\nupper=GRACE-x\nempty=\ntotp=totp\ngroup=\n";
  const std::string today = lu_test::Sqlite3(":memory:", "select date('now');");
  const std::string started = "grace=grace-init:" + today.substr(0, 10) + "\nupper=grace-init:" + today.substr(0, 10) +
                              "\nempty=grace-init:" + today.substr(0, 10) + "\ntotp=totp\ngroup=\n";
  for (const auto& c : cases) {
    fs::remove(Root() + "databases/superadmin.db");
    WriteSuperAdmins(accounts);
    FConsole->ApplyServerSettingsChange(c.oldText, c.newText);
    EXPECT_EQ(VerificationMethods(), c.started ? started : untouched) << c.name;
  }
  EXPECT_THAT(TakeCollectedLogMessages(), testing::IsEmpty());

  // Without its database the update fails and says so; the save goes on.
  fs::remove(Root() + "databases/superadmin.db");
  FConsole->ApplyServerSettingsChange("{}", R"({"SuperAdminTotpEnabled": true})");
  EXPECT_THAT(TakeCollectedLogMessages(),
              testing::Contains("Error: failed to update TOTP verification: Superadmin database not found"));
}

TEST_F(ServerFileEdit, SwitchingTelemetrySetsTheRequestsReason) {
  FCore.reset();
  WriteServerSettings(R"({"TelemetryDestination": "memory"})");
  FCore = std::make_unique<TCore>(atWebLive);
  FCore->UserSession.SuperAdminUserName = "root";
  FCore->UserSession.SuperAdminUserId = "7";
  FCore->Telemetry.SetSessionId("s");
  FConsole = std::make_unique<TSuperAdmin>(FCore.get());
  const struct {
    const char* name;
    std::string oldText;
    std::string newText;
    const char* event;  // none: no event is sent
  } cases[] = {
      {"switched off", "{}", R"({"SendTelemetryData": false})", "Telemetry.Off"},
      {"switched on", R"({"SendTelemetryData": false})", R"({"SendTelemetryData": true})", "Telemetry.On"},
      {"removed: on by default", R"({"SendTelemetryData": false})", "{}", "Telemetry.On"},
      {"unchanged", R"({"SendTelemetryData": false})", R"({"SendTelemetryData": false, "x": 1})", nullptr},
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    FCore->Telemetry.Start();
    FConsole->ApplyServerSettingsChange(c.oldText, c.newText);
    FCore->Telemetry.StopRequest(lu_test::NoTelemetryApplication(), "");
    if (c.event) expected.push_back(c.event);
  }
  rapidjson::Document events;
  events.Parse(FCore->Telemetry.InMemoryEventsJSON().c_str());
  ASSERT_TRUE(events.IsArray());
  std::vector<std::string> names;
  for (const rapidjson::Value& event : events.GetArray()) {
    names.push_back(event["data"]["baseData"]["name"].GetString());
    EXPECT_STREQ(event["data"]["baseData"]["properties"]["LocalSuperAdminUserId"].GetString(), "7");
  }
  EXPECT_EQ(names, expected);
  // Outside a request there is no record to give the reason to.
  EXPECT_THAT(lu_test::AssertionReport(
                  [&] { FConsole->ApplyServerSettingsChange("{}", R"({"SendTelemetryData": false})"); }),
              HasSubstr("Telemetry must have started"));
}

}  // namespace
}  // namespace DudizezAzevoz
