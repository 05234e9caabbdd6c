/*
 * Checks arrays that either own their elements in memory or share them with a stream's storage,
 * and the string lists built on such arrays. The array tests save into plain, chunked, hashing and
 * forward-only streams, load back, and then look at the contents, the stream position and whether
 * the storage is mapped. Pointer comparisons tell sharing from copying, and owner counts show when
 * a shared buffer gains or loses a holder. Damaged input must raise a fixed message, or at least
 * throw, and leave the target empty. The last tests cover how the format version picks the byte
 * layout, and the MD5 fingerprint of a string list.
 */
#include "storage/arrays/UMemoryMappedFile.h"

#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/storage/StorageTestSupport.h"
#include "fixtures/storage/StreamProbes.h"
#include "storage/streams/UBufferedStream.h"
#include "storage/streams/UChunkedMemoryStream.h"
#include "storage/streams/UHashStream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

using testing::HasSubstr;

namespace DudizezAzevoz {
namespace {

using lu_test::MessageOf;

// Takes ints so that values above 127, such as 0xFF, can stand in a brace list without a narrowing
// error. Zero bytes are kept, since the string grows by push_back and does not end at a
// terminator.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// Gives first, first + 1 and so on, so a lost, repeated or shifted element shows up in a
// comparison. The vector is moved in, and the array starts out in memory, not mapped.
TMemoryMappedFileArray<int32_t> Iota(size_t n, int32_t first = 0) {
  std::vector<int32_t> v(n);
  std::iota(v.begin(), v.end(), first);
  return TMemoryMappedFileArray<int32_t>(std::move(v));
}

// The array is passed as non-const because saving can switch it to shared, mapped storage. The
// prefix becomes part of the result and moves the position at which the array starts.
std::string SaveToString(TMemoryMappedFileArrayBase& array, TArrayLayout layout, const std::string& prefix = {}) {
  TStringStream s;
  s.WriteString(prefix);
  array.SaveToStream(layout, s);
  return s.Data();
}

using lu_test::ForwardOnlyStream;

TEST(MemoryMappedFileArray, SavedLayouts) {
  TMemoryMappedFileArray<int32_t> empty;
  // Nine bytes: an eight-byte count and one byte holding the number of padding bytes. Even an
  // empty array writes that ninth byte.
  EXPECT_EQ(SaveToString(empty, TArrayLayout::Count64Padded), std::string(9, '\0'));
  EXPECT_EQ(SaveToString(empty, TArrayLayout::Count32), std::string(4, '\0'));

  auto small = Iota(2, 0x01020304);
  // The count 2 takes eight bytes, low byte first, then comes pad count 0, then 0x01020304 as 4,
  // 3, 2, 1 and its successor as 5, 3, 2, 1.
  EXPECT_EQ(SaveToString(small, TArrayLayout::Count64Padded),
            Bytes({2, 0, 0, 0, 0, 0, 0, 0, 0, 4, 3, 2, 1, 5, 3, 2, 1}));
  EXPECT_EQ(SaveToString(small, TArrayLayout::Count32), Bytes({2, 0, 0, 0, 4, 3, 2, 1, 5, 3, 2, 1}));
}

TEST(MemoryMappedFileArray, RoundTripsBothLayoutsIntoMemory) {
  for (TArrayLayout layout : {TArrayLayout::Count32, TArrayLayout::Count64Padded}) {
    // 5000 elements are 20000 bytes, well over the size at which arrays can be mapped; a plain
    // string stream must still give an array in memory.
    for (size_t n : {size_t{0}, size_t{3}, size_t{5000}}) {
      auto source = Iota(n, -7);
      TStringStream s(SaveToString(source, layout) + "tail");
      s.SetPosition(0);
      // Starts with four elements so that Load has to replace old contents, also when the saved
      // array is empty.
      TMemoryMappedFileArray<int32_t> loaded = Iota(4);
      loaded.Load(layout, s);
      EXPECT_FALSE(loaded.IsFileMapped());
      ASSERT_EQ(loaded.size(), n);
      EXPECT_TRUE(std::equal(loaded.begin(), loaded.end(), source.begin()));
      // Load must stop right behind the last element, because whatever follows in the stream
      // belongs to the next reader.
      EXPECT_EQ(StreamToString(s), "tail");
    }
  }
}

TEST(MemoryMappedFileArray, ReadsLargeArraysFromStreamsWithoutSize) {
  // More than one read step of a stream that cannot tell its size.
  const size_t n = UnsizedReadStepBytes / sizeof(int32_t) * 2 + 5;
  // The five elements beyond two full steps force a third, only partly filled one.
  auto source = Iota(n, 3);
  ForwardOnlyStream s(SaveToString(source, TArrayLayout::Count64Padded) + "tail");
  TMemoryMappedFileArray<int32_t> loaded;
  loaded.Load(TArrayLayout::Count64Padded, s);
  ASSERT_EQ(loaded.size(), n);
  EXPECT_TRUE(std::equal(loaded.begin(), loaded.end(), source.begin()));
  char tail[4];
  s.ReadBuffer(tail, 4);
  EXPECT_EQ(std::string(tail, 4), "tail");
}

TEST(MemoryMappedFileArray, ReaderSkipsAnyPadCount) {
  // Pad count 5 with padding that is not even zero: readers skip it whatever it holds.
  TStringStream s(Bytes({1, 0, 0, 0, 0, 0, 0, 0, 5, 9, 9, 9, 9, 9, 0x2A, 0, 0, 0}));
  TMemoryMappedFileArray<int32_t> a;
  a.Load(TArrayLayout::Count64Padded, s);
  // Count 1, pad count 5, five bytes of 9, then 0x2A. A reader that worked out the padding from
  // the position, not from the stored count, would take its element from the wrong bytes.
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0], 42);
}

