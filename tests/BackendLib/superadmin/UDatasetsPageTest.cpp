// The data-sets page: listing, rename, download as a stored zip, upload with its check and its
// confirmation, delete; every change audited.

#include "superadmin/UDatasetsPage.h"

#include "DateUtils.h"
#include "SysUtils.h"
#include "UStreams.h"
#include "core/UCore.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/FileText.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/dataserver/InstalledBuildsTesting.h"
#include "json/UJSONRoutines.h"
#include "log/ULogging.h"
#include "superadmin/USuperAdmin.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;
using lu_test::ErrorText;

// One uploaded file with its name and content.
class TOneUpload : public IUploadedFileSource {
 public:
  // Name and content are taken by value and moved in, so a test can build one archive string and
  // use it for several uploads.
  TOneUpload(std::string name, std::string content) : FName(std::move(name)), FContent(std::move(content)) {}
  // The first call hands out the file and sets the flag; a later call returns nullopt, the sign
  // that no upload is left. One object therefore serves a single request, and the tests build a
  // new one for each upload.
  std::optional<TUploadedFile> TakeUploadedFile() override {
    if (FTaken) return std::nullopt;
    FTaken = true;
    return TUploadedFile{FName, std::make_unique<TStringStream>(FContent)};
  }

 private:
  std::string FName;
  std::string FContent;
  bool FTaken = false;
};

// Runs the page through the whole console on a config root of its own. Page sends the request,
// Text takes its reply as text and Refusal turns its failure into a message, while Files and
// Audits read the disk afterwards, so a test can check both what was answered and what was done.
class DatasetsPage : public lu_test::ConfigRootTest {
 protected:
  // The log folder must be there before the log files are set up, and the core before the console,
  // which gets a plain pointer to it.
  void SetUp() override {
    ConfigRootTest::SetUp();
    fs::create_directories(Root() + "auditlogs");
    SetUpLogFiles();
    FCore = std::make_unique<TCore>(atWebLive);
    FCore->UserSession.SuperAdminUserName = "root";
    FConsole = std::make_unique<TSuperAdmin>(FCore.get());
  }
  // The reverse order of SetUp: the console still points to the core, so it goes first. Taking the
  // collected log messages keeps those of one test from reaching the next.
  void TearDown() override {
    FConsole.reset();
    FCore.reset();
    TakeCollectedLogMessages();
    ConfigRootTest::TearDown();
  }
  std::string Datasets() const { return Root() + "datax/_datasets/"; }
  // The parameters come by value because the subtype is added here. Each request has its own
  // update set, so nothing carries over through it.
  TWebResponse Page(TStringMap params, IUploadedFileSource* uploads = nullptr) {
    params["subtype"] = "datasets";
    TRequestUpdateSet updates;
    return FConsole->HandleQuery(params, &updates, uploads);
  }
  std::string Text(const TStringMap& params, IUploadedFileSource* uploads = nullptr) {
    return Page(params, uploads).Text();
  }
  // Keeps the first line of the error. Without a line break find gives npos and substr returns the
  // whole text.
  std::string Refusal(const TStringMap& params, IUploadedFileSource* uploads = nullptr) {
    const std::string error = ErrorText([&] { Text(params, uploads); });
    return error.substr(0, error.find('\n'));
  }
  // The files below the folder as "relative path=content".
  std::set<std::string> Files(const std::string& folder) const {
    // Regular files alone are collected, so an empty folder leaves no trace in the set; a folder
    // that does not exist gives an empty set instead of an exception from the iterator.
    std::set<std::string> files;
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.is_regular_file())
        files.insert(fs::relative(entry.path(), folder).generic_string() + "=" + lu_test::ReadText(entry.path().string()));
    return files;
  }
  // The audit records so far as "task:dataset" or "task:old>new".
  std::vector<std::string> Audits() const {
    std::vector<std::string> records;
    const std::string text = lu_test::ReadText(AuditLogFileName());
    // One JSON record per line. For a last line without a line break find gives npos, which min
    // turns into the text's size, so that line is still read and the loop then ends.
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
      end = std::min(text.find('\n', at), text.size());
      if (end == at) continue;
      TStringMap entry = ParseJSONToFlatStringMap(text.substr(at, end - at));
      // Records of other categories share the same log and would upset the exact comparisons in
      // the tests.
      if (entry["entry.category"] != "Data access") continue;
      // A rename has no single data set to name, so its record carries the old and the new name
      // instead: "Rename dataset:old>new" against "Delete dataset:a".
      records.push_back(entry["entry.task"] + ":" +
                        (entry.contains("entry.dataset") ? entry["entry.dataset"]
                                                         : entry["entry.old"] + ">" + entry["entry.new"]));
    }
    return records;
  }
  // Returns the archive's bytes, not its path, as an upload needs them. The extra pairs become
  // entries that no file in the folder could give, such as "../escaped.txt".
  std::string ZipOf(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& extra = {}) {
    const std::string zip = At("upload-" + std::to_string(FZips++) + ".zip");
    lu_test::ZipFolder(folder, zip, extra);
    return lu_test::ReadText(zip);
  }

  std::unique_ptr<TCore> FCore;
  std::unique_ptr<TSuperAdmin> FConsole;
  // Numbers the archives, so a second one in the same test does not overwrite the first.
  int FZips = 0;
};

