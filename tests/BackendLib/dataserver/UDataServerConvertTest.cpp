// The data server's data-file functions: masks, connection strings, conversion, merging files and
// exporting the marked tables of an application.

#include "dataserver/UDataServerConvert.h"

#include "application/document/UApplication.h"
#include "export/UDataSetExport.h"
#include "fixtures/dataserver/DataServerTesting.h"
#include "fixtures/dataserver/ExportTablesApplication.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/UVisualizationDataSet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::TDataServerOutcome;
using testing::HasSubstr;
namespace fs = std::filesystem;

// Pieces are divided at semicolons and each piece at its first equals sign, so "Pwd=a=b" gives
// "pwd" the value "a=b". Names are lowered, which makes "Uid" and "UID" one parameter whose later
// value stays. The error quotes the piece untrimmed, hence the two blanks before "Trusted".
TEST(DataServerConnectionString, PiecesBecomeTrimmedParameters) {
  const struct {
    const char* name;
    std::string text;
    std::map<std::string, std::string> params;
    std::string error;
  } rows[] = {
      {"DriverAndServer", "Driver={SQL Server}; Server = db1 ", {{"driver", "{SQL Server}"}, {"server", "db1"}}, ""},
      {"EmptyPiecesSkipped", ";;Database=x;; ;", {{"database", "x"}}, ""},
      {"ValueWithEquals", "Pwd=a=b", {{"pwd", "a=b"}}, ""},
      {"LaterPieceWins", "Uid=a;UID=b", {{"uid", "b"}}, ""},
      {"PieceWithoutEquals", "Driver=x; Trusted", {}, "Invalid argument:  Trusted"},
  };
  for (const auto& row : rows) {
    lu::NamedCommandlineParams params;
    std::string error;
    try {
      SetConnectionStringParams(params, row.text);
    } catch (const std::exception& e) {
      error = e.what();
    }
    EXPECT_EQ(error, row.error) << row.name;
    // Pieces before the bad one may already be stored, so whatever is there is taken out unchecked
    // before the parameters are destroyed.
    if (!row.error.empty()) {
      params.TakeAll();
      continue;
    }
    // The expected map is rebuilt because TakeAll gives a map with another comparator type, and
    // the two types cannot be compared directly.
    EXPECT_EQ(params.TakeAll(), (std::map<std::string, std::string, std::less<>>(row.params.begin(), row.params.end())))
        << row.name;
  }
}

// A name is refused for either kind of slash, a colon or a control character, and when it is
// empty, "." or "..". Leading dots alone do no harm, as in "..x". The bytes C2 9F are a control
// character in UTF-8 while C3 A9 is a letter, so bytes above 7F can be neither refused nor
// accepted as a group.
TEST(DataServerTableFileNames, OnlyOnePlainComponent) {
  const struct {
    const char* name;
    bool plain;
  } rows[] = {{"Orders", true}, {"Orders 2024.v1", true}, {"..x", true},       {"../x", false},
              {"a/b", false},   {"a\\b", false},          {"..", false},       {".", false},
              {"", false},      {"c:x", false},           {"tab\tname", false},
              {"c1\xC2\x9Fname", false}, {"caf\xC3\xA9", true}};
  for (const auto& row : rows) EXPECT_EQ(IsPlainFileName(row.name), row.plain) << row.name;
}

class DataServerFiles : public lu_test::DataServerCoreTest {
 protected:
  void SetUp() override {
    DataServerCoreTest::SetUp();
    // A folder whose name fits "*.csv": masks must leave it out. Together with "B.CSV" beside
    // "b.csv" it keeps a careless match from passing the tests below.
    fs::create_directories(At("in/d.csv"));
    WriteFile(At("in/a.csv"), "A\tB\n1\t2\n");
    // Shares column A with a.csv but not B or C, which is what the merge test needs.
    WriteFile(At("in/b.csv"), "A\tC\n3\t4\n5\t6\n");
    WriteFile(At("in/c.txt"), "A\nq\n");
    WriteFile(At("in/B.CSV"), "A\nupper\n");
  }
  // The file's records as JSON, read back through the same loading.
  std::string Records(const std::string& path) {
    // Starts out null and is filled by the loading. Messages logged on the way are dropped, so a
    // test that checks the log has to take its lines before calling this.
    std::unique_ptr<TVisualizationDataSet> dataSet;
    lu_test::CapturedStderr([&] { LoadDataSetFromFile(*Core, dataSet, path); });
    dataSet->ExportToFile(At("records.json"));
    TakeCollectedLogMessages();
    return ReadFile(At("records.json"));
  }
};