TEST(MemoryMappedFileArray, DamagedCountsAreRefusedBeforeAllocating) {
  struct Case {
    const char* name;
    std::string data;
    TArrayLayout layout;
  };
  // For four-byte elements, huge64 is 2^62 elements, whose byte size 2^64 wraps to 0 in 64 bits,
  // so the count must be checked before multiplying. The terabytes case asks for 2^40 elements
  // with three bytes behind it. longerThanData needs 12 bytes and has 4; truncatedPadding
  // announces 7 padding bytes and has 1.
  const Case cases[] = {
      {"huge64", Bytes({0, 0, 0, 0, 0, 0, 0, 0x40, 0}), TArrayLayout::Count64Padded},
      {"terabytes", Bytes({0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3}), TArrayLayout::Count64Padded},
      {"overflowingBytes", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}), TArrayLayout::Count64Padded},
      {"longerThanData", Bytes({3, 0, 0, 0, 1, 0, 0, 0}), TArrayLayout::Count32},
      {"truncatedCount", Bytes({3, 0}), TArrayLayout::Count32},
      {"truncatedPadding", Bytes({0, 0, 0, 0, 0, 0, 0, 0, 7, 0}), TArrayLayout::Count64Padded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TStringStream s(c.data);
    // Filled beforehand, so that the empty check below proves that a failed Load drops the old
    // elements.
    TMemoryMappedFileArray<int32_t> a = Iota(3);
    EXPECT_EQ(MessageOf([&] { a.Load(c.layout, s); }), "Stream Read Error");
    EXPECT_TRUE(a.empty());
    EXPECT_FALSE(a.IsFileMapped());
    // A stream that cannot tell its size (an enciphered sub-stream, a pipe) ends
    // while the array grows with the bytes read.
    lu_test::ForwardOnlyStream unsized(c.data);
    TMemoryMappedFileArray<int32_t> b = Iota(3);
    EXPECT_EQ(MessageOf([&] { b.Load(c.layout, unsized); }), "Stream Read Error");
    EXPECT_TRUE(b.empty());
  }
}

