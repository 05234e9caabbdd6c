/*
 * Runs the two zip readers over archives that are whole, damaged or hostile in their names:
 * ExtractZip writes a folder tree, Decompress hands file entries to a function one by one.
 * Archives come from the zip tool, or from BuildZip when a test needs exact control over headers;
 * Patch then alters bytes in place. Probe and broken streams feed them in small pieces or fail
 * midway. Tests compare the error message and also what is left on disk or was handed over.
 * TLimitedSeekStream, which allows short steps back on a forward stream, is tested by itself.
 */
#include "storage/UZipPocoDecompress.h"

#include "fixtures/storage/StreamProbes.h"
#include "lu/exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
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
using lu_test::MessageOf;
using lu_test::Pattern;
using lu_test::ProbeState;
using lu_test::ProbeStream;

// A missing file gives an empty string, so it shows up as a content mismatch in the comparison.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& path, const std::string& data) {
  fs::create_directories(path.parent_path());
  // The temporary stream is closed at the end of the statement, so the data is on file before the
  // next step reads it. An existing file is replaced.
  std::ofstream(path, std::ios::binary) << data;
}

// Replaces every occurrence of a placeholder of the same length, so that the
// names in the local and the central headers change together.
std::string Patch(std::string data, const std::string& from, const std::string& to) {
  // Offsets and length fields in the archive are not adjusted, so a replacement of another length
  // would damage more than the text that a test wants to change.
  EXPECT_EQ(from.size(), to.size());
  for (size_t at = data.find(from); at != std::string::npos; at = data.find(from, at + 1))
    data.replace(at, to.size(), to);
  return data;
}

// Little-endian field of an archive.
std::string Field(uint64_t value, int bytes) {
  std::string s;
  // Takes the lowest byte first, so Field(20, 2) gives 14 00. Higher bytes that do not fit the
  // width are dropped.
  for (int i = 0; i < bytes; ++i, value >>= 8) s.push_back(static_cast<char>(value & 0xFF));
  return s;
}

