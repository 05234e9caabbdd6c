/*
 * Pins down the hash stream and the coprime step helper by fixed values. Bytes go in through Write
 * calls of varied size or through a document or packed array that streams itself, and Finalize
 * gives the digest once. One-shot HashBytes serves as the reference for streamed input, while
 * literal digests catch a change that would alter both in the same way.
 */
#include "storage/streams/UHashStream.h"

#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/storage/StreamProbes.h"
#include "storage/arrays/UArrayOfValueIndexPacked.h"
#include "storage/document/UBXMLDocument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

using testing::HasSubstr;

namespace {

using namespace DudizezAzevoz;

// A step without a common factor with n visits each slot once before repeating: for n = 10 and
// step 7 the walk from 0 is 0, 7, 4, 1, 8, 5, 2, 9, 6, 3. Zero and negative sizes still give the
// usable step 1.
TEST(CoprimeStep, KnownSteps) {
  const std::vector<std::pair<int32_t, int32_t>> cases = {
      {0, 1},  {1, 2},  {2, 1},  {3, 1},  {4, 3},    {5, 3},    {6, 5},     {8, 5},     {10, 7},
      {12, 7}, {16, 5}, {32, 9}, {64, 9}, {100, 11}, {512, 29}, {1000, 37}, {1024, 33}, {-5, 1}};
  for (const auto& [n, step] : cases) EXPECT_EQ(CoprimeStep(n), step) << n;
}

TEST(CoprimeStep, LargeTablesAreFast) {
  // The largest int32_t, an even neighbour and a power of two; a step of 1 would be coprime too,
  // so it is excluded separately.
  for (int32_t n : {2147483647, 2147483646, 1 << 30}) {
    const int32_t step = CoprimeStep(n);
    EXPECT_GT(step, 1);
    EXPECT_EQ(std::gcd(n, step), 1);
  }
}

TEST(Hash128, HexIsEachWordMostSignificantFirst) {
  THash128 h;
  const uint8_t bytes[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  std::memcpy(&h, bytes, 16);
  EXPECT_EQ(h.ToHex(), "07060504030201000F0E0D0C0B0A0908");
}

TEST(HashStream, DigestsAndTheirOrder) {
  // The digest is the first 16 of SHA-1's 20 bytes, with each group of eight printed in reverse.
  EXPECT_EQ(HashBytes("", 0).ToHex(), "0D4B6B5EEEA339DA90186095EFBF5532");  // SHA-1 of nothing: da39a3ee 5e6b4b0d ...
  const std::string text = "The quick brown fox jumps over the lazy dog";
  THashStream s;
  s.WriteString(text.substr(0, 10));
  s.WriteString(text.substr(10));
  EXPECT_EQ(s.Finalize(), HashBytes(text.data(), static_cast<int32_t>(text.size())));
  EXPECT_EQ(HashBytes(text.data(), 43).ToHex(),
            "FC282D7AC6E1D42F"
            "39E776BBE19E84ED");  // 2fd4e1c6 7a2d28fc ed849ee1 bb76e739
}

TEST(HashStream, MisuseThrows) {
  using lu_test::ErrorText;
  THashStream s;
  char c = 0;
  EXPECT_EQ(ErrorText([&] { s.Read(&c, 1); }), "THashStream: read unsupported");
  // GetSize fails through Seek, hence the message about seeking.
  EXPECT_THAT(ErrorText([&] { s.GetSize(); }), HasSubstr("Seek() unsupported"));
  s.Finalize();
  EXPECT_EQ(ErrorText([&] { s.Write(&c, 1); }), "THashStream: Write after Finalize");
  EXPECT_EQ(ErrorText([&] { s.Finalize(); }), "THashStream: Finalize after Finalize");
  // Destroyed without Finalize, which must not raise an error.
  THashStream unused;
}

TEST(HashStream, DocumentHash) {
  auto doc = NewBXMLDocument();
  doc->DocumentElementByName("root")->AddChild("A")->SetValue("1");
  THashStream s;
  doc->WriteToStream(s);
  TStringStream bytes;
  doc->WriteToStream(bytes);
  EXPECT_EQ(s.Finalize(), HashBytes(bytes.Data().data(), static_cast<int32_t>(bytes.Data().size())));
}

// Stored caches and peers compare these digests: the values must never change, however the bytes reach the
// hash (many small writes, writes across the stream's buffer, writes larger than it).
TEST(HashStream, DigestsOfOutputsStayTheSame) {
  struct TCase {
    const char* name;
    std::vector<size_t> writes;  // sizes of consecutive writes of a running byte pattern
    const char* hex;
  };
  const std::vector<TCase> cases = {
      {"nothing", {}, "0D4B6B5EEEA339DA90186095EFBF5532"},
      {"small writes", std::vector<size_t>(20000, 4), "C5C287BF94E72C25E2535CD13524E27E"},
      {"mixed sizes across the buffer", {1, 3, 65535, 2, 70000, 8, 1 << 20, 5, 131072, 7}, "042E76A30F98B954774D97C2504396A5"},
      {"one large write", {3u << 20}, "506FBC1A421CC0445E2AAFA440018825"},
  };
  for (const TCase& c : cases) {
    THashStream s;
    uint32_t x = 12345;
    std::vector<uint8_t> bytes;
    for (size_t n : c.writes) {
      bytes.resize(n);
      // x restarts for each case but runs on across its writes, so the bytes depend on the total
      // length and not on how it is split.
      for (uint8_t& b : bytes) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
      s.Write(bytes.data(), n);
    }
    EXPECT_EQ(s.Finalize().ToHex(), c.hex) << c.name;
  }
  // An attribute's record column as its output hash streams it: fields of 1 and 4 bytes, then the words.
  const std::vector<std::pair<int32_t, const char*>> columns = {{0, "4F2065086A03B734D810F5FD9E0E3ED8"}, {1000, "797B097E04616CA34B4ADF7ECA362031"}, {300000, "50AAD2210A5A60F6E2ED1A081139E161"}};
  for (const auto& [count, expected] : columns) {
    TArrayOfValueIndexPacked a;
    a.SetBitsFor(count);
    a.SetLength(count);
    // Values run from -1 to count - 1: for count 1000, i = 1 gives 7919 % 1001 - 1 = 911. The
    // product needs 64 bits, since 299999 * 7919 exceeds int32_t.
    for (int32_t i = 0; i < count; ++i) a.Set(i, static_cast<int32_t>(int64_t{i} * 7919 % (count + 1)) - 1);
    THashStream s;
    a.tofromStream(lu_test::CurrentSave(), s);
    EXPECT_EQ(s.Finalize().ToHex(), expected) << count;
  }
}

}  // namespace