// A path without a wildcard comes back as it is, even if no such file exists, so the later loading
// can report it. A mask without a match, or in a folder that does not exist, gives an empty list
// and no error.
TEST_F(DataServerFiles, MasksExpandToTheMatchingFilesOfTheirFolder) {
  const std::string in = At("in/");
  const struct {
    const char* name;
    std::string path;
    std::vector<std::string> paths;
  } rows[] = {
      {"Star", in + "*.csv", {in + "a.csv", in + "b.csv"}}, {"QuestionMark", in + "?.txt", {in + "c.txt"}},
      {"CaseMatters", in + "*.CSV", {in + "B.CSV"}},        {"NoMatch", in + "*.none", {}},
      {"MissingFolder", At("nowhere/*.csv"), {}},           {"PlainPathExisting", in + "a.csv", {in + "a.csv"}},
      {"PlainPathMissing", in + "zz.csv", {in + "zz.csv"}},
  };
  for (const auto& row : rows) EXPECT_EQ(ExpandFileMask(row.path), row.paths) << row.name;
  // The results follow the order of the arguments and are not sorted together: c.txt stays before
  // a.csv.
  EXPECT_EQ(ExpandFileMasks({in + "?.txt", in + "*.none", in + "a.csv"}),
            (std::vector<std::string>{in + "c.txt", in + "a.csv"}));
}

// A mask lists what the folder walks list: hidden files too, links to files not.
TEST_F(DataServerFiles, AMaskTakesHiddenFilesAndLeavesLinksOut) {
  const std::string folder = At("masked/");
  fs::create_directories(folder);
  WriteFile(folder + "a.csv", "A\n1\n");
  WriteFile(folder + ".h.csv", "A\n2\n");
  // The link's name fits the mask and its target is an ordinary file, so it would be listed if
  // links were followed.
  fs::create_symlink(folder + "a.csv", folder + "l.csv");
  EXPECT_THAT(ExpandFileMask(folder + "*.csv"), testing::UnorderedElementsAre(folder + "a.csv", folder + ".h.csv"));
}

TEST_F(DataServerFiles, ConvertInItsTwoForms) {
  // The positional form is chosen when the first argument is an existing file. Otherwise the
  // arguments are read as named ones, which the "MissingFirstIsNamedForm" case below shows.
  const TDataServerOutcome positional = Call(&TDataServer::Convert, {At("in/a.csv"), At("p.json")});
  EXPECT_EQ(positional.Error, "");
  EXPECT_TRUE(positional.LoggedLine(
      "Warning: This version of -Convert is deprecated, please use named parameters instead. (in=... out=...)"));
  EXPECT_EQ(ReadFile(At("p.json")), "[{\"A\":\"1\",\"B\":\"2\"}\n]");

  // The delimiter is given as a character code; 9 is the tab that divides the columns of b.csv.
  const TDataServerOutcome named =
      Call(&TDataServer::Convert, {"in=" + At("in/b.csv"), "out=" + At("n.lun"), "delim=9", "hasheader=true"});
  EXPECT_EQ(named.Error, "");
  EXPECT_EQ(Records(At("n.lun")), "[{\"A\":\"3\",\"C\":\"4\"}\n,{\"A\":\"5\",\"C\":\"6\"}\n]");

  // An argument that the chosen kind of source does not use is no failure: the conversion runs and
  // the log names the argument. The other cases stop with an error.
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string error;
    std::string logged;
  } refusals[] = {
      {"OneArgument", {"in=x"}, "Expected more parameters for function 'Convert'.", ""},
      {"MissingFirstIsNamedForm",
       {At("in/none.csv"), At("x.csv")},
       "Argument '" + At("in/none.csv") + "' is not a valid parameter, perhaps you forgot the '=' ?",
       ""},
      {"ParameterOfAnotherSource",
       {"in=" + At("in/a.csv"), "out=" + At("s.csv"), "sheet=Data$"},
       "",
       "Error: Argument 'sheet' is not used."},
      {"BadConnectionString",
       {"in=odbc", "cs=Driver=x;Trusted", "out=" + At("o.csv")},
       "Invalid argument: Trusted",
       ""},
  };
  for (const auto& r : refusals) {
    const TDataServerOutcome outcome = Call(&TDataServer::Convert, r.arguments);
    EXPECT_EQ(outcome.Error, r.error) << r.name;
    if (!r.logged.empty()) {
      EXPECT_TRUE(outcome.LoggedLine(r.logged)) << r.name << testing::PrintToString(outcome.Logged);
    }
  }
  // A refused conversion must not leave an output file behind.
  EXPECT_FALSE(fs::exists(At("x.csv")));
  EXPECT_FALSE(fs::exists(At("o.csv")));
}