TEST(MemoryMappedFileArray, CountPastTheEndOfAChunkedStreamLeavesEmptyArray) {
  auto array = Iota(2000);
  TChunkedMemoryStream chunked;
  array.SaveToStream(TArrayLayout::Count64Padded, chunked);
  // A duplicate starts at position 0, although the stream it comes from stands at its end after
  // the save.
  auto reader = chunked.CreateReadOnlyDuplicate();
  std::string bytes = StreamToString(*reader);
  // 2000 is 0x07D0, so replacing the second byte gives 0x10D0, a count of 4304 with only 2000
  // elements behind it.
  bytes[1] = 0x10;  // 2000 + 4096 elements
  TChunkedMemoryStream damaged;
  damaged.WriteString(bytes);
  damaged.SetPosition(0);
  TMemoryMappedFileArray<int32_t> loaded;
  EXPECT_ANY_THROW(loaded.Load(TArrayLayout::Count64Padded, damaged));
  EXPECT_TRUE(loaded.empty());
}

TEST(MemoryMappedFileArray, SavesIntoChunkedStreamByReferenceAndMapsBack) {
  for (size_t n : {size_t{1023}, size_t{1024}}) {  // 4092 and 4096 bytes
    SCOPED_TRACE(n);
    auto array = Iota(n);
    // Kept to show that the save hands over the existing storage and does not move the elements.
    const int32_t* original = array.data();
    TChunkedMemoryStream chunked;
    chunked.WriteString("abc");
    array.SaveToStream(TArrayLayout::Count64Padded, chunked);
    const bool large = n * 4 >= MinMappedArrayBytes;
    EXPECT_EQ(array.IsFileMapped(), large);
    EXPECT_EQ(array.data(), original);  // shared, not copied

    auto reader = chunked.CreateReadOnlyDuplicate();
    // Three bytes of "abc", eight of count and the pad count, which is therefore at index 11.
    std::string head(12, '\0');
    reader->ReadBuffer(head.data(), 12);
    const uint8_t pad = static_cast<uint8_t>(head[11]);
    // With the pad count at position 11 the large array gets 31 - 11 = 20 padding bytes, at 12 to
    // 31, so its elements start at 32, a multiple of 32. The small one is not mapped and needs no
    // padding.
    EXPECT_EQ(pad, large ? 31 - (11 % 32) : 0);
    reader->SetPosition(3);
    TMemoryMappedFileArray<int32_t> loaded;
    loaded.Load(TArrayLayout::Count64Padded, *reader);
    EXPECT_EQ(loaded.IsFileMapped(), large);
    if (large) {
      // The same address means that the loaded array refers to the very memory the saved one uses;
      // nothing was copied on the way out or in.
      EXPECT_EQ(loaded.data(), original);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(loaded.data()) - 0, reinterpret_cast<uintptr_t>(original));
    }
    ASSERT_EQ(loaded.size(), n);
    EXPECT_TRUE(std::equal(loaded.begin(), loaded.end(), Iota(n).begin()));
    // Mapping reads no elements, yet the stream must still move past them as if it had.
    EXPECT_EQ(reader->Position(), reader->GetSize());
  }
}

TEST(MemoryMappedFileArray, MapsThroughBufferedReaderAndPointerStream) {
  auto array = Iota(2000, 5);
  TChunkedMemoryStream chunked;
  chunked.WriteString("x");
  array.SaveToStream(TArrayLayout::Count64Padded, chunked);
  chunked.WriteString("after");

  TBufferedStreamReader buffered(chunked.CreateReadOnlyDuplicate());
  char x = 0;
  // After this one-byte read the buffer may already hold bytes further on, so mapping has to start
  // from the position the caller sees, not from where the inner stream stands.
  buffered.ReadBuffer(&x, 1);
  TMemoryMappedFileArray<int32_t> viaBuffer;
  viaBuffer.Load(TArrayLayout::Count64Padded, buffered);
  EXPECT_TRUE(viaBuffer.IsFileMapped());
  EXPECT_EQ(viaBuffer.data(), array.data());
  EXPECT_EQ(StreamToString(buffered), "after");

  auto duplicate = chunked.CreateReadOnlyDuplicate();
  duplicate->SetPosition(1);
  // Wraps a raw pointer, so the duplicate stays the owner and has to outlive the wrapper.
  TStreamPointerStream pointer(duplicate.get());
  TMemoryMappedFileArray<int32_t> viaPointer;
  viaPointer.Load(TArrayLayout::Count64Padded, pointer);
  EXPECT_TRUE(viaPointer.IsFileMapped());
  EXPECT_EQ(viaPointer.data(), array.data());
}

