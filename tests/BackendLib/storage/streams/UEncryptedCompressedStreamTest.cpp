/*
 * Checks the writer that deflates and then enciphers, and the reader that undoes both, with and
 * without threads. Encipher and Decipher run a whole text through one of them over a ProbeStream,
 * while DecodeIndependently decodes the stored form with OpenSSL and zlib alone, so that an error
 * made alike by writer and reader still shows. Equal text, key and deflater give equal stored
 * bytes, which lets the tests compare stored forms directly. The default pass phrase, the
 * inflation budget and the collected log messages are shared by all tests, so tests that change or
 * count them also restore or clear them.
 */
#include "storage/streams/UEncryptedCompressedStream.h"

#include "UExceptions.h"
#include "fixtures/storage/StorageTestSupport.h"
#include "fixtures/storage/StreamProbes.h"
#include "log/ULogging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>
#include <openssl/sha.h>

#include <zlib.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

using testing::HasSubstr;

namespace {

using namespace DudizezAzevoz;
using lu_test::ErrorText;
using lu_test::Pattern;
using lu_test::ProbeState;
using lu_test::ProbeStream;
using lu_test::ScopedInflateBudget;

// The pieces must not add up to more than the text, as the rest is written last with an unsigned
// difference. Finish is called before the destructor runs, so a failure is thrown here rather than
// only logged.
std::string Encipher(const std::string& plain, const std::string& key, const std::vector<size_t>& pieces = {},
                     TWriteAhead writeAhead = TWriteAhead::None, TDeflate deflate = TDeflate::Zlib) {
  auto state = ProbeState();
  {
    TEncryptedCompressedStreamWriter w(std::make_unique<ProbeStream>(state), key, writeAhead, deflate);
    size_t pos = 0;
    for (size_t piece : pieces) {
      w.WriteBuffer(plain.data() + pos, piece);
      pos += piece;
    }
    w.WriteBuffer(plain.data() + pos, plain.size() - pos);
    w.Finish();
  }
  return state->data;
}

// maxRead caps what the probe gives per read, which imitates a source with short reads; a damaged
// input throws out of this function.
std::string Decipher(std::string stored, const std::string& key, uint64_t maxRead = UINT64_MAX,
                     TReadAhead readAhead = TReadAhead::None) {
  auto state = ProbeState(std::move(stored));
  state->maxRead = maxRead;
  TEncryptedCompressedStreamReader r(std::make_unique<ProbeStream>(state), key, readAhead);
  return StreamToString(r);
}

// Everything a reader gives, taken through Peek and Skip in pieces of at most step bytes.
std::string PeekAll(TEncryptedCompressedStreamReader& r, size_t step) {
  std::string out;
  for (;;) {
    // Peek consumes nothing, so without the Skip the loop would see the same bytes again. The span
    // is used only before the Skip that follows it, and an empty one marks the end.
    const std::span<const uint8_t> ahead = r.Peek();
    if (ahead.empty()) return out;
    const size_t n = std::min(step, ahead.size());
    out.append(reinterpret_cast<const char*>(ahead.data()), n);
    r.Skip(n);
  }
}

// The stored form decoded with OpenSSL's Blowfish and zlib: key = SHA-1 of the pass
// phrase, IV = the zero block enciphered, one CBC run, then one zlib stream.
std::string DecodeIndependently(const std::string& stored, const std::string& passPhrase) {
  unsigned char digest[20];
  SHA1(reinterpret_cast<const unsigned char*>(passPhrase.data()), passPhrase.size(), digest);
  BF_KEY key;
  BF_set_key(&key, 20, digest);
  unsigned char iv[8] = {0};
  // The IV is not stored with the data: it follows from the key alone, which is why equal input
  // gives equal output.
  BF_ecb_encrypt(iv, iv, &key, BF_ENCRYPT);
  std::string plain(stored.size(), '\0');
  BF_cbc_encrypt(reinterpret_cast<const unsigned char*>(stored.data()), reinterpret_cast<unsigned char*>(plain.data()),
                 static_cast<long>(stored.size()), &key, iv, BF_DECRYPT);
  // Room for 4194304 bytes. A longer text would not reach Z_STREAM_END in the single inflate call,
  // so texts passed here have to stay below that.
  std::string out(1 << 22, '\0');
  z_stream z{};
  inflateInit(&z);
  z.next_in = reinterpret_cast<Bytef*>(plain.data());
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  // What follows the end of the zlib stream only fills up the last cipher block of 8 bytes: at
  // most 7 bytes, all zero.
  const size_t padding = plain.size() - z.total_in;
  EXPECT_LT(padding, 8u);
  EXPECT_EQ(plain.substr(z.total_in), std::string(padding, '\0'));
  inflateEnd(&z);
  return out;
}

// Has to match the default in force when the tests start: it is compared with that default and is
// also what puts the default back after a change.
const char* const BuiltInPassPhrase = "kqzatrwmpd7b2xnyevcul";

TEST(EncryptedCompressedStream, StoredFormIsBlowfishCbcOverOneZlibStream) {
  for (const std::string& plain : {std::string(), std::string("abc"), Pattern(300000) + std::string(500000, 'z')}) {
    const std::string stored = Encipher(plain, "");
    EXPECT_EQ(stored.size() % 8, 0u);
    EXPECT_EQ(DecodeIndependently(stored, BuiltInPassPhrase), plain);
    EXPECT_EQ(DecodeIndependently(Encipher(plain, "my phrase"), "my phrase"), plain);
  }
}

TEST(EncryptedCompressedStream, EmptyStreamIsOneBlock) {
  auto state = ProbeState();
  { TEncryptedCompressedStreamWriter w(std::make_unique<ProbeStream>(state), ""); }
  // The writer was never told to finish, so its destructor completed the stream. An empty zlib
  // stream is 2 bytes of header, 2 of deflate data and 4 of checksum, which is exactly one block
  // without padding.
  EXPECT_EQ(state->data.size(), 8u);
  EXPECT_EQ(Decipher(state->data, ""), "");
}

TEST(EncryptedCompressedStream, HowWritesAreCutDoesNotMatter) {
  const std::string plain = Pattern(100000) + std::string(400000, 'q') + Pattern(50000, 7);
  const std::string whole = Encipher(plain, "k");
  // These pieces add up to 362157 bytes, and Encipher writes the remaining 187843 in one go. The
  // stored bytes may depend only on the text, not on where a write ended.
  EXPECT_EQ(Encipher(plain, "k", {1, 1, 1, 7, 262144, 3, 100000}), whole);
  auto state = ProbeState();
  {
    TEncryptedCompressedStreamWriter w(std::make_unique<ProbeStream>(state), "k");
    for (char c : plain.substr(0, 300000)) w.WriteBuffer(&c, 1);
    w.WriteString(plain.substr(300000));
  }
  EXPECT_EQ(state->data, whole);
  EXPECT_EQ(Decipher(whole, "k"), plain);
}

TEST(EncryptedCompressedStream, WritingAheadOnThreadsStoresTheSameBytes) {
  // Below, at and far beyond one buffer, in pieces that cross the buffers' ends.
  const std::string large = Pattern(700000) + std::string(900000, 'q') + Pattern(1500000, 7);
  // A buffer takes 262144 bytes. The case of 262145 fills one exactly and then adds a single byte;
  // the last case ends its second piece right at the border, since 1 + 262143 = 262144.
  const std::vector<std::pair<std::string, std::vector<size_t>>> cases = {
      {std::string(), {}},
      {Pattern(1000), {}},
      {Pattern(262144), {}},
      {Pattern(262145), {262144}},
      {large, {}},
      {large, {1, 262143, 5, 524288, 100000}},
  };
  for (const auto& [plain, pieces] : cases) {
    const std::string stored = Encipher(plain, "k", pieces, TWriteAhead::Threads);
    // The run without threads is the reference: threads may change the timing, never the stored
    // bytes.
    EXPECT_EQ(stored, Encipher(plain, "k", pieces)) << plain.size() << " bytes";
    EXPECT_EQ(Decipher(stored, "k", UINT64_MAX, TReadAhead::Threads), plain);
  }
}

// The fast deflater's stream is one zlib stream that zlib itself inflates and that both readers
// read; its bytes do not depend on how the writes were cut or on the threads. The cases reach an
// empty stream, one within a buffer, input that fills the output buffer before it is used up
// (incompressible) and input that shrinks to little across many buffers.
TEST(EncryptedCompressedStream, FastDeflaterWritesAZlibStreamThatEveryReaderReads) {
  const std::string mixed = Pattern(700000) + std::string(900000, 'q') + Pattern(1500000, 7);
  const struct {
    const char* name;
    std::string plain;
    std::vector<size_t> pieces;
  } cases[] = {
      {"empty", std::string(), {}},
      {"short", std::string("abc"), {}},
      {"one buffer", Pattern(262144), {}},
      {"incompressible", Pattern(1200000, 3), {1, 262143, 5, 524288}},
      {"repeating", std::string(3500000, 'z'), {}},
      {"mixed", mixed, {1, 262143, 5, 524288, 100000}},
  };
  for (const auto& c : cases) {
    // This result is compared only with other output of the fast deflater; its bytes need not
    // equal those of zlib, just inflate to the same text.
    const std::string stored = Encipher(c.plain, "k", c.pieces, TWriteAhead::None, TDeflate::Fast);
    EXPECT_EQ(stored.size() % 8, 0u) << c.name;
    EXPECT_EQ(DecodeIndependently(stored, "k"), c.plain) << c.name;
    EXPECT_EQ(Decipher(stored, "k"), c.plain) << c.name;
    EXPECT_EQ(Decipher(stored, "k", 1000, TReadAhead::Threads), c.plain) << c.name;
    // Stored once more without cuts, and below with the cuts and on threads; both have to repeat
    // the first result byte for byte.
    EXPECT_EQ(Encipher(c.plain, "k", {}, TWriteAhead::None, TDeflate::Fast), stored) << c.name;
    EXPECT_EQ(Encipher(c.plain, "k", c.pieces, TWriteAhead::Threads, TDeflate::Fast), stored) << c.name;
  }
}

TEST(EncryptedCompressedStream, FailingTargetIsReportedWhenWritingAhead) {
  const std::string plain = Pattern(3000000, 3);
  auto state = ProbeState();
  state->writeLimit = 100000;
  {
    TEncryptedCompressedStreamWriter w(std::make_unique<ProbeStream>(state), "", TWriteAhead::Threads);
    // With threads the refusal can surface in any later write or only in Finish, so the loop and
    // Finish share one check.
    EXPECT_EQ(ErrorText([&] {
                for (size_t at = 0; at < plain.size(); at += 65536) w.WriteString(plain.substr(at, 65536));
                w.Finish();
              }),
              "Stream Write Error");
    // The failure sticks: neither a further write nor a second Finish may seem to succeed.
    EXPECT_EQ(ErrorText([&] { w.WriteString("x"); }), "Stream Write Error");
    EXPECT_EQ(ErrorText([&] { w.Finish(); }), "Stream Write Error");
  }
  // Discards whatever this writer logged, so that tests which count messages are not disturbed.
  TakeCollectedLogMessages();
}

// Three ways to name the default key have to give the same stored bytes. The name is compared with
// its case, so "defaultkey" is an ordinary pass phrase.
TEST(EncryptedCompressedStream, DefaultKeyNames) {
  const std::string plain = "some application";
  EXPECT_EQ(Encipher(plain, ""), Encipher(plain, "DefaultKey"));
  EXPECT_EQ(Encipher(plain, ""), Encipher(plain, BuiltInPassPhrase));
  EXPECT_NE(Encipher(plain, ""), Encipher(plain, "defaultkey"));
}

TEST(EncryptedCompressedStream, DefaultPassPhraseIsASetting) {
  const std::string plain = "payload";
  const std::string before = Encipher(plain, "");
  // The default belongs to the whole process, so it is put back below before the earlier text is
  // read with it again.
  SetDefaultPassPhrase("another phrase");
  const std::string after = Encipher(plain, "");
  // The changed default is checked by naming the phrase outright, which does not depend on the
  // setting.
  EXPECT_EQ(Decipher(after, "another phrase"), plain);
  SetDefaultPassPhrase(BuiltInPassPhrase);
  EXPECT_NE(before, after);
  EXPECT_EQ(DefaultPassPhrase(), BuiltInPassPhrase);
  EXPECT_EQ(Decipher(before, ""), plain);
}

TEST(EncryptedCompressedStream, ShortReadsOfTheSourceKeepTheChain) {
  const std::string plain = Pattern(70000) + std::string(300000, 'x');
  const std::string stored = Encipher(plain, "");
  // None of these sizes is a multiple of 8, so a read can end inside a cipher block. The reader
  // has to collect whole blocks and carry the last one over to the next read, or all that follows
  // would decipher wrongly.
  for (uint64_t maxRead : {uint64_t{1}, uint64_t{3}, uint64_t{13}, uint64_t{4099}}) {
    EXPECT_EQ(Decipher(stored, "", maxRead), plain) << maxRead;
  }
}

TEST(EncryptedCompressedStream, DamagedDataIsAnError) {
  const std::string plain = Pattern(5000) + std::string(20000, 'a');
  const std::string stored = Encipher(plain, "");
  // A result of 0 from rfind with position 0 means that the text starts with this prefix; what
  // comes after it is left open.
  EXPECT_EQ(ErrorText([&] { Decipher(stored, "wrong"); }).rfind("ZLib infate error: ", 0), 0u);
  // Cut anywhere, at block borders or not, and with short reads of the source.
  for (size_t n = 0; n < stored.size(); n += (n < 64 ? 1 : 61)) {
    for (uint64_t maxRead : {UINT64_MAX, uint64_t{5}}) {
      const std::string message = ErrorText([&] { Decipher(stored.substr(0, n), "", maxRead); });
      EXPECT_EQ(message.rfind("ZLib infate error: ", 0), 0u) << n << " " << message;
    }
  }
  // A flipped bit anywhere in the compressed data.
  for (size_t i = 0; i + 8 < stored.size(); i += 37) {
    std::string flipped = stored;
    flipped[i] ^= 0x10;
    EXPECT_EQ(ErrorText([&] { Decipher(flipped, ""); }).rfind("ZLib infate error: ", 0), 0u) << i;
  }
}

// A few kilobytes of compressed zeros stand for the megabytes they inflate to;
// the reader stops at its budget instead of handing them all out.
TEST(EncryptedCompressedStream, InflationStopsAtTheBudget) {
  EXPECT_EQ(MaxInflatedBytes(), DefaultMaxInflatedBytes);
  const std::string plain(uint64_t{4} << 20, '\0');
  const std::string stored = Encipher(plain, "");
  // 4194304 / 200 is about 20971, so under 21 kilobytes stand for 4 megabytes.
  EXPECT_LT(stored.size(), plain.size() / 200);
  {
    // A budget equal to the size still lets everything through; one byte less, as below, is
    // refused.
    ScopedInflateBudget budget(plain.size());
    EXPECT_EQ(Decipher(stored, ""), plain);
  }
  // The budget is in place before the reader is made, because a reader takes it when it starts or
  // restarts.
  ScopedInflateBudget budget(plain.size() - 1);
  TEncryptedCompressedStreamReader r(std::make_unique<ProbeStream>(ProbeState(stored)), "");
  const std::string limit = "Compressed data inflates beyond the limit of 4194303 bytes";
  EXPECT_EQ(ErrorText<InflateLimitError>([&] { StreamToString(r); }), limit);
  char c = 0;
  EXPECT_EQ(ErrorText<lu::exception>([&] { r.Read(&c, 1); }), limit);  // and stays refused
  // Raising the limit alone is not enough, since the reader stays refused until it is restarted.
  SetMaxInflatedBytes(plain.size());
  r.Seek(0, soBeginning);  // a restart takes the budget in force then
  EXPECT_EQ(StreamToString(r), plain);
}

// Zeros deflate to about a 230th here; a reader given a lower ratio gives up once past its free bytes.
TEST(EncryptedCompressedStream, InflationStopsAtTheRatio) {
  const std::string plain(uint64_t{4} << 20, '\0');
  const std::string stored = Encipher(plain, "");
  struct Row {
    const char* name;
    uint64_t ratio;
    uint64_t minInflated;
    std::string message;  // empty: all of it reads
  };
  // A ratio of 0 sets no limit. At about 230 times, 300 is not reached and 100 is exceeded, unless
  // the free bytes cover the full 4194304; with half of that free, the limit takes hold after
  // 2097152 bytes.
  const Row rows[] = {
      {"NoRatio", 0, 0, ""},
      {"RatioAboveTheData", 300, 0, ""},
      {"RatioBelowTheData", 100, 0, "Compressed data inflates to more than 100 times its size"},
      {"FreeBytesCoverTheData", 100, plain.size(), ""},
      {"PastTheFreeBytes", 100, plain.size() / 2, "Compressed data inflates to more than 100 times its size"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TEncryptedCompressedStreamReader r(std::make_unique<ProbeStream>(ProbeState(stored)), "");
    r.LimitRatio(row.ratio, row.minInflated);
    if (row.message.empty()) {
      EXPECT_EQ(StreamToString(r), plain);
      continue;
    }
    EXPECT_EQ(ErrorText<InflateLimitError>([&] { StreamToString(r); }), row.message);
    r.Seek(0, soBeginning);  // a restart keeps the limit
    EXPECT_EQ(ErrorText<InflateLimitError>([&] { StreamToString(r); }), row.message);
  }
}

TEST(EncryptedCompressedStream, ReaderRestartsAndReportsSourcePosition) {
  const std::string plain = Pattern(400000);
  auto state = ProbeState("head" + Encipher(plain, ""));
  auto stream = std::make_unique<ProbeStream>(state);
  // The reader begins where the source stands, not at its start, so "head" is never deciphered.
  stream->Seek(4, soBeginning);
  TEncryptedCompressedStreamReader r(std::move(stream), "");
  std::string first(1000, '\0');
  r.ReadBuffer(first.data(), first.size());
  EXPECT_EQ(first, plain.substr(0, 1000));
  // The position reported is that of the source, not of the inflated text. It moves in whole
  // cipher blocks, hence the multiple of 8 after the 4 bytes in front.
  EXPECT_EQ((r.Seek(0, soCurrent) - 4) % 8, 0);
  // A restart gives 0 although the source goes back to 4. Apart from asking for the position it is
  // the one seek supported, as the refusals below show.
  EXPECT_EQ(r.Seek(0, soBeginning), 0);
  EXPECT_EQ(StreamToString(r), plain);
  EXPECT_EQ(ErrorText([&] { r.Seek(1, soBeginning); }), "invalid Seek on TEncryptedCompressedStreamReader");
  EXPECT_EQ(ErrorText([&] { r.Seek(0, soEnd); }), "invalid Seek on TEncryptedCompressedStreamReader");
  EXPECT_THROW(r.GetSize(), StreamNoSizeError);
  EXPECT_EQ(ErrorText([&] { r.Write("x", 1); }), "Write not supported on TEncryptedCompressedStreamReader");
}

// Reading ahead on threads gives what reading on the caller's thread gives, through rings that
// the larger data fill many times over and across short reads of the source.
TEST(EncryptedCompressedStream, ReadingAheadGivesTheSameBytes) {
  // 6 + 20 + 3 = 29 megabytes: parts that hardly shrink around one that shrinks to almost nothing,
  // so the reading and the inflating side each get to wait for the other.
  const std::string large = Pattern(6 << 20, 3) + std::string(20 << 20, 'r') + Pattern(3 << 20, 4);
  for (const std::string& plain : {std::string(), std::string("abc"), Pattern(300000) + std::string(500000, 'z'), large}) {
    SCOPED_TRACE(plain.size());
    const std::string stored = Encipher(plain, "k");
    for (uint64_t maxRead : {UINT64_MAX, uint64_t{4099}}) {
      // Compared with == inside EXPECT_TRUE, since EXPECT_EQ would print megabytes of text on a
      // mismatch.
      EXPECT_TRUE(Decipher(stored, "k", maxRead, TReadAhead::Threads) == plain) << maxRead;
    }
    for (TReadAhead readAhead : {TReadAhead::None, TReadAhead::Threads}) {
      TEncryptedCompressedStreamReader r(std::make_unique<ProbeStream>(ProbeState(stored)), "k", readAhead);
      EXPECT_TRUE(PeekAll(r, 4093) == plain);
      // Peek at the end can be repeated and stays empty rather than throwing.
      EXPECT_TRUE(r.Peek().empty());
    }
  }
}

TEST(EncryptedCompressedStream, ReadingAheadKeepsTheErrorsAndLimits) {
  const std::string plain = Pattern(5000) + std::string(20000, 'a');
  const std::string stored = Encipher(plain, "");
  const auto threaded = [](const std::string& bytes) { return Decipher(bytes, "", UINT64_MAX, TReadAhead::Threads); };
  EXPECT_EQ(ErrorText([&] { Decipher(stored, "wrong", UINT64_MAX, TReadAhead::Threads); }).rfind("ZLib infate error: ", 0),
            0u);
  // Since 97 = 12 * 8 + 1, each cut falls one byte further into a block than the one before it.
  for (size_t n = 0; n < stored.size(); n += 97) {
    const std::string message = ErrorText([&] { threaded(stored.substr(0, n)); });
    EXPECT_EQ(message.rfind("ZLib infate error: ", 0), 0u) << n << " " << message;
  }
  for (size_t i = 0; i + 8 < stored.size(); i += 101) {
    std::string flipped = stored;
    flipped[i] ^= 0x10;
    EXPECT_EQ(ErrorText([&] { threaded(flipped); }).rfind("ZLib infate error: ", 0), 0u) << i;
  }

  // Damage in the last blocks, where the checksum lies, is found also by a caller that reads just
  // the bytes that it needs and then skips to the end.
  for (size_t back : {size_t{1}, size_t{9}}) {
    // back 1 lies in the last block and back 9 in the one before it.
    std::string flipped = stored;
    flipped[stored.size() - back] ^= 0x01;
    for (TReadAhead readAhead : {TReadAhead::None, TReadAhead::Threads}) {
      // The caller can have all its bytes before the checksum has been looked at, so SkipToEnd has
      // to read on to the end of the zlib stream. The error may come from either call.
      EXPECT_EQ(ErrorText([&] {
                  TEncryptedCompressedStreamReader r(std::make_unique<ProbeStream>(ProbeState(flipped)), "", readAhead);
                  std::string needed(plain.size(), '\0');
                  r.ReadBuffer(needed.data(), needed.size());
                  r.SkipToEnd();
                }).rfind("ZLib infate error: ", 0),
                0u)
          << back;
    }
  }
  TEncryptedCompressedStreamReader whole(std::make_unique<ProbeStream>(ProbeState(stored)), "", TReadAhead::Threads);
  std::string needed(plain.size() - 10, '\0');
  whole.ReadBuffer(needed.data(), needed.size());
  // The 10 bytes left over are passed by; on sound data this must not throw, and nothing remains
  // to Peek at.
  whole.SkipToEnd();
  EXPECT_TRUE(whole.Peek().empty());

  const std::string zeros(uint64_t{4} << 20, '\0');
  const std::string bomb = Encipher(zeros, "");
  {
    ScopedInflateBudget budget(zeros.size() - 1);
    TEncryptedCompressedStreamReader r(std::make_unique<ProbeStream>(ProbeState(bomb)), "", TReadAhead::Threads);
    const std::string limit = "Compressed data inflates beyond the limit of 4194303 bytes";
    // The error has to reach the caller with its own type and text, just as without threads, and
    // it stays for the next Read.
    EXPECT_EQ(ErrorText<InflateLimitError>([&] { StreamToString(r); }), limit);
    char c = 0;
    EXPECT_EQ(ErrorText<lu::exception>([&] { r.Read(&c, 1); }), limit);
  }
  TEncryptedCompressedStreamReader r(std::make_unique<ProbeStream>(ProbeState(bomb)), "", TReadAhead::Threads);
  // Set before the first read, so the limit holds from the first inflated byte.
  r.LimitRatio(100, 0);
  EXPECT_EQ(ErrorText<InflateLimitError>([&] { StreamToString(r); }),
            "Compressed data inflates to more than 100 times its size");
}

TEST(EncryptedCompressedStream, ReadingAheadRestartsAndEndsEarly) {
  const std::string plain = Pattern(3 << 20);
  const std::string stored = Encipher(plain, "");
  auto state = ProbeState("head" + stored);
  auto stream = std::make_unique<ProbeStream>(state);
  stream->Seek(4, soBeginning);
  TEncryptedCompressedStreamReader r(std::move(stream), "", TReadAhead::Threads);
  std::string first(1000, '\0');
  r.ReadBuffer(first.data(), first.size());
  EXPECT_EQ(first, plain.substr(0, 1000));
  const int64_t position = r.Seek(0, soCurrent);
  // Threads may have read any amount ahead, so the position is only known to lie between the start
  // and the end of the stored data; the exact value is checked after everything has been read.
  EXPECT_GT(position, 4);
  EXPECT_LE(position, static_cast<int64_t>(4 + stored.size()));
  // The restart has to drop what was read ahead and return the source to 4, or the text below
  // would not match.
  EXPECT_EQ(r.Seek(0, soBeginning), 0);
  EXPECT_TRUE(StreamToString(r) == plain);
  EXPECT_EQ(r.Seek(0, soCurrent), static_cast<int64_t>(4 + stored.size()));
  // Readers left after a little of their data: their threads end with them.
  for (int round = 0; round < 20; ++round) {
    TEncryptedCompressedStreamReader early(std::make_unique<ProbeStream>(ProbeState(stored)), "", TReadAhead::Threads);
    char c = 0;
    // Even rounds leave after one byte, odd ones before any read, so the destructor meets threads
    // at different stages of their work. A thread that was not woken would show as a hang here.
    if (round % 2 == 0) early.ReadBuffer(&c, 1);
  }
}

TEST(EncryptedCompressedStream, WriterRefusesOtherOperations) {
  TEncryptedCompressedStreamWriter w(std::make_unique<TStringStream>(), "");
  char c = 0;
  EXPECT_EQ(ErrorText([&] { w.Read(&c, 1); }), "Read not supported on Writer");
  // Even asking for the position is refused, unlike with the buffered writer.
  EXPECT_EQ(ErrorText([&] { w.Seek(0, soCurrent); }), "Seek not supported for TEncryptedCompressedStreamWriter");
  EXPECT_THROW(w.GetSize(), StreamNoSizeError);
  w.Finish();
  // Finish has written the end of the zlib stream, so nothing can be added after it.
  EXPECT_EQ(ErrorText([&] { w.Write(&c, 1); }), "Write after flush, probably from deflate error");
}

TEST(EncryptedCompressedStream, FailingTargetIsReported) {
  auto state = ProbeState();
  state->writeLimit = 100;
  {
    TEncryptedCompressedStreamWriter w(std::make_unique<ProbeStream>(state), "");
    // 1000 bytes are held back in memory, so the limit of 100 is first met in Finish; from then on
    // each write repeats the error.
    w.WriteString(Pattern(1000));
    EXPECT_EQ(ErrorText([&] { w.Finish(); }), "Stream Write Error");
    EXPECT_EQ(ErrorText([&] { w.WriteString("x"); }), "Stream Write Error");
  }
  // Clears the log before the part that counts its messages.
  TakeCollectedLogMessages();
  {
    // The same state is used again with its limit already reached. Finish is not called, so the
    // destructor tries to complete the stream and can only log the failure.
    TEncryptedCompressedStreamWriter w(std::make_unique<ProbeStream>(state), "");
    w.WriteString(Pattern(1000));
  }
  const auto messages = TakeCollectedLogMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_THAT(messages[0], HasSubstr("enciphered stream could not be completed: Stream Write Error"));
}

}  // namespace
