/*
 * Builds collection files in memory, reopens them and checks their bytes, their contents and how
 * damage is reported; the last tests cover the collection kept in memory. Most tests write
 * sub-streams through the writer, let its destruction complete the file, and parse the result with
 * a new reader. A file holds a 9-byte header, the sub-streams, the initialization states, the
 * directory, a table of 8-byte offsets, their count and a closing magic. A collection based on a
 * stream allows one open sub-stream at a time, so scopes decide when each is closed.
 */
#include "storage/UStreamCollection.h"

#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/storage/StorageTestSupport.h"
#include "fixtures/storage/StreamProbes.h"
#include "log/ULogging.h"
#include "storage/arrays/UMemoryMappedFile.h"
#include "storage/streams/UChunkedMemoryStream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

using testing::HasSubstr;
using testing::Not;

namespace DudizezAzevoz {
namespace {

using lu_test::MessageOf;
using lu_test::Pattern;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

const TUID ItemA(0x1111, 0x2222);
const TUID ItemB(0x3333, 0x4444);
const THash128 Zero;
const THash128 H1{1, 2};
const THash128 H2{3, 4};
const THash128 H3{5, 6};
const THash128 H4{7, 8};

std::string Contents(TStream& s) { return StreamToString(s); }

// The sub-stream is closed when this function returns, which frees the collection for the next
// one. A failed ASSERT only leaves this function; the calling test goes on.
void WriteSub(TStreamCollection& c, TStreamKind sk, const TUID& uid, const THash128& h, const std::string& data) {
  auto s = c.OpenStream(lsmSave, sk, uid, h);
  ASSERT_TRUE(s);
  s->WriteString(data);
}

// A missing key yields a null stream, reported as "(none)" so that it differs from an empty
// sub-stream.
std::string ReadSub(TStreamCollection& c, TStreamKind sk, const TUID& uid, const THash128& h) {
  auto s = c.OpenStream(lsmLoad, sk, uid, h);
  return s ? Contents(*s) : "(none)";
}

// Builds a plain or enciphered collection file with the given writes.
template <class F>
std::string BuildFile(bool enciphered, F&& fill) {
  // The writer owns the probe stream, but the state is shared with it and still holds the bytes
  // once both are gone. The inner scope matters: the file is complete only after the writer is
  // destroyed.
  auto state = lu_test::ProbeState();
  {
    TStreamCollectionWriter writer(std::make_unique<lu_test::ProbeStream>(state), enciphered);
    fill(writer);
  }
  return state->data;
}

std::unique_ptr<TStreamCollectionReader> ReaderOf(const std::string& file) {
  // The constructor already parses the header, offsets and directory, so a damaged file throws
  // here and not at the first read.
  return std::make_unique<TStreamCollectionReader>(std::make_unique<TStringStream>(file));
}

// Copies the bytes because the offset need not be aligned for an int32_t. The caller must make
// sure that four bytes follow it.
int32_t Int32At(const std::string& s, size_t offset) {
  int32_t v;
  std::memcpy(&v, s.data() + offset, 4);
  return v;
}

int64_t Int64At(const std::string& s, size_t offset) {
  int64_t v;
  std::memcpy(&v, s.data() + offset, 8);
  return v;
}

TEST(StreamCollection, EmptyWriterGivesValidFile) {
  for (bool enciphered : {false, true}) {
    SCOPED_TRACE(enciphered);
    const std::string file = BuildFile(enciphered, [](TStreamCollectionWriter&) {});
    ASSERT_GE(file.size(), 20u);
    EXPECT_EQ(file.substr(0, 4), "LUSC");
    EXPECT_EQ(Int32At(file, 4), 6);
    EXPECT_EQ(file[8], enciphered ? 1 : 0);
    EXPECT_EQ(file.substr(file.size() - 4), "LUSC");
    // n offsets bound n - 1 sub-streams. An empty collection still has two, the initialization
    // states and the directory, hence 3.
    EXPECT_EQ(Int32At(file, file.size() - 8), 3);
    // The three 8-byte offsets lie right before the count and the closing magic. The first is 9:
    // four bytes of magic, four of version and one cipher flag.
    const int64_t first = Int64At(file, file.size() - 8 - 24);
    EXPECT_EQ(first, 9);
    auto reader = ReaderOf(file);
    EXPECT_EQ(reader->Offsets().size(), 3u);
    EXPECT_EQ(reader->Directory().size(), 1u);  // the records' entry
    EXPECT_TRUE(reader->Contains(skInitializationStates, TUID(), Zero));
    EXPECT_FALSE(reader->Contains(skAttributeStream, ItemA, H1));
    EXPECT_TRUE(reader->InitializationStates().empty());
    EXPECT_TRUE(reader->IsBasedOnStream());
  }
}

TEST(StreamCollection, SubStreamsStartOn32ByteBoundariesWhenPlain) {
  const std::string plain = BuildFile(false, [](TStreamCollectionWriter& w) {
    WriteSub(w, skAttributeStream, ItemA, H1, "first");
    WriteSub(w, skTableStream, ItemB, Zero, "second");
  });
  // The header ends at 9 and the first sub-stream starts at the next multiple of 32, so 32 - 9 =
  // 23 zero bytes fill the gap.
  EXPECT_EQ(plain.substr(9, 23), std::string(23, '\0'));
  EXPECT_EQ(plain.substr(32, 5), "first");
  auto reader = ReaderOf(plain);
  // Offsets hold the unpadded end of a sub-stream: 32 + 5 = 37. The reader rounds that up itself,
  // to 64, to find the next one.
  EXPECT_EQ(reader->Offsets()[1], 37);
  EXPECT_EQ(plain.substr(64, 6), "second");
  EXPECT_EQ(ReadSub(*reader, skAttributeStream, ItemA, H1), "first");
  EXPECT_EQ(ReadSub(*reader, skTableStream, ItemB, Zero), "second");
  // The hash is part of the key, so the same kind and item with another hash is not found.
  EXPECT_EQ(ReadSub(*reader, skTableStream, ItemB, H1), "(none)");

  const std::string enciphered =
      BuildFile(true, [](TStreamCollectionWriter& w) { WriteSub(w, skAttributeStream, ItemA, H1, "first"); });
  EXPECT_THAT(enciphered, Not(HasSubstr("first")));
  auto encReader = ReaderOf(enciphered);
  EXPECT_EQ(encReader->Offsets()[0], 9);
  EXPECT_EQ(ReadSub(*encReader, skAttributeStream, ItemA, H1), "first");
}

TEST(StreamCollection, LargeSubStreamsRoundTrip) {
  const std::string big = Pattern(300000, 3);
  for (bool enciphered : {false, true}) {
    const std::string file = BuildFile(enciphered, [&](TStreamCollectionWriter& w) {
      WriteSub(w, skAttributeStream, ItemA, H1, big);
      // A short sub-stream after the large one would come back wrong if the end of the large one
      // were recorded wrongly.
      WriteSub(w, skExtraInfo, TUID(), H2, "x");
    });
    auto reader = ReaderOf(file);
    EXPECT_EQ(ReadSub(*reader, skAttributeStream, ItemA, H1), big);
    EXPECT_EQ(ReadSub(*reader, skExtraInfo, TUID(), H2), "x");
  }
}

TEST(StreamCollection, WriterRules) {
  BuildFile(false, [](TStreamCollectionWriter& w) {
    {
      // While s is open, the directory's size and the number of sub-streams differ, so opening
      // another is refused. Leaving the inner scope closes s and they agree again.
      auto s = w.OpenStream(lsmSave, skAttributeStream, ItemA, H1);
      ASSERT_TRUE(s);
      const std::string report = MessageOf([&] { w.OpenStream(lsmSave, skTableStream, ItemA, H1); });
      EXPECT_THAT(report, HasSubstr("Index mismatch?"));
      EXPECT_THAT(report, HasSubstr("FHash.size() == Count()"));
    }
    // A key that was already written gives null instead of an assertion, so callers must test the
    // result before they write.
    EXPECT_FALSE(w.OpenStream(lsmSave, skAttributeStream, ItemA, H1));
    EXPECT_TRUE(w.Contains(skAttributeStream, ItemA, H1));
    EXPECT_FALSE(w.Contains(skAttributeStream, ItemA, H2));
    // Attribute streams need an item; the extra info stream in LargeSubStreamsRoundTrip is
    // accepted with an empty UID.
    EXPECT_THAT(MessageOf([&] { w.OpenStream(lsmSave, skAttributeStream, TUID(), H1); }), HasSubstr("!uuid.empty()"));
    EXPECT_THAT(MessageOf([&] { w.OpenStream(lsmLoad, skAttributeStream, ItemA, H2); }), HasSubstr("mode == lsmSave"));
    EXPECT_THAT(MessageOf([&] { w.Clone(); }), HasSubstr("Not implemented: writers can't be turned into readers"));
  });
  TStringStream notAtStart;
  notAtStart.WriteString("x");
  auto owned = std::make_unique<TStringStream>(std::string("x"));
  // Offsets count from the beginning of the file, so the writer insists on a stream whose position
  // is 0.
  owned->SetPosition(1);
  EXPECT_THAT(MessageOf([&] { TStreamCollectionWriter w(std::move(owned), false); }),
              HasSubstr("Stream must be at offset 0"));
}

TEST(StreamCollection, InitializationRecordsRoundTrip) {
  TInitializationStateRecord r1;
  r1.InputHash = H1;
  r1.SettingsHash = H2;
  r1.OutputHash = H3;
  r1.UIDs = {ItemB, TUID(9, 9)};
  TInitializationStateRecord r2 = r1;
  r2.OutputHash = H4;
  r2.UIDs.clear();
  // The records go in out of order and one goes in twice. Two remain for ItemA and one for ItemB,
  // three in all.
  const std::string file = BuildFile(false, [&](TStreamCollectionWriter& w) {
    w.AddInitializationState(ItemA, r2);
    w.AddInitializationState(ItemA, r1);
    w.AddInitializationState(ItemA, r1);  // equal: not added again
    w.AddInitializationState(ItemB, r1);
  });
  auto reader = ReaderOf(file);
  EXPECT_EQ(reader->InitializationStates().size(), 3u);
  const auto ofA = reader->GetInitializationStates(ItemA);
  ASSERT_EQ(ofA.size(), 2u);
  EXPECT_EQ(ofA[0].OutputHash, H3);  // set order: H3 before H4
  EXPECT_EQ(ofA[0].UIDs, r1.UIDs);
  EXPECT_EQ(ofA[1].OutputHash, H4);
  // The UID of r1 was never set; the stored record gets it from the first argument of
  // AddInitializationState.
  EXPECT_EQ(ofA[0].UID, ItemA);
  EXPECT_EQ(reader->GetInitializationStates(TUID(5, 5)).size(), 0u);
}

TEST(StreamCollection, DamagedFilesAreRefused) {
  const std::string good =
      BuildFile(false, [](TStreamCollectionWriter& w) { WriteSub(w, skAttributeStream, ItemA, H1, "data"); });
  // Both helpers patch a fresh copy of the good file, so each case has just one fault.
  auto withInt32 = [&](size_t offset, int32_t v) {
    std::string s = good;
    std::memcpy(s.data() + offset, &v, 4);
    return s;
  };
  auto withInt64 = [&](size_t offset, int64_t v) {
    std::string s = good;
    std::memcpy(s.data() + offset, &v, 8);
    return s;
  };
  // The count sits 8 bytes before the end, ahead of the closing magic, and the table of n offsets
  // ends where the count begins. One data sub-stream, the states and the directory make n = 4.
  const size_t n = static_cast<size_t>(Int32At(good, good.size() - 8));
  const size_t offsets = good.size() - 8 - 8 * n;
  struct Case {
    const char* name;
    std::string file;
    const char* message;
  };
  // The good data lies at 32 to 36, so a third offset of 20 runs backwards. The truncated file has
  // 40 + 8 = 48 bytes but still claims 4 offsets: its table would start at 48 - 8 - 32 = 8, inside
  // the header. The huge count asks for a table of 2^31 bytes.
  const Case cases[] = {
      {"19 bytes", good.substr(0, 19), "Invalid StreamCollection File"},
      {"leading magic", "LUSX" + good.substr(4), "Invalid StreamCollection File"},
      {"trailing magic", good.substr(0, good.size() - 1) + "X", "Invalid StreamCollection File"},
      {"version 5", withInt32(4, 5), "Invalid StreamCollection Version"},
      {"huge count", withInt32(good.size() - 8, 0x10000000), "Invalid StreamCollection File"},
      {"negative count", withInt32(good.size() - 8, -2), "Invalid StreamCollection File"},
      {"offset past data", withInt64(offsets + 8, static_cast<int64_t>(good.size())), "Invalid StreamCollection File"},
      {"offsets backwards", withInt64(offsets + 16, 20), "Invalid StreamCollection File"},
      {"first offset", withInt64(offsets, 10), "Invalid StreamCollection File"},
      {"truncated", good.substr(0, 40) + good.substr(good.size() - 8), "Invalid StreamCollection File"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MessageOf([&] { ReaderOf(c.file); }), c.message);
  }
  // Too few offsets for the directory and the initialization states is a damaged file, not a broken
  // invariant: the data cache treats it as a miss.
  EXPECT_EQ(MessageOf([&] { ReaderOf(withInt32(good.size() - 8, 1)); }), "Invalid StreamCollection File");
  EXPECT_EQ(MessageOf([&] { ReaderOf(withInt32(good.size() - 8, 2)); }), "Invalid StreamCollection File");
}

TEST(StreamCollection, UnknownStreamKindInDirectoryIsRefused) {
  // The directory is the last sub-stream: its first entry's kind follows its count.
  std::string file =
      BuildFile(false, [](TStreamCollectionWriter& w) { WriteSub(w, skAttributeStream, ItemA, H1, "data"); });
  const size_t n = static_cast<size_t>(Int32At(file, file.size() - 8));
  const size_t offsets = file.size() - 8 - 8 * n;
  // Offset n - 2 is where the sub-stream before the directory ends; rounded up to a multiple of 32
  // it gives the directory's start. The first four bytes there are the entry count, so the first
  // kind is at + 4.
  const int64_t dirStart = (Int64At(file, offsets + 8 * (n - 2)) + 31) / 32 * 32;
  const int32_t kind = 9;
  std::memcpy(file.data() + dirStart + 4, &kind, 4);
  // The kind is checked while the directory is parsed, so the whole file is refused and not just
  // this entry.
  EXPECT_EQ(MessageOf([&] { ReaderOf(file); }), "Invalid enum value: 9");
}

// A directory entry whose index names no data sub-stream does not spoil the file: only that key
// fails, when it is opened or deleted.
TEST(StreamCollection, AnEntryWithABadIndexFailsOnlyWhenItIsOpened) {
  TInitializationStateRecord record;
  record.OutputHash = H1;
  const std::string good = BuildFile(false, [&](TStreamCollectionWriter& w) {
    WriteSub(w, skAttributeStream, ItemA, H1, "data");
    w.AddInitializationState(ItemB, record);
  });
  const int64_t n = Int32At(good, good.size() - 8);
  const size_t offsets = good.size() - 8 - 8 * static_cast<size_t>(n);
  // The directory's first entry is ItemA's (kind 0 sorts first): count, kind, UID text, hash, index.
  const size_t dirStart = static_cast<size_t>((Int64At(good, offsets + 8 * static_cast<size_t>(n - 2)) + 31) / 32 * 32);
  const size_t uidLength = static_cast<size_t>(Int32At(good, dirStart + 8));
  // Count, kind and UID length take 4 bytes each, which makes 12; then come the UID text and the
  // 16-byte hash.
  const size_t indexAt = dirStart + 12 + uidLength + 16;
  // The data was the first sub-stream written, so finding 0 here confirms that the offset was
  // worked out correctly before the field is overwritten.
  ASSERT_EQ(Int64At(good, indexAt), 0);
  // There are n - 1 = 3 sub-streams with the indexes 0 to 2: the data, the states and the
  // directory. So n - 1 is the first index past the end, while n - 2 is a valid index that opens
  // the directory's own bytes.
  const struct {
    const char* name;
    int64_t index;
    const char* opened;
    const char* deleted;
  } cases[] = {
      {"negative", -1, "Index out of bounds", "(no exception)"},
      {"past the sub-streams", n - 1, "Index out of bounds", "Index out of bounds"},
      {"the largest", std::numeric_limits<int64_t>::max(), "Index out of bounds", "Index out of bounds"},
      {"the directory itself", n - 2, "(opened)", "(no exception)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = good;
    std::memcpy(file.data() + indexAt, &c.index, 8);
    auto reader = ReaderOf(file);
    EXPECT_TRUE(reader->Contains(skAttributeStream, ItemA, H1));
    EXPECT_EQ(reader->InitializationStates().size(), 1u);
    std::string contents;
    EXPECT_EQ(MessageOf([&] {
                auto s = reader->OpenStream(lsmLoad, skAttributeStream, ItemA, H1);
                contents = Contents(*s);
                // Thrown as a marker, so that success gives a text of its own to compare.
                // Unwinding also closes s, which leaves the reader free for the deletion below.
                throw lu::exception("(opened)");
              }),
              c.opened);
    if (c.index == n - 2) {
      // The first four bytes read must be the directory's entry count, which proves that the
      // altered index was followed.
      EXPECT_EQ(contents.substr(0, 4), good.substr(dirStart, 4));
    }
    EXPECT_EQ(MessageOf([&] { reader->DeleteStream(skAttributeStream, ItemA, H1); }), c.deleted);
  }
}

TEST(StreamCollection, DeleteKeepsOneDirectoryEntryPerSubStream) {
  const std::string file = BuildFile(false, [](TStreamCollectionWriter& w) {
    WriteSub(w, skAttributeStream, ItemA, H1, "a");
    WriteSub(w, skAttributeStream, ItemB, H1, "b");
  });
  auto reader = ReaderOf(file);
  const size_t entries = reader->Directory().size();
  // Deletion renames the entry instead of removing it: the key is gone, but an skDeleted entry
  // takes its place, so the directory still has one entry for each counted sub-stream and the
  // other indexes stay right.
  reader->DeleteStream(skAttributeStream, ItemA, H1);
  EXPECT_FALSE(reader->Contains(skAttributeStream, ItemA, H1));
  EXPECT_EQ(reader->Directory().size(), entries);
  const TUID deleted = TUID::Combine(TUID(), TUID(1000, 0));
  EXPECT_TRUE(reader->Contains(skDeleted, deleted, Zero));
  EXPECT_EQ(ReadSub(*reader, skAttributeStream, ItemB, H1), "b");
  EXPECT_THAT(MessageOf([&] { reader->DeleteStream(skAttributeStream, ItemA, H1); }), HasSubstr("FHash.count(tag)"));
}

TEST(StreamCollection, ReaderStreamSeeksInsideItself) {
  const std::string file =
      BuildFile(false, [](TStreamCollectionWriter& w) { WriteSub(w, skAttributeStream, ItemA, H1, "0123456789"); });
  auto reader = ReaderOf(file);
  // The first offset is 9, and (9 + 31) / 32 * 32 = 32 is where the data of a plain file starts.
  const int64_t start = (reader->Offsets()[0] + 31) / 32 * 32;
  TStreamCollectionReaderStream* raw = nullptr;
  {
    auto opened = reader->OpenStream(lsmLoad, skAttributeStream, ItemA, H1);
    // What OpenStream returns is a buffer around the real sub-stream. raw points into it and is
    // valid only until opened is destroyed at the end of this block.
    auto* buffered = dynamic_cast<TBufferedStreamReader*>(opened.get());
    ASSERT_TRUE(buffered);
    raw = dynamic_cast<TStreamCollectionReaderStream*>(&buffered->Wrapped());
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->Start(), start);
    EXPECT_EQ(raw->GetSize(), 10);
    // The end itself, position 10, is a valid target; 11 is not. The refused seek leaves the
    // position at 10, so one step from there is refused as well.
    EXPECT_EQ(raw->Seek(10, soBeginning), 10);
    EXPECT_EQ(MessageOf([&] { raw->Seek(11, soBeginning); }), "invalid Seek on TStreamCollectionReaderStream");
    EXPECT_EQ(MessageOf([&] { raw->Seek(1, soCurrent); }), "invalid Seek on TStreamCollectionReaderStream");
    EXPECT_EQ(raw->Seek(-3, soEnd), 7);
    char buf[8];
    // From position 7 only 3 of the 10 bytes remain, so a request for 8 returns 3 and does not run
    // on into what follows in the file.
    EXPECT_EQ(raw->Read(buf, 8), 3);
    EXPECT_EQ(std::string(buf, 3), "789");
    EXPECT_THAT(MessageOf([&] { raw->Write("x", 1); }), HasSubstr("Write on reader stream"));
    EXPECT_THAT(MessageOf([&] { reader->OpenStream(lsmLoad, skInitializationStates, TUID(), Zero); }),
                HasSubstr("Close previous reader stream before asking for a new one"));
  }
  // With the first stream closed the same key can be opened again, and reading starts at its
  // beginning, not where raw stopped.
  EXPECT_EQ(ReadSub(*reader, skAttributeStream, ItemA, H1), "0123456789");
}

TEST(StreamCollection, CloneParsesAgainAndKeepsChanges) {
  const std::string file = BuildFile(false, [](TStreamCollectionWriter& w) {
    WriteSub(w, skAttributeStream, ItemA, H1, "a");
    WriteSub(w, skAttributeStream, ItemB, H1, "b");
  });
  TChunkedMemoryStream chunked;  // a stream that can make read-only duplicates, as files can
  chunked.WriteString(file);
  auto reader = std::make_unique<TStreamCollectionReader>(chunked.CreateReadOnlyDuplicate());
  // The file's bytes still list ItemB. The clone parses those bytes anew, so this deletion has to
  // be carried over to it separately.
  reader->DeleteStream(skAttributeStream, ItemB, H1);
  auto clone = reader->Clone();
  EXPECT_EQ(ReadSub(*clone, skAttributeStream, ItemA, H1), "a");
  EXPECT_FALSE(clone->Contains(skAttributeStream, ItemB, H1));
}

TEST(StreamCollection, FailedWriteIsNotReportedAsComplete) {
  auto state = lu_test::ProbeState();
  // Header and padding take the first 32 bytes, so the 100 bytes written below cannot fit within
  // 40.
  state->writeLimit = 40;
  std::unique_ptr<TStreamCollectionWriter> writer =
      std::make_unique<TStreamCollectionWriter>(std::make_unique<lu_test::ProbeStream>(state), false);
  {
    auto s = writer->OpenStream(lsmSave, skAttributeStream, ItemA, H1);
    s->WriteString(std::string(100, 'z'));  // stays in the buffer until the stream closes
  }
  // The buffer is only written out when s is destroyed, too late for WriteString to fail. The
  // error is kept, and Finish is where the caller learns of it.
  EXPECT_EQ(MessageOf([&] { writer->Finish(); }), "Stream Write Error");
  writer.reset();
  // What did reach the stream lacks a valid ending, so a reader refuses it instead of taking it
  // for a smaller collection.
  EXPECT_EQ(MessageOf([&] { ReaderOf(state->data); }), "Invalid StreamCollection File");
}

// One row says whether a writer or a reader is destroyed early and whether its file is enciphered.
// The name becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores and needs each to be unique.
struct OpenSubStreamCase {
  const char* name;
  bool writing;
  bool enciphered;
};

class CollectionDestroyedWithOpenSubStream : public testing::TestWithParam<OpenSubStreamCase> {};

// The collection reports the open sub-stream instead of ending the process; the
// sub-stream, destroyed later, no longer touches the collection or its stream.
TEST_P(CollectionDestroyedWithOpenSubStream, IsReportedAndTheSubStreamStaysHarmless) {
  const auto& c = GetParam();
  auto state = lu_test::ProbeState();
  // Held through the common base, so that the same steps run for writers and readers.
  std::unique_ptr<TStreamCollectionBasedOnStream> collection;
  if (c.writing) {
    collection =
        std::make_unique<TStreamCollectionWriter>(std::make_unique<lu_test::ProbeStream>(state), c.enciphered);
  } else {
    collection = ReaderOf(
        BuildFile(c.enciphered, [](TStreamCollectionWriter& w) { WriteSub(w, skAttributeStream, ItemA, H1, "a"); }));
  }
  auto sub = collection->OpenStream(c.writing ? lsmSave : lsmLoad, skAttributeStream, ItemA, H1);
  ASSERT_TRUE(sub);
  // The text waits in the sub-stream's buffer, and the collection is gone before the buffer is
  // written out.
  if (c.writing) sub->WriteString("never arrives");
  TakeCollectedLogMessages();

  testing::internal::CaptureStderr();
  // The destructor finds sub still open. It prints the assertion and returns, so the test can go
  // on using sub.
  collection.reset();
  // Line breaks in the report appear on standard error as the four characters \x0A, hence the
  // doubled backslashes.
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("): Assertion failed: !FActive.\\x0A\\x0AClose previous reader/writer stream first.\\x0A"));