// Raw deflate, as zip entries hold it; the empty text gives the two bytes 03 00.
std::string Deflate(const std::string& data) {
  z_stream z{};
  // Negative window bits make zlib leave out its own header and trailer, which zip entries do not
  // have.
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // Asked after the initialisation, since the bound depends on the chosen settings. The buffer is
  // then large enough for a single call with Z_FINISH to end the stream.
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  // Cuts the buffer from the upper bound to the bytes that were really produced.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

struct ZipEntry {
  // The defaults describe an honest, uncompressed entry, so a test names just what it wants to be
  // different. Checksum and sizes are still computed from data when stored is set, which is how a
  // mismatch is made.
  ZipEntry(std::string name_, std::string data_, bool deflate_ = false, bool descriptor_ = false,
           std::string stored_ = {}, int64_t localSize_ = -1)
      : name(std::move(name_)),
        data(std::move(data_)),
        deflate(deflate_),
        descriptor(descriptor_),
        stored(std::move(stored_)),
        localSize(localSize_) {}

  std::string name;
  std::string data;
  bool deflate;
  bool descriptor;     // sizes and checksum behind the data, as writers to a pipe put them
  // Empty counts as not set, so an entry cannot be made to hold zero bytes in place of its data
  // this way.
  std::string stored;  // when set, the bytes stored in place of the data
  // Has no effect together with descriptor, where the local header holds zeros instead of sizes.
  int64_t localSize;   // when set, the uncompressed size that the local header claims
};

// An archive laid out as common writers lay it out: the local entries, then the
// central directory and its end record.
std::string BuildZip(const std::vector<ZipEntry>& entries, const std::string& comment = "") {
  std::string out;
  std::string directory;
  for (const ZipEntry& e : entries) {
    // Replacement bytes win over compression and go in exactly as given; a test that wants them
    // deflated has to do it itself.
    const std::string body = !e.stored.empty() ? e.stored : e.deflate ? Deflate(e.data) : e.data;
    // Covers the declared data and not the body, so replaced bytes such as "firsX" for "first"
    // fail the check while the length still fits.
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size()));
    // The fields that local and central headers share: version, flags, method, time and date. Flag
    // value 8 announces a data descriptor, and method 8 is deflate.
    const std::string common = Field(20, 2) + Field(e.descriptor ? 8 : 0, 2) + Field(e.deflate ? 8 : 0, 2) +
                               Field(0, 2) + Field(0x21, 2);  // 1 January 1980
    const auto claimed = e.localSize >= 0 ? static_cast<uint64_t>(e.localSize) : e.data.size();
    // Holds checksum, packed size and unpacked size in the order used by the central directory and
    // the data descriptor. The local header gets its own copy, so that it alone can claim another
    // size.
    const std::string sizes = Field(crc, 4) + Field(body.size(), 4) + Field(e.data.size(), 4);
    const std::string localSizes = Field(crc, 4) + Field(body.size(), 4) + Field(claimed, 4);
    // Taken before the entry is appended, because the directory has to point to the start of the
    // local header.
    const size_t offset = out.size();
    // With a descriptor, twelve zero bytes stand where checksum and both sizes would be, so a
    // reader learns them after the data.
    out += "PK\x03\x04" + common + (e.descriptor ? std::string(12, '\0') : localSizes) + Field(e.name.size(), 2) +
           Field(0, 2) + e.name + body;
    if (e.descriptor) out += "PK\x07\x08" + sizes;
    // The twelve zero bytes cover the lengths of extra field and comment, the disk number and the
    // file attributes.
    directory += "PK\x01\x02" + Field(20, 2) + common + sizes + Field(e.name.size(), 2) + std::string(12, '\0') +
                 Field(offset, 4) + e.name;
  }
  // Without a comment the end record has 22 bytes, which the tests rely on when they cut it off.
  // The directory offset is the length of the local part.
  return out + directory + "PK\x05\x06" + Field(0, 4) + Field(entries.size(), 2) + Field(entries.size(), 2) +
         Field(directory.size(), 4) + Field(out.size(), 4) + Field(comment.size(), 2) + comment;
}

// A zip64 end record alone, with the given size field and zeros behind it.
std::string Zip64EndRecord(uint64_t size) { return "PK\x06\x06" + Field(size, 8) + std::string(44, '\0'); }

// Hands out the first bytes of an archive and then fails, as a dropped upload does.
class TBrokenStream : public TStream {
 public:
  TBrokenStream(std::string data, size_t failAt) : FData(std::move(data)), FFailAt(failAt) {}
  int64_t Read(void* buffer, uint64_t count) override {
    // Bytes before the limit are delivered first; the failure comes with the next read. A limit
    // beyond the end of the data is not reached, and the stream then ends normally with reads of
    // 0.
    if (FPosition >= FFailAt) throw lu::exception("connection lost");
    // A read may return fewer bytes than asked for: it stops at the limit or at the end of the
    // data, whichever is nearer. The check above keeps the subtraction from wrapping.
    const size_t n = std::min({static_cast<size_t>(count), FFailAt - FPosition, FData.size() - FPosition});
    std::memcpy(buffer, FData.data() + FPosition, n);
    FPosition += n;
    return static_cast<int64_t>(n);
  }
  int64_t Write(const void*, uint64_t) override { return 0; }

 private:
  std::string FData;
  size_t FFailAt;
  size_t FPosition = 0;
};

// What Decompress hands over, as (name, data) pairs.
using TEntries = std::vector<std::pair<std::string, std::string>>;

// Archives are made by the real zip tool in a private folder.
class ZipTest : public testing::Test {
 protected:
  void SetUp() override {
    // The random number keeps test processes that run at the same time out of each other's
    // folders.
    FRoot = fs::temp_directory_path() / ("lumora-zip-" + std::to_string(std::random_device{}()));
    fs::create_directories(FRoot / "src");
  }
  void TearDown() override { fs::remove_all(FRoot); }

