/*
 * Checks when an array saved to or loaded from a stream ends up memory-mapped onto the file, and
 * when its elements are held in ordinary memory instead. The tests write arrays of rising integers
 * or plain bytes through mappable, plain and collection streams, read them back, and compare both
 * the content and IsFileMapped(). In the Count64Padded layout an 8-byte count comes first, then
 * one byte that gives the number of pad bytes, then the padding and the data. Whether that data
 * starts at a multiple of 32 in the file, and whether it reaches 4096 bytes, decides the outcome.
 */
#include "UFileStreams.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/storage/StreamProbes.h"
#include "log/ULogging.h"
#include "storage/UStreamCollection.h"
#include "storage/arrays/UMemoryMappedFile.h"
#include "storage/streams/UChunkedMemoryStream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

using testing::HasSubstr;

namespace DudizezAzevoz {
namespace {

using lu_test::MessageOf;

// A temporary folder, removed with the fixture.
class FileMapperTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep test processes that run side by side out of each
    // other's folders.
    FFolder = std::filesystem::temp_directory_path() / ("lumora-mapper-" + std::to_string(getpid()) + "-" +
                                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(FFolder);
    // Drops what earlier tests have logged, because the misalignment test expects exactly one
    // message.
    TakeCollectedLogMessages();
  }
  void TearDown() override { std::filesystem::remove_all(FFolder); }

  std::string PathOf(const std::string& name) const { return (FFolder / name).string(); }

  // The stream is closed on return, so the caller can open the path at once and find the whole
  // content.
  std::string WriteFile(const std::string& name, const std::string& bytes) const {
    const std::string path = PathOf(name);
    TFileStream out(path, fmCreate);
    out.WriteString(bytes);
    return path;
  }