// The file already has a column "Filename", so the added one becomes "Filename2" and the old
// values stay as they are.
TEST_F(DataServerFiles, TheFileNameColumnIsAddedBesideAnExistingOne) {
  WriteFile(At("in/f.csv"), "Filename\tV\nold\t1\nold\t2\n");
  const TDataServerOutcome outcome =
      Call(&TDataServer::Convert, {"in=" + At("in/f.csv"), "out=" + At("f.json"), "addfilenamecolumn=f.csv"});
  EXPECT_EQ(outcome.Error, "");
  EXPECT_EQ(ReadFile(At("f.json")),
            "[{\"Filename\":\"old\",\"V\":\"1\",\"Filename2\":\"f.csv\"}\n,{\"Filename\":\"old\",\"V\":\"2\","
            "\"Filename2\":\"f.csv\"}\n]");
}

TEST_F(DataServerFiles, MergeUnitesColumnsByName) {
  // The first argument is the output, the rest are inputs. The mask gives a.csv and b.csv, so the
  // columns are A, B, C in order of first appearance, and a cell its file does not have is written
  // as an empty text.
  const TDataServerOutcome merged = Call(&TDataServer::MergeFiles, {At("m.json"), At("in/*.csv"), At("in/*.none")});
  EXPECT_EQ(merged.Error, "");
  EXPECT_EQ(ReadFile(At("m.json")),
            "[{\"A\":\"1\",\"B\":\"2\",\"C\":\"\"}\n,{\"A\":\"3\",\"B\":\"\",\"C\":\"4\"}\n,"
            "{\"A\":\"5\",\"B\":\"\",\"C\":\"6\"}\n]");

  // Masks that match nothing still produce a valid, empty JSON array.
  EXPECT_EQ(Call(&TDataServer::MergeFiles, {At("e.json"), At("in/*.none")}).Error, "");
  EXPECT_EQ(ReadFile(At("e.json")), "[]");
  EXPECT_EQ(Call(&TDataServer::MergeFiles, {}).Error, "");

  // A plain path is not dropped like an unmatched mask, so the missing file has to show up, either
  // as an error or in the log.
  const TDataServerOutcome missing = Call(&TDataServer::MergeFiles, {At("x.json"), At("in/zz.csv")});
  EXPECT_TRUE(!missing.Error.empty() || missing.LoggedLine("Error: Failed to load data."))
      << testing::PrintToString(missing.Logged);
}