TEST(MemoryMappedFileArray, ChangingAMappedArrayCopiesItFirst) {
  auto array = Iota(2000);
  // Asking for the shared buffer turns the large in-memory array into a mapped one. The array and
  // this variable are then the two owners counted below.
  const TSharedBuffer shared = array.GetSharedBuffer();
  EXPECT_TRUE(array.IsFileMapped());
  EXPECT_EQ(shared.owner.use_count(), 2);

  TMemoryMappedFileArray<int32_t> copy(array);  // shares
  EXPECT_TRUE(copy.IsFileMapped());
  EXPECT_EQ(copy.data(), array.data());
  EXPECT_EQ(shared.owner.use_count(), 3);

  // Growing may not touch memory that others see: the copy first takes its own storage and drops
  // its share, so the owner count falls from 3 to 2. The two added elements are zero.
  copy.SetLength(2002);
  EXPECT_FALSE(copy.IsFileMapped());
  EXPECT_NE(copy.data(), array.data());
  EXPECT_EQ(shared.owner.use_count(), 2);
  EXPECT_EQ(copy[1999], 1999);
  EXPECT_EQ(copy[2000], 0);
  EXPECT_EQ(copy[2001], 0);

  TMemoryMappedFileArray<int32_t> written(array);
  // Asking for writable access is enough to detach, before any element is written; otherwise the
  // 77 would show up in the original too.
  written.WritableData()[0] = 77;
  EXPECT_EQ(written[0], 77);
  EXPECT_EQ(array[0], 0);

  TMemoryMappedFileArray<int32_t> inMemory = Iota(3);
  TMemoryMappedFileArray<int32_t> inMemoryCopy(inMemory);
  // Arrays in memory are not shared on copy, so each has its own elements from the start.
  EXPECT_NE(inMemoryCopy.data(), inMemory.data());
}

TEST(MemoryMappedFileArray, SavesIntoStreamsThatCannotSeek) {
  // Hashing a large array: the hash stream cannot tell a position, so there is nothing to map.
  auto array = Iota(5000);
  THashStream hashed;
  array.SaveToStream(TArrayLayout::Count64Padded, hashed);
  const std::string bytes = SaveToString(array, TArrayLayout::Count64Padded);
  // Equal hashes mean that both streams received the same bytes. Neither save may leave the array
  // mapped, which the next check covers.
  EXPECT_EQ(hashed.Finalize(), HashBytes(bytes.data(), static_cast<int32_t>(bytes.size())));
  EXPECT_FALSE(array.IsFileMapped());
}

TEST(MemoryMappedFileArray, MakeSharedOnlyForLargeArrays) {
  auto small = Iota(1023);
  small.MakeShared();
  EXPECT_FALSE(small.IsFileMapped());
  auto large = Iota(1024);
  const int32_t* before = large.data();
  large.MakeShared();
  EXPECT_TRUE(large.IsFileMapped());
  // Sharing takes over the existing storage, so pointers obtained earlier still point at the
  // elements.
  EXPECT_EQ(large.data(), before);
}

TEST(MemoryMappedFileArray, MoveAndSwapKeepStorage) {
  auto a = Iota(10);
  const int32_t* storage = a.data();
  TMemoryMappedFileArray<int32_t> b(std::move(a));
  EXPECT_EQ(b.data(), storage);
  EXPECT_EQ(b.size(), 10u);
  // The source of a move must be left with length 0 and not keep its old length over storage it no
  // longer has.
  EXPECT_TRUE(a.empty());
  TMemoryMappedFileArray<int32_t> c = Iota(3);
  c = std::move(b);
  EXPECT_EQ(c.data(), storage);
  EXPECT_EQ(b.size(), 0u);
}

