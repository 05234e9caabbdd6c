#include "datasources/UDatasourceScript.h"

#include "UAssert.h"
#include "UInstallLayout.h"
#include "UStreams.h"
#include "core/UCore.h"
#include "datasources/UDatasourceFactory.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/tables/DataSetTesting.h"
#include "service/UCommandLineParams.h"

#include <QDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using namespace DudizezAzevoz;
using lu_test::ErrorText;
using lu_test::NamesOf;
using lu_test::TextsOf;
using testing::ElementsAre;
using testing::HasSubstr;

// An installation in a temporary folder whose "scripts/" folder holds the test's scripts.
class DatasourceScript : public lu_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    FOld = GetInstallLayout();
    auto layout = std::make_unique<TInstallLayout>(TInstallLayout::Unpublished());
    layout->FInstallDir = At("");
    layout->FDataScriptsDir = At("datascripts/");
    SetInstallLayout(std::move(layout));
    QDir().mkpath(QString::fromStdString(At("datascripts")));
  }
  void TearDown() override { SetInstallLayout(std::make_unique<TInstallLayout>(FOld)); }

  void AddScript(const std::string& name, const std::string& package, const std::string& code) {
    QDir().mkpath(QString::fromStdString(At("scripts/" + name)));
    if (!package.empty()) WriteFile(At("scripts/" + name + "/package.json"), package);
    WriteFile(At("scripts/" + name + "/index.js"), "const fs = require('fs');\n" + code);
  }
  static std::unique_ptr<TDatasource> Make(const std::string& connection) {
    lu::NamedCommandlineParams params = SplitConnectionString(connection);
    return CreateDatasource(params);
  }
  static std::unique_ptr<TVisualizationDataSet> Load(const TDatasource& source) {
    auto ds = std::make_unique<TVisualizationDataSet>();
    dynamic_cast<const IDataRawLoader&>(source).Open("/base/", TRawDataLoader(ds.get()));
    return ds;
  }

  TInstallLayout FOld = TInstallLayout::Unpublished();
};

TEST_F(DatasourceScript, TheThreeOutputs) {
  AddScript("lun", "", "fs.writeFileSync('output.lun', 'native bytes');");
  AddScript("csv", R"({"lumora_output":"csv"})", "fs.writeFileSync('output.csv', 'a;b\\n1;\"x;y\"\\n');");
  AddScript("cfg", R"({"lumora_output":"cfg"})",
            "fs.writeFileSync('t.txt', 'k,v\\n3,4\\n');\n"
            "fs.writeFileSync('output.cfg', JSON.stringify({driver: '{lufile}', filename: 't.txt', delim: ','}));");
  const auto lun = Make("driver={luscript};script=lun");
  ASSERT_EQ(lun->OutputMethod(), dsiNativeStream);
  const auto stream = dynamic_cast<const IDataNativeStream&>(*lun).OpenStream("/base/");
  std::string bytes(12, '\0');
  EXPECT_EQ(stream->Read(bytes.data(), 12), 12);
  EXPECT_EQ(bytes, "native bytes");

  const auto csv = Make("driver={luscript};script=csv");
  ASSERT_EQ(csv->OutputMethod(), dsiRawLoader);
  const auto table = Load(*csv);
  EXPECT_THAT(NamesOf(*table), ElementsAre("a", "b"));
  EXPECT_THAT(TextsOf(*table, 1), ElementsAre("x;y"));

  const auto cfg = Load(*Make("driver={luscript};script=cfg"));
  EXPECT_THAT(NamesOf(*cfg), ElementsAre("k", "v"));
  EXPECT_THAT(TextsOf(*cfg, 0), ElementsAre("3"));
}

TEST_F(DatasourceScript, ArgumentsReachTheScriptAndAreRemoved) {
  // The script reports its arguments, the mode of its folder and NODE_PATH as a CSV table.
  AddScript("args", R"({"lumora_output":"csv","lumora_datafile_args":{"body":"body.txt"}})",
            "const args = fs.readFileSync('args.json', 'utf8');\n"
            "const mode = (fs.statSync('.').mode & 0o777).toString(8);\n"
            "const body = fs.existsSync('body.txt') ? fs.readFileSync('body.txt', 'utf8') : '-';\n"
            "const q = s => '\"' + s.replace(/\"/g, '\"\"') + '\"';\n"
            "fs.writeFileSync('output.csv', 'args;mode;body;nodepath;argv\\n' + [args, mode, body, "
            "process.env.NODE_PATH, process.argv.slice(2).join(' ')].map(q).join(';') + '\\n');");
  const auto none = Load(*Make("driver={luscript};script=args"));
  EXPECT_THAT(TextsOf(*none, 0), ElementsAre("{}"));
  EXPECT_THAT(TextsOf(*none, 1), ElementsAre("700"));
  EXPECT_THAT(TextsOf(*none, 4), ElementsAre("lu-basedir=/base/ @args.json"));
  const std::string nodePath = TextsOf(*none, 3)[0];
  EXPECT_FALSE(nodePath.starts_with(":")) << nodePath;
  EXPECT_THAT(nodePath, HasSubstr("nodejs/node_modules/"));

  const auto some = Load(*Make("driver={luscript};script=args;query=a=1&body=hello"));
  EXPECT_THAT(TextsOf(*some, 0)[0], HasSubstr("\"a\":\"1\""));
  EXPECT_THAT(TextsOf(*some, 0)[0], HasSubstr("\"body\":\"*\""));
  EXPECT_THAT(TextsOf(*some, 2), ElementsAre("hello"));
}

