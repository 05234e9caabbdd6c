// A designer's export of the open application's output tables as a data set ("ExportOutputDataset")
// through the program's pipe: the defaults, the written layout, an existing name and an overwrite,
// and the written data set read back by the program's data server.

#include "UFileStreams.h"
#include "application/document/UApplication.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableDatasource.h"
#include "datasources/UDatasourceFactory.h"
#include "datasources/UDatasourceFile.h"
#include "datasources/UDatasourceText.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "fixtures/tables/NativeFileColumns.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UEncryptedCompressedStream.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/UVisualizationDataSet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using lu_test::ReplyFrame;
using lu_test::TExchange;
using testing::HasSubstr;
using testing::MatchesRegex;
using testing::Not;

using lu_test::NativeColumns;

// The cached table "Orders" marked as output, and the unmarked table "Scratch".
class WebLiveStdioOutputDataset : public lu_test::WebLiveStdioDesigner {
 protected:
  // Both tables get the same cache contents and the same source file and differ in the output
  // mark, so a difference between them in the export comes from that mark.
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    // The cache files are written straight into the designer's cache folder, which has to exist
    // before SaveNativeFile writes there.
    const fs::path cache = DesignerCache();
    fs::create_directories(cache);
    TVisualizationDataSet orders;
    orders.FRecordCount = 2;
    orders.AddColumn("Customer")->Values.SetValues({"ann", "bob"});
    orders.SaveNativeFile((cache / "Orders.lun").string());
    orders.SaveNativeFile((cache / "Scratch.lun").string());
    // Each pass takes two numbers: "Orders" gets 0xD0 for the table and 0xD1 for its attribute,
    // "Scratch" gets 0xD2 and 0xD3.
    uint64_t next = 0x0D0;
    for (const auto& [name, output] : {std::pair{"Orders", true}, std::pair{"Scratch", false}}) {
      const TUID table(0xDA7A, next++);
      const TUID customer(0xDA7A, next++);
      AddTextTable(application, table, name, "orders.csv", dsWorkspace, false, {{"Customer", customer, idtString}})
          ->FOutputInDataServer = output;
    }
    // The source file has a header and no rows, so "ann" and "bob" in an exported table can only
    // come from the cache file.
    std::ofstream(workspace / "orders.csv") << "Customer\n";
  }
  // The text in `more` starts with its own "&"; the closing one is added here.
  static std::string Line(const std::string& more) { return "&type=ExportOutputDataset" + more + "&"; }
  // Where exports land while "DevDatasetPath" is not set.
  fs::path Store() const { return Root / "datax" / "_datasets"; }

  // An application whose table "Orders" reads the cached "Orders.lun" of the data set it is opened
  // over, marked for the data server's output.
  static void WriteReaderApplication(const fs::path& path) {
    using namespace DudizezAzevoz;
    // The UIDs here differ from those of the exporting application. What ties this table to the
    // exported one is the file name "Orders.lun" and the input column "Customer", so both must
    // match what the export wrote.
    TApplication app(nullptr);
    app.InitNewApplication();
    auto table = std::make_unique<TTableDatasourceOld>();
    table->FUID = TUID(0xDA7B, 1);
    table->FLiveData = true;
    table->TableScope = dsNone;
    table->DataSource->ChosenType = dsNative;
    table->DataSource->NativeSource->SetFilename("_org/LUNCache/Orders.lun");
    table->SetName("Orders");
    // Without this mark the table would not count as output, and the test that reads the data set
    // back expects an "Orders.lun" from it.
    table->FOutputInDataServer = true;
    // AddTable takes over the table, so the attribute is built on the pointer it returns and not
    // on the moved-from `table`.
    TTable* added = app.MultiDataSet().AddTable(std::move(table), TUID::TreeRootId(), 0);
    auto attribute = std::make_unique<TAttributeDatasource>(added);
    attribute->SetUID(TUID(0xDA7B, 2));
    attribute->FInputDataAttribute = "Customer";
    attribute->SetName("Customer");
    attribute->FDisplayName = "Customer";
    attribute->SetDataType(DataTypeOfInputDataType(idtString));
    added->AddAttributeWithNode(std::move(attribute), true, true, TUID::TreeRootId(), 0);
    TFileStream file(path.string(), fmCreate);
    app.WriteProjectDocument(file, "BXML", "", nullptr);
  }
};

