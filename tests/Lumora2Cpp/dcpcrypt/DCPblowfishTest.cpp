/*
 * Checks the Blowfish cipher against published blocks and chaining results, then its rules for
 * modes, key sizes, counters, pass phrases and strings. An object is keyed first, by Init or
 * InitStr, which also settle the IV; Encrypt and Decrypt then move the chaining value on as they
 * go. Tests that decipher with the object they enciphered with therefore call Reset in between,
 * which returns to the IV. Burn drops the key, and the object then refuses to work.
 */
#include "dcpcrypt/DCPblowfish.h"

#include "dcpcrypt/DCPsha1.h"
#include "fixtures/common/HexText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using DCPblowfish::TDCP_blowfish;
using namespace DCPcrypt2;

using lu_test::FromHex;

// Upper-case, as the published tables print the blocks.
std::string ToHex(const uint8_t* p, size_t n) {
  std::string hex = lu_test::ToHex(p, n);
  // toupper is defined only for EOF and values of unsigned char, hence the cast before the call.
  for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return hex;
}

struct EcbVector {
  const char* name;
  const char* key;
  const char* plain;
  const char* cipher;
};

class BlowfishEcb : public testing::TestWithParam<EcbVector> {};

TEST_P(BlowfishEcb, EncryptsAndDecryptsPublishedBlock) {
  const EcbVector& v = GetParam();
  const auto key = FromHex(v.key);
  const auto plain = FromHex(v.plain);
  TDCP_blowfish bf;
  // Init takes the key length in bits, so the 8 bytes of a table key are passed as 64. No IV is
  // needed, since the ECB calls do not chain.
  bf.Init(key.data(), static_cast<uint32_t>(key.size() * 8), nullptr);
  uint8_t block[8];
  bf.EncryptECB(plain.data(), block);
  EXPECT_EQ(ToHex(block, 8), v.cipher);
  // Input and output are the same buffer here, so the block must be read in full before any of it
  // is overwritten.
  bf.DecryptECB(block, block);
  EXPECT_EQ(ToHex(block, 8), v.plain);
  bf.Burn();
}