TEST_F(DatasourceScript, RefusedScriptsAndParameters) {
  AddScript("fails", "", "process.exit(3);");
  AddScript("odd", R"({"lumora_output":"xml"})", "");
  AddScript("mem", "", "");
  struct Case {
    const char* name;
    const char* connection;
    const char* error;
  };
  const Case cases[] = {
      {"an absolute path", "driver={luscript};script=/etc/passwd", "Script needs to be a relative path."},
      {"climbing out", "driver={luscript};script=../x", "Script needs to be a relative path."},
      {"the reserved output", "driver={luscript};script=fails;query=output=x", "'output' parameter is reserved."},
      {"a missing script", "driver={luscript};script=none", "Script doesn't exist."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorText([&] { Make(c.connection); }), c.error);
  }
  const auto fails = Make("driver={luscript};script=fails");
  EXPECT_EQ(ErrorText([&] { dynamic_cast<const IDataNativeStream&>(*fails).OpenStream("/base/"); }),
            "Script failed, exitcode: 3");
  EXPECT_EQ(ErrorText([&] { Make("driver={luscript};script=odd")->OutputMethod(); }), "Unsupported output method.");
  const auto mem = Make("driver={luscript};script=mem;query=NodeMemMB=100");
  EXPECT_EQ(ErrorText([&] { dynamic_cast<const IDataNativeStream&>(*mem).OpenStream("/base/"); }),
            "NodeMemMB is not supported as it is not needed anymore.");
  EXPECT_TRUE(TDatasourceScript::ScriptExists("fails"));
  EXPECT_FALSE(TDatasourceScript::ScriptExists("none"));
}

// A path parameter of an application in the version store reaches the script as a copy in its
// work folder; of an application in a folder, as the folder followed by the value.
TEST_F(DatasourceScript, PathParametersOfVersionStoreApplicationsAreCopied) {
  AddScript("paths", R"({"lumora_output":"csv","lumora_filepath_args":["file","absent"]})",
            "const args = JSON.parse(fs.readFileSync('args.json', 'utf8'));\n"
            "const body = fs.existsSync(args.file) ? fs.readFileSync(args.file, 'utf8') : '-';\n"
            "fs.writeFileSync('output.csv', 'file;body;other\\n' + [args.file, body, args.other].join(';') + '\\n');");
  // A release holds the file; the core's reader reads it from there.
  const TCore core(atWebLive);
  const std::string tag = lu_test::WriteRelease(At(""), "prod", {{"d/in.txt", "from the store"}});
  const TDatasourceContext context = DatasourceContextOf(core);
  const auto load = [](const TDatasource& source, const std::string& baseDir) {
    auto ds = std::make_unique<TVisualizationDataSet>();
    dynamic_cast<const IDataRawLoader&>(source).Open(baseDir, TRawDataLoader(ds.get()));
    return ds;
  };
  lu::NamedCommandlineParams params = SplitConnectionString("driver={luscript};script=paths;query=file=d/in.txt&other=o");
  const auto source = CreateDatasource(params, context);

  // Only the release's "d/in.txt" holds the text that the copy shows.
  const auto stored = load(*source, "lu-git://tag/" + tag + "/");
  const std::string copy = TextsOf(*stored, 0)[0];
  EXPECT_TRUE(copy.ends_with("/lumora_filepath_args/file.txt")) << copy;
  EXPECT_FALSE(copy.starts_with("lu-git://")) << copy;
  EXPECT_THAT(TextsOf(*stored, 1), ElementsAre("from the store"));
  // Parameters that are no paths stay as they are.
  EXPECT_THAT(TextsOf(*stored, 2), ElementsAre("o"));

  QDir().mkpath(QString::fromStdString(At("app/d")));
  WriteFile(At("app/d/in.txt"), "from the folder");
  const auto local = load(*source, At("app/"));
  EXPECT_THAT(TextsOf(*local, 0), ElementsAre(At("app/d/in.txt")));
  EXPECT_THAT(TextsOf(*local, 1), ElementsAre("from the folder"));

  // Without the core's reader the store cannot be read.
  const auto alone = Make("driver={luscript};script=paths;query=file=d/in.txt");
  EXPECT_EQ(ErrorText([&] { load(*alone, "lu-git://tag/7/"); }),
            "Reading from the version store is not available: lu-git://tag/7/d/in.txt");
}