TEST_F(WebLiveStdioOutputDataset, WritesTheOutputTablesAsADataSet) {
  auto client = StartDesignerSession();
  // Asked before any export, so the data set's name is still empty. The date is matched as any
  // non-empty text, as its value is not fixed.
  const ReplyFrame defaults = AskJson(*client, "the defaults", Line("&mode=getdefault"));
  EXPECT_THAT(defaults.body, MatchesRegex(R"(\{"data":\{"dataset":"","overrideDateTime":"[^"]+",)"
                                          R"("overrideDateTimeSet":(true|false)\}\})"));
  EXPECT_FALSE(fs::exists(Store())) << "the defaults write nothing";

  // Fifty encoded backspaces, which must come out as a folder name of fifty '\b' characters in the
  // listing below.
  std::string backspaces;
  for (int i = 0; i < 50; ++i) backspaces += "%08";
  // The order matters: "out1" has to be written before the same name can be reported as existing.
  // The names refused after it must not replace it as the remembered default, which the last step
  // checks. The bytes C2 85 are the UTF-8 form of U+0085.
  const TExchange steps[] = {
      // Control characters other than line breaks are part of a folder's name like any other.
      {"a name of backspaces", Line("&mode=&dataset=" + backspaces), R"({"data":{"success":true}})", ""},
      {"a name with a tab", Line("&mode=&dataset=out%09x"), R"({"data":{"success":true}})", ""},
      {"a name with a C1 control", Line("&mode=&dataset=out%C2%85"), R"({"data":{"success":true}})", ""},
      {"the export", Line("&mode=&dataset=out1"), R"({"data":{"success":true}})", ""},
      {"the same name again", Line("&mode=&dataset=out1"), R"({"data":{"exists":true,"dataset":"out1"}})", ""},
      {"a name that leaves the root", Line("&mode=&dataset=..%2Fx"),
       R"({"error":"Invalid dataset for expport."})", ""},
      {"a name with a line feed", Line("&mode=&dataset=out%0Ax"), R"({"error":"Invalid dataset for expport."})",
       ""},
      {"a name with a carriage return", Line("&mode=&dataset=out%0Dx"),
       R"({"error":"Invalid dataset for expport."})", ""},
      {"the defaults remember the name", Line("&mode=getdefault"), "", ""},
  };
  for (const TExchange& step : steps) {
    // An empty expected body marks the step whose reply holds a changing date, so only its data
    // set name is compared.
    if (step.body.empty()) {
      EXPECT_THAT(AskJson(*client, step.name, step.line).body, HasSubstr(R"("dataset":"out1")"));
      continue;
    }
    Exchange(*client, step);
  }
  const fs::path folder = Store() / "out1";
  std::vector<std::string> exported;
  // The full listing also shows that the names with a line feed or a carriage return left no
  // folder here. The order of a directory listing is unspecified, hence the unordered match.
  for (const auto& entry : fs::directory_iterator(Store())) exported.push_back(entry.path().filename().string());
  EXPECT_THAT(exported, testing::UnorderedElementsAre(std::string(50, '\b'), "out\tx", "out\xC2\x85", "out1"));
  EXPECT_TRUE(fs::exists(folder / "nomodcodes.marker"));
  // "Scratch" does have a cache file, so it is missing here because the table is not marked as
  // output.
  EXPECT_FALSE(fs::exists(folder / "_org" / "LUNCache" / "Scratch.lun"));
  EXPECT_FALSE(lu_test::ReadText(folder / "_org" / "LUNCache" / "overridenow.txt").empty());
  EXPECT_EQ(NativeColumns(folder / "_org" / "LUNCache" / "Orders.lun"),
            (std::map<std::string, std::vector<std::string>>{{"Customer", {"ann", "bob"}}}));

  // Overwriting replaces the folder as a whole.
  lu_test::WriteText(folder / "stale.txt", "old");
  // The planted file would survive if the export merely wrote over the existing files.
  Exchange(*client, {"the overwrite", Line("&mode=overwrite&dataset=out1"), R"({"data":{"success":true}})", ""});
  EXPECT_FALSE(fs::exists(folder / "stale.txt"));
  EXPECT_TRUE(fs::exists(folder / "_org" / "LUNCache" / "Orders.lun"));
  // An overwrite whose data set went away meanwhile has no old folder to replace: it fails and makes none.
  Exchange(*client, {"the overwrite of a data set that is gone", Line("&mode=overwrite&dataset=gone"),
                     R"({"error":"Failed to move old location into TempDir."})", ""});
  EXPECT_FALSE(fs::exists(Store() / "gone"));
  // Unlike the refused names above, the name of a failed overwrite does become the remembered
  // default.
  EXPECT_THAT(AskJson(*client, "the defaults after it", Line("&mode=getdefault")).body, HasSubstr(R"("dataset":"gone")"));
  EndSession(*client);
}

