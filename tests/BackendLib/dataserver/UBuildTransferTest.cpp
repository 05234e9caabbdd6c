/*
 * Tests how builds get in and out of an installation as zip archives. An upload is checked by
 * name, unpacked under a lock named after the build's software ID, verified and then moved into
 * "builds/" under the name of the uploaded file; a check mode does the name tests alone. A
 * download streams an installed build back as an archive, which is read here with other zip
 * programs. One test sends a downloaded archive through the upload again to show that the two fit
 * together.
 */
#include "dataserver/UBuildTransfer.h"

#include "UFileStreams.h"
#include "dataserver/UInstalledBuilds.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/dataserver/InstalledBuildsTesting.h"
#include "service/UUploadedFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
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
using lu_test::Python;
using lu_test::ZipFolder;
using lu_test::ReadText;
using lu_test::WriteText;

// One file as the request's upload, read from disk.
class TFileUpload : public IUploadedFileSource {
 public:
  TFileUpload(std::string clientName, std::string path) : FClientName(std::move(clientName)), FPath(std::move(path)) {}
  // Hands the file over once: the exchange empties FPath, so a second call returns nothing. An
  // empty path from the start therefore stands for a request without a file.
  std::optional<TUploadedFile> TakeUploadedFile() override {
    if (FPath.empty()) return std::nullopt;
    return TUploadedFile{FClientName, std::make_unique<TFileStream>(std::exchange(FPath, {}), fmOpenRead)};
  }

 private:
  std::string FClientName;
  std::string FPath;
};