TEST_F(DatasetsPage, InfoListsEveryDatasetWithItsSizeAndNewestFile) {
  // Makes the parent alone, so that the first request has to make the data-sets folder itself.
  fs::create_directories(Root() + "datax");
  EXPECT_EQ(Text({{"task", "getInfo"}}), R"({"datasets":[]})");
  EXPECT_TRUE(fs::is_directory(Datasets())) << "the root is made when missing";
  // The two files lie at different depths and add up to 5 + 2000 = 2005 bytes, the size expected
  // for the whole data set.
  WriteRootFile("datax/_datasets/sales/a.csv", "12345");
  WriteRootFile("datax/_datasets/sales/org1/LUNCache/b.bin", std::string(2000, 'x'));
  fs::create_directories(Datasets() + "empty");
  // The newest file's wall-clock time counts.
  std::tm newest{};
  // The fields of tm count years from 1900 and months from 0, so a month of 2 is March.
  newest.tm_year = 2024 - 1900;
  newest.tm_mon = 2;
  newest.tm_mday = 5;
  newest.tm_hour = 12;
  newest.tm_min = 34;
  newest.tm_sec = 56;
  // A negative value lets mktime find out whether daylight saving time applies, so the expected
  // wall-clock time holds in whichever time zone the test runs.
  newest.tm_isdst = -1;
  const std::time_t at = std::mktime(&newest);
  // 9000 days is about 24.6 years back. The file at the top is thus the older one, and the date
  // must come from the file two folders down.
  fs::last_write_time(Datasets() + "sales/a.csv", fs::file_time_type::clock::now() - std::chrono::hours(24 * 9000));
  // The file clock may count from another epoch than the system clock, so the distance from now is
  // carried over instead of the time itself. The file clock is read second, which puts the result
  // a hair after 12:34:56 rather than before it.
  const auto since = std::chrono::system_clock::from_time_t(at) - std::chrono::system_clock::now();
  fs::last_write_time(Datasets() + "sales/org1/LUNCache/b.bin", fs::file_time_type::clock::now() + since);
  // The entries are looked up one at a time, which leaves their order open. The empty data set has
  // no newest file and shows the zero date.
  const std::string info = Text({{"task", "getInfo"}});
  for (const std::string& entry :
       {std::string(R"({"nodeid":"sales","name":"sales","size":"2005","modified":"2024-03-05 12:34:56"})"),
        R"({"nodeid":"empty","name":"empty","size":"0","modified":")" + DateTimeToStr(0, StandardFormatSettings) + R"("})"})
    EXPECT_NE(info.find(entry), std::string::npos) << info;
  // The root is made one level deep: without its parent nothing is made and nothing is listed.
  fs::remove_all(Root() + "datax");
  EXPECT_EQ(Text({{"task", "getInfo"}}), R"({"datasets":[]})");
  EXPECT_FALSE(fs::exists(Root() + "datax"));
}

// The refusals run first against the same two folders, so one comparison afterwards covers them
// all; the single successful rename follows.
TEST_F(DatasetsPage, RenameMovesTheFolderOrRefuses) {
  WriteRootFile("datax/_datasets/old/a.txt", "a");
  WriteRootFile("datax/_datasets/taken/b.txt", "b");
  // The name goes into the JSON unescaped, so it must not hold quotes or backslashes; the case
  // with a backslash uses it in the new name, which is sent as it is.
  const auto item = [](const std::string& name) { return R"({"name":")" + name + R"("})"; };
  // Two kinds of refusal: a name that is empty, has a separator or is ".." is turned down as a
  // name, for the old name as well as the new, while well-formed names fail at the move because
  // the target is taken or the source is missing.
  const struct {
    std::string from;
    std::string to;
    const char* error;
  } refused[] = {
      {"old", "a/b", "Invalid name."},    {"old", "a\\b", "Invalid name."}, {"old", "..", "Invalid name."},
      {"..", "new", "Invalid name."},     {"old", "", "Invalid name."},     {"old", "taken", "Rename failed."},
      {"missing", "new", "Rename failed."},
  };
  for (const auto& c : refused)
    EXPECT_EQ(Refusal({{"task", "rename"}, {"item", item(c.from)}, {"newname", c.to}}), c.error) << c.from << ">" << c.to;
  EXPECT_EQ(Files(Datasets()), (std::set<std::string>{"old/a.txt=a", "taken/b.txt=b"}));
  EXPECT_EQ(Text({{"task", "rename"}, {"item", item("old")}, {"newname", "new"}}), R"({"success":true})");
  EXPECT_EQ(Files(Datasets()), (std::set<std::string>{"new/a.txt=a", "taken/b.txt=b"}));
  // One record after eight requests: the seven refused renames were not audited.
  EXPECT_EQ(Audits(), std::vector<std::string>{"Rename dataset:old>new"});
}