// With "DevDatasetPath" set the export writes under that folder, where the data-sets page lists it.
TEST_F(WebLiveStdioOutputDataset, TheExportWritesWhereTheDataSetsAreListed) {
  // Written before the session starts, so that the program finds the setting when it runs. The
  // relative path "devsets" ends up under Root.
  std::ofstream(Root / "databases" / "ServerSettings.json")
      << R"({"DefaultEnvironment": "_legacy", "DevDatasetPath": "devsets"})";
  auto client = StartDesignerSession();
  Exchange(*client, {"the export", Line("&mode=&dataset=out3"), R"({"data":{"success":true}})", ""});
  // The page must list the new folder under its plain name, which shows that the export and the
  // list use the same place.
  const ReplyFrame info = AskJson(*client, "the data sets", "&type=superadmin&subtype=datasets&task=getInfo&");
  EXPECT_THAT(info.body, HasSubstr(R"({"nodeid":"out3","name":"out3",)"));
  EndSession(*client);
  EXPECT_TRUE(fs::exists(Root / "devsets" / "out3" / "nomodcodes.marker"));
  EXPECT_TRUE(fs::exists(Root / "devsets" / "out3" / "_org" / "LUNCache" / "Orders.lun"));
  // The setting replaces the default place; the export must not write to both.
  EXPECT_FALSE(fs::exists(Store() / "out3"));
}

// The exported folder is a data set the data server opens an application over: the table export
// reads the output table from it and writes the same rows again.
TEST_F(WebLiveStdioOutputDataset, TheDataServerReadsTheExportedDataSet) {
  auto client = StartDesignerSession();
  Exchange(*client, {"the export", Line("&mode=&dataset=out2"), R"({"data":{"success":true}})", ""});
  // The designer's session is over before the data server opens the folder, so the server works
  // from what is on disk.
  EndSession(*client);

  const fs::path reader = Root / "reader.lup";
  WriteReaderApplication(reader);
  const fs::path out = Root / "readback";
  fs::create_directories(out);
  const std::string log = (Root / "dataserver-stderr.txt").string();
  // The arguments after the switch are the application to open, the data set folder it is opened
  // over and the folder for the exported tables, in that order.
  lu_test::PipeClient server((Root / "bin" / "Lumora").string(),
                             {"-dataserver", "-ExportTables", reader.string(), (Store() / "out2").string(),
                              out.string()},
                             log);
  // Input is closed first as the server gets no requests. Output is read to its end before the
  // wait, because a process blocked on a full pipe would never exit.
  server.CloseInput();
  server.ReadToEnd();
  // A failed run ends the test here and prints the log, since the output file could not be relied
  // on. The log is also searched for "Error", so an exit code of 0 alone is not enough.
  ASSERT_EQ(server.WaitForExit(), 0) << lu_test::FileText(log);
  EXPECT_THAT(lu_test::FileText(log), Not(HasSubstr("Error")));
  // The rows have passed through two exports by now: from the designer's cache into the data set,
  // and from there through the server into this file.
  EXPECT_EQ(NativeColumns(out / "Orders.lun"),
            (std::map<std::string, std::vector<std::string>>{{"Customer", {"ann", "bob"}}}));
}

}  // namespace
