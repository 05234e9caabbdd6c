/*
 * Pins the behaviour of two Base64 codecs: the DCPcrypt2 functions, and the Base64Encode and
 * Base64Decode pair that takes an option number. The table suite sends each row through both
 * codecs in both directions, so they must agree on standard text. The later tests cover what only
 * one of them does: the options of the second, and how the first treats partial, padded and
 * foreign input.
 */
#include "UBase64.h"
#include "dcpcrypt/DCPcrypt2.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using namespace DudizezAzevoz;

struct Base64Vector {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  std::string bytes;
  const char* text;
};

class Base64Published : public testing::TestWithParam<Base64Vector> {};

TEST_P(Base64Published, BothCodecsAgree) {
  const Base64Vector& v = GetParam();
  EXPECT_EQ(DCPcrypt2::Base64EncodeStr(v.bytes), v.text);
  EXPECT_EQ(DCPcrypt2::Base64DecodeStr(v.text), v.bytes);
  EXPECT_EQ(Base64Encode(v.bytes, 0), v.text);
  EXPECT_EQ(Base64Decode(v.text, 0), v.bytes);
}

// RFC 4648 section 10, plus bytes that use "+" and "/".
INSTANTIATE_TEST_SUITE_P(
    Rfc4648, Base64Published,
    testing::Values(Base64Vector{"Empty", "", ""}, Base64Vector{"F", "f", "Zg=="}, Base64Vector{"Fo", "fo", "Zm8="},
                    Base64Vector{"Foo", "foo", "Zm9v"}, Base64Vector{"Foob", "foob", "Zm9vYg=="},
                    Base64Vector{"Fooba", "fooba", "Zm9vYmE="}, Base64Vector{"Foobar", "foobar", "Zm9vYmFy"},
                    Base64Vector{"HighBytes", "\xfb\xff\xbf", "+/+/"}),
    [](const testing::TestParamInfo<Base64Vector>& row) { return std::string(row.param.name); });

TEST(Base64, UrlOptionAndUnknownOption) {
  // The escaped question marks stop a compiler that honours trigraphs from turning the last two
  // and the ">" into "}".
  const std::string kQuestions = "<<\?\?\?>>";
  EXPECT_EQ(Base64Encode(kQuestions, 0), "PDw/Pz8+Pg==");
  // Option 1 writes "_" and "-" for "/" and "+" and drops the padding: 7 bytes give 10 characters
  // instead of 12.
  EXPECT_EQ(Base64Encode(kQuestions, 1), "PDw_Pz8-Pg");
  EXPECT_EQ(Base64Decode("PDw_Pz8-Pg", 1), kQuestions);
  EXPECT_EQ(Base64Decode("PDw/Pz8+Pg", 0), kQuestions);
  for (int option : {2, -1}) {
    try {
      Base64Encode("x", option);
      // Unlike FAIL, this doesn't return, so the next option is still tried.
      ADD_FAILURE() << option;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Unsupported base64 option.");
    }
    EXPECT_THROW(Base64Decode("eA==", option), std::runtime_error);
  }
}

TEST(Base64, QtDecoderSkipsForeignCharacters) { EXPECT_EQ(Base64Decode("Zm9v\nYmFy", 0), "foobar"); }

TEST(FrameworkBase64, DecoderQuirks) {
  // A partial trailing group is ignored.
  EXPECT_EQ(DCPcrypt2::Base64DecodeStr("Zm9vYg"), "foo");
  // Decoding goes on after a padded group.
  EXPECT_EQ(DCPcrypt2::Base64DecodeStr("Zg==Zm9v"), "ffoo");
  // A foreign character keeps its position's value from the group before.
  EXPECT_EQ(DCPcrypt2::Base64DecodeStr("Zm9v*m9v"), "foofoo");
  // In the first group that value is 0.
  EXPECT_EQ(DCPcrypt2::Base64DecodeStr("*AAA"), std::string(3, '\0'));
}

TEST(FrameworkBase64, EncodeBufferReturnsLength) {
  // Exactly the 8 characters that 4 bytes encode to, with no room for a terminator; the string
  // below is therefore built with an explicit length.
  char out[8];
  EXPECT_EQ(DCPcrypt2::Base64EncodeBuffer("abcd", 4, out), 8u);
  EXPECT_EQ(std::string(out, 8), "YWJjZA==");
  EXPECT_EQ(DCPcrypt2::Base64EncodeBytes({0x00, 0xFF}), "AP8=");
}

}  // namespace
