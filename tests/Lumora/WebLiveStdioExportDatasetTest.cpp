// The input dataset export ("ExportDataset") driven through the program's pipe: the proposal, the
// download, the unpacked dataset with its name checks, and an application opened on it.

#include "UFileStreams.h"
#include "application/document/UApplication.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableDatasource.h"
#include "datasources/UDatasourceFactory.h"
#include "datasources/UDatasourceText.h"
#include "fixtures/export/ExportReading.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "fixtures/tables/NativeFileColumns.h"
#include "service/UProcess.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UEncryptedCompressedStream.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/UVisualizationDataSet.h"
#include "uid/UUID.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using lu_test::PipeClient;
using lu_test::ReplyFrame;
using testing::HasSubstr;
using testing::MatchesRegex;
using testing::StartsWith;

using lu_test::NativeColumns;

// Beside the fixture's live table "Data", the cached table "Orders" whose customers are numbered, whose
// regions are shuffled and whose note is read by no attribute at all.
class WebLiveStdioExportDataset : public lu_test::WebLiveStdioDesigner {
 protected:
  // The base call comes first because it builds the application and workspace that the table is
  // added to. The native file is then written into the designer's cache folder before "Orders" is
  // declared over it.
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    // A cached table reads the native file of its designer data folder.
    const fs::path cache = DesignerCache();
    fs::create_directories(cache);
    // Three records in three columns, with the first and third alike in customer and region. The
    // test relies on that repeat to see whether equal values stay equal after anonymizing.
    TVisualizationDataSet orders;
    orders.FRecordCount = 3;
    const std::pair<const char*, std::vector<std::string>> texts[] = {
        {"Customer", {"ann", "bob", "ann"}}, {"Region", {"north", "south", "north"}}, {"Note", {"n1", "n2", "n3"}}};
    for (const auto& [name, values] : texts) orders.AddColumn(name)->Values.SetValues(values);
    orders.SaveNativeFile((cache / "Orders.lun").string());
    // The text source holds its header line and no records, so the ann, bob and ann expected by
    // the test can come only from the native file.
    std::ofstream(workspace / "orders.csv") << "Customer\tRegion\tNote\n";
    // "Note" is in both files but gets no attribute here, which is why the exported file is
    // expected to hold two columns instead of three.
    AddTextTable(application, TUID(0xDA7A, 0x0D), "Orders", "orders.csv", dsWorkspace, false,
                 {{"Customer", TUID(0xDA7A, 0x0D1), idtString}, {"Region", TUID(0xDA7A, 0x0D2), idtString}},
                 // The customers are numbered, the regions shuffled.
                 [](TAttributeDatasource& attribute) {
                   // Both attributes get the prefix set below, yet it shows only in the numbered
                   // customers: the shuffled regions are expected back as plain "north" and
                   // "south".
                   attribute.FAnonymizeType = attribute.Name() == "Customer" ? atStringPlusId : atShuffle;
                   attribute.FAnonymizePrefix = "C-";
                 });
  }
  // The extra parameters must start with their own "&"; the closing one is added here.
  static std::string Line(const std::string& more) { return "&type=ExportDataset" + more + "&"; }
  fs::path Store() const { return Root / "datax" / "_datasets"; }
};

