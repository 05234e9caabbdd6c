#include "storage/UZipPocoDecompress.h"

#include "StreamProbes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace DudizezAzevoz;
using detail::TLimitedSeekStream;
using lumora_test::MessageOf;
using lumora_test::Pattern;
using lumora_test::ProbeState;
using lumora_test::ProbeStream;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& path, const std::string& data) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

// Replaces every occurrence of a placeholder of the same length, so that the
// names in the local and the central headers change together.
std::string Patch(std::string data, const std::string& from, const std::string& to) {
  EXPECT_EQ(from.size(), to.size());
  for (size_t at = data.find(from); at != std::string::npos; at = data.find(from, at + 1)) data.replace(at, to.size(), to);
  return data;
}

// Archives are made by the real zip tool in a private folder.
class ZipTest : public testing::Test {
 protected:
  void SetUp() override {
    FRoot = fs::temp_directory_path() / ("lumora-zip-" + std::to_string(std::random_device{}()));
    fs::create_directories(FRoot / "src");
  }
  void TearDown() override { fs::remove_all(FRoot); }

  // Runs zip in the source folder and returns the archive's bytes.
  std::string Zip(const std::string& arguments) {
    const fs::path archive = FRoot / "out.zip";
    fs::remove(archive);
    const std::string command = "cd '" + (FRoot / "src").string() + "' && zip -q -X '" + archive.string() + "' " + arguments;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ReadFile(archive);
  }