  testing::internal::CaptureStderr();
  if (c.writing) {
    // Closing the writing sub-stream adds the second message; the first came from the collection's
    // destruction. Their order is part of the check.
    sub.reset();
    testing::internal::GetCapturedStderr();
    EXPECT_THAT(TakeCollectedLogMessages(),
                ElementsAre(StartsWith("Error: Stream collection not completed: UStreamCollection.cpp("),
                            "Error: Stream collection entry not written: Stream collection destroyed before its "
                            "sub-stream"));
    EXPECT_EQ(MessageOf([&] { ReaderOf(state->data); }), "Invalid StreamCollection File");
  } else {
    // A read after the collection has gone must throw, since the bytes belonged to the
    // collection's stream. Destroying sub afterwards must not raise the FActive assertion again.
    char byte = 0;
    EXPECT_THAT(MessageOf([&] { sub->Read(&byte, 1); }),
                HasSubstr("The stream collection was destroyed before its sub-stream."));
    sub.reset();
    EXPECT_THAT(testing::internal::GetCapturedStderr(), Not(HasSubstr("FActive")));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CollectionDestroyedWithOpenSubStream,
                         testing::Values(OpenSubStreamCase{"PlainReader", false, false},
                                         OpenSubStreamCase{"EncipheredReader", false, true},
                                         OpenSubStreamCase{"PlainWriter", true, false},
                                         OpenSubStreamCase{"EncipheredWriter", true, true}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(StreamCollection, ArraysInsidePlainSubStreamsAreMapped) {
  // A collection built in a chunked stream: arrays go in by reference and map back.
  TChunkedMemoryStream chunked;
  std::vector<int32_t> values(5000);
  std::iota(values.begin(), values.end(), 1);
  TMemoryMappedFileArray<int32_t> array{std::vector<int32_t>(values)};
  {
    // The writer owns only the small pointer stream. The chunked stream stays with the test, which
    // reads it once the writer is gone.
    TStreamCollectionWriter writer(std::make_unique<TStreamPointerStream>(&chunked), false);
    // Declared after the writer, so it is destroyed first and the sub-stream is closed before the
    // writer completes the file.
    auto s = writer.OpenStream(lsmSave, skAttributeStream, ItemA, H1);
    // The texts around the array show that loading it leaves the position exactly behind it.
    s->WriteString("head");
    lu_test::CurrentSave().tofromArray(*s, array);
    s->WriteString("tail");
  }
  // Saving also changes the source: its values now live in the chunked stream. That is why the
  // loaded array further down has the same address.
  EXPECT_TRUE(array.IsFileMapped());
  auto reader = std::make_unique<TStreamCollectionReader>(chunked.CreateReadOnlyDuplicate());
  auto s = reader->OpenStream(lsmLoad, skAttributeStream, ItemA, H1);
  char head[4];
  s->ReadBuffer(head, 4);
  TMemoryMappedFileArray<int32_t> loaded;
  lu_test::CurrentLoad().tofromArray(*s, loaded);
  EXPECT_TRUE(loaded.IsFileMapped());
  EXPECT_EQ(loaded.data(), array.data());
  EXPECT_TRUE(std::equal(loaded.begin(), loaded.end(), values.begin()));
  EXPECT_EQ(StreamToString(*s), "tail");
}

// Enciphered sub-streams are read through the inflation budget: an array that
// inflates beyond it is refused and left empty, whatever count it claims.
TEST(StreamCollection, ArraysInEncipheredSubStreamsAreReadWithinTheBudget) {
  // 2^20 four-byte zeros are 4 MiB once inflated but take very little room compressed.
  TMemoryMappedFileArray<int32_t> zeros{std::vector<int32_t>(1 << 20)};
  const std::string file = BuildFile(true, [&](TStreamCollectionWriter& w) {
    {
      // The inner scope closes this sub-stream, as the writer would refuse to open the second one
      // while it is open.
      auto s = w.OpenStream(lsmSave, skAttributeStream, ItemA, H1);
      lu_test::CurrentSave().tofromArray(*s, zeros);
    }
    // A count of 2^30 elements followed by 8 MiB of zeros that compress to little.
    auto s = w.OpenStream(lsmSave, skAttributeStream, ItemB, H1);
    // 2^30 elements of four bytes would need 4 GiB, while only about 8 MiB follow.
    const uint64_t count = uint64_t{1} << 30;
    s->WriteBuffer(&count, 8);
    s->WriteString(std::string(1, '\0') + std::string(8 << 20, '\0'));
  });
  // About 12 MiB of zeros fit in less than 100000 bytes, so the file's size says nothing about the
  // memory that loading may take.
  EXPECT_LT(file.size(), size_t{100000});
  // What loading the item's array throws, and how many elements it then holds.
  auto load = [&](const TUID& item) {
    auto reader = ReaderOf(file);
    auto s = reader->OpenStream(lsmLoad, skAttributeStream, item, H1);
    TMemoryMappedFileArray<int32_t> loaded;
    const std::string message = MessageOf([&] { lu_test::CurrentLoad().tofromArray(*s, loaded); });
    return message + " / " + std::to_string(loaded.size());
  };
  // The 4 MiB array fits the budget in force by default. The false count runs out of data instead,
  // and no elements are kept.
  EXPECT_EQ(load(ItemA), "(no exception) / 1048576");
  EXPECT_EQ(load(ItemB), "Stream Read Error / 0");
  // 2 MiB is 2097152 bytes, the number in the message. Both arrays need more, so both are now
  // stopped by the limit and left empty. The lower budget holds until the test ends.
  lu_test::ScopedInflateBudget budget(uint64_t{2} << 20);
  const std::string limit = "Compressed data inflates beyond the limit of 2097152 bytes / 0";
  EXPECT_EQ(load(ItemA), limit);
  EXPECT_EQ(load(ItemB), limit);
}

TEST(StreamCollection, CopyItemTo) {
  TInitializationStateRecord record;
  record.OutputHash = H1;
  TInitializationStateRecord other;
  other.OutputHash = H2;
  const std::string file = BuildFile(false, [&](TStreamCollectionWriter& w) {
    WriteSub(w, skTempItem, ItemA, Zero, "temp");
    WriteSub(w, skAttributeStream, ItemA, H1, "output1");
    w.AddInitializationState(ItemA, record);
    w.AddInitializationState(ItemA, other);
  });
  auto reader = ReaderOf(file);
  TStreamCollectionInMemory target;
  // Asking for H1 copies the temp item, the output stored under H1 and only the state whose output
  // hash is H1; the one with H2 stays behind.
  EXPECT_TRUE(reader->CopyItemTo(target, ItemA, H1, true));
  EXPECT_EQ(ReadSub(target, skTempItem, ItemA, Zero), "temp");
  EXPECT_EQ(ReadSub(target, skAttributeStream, ItemA, H1), "output1");
  ASSERT_EQ(target.GetInitializationStates(ItemA).size(), 1u);
  EXPECT_EQ(target.GetInitializationStates(ItemA)[0].OutputHash, H1);

  TStreamCollectionInMemory noOutput;
  // With Zero as the hash no output matches: the result is false and no output is copied, yet both
  // states are.
  EXPECT_FALSE(reader->CopyItemTo(noOutput, ItemA, Zero, false));
  EXPECT_EQ(noOutput.GetInitializationStates(ItemA).size(), 2u);
  EXPECT_FALSE(noOutput.Contains(skAttributeStream, ItemA, H1));
}

// In-memory collections.

TEST(StreamCollectionInMemory, KeepsTwoMostRecentOutputs) {
  TStreamCollectionInMemory c;
  EXPECT_FALSE(c.IsBasedOnStream());
  WriteSub(c, skAttributeStream, ItemA, H1, "A");
  WriteSub(c, skAttributeStream, ItemA, H2, "B");
  WriteSub(c, skAttributeStream, ItemA, H3, "C");
  // Two outputs are kept for an item, listed from oldest to newest use. Writing C as the third
  // pushed out H1.
  EXPECT_EQ(c.RecentOutputs(skAttributeStream, ItemA), (std::vector<THash128>{H2, H3}));
  EXPECT_EQ(c.StoredCount(), 2u);
  EXPECT_EQ(ReadSub(c, skAttributeStream, ItemA, H1), "(none)");
  // Reading counts as use, so the order becomes H3, H2. The next write therefore drops H3 and not
  // H2, which leaves H2, H4.
  EXPECT_EQ(ReadSub(c, skAttributeStream, ItemA, H2), "B");
  WriteSub(c, skAttributeStream, ItemA, H4, "D");
  EXPECT_EQ(c.RecentOutputs(skAttributeStream, ItemA), (std::vector<THash128>{H2, H4}));
  EXPECT_EQ(ReadSub(c, skAttributeStream, ItemA, H4), "D");
  // Kinds and items are kept apart.
  WriteSub(c, skTableStream, ItemA, H1, "T");
  // Each pair of kind and item has its own list of two, so these writes do not push out any of
  // ItemA's attribute outputs.
  WriteSub(c, skAttributeStream, ItemB, H1, "other");
  EXPECT_TRUE(c.Contains(skAttributeStream, ItemA, H2));
  EXPECT_EQ(ReadSub(c, skTableStream, ItemA, H1), "T");
  EXPECT_EQ(ReadSub(c, skTableStream, ItemB, H1), "(none)");
}

TEST(StreamCollectionInMemory, DuplicateStoreWarnsExceptForTempItems) {
  TakeCollectedLogMessages();
  TStreamCollectionInMemory c;
  WriteSub(c, skAttributeStream, ItemA, H1, "A");
  EXPECT_FALSE(c.OpenStream(lsmSave, skAttributeStream, ItemA, H1));
  WriteSub(c, skTempItem, ItemA, H1, "T");
  // The second store is refused here as well, but without a message, so just one warning is
  // expected below.
  EXPECT_FALSE(c.OpenStream(lsmSave, skTempItem, ItemA, H1));
  const auto messages = TakeCollectedLogMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_THAT(
      messages[0],
      HasSubstr("Warning: Trying to add duplicate stream to cache? (skAttributeStream: " + ItemA.ToString() + ")"));
  // The refused store leaves the first content as it was.
  EXPECT_EQ(ReadSub(c, skAttributeStream, ItemA, H1), "A");
}

TEST(StreamCollectionInMemory, DeletedOutputsAreReleased) {
  TStreamCollectionInMemory c;
  WriteSub(c, skAttributeStream, ItemA, H1, "A");
  // Opened before the deletion, so it has to keep the bytes alive by itself once the collection
  // has let go of them.
  auto reading = c.OpenStream(lsmLoad, skAttributeStream, ItemA, H1);
  c.DeleteStream(skAttributeStream, ItemA, H1);
  EXPECT_FALSE(c.Contains(skAttributeStream, ItemA, H1));
  EXPECT_EQ(c.StoredCount(), 0u);
  EXPECT_EQ(Contents(*reading), "A");  // a reader keeps what it holds
  // Nothing is left for this item, so there is no list to look in. In the last check a list exists
  // but lacks H1, and a different assertion reports it.
  EXPECT_THAT(MessageOf([&] { c.DeleteStream(skAttributeStream, ItemA, H1); }), HasSubstr("false"));
  WriteSub(c, skAttributeStream, ItemA, H2, "B");
  EXPECT_THAT(MessageOf([&] { c.DeleteStream(skAttributeStream, ItemA, H1); }), HasSubstr("lru->contains(outputHash)"));
}

TEST(StreamCollectionInMemory, WriterOutlivesEviction) {
  TStreamCollectionInMemory c;
  // The output takes its place in the list when it is opened, not when it is closed, so two later
  // outputs can push it out while it is still being written.
  auto writer = c.OpenStream(lsmSave, skAttributeStream, ItemA, H1);
  WriteSub(c, skAttributeStream, ItemA, H2, "B");
  WriteSub(c, skAttributeStream, ItemA, H3, "C");  // evicts H1 while its writer is open
  // The writer must hold its storage itself; if only the collection did, this would write to freed
  // memory.
  writer->WriteString("still safe");
  EXPECT_FALSE(c.Contains(skAttributeStream, ItemA, H1));
}

TEST(StreamCollectionInMemory, CloneReadsTheSameAndEvictsAlike) {
  TStreamCollectionInMemory c;
  WriteSub(c, skAttributeStream, ItemA, H1, "A");
  WriteSub(c, skAttributeStream, ItemA, H2, "B");
  WriteSub(c, skTableStream, ItemB, H3, Pattern(100000));
  // The returned stream is dropped at once: opening alone counts as use. The order is now H2, H1.
  c.OpenStream(lsmLoad, skAttributeStream, ItemA, H1);  // A becomes the most recent
  TInitializationStateRecord record;
  record.OutputHash = H1;
  c.AddInitializationState(ItemA, record);
  auto clone = c.Clone();
  EXPECT_EQ(ReadSub(*clone, skAttributeStream, ItemA, H1), "A");
  EXPECT_EQ(ReadSub(*clone, skTableStream, ItemB, H3), Pattern(100000));
  EXPECT_EQ(clone->GetInitializationStates(ItemA).size(), 1u);
  auto* memory = dynamic_cast<TStreamCollectionInMemory*>(clone.get());
  ASSERT_TRUE(memory);
  // The same write goes to both collections, and both must drop H2 and end with H1, H3. A clone
  // that copied the contents but not the order of use would drop H1 instead.
  WriteSub(*memory, skAttributeStream, ItemA, H3, "C");
  WriteSub(c, skAttributeStream, ItemA, H3, "C");
  EXPECT_EQ(memory->RecentOutputs(skAttributeStream, ItemA), c.RecentOutputs(skAttributeStream, ItemA));
  EXPECT_EQ(ReadSub(c, skAttributeStream, ItemA, H2), "(none)");
}

TEST(StreamCollectionInMemory, ArraysAreSharedByReference) {
  TStreamCollectionInMemory c;
  TMemoryMappedFileArray<double> array{std::vector<double>(1000, 2.5)};
  {
    // The inner scope closes the writing stream before the same key is opened for loading.
    auto s = c.OpenStream(lsmSave, skAttributeStream, ItemA, H1);
    lu_test::CurrentSave().tofromArray(*s, array);
  }
  auto s = c.OpenStream(lsmLoad, skAttributeStream, ItemA, H1);
  TMemoryMappedFileArray<double> loaded;
  lu_test::CurrentLoad().tofromArray(*s, loaded);
  EXPECT_TRUE(loaded.IsFileMapped());
  // Equal addresses show that the 1000 doubles were never copied: the loaded array refers to the
  // same memory as the saved one.
  EXPECT_EQ(loaded.data(), array.data());
}

}  // namespace
}  // namespace DudizezAzevoz
