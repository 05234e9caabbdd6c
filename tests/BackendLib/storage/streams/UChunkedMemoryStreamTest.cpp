/*
 * Checks a memory stream kept as a list of chunks, some of them shared buffers, and the mapper
 * that hands out or appends whole chunks. A stream starts in write mode and changes to read mode
 * at the first seek that really moves; from then on it refuses writes, so the tests write first,
 * then set a position, then read. Sharing is proved by comparing data pointers, and the
 * independence of copies by writing on to both sides.
 */
#include "storage/streams/UChunkedMemoryStream.h"

#include "fixtures/storage/StorageTestSupport.h"
#include "fixtures/storage/StreamProbes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::MessageOf;
using lu_test::Pattern;

// The returned buffer points into the string that its owner holds, so the bytes stay valid as long
// as some copy of the owner lives.
TSharedBuffer BufferOf(const std::string& text) {
  auto owner = std::make_shared<const std::string>(text);
  return TSharedBuffer{reinterpret_cast<const uint8_t*>(owner->data()), owner->size(), owner};
}

// Reads on from the current position and leaves the stream at its end. The block of 7 bytes makes
// the reads stop both inside chunks and at their borders.
std::string ReadAll(TStream& s) {
  std::string out;
  char buf[7];
  for (;;) {
    const int64_t n = s.Read(buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// A stream of chunks "abcd", "efghij" (shared), "klm" (written).
std::unique_ptr<TChunkedMemoryStream> ThreeChunks() {
  auto s = std::make_unique<TChunkedMemoryStream>();
  s->WriteString("abcd");
  // A shared buffer becomes a chunk of its own, so the text written before and after it lies in
  // separate chunks.
  s->WriteBuffer(BufferOf("efghij"));
  s->WriteString("klm");
  return s;
}

// A Read ends at the border of a chunk even when more was asked for, so a short count is not the
// end of the stream; only 0 is.
TEST(ChunkedMemoryStream, ReadsNeverSpanChunks) {
  TChunkedMemoryStream s;
  s.WriteString("abcd");
  s.WriteBuffer(BufferOf("efghij"));
  s.SetPosition(0);
  char buf[10];
  EXPECT_EQ(s.Read(buf, 10), 4);
  EXPECT_EQ(s.Read(buf, 10), 6);
  EXPECT_EQ(std::string(buf, 6), "efghij");
  EXPECT_EQ(s.Read(buf, 10), 0);
}

TEST(ChunkedMemoryStream, SeeksToEveryPositionFromEveryPosition) {
  auto s = ThreeChunks();
  const std::string all = "abcdefghijklm";
  s->SetPosition(0);
  EXPECT_EQ(ReadAll(*s), all);
  // Position 13 is the end and a valid target, so 14 * 14 pairs are tried, forwards, backwards and
  // onto the same place; 14 and -1 are refused below.
  for (int64_t from = 0; from <= 13; ++from) {
    for (int64_t to = 0; to <= 13; ++to) {
      s->SetPosition(from);
      char c;
      if (from < 13) s->Read(&c, 1);  // leaves the chunk walk somewhere in the middle
      EXPECT_EQ(s->Seek(to, soBeginning), to);
      EXPECT_EQ(ReadAll(*s), all.substr(static_cast<size_t>(to))) << from << " -> " << to;
    }
  }
  EXPECT_EQ(MessageOf([&] { s->Seek(14, soBeginning); }), "invalid seek");
  EXPECT_EQ(MessageOf([&] { s->Seek(-1, soBeginning); }), "invalid seek");
}

TEST(ChunkedMemoryStream, FirstSeekThatMovesEndsWriteMode) {
  TChunkedMemoryStream s;
  s.WriteString("hello");
  // Both seeks land on 5, where the stream already stands, so writing may go on.
  EXPECT_EQ(s.Seek(0, soCurrent), 5);
  EXPECT_EQ(s.Seek(0, soEnd), 5);
  EXPECT_TRUE(s.IsWriteMode());
  s.WriteString(" world");
  EXPECT_EQ(s.GetSize(), 11);
  EXPECT_EQ(s.Seek(3, soBeginning), 3);
  EXPECT_FALSE(s.IsWriteMode());
  EXPECT_EQ(ReadAll(s), "lo world");
  EXPECT_EQ(MessageOf([&] { s.Write("x", 1); }), "TChunkedMemoryStream::Write while already in read mode");
  EXPECT_EQ(MessageOf([&] { s.WriteBuffer(BufferOf("x")); }),
            "TChunkedMemoryStream::WriteBuffer while already in read mode");
  TChunkedMemoryStream other;
  // The other stream is itself still in write mode and empty, yet the error reported is about the
  // state of the target.
  EXPECT_EQ(MessageOf([&] { s.CopyFrom(other); }), "TChunkedMemoryStream::CopyFrom while already in read mode");

  TChunkedMemoryStream writing;
  char c;
  EXPECT_EQ(MessageOf([&] { writing.Read(&c, 1); }), "TChunkedMemoryStream::Read while still in write mode");
}

TEST(ChunkedMemoryStream, CopiesAreIndependent) {
  // With "base" the copy is taken while a chunk is open for appending; if both streams went on in
  // the same chunk, one would see the other's text. The empty string covers a stream with no text
  // yet.
  for (const std::string& initial : {std::string(), std::string("base")}) {
    SCOPED_TRACE(initial);
    TChunkedMemoryStream source;
    source.WriteString(initial);
    TChunkedMemoryStream copy(source);
    copy.WriteString("+copy");
    source.WriteString("+source");
    source.SetPosition(0);
    copy.SetPosition(0);
    EXPECT_EQ(ReadAll(source), initial + "+source");
    EXPECT_EQ(ReadAll(copy), initial + "+copy");
  }
  auto readMode = ThreeChunks();
  readMode->SetPosition(2);
  TChunkedMemoryStream copy(*readMode);
  EXPECT_FALSE(copy.IsWriteMode());
  // The copy takes over the position as well as the mode, so it reads on from 2.
  EXPECT_EQ(ReadAll(copy), "cdefghijklm");
  EXPECT_EQ(MessageOf([&] { copy.Write("x", 1); }), "TChunkedMemoryStream::Write while already in read mode");
}

TEST(ChunkedMemoryStream, DuplicateOfEmptyStreamStaysInWriteMode) {
  TChunkedMemoryStream empty;
  auto dup = empty.CreateReadOnlyDuplicate();
  char c;
  EXPECT_EQ(MessageOf([&] { dup->Read(&c, 1); }), "TChunkedMemoryStream::Read while still in write mode");

  auto s = ThreeChunks();
  auto d = s->CreateReadOnlyDuplicate();
  // The duplicate of a stream with data already stands at 0 in read mode, so no SetPosition is
  // needed, unlike with the empty one above.
  EXPECT_EQ(ReadAll(*d), "abcdefghijklm");
  s->WriteString("n");  // the source goes on writing
  EXPECT_EQ(s->GetSize(), 14);
  EXPECT_EQ(d->GetSize(), 13);
}

TEST(ChunkedMemoryStream, CopyFromChunkedSharesChunks) {
  auto source = ThreeChunks();
  TChunkedMemoryStream target;
  EXPECT_EQ(MessageOf([&] { target.CopyFrom(*source); }),
            "TChunkedMemoryStream::CopyFrom while source still in write mode");
  source->SetPosition(5);  // the whole source is taken whatever its position
  target.WriteString("<");
  target.CopyFrom(*source);
  target.WriteString(">");
  EXPECT_EQ(target.GetSize(), 15);
  ASSERT_EQ(target.Chunks().size(), 4u);  // "<", the three shared chunks; ">" is still open
  // The "<" shifts the indexes by one. Equal pointers show that the chunk was shared, not copied.
  EXPECT_EQ(target.Chunks()[2].data, source->Chunks()[1].data);
  target.SetPosition(0);
  EXPECT_EQ(ReadAll(target), "<abcdefghijklm>");
}

TEST(ChunkedMemoryStream, CopyFromMapsOnlyTheRestOfTheSource) {
  // A read-only duplicate of a chunked stream reached through a pointer stream
  // is mappable; copying it from the middle of its only chunk must not take more
  // than what is left of it.
  TChunkedMemoryStream inner;
  const std::string data = Pattern(10000);
  inner.WriteBuffer(BufferOf(data));
  auto dup = inner.CreateReadOnlyDuplicate();
  // The pointer stream has no position of its own here: moving dup moves what CopyFrom sees as the
  // rest of the source.
  TStreamPointerStream pointer(dup.get());
  dup->SetPosition(100);
  TChunkedMemoryStream target;
  target.CopyFrom(pointer);
  EXPECT_EQ(target.GetSize(), 9900);
  target.SetPosition(0);
  EXPECT_EQ(ReadAll(target), data.substr(100));

  dup->SetPosition(0);
  TChunkedMemoryStream whole;
  whole.CopyFrom(pointer);
  ASSERT_EQ(whole.Chunks().size(), 1u);
  // From position 0 the rest is the whole chunk, so it can be shared without a copy.
  EXPECT_EQ(whole.Chunks()[0].data, inner.Chunks()[0].data);

  dup->SetPosition(10000);
  TChunkedMemoryStream nothing;
  nothing.CopyFrom(pointer);
  EXPECT_EQ(nothing.GetSize(), 0);
}

TEST(ChunkedMemoryStream, CopyFromStreamWithoutSizeCopiesInBlocks) {
  lu_test::ForwardOnlyStream source(Pattern(200000));
  TChunkedMemoryStream target;
  target.CopyFrom(source);
  EXPECT_EQ(target.GetSize(), 200000);
  // Without a size the copy asks for blocks of 65536: 200000 bytes are three full blocks and 3392
  // more.
  EXPECT_EQ(source.reads.front(), 65536u);
  target.SetPosition(0);
  EXPECT_EQ(ReadAll(target), source.Data());
}

TEST(ChunkedMapper, MapsWholeChunksOnly) {
  auto s = ThreeChunks();
  s->SetPosition(0);
  // Position 4 is where "efghij" starts. Only a request that begins there and covers exactly its 6
  // bytes gives an owner; a shorter one, or one from 5, gives an empty owner and no error.
  TChunkedMapper at4(4, s.get());
  EXPECT_EQ(at4.AlignPadding(), 255);
  const TSharedBuffer chunk = at4.Map(6);
  ASSERT_TRUE(chunk.owner);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(chunk.data), chunk.size), "efghij");
  EXPECT_FALSE(at4.Map(5).owner);
  EXPECT_FALSE(TChunkedMapper(5, s.get()).Map(5).owner);
  EXPECT_EQ(MessageOf([&] { at4.Map(0); }), "Invalid mmap position.");
  // 4 + 10 = 14 lies past the 13 bytes of the stream, which is an error and not just a failed
  // mapping.
  EXPECT_EQ(MessageOf([&] { at4.Map(10); }), "Invalid mmap position.");
}

TEST(ChunkedMapper, WriteSharedAlignsTheBuffer) {
  for (int64_t before : {0, 5, 31, 32, 40}) {
    TChunkedMemoryStream s;
    s.WriteString(std::string(static_cast<size_t>(before), 'p'));
    TChunkedMapper mapper(s.Position(), &s);
    const TSharedBuffer buffer = BufferOf("DATA");
    mapper.WriteShared(buffer);
    // One count byte and that many padding bytes go before the buffer, so that it starts at a
    // multiple of 32. From 40 the padding is 31 - 8 = 23 and the buffer starts at 40 + 1 + 23 =
    // 64; from 31 it is 0, and the count byte alone fills the gap.
    const uint64_t pad = 31 - (before % 32);
    EXPECT_EQ(s.GetSize(), before + 1 + static_cast<int64_t>(pad) + 4);
    EXPECT_EQ((before + 1 + static_cast<int64_t>(pad)) % 32, 0);
    EXPECT_EQ(s.Chunks().back().data, buffer.data);
    s.SetPosition(before);
    uint8_t count = 0;
    s.ReadBuffer(&count, 1);
    // The stored count leaves itself out, so a reader has to skip 1 + count bytes to reach the
    // buffer.
    EXPECT_EQ(count, pad);
  }
}

}  // namespace
}  // namespace DudizezAzevoz