  std::vector<std::string> ListTree(const fs::path& folder) {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& e : fs::recursive_directory_iterator(folder)) names.push_back(e.path().lexically_relative(folder).string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path FRoot;
};

TEST(LimitedSeekStream, StepsBackInsideItsHistoryOnly) {
  const std::string data = Pattern(300);
  TStringStream source(data);
  TLimitedSeekStream s(source);
  char buffer[200];
  ASSERT_EQ(s.Read(buffer, 100), 100);
  EXPECT_EQ(MessageOf([&] { s.Seek(-100, soCurrent); }), "TLimitedSeekStream::Seek invalid");
  EXPECT_EQ(s.Seek(-99, soCurrent), 1);
  s.ReadBuffer(buffer, 99);
  EXPECT_EQ(std::string(buffer, 99), data.substr(1, 99));
  ASSERT_EQ(s.Read(buffer, 50), 50);
  EXPECT_EQ(std::string(buffer, 50), data.substr(100, 50));
  for (auto [offset, origin] : {std::pair{1, soCurrent}, {0, soBeginning}, {0, soEnd}}) {
    EXPECT_EQ(MessageOf([&] { s.Seek(offset, origin); }), "TLimitedSeekStream::Seek invalid");
  }
  EXPECT_EQ(MessageOf([&] { s.Write("a", 1); }), "TLimitedSeekStream::Write not supported");
}

TEST(LimitedSeekStream, KeepsTheLastSixteenKibibytes) {
  const std::string data = Pattern(20000, 3);
  TStringStream source(data);
  TLimitedSeekStream s(source);
  std::string buffer(20000, '\0');
  ASSERT_EQ(s.Read(buffer.data(), 20000), 20000);
  EXPECT_EQ(MessageOf([&] { s.Seek(-16384, soCurrent); }), "TLimitedSeekStream::Seek invalid");
  EXPECT_EQ(s.Seek(-16383, soCurrent), 20000 - 16383);
  s.ReadBuffer(buffer.data(), 16383);
  EXPECT_EQ(buffer.substr(0, 16383), data.substr(20000 - 16383));
}

TEST_F(ZipTest, ExtractsFilesAndFoldersFromAForwardOnlyStream) {
  const std::string big = Pattern(200000, 5);
  WriteFile(FRoot / "src/a.txt", "hello");
  WriteFile(FRoot / "src/sub/deeper/b.bin", big);
  fs::create_directories(FRoot / "src/empty");
  auto state = ProbeState(Zip("-r ."));
  state->maxRead = 777;  // an upload arrives in small pieces
  ProbeStream stream(state);
  ExtractZip(stream, (FRoot / "dest").string());
  EXPECT_EQ(ListTree(FRoot / "dest"),
            (std::vector<std::string>{"a.txt", "empty", "sub", "sub/deeper", "sub/deeper/b.bin"}));
  EXPECT_EQ(ReadFile(FRoot / "dest/a.txt"), "hello");
  EXPECT_EQ(ReadFile(FRoot / "dest/sub/deeper/b.bin"), big);
}

TEST_F(ZipTest, ExtractsArchivesWrittenToAPipe) {
  // zip writing to standard output puts sizes and checksums behind the data.
  WriteFile(FRoot / "src/a.txt", Pattern(50000, 9));
  const std::string command = "cd '" + (FRoot / "src").string() + "' && zip -q - a.txt > ../piped.zip";
  ASSERT_EQ(std::system(command.c_str()), 0);
  TStringStream stream(ReadFile(FRoot / "piped.zip"));
  ExtractZip(stream, (FRoot / "dest").string());
  EXPECT_EQ(ReadFile(FRoot / "dest/a.txt"), Pattern(50000, 9));
}

TEST_F(ZipTest, MergesIntoAnExistingFolder) {
  WriteFile(FRoot / "dest/keep.txt", "kept");
  WriteFile(FRoot / "dest/sub/old.txt", "old");
  WriteFile(FRoot / "dest/sub/new.txt", "stale");
  WriteFile(FRoot / "src/sub/new.txt", "fresh");
  TStringStream stream(Zip("-r ."));
  ExtractZip(stream, (FRoot / "dest").string());
  EXPECT_EQ(ListTree(FRoot / "dest"), (std::vector<std::string>{"keep.txt", "sub", "sub/new.txt", "sub/old.txt"}));
  EXPECT_EQ(ReadFile(FRoot / "dest/sub/new.txt"), "fresh");
}

struct EscapeCase {
  const char* name;
  std::string prefix;  // padded to the placeholder's length; empty: the absolute path of a folder outside
  const char* reason;
};

class ZipEscape : public ZipTest, public testing::WithParamInterface<EscapeCase> {};

TEST_P(ZipEscape, EntriesLeavingTheFolderFailTheWholeExtraction) {
  const std::string placeholder = std::string(120, 'A') + "/x.txt";
  WriteFile(FRoot / "src/good.txt", "good");
  WriteFile(FRoot / "src" / placeholder, "evil");
  fs::create_directories(FRoot / "outside");
  std::string entry = GetParam().prefix.empty() ? (FRoot / "outside").string() + "/" : GetParam().prefix;
  ASSERT_LT(entry.size(), placeholder.size());
  entry += std::string(placeholder.size() - entry.size(), 'y');
  const std::string archive = Patch(Zip("good.txt " + placeholder), placeholder, entry);
  TStringStream stream(archive);
  const std::string message = MessageOf([&] { ExtractZip(stream, (FRoot / "dest" / "in").string()); });
  EXPECT_EQ(message, "Zip: Illegal entry name " + entry + " " + GetParam().reason);
  EXPECT_FALSE(fs::exists(FRoot / "dest")) << "a failed extraction leaves no folder behind";
  EXPECT_TRUE(ListTree(FRoot / "outside").empty());
  EXPECT_EQ(ListTree(FRoot), (std::vector<std::string>{"out.zip", "outside", "src", "src/AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
                                                        "src/" + placeholder, "src/good.txt"}));
}

INSTANTIATE_TEST_SUITE_P(
    Names, ZipEscape,
    testing::Values(EscapeCase{"LeadingParent", "../../../", "containing parent directory reference"},
                    EscapeCase{"InnerParent", "a/../../../", "containing parent directory reference"},
                    EscapeCase{"BackslashParent", "a\\..\\..\\..\\", "containing parent directory reference"},
                    EscapeCase{"DriveLetter", "C:/Windows/", "with an absolute path"},
                    EscapeCase{"Absolute", "", "with an absolute path"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ZipTest, LinksInTheArchiveBecomePlainFiles) {
  fs::create_symlink(FRoot / "outside", FRoot / "src/lnk");
  TStringStream stream(Zip("-y lnk"));
  ExtractZip(stream, (FRoot / "dest").string());
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(FRoot / "dest/lnk")));
}

TEST_F(ZipTest, NeverWritesThroughALinkInTheTargetFolder) {
  fs::create_directories(FRoot / "outside");
  fs::create_directories(FRoot / "dest");
  fs::create_directory_symlink(FRoot / "outside", FRoot / "dest/sub");
  WriteFile(FRoot / "src/sub/b.txt", "evil");
  TStringStream stream(Zip("-r sub"));
  EXPECT_EQ(MessageOf([&] { ExtractZip(stream, (FRoot / "dest").string()); }),
            "Zip: refusing to write through the link " + (FRoot / "dest/sub").string());
  EXPECT_TRUE(ListTree(FRoot / "outside").empty());
  EXPECT_EQ(ListTree(FRoot / "dest"), std::vector<std::string>{"sub"});
}

TEST_F(ZipTest, ABadChecksumLeavesNothingBehind) {
  WriteFile(FRoot / "src/first.txt", "first entry is fine");
  WriteFile(FRoot / "src/second.txt", "SECOND-ENTRY-DATA");
  WriteFile(FRoot / "dest/old.txt", "old");
  const std::string archive = Patch(Zip("-0 first.txt second.txt"), "SECOND-ENTRY-DATA", "SECOND-ENTRY-DATX");
  TStringStream stream(archive);
  const std::string message = MessageOf([&] { ExtractZip(stream, (FRoot / "dest").string()); });
  EXPECT_EQ(message.rfind("Zip: CRC mismatch. Corrupt file: ", 0), 0u) << message;
  EXPECT_EQ(ListTree(FRoot / "dest"), std::vector<std::string>{"old.txt"});
}

TEST_F(ZipTest, TruncatedAndForeignInputFails) {
  WriteFile(FRoot / "src/a.txt", Pattern(40000, 1));
  WriteFile(FRoot / "src/b.txt", "b");
  const std::string archive = Zip("a.txt b.txt");
  const std::string inputs[] = {archive.substr(0, archive.size() / 2),
                                archive.substr(0, archive.find("PK\x01\x02")),  // cut between entries
                                "not a zip archive at all", ""};
  for (const std::string& input : inputs) {
    TStringStream stream(input);
    const std::string message = MessageOf([&] { ExtractZip(stream, (FRoot / "dest").string()); });
    EXPECT_EQ(message.rfind("Zip: ", 0), 0u) << message;
    EXPECT_FALSE(fs::exists(FRoot / "dest"));
  }
}

TEST_F(ZipTest, DecompressHandsOverEveryFileEntryInOrder) {
  WriteFile(FRoot / "src/b.txt", "bee");
  WriteFile(FRoot / "src/a/c.bin", Pattern(100000, 2));
  fs::create_directories(FRoot / "src/only/dirs");
  auto state = ProbeState(Zip("-r b.txt a only"));
  state->maxRead = 1000;
  ProbeStream stream(state);
  std::vector<std::pair<std::string, std::string>> seen;
  Decompress(stream, [&](const std::string& name, TStream* entry) { seen.emplace_back(name, StreamToString(*entry)); });
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{{"b.txt", "bee"}, {"a/c.bin", Pattern(100000, 2)}}));
}

