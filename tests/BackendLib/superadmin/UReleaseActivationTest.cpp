// Activating a local release in an environment: the preview and its hash, the apply with rows, tag,
// instance index and audit record, and the refusals that leave everything as it was.

#include "fixtures/core/LocalReleases.h"
#include "fixtures/core/ProjectDatabase.h"
#include "fixtures/superadmin/ReleaseConsole.h"
#include "service/UProcess.h"
#include "superadmin/UProjectModifications.h"
#include "storage/UJsonMarkedFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <utility>
#include <map>
#include <string>
#include <vector>

namespace lu_test::inline superadmin {
namespace {

using DudizezAzevoz::TStringMap;

// The refusal's message without the line end the console adds.
template <typename F>
std::string Refusal(F&& f) {
  // When nothing is thrown, the text is "(no exception)" as far as the bare-prefix check below
  // relies on it, so comparing with a real message also proves that the call threw.
  std::string text = ErrorText(std::forward<F>(f));
  // Just one line end goes, so a message that carried a second one would still fail the
  // comparison.
  if (text.ends_with('\n')) text.pop_back();
  return text;
}

class ReleaseActivation : public ReleaseConsoleTest {
 protected:
  // The base set-up comes first because Database() is built from Root(). The server then has one
  // project row, id 1 with code "old", one build "b1", and a release of the module "sales" that
  // names this build. The row belongs to no release, which is why it shows up as a row but not
  // among the old modules.
  void SetUp() override {
    ReleaseConsoleTest::SetUp();
    WriteAuthenticationDatabase(Database(), std::string(OneOrganizationAndUser) + AccessibleProjectRow(1, "old", "old.lup"));
    MakeBuild("b1", "lu~1");
    Sales = Release({"sales"}, "1.0");
  }

  std::string Database() const { return Root() + "databases/authentication.db"; }
  // A local release of one application with modules of the codes; its tag id.
  std::string Release(const std::vector<std::string>& codes, const std::string& name, const std::string& build = "b1") {
    // The build is only written into the release's build file. No build folder is made for it, so
    // a test can name a build that does not exist.
    return "lulocal/" + WriteLocalRelease(Root(), {{"app.lup", ApplicationBytes(codes)}, {".lu/buildver.txt", build}},
                                          "main", name)
                            .Id;
  }
  // The prefix "lulocal/" is eight characters long, so "lulocal/ab12" gives "ab12". A shorter text
  // would make substr throw.
  static std::string Id(const std::string& tagId) { return tagId.substr(8); }
  // One console task serves both steps. With an empty document it answers with the preview and its
  // hash; with a document it applies, and then the hash has to match the present state.
  std::string Activate(const std::string& environment, const std::string& tagId, const std::string& newData = "",
                       const std::string& verify = "") {
    return Task("", {{"subtype", "localApplicationReleases"},
                     {"task", "activateApplicationRelease"},
                     {"envname", environment},
                     {"tagid", tagId},
                     {"newdata", newData},
                     {"verify", verify}});
  }
  // The statement stands between double quotes on the shell's command line: SQL text in single
  // quotes passes unchanged, while a double quote, a dollar sign or a backtick in it would be
  // taken by the shell.
  std::string Sql(const std::string& statement) const { return Shell("sqlite3 '" + Database() + "' \"" + statement + "\""); }
  // A failing command is recorded with EXPECT, since gtest's ASSERT macros return void and can't
  // be used in a function that returns a string. The test therefore goes on with whatever output
  // there was.
  static std::string Shell(const std::string& command) {
    const auto result = DudizezAzevoz::RunProcess("/bin/sh", {}, {"-c", command});
    EXPECT_EQ(result.FExitCode, 0) << result.FStdErr;
    return result.FStdOut;
  }
  // What an activation may change: tags, rows, instance index.
  std::string State() const {
    // The three parts are joined into one text, so a single comparison shows a change in any of
    // them. Some tests call this before the folder of the "prod" instance exists.
    return References(RepoGit(), "refs/tags/luenv/") + Sql("select id, code, name, config, active from project") +
           DudizezAzevoz::StringMapToJSON(DudizezAzevoz::ReadJsonMarkedFile(Root() + "datax/_instances/prod/", "index"));
  }
  // The document an apply sends: the rows as they are to become for the release.
  std::string Modifications(const std::string& tagId) {
    // The returned text is built before the holder is destroyed, so the reading transaction is
    // over by the time the caller's apply starts to write to the same file.
    TSQLiteTransactionHolder holder(Database());
    return DudizezAzevoz::GetProjectModifications(holder.Transaction, {},
                                                  FCore->ScanApplications("lu-git://tag/" + Id(tagId) + "/"))
        .Document.GetJSON();
  }
  // Commits when it goes out of scope, which also ends the transaction if the scan of the release
  // throws.
  struct TSQLiteTransactionHolder {
    explicit TSQLiteTransactionHolder(const std::string& path)
        : Transaction(path, DudizezAzevoz::dbtEndUserInfo, false, DudizezAzevoz::dbModeReadOnly, "test") {}
    ~TSQLiteTransactionHolder() { Transaction.Commit(); }
    DudizezAzevoz::TSQLiteTransaction Transaction;
  };
  // Callers that depend on a hash being there check that the result has 40 characters.
  static std::string Member(const std::string& json, const std::string& name) {
    return DudizezAzevoz::ParseJSONToFlatStringMap(json)[name];
  }