TEST_F(DataServerFiles, ExportTablesWritesTheMarkedTablesWithFreshData) {
  fs::create_directories(At("data"));
  fs::create_directories(At("out"));
  lu_test::WriteExportTablesApplication(At("app.lup"), At("data/"));
  // Three arguments are fixed: application, data folder and output folder. Pairs of an attribute
  // and its new expression follow, so the count has to be odd; the call further down has 3 + 3 * 2
  // = 9.
  EXPECT_EQ(Call(&TDataServer::ExportTables, {At("app.lup"), At("data")}).Error,
            "Not enough params for 'ExportTables'.");
  EXPECT_EQ(Call(&TDataServer::ExportTables, {At("app.lup"), At("data"), At("out"), "Data.C"}).Error,
            "Expected uneven amount of parameters for function 'ExportTables'.");
  EXPECT_TRUE(fs::is_empty(At("out")));

  // The data changed after the application was saved: the export reads it again.
  WriteFile(At("data/data.csv"), "A\tB\nx\t1\ny\t2\nz\t3\n");
  // "40 + 2" is evaluated as the expression of Data.C and gives 42 in each row. The pairs for
  // Data.A and for the unknown table Nobody change nothing and log nothing.
  const TDataServerOutcome outcome = Call(&TDataServer::ExportTables, {At("app.lup"), At("data"), At("out"), "Data.C",
                                                                       "40 + 2", "Data.A", "1", "Nobody.C", "1"});
  EXPECT_EQ(outcome.Error, "");
  EXPECT_EQ(outcome.Logged, std::vector<std::string>{});
  EXPECT_EQ(Records(At("out/Data.lun")),
            "[{\"A\":\"x\",\"B\":\"1\",\"C\":\"42\"}\n,{\"A\":\"y\",\"B\":\"2\",\"C\":\"42\"}\n,"
            "{\"A\":\"z\",\"B\":\"3\",\"C\":\"42\"}\n]");
  EXPECT_FALSE(fs::exists(At("out/Quiet.lun")));
  EXPECT_FALSE(fs::exists(At("x.lun")));
  std::vector<std::string> written;
  // Searches from the test's root folder, not from "out", so a table written outside its folder
  // would be found.
  for (const auto& entry : fs::recursive_directory_iterator(At(""))) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".lun")) written.push_back(fs::relative(entry.path(), At("")).string());
  }
  // The table saved as "../x" is read back under an identifier, so its file stays in the folder too.
  EXPECT_THAT(written, testing::UnorderedElementsAre("out/Data.lun", "out/A___x.lun"));
}

// Names of tables read from files are identifiers; one set later (renamed in the application) that
// would leave the folder is refused while the other tables are written.
TEST_F(DataServerFiles, AMarkedTableWhoseNameLeavesTheFolderIsRefused) {
  fs::create_directories(At("data"));
  fs::create_directories(At("out"));
  lu_test::WriteExportTablesApplication(At("app.lup"), At("data/"));
  // Opened here instead of through the server function, so that the names can be changed between
  // loading and writing.
  TApplication application(Core.get());
  TDateTime none(0);
  lu_test::CapturedStderr(
      [&] { application.OpenApplication(At("app.lup"), At("data/"), ldForceDataRefresh, 0, none); });
  const struct {
    const char* table;
    std::string name;
  } renames[] = {{"A___x", "../x"}, {"Quiet", "../quiet"}};
  // Setting the name directly passes by the reading that turned "../x" into "A___x". The second
  // table is not marked for export and must not cause a message.
  for (const auto& rename : renames) {
    TTable* table = application.MultiDataSet().GetTableByName(rename.table);
    ASSERT_NE(table, nullptr) << rename.table;
    table->FName = rename.name;
  }
  // Drops the lines of the opening, so the single expected error is the one from the saving.
  TakeCollectedLogMessages();
  lu_test::CapturedStderr([&] { SaveMarkedTables(application.MultiDataSet(), At("out/")); });
  // Only the marked one is reported: the unmarked table would not have been written anyway.
  EXPECT_EQ(TakeCollectedLogMessages(), std::vector<std::string>{"Error: Invalid table name for a file: ../x."});
  std::vector<std::string> written;
  for (const auto& entry : fs::recursive_directory_iterator(At("")))
    if (entry.path().extension() == ".lun") written.push_back(fs::relative(entry.path(), At("")).string());
  EXPECT_EQ(written, std::vector<std::string>{"out/Data.lun"});
}

}  // namespace