TEST(MemoryMappedFileArray, MisuseIsReported) {
  auto a = Iota(2000);
  // Called only for its effect: the array is mapped from here on, which the next two calls do not
  // allow.
  a.GetSharedBuffer();
  EXPECT_THAT(MessageOf([&] { a.UpdateFromVector(); }), HasSubstr("!IsFileMapped()"));
  EXPECT_THAT(MessageOf([&] { a.ShrinkToFit(); }), HasSubstr("!IsFileMapped()"));
  TSharedBuffer wrong = a.GetSharedBuffer();
  // One int32_t short: 7996 bytes against the 8000 that 2000 elements need. A buffer must match
  // the current length exactly.
  wrong.size -= 4;
  EXPECT_THAT(MessageOf([&] { a.SetSharedBuffer(wrong); }), HasSubstr("buf.size == FLength * sizeof(T)"));
}

TEST(SkipBytes, ReadsInBlocksWhenTheStreamCannotSeek) {
  // 200000 bytes to skip and one marker, which shows that the skip ends neither early nor late.
  std::string data(200001, 'a');
  data.back() = 'z';
  ForwardOnlyStream s(std::move(data));
  SkipBytes(s, 200000, true);
  char z = 0;
  s.ReadBuffer(&z, 1);
  EXPECT_EQ(z, 'z');
  // 200000 is 3 * 65536 + 3392, so the skip takes three full blocks and a shorter fourth.
  ASSERT_GE(s.reads.size(), 4u);
  EXPECT_EQ(s.reads[0], 65536u);
  EXPECT_EQ(s.reads[2], 65536u);

  ForwardOnlyStream shortStream("abc");
  EXPECT_EQ(MessageOf([&] { SkipBytes(shortStream, 70000, false); }), "Stream Read Error");
}

TEST(SkipBytes, SeeksInsteadOfReading) {
  // The state is held apart from the stream, so the test can look at the recorded reads.
  auto state = lu_test::ProbeState(std::string(100000, 'q'));
  lu_test::ProbeStream s(state);
  SkipBytes(s, 99999, true);
  EXPECT_TRUE(state->reads.empty());
  EXPECT_EQ(s.Position(), 99999);
}

TEST(MemoryMappedStrings, AddGetAndClear) {
  TMemoryMappedStrings strings;
  EXPECT_EQ(strings.Count(), 0u);
  strings.Add("alpha");
  // An empty string still takes an index of its own, so "gamma" lands at 2.
  strings.Add("");
  strings.Add("gamma");
  ASSERT_EQ(strings.Count(), 3u);
  EXPECT_EQ(strings.Get(0), "alpha");
  EXPECT_EQ(strings.Get(1), "");
  EXPECT_EQ(strings.Get(2), "gamma");
  strings.Clear();
  EXPECT_EQ(strings.Count(), 0u);
  strings.Add("x");
  EXPECT_EQ(strings.Get(0), "x");
}