// Keeps the staging folders and archives outside "builds/", so that the tests can compare the
// exact content of that folder.
class BuildTransfer : public lu_test::InstalledBuildsTest {
 protected:
  void SetUp() override {
    InstalledBuildsTest::SetUp();
    FCore = SuperAdminCore();
  }
  // The names directly in the folder; none for a missing folder.
  static std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    if (!fs::is_directory(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
  }
  std::string Upload(const std::string& clientName, const std::string& zip) const {
    // Without the "overwrite" parameter the handler does the real upload.
    TFileUpload upload(clientName, zip);
    return HandleTaskUploadBuild({}, FCore.get(), &upload).Text();
  }
  std::string Check(const std::string& files) const {
    // The check gets no upload at all and works just from the list of names, a JSON array in
    // "files".
    return HandleTaskUploadBuild({{"overwrite", "check"}, {"files", files}}, FCore.get(), nullptr).Text();
  }
  // A build's files in a folder outside "builds/", zipped; the extra entries are added as they are.
  std::string ZipOfBuild(const std::string& name, const std::string& softwareId,
                         const std::function<void(const std::string& folder)>& change = nullptr,
                         const std::vector<std::pair<std::string, std::string>>& extra = {}) const {
    const std::string folder = At("staging/" + name + "/");
    WriteProgram(folder, {});
    WriteText(folder + "version.txt", "21.10\n2024-05-06 07:08\n");
    // The software ID is found in the start page, as the folder of the script it loads:
    // "lu~b2/app.js" gives "lu~b2".
    WriteText(folder + "www/index.html", "<script src=\"" + softwareId + "/app.js\">");
    WriteText(folder + "install/activate-build/activate-build.js", "process.exit(0);\n");
    // Runs after the complete build is written and before it is zipped, so that a test can take a
    // required file away again.
    if (change) change(folder);
    const std::string zip = At("zips/" + name + ".zip");
    fs::create_directories(At("zips"));
    // Entries such as "../evil" cannot come from files in the folder, so they are passed to the
    // zip step directly.
    ZipFolder(folder, zip, extra);
    return zip;
  }
  // The archive of the build as the download sends it, in a file.
  std::string Download(const std::string& build) const {
    TWebResponse reply = HandleTaskDownloadBuild({{"build", build}}, FCore.get());
    EXPECT_EQ(reply.Headers["Content-Type"], "application/octet-stream");
    // The reply gives up its stream here; the archive's bytes are read from it below.
    const std::unique_ptr<TStream> stream = reply.TakeStream();
    const std::string path = At("download-" + build + ".zip");
    WriteText(path, StreamToString(*stream));
    return path;
  }

  std::unique_ptr<TCore> FCore;
};

// Exactly one name is allowed. "[5]" passes that count as the text "5" and fails on the extension,
// and "zip" is too short to end in ".zip". The extension is compared without regard to letter
// case, the build's name with it: "B1" is new beside "b1".
TEST_F(BuildTransfer, TheCheckModeChecksTheNameAndCreatesNothing) {
  MakeBuild("b1", "lu~b1");
  const struct {
    const char* name;
    std::string files;
    std::string answer;
  } cases[] = {
      {"New", R"(["b2.zip"])", R"({"exists":[]})"},
      {"UpperCaseExtension", R"(["b2.ZIP"])", R"({"exists":[]})"},
      {"Exists", R"(["b1.zip"])", "Build already exists."},
      {"ExistsInAnotherLetterCaseIsNew", R"(["B1.zip"])", R"({"exists":[]})"},
      {"TwoNames", R"(["b2.zip","b3.zip"])", "Invalid upload."},
      {"NoName", "[]", "Invalid upload."},
      // The list's parse errors are the parser's own, and a number is read as its text.
      {"NotAText", "[5]", "Not a zip file."},
      {"NoJson", "x", "JSON parsing failed at position 0: Invalid value."},
      {"NoArray", "{}", "Expected JSON array."},
      {"Missing", "", "JSON parsing failed at position 0: The document is empty."},
      {"ClimbsOut", R"(["../b2.zip"])", "Invalid filename."},
      {"ForbiddenCharacter", R"(["b|2.zip"])", "Invalid filename."},
      {"OtherExtension", R"(["b2.zip.txt"])", "Not a zip file."},
      {"ThreeCharacters", R"(["zip"])", "Not a zip file."},
  };
  for (const auto& c : cases) {
    std::string answer;
    try {
      // An answer and an exception's text share one column of the table, so either one is taken as
      // the result.
      answer = Check(c.files);
    } catch (const lu::exception& e) {
      answer = e.what();
    }
    EXPECT_EQ(answer, c.answer) << c.name;
  }
  EXPECT_EQ(Entries(Builds()), std::set<std::string>{"b1"}) << "not even builds/temp/";
}

TEST_F(BuildTransfer, AnUploadedBuildIsMovedIntoPlaceUnderItsFileName) {
  // The build's name comes from the uploaded file, not from the archive: the folder part and the
  // extension are cut off, so "C:\fakepath\b2.ZIP" becomes "b2". The start page is compared to
  // make sure that the content arrived and not just the folder.
  const std::string zip = ZipOfBuild("b2", "lu~b2");
  EXPECT_EQ(Upload("C:\\fakepath\\b2.ZIP", zip), R"({"success":true})");
  EXPECT_EQ(Entries(Builds()), (std::set<std::string>{"b2", "temp"}));
  // "temp" itself stays after the upload; just the lock in it goes.
  EXPECT_EQ(Entries(Builds() + "temp"), std::set<std::string>{}) << "the lock file is removed";
  EXPECT_EQ(ReadText(Builds() + "b2/www/index.html"), "<script src=\"lu~b2/app.js\">");
  EXPECT_TRUE(fs::is_regular_file(Builds() + "b2/install/activate-build/activate-build.js"));
  EXPECT_EQ(ErrorText([&] { Upload("b2.zip", zip); }), "Build already exists.");
}

TEST_F(BuildTransfer, ARefusedUploadLeavesNoBuildAndNoLockBehind) {
  MakeBuild("b1", "lu~b1");
  // The rows are built from top to bottom, and "NotAZip" uses a text file that the row before it
  // staged, so that row has to stay first. "DuplicateSoftwareId" reports the installed build that
  // has the ID. For "Zip: " errors just the beginning is compared.
  const struct {
    const char* name;
    std::string clientName;
    std::string zip;
    std::string error;
  } cases[] = {
      {"NoStartPage", "b2.zip",
       ZipOfBuild("nopage", "lu~b2", [](const std::string& folder) { fs::remove(folder + "www/index.html"); }),
       "Invalid build inside zip."},
      {"NoProgram", "b2.zip",
       ZipOfBuild("noprogram", "lu~b2", [](const std::string& folder) { fs::remove_all(folder + "bin"); }),
       "Invalid build inside zip."},
      {"NoVersionFile", "b2.zip",
       ZipOfBuild("noversion", "lu~b2", [](const std::string& folder) { fs::remove(folder + "version.txt"); }),
       "Invalid build inside zip."},
      {"DuplicateSoftwareId", "b2.zip", ZipOfBuild("duplicate", "lu~b1"), "Duplicate software ID in build: b1"},
      {"Exists", "b1.zip", ZipOfBuild("exists", "lu~b9"), "Build already exists."},
      {"NotAZipName", "b2.tar", ZipOfBuild("tar", "lu~b2"), "Not a zip file."},
      {"NotAZip", "b2.zip", At("staging/tar/version.txt"), "Zip: "},
      {"EntryClimbsOut", "b2.zip", ZipOfBuild("evil", "lu~b2", nullptr, {{"../evil", "x"}}), "Zip: "},
  };
  for (const auto& c : cases) {
    const std::string error = ErrorText([&] { Upload(c.clientName, c.zip); });
    EXPECT_THAT(error, testing::StartsWith(c.error)) << c.name;
    EXPECT_EQ(fs::exists(Builds() + "b2"), false) << c.name;
    // Runs after every refusal, since a lock left behind would block the next upload of the same
    // software ID.
    EXPECT_EQ(Entries(Builds() + "temp"), std::set<std::string>{}) << c.name;
  }
  // The places where the climbing entry could have landed, one for each depth of unpacking.
  EXPECT_FALSE(fs::exists(At("evil")));
  EXPECT_FALSE(fs::exists(At("datax/evil")));
  // A request whose upload holds no file and one with no upload at all get the same error.
  TFileUpload nothing("b2.zip", "");
  EXPECT_EQ(ErrorText([&] { HandleTaskUploadBuild({}, FCore.get(), &nothing); }), "Upload failed.");
  EXPECT_EQ(ErrorText([&] { HandleTaskUploadBuild({}, FCore.get(), nullptr); }), "Upload failed.");
}

// Another upload of the same software ID holds the lock: this one fails and leaves that lock alone.
TEST_F(BuildTransfer, AnUploadInProgressOfTheSameBuildIsRefused) {
  // The lock is named after the software ID, not the build's file name, so two uploads of one
  // build collide even under different names.
  WriteText(Builds() + "temp/lu~b2.lock", "");
  EXPECT_EQ(ErrorText([&] { Upload("b2.zip", ZipOfBuild("b2", "lu~b2")); }),
            "Create exclusive failed: File already exists: " + Builds() + "temp/lu~b2.lock");
  EXPECT_EQ(Entries(Builds()), std::set<std::string>{"temp"});
  // The upload that failed must remove a lock just if it created it; this one belongs to the other
  // upload.
  EXPECT_EQ(Entries(Builds() + "temp"), std::set<std::string>{"lu~b2.lock"});
}

TEST_F(BuildTransfer, ADownloadIsAZip64ArchiveOfEveryFileButTheIisnodeOnes) {
  const std::string folder = MakeBuild("b1", "lu~b1");
  // Just the inner of the two "iisnode" folders is left out; "kept.js" in the outer one has to be
  // in the archive.
  WriteText(folder + "nodejs/iisnode/iisnode/left-out.js", "x");
  WriteText(folder + "nodejs/iisnode/kept.js", "kept");
  WriteText(folder + "empty.txt", "");
  std::string large;
  // About 1.17 million bytes of varying digits, so the data does not fit into one small buffer.
  // The index is int64_t because 299999 * 7919 is 2,375,692,081, more than a 32-bit int can hold.
  for (int64_t i = 0; i < 300000; ++i) large += std::to_string(i * 7919 % 1000) + ",";
  WriteText(folder + "www/data/large.csv", large);
  const std::string zip = Download("b1");

  const TProcessResult test = RunProcess("/usr/bin/unzip", {}, {"-t", zip});
  EXPECT_EQ(test.FExitCode, 0) << test.FStdOut << test.FStdErr;
  EXPECT_THAT(test.FStdOut, testing::HasSubstr("No errors detected"));
  // An archive this small does not need ZIP64, so finding the signature shows that the record is
  // written whatever the size.
  EXPECT_NE(ReadText(zip).find(std::string("PK\x06\x06", 4)), std::string::npos) << "a ZIP64 end record";
  // Every entry with its sizes after its data and deflated (the compressor stores an empty file as
  // it is); the entries' data in the order of the folder walk (the compressor sorts its directory by
  // name), each entry the file's content.
  const TProcessResult listing = Python(
      "import os, sys, zipfile\n"
      "folder, zip = sys.argv[1], sys.argv[2]\n"
      "files = []\n"
      "for base, dirs, names in os.walk(folder):\n"
      "  files += [os.path.relpath(os.path.join(base, n), folder) for n in names]\n"
      "with zipfile.ZipFile(zip) as z:\n"
      "  for info in sorted(z.infolist(), key=lambda info: info.header_offset):\n"
      "    content = open(os.path.join(folder, info.filename), 'rb').read()\n"
      "    deflated = info.compress_type == zipfile.ZIP_DEFLATED or info.file_size == 0\n"
      "    print(info.filename, deflated, bool(info.flag_bits & 8),\n"
      "          z.read(info) == content)\n"
      "  print(sorted(z.namelist()) == sorted(f for f in files if not f.startswith('nodejs/iisnode/iisnode/')))\n",
      {folder, zip});
  ASSERT_EQ(listing.FExitCode, 0) << listing.FStdErr;
  std::vector<std::string> expected;
  // The expected order comes from walking the same unchanged folder again, so nothing may be added
  // to it or removed from it after the download.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).generic_string();
    if (entry.is_regular_file() && !name.starts_with("nodejs/iisnode/iisnode/")) expected.push_back(name);
  }
  std::string lines;
  // The three values per file are: deflated or empty, flag bit 3 set (sizes follow the data), and
  // content equal. The single "True" at the end says that the set of names is complete.
  for (const std::string& name : expected) lines += name + " True True True\n";
  EXPECT_EQ(listing.FStdOut, lines + "True\n");
}