TEST_F(DatasetsPage, DownloadIsAStoredZip64ArchiveOfEveryFile) {
  WriteRootFile("datax/_datasets/ds/top.txt", "top");
  WriteRootFile("datax/_datasets/ds/org1/LUNCache/cache.bin", std::string(70000, 'c'));
  WriteRootFile("datax/_datasets/ds/org1/authentication.db", "db");
  WriteRootFile("datax/_datasets/ds/empty.txt", "");
  // The fifteen characters compared are just "Invalid dataset"; what follows them is left open.
  for (const char* name : {"missing", "..", "LUNCache"})
    EXPECT_EQ(Refusal({{"task", "download"}, {"dataset", name}}).substr(0, 15), "Invalid dataset") << name;
  TWebResponse reply = Page({{"task", "download"}, {"dataset", "ds"}});
  EXPECT_EQ(reply.Headers["Content-Type"], "application/octet-stream");
  const std::string zip = At("download.zip");
  {
    // The stream is released at the end of this block, before the archive is read back.
    const std::unique_ptr<TStream> stream = reply.TakeStream();
    lu_test::WriteText(zip, StreamToString(*stream));
  }
  // Four small files would fit a plain zip, so the record shows that the ZIP64 form is written
  // whatever the size.
  EXPECT_NE(lu_test::ReadText(zip).find(std::string("PK\x06\x06", 4)), std::string::npos) << "a ZIP64 end record";
  // Python's zipfile reads the archive independently of the code under test. It checks that
  // nothing is compressed, that each entry has its file's bytes, and that the sorted names match,
  // which a missing, doubled or surplus entry would break.
  const TProcessResult listing = lu_test::Python(
      "import os, sys, zipfile\n"
      "folder, zip = sys.argv[1], sys.argv[2]\n"
      "files = []\n"
      "for base, dirs, names in os.walk(folder):\n"
      "  files += [os.path.relpath(os.path.join(base, n), folder) for n in names]\n"
      "with zipfile.ZipFile(zip) as z:\n"
      "  print(all(i.compress_type == zipfile.ZIP_STORED for i in z.infolist()))\n"
      "  print(all(z.read(i) == open(os.path.join(folder, i.filename), 'rb').read() for i in z.infolist()))\n"
      "  print(sorted(z.namelist()) == sorted(files))\n",
      {Datasets() + "ds", zip});
  // Stops here when the script itself failed, showing its error output instead of a puzzling text
  // difference.
  ASSERT_EQ(listing.FExitCode, 0) << listing.FStdErr;
  EXPECT_EQ(listing.FStdOut, "True\nTrue\nTrue\n");
  EXPECT_EQ(Audits(), std::vector<std::string>{"Download dataset:ds"});
}