// A script that leaves no output fails the load with the file's own error.
TEST_F(DatasourceScript, AMissingOutputFailsWithTheFilesError) {
  AddScript("silent", "", "");
  AddScript("silentcfg", R"({"lumora_output":"cfg"})", "");
  const auto lun = Make("driver={luscript};script=silent");
  const std::string lunError = ErrorText([&] { dynamic_cast<const IDataNativeStream&>(*lun).OpenStream("/base/"); });
  EXPECT_THAT(lunError, testing::StartsWith("Failed to open file: "));
  EXPECT_THAT(lunError, testing::EndsWith("/output.lun"));
  const auto cfg = Make("driver={luscript};script=silentcfg");
  const std::string cfgError = ErrorText([&] { Load(*cfg); });
  EXPECT_THAT(cfgError, testing::StartsWith("Failed to open file: "));
  EXPECT_THAT(cfgError, testing::EndsWith("/output.cfg"));
}

TEST_F(DatasourceScript, AnotherServerSettingIsAnInternalError) {
  AddScript("settings", R"({"lumora_serversettings_needed":["Other"]})", "");
  const auto source = Make("driver={luscript};script=settings");
  const std::string error =
      ErrorText([&] { dynamic_cast<const IDataNativeStream&>(*source).OpenStream("/base/"); });
  EXPECT_EQ(error, "Internal error: 'Other' is not a contained in 'lumora_serversettings_needed'. " +
                       lu::BugReportHint());
}

// A script that asks for the script handlers receives the server's, as a JSON object.
TEST_F(DatasourceScript, TheServersScriptHandlersReachAScriptThatNeedsThem) {
  AddScript("handlers", R"({"lumora_output":"csv","lumora_serversettings_needed":["GenericScriptHandlers"]})",
            "const args = JSON.parse(fs.readFileSync('args.json', 'utf8'));\n"
            "const handlers = JSON.parse(args['lu-settings-GenericScriptHandlers']);\n"
            "fs.writeFileSync('output.csv', 'kinds;py\\n' + Object.keys(handlers).length + ';' + handlers.py + '\\n');");
  TDatasourceContext context;
  context.GenericScriptHandlers = {{"py", "/usr/bin/python3"}, {"r", "/usr/bin/Rscript"}};
  lu::NamedCommandlineParams params = SplitConnectionString("driver={luscript};script=handlers");
  const auto source = CreateDatasource(params, context);
  const auto ds = Load(*source);
  EXPECT_THAT(TextsOf(*ds, 0), ElementsAre("2"));
  EXPECT_THAT(TextsOf(*ds, 1), ElementsAre("/usr/bin/python3"));
}

// The catalogue: installed scripts before data scripts of the same name, no "node_modules" of the
// data scripts (the installation's own is a script like any other), no scripts without a
// description, defaults for missing keywords, remarks and examples.
TEST_F(DatasourceScript, TheCatalogueOfScripts) {
  const auto package = [this](const std::string& folder, const std::string& json) {
    QDir().mkpath(QString::fromStdString(At(folder)));
    WriteFile(At(folder + "/package.json"), json);
  };
  package("scripts/a", R"({"description":"Installed A","keywords":["x","y"],"remarks":["r"],"examples":[{"q":1}]})");
  package("datascripts/a", R"({"description":"Data A"})");
  package("datascripts/b", R"({"description":"B","lumora_output":"csv"})");
  package("datascripts/node_modules", R"({"description":"modules"})");
  package("scripts/node_modules", R"({"description":"Installed modules"})");
  package("scripts/c", R"({"name":"no description"})");
  package("scripts/d", R"({"description":)");
  QDir().mkpath(QString::fromStdString(At("scripts/e")));
  WriteFile(At("scripts/file.js"), "");
  std::string json;
  const auto logged = lu_test::LoggedWhile([&] { json = TDatasourceScript::ScriptHelpEntriesJson(); });
  EXPECT_EQ(json,
            R"([{"name":"luscript: a","desc":"Installed A","keys":["x","y"],"remarks":["r"],"examples":[{"q":1}],)"
            R"("nodeid":"luscript-a","parentid":-1},)"
            R"({"name":"luscript: b","desc":"B","keys":["luscript"],"remarks":[],"examples":[],)"
            R"("nodeid":"luscript-b","parentid":-1},)"
            R"({"name":"luscript: node_modules","desc":"Installed modules","keys":["luscript"],"remarks":[],)"
            R"("examples":[],"nodeid":"luscript-node_modules","parentid":-1}])");
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_THAT(logged[0], testing::StartsWith("Error: Parsing script help entries: JSON parsing failed"));
  EXPECT_THAT(logged[1], testing::StartsWith("Error: Parsing script help entries: "));
}

TEST(NodePath, JoinsWithAColonAndSkipsAnEmptyInheritedPart) {
  EXPECT_EQ(JoinNodePath("", ":/i/node_modules/"), "/i/node_modules/");
  EXPECT_EQ(JoinNodePath("/a", ":/i/node_modules/"), "/a:/i/node_modules/");
  EXPECT_EQ(JoinNodePath("/a", "/i/node_modules/"), "/a:/i/node_modules/");
}

}  // namespace