  // Runs zip in the source folder and returns the archive's bytes.
  std::string Zip(const std::string& arguments) {
    const fs::path archive = FRoot / "out.zip";
    // The zip tool would add to an archive that exists, so entries of an earlier call would
    // remain.
    fs::remove(archive);
    // The arguments go to the shell unquoted, so one string can hold options and several names. -X
    // leaves out extra file attributes.
    const std::string command =
        "cd '" + (FRoot / "src").string() + "' && zip -q -X '" + archive.string() + "' " + arguments;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ReadFile(archive);
  }

  // Gives paths relative to the folder, directories included. A missing folder yields the same
  // empty list as an empty one, so tests that care ask for its existence separately. Links to
  // directories are listed but not entered.
  std::vector<std::string> ListTree(const fs::path& folder) {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& e : fs::recursive_directory_iterator(folder))
      names.push_back(e.path().lexically_relative(folder).string());
    // Directory iteration has no fixed order; sorting makes the lists comparable.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Holds src for the input, out.zip for the archive, and what the tests create beside them,
  // mostly dest as the target.
  fs::path FRoot;
};

TEST(LimitedSeekStream, StepsBackInsideItsHistoryOnly) {
  const std::string data = Pattern(300);
  TStringStream source(data);
  TLimitedSeekStream s(source);
  char buffer[200];
  ASSERT_EQ(s.Read(buffer, 100), 100);
  // After 100 bytes a step back of 100 is refused and one of 99 is allowed: the distance has to
  // stay below the number of bytes kept.
  EXPECT_EQ(MessageOf([&] { s.Seek(-100, soCurrent); }), "TLimitedSeekStream::Seek invalid");
  EXPECT_EQ(s.Seek(-99, soCurrent), 1);
  s.ReadBuffer(buffer, 99);
  EXPECT_EQ(std::string(buffer, 99), data.substr(1, 99));
  // Once the repeated bytes are used up, reading goes on in the source at byte 100, with no gap
  // and no repetition.
  ASSERT_EQ(s.Read(buffer, 50), 50);
  EXPECT_EQ(std::string(buffer, 50), data.substr(100, 50));
  // Forward steps and positions relative to the beginning or the end are refused, even with offset
  // 0.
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
  // The same rule at full history: of 20000 bytes read the last 16384 are kept, so 16383 is the
  // longest step back and leads to position 3617.
  EXPECT_EQ(MessageOf([&] { s.Seek(-16384, soCurrent); }), "TLimitedSeekStream::Seek invalid");
  EXPECT_EQ(s.Seek(-16383, soCurrent), 20000 - 16383);
  s.ReadBuffer(buffer.data(), 16383);
  EXPECT_EQ(buffer.substr(0, 16383), data.substr(20000 - 16383));
}

TEST_F(ZipTest, ExtractsFilesAndFoldersFromAForwardOnlyStream) {
  const std::string big = Pattern(200000, 5);
  WriteFile(FRoot / "src/a.txt", "hello");
  WriteFile(FRoot / "src/sub/deeper/b.bin", big);
  // An empty folder exists in the archive just as a directory entry, so it appears in the target
  // only if such entries are acted on.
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
  // The redirection is relative to src, so the archive lands beside it and does not become part of
  // the input.
  const std::string command = "cd '" + (FRoot / "src").string() + "' && zip -q - a.txt > ../piped.zip";
  ASSERT_EQ(std::system(command.c_str()), 0);
  TStringStream stream(ReadFile(FRoot / "piped.zip"));
  ExtractZip(stream, (FRoot / "dest").string());
  EXPECT_EQ(ReadFile(FRoot / "dest/a.txt"), Pattern(50000, 9));
}