TEST_F(DatasetsPage, UploadIsCheckedThenPutInPlaceOrReplacesWhenConfirmed) {
  WriteRootFile("source/org1/a.txt", "new a");
  WriteRootFile("source/b.txt", "new b");
  const std::string zip = ZipOf(Root() + "source");
  WriteRootFile("datax/_datasets/sales/old.txt", "old");

  // The check step sends names without any content, so the answer rests on the names and the
  // folders present.
  const auto check = [&](const std::string& files) {
    return Text({{"task", "upload"}, {"overwrite", "check"}, {"files", files}});
  };
  EXPECT_EQ(check(R"(["sales.zip"])"), R"({"exists":["sales"]})");
  EXPECT_EQ(check(R"(["fresh.ZIP"])"), R"({"exists":[]})");
  // The check wants exactly one name, ending in zip, whose rest is a valid data-set name; ".zip"
  // leaves nothing for the name.
  const struct {
    const char* files;
    const char* error;
  } refusedChecks[] = {
      {R"(["a.zip", "b.zip"])", "Invalid upload"}, {"[]", "Invalid upload"},
      {R"(["sales.txt"])", "Not a zip file"},      {R"(["../x.zip"])", "Invalid dataset"},
      {R"(["a/b.zip"])", "Invalid dataset"},       {R"([".zip"])", "invalid dataset name for upload"},
  };
  for (const auto& c : refusedChecks)
    EXPECT_EQ(Refusal({{"task", "upload"}, {"overwrite", "check"}, {"files", c.files}}), c.error) << c.files;
  EXPECT_EQ(Refusal({{"task", "upload"}, {"overwrite", ""}}), "Upload failed");

  // Without the confirmation an existing data set stays; a capital ".ZIP" names a new one.
  TOneUpload onto("sales.zip", zip);
  EXPECT_FALSE(Refusal({{"task", "upload"}, {"overwrite", ""}}, &onto).empty());
  EXPECT_EQ(Files(Datasets() + "sales"), std::set<std::string>{"old.txt=old"});
  // The name carries a client's full Windows path. What counts is the part after the last
  // backslash, so the folder becomes "fresh".
  TOneUpload fresh("C:\\Users\\me\\fresh.ZIP", zip);
  EXPECT_EQ(Text({{"task", "upload"}, {"overwrite", ""}}, &fresh), R"({"success":true})");
  EXPECT_EQ(Files(Datasets() + "fresh"), (std::set<std::string>{"org1/a.txt=new a", "b.txt=new b"}));

  // Not an archive, or one with an escaping entry: the existing data set untouched.
  TOneUpload notAZip("sales.zip", "PK\x03\x04 not an archive");
  EXPECT_EQ(Refusal({{"task", "upload"}, {"overwrite", "confirm"}}, &notAZip).substr(0, 5), "Zip: ");
  // The other entries of this archive are harmless, yet none of them may be unpacked.
  TOneUpload escaping("sales.zip", ZipOf(Root() + "source", {{"../escaped.txt", "e"}}));
  EXPECT_EQ(Refusal({{"task", "upload"}, {"overwrite", "confirm"}}, &escaping).substr(0, 5), "Zip: ");
  EXPECT_EQ(Files(Datasets() + "sales"), std::set<std::string>{"old.txt=old"});
  EXPECT_FALSE(fs::exists(Datasets() + "escaped.txt"));

  TOneUpload confirmed("sales.zip", zip);
  EXPECT_EQ(Text({{"task", "upload"}, {"overwrite", "confirm"}}, &confirmed), R"({"success":true})");
  // Replaced, not merged: old.txt is gone.
  EXPECT_EQ(Files(Datasets() + "sales"), (std::set<std::string>{"org1/a.txt=new a", "b.txt=new b"}));
  // A confirmation replaces: a name with no data set has nothing to move aside, and nothing is made.
  TOneUpload confirmedNew("other.zip", zip);
  EXPECT_EQ(Refusal({{"task", "upload"}, {"overwrite", "confirm"}}, &confirmedNew),
            "Failed to move old location into TempDir.");
  EXPECT_FALSE(fs::exists(Datasets() + "other"));
  // The two successful uploads alone are recorded, in their order and under the uploaded file name
  // without its path.
  EXPECT_EQ(Audits(), (std::vector<std::string>{"Upload dataset:fresh.ZIP", "Upload dataset:sales.zip"}));
}

TEST_F(DatasetsPage, DeleteGoesNameByNameUntilARefusedOne) {
  WriteRootFile("datax/_datasets/a/x.txt", "x");
  WriteRootFile("datax/_datasets/b/y.txt", "y");
  WriteRootFile("outside/z.txt", "z");
  // Where "a" is listed it follows the bad name and must survive, so the work stops at the first
  // refusal. "b/.." starts with a real data set but leads back to the folder that holds them all.
  for (const char* list : {R"(["../outside", "a"])", R"(["missing", "a"])", R"(["b/..", "a"])", R"(["LUNCache"])"})
    EXPECT_EQ(Refusal({{"task", "delete"}, {"datasets", list}}), "Invalid dataset for delete.") << list;
  EXPECT_EQ(Files(Datasets()), (std::set<std::string>{"a/x.txt=x", "b/y.txt=y"}));
  EXPECT_TRUE(fs::exists(Root() + "outside/z.txt"));
  EXPECT_TRUE(Audits().empty());
  // The names before a refused one are deleted and audited.
  EXPECT_EQ(Refusal({{"task", "delete"}, {"datasets", R"(["a", "missing"])"}}), "Invalid dataset for delete.");
  // "a" is gone although the request as a whole failed: there is no roll-back.
  EXPECT_EQ(Files(Datasets()), (std::set<std::string>{"b/y.txt=y"}));
  EXPECT_EQ(Audits(), (std::vector<std::string>{"Delete dataset:a"}));
  EXPECT_EQ(Text({{"task", "delete"}, {"datasets", R"(["b"])"}}), R"({"success":true})");
  EXPECT_TRUE(Files(Datasets()).empty());
  EXPECT_EQ(Audits(), (std::vector<std::string>{"Delete dataset:a", "Delete dataset:b"}));
  EXPECT_EQ(Refusal({{"task", "other"}}), "Unknown datasets task: other");
}

}  // namespace
}  // namespace DudizezAzevoz