  std::filesystem::path FFolder;
};

// Element i is 100 + i, so a zeroed or shifted buffer does not compare equal.
TMemoryMappedFileArray<int32_t> Iota(size_t n) {
  std::vector<int32_t> v(n);
  std::iota(v.begin(), v.end(), 100);
  return TMemoryMappedFileArray<int32_t>(std::move(v));
}

// The prefix stands for whatever precedes the array in a stream; it moves the count to that offset
// and thereby sets the alignment of the data.
std::string Saved(TMemoryMappedFileArray<int32_t>& a, size_t prefix) {
  // Through a stream that cannot be mapped: the layout a plain stream gets.
  TStringStream s;
  s.WriteString(std::string(prefix, 'p'));
  a.SaveToStream(TArrayLayout::Count64Padded, s);
  return s.Data();
}

TEST_F(FileMapperTest, AlignsArraysInFilesAndMapsThemBack) {
  // Prefix 0 puts the pad byte at offset 8 and needs 23 pad bytes to reach 32. Prefix 23 puts it
  // at 31, so the data follows at 32 without padding. Prefix 100 puts it at 108 and needs 19 to
  // reach 128.
  for (size_t prefix : {size_t{0}, size_t{23}, size_t{100}}) {
    SCOPED_TRACE(prefix);
    auto array = Iota(1024);  // exactly 4096 bytes
    const std::string path = PathOf("aligned" + std::to_string(prefix));
    {
      // The cache writer maps what it has written, so the array moves onto the file.
      TMappableWriteStream out(path);
      out.WriteString(std::string(prefix, 'p'));
      array.SaveToStream(TArrayLayout::Count64Padded, out);
      EXPECT_TRUE(array.IsFileMapped());
    }
    // The writer is closed by now, so this also shows that the mapping outlives the stream that
    // made it.
    EXPECT_TRUE(std::equal(array.begin(), array.end(), Iota(1024).begin()));
    TFileStream in(path, fmOpenRead);
    // Prefix, 8-byte count and pad byte: the last byte read is the pad byte.
    std::string head(prefix + 9, '\0');
    in.ReadBuffer(head.data(), head.size());
    const uint8_t pad = static_cast<uint8_t>(head.back());
    EXPECT_EQ(pad, 31 - ((prefix + 8) % 32));  // 0 when the pad byte sits at 31 mod 32
    EXPECT_EQ((prefix + 9 + pad) % 32, 0u);
    in.SetPosition(static_cast<int64_t>(prefix));
    // The saved array is still mapped here, so the checks below compare with this value and not
    // with zero.
    const int64_t before = MMapedBytes();
    {
      TMemoryMappedFileArray<int32_t> loaded;
      loaded.Load(TArrayLayout::Count64Padded, in);
      EXPECT_TRUE(loaded.IsFileMapped());
      EXPECT_EQ(MMapedBytes(), before + 4096);
      EXPECT_TRUE(std::equal(loaded.begin(), loaded.end(), Iota(1024).begin()));
      EXPECT_EQ(in.Position(), in.GetSize());
    }
    // Destroying the loaded array gives its 4096 bytes back to the count.
    EXPECT_EQ(MMapedBytes(), before);
  }
}

TEST_F(FileMapperTest, SmallArraysAreNeitherPaddedNorMapped) {
  // One byte under the 4096 bytes that the test above maps.
  TMemoryMappedFileArray<char> array{std::vector<char>(4095, 'q')};
  const std::string path = PathOf("small");
  {
    TMappableWriteStream out(path);
    array.SaveToStream(TArrayLayout::Count64Padded, out);
    EXPECT_FALSE(array.IsFileMapped());
  }
  TFileStream in(path, fmOpenRead);
  // Count and pad byte take 9 bytes. Aligned data would have needed 23 more, so this size proves
  // that none were added.
  EXPECT_EQ(in.GetSize(), 9 + 4095);
  TMemoryMappedFileArray<char> loaded;
  loaded.Load(TArrayLayout::Count64Padded, in);
  EXPECT_FALSE(loaded.IsFileMapped());
  EXPECT_EQ(loaded[4094], 'q');
}

TEST_F(FileMapperTest, MisalignedDataIsReadAfterOneWarning) {
  auto array = Iota(5000);
  // The data therefore starts at offset 14, which is no multiple of 32.
  const std::string path = WriteFile("misaligned", Saved(array, 5));  // pad 0 at offset 13
  TFileStream in(path, fmOpenRead);
  in.SetPosition(5);
  TMemoryMappedFileArray<int32_t> loaded;
  loaded.Load(TArrayLayout::Count64Padded, in);
  EXPECT_FALSE(loaded.IsFileMapped());
  EXPECT_TRUE(std::equal(loaded.begin(), loaded.end(), array.begin()));
  const auto messages = TakeCollectedLogMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_THAT(messages[0], HasSubstr("Warning: Load mmap failed due to alignment."));
}

TEST_F(FileMapperTest, CountPastTheEndOfTheFileIsRefused) {
  auto array = Iota(5000);
  std::string bytes = Saved(array, 23);
  // With prefix 23 the data starts at the aligned offset 32, so alignment is not what stops the
  // mapping. The count still says 5000 elements, or 20000 bytes, while 19996 are left.
  bytes.resize(bytes.size() - 4);  // one element short
  const std::string path = WriteFile("short", bytes);
  TFileStream in(path, fmOpenRead);
  in.SetPosition(23);
  TMemoryMappedFileArray<int32_t> loaded;
  EXPECT_EQ(MessageOf([&] { loaded.Load(TArrayLayout::Count64Padded, in); }), "Stream Read Error");
  // A failed load leaves no partly filled array behind.
  EXPECT_TRUE(loaded.empty());
  EXPECT_FALSE(loaded.IsFileMapped());

  TFileMapper mapper(0, &in);
  // Asking for one byte more than the file holds is answered by an empty owner, not by an
  // exception.
  EXPECT_FALSE(mapper.Map(static_cast<uint64_t>(in.GetSize()) + 1).owner);
  EXPECT_EQ(MessageOf([&] { mapper.WriteShared(TSharedBuffer{}); }), "Write not supported.");
}

TEST_F(FileMapperTest, ChunkedCopyOfAFileMapsIt) {
  const std::string data = lu_test::Pattern(100000);
  const std::string path = WriteFile("copy", data);
  TFileStream in(path, fmOpenRead);
  TChunkedMemoryStream chunked;
  chunked.CopyFrom(in);
  // A single chunk for 100000 bytes is the sign that the file was mapped as a whole.
  ASSERT_EQ(chunked.Chunks().size(), 1u);
  EXPECT_EQ(chunked.GetSize(), 100000);
  chunked.SetPosition(0);
  EXPECT_EQ(StreamToString(chunked), data);

  in.SetPosition(64);  // aligned, so mapped: only what is left of the file
  TChunkedMemoryStream rest;
  rest.CopyFrom(in);
  ASSERT_EQ(rest.Chunks().size(), 1u);
  EXPECT_EQ(rest.GetSize(), 100000 - 64);
  rest.SetPosition(0);
  EXPECT_EQ(StreamToString(rest), data.substr(64));
}

TEST_F(FileMapperTest, EncipheredCollectionsReadArraysIntoMemory) {
  const TUID item(1, 78);
  const THash128 hash{1, 1};
  const TLoadSave save = lu_test::CurrentSave();
  const TLoadSave load = lu_test::CurrentLoad();
  const std::string path = PathOf("enciphered.lusc");
  {
    // The last argument turns enciphering on. The stored bytes then differ from the array's
    // elements, so a mapping of the file could not serve as the array.
    TStreamCollectionWriter writer(std::make_unique<TFileStream>(path, fmCreate), true);
    // Declared after the writer and so destroyed before it; the block ends before the reader opens
    // the same path.
    auto sub = writer.OpenStream(lsmSave, skAttributeStream, item, hash);
    auto array = Iota(3000);
    save.tofromArray(*sub, array);
    EXPECT_FALSE(array.IsFileMapped());
  }
  TStreamCollectionReader reader(std::make_unique<TFileStream>(path, fmOpenRead));
  EXPECT_TRUE(reader.IsEnciphered());
  auto sub = reader.OpenStream(lsmLoad, skAttributeStream, item, hash);
  TMemoryMappedFileArray<int32_t> loaded;
  load.tofromArray(*sub, loaded);
  EXPECT_FALSE(loaded.IsFileMapped());
  EXPECT_TRUE(std::equal(loaded.begin(), loaded.end(), Iota(3000).begin()));
}

TEST_F(FileMapperTest, CollectionFilesMapTheirArrays) {
  const TUID item(1, 77);
  const THash128 hash{9, 9};
  const TLoadSave save = lu_test::CurrentSave();
  const TLoadSave load = lu_test::CurrentLoad();
  const std::string path = PathOf("cache.lusc");
  {
    TStreamCollectionWriter writer(std::make_unique<TFileStream>(path, fmCreate), false);
    auto sub = writer.OpenStream(lsmSave, skAttributeStream, item, hash);
    // Three bytes in front keep the array from starting at the very beginning of its stream.
    sub->WriteString("abc");
    auto array = Iota(3000);
    save.tofromArray(*sub, array);
    sub->WriteString("end");
  }
  TStreamCollectionReader reader(std::make_unique<TFileStream>(path, fmOpenRead));
  auto sub = reader.OpenStream(lsmLoad, skAttributeStream, item, hash);
  char abc[3];
  sub->ReadBuffer(abc, 3);
  TMemoryMappedFileArray<int32_t> loaded;
  load.tofromArray(*sub, loaded);
  EXPECT_TRUE(loaded.IsFileMapped());
  EXPECT_TRUE(std::equal(loaded.begin(), loaded.end(), Iota(3000).begin()));
  // Loading a mapped array must still move the stream past its data, or this would return array
  // bytes instead of the text behind them.
  EXPECT_EQ(StreamToString(*sub), "end");
}

}  // namespace
}  // namespace DudizezAzevoz