TEST_F(BuildTransfer, ADownloadedBuildUploadsAgainOnceTheFirstIsGone) {
  MakeBuild("b1", "lu~b1");
  const std::string zip = Download("b1");
  // The new name "copy" does not help while "b1" is installed, because both have the software ID
  // "lu~b1".
  EXPECT_EQ(ErrorText([&] { Upload("copy.zip", zip); }), "Duplicate software ID in build: b1");
  fs::remove_all(Builds() + "b1");
  EXPECT_EQ(Upload("copy.zip", zip), R"({"success":true})");
  // The version read from the new folder is the software ID of the downloaded build, so it
  // survived the round trip.
  EXPECT_EQ(BuildVersion(*FCore, "copy"), "lu~b1");
}

TEST_F(BuildTransfer, OnlyAnInstalledBuildIsDownloaded) {
  MakeBuild("b1", "lu~b1");
  fs::create_directories(Builds() + "empty");
  // The id must be a plain folder name: the absolute path is refused although it leads to an
  // installed build. An id of the right form fails later with "Build corrupted.", and a missing
  // folder gives the same error as an empty one.
  const struct {
    const char* name;
    std::string build;
    std::string error;
  } cases[] = {
      {"ClimbsOut", "../b1", "Invalid build id."},
      {"Absolute", Builds() + "b1", "Invalid build id."},
      {"Empty", "", "Invalid build id."},
      {"NoSoftwareId", "empty", "Build corrupted."},
      {"Missing", "b2", "Build corrupted."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ErrorText([&] { HandleTaskDownloadBuild({{"build", c.build}}, FCore.get()); }), c.error)
        << c.name;
  // The stream wrapper refuses a null stream when it is constructed, not at the first write.
  EXPECT_EQ(ErrorText([] { ostream_wrapper wrapper(nullptr); }), "Object is nullptr");
}

}  // namespace
}  // namespace DudizezAzevoz