TEST(MemoryMappedStrings, RoundTripAndOldPositions) {
  TMemoryMappedStrings strings;
  // The last text is one character of two UTF-8 bytes, so lengths have to be counted in bytes.
  for (const char* t : {"one", "", "three", "\xC3\xA9"}) strings.Add(t);
  TStringStream saved;
  strings.Save(TArrayLayout::Count64Padded, true, saved);
  saved.SetPosition(0);
  TMemoryMappedStrings loaded;
  loaded.Load(TArrayLayout::Count64Padded, true, saved);
  ASSERT_EQ(loaded.Count(), 4u);
  EXPECT_EQ(loaded.Get(2), "three");
  EXPECT_EQ(loaded.Get(3), "\xC3\xA9");

  // A major version 12 writer: 32-bit positions.
  TStringStream old;
  // One position more than there are texts: text i runs from position i up to position i + 1. Here
  // 0, 2, 2, 5 give "ab", an empty text and "cde".
  TMemoryMappedFileArray<uint32_t> positions(std::vector<uint32_t>{0, 2, 2, 5});
  positions.SaveToStream(TArrayLayout::Count64Padded, old);
  TMemoryMappedFileArray<char> chars(std::vector<char>{'a', 'b', 'c', 'd', 'e'});
  chars.SaveToStream(TArrayLayout::Count64Padded, old);
  old.SetPosition(0);
  TMemoryMappedStrings fromOld;
  fromOld.Load(TArrayLayout::Count64Padded, false, old);
  ASSERT_EQ(fromOld.Count(), 3u);
  EXPECT_EQ(fromOld.Get(0), "ab");
  EXPECT_EQ(fromOld.Get(1), "");
  EXPECT_EQ(fromOld.Get(2), "cde");

  TStringStream refused;
  // 32-bit positions can be loaded but not written.
  EXPECT_EQ(MessageOf([&] { strings.Save(TArrayLayout::Count64Padded, false, refused); }),
            "Unable to save this version.");
}

TEST(MemoryMappedStrings, DamagedOffsetsAreRefused) {
  // In order: no positions at all, a first position other than 0, positions that go down, and an
  // end beyond the four characters stored.
  const std::vector<std::vector<uint64_t>> damaged = {{}, {1, 2}, {0, 4, 2}, {0, 9}};
  for (const auto& p : damaged) {
    TStringStream s;
    TMemoryMappedFileArray<uint64_t> positions{std::vector<uint64_t>(p)};
    positions.SaveToStream(TArrayLayout::Count64Padded, s);
    TMemoryMappedFileArray<char> chars(std::vector<char>{'a', 'b', 'c', 'd'});
    chars.SaveToStream(TArrayLayout::Count64Padded, s);
    s.SetPosition(0);
    TMemoryMappedStrings loaded;
    EXPECT_EQ(MessageOf([&] { loaded.Load(TArrayLayout::Count64Padded, true, s); }), "Corrupt string array.");
    EXPECT_EQ(loaded.Count(), 0u);
  }
}

TEST(MemoryMappedStrings, CutOffDataLeavesAnEmptyArray) {
  TMemoryMappedStrings strings;
  strings.Add("ab");
  strings.Add("cde");
  TStringStream s;
  strings.Save(TArrayLayout::Count64Padded, true, s);
  // The positions take 8 + 1 + 3 * 8 = 33 bytes and the characters 8 + 1 + 5 = 14, 47 in all.
  // Keeping 12 cuts into the first position; keeping 46 loses only the final "e".
  const std::string good = s.Data();
  // Inside the positions, inside the characters.
  for (size_t keep : {size_t{12}, good.size() - 1}) {
    SCOPED_TRACE(keep);
    TStringStream t(good.substr(0, keep));
    TMemoryMappedStrings loaded;
    loaded.Add("old");
    EXPECT_EQ(MessageOf([&] { loaded.Load(TArrayLayout::Count64Padded, true, t); }), "Stream Read Error");
    EXPECT_EQ(loaded.Count(), 0u);
    // Positions and characters are loaded one after the other, so a failure in either must clear
    // both.
    EXPECT_EQ(loaded.Chars.size(), 0u);
  }
}

}  // namespace
}  // namespace DudizezAzevoz

namespace DudizezAzevoz {
namespace {

using lu_test::BinaryAt;

TEST(MemoryMappedFileArray, VersionPicksTheLayout) {
  struct Row {
    int32_t major;
    size_t bytes;  // of an empty array
  };
  // The last version with the four-byte count, the first with the eight-byte count and pad byte,
  // and the current one.
  for (const Row& row : {Row{MajorArrayCount64 - 1, 4}, Row{MajorArrayCount64, 9}, Row{CurrentMajorFormatVersion, 9}}) {
    TMemoryMappedFileArray<double> a(std::vector<double>{});
    TStringStream s;
    (BinaryAt(true, row.major, 0)).tofromArray(s, a);
    EXPECT_EQ(s.Data().size(), row.bytes) << row.major;
    auto full = TMemoryMappedFileArray<double>(std::vector<double>{1.5, -2.25});
    TStringStream t;
    (BinaryAt(true, row.major, 0)).tofromArray(t, full);
    t.SetPosition(0);
    TMemoryMappedFileArray<double> back(std::vector<double>{9, 9, 9});
    (BinaryAt(false, row.major, 0)).tofromArray(t, back);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1], -2.25);
  }
}