TEST_F(ZipTest, AnEmptyArchiveIsFine) {
  TStringStream stream(std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  ExtractZip(stream, (FRoot / "dest").string());
  EXPECT_TRUE(fs::is_directory(FRoot / "dest"));
  EXPECT_TRUE(ListTree(FRoot / "dest").empty());
}

TEST_F(ZipTest, DecompressOfDirectoriesOnlyCallsNothing) {
  fs::create_directories(FRoot / "src/x/y");
  TStringStream stream(Zip("-r x"));
  int calls = 0;
  Decompress(stream, [&](const std::string&, TStream*) { ++calls; });
  EXPECT_EQ(calls, 0);
}

TEST_F(ZipTest, DecompressFailures) {
  WriteFile(FRoot / "src/AAAAAAAAAA/x.txt", "SOME-ENTRY-DATA");
  const std::string archive = Zip("-0 AAAAAAAAAA/x.txt");
  struct Case {
    std::string archive;
    std::function<void(const std::string&, TStream*)> function;
    std::string message;
    int calls;
  };
  int calls = 0;
  auto readAll = [&](const std::string&, TStream* s) { ++calls; StreamToString(*s); };
  const std::vector<Case> cases = {
      {archive, [&](const std::string&, TStream* s) { ++calls; char c[3]; s->ReadBuffer(c, 3); },
       "Zip: Exception: zip entry stream not consumed", 1},
      {archive, [&](const std::string&, TStream*) { ++calls; throw std::runtime_error("boom"); }, "Zip: Exception: boom", 1},
      {Patch(archive, "AAAAAAAAAA/x.txt", "../AAAAAAA/x.txt"), readAll,
       "Zip: Exception: Illegal entry name ../AAAAAAA/x.txt containing parent directory reference", 0},
      // The checksum is checked before the entry function sees any data.
      {Patch(archive, "SOME-ENTRY-DATA", "SOME-ENTRY-DATX"), readAll,
       "Zip: Exception: Zip: CRC mismatch. Corrupt file: AAAAAAAAAA/x.txt", 0},
  };
  for (const auto& c : cases) {
    calls = 0;
    TStringStream stream(c.archive);
    EXPECT_EQ(MessageOf([&] { Decompress(stream, c.function); }), c.message);
    EXPECT_EQ(calls, c.calls) << c.message;
  }
}

}  // namespace