// The steps build on each other and cannot be reordered: the dataset "first" made here is later
// found taken, then overwritten, and at last opened by a second session.
TEST_F(WebLiveStdioExportDataset, DownloadUnpackAndOpenTheDataset) {
  auto client = StartDesignerSession();
  const ReplyFrame proposal = AskJson(*client, "the proposal", Line("&mode=getdefault"));
  // "last" is still empty because no export has stored a choice yet. The proposed name must end in
  // the application's code, "hr"; the date and the flag vary, so only their form is checked.
  EXPECT_THAT(proposal.body, MatchesRegex(R"(\{"data":\{"last":"","default":"[^"]+ hr","overrideDateTime":"[^"]+",)"
                                          R"("overrideDateTimeSet":(true|false)\}\})"));
  EXPECT_FALSE(fs::exists(Store())) << "the proposal writes nothing";

  const ReplyFrame download = client->Request(Line("&mode=download&dataset=first&anonymize=false&updatelast=mine"));
  lu_test::CheckFrame(download, "the download", "application/octet-stream", "");
  // "PK" are the first two bytes of a ZIP file; a refusal would be JSON text instead.
  EXPECT_THAT(download.body, StartsWith("PK"));
  EXPECT_FALSE(fs::exists(Store() / "first")) << "a download touches no folder";
  const fs::path archive = Root / "dataset.zip";
  lu_test::WriteText(archive, download.body);
  // With -t, unzip reads every entry and checks its CRC without extracting anything; exit code 0
  // means that it found no error.
  const DudizezAzevoz::TProcessResult tested = DudizezAzevoz::RunProcess("/usr/bin/unzip", {}, {"-t", archive.string()});
  EXPECT_EQ(tested.FExitCode, 0) << tested.FStdOut << tested.FStdErr;
  // Each entry's name, compression method and whether it carries a ZIP64 extra field (header id 1).
  const std::string entries = lu_test::RunPython(
      "import sys, zipfile, struct\n"
      "def zip64(extra):\n"
      "    while len(extra) >= 4:\n"
      "        kind, size = struct.unpack('<HH', extra[:4])\n"
      "        if kind == 1: return True\n"
      "        extra = extra[4 + size:]\n"
      "    return False\n"
      "data = open(sys.argv[1], 'rb').read()\n"
      "for info in zipfile.ZipFile(sys.argv[1]).infolist():\n"
      "    local = data[info.header_offset:]\n"
      "    n, e = struct.unpack('<HH', local[26:30])\n"
      "    print(info.filename, info.compress_type, zip64(local[30 + n:30 + n + e]))\n",
      {archive.string()});
  // The directory lists the names in byte order; the empty marker is stored, as nothing deflates smaller.
  EXPECT_EQ(entries,
            "_org/authentication.db 8 True\n_org/hr/LUNCache/Orders.lun 0 True\n"
            "_org/hr/LUNCache/overridenow.txt 8 True\nusemodcodes.marker 0 True\n");

  // "%2F" is an escaped slash, so the name reads "../x" and would lead out of the datasets folder.
  Exchange(*client, {"an invalid name", Line("&dataset=..%2Fx&anonymize=true"), R"({"error":"Invalid dataset name."})", ""});
  const ReplyFrame noBoolean = client->Request(Line("&dataset=first&anonymize=maybe"));
  EXPECT_THAT(noBoolean.body, HasSubstr("Cannot convert 'maybe' to bool"));
  // The plain success, without "exists", also shows that neither the download nor the refused
  // request above left a dataset named "first" behind.
  Exchange(*client, {"a new dataset", Line("&dataset=first&anonymize=true&updatelast=later"), R"({"data":{"success":true}})", ""});
  const fs::path orders = Store() / "first" / "_org" / "hr" / "LUNCache" / "Orders.lun";
  ASSERT_TRUE(fs::exists(orders));
  EXPECT_TRUE(fs::exists(Store() / "first" / "usemodcodes.marker"));
  const auto columns = NativeColumns(orders);
  ASSERT_EQ(columns.size(), 2u) << "the note is read by no attribute";
  const std::vector<std::string>& customers = columns.at("Customer");
  // The size is asserted, not just expected, because the checks below index the records directly.
  ASSERT_EQ(customers.size(), 3u);
  EXPECT_EQ(customers[0], customers[2]);
  EXPECT_NE(customers[0], customers[1]);
  // Either numbering passes: C-1, C-2, C-1 or C-2, C-1, C-2. The checks fix only which records are
  // equal and the form of the value.
  for (const std::string& customer : customers) EXPECT_THAT(customer, MatchesRegex("C-[12]"));
  // A copy, since the sort below would otherwise reorder the column itself.
  std::vector<std::string> regions = columns.at("Region");
  EXPECT_EQ(regions[0], regions[2]) << "a shuffle keeps the pattern of equal records";
  // Only the values move between the records: each still appears.
  std::sort(regions.begin(), regions.end());
  // unique drops only neighbouring duplicates, so it needs the sort before it: north, south, north
  // becomes north, north, south and then north, south.
  regions.erase(std::unique(regions.begin(), regions.end()), regions.end());
  EXPECT_EQ(regions, (std::vector<std::string>{"north", "south"}));

  // Without the overwrite mode a taken name is no error: the reply names the dataset, and the
  // files stay as they are until the client asks again.
  Exchange(*client, {"the name taken", Line("&dataset=first&anonymize=true"), R"({"data":{"exists":true,"dataset":"first"}})", ""});
  EXPECT_EQ(AskJson(*client, "the last choice", Line("&mode=getdefault")).body.find(R"("last":"later")") != std::string::npos,
            true);
  // The plain names return, so the overwrite exports the application's own table and not the
  // anonymized copy it replaces.
  Exchange(*client, {"overwritten", Line("&mode=overwrite&dataset=first&anonymize=false"), R"({"data":{"success":true}})", ""});
  EXPECT_EQ(NativeColumns(orders).at("Customer"), (std::vector<std::string>{"ann", "bob", "ann"}));
  // Overwriting needs a dataset to replace; for an unknown name it fails and creates no folder.
  const ReplyFrame absent = client->Request(Line("&mode=overwrite&dataset=second&anonymize=false"));
  EXPECT_THAT(absent.body, HasSubstr("Failed to move old location into TempDir."));
  EXPECT_FALSE(fs::exists(Store() / "second"));
  EndSession(*client);

  // An application opened on the dataset reads its tables from it.
  auto reader = Start();
  // The order matters: the login comes first, the set-up then picks the dataset, and only then is
  // the application opened on it.
  const lu_test::TExchange steps[] = {
      SuperAdminLogin(),
      {"the set-up on the dataset", "&type=.init&workspace=alice/ws1&dataset=first&designer=true&tag=e2e&",
       R"({"data":{"success":true}})", ""},
      {"the application", "&type=.configure&app=hr&", R"({"data":{"code":"hr","name":"People","AllowSaving":true}})", ""},
  };
  for (const auto& step : steps) Exchange(*reader, step);
  // The download is now made from the dataset, whose values are plain only because the overwrite
  // above did not anonymize. "copy" names no folder of the store.
  const ReplyFrame again = reader->Request(Line("&mode=download&dataset=copy&anonymize=false"));
  lu_test::CheckFrame(again, "the download from the dataset", "application/octet-stream", "");
  lu_test::WriteText(Root / "again.zip", again.body);
  fs::create_directories(Root / "again");
  const DudizezAzevoz::TProcessResult unpacked =
      DudizezAzevoz::RunProcess("/usr/bin/unzip", {}, {"-q", (Root / "again.zip").string(), "-d", (Root / "again").string()});
  // Asserted because the next check reads a file that exists only if the unpacking succeeded.
  ASSERT_EQ(unpacked.FExitCode, 0) << unpacked.FStdErr;
  EXPECT_EQ(NativeColumns(Root / "again" / "_org" / "hr" / "LUNCache" / "Orders.lun").at("Customer"),
            (std::vector<std::string>{"ann", "bob", "ann"}));
  EndSession(*reader);
}

// A live table is never written, so its name need not be a file name: it does not stop the export.
class WebLiveStdioExportDatasetLiveName : public WebLiveStdioExportDataset {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    WebLiveStdioExportDataset::AddToApplication(application, workspace);
    // The base class has to add the table before it can be renamed. It is looked up by its UID, so
    // the new name does not matter for finding it; the slash would make it a path if it were used
    // as a file name.
    application.MultiDataSet().GetTableByUID(DataTable)->FName = "a/b";
  }
};

TEST_F(WebLiveStdioExportDatasetLiveName, ALiveTableWhoseNameIsNoFileNameExports) {
  auto client = StartDesignerSession();
  const ReplyFrame download = client->Request(Line("&mode=download&dataset=first&anonymize=false"));
  lu_test::CheckFrame(download, "the download", "application/octet-stream", "");
  EXPECT_THAT(download.body, StartsWith("PK"));
  // A ZIP file keeps its entry names uncompressed, so they can be searched for in the raw reply
  // without unpacking it.
  EXPECT_THAT(download.body, HasSubstr("_org/hr/LUNCache/Orders.lun"));
  EXPECT_THAT(download.body, testing::Not(HasSubstr("a/b"))) << "the live table is not written";
  EndSession(*client);
}

}  // namespace