TEST_F(ZipTest, MergesIntoAnExistingFolder) {
  // Extraction adds to the folder: files that the archive does not name stay, and a file of the
  // same name is replaced.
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

// Takes the parameter through the interface class, because ZipTest already supplies the
// testing::Test base.
class ZipEscape : public ZipTest, public testing::WithParamInterface<EscapeCase> {};

TEST_P(ZipEscape, EntriesLeavingTheFolderFailTheWholeExtraction) {
  // At 126 characters it leaves room for the absolute path of the outside folder, whose length
  // depends on the machine. The assertion below stops the test if that path is too long.
  const std::string placeholder = std::string(120, 'A') + "/x.txt";
  WriteFile(FRoot / "src/good.txt", "good");
  WriteFile(FRoot / "src" / placeholder, "evil");
  fs::create_directories(FRoot / "outside");
  std::string entry = GetParam().prefix.empty() ? (FRoot / "outside").string() + "/" : GetParam().prefix;
  ASSERT_LT(entry.size(), placeholder.size());
  // Pads to the placeholder's length as Patch demands: "../../../" has 9 characters and gets 117
  // times y.
  entry += std::string(placeholder.size() - entry.size(), 'y');
  // The harmless file is packed first, so the extraction has already accepted one entry when it
  // meets the illegal name.
  const std::string archive = Patch(Zip("good.txt " + placeholder), placeholder, entry);
  TStringStream stream(archive);
  // Neither dest nor dest/in exists yet, so a failure must also take back the parent folder that
  // it would have created.
  const std::string message = MessageOf([&] { ExtractZip(stream, (FRoot / "dest" / "in").string()); });
  EXPECT_EQ(message, "Zip: Illegal entry name " + entry + " " + GetParam().reason);
  EXPECT_FALSE(fs::exists(FRoot / "dest")) << "a failed extraction leaves no folder behind";
  EXPECT_TRUE(ListTree(FRoot / "outside").empty());
  // Lists the whole private folder, so a file written at an unexpected place inside it would show.
  EXPECT_EQ(ListTree(FRoot), (std::vector<std::string>{"out.zip", "outside", "src",
                                                       "src/"
                                                       "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
                                                       "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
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
  // -y stores the link itself instead of the file that it points to.
  TStringStream stream(Zip("-y lnk"));
  ExtractZip(stream, (FRoot / "dest").string());
  // symlink_status looks at the entry without following it; a status taken through the link would
  // hide what is being asked.
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(FRoot / "dest/lnk")));
}

TEST_F(ZipTest, NeverWritesThroughALinkInTheTargetFolder) {
  fs::create_directories(FRoot / "outside");
  fs::create_directories(FRoot / "dest");
  // The target already has a link where the archive has a folder, so sub/b.txt would end up in the
  // outside folder if the link were followed.
  fs::create_directory_symlink(FRoot / "outside", FRoot / "dest/sub");
  WriteFile(FRoot / "src/sub/b.txt", "evil");
  TStringStream stream(Zip("-r sub"));
  EXPECT_EQ(MessageOf([&] { ExtractZip(stream, (FRoot / "dest").string()); }),
            "Zip: refusing to write through the link " + (FRoot / "dest/sub").string());
  EXPECT_TRUE(ListTree(FRoot / "outside").empty());
  // The link is still there, and ListTree does not step into it.
  EXPECT_EQ(ListTree(FRoot / "dest"), std::vector<std::string>{"sub"});
}

TEST_F(ZipTest, ABadChecksumLeavesNothingBehind) {
  WriteFile(FRoot / "src/first.txt", "first entry is fine");
  WriteFile(FRoot / "src/second.txt", "SECOND-ENTRY-DATA");
  WriteFile(FRoot / "dest/old.txt", "old");
  // -0 stores the data uncompressed, so the text can be found and changed in the archive while its
  // checksum stays the old one.
  const std::string archive = Patch(Zip("-0 first.txt second.txt"), "SECOND-ENTRY-DATA", "SECOND-ENTRY-DATX");
  TStringStream stream(archive);
  const std::string message = MessageOf([&] { ExtractZip(stream, (FRoot / "dest").string()); });
  // Searching backwards from position 0 can match just at the start, which makes this a prefix
  // test.
  EXPECT_EQ(message.rfind("Zip: CRC mismatch. Corrupt file: ", 0), 0u) << message;
  // The first entry was intact, yet it must not appear either: nothing reaches the target unless
  // the whole archive passes, and older files stay.
  EXPECT_EQ(ListTree(FRoot / "dest"), std::vector<std::string>{"old.txt"});
}

TEST_F(ZipTest, TruncatedAndForeignInputFails) {
  WriteFile(FRoot / "src/a.txt", Pattern(40000, 1));
  WriteFile(FRoot / "src/b.txt", "b");
  const std::string archive = Zip("a.txt b.txt");
  // The inputs are an archive cut in half, one with complete entries but no directory, text that
  // is no archive, and no bytes at all.
  const std::string inputs[] = {archive.substr(0, archive.size() / 2),
                                archive.substr(0, archive.find("PK\x01\x02")),  // cut between entries
                                "not a zip archive at all", ""};
  for (const std::string& input : inputs) {
    TStringStream stream(input);
    const std::string message = MessageOf([&] { ExtractZip(stream, (FRoot / "dest").string()); });
    EXPECT_EQ(message.rfind("Zip: ", 0), 0u) << message;
    // Checked in each round, since the next input is extracted to the same folder.
    EXPECT_FALSE(fs::exists(FRoot / "dest"));
  }
}

TEST_F(ZipTest, DecompressHandsOverEveryFileEntryInOrder) {
  WriteFile(FRoot / "src/b.txt", "bee");
  WriteFile(FRoot / "src/a/c.bin", Pattern(100000, 2));
  fs::create_directories(FRoot / "src/only/dirs");
  // The entries have to arrive in archive order, b.txt before a/c.bin, which sorting by name would
  // reverse. The folders under only hold no file and must not cause a call.
  auto state = ProbeState(Zip("-r b.txt a only"));
  state->maxRead = 1000;
  ProbeStream stream(state);
  std::vector<std::pair<std::string, std::string>> seen;
  // The data is copied inside the call, as the function has to read the entry to its end before it
  // returns.
  Decompress(stream, [&](const std::string& name, TStream* entry) { seen.emplace_back(name, StreamToString(*entry)); });
  EXPECT_EQ(seen,
            (std::vector<std::pair<std::string, std::string>>{{"b.txt", "bee"}, {"a/c.bin", Pattern(100000, 2)}}));
}

TEST_F(ZipTest, AnEmptyArchiveIsFine) {
  // The smallest archive is a lone end record of 22 bytes with zero entries. The target folder is
  // still created.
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
  // Captured by reference in the functions below and reset for each case, so that it tells how far
  // a failing run came.
  int calls = 0;
  auto readAll = [&](const std::string&, TStream* s) {
    ++calls;
    StreamToString(*s);
  };
  const std::vector<Case> cases = {
      {archive,
       [&](const std::string&, TStream* s) {
         ++calls;
         char c[3];
         // Reads 3 of the entry's 15 bytes; returning with the rest unread is an error.
         s->ReadBuffer(c, 3);
       },
       "Zip: Exception: zip entry stream not consumed", 1},
      {archive,
       [&](const std::string&, TStream*) {
         ++calls;
         // An exception of the entry function ends the run, and its text comes back behind the
         // readers' own prefix.
         throw std::runtime_error("boom");
       },
       "Zip: Exception: boom", 1},
      {Patch(archive, "AAAAAAAAAA/x.txt", "../AAAAAAA/x.txt"), readAll,
       "Zip: Exception: Illegal entry name ../AAAAAAA/x.txt containing parent directory reference", 0},
      // The checksum is checked once the entry function has read the data.
      {Patch(archive, "SOME-ENTRY-DATA", "SOME-ENTRY-DATX"), readAll,
       "Zip: Exception: Zip: CRC mismatch. Corrupt file: AAAAAAAAAA/x.txt", 1},
  };
  // The number of calls shows when a check takes place: an illegal name is found before the
  // function is called, a wrong checksum after it.
  for (const auto& c : cases) {
    calls = 0;
    TStringStream stream(c.archive);
    EXPECT_EQ(MessageOf([&] { Decompress(stream, c.function); }), c.message);
    EXPECT_EQ(calls, c.calls) << c.message;
  }
}

// The entry function reads an entry as it is unpacked; a bad checksum then ends the run, and no
// later entry is handed over.
TEST_F(ZipTest, DecompressChecksTheChecksumAfterTheFunctionRead) {
  for (const bool deflate : {false, true}) {
    SCOPED_TRACE(deflate ? "deflated" : "stored");
    ZipEntry damaged{"a.txt", "first", deflate};
    // The replacement has the same length as "first", so the sizes agree and the checksum alone is
    // wrong.
    damaged.stored = deflate ? Deflate("firsX") : "firsX";
    const std::string archive = BuildZip({damaged, {"b.txt", "second", deflate}});
    TStringStream stream(archive);
    TEntries seen;
    EXPECT_EQ(MessageOf([&] {
                Decompress(stream, [&](const std::string& name, TStream* entry) {
                  seen.emplace_back(name, StreamToString(*entry));
                });
              }),
              "Zip: Exception: Zip: CRC mismatch. Corrupt file: a.txt");
    // The function has already received the damaged bytes when the error is raised. What it
    // collects may be relied on just when Decompress returns without an exception.
    EXPECT_EQ(seen, (TEntries{{"a.txt", "firsX"}}));
  }
}

TEST_F(ZipTest, DeflatedDirectoriesHideNoLaterEntries) {
  // The layout of Python's zipfile with ZIP_DEFLATED: a directory holds the two
  // bytes of an empty deflate stream. Java's writers add data descriptors.
  for (const bool descriptor : {false, true}) {
    // The directory entry has a body of two bytes although it holds no data. A reader that took it
    // for empty would look for the next header too early and miss dir/b.txt.
    const std::string archive = BuildZip(
        {{"a.txt", "hello", true, descriptor}, {"dir/", "", true, descriptor}, {"dir/b.txt", "bee", true, descriptor}});
    // With single-byte reads, headers, descriptors and compressed data are split at every possible
    // place.
    for (const uint64_t maxRead : {uint64_t{1}, UINT64_MAX}) {
      SCOPED_TRACE(testing::Message() << "descriptor " << descriptor << ", reads of " << maxRead);
      auto state = ProbeState(archive);
      state->maxRead = maxRead;
      ProbeStream stream(state);
      TEntries seen;
      Decompress(stream,
                 [&](const std::string& name, TStream* entry) { seen.emplace_back(name, StreamToString(*entry)); });
      EXPECT_EQ(seen, (TEntries{{"a.txt", "hello"}, {"dir/b.txt", "bee"}}));
      auto extractState = ProbeState(archive);
      extractState->maxRead = maxRead;
      ProbeStream extractStream(extractState);
      ExtractZip(extractStream, (FRoot / "dest").string());
      EXPECT_EQ(ListTree(FRoot / "dest"), (std::vector<std::string>{"a.txt", "dir", "dir/b.txt"}));
      EXPECT_EQ(ReadFile(FRoot / "dest/dir/b.txt"), "bee");
      // Extraction merges into an existing folder, so the files of this round would hide a failure
      // of the next.
      fs::remove_all(FRoot / "dest");
    }
  }
}

TEST_F(ZipTest, DamagedArchivesFailBothReaders) {
  using testing::StartsWith;
  const std::vector<ZipEntry> entries = {{"a.txt", "first"}, {"b.txt", "second"}, {"c.txt", "third"}};
  const std::string good = BuildZip(entries);
  const std::string commented = BuildZip(entries, "a comment");
  std::string hidden = good;  // the parser skips a local entry whose signature is damaged
  // The search starts at 1 to pass the first header at 0, so the entry that gets damaged is b.txt.
  // The directory still lists it, which is how its absence is noticed.
  hidden.replace(good.find("PK\x03\x04", 1), 4, "PK\x03\x05");
  const std::string end = "Zip: the archive is incomplete: its end of central directory record is missing or cut short";
  // The zip64 record has 44 bytes behind its size field. The cases claim far more than that (2^30
  // and 2^62) or 43, one less than its fixed fields take; each must give this message whatever
  // size is claimed.
  const std::string zip64 = "Zip: damaged zip64 end of central directory record";
  // Cut a few bytes into a directory record, before the name that it would give.
  const size_t firstRecord = good.find("PK\x01\x02");
  // A directory record has 46 fixed bytes before its name, so ten bytes leave the name out and the
  // entry already read has no counterpart.
  const std::string firstRecordCut = good.substr(0, firstRecord + 10);
  const std::string secondRecordCut = good.substr(0, good.find("PK\x01\x02", firstRecord + 1) + 10);
  struct Case {
    const char* name;
    std::string archive;
    // A matcher, because for one case the text of ExtractZip is fixed just in its beginning; a
    // plain string here still compares in full.
    testing::Matcher<std::string> extractMessage;
    std::string decompressMessage;
    // Used by InputFails with 40: the header (30), the name a.txt (5) and its data (5) fill
    // exactly that, so the input breaks off after the first entry.
    size_t failAt = std::string::npos;  // the input fails after this many bytes
  };
  const std::vector<Case> cases = {
      {"HiddenEntry", hidden, "Zip: the archive is incomplete: its directory lists b.txt, which was not read",
       "Zip: the archive is incomplete: its directory lists b.txt, which was not read"},
      {"Zip64EndRecordClaimsAGibibyte", Zip64EndRecord(uint64_t{1} << 30), zip64, zip64},
      {"Zip64EndRecordClaimsMoreThanMemory", Zip64EndRecord(uint64_t{1} << 62), zip64, zip64},
      {"Zip64EndRecordShorterThanItsFields", Zip64EndRecord(43), zip64, zip64},
      {"Zip64EndRecordCutInItsSize", std::string("PK\x06\x06\xff\xff\xff\xff\xff", 9), zip64, zip64},
      {"EndRecordMissing", good.substr(0, good.size() - 22), end, end},
      {"EndRecordCutShort", good.substr(0, good.size() - 5), end, end},
      {"CommentCutShort", commented.substr(0, commented.size() - 3), end, end},
      {"DirectoryCutInItsFirstRecord", firstRecordCut, "Zip: the archive is incomplete: a.txt is not in its directory",
       "Zip: the archive is incomplete: a.txt is not in its directory"},
      {"DirectoryCutInALaterRecord", secondRecordCut, "Zip: the archive is incomplete: b.txt is not in its directory",
       "Zip: the archive is incomplete: b.txt is not in its directory"},
      {"EmptyArchiveCutShort", std::string("PK\x05\x06", 4) + std::string(10, '\0'), end, end},
      {"EmptyName", BuildZip({{"", "x"}}), "Zip: Illegal entry name  with an absolute path",
       "Zip: Exception: Illegal entry name  with an absolute path"},
      {"HomeFolderFile", BuildZip({{"~/x.txt", "x"}}),
       "Zip: Illegal entry name ~/x.txt containing parent directory reference",
       "Zip: Exception: Illegal entry name ~/x.txt containing parent directory reference"},
      {"HomeFolderDirectory", BuildZip({{"~/", ""}}),
       "Zip: Illegal entry name ~/ containing parent directory reference",
       "Zip: Exception: Illegal entry name ~/ containing parent directory reference"},
      {"LocalHeaderSizeDiffers", BuildZip({{"a.txt", "first", false, false, "", 4}}),
       StartsWith("Zip: Filesizes do not match. Corrupt file: "),
       "Zip: Exception: Zip: Filesizes do not match. Corrupt file: a.txt"},
      {"DirectoryHoldingData", BuildZip({{"d/", "", false, false, "xyz"}}),
       "Zip: Illegal directory entry d/ holding data", "Zip: Exception: Illegal directory entry d/ holding data"},
      {"InputFails", good, "Zip: connection lost", "Zip: connection lost", 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // For cases without a failure point the limit becomes one byte past the end, which is not
    // reached, so the input just ends.
    TBrokenStream extractStream(c.archive, std::min(c.failAt, c.archive.size() + 1));
    EXPECT_THAT(MessageOf([&] { ExtractZip(extractStream, (FRoot / "dest").string()); }), c.extractMessage);
    EXPECT_FALSE(fs::exists(FRoot / "dest"));
    // The first reader has used up its stream, so the second gets a new one over the same bytes.
    TBrokenStream stream(c.archive, std::min(c.failAt, c.archive.size() + 1));
    const auto readAll = [](const std::string&, TStream* entry) { StreamToString(*entry); };
    EXPECT_EQ(MessageOf([&] { Decompress(stream, readAll); }), c.decompressMessage);
  }
}

// The limit is shared by every Decompress; each test leaves it as it found it.
class ZipSizeLimitTest : public ZipTest {
 protected:
  void SetUp() override {
    // The base fixture goes first here and last in TearDown, so the limit is saved and put back
    // while the private folder exists.
    ZipTest::SetUp();
    FSavedLimit = ZipEntrySizeLimit.load();
  }
  void TearDown() override {
    // Runs after a failed assertion too, so a lowered limit does not leak into later tests.
    ZipEntrySizeLimit = FSavedLimit;
    ZipTest::TearDown();
  }

 private:
  int64_t FSavedLimit = 0;
};

TEST_F(ZipSizeLimitTest, DecompressRefusesEntriesAboveTheLimit) {
  // 1 MiB, the 1048576 of the message; the big entry has four times that.
  ZipEntrySizeLimit = 1 << 20;
  // Zeros deflate a thousandfold: this archive of a few kilobytes holds 4 MiB,
  // as one of 255 KB holds 256 MiB.
  const std::string big(4 << 20, '\0');
  const std::string tooLarge = "Zip: Exception: zip entry big.bin is larger than 1048576 bytes";
  using TSizes = std::vector<std::pair<std::string, size_t>>;
  struct Case {
    const char* name;
    std::string archive;
    std::string message;
    // The entries that were read to their end, with their unpacked sizes.
    TSizes seen;
  };
  // The limit has to hold wherever the size is found: in the header, behind the data, or in the
  // data itself when the header claims 10 bytes. An entry of exactly the limit passes, and "(no
  // exception)" is what MessageOf gives for a run without error.
  const std::vector<Case> cases = {
      {"SizeInTheHeader", BuildZip({{"a.txt", "a", true}, {"big.bin", big, true}}), tooLarge, {{"a.txt", 1}}},
      {"SizeBehindTheData", BuildZip({{"big.bin", big, true, true}}), tooLarge, {}},
      {"HeaderClaimsLessThanTheData", BuildZip({{"big.bin", big, true, false, "", 10}}), tooLarge, {}},
      {"AtTheLimit",
       BuildZip({{"max.bin", std::string(1 << 20, 'x'), true, true}}),
       "(no exception)",
       {{"max.bin", 1 << 20}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Shows that the packed size plays no part: every archive here is far below the limit.
    ASSERT_LT(c.archive.size(), 20000u);
    TStringStream stream(c.archive);
    TSizes seen;
    const auto record = [&](const std::string& name, TStream* entry) {
      // The entry is read before the pair is added, so one that is refused while being read leaves
      // no trace in the list.
      seen.emplace_back(name, StreamToString(*entry).size());
    };
    EXPECT_EQ(MessageOf([&] { Decompress(stream, record); }), c.message);
    EXPECT_EQ(seen, c.seen);
  }
}

}  // namespace