  std::string Sales;
};

TEST_F(ReleaseActivation, PreviewThenApplyActivatesTheRelease) {
  // Taken before the preview, to show that asking for one changes neither tags nor rows nor the
  // index.
  const std::string before = State();
  const std::string preview = Activate("prod", Sales);
  EXPECT_EQ(State(), before);
  const std::string dbmods = R"({"old":{"id":"1","code":"old","name":"Name of old","config":"old.lup","active":true}})";
  // Everything but the hash is spelled out. The hash is copied from the reply itself, so this line
  // says nothing about its value; the check with sha1sum below does.
  EXPECT_EQ(preview, R"({"oldmods":{},"newmods":{"sales":{"Code":"sales","Name":"Module sales","Config":"app.lup"}},)"
                     R"("dbmods":)" + dbmods + R"(,"verify":")" + Member(preview, "verify") + R"("})");
  // The hash over the state text, worked out apart.
  const std::string text =
      R"({"oldref":"<empty>","newref":")" + Id(Sales) + R"(","dbmods":)" + dbmods + R"(,"ltags":"{}"})";
  // printf adds no line end, which would change the hash. sha1sum prints the digest followed by a
  // file name, so cut keeps the 40 digits and tr turns them to upper case. The line end that
  // remains is why one is added to the expected side.
  EXPECT_EQ(Shell("printf '%s' '" + text + "' | sha1sum | cut -c1-40 | tr a-f A-F"), Member(preview, "verify") + "\n");

  EXPECT_EQ(Activate("prod", Sales, Modifications(Sales), Member(preview, "verify")), R"({"success":true})");
  EXPECT_EQ(References(RepoGit(), "refs/tags/luenv/"), "refs/tags/luenv/prod " + Id(Sales) + "\n");
  // "old" stays active: it was no module of a release formerly active in this environment, so the
  // activation has no reason to switch it off.
  EXPECT_EQ(Sql("select code, active from project order by code"), "old|1\nsales|1\n");
  const auto index = DudizezAzevoz::ReadJsonMarkedFile(Root() + "datax/_instances/prod/", "index");
  // The comparison is of the whole map, so a further entry in the index would fail too. "b1" comes
  // from the release's build file.
  EXPECT_EQ(index, (std::map<std::string, std::string>{{"build-other", "b1"}, {"envtagid-other", Id(Sales)}}));
  const TStringMap audit = AuditEntries().back();
  EXPECT_EQ(audit.at("entry.task"), "Activate application release");
  EXPECT_EQ(audit.at("entry.environment"), "prod");
  // An environment without a release is recorded with the same "<empty>" that goes into the hash
  // text, and with an empty name.
  EXPECT_EQ(audit.at("entry.old.id"), "<empty>");
  EXPECT_EQ(audit.at("entry.old.name"), "");
  EXPECT_EQ(audit.at("entry.new.id"), Id(Sales));
  // The display name is put together from the branch and the name that Release() passes on, "main"
  // and "1.0".
  EXPECT_EQ(audit.at("entry.new.name"), "main/1.0");

  // The next release replaces it: the old one's modules are listed and switched off.
  const std::string next = Release({"buy"}, "2.0");
  const std::string second = Activate("prod", next);
  EXPECT_NE(second.find(R"("oldmods":{"sales":)"), std::string::npos) << second;
  // The second release was only previewed, so the last audit record is still that of the first: a
  // preview leaves no record.
  EXPECT_EQ(AuditEntries().back().at("entry.new.id"), Id(Sales));
}

TEST_F(ReleaseActivation, AnythingChangedSinceThePreviewIsAMidAirCollision) {
  // The link makes the tag of "test" part of what the hash covers, which the last case needs. The
  // release "other" shares no module code with "sales", so tagging "test" with it can't cause a
  // refusal for a duplicate code instead.
  FCore->ServerSettings.LinkedEnvironments = {{"test", "prod"}};
  const std::string other = Release({"other"}, "3.0");
  // Each change happens between preview and apply. The case without a function changes nothing and
  // sends an empty hash, to show that leaving the hash out does not get round the comparison.
  const std::vector<std::pair<std::string, std::function<void()>>> changes = {
      {"nothing, but no hash", nullptr},
      {"a new row", [this] { Sql("insert into project (id, name, code, config) values (7, 'n', 'n', 'n')"); }},
      {"a row's name", [this] { Sql("update project set name = 'x' where id = 1"); }},
      {"a row's active flag", [this] { Sql("update project set active = 0 where id = 1"); }},
      {"the environment tag", [&] { SetEnvironmentRelease(Root(), "prod", Id(other)); }},
      {"a linked tag", [&] { SetEnvironmentRelease(Root(), "test", Id(other)); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    WriteAuthenticationDatabase(Database(), std::string(OneOrganizationAndUser) + AccessibleProjectRow(1, "old", "old.lup"));
    // Both tags go and the database is written anew in each round, so that a change from one case
    // can't reach the next. The result of git is not looked at, because in most rounds there is no
    // tag to delete.
    for (const char* environment : {"prod", "test"})
      DudizezAzevoz::RunProcess("/usr/bin/git", {}, {"--git-dir", RepoGit(), "update-ref", "-d", std::string("refs/tags/luenv/") + environment});
    const std::string verify = Member(Activate("prod", Sales), "verify");
    // An empty hash would be refused as a collision as well, and the cases would then pass without
    // testing their change.
    ASSERT_EQ(verify.size(), 40u);
    if (change) change();
    // Taken after the change, so that the later comparison shows only what the refused apply did.
    const std::string before = State();
    // The document is worked out after the change and so fits the present rows. Only the hash is
    // out of date, which leaves it as the one reason for the refusal.
    EXPECT_EQ(Refusal([&] { Activate("prod", Sales, Modifications(Sales), change ? verify : ""); }),
              "Mid-air collision detected.");
    EXPECT_EQ(State(), before);
  }
}

TEST_F(ReleaseActivation, RefusalsChangeNothing) {
  // "prod" is also linked to itself, to show that an environment is not compared with itself.
  // "test" has "sales" live, which blocks the release Sales but not "fresh".
  FCore->ServerSettings.LinkedEnvironments = {{"test", "prod"}, {"prod", "prod"}};
  SetEnvironmentRelease(Root(), "test", Id(Release({"buy", "sales"}, "4.0")));
  const std::string empty = Release({}, "5.0");
  const std::string fresh = Release({"fresh"}, "7.0");
  // An empty newData means that the preview itself is to be refused. Otherwise a valid preview is
  // made first and the apply is refused.
  struct TCase {
    std::string name, environment, tagId, newData;
    std::string expected;
  };
  // "Prod" differs from the known environment in case only, so names are matched exactly. The
  // second case passes a valid id that just lacks the prefix.
  const std::vector<TCase> cases = {
      {"unknown environment", "Prod", fresh, "", "Invalid environment: Prod"},
      {"no prefix", "prod", Id(fresh), "", "Invalid tagid: " + Id(fresh)},
      {"no modules", "prod", empty, "", "Cannot activate release without any modules in it."},
      {"code live in a linked environment", "prod", Sales, "",
       "Duplicate application code: 'sales' already exists in linked environment 'test'"},
      {"no object", "prod", fresh, "[]", "Expected JSON object."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = State();
    std::string verify;
    // With a current hash the refusal must come from the document "[]". With an empty one it would
    // be the collision message.
    if (!c.newData.empty()) verify = Member(Activate(c.environment, c.tagId), "verify");
    EXPECT_EQ(Refusal([&] { Activate(c.environment, c.tagId, c.newData, verify); }), c.expected);
    EXPECT_EQ(State(), before);
    // A refusal must not even leave an empty instance folder behind, which State() alone might not
    // show.
    EXPECT_FALSE(std::filesystem::exists(Root() + "datax/_instances/prod"));
  }
  // "lulocal/" alone passes the prefix and fails at the lookup.
  EXPECT_NE(Refusal([&] { Activate("prod", "lulocal/"); }), "(no exception)");
  // A linked environment without a tag, and the environment itself, take no part.
  EXPECT_NE(Activate("prod", fresh).find("\"verify\""), std::string::npos);
}

// A database at the data-set root is some data set's, not the server's: the rows are read from the
// file they are written to, so that its ids are applied to their own rows.
TEST_F(ReleaseActivation, TheServersRowsAreReadAndWrittenWhateverADataSetHolds) {
  // Both databases have a row with id 1, but under different codes. Were the rows read from this
  // file and written to the server's, the change meant for "stranger" would land on "old".
  const std::string dataset = Root() + "datax/_datasets/authentication.db";
  WriteAuthenticationDatabase(dataset, std::string(OneOrganizationAndUser) + AccessibleProjectRow(1, "stranger", "x.lup"));
  // The statement is in single quotes here, so it may contain none itself.
  const auto rows = [](const std::string& database) {
    return Shell("sqlite3 '" + database + "' 'select id, code, name, config, active from project order by id'");
  };
  const std::string datasetRows = rows(dataset);

  const std::string preview = Activate("prod", Sales);
  EXPECT_NE(preview.find(R"("dbmods":{"old":{"id":"1","code":"old","name":"Name of old","config":"old.lup")"),
            std::string::npos)
      << preview;
  EXPECT_EQ(Activate("prod", Sales, Modifications(Sales), Member(preview, "verify")), R"({"success":true})");
  // The existing row keeps its id and the module of the release is added with the next one, 2.
  EXPECT_EQ(Sql("select id, code, config, active from project order by id"), "1|old|old.lup|1\n2|sales|app.lup|1\n");

  // The command line works the rows out itself, from the same file.
  DudizezAzevoz::TSuperAdminBase(FCore.get()).ActivateApplicationRelease("test", "x", Release({"other"}, "2.0"), "", "", false);
  // Here an empty document and an empty hash lead to an apply, not to a preview. "sales" stays
  // active because it is live in "prod", while this call activates for "test", which had no
  // release before.
  EXPECT_EQ(Sql("select id, code, config, active from project order by id"),
            "1|old|old.lup|1\n2|sales|app.lup|1\n3|other|app.lup|1\n");
  EXPECT_EQ(rows(dataset), datasetRows);
}

TEST_F(ReleaseActivation, AMissingBuildIsOverriddenInADevelopmentRunWithOneWarning) {
  // No folder is made for "b9"; the fixture has only "b1".
  const std::string unbuilt = Release({"sales"}, "8.0", "b9");
  // Taking the messages also empties the collection, so the next check sees only what the preview
  // logs.
  DudizezAzevoz::TakeCollectedLogMessages();
  const std::string verify = Member(Activate("prod", unbuilt), "verify");
  EXPECT_EQ(DudizezAzevoz::TakeCollectedLogMessages(), std::vector<std::string>{});
  EXPECT_EQ(Activate("prod", unbuilt, Modifications(unbuilt), verify), R"({"success":true})");
  const std::vector<std::string> warnings = DudizezAzevoz::TakeCollectedLogMessages();
  // The preview stayed silent, so the one warning belongs to the apply.
  EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                          [](const std::string& m) { return m.find("(devmode override)") != std::string::npos; }),
            1);
  // A non-interactive run activates without a word.
  DudizezAzevoz::TSuperAdminBase(FCore.get()).ActivateApplicationRelease("test", "x", Release({"other"}, "9.0", "b9"), "", "", false);
  // This release names the missing "b9" too, so the silence is not due to a build that was found.
  EXPECT_EQ(DudizezAzevoz::TakeCollectedLogMessages().size(), 0u);
  EXPECT_NE(References(RepoGit(), "refs/tags/luenv/test").find("refs/tags/luenv/test"), std::string::npos);
  // It works the rows out itself: the release's module gets its row.
  EXPECT_EQ(Sql("select code, active from project where code = 'other'"), "other|1\n");
}

// Under an installed program the release's build must be an installed folder below "builds/",
// whatever its name; a name that leads out of it is never looked at and is refused as missing.
TEST_F(ReleaseActivation, TheBuildIsAnyInstalledFolderBelowTheBuilds) {
  // The third folder really exists, next to the builds and not below them, so its refusal can't be
  // explained by a folder that is not there.
  MakeBuild("_x", "lu~x");
  MakeBuild("temp", "lu~temp");
  MakeBuild("../escaped", "lu~escaped");
  const std::string hidden = Release({"sales"}, "6.0", "_x");
  const std::string temp = Release({"sales"}, "6.1", "temp");
  const std::string escaping = Release({"sales"}, "6.2", "../escaped");
  const std::string unbuilt = Release({"sales"}, "6.3", "b9");
  const std::string none = Release({"sales"}, "6.4", "");
  // Up to here the run counts as a development run, in which a missing build is overridden.
  // Without this call the three refusals below would not happen.
  RunFromBuild("b1");
  for (const std::string& tagId : {hidden, temp}) {
    SCOPED_TRACE(tagId);
    EXPECT_EQ(Member(Activate("prod", tagId), "verify").size(), 40u);
  }
  // A name that leads out, a name without a folder and an empty name all end in the same message,
  // and already at the preview.
  for (const std::string& tagId : {escaping, unbuilt, none}) {
    SCOPED_TRACE(tagId);
    EXPECT_EQ(Refusal([&] { Activate("prod", tagId); }), "Build version needed for release missing or invalid.");
  }
}

TEST_F(ReleaseActivation, ABuildOutsideTheBuildsIsOverriddenInADevelopmentRunAsAMissingOne) {
  MakeBuild("../escaped", "lu~escaped");
  const std::string escaping = Release({"sales"}, "6.2", "../escaped");
  const std::string verify = Member(Activate("prod", escaping), "verify");
  // Drops what the preparation and the preview logged, so that the count covers the apply alone.
  DudizezAzevoz::TakeCollectedLogMessages();
  EXPECT_EQ(Activate("prod", escaping, Modifications(escaping), verify), R"({"success":true})");
  const std::vector<std::string> messages = DudizezAzevoz::TakeCollectedLogMessages();
  // The whole message is compared here, so the text for an existing folder outside the builds is
  // exactly that for a missing one.
  EXPECT_EQ(std::count(messages.begin(), messages.end(),
                       "Warning: Build version needed for release missing or invalid. (devmode override)."),
            1);
}

}  // namespace
}  // namespace lu_test::inline superadmin