TEST(MemoryMappedStrings, SavingWith32BitPositionsIsRefused) {
  TMemoryMappedStrings strings;
  strings.Add("ab");
  TStringStream s;
  EXPECT_EQ(MessageOf([&] { strings.tofromStream(BinaryAt(true, MajorStringPositions64 - 1, 0), s); }),
            "Unable to save this version.");
  // Writes to the stream the refused save was given. The load below starts at position 0, so the
  // refusal must come before any byte is written.
  strings.tofromStream(BinaryAt(true, MajorStringPositions64, 0), s);
  s.SetPosition(0);
  TMemoryMappedStrings back;
  back.tofromStream(BinaryAt(false, MajorStringPositions64, 0), s);
  EXPECT_EQ(back.Get(0), "ab");
}

TEST(MemoryMappedStrings, MD5HexFingerprint) {
  TMemoryMappedStrings strings;
  // No strings means no input to the hash; a count written ahead of the texts would change this
  // value.
  EXPECT_EQ(MD5HexOfStrings(strings), "d41d8cd98f00b204e9800998ecf8427e");
  strings.Add("a");
  strings.Add("");
  strings.Add("xyz");
  EXPECT_EQ(MD5HexOfStrings(strings), "c0f403c8aed4b1e2c49756c494e8f56a");
}

// The digest does not depend on how the lengths and texts are gathered: many texts that end at
// every place of the gathering pieces, texts that just fill a piece or just overflow it, and texts
// longer than a piece, checked against MD5 over the whole sequence in one call.
TEST(MemoryMappedStrings, MD5HexOfManyAndLongTexts) {
  const size_t piece = 65536;
  const struct {
    const char* name;
    std::vector<std::string> texts;
  } cases[] = {
      {"short texts over many pieces",
       [] {
         std::vector<std::string> t;
         // The appended index makes the texts differ, so a dropped or swapped one changes the
         // digest, while the run of 0 to 22 letters keeps shifting where texts end within a piece.
         for (int i = 0; i < 40000; ++i) t.push_back(std::string(static_cast<size_t>(i % 23), 'a') + std::to_string(i));
         return t;
       }()},
      {"a text that fills a piece", {"x", std::string(piece - 8, 'f'), "y"}},
      {"a text one byte too long for a piece", {std::string(piece - 7, 'g'), ""}},
      {"long texts", {"", std::string(piece * 3 + 5, 'L'), "", std::string(200000, 'M'), "end"}},
  };
  for (const auto& c : cases) {
    TMemoryMappedStrings strings;
    std::string whole;
    for (const std::string& text : c.texts) {
      strings.Add(text);
      const uint64_t length = text.size();
      // The length goes in as eight bytes ahead of the text. Without it "ab", "c" and "a", "bc"
      // would hash alike.
      whole.append(reinterpret_cast<const char*>(&length), sizeof length);
      whole += text;
    }
    uint8_t digest[16];
    unsigned int n = 0;
    EVP_Digest(whole.data(), whole.size(), digest, &n, EVP_md5(), nullptr);
    std::string expected;
    for (const uint8_t b : digest) {
      const char* const hex = "0123456789abcdef";
      // Lower-case digits, high half of the byte first: 0xD4 becomes "d4".
      expected += hex[b >> 4];
      expected += hex[b & 15];
    }
    EXPECT_EQ(MD5HexOfStrings(strings), expected) << c.name;
  }
}

}  // namespace
}  // namespace DudizezAzevoz
