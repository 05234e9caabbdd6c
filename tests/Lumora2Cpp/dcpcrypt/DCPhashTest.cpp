/*
 * Checks the MD5 and SHA-1 classes through their common base, against published digests and for
 * the rules of use both share. A digest takes Init, any number of Update calls and Final, in that
 * order; Final and Burn both end the session, and a new Init opens the next. The helpers create a
 * hash by name and run one whole session, so that the same test bodies serve both algorithms.
 */
#include "dcpcrypt/DCPmd5.h"
#include "dcpcrypt/DCPsha1.h"
#include "fixtures/common/HexText.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using lu_test::ToHex;

std::unique_ptr<DCPcrypt2::TDCP_hash> MakeHash(const std::string& algorithm) {
  if (algorithm == "MD5") return std::make_unique<DCPmd5::TDCP_md5>();
  // Any name other than "MD5" ends up here, so a misspelt name in a table shows as a wrong digest
  // rather than an error.
  return std::make_unique<DCPsha1::TDCP_sha1>();
}

std::string Digest(DCPcrypt2::TDCP_hash& hash, const std::string& message) {
  // The size is given in bits: 128 makes 16 bytes for MD5, 160 makes 20 for SHA-1. Final writes
  // that many, so the buffer must be sized before it.
  std::vector<uint8_t> digest(hash.GetHashSize() / 8);
  hash.Init();
  hash.Update(message.data(), static_cast<uint32_t>(message.size()));
  hash.Final(digest.data());
  return ToHex(digest);
}

struct HashVector {
  const char* name;
  const char* algorithm;
  // An owning string, unlike its neighbours, because the million-letter messages are built at run
  // time.
  std::string message;
  const char* digest;
};

class PublishedDigests : public testing::TestWithParam<HashVector> {};

TEST_P(PublishedDigests, Match) {
  const HashVector& v = GetParam();
  auto hash = MakeHash(v.algorithm);
  EXPECT_EQ(Digest(*hash, v.message), v.digest);
}

// RFC 1321 appendix A.5 and FIPS 180-1 appendices A and B, plus the million "a".
INSTANTIATE_TEST_SUITE_P(
    Hashes, PublishedDigests,
    testing::Values(HashVector{"Md5Empty", "MD5", "", "d41d8cd98f00b204e9800998ecf8427e"},
                    HashVector{"Md5A", "MD5", "a", "0cc175b9c0f1b6a831c399e269772661"},
                    HashVector{"Md5Abc", "MD5", "abc", "900150983cd24fb0d6963f7d28e17f72"},
                    HashVector{"Md5Digest", "MD5", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
                    HashVector{"Md5Alphabet", "MD5", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
                    HashVector{"Md5AlphaNum", "MD5", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                               "d174ab98d277d9f5a5611c2c9f419d9f"},
                    HashVector{"Md5Digits", "MD5",
                               "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
                               "57edf4a22be3c955ac49da2e2107b67a"},
                    HashVector{"Sha1Empty", "SHA1", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
                    HashVector{"Sha1Abc", "SHA1", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
                    HashVector{"Sha1TwoBlocks", "SHA1", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                               "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
                    HashVector{"Sha1MillionA", "SHA1", std::string(1000000, 'a'),
                               "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
                    HashVector{"Md5MillionA", "MD5", std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"}),
    [](const testing::TestParamInfo<HashVector>& row) { return std::string(row.param.name); });

class HashContract : public testing::TestWithParam<const char*> {};

// Every split of a message over two Updates, across block and padding edges,
// gives the digest of one Update.
TEST_P(HashContract, SplitUpdatesGiveSameDigest) {
  auto hash = MakeHash(GetParam());
  std::string message;
  // Seven is odd, so the 200 bytes are all different, and a byte lost, doubled or swapped between
  // two Updates changes the digest. At i = 37 the sum 262 wraps to 6.
  for (int i = 0; i < 200; ++i) message += static_cast<char>(i * 7 + 3);
  // Both algorithms fill 64-byte blocks and append one marker byte and an 8-byte length. 55 + 9 =
  // 64 still fits one block, while 56 needs a second; 119 and 120 are the same edge one block
  // later.
  for (size_t total : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 200u}) {
    const std::string part = message.substr(0, total);
    const std::string whole = Digest(*hash, part);
    // The split at 0 makes the first Update empty; for lengths 63 and 120, which are multiples of
    // 3, the last split makes the second one empty.
    for (size_t split = 0; split <= total; split += 3) {
      std::vector<uint8_t> digest(hash->GetHashSize() / 8);
      hash->Init();
      hash->Update(part.data(), static_cast<uint32_t>(split));
      hash->Update(part.data() + split, static_cast<uint32_t>(total - split));
      hash->Final(digest.data());
      ASSERT_EQ(ToHex(digest), whole) << "length " << total << " split " << split;
    }
  }
}

// Follows one object through its states: unusable when new, open after Init, and closed again by
// Final or Burn. A caller that reuses a hash without Init gets an exception instead of a digest of
// leftover state.
TEST_P(HashContract, FinalBurnsSoReuseNeedsInit) {
  auto hash = MakeHash(GetParam());
  std::vector<uint8_t> digest(hash->GetHashSize() / 8);
  EXPECT_FALSE(hash->Initialized());
  EXPECT_THROW(hash->Update("x", 1), std::runtime_error);
  hash->Init();
  EXPECT_TRUE(hash->Initialized());
  hash->Final(digest.data());
  EXPECT_FALSE(hash->Initialized());
  try {
    hash->Final(digest.data());
    FAIL() << "second Final must throw";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Hash not initialized");
  }
  hash->Init();
  hash->Burn();
  EXPECT_THROW(hash->Update("x", 1), std::runtime_error);
}

// The object is fresh, so SelfTest must work without a prior Init.
TEST_P(HashContract, SelfTestPasses) { EXPECT_TRUE(MakeHash(GetParam())->SelfTest()); }

INSTANTIATE_TEST_SUITE_P(Kinds, HashContract, testing::Values("MD5", "SHA1"));

TEST(HashKinds, IdentityAndSize) {
  DCPmd5::TDCP_md5 md5;
  DCPsha1::TDCP_sha1 sha1;
  EXPECT_EQ(md5.Id(), 16);
  EXPECT_EQ(md5.Algorithm(), "MD5");
  EXPECT_EQ(md5.HashSize(), 128);
  EXPECT_EQ(sha1.Id(), 2);
  EXPECT_EQ(sha1.Algorithm(), "SHA1");
  EXPECT_EQ(sha1.HashSize(), 160);
  // The class object stands for the algorithm where no hash exists yet: it knows the size and
  // creates instances on demand, which is what the cipher's InitStr is given.
  DCPcrypt2::TDCP_hashclass_impl<DCPsha1::TDCP_sha1> sha1Class;
  EXPECT_EQ(sha1Class.HashSize, 160);
  EXPECT_EQ(sha1Class.Create()->GetAlgorithm(), "SHA1");
}

}  // namespace