// Entries of the designer's published test-vector table.
INSTANTIATE_TEST_SUITE_P(
    Published, BlowfishEcb,
    testing::Values(EcbVector{"ZeroKey", "0000000000000000", "0000000000000000", "4EF997456198DD78"},
                    EcbVector{"OnesKey", "FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
                    EcbVector{"HighBit", "3000000000000000", "1000000000000001", "7D856F9A613063F2"},
                    EcbVector{"Repeated", "1111111111111111", "1111111111111111", "2466DD878B963C9D"},
                    EcbVector{"Counting", "0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
                    EcbVector{"Reverse", "FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
                    EcbVector{"Mixed", "7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"}),
    [](const testing::TestParamInfo<EcbVector>& row) { return std::string(row.param.name); });

// The published chaining-mode data: a 128-bit key, an IV and a 29-byte text.
class BlowfishChaining : public testing::Test {
 protected:
  void SetUp() override {
    key = FromHex("0123456789ABCDEFF0E1D2C3B4A59687");
    iv = FromHex("FEDCBA9876543210");
    const std::string text = "7654321 Now is the time for ";
    plain.assign(text.begin(), text.end());
    // The 28 characters and this closing zero byte make the 29 bytes of the published text.
    plain.push_back(0);
  }
  std::string Run(TDCP_ciphermode mode, std::vector<uint8_t> data) {
    TDCP_blowfish bf;
    bf.Init(key.data(), 128, iv.data());
    bf.SetCipherMode(mode);
    std::vector<uint8_t> out(data.size());
    bf.Encrypt(data.data(), out.data(), static_cast<uint32_t>(data.size()));
    // Enciphering has moved the chaining value on; without going back to the IV, the first block
    // would decipher to something else.
    bf.Reset();
    std::vector<uint8_t> back(data.size());
    bf.Decrypt(out.data(), back.data(), static_cast<uint32_t>(out.size()));
    EXPECT_EQ(back, data);
    return ToHex(out.data(), out.size());
  }
  std::vector<uint8_t> key, iv, plain;
};

TEST_F(BlowfishChaining, PublishedModes) {
  std::vector<uint8_t> padded = plain;
  // The published CBC result covers four whole blocks, so the 29 bytes are filled up with zeros to
  // 32. The two stream-like modes below keep the length of 29.
  padded.resize(32, 0);
  EXPECT_EQ(Run(cmCBC, padded), "6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC");
  EXPECT_EQ(Run(cmCFBblock, plain), "E73214A2822139CAF26ECF6D2EB9E76E3DA3DE04D1517200519D57A6C3");
  // The first eight bytes equal those of the CFB result, because both modes start by XORing the
  // text with the enciphered IV; from the second block on they differ.
  EXPECT_EQ(Run(cmOFB, plain), "E73214A2822139CA62B343CC5B65587310DD908D0C241B2263C2CF80DA");
}

TEST_F(BlowfishChaining, EveryModeRoundTripsInPlaceAndKeepsLength) {
  for (TDCP_ciphermode mode : {cmCBC, cmCFB8bit, cmCFBblock, cmOFB, cmCTR}) {
    TDCP_blowfish bf;
    bf.Init(key.data(), 128, iv.data());
    bf.SetCipherMode(mode);
    // Thirteen bytes are one whole block and a tail of five, so each mode has to handle a part
    // block without writing past the end.
    std::vector<uint8_t> data(plain.begin(), plain.begin() + 13);
    bf.Encrypt(data.data(), data.data(), 13);
    EXPECT_NE(data, std::vector<uint8_t>(plain.begin(), plain.begin() + 13)) << "mode " << mode;
    bf.Reset();
    bf.Decrypt(data.data(), data.data(), 13);
    EXPECT_EQ(data, std::vector<uint8_t>(plain.begin(), plain.begin() + 13)) << "mode " << mode;
  }
}

// After 8 bytes the next call goes on from the first cipher block, as a single call of 16 would.
// Cut as 5 and 11, the first call holds no whole block and the second starts off the block grid,
// so the result differs. Callers must cut CBC data at multiples of 8.
TEST_F(BlowfishChaining, CbcChainsAcrossCallsOnlyOnWholeBlocks) {
  std::vector<uint8_t> data(plain.begin(), plain.begin() + 16);
  const auto encrypt = [&](std::vector<uint32_t> parts) {
    TDCP_blowfish bf;
    bf.Init(key.data(), 128, iv.data());
    std::vector<uint8_t> out(16);
    uint32_t done = 0;
    for (uint32_t n : parts) {
      bf.Encrypt(data.data() + done, out.data() + done, n);
      done += n;
    }
    return out;
  };
  EXPECT_EQ(encrypt({8, 8}), encrypt({16}));
  EXPECT_NE(encrypt({5, 11}), encrypt({16}));
}

// CBC deciphering takes several blocks at a time: every length, in place or not, in one call or in
// pieces of whole blocks, gives back the text enciphered one block after another.
TEST_F(BlowfishChaining, CbcDecipheringOfManyBlocksMatchesTheBlockChain) {
  std::vector<uint8_t> text(1003);
  // The product alone would repeat every 256 bytes; the i / 7 term shifts each round, so that a
  // block taken from the wrong place shows up. For i = 7 the byte is 917 + 1 = 918, cut to 150.
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>(i * 131 + i / 7);
  for (uint32_t size : {0u, 7u, 8u, 24u, 31u, 32u, 33u, 39u, 40u, 41u, 48u, 55u, 56u, 57u, 64u, 72u, 79u, 80u, 81u, 95u,
                        112u, 119u, 120u, 1000u, 1003u}) {
    SCOPED_TRACE(size);
    TDCP_blowfish bf;
    bf.Init(key.data(), 128, iv.data());
    std::vector<uint8_t> enciphered(size);
    // Only the last piece can be shorter than a block: a size of 33 goes in as 8, 8, 8, 8 and 1,
    // so the chain holds across the calls.
    for (uint32_t done = 0; done < size; done += 8) {
      // Block by block, so that the enciphering side cannot share a fault with the deciphering one.
      bf.Encrypt(text.data() + done, enciphered.data() + done, std::min(8u, size - done));
    }
    const std::vector<uint8_t> expected(text.begin(), text.begin() + size);
    bf.Reset();
    std::vector<uint8_t> out(size);
    bf.Decrypt(enciphered.data(), out.data(), size);
    EXPECT_EQ(out, expected);
    // Cut inside a group of blocks deciphered side by side, at one, and at half the length.
    for (const uint32_t first : {size / 16 * 8, std::min(size / 8 * 8, 8u), std::min(size / 8 * 8, 64u)}) {
      SCOPED_TRACE(first);
      bf.Reset();
      std::vector<uint8_t> inPlace = enciphered;
      // The cut is a multiple of 8 in each case, as chaining across calls requires: a size of 57
      // is cut at 24, 8 and 56, and a size of 7 at 0, which makes this call an empty one.
      bf.Decrypt(inPlace.data(), inPlace.data(), first);
      bf.Decrypt(inPlace.data() + first, inPlace.data() + first, size - first);
      EXPECT_EQ(inPlace, expected);
    }
  }
}

TEST_F(BlowfishChaining, UnknownModeDoesNothing) {
  TDCP_blowfish bf;
  bf.Init(key.data(), 128, iv.data());
  bf.SetCipherMode(static_cast<TDCP_ciphermode>(5));
  // The fill pattern shows whether the output was written to at all; zeros could be mistaken for a
  // result.
  std::vector<uint8_t> out(8, 0xAA);
  bf.Encrypt(plain.data(), out.data(), 8);
  EXPECT_EQ(out, std::vector<uint8_t>(8, 0xAA));
}

TEST(Blowfish, CounterStepsAsBigEndianNumber) {
  const uint8_t key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The last byte is full, so one step must carry into the byte before it: 00FF becomes 0100. A
  // counter stepped from the first byte would leave the FF in place.
  const uint8_t start[8] = {0, 0, 0, 0, 0, 0, 0, 0xFF};
  TDCP_blowfish bf;
  bf.Init(key, 64, start);
  bf.SetCipherMode(cmCTR);
  uint8_t data[3] = {1, 2, 3};
  // Three bytes are less than a block, yet they use up one whole counter value.
  bf.Encrypt(data, data, 3);
  uint8_t cv[8];
  // GetIV hands out the current chaining value, not the one given to Init, which is how the step
  // becomes visible.
  bf.GetIV(cv);
  EXPECT_EQ(ToHex(cv, 8), "0000000000000100");
}

TEST(Blowfish, KeySizeLimits) {
  std::vector<uint8_t> key(64, 0x5A);
  TDCP_blowfish bf;
  // Zero is empty, 30 is no whole number of bytes, and 456 is one byte above the limit of 448. The
  // buffer of 64 bytes covers all of them.
  for (uint32_t bits : {0u, 30u, 456u}) {
    try {
      bf.Init(key.data(), bits, nullptr);
      ADD_FAILURE() << bits << " bits accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Invalid key size");
    }
  }
  // The same object takes a valid key after three refusals, so a failed Init must not leave it
  // unusable.
  EXPECT_NO_THROW(bf.Init(key.data(), 448, nullptr));
  EXPECT_TRUE(bf.Initialized());
}

TEST(Blowfish, OperationsWithoutKeyThrow) {
  TDCP_blowfish bf;
  uint8_t block[8] = {};
  EXPECT_THROW(bf.EncryptECB(block, block), std::runtime_error);
  EXPECT_THROW(bf.Reset(), std::runtime_error);
  EXPECT_THROW(bf.GetIV(block), std::runtime_error);
  try {
    bf.Encrypt(block, block, 8);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Cipher not initialized");
  }
  const uint8_t key[8] = {};
  bf.Init(key, 64, nullptr);
  // Burning puts the object back under the same rule as one that never had a key.
  bf.Burn();
  EXPECT_FALSE(bf.Initialized());
  EXPECT_THROW(bf.Decrypt(block, block, 8), std::runtime_error);
}

TEST(Blowfish, SelfTestAndIdentity) {
  TDCP_blowfish bf;
  EXPECT_TRUE(bf.SelfTest());
  EXPECT_EQ(bf.Id(), 5);
  EXPECT_EQ(bf.Algorithm(), "Blowfish");
  EXPECT_EQ(bf.MaxKeySize(), 448);
  EXPECT_EQ(bf.BlockSize(), 64);
  // No mode has been set, so CBC is the default that tests without a SetCipherMode call run under.
  EXPECT_EQ(bf.CipherMode(), cmCBC);
}

// A pass phrase keys the cipher with its SHA-1 digest, and the IV is the zero
// block enciphered under that key.
TEST(Blowfish, InitStrUsesDigestAsKeyAndEncryptedZeroAsIv) {
  const std::string phrase = "correct horse battery staple";
  DCPsha1::TDCP_sha1 sha1;
  uint8_t digest[20];
  sha1.Init();
  sha1.Update(phrase.data(), static_cast<uint32_t>(phrase.size()));
  sha1.Final(digest);

  TDCP_blowfish byPhrase;
  byPhrase.InitStr(phrase, std::make_shared<TDCP_hashclass_impl<DCPsha1::TDCP_sha1>>());
  TDCP_blowfish byKey;
  // The whole digest is the key: 20 bytes are 160 bits. With no IV given, Init has to arrive at
  // the same starting value as InitStr, or the comparison of the 40 bytes below fails.
  byKey.Init(digest, 160, nullptr);
  uint8_t zero[8] = {}, expectedIv[8], iv[8];
  // This ECB call comes between Init and Encrypt and must leave the chaining value alone.
  byKey.EncryptECB(zero, expectedIv);
  byPhrase.GetIV(iv);
  EXPECT_EQ(ToHex(iv, 8), ToHex(expectedIv, 8));

  std::vector<uint8_t> a(40, 7), b(40, 7);
  byPhrase.Encrypt(a.data(), a.data(), 40);
  byKey.Encrypt(b.data(), b.data(), 40);
  EXPECT_EQ(a, b);
}

TEST(Blowfish, StringsUseCfb8AndBase64) {
  TDCP_blowfish bf;
  bf.InitStr("secret", std::make_shared<TDCP_hashclass_impl<DCPsha1::TDCP_sha1>>());
  // The length is given because the constructor would otherwise stop at the embedded zero byte and
  // keep only nine characters.
  const std::string text = std::string("some text\0with a zero byte", 26);
  const std::string sealed = bf.EncryptString(text);
  // CFB with 8-bit steps keeps the length, and Base64 turns each started group of three bytes into
  // four characters: 26 bytes give 28 / 3 * 4 = 36.
  EXPECT_EQ(sealed.size(), (text.size() + 2) / 3 * 4);
  bf.Reset();
  EXPECT_EQ(bf.DecryptString(sealed), text);

  // A second object with the same phrase starts from the same key and IV, so its raw output, once
  // encoded, must equal the sealed string.
  TDCP_blowfish cfb;
  cfb.InitStr("secret", std::make_shared<TDCP_hashclass_impl<DCPsha1::TDCP_sha1>>());
  std::string raw(text.size(), '\0');
  cfb.EncryptCFB8bit(text.data(), raw.data(), static_cast<uint32_t>(text.size()));
  EXPECT_EQ(Base64EncodeStr(raw), sealed);
}

}  // namespace
