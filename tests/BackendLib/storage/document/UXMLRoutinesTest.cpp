/*
 * Checks how TLoadSave turns single values into tree nodes and back. Its tofrom members take
 * references and either save or load, depending on the form the object was built with, so one call
 * serves both directions. Sample runs a field of many kinds through a save, a carried tree and a
 * load, and compares the two ends. The other tests go narrower: LoadFrom hands one text to one
 * member, or a value is saved and the resulting nodes are inspected. Tests of older data build the
 * TLoadSave with a version on either side of a format change and compare how the same text is
 * read.
 */
#include "StringConvert.h"
#include "SysUtils.h"
#include "fixtures/storage/DocumentFormsTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/storage/StreamProbes.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UStreamLoadSave.h"

#include <QByteArray>
#include <boost/lexical_cast/bad_lexical_cast.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using testing::HasSubstr;

namespace {

using namespace DudizezAzevoz;
using lu_test::ErrorText;
using lu_test::AtMajor;
using lu_test::AtMinor;
using lu_test::BeforeMajor;
using lu_test::BeforeMinor;
using lu_test::CurrentLoadSave;
using lu_test::Pattern;
using lu_test::VersionLoadSave;

// One field of every member kind.
struct Sample {
  int32_t i = -7;
  uint32_t u = 4000000000u;
  // The top bit is set, so the signed text for this value is negative: -16777216.
  uint32_t uAsInt = 0xFF000000u;
  uint8_t byte = 200;
  int64_t i64 = INT64_MIN;
  uint64_t u64 = UINT64_MAX;
  double d = 1.0 / 3;
  // Small enough that a fixed notation with few decimals would turn it into 0.
  double tiny = 4e-20;
  float f = 0.1f;
  TDateTime when = 45000.123456789;
  bool flag = true;
  // The smallest int32, spelled as a subtraction because 2147483648 by itself does not fit an int.
  int32_t iv = -2147483647 - 1;
  uint32_t uv = 0xDEADBEEFu;
  double dv = 5e-16;
  bool bv = true;
  // Holds a two-byte UTF-8 letter, quotes, a line feed, a tab and angle brackets, which are the
  // characters that JSON or XML have to escape.
  std::string text = "caf\xC3\xA9 \"quoted\"\n\t<x>";
  std::string treeText = "tree";
  std::string setting = "plain setting";
  // The empty item in the middle must survive as an item: a form that drops it gives two entries
  // instead of three.
  std::vector<std::string> list = {"a", "", "c"};
  std::vector<std::string> settings = {"s1", "s2"};
  std::string blob = Pattern(3000);
  uint32_t color = 0x80FF0000u;
  TAttributeDataTypeSet types = {adtString, adtDate, adtBoolean};
  TUID uid = TUID(0x1111222233334444ull, 0x5555666677778888ull);
  // Stays empty, so the round trip also has to bring back an empty identifier over the filled one
  // that Other() sets.
  TUID uidOrNull;
  TMergeType merge = mtBaseRef;
  std::set<int32_t> ints = {-3, 0, 17};

  // Gives a target in which each field differs from the initial values above. A member that loads
  // nothing then leaves a visible difference. A new field needs a differing value here too, or its
  // comparison can pass without any loading.
  static Sample Other() {
    Sample s;
    s.i = 1, s.u = 1, s.uAsInt = 1, s.byte = 1, s.i64 = 1, s.u64 = 1, s.d = 1, s.tiny = 1, s.f = 1, s.when = 1;
    s.flag = false, s.iv = 1, s.uv = 1, s.dv = 1, s.bv = false, s.text = "x", s.treeText = "x", s.setting = "x";
    s.list = {"x"}, s.settings = {"x"}, s.blob = std::string(3000, 'x'), s.color = 1, s.types = {adtUnknown};
    s.uid = TUID(0, 2), s.uidOrNull = TUID(0, 3), s.merge = mtDefault, s.ints = {99};
    return s;
  }

  // Serves as both save and load code, which keeps names and defaults the same in both directions.
  // The defaults passed here differ from the initial values of the fields, so a value that was not
  // found and fell back to its default also fails the comparison.
  void tofromXML(const TLoadSave& ls, const TBXMLNodePtr& node) {
    ls.tofromInt(node, i, "I", 0);
    ls.tofromUInt(node, u, "U", 0);
    ls.tofromUIntAsInt(node, uAsInt, "UAsInt", 0);
    ls.tofromByte(node, byte, "Byte", 0);
    ls.tofromInt64(node, i64, "I64");
    ls.tofromUInt64(node, u64, "U64", 0);
    ls.tofromDouble(node, d, "D", 0);
    ls.tofromDouble(node, tiny, "Tiny", 0);
    ls.tofromFloat(node, f, "F", 0);
    ls.tofromDateTime(node, when, "When", 0);
    ls.tofromBool(node, flag, "Flag", false);
    // The Value members work on the node they are given and take no name, so the caller must
    // create that node when saving and find it when loading.
    const auto values = ls.isSaving() ? node->AddChild("Values") : node->FindChild("Values");
    const auto child = [&](const char* name) {
      return ls.isSaving() ? values->AddChild(name) : values->FindChild(name);
    };
    ls.tofromIntValue(child("IV"), iv);
    ls.tofromUIntValue(child("UV"), uv);
    ls.tofromDoubleValue(child("DV"), dv);
    ls.tofromBoolValue(child("BV"), bv);
    ls.tofromString(node, text, "Text", "");
    ls.tofromTreeTextChild(node, treeText, "TreeText", "");
    ls.tofromStringSetting(node, setting, "Setting", "");
    ls.tofromStringList(node, list, "List");
    ls.tofromStringListSetting(node, settings, "Settings");
    // The member gets a bare pointer and a length, so the string must already hold 3000 bytes
    // before a load writes into it.
    blob.resize(3000);
    // The result is the number of bytes handled, the same 3000 for the save and for the load.
    EXPECT_EQ(ls.tofromBinaryData(node, blob.data(), 3000, "Blob"), 3000);
    ls.tofromColorValue(node, color, "Color", 0);
    ls.tofromDataTypeSet(node, types, "Types", {});
    ls.tofromUID(node, uid, "UID");
    ls.tofromUIDOrNull(node, uidOrNull, "Other");
    ls.tofromEnum(node, merge, "Merge", TMergeType(mtDefault));
    ls.tofromIntSet(node, ints, "Ints");
  }

  // Uses EXPECT rather than ASSERT, so one run reports every field that differs. Doubles and
  // floats are compared exactly: a saved text that loses the last bit is a failure.
  void ExpectEqual(const Sample& o) const {
    EXPECT_EQ(i, o.i);
    EXPECT_EQ(u, o.u);
    EXPECT_EQ(uAsInt, o.uAsInt);
    EXPECT_EQ(byte, o.byte);
    EXPECT_EQ(i64, o.i64);
    EXPECT_EQ(u64, o.u64);
    EXPECT_EQ(d, o.d);
    EXPECT_EQ(tiny, o.tiny);
    EXPECT_EQ(f, o.f);
    EXPECT_EQ(when.Val(), o.when.Val());
    EXPECT_EQ(flag, o.flag);
    EXPECT_EQ(iv, o.iv);
    EXPECT_EQ(uv, o.uv);
    EXPECT_EQ(dv, o.dv);
    EXPECT_EQ(bv, o.bv);
    EXPECT_EQ(text, o.text);
    EXPECT_EQ(treeText, o.treeText);
    EXPECT_EQ(setting, o.setting);
    EXPECT_EQ(list, o.list);
    EXPECT_EQ(settings, o.settings);
    EXPECT_EQ(blob, o.blob);
    EXPECT_EQ(color, o.color);
    EXPECT_EQ(types, o.types);
    EXPECT_EQ(uid, o.uid);
    EXPECT_EQ(uidOrNull, o.uidOrNull);
    EXPECT_EQ(merge, o.merge);
    EXPECT_EQ(ints, o.ints);
  }
};

// Save and load forms are separate fields because they need not be a pair: the hash form is
// written with lseSaveForHash and read as XML.
struct FormCase {
  const char* name;
  TLoadSaveEnum save;
  TLoadSaveEnum load;
  bool viaJsonText;
};

class MemberRoundTrip : public testing::TestWithParam<FormCase> {};

// Saved, carried through the external form of the tree (binary or JSON text), loaded.
TEST_P(MemberRoundTrip, EveryMemberKind) {
  const auto& c = GetParam();
  Sample original;
  auto saved = NewBXMLDocument();
  original.tofromXML(CurrentLoadSave(c.save), saved->DocumentElementByName("root"));

  const auto loaded = lu_test::CarriedOver(saved, c.viaJsonText);
  // Starting from Other() rather than a fresh Sample matters, since a fresh one would equal the
  // original before anything was loaded.
  Sample back = Sample::Other();
  back.tofromXML(CurrentLoadSave(c.load), loaded->DocumentElement());
  back.ExpectEqual(original);
}

// The row names become part of the test names, where gtest accepts letters, digits and underscores
// but no blanks or dashes.
INSTANTIATE_TEST_SUITE_P(Forms, MemberRoundTrip,
                         testing::Values(FormCase{"XML", lseSaveXML, lseLoadXML, false},
                                         FormCase{"Json", lseSaveJson, lseLoadJson, true},
                                         FormCase{"FrontEndJson", lseSaveFrontEndJson, lseLoadFrontEndJson, true},
                                         FormCase{"HashFormReadAsXML", lseSaveForHash, lseLoadXML, false}),
                         [](const auto& row) { return std::string(row.param.name); });

// Loads one member from a node that holds the child with the text (or no child).
template <class F>
void LoadFrom(const TLoadSave& ls, const char* text, F&& member) {
  // The child is named "M", so the callback must ask for "M". A null text creates no child at all,
  // while "" creates a child with an empty value; members can treat the two differently.
  auto node = MakeBXMLNode("n");
  if (text) node->AddChild("M")->SetValue(text);
  member(ls, node);
}

struct IntCase {
  const char* name;
  const char* text;  // nullptr: no child
  int32_t expected;
};

class IntFromText : public testing::TestWithParam<IntCase> {};

// The variable starts at 0 and the default is 7, so a result of 7 shows that the default was
// assigned and not that the variable was left alone.
TEST_P(IntFromText, BadTextGivesTheDefault) {
  int32_t v = 0;
  LoadFrom(CurrentLoadSave(lseLoadXML), GetParam().text, [&](auto& ls, auto& n) { ls.tofromInt(n, v, "M", 7); });
  EXPECT_EQ(v, GetParam().expected);
}

// 2147483648 is one above the largest int32 and gives the default instead of wrapping to a
// negative number. The leading blank in " 1" is enough for the text to be refused.
INSTANTIATE_TEST_SUITE_P(Cases, IntFromText,
                         testing::Values(IntCase{"Plain", "12", 12}, IntCase{"Smallest", "-2147483648", INT32_MIN},
                                         IntCase{"TooLarge", "2147483648", 7}, IntCase{"Letters", "abc", 7},
                                         IntCase{"Missing", nullptr, 7}, IntCase{"Blank", " 1", 7}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Members, UnsignedAndNarrowIntegers) {
  uint32_t u = 0;
  // Unlike the signed member with its overflow, a negative text is accepted here and wraps: -1
  // becomes 4294967296 - 1 = 4294967295.
  LoadFrom(CurrentLoadSave(lseLoadXML), "-1", [&](auto& ls, auto& n) { ls.tofromUInt(n, u, "M", 7); });
  EXPECT_EQ(u, 4294967295u);
  auto node = MakeBXMLNode("n");
  // The same 32 bits read as signed: 4278190080 - 4294967296 = -16777216.
  uint32_t pattern = 0xFF000000u;
  CurrentLoadSave(lseSaveXML).tofromUIntAsInt(node, pattern, "C", 0);
  EXPECT_EQ(node->FindChild("C")->Value(), "-16777216");
  uint8_t byte = 0;
  // Numbers above 255 do not give the default 5; the low eight bits are kept. 300 - 256 = 44, and
  // 256 itself becomes 0.
  LoadFrom(CurrentLoadSave(lseLoadXML), "300", [&](auto& ls, auto& n) { ls.tofromByte(n, byte, "M", 5); });
  EXPECT_EQ(byte, 44);
  LoadFrom(CurrentLoadSave(lseLoadXML), "256", [&](auto& ls, auto& n) { ls.tofromByte(n, byte, "M", 5); });
  EXPECT_EQ(byte, 0);
  int64_t i64 = 5;
  // This member takes no default. Bad text and a missing child both give -1, replacing the 5 that
  // was there.
  LoadFrom(CurrentLoadSave(lseLoadXML), "x", [&](auto& ls, auto& n) { ls.tofromInt64(n, i64, "M"); });
  EXPECT_EQ(i64, -1);
  i64 = 5;
  LoadFrom(CurrentLoadSave(lseLoadXML), nullptr, [&](auto& ls, auto& n) { ls.tofromInt64(n, i64, "M"); });
  EXPECT_EQ(i64, -1);
  uint64_t u64 = 0;
  LoadFrom(CurrentLoadSave(lseLoadXML), "-1", [&](auto& ls, auto& n) { ls.tofromUInt64(n, u64, "M", 3); });
  EXPECT_EQ(u64, UINT64_MAX);
  // An empty text is not replaced by the default 3: the conversion error leaves the member as an
  // exception, so callers of tofromUInt64 have to expect it.
  EXPECT_THROW(LoadFrom(CurrentLoadSave(lseLoadXML), "", [&](auto& ls, auto& n) { ls.tofromUInt64(n, u64, "M", 3); }),
               boost::bad_lexical_cast);
}

// The Value members have no default to fall back on, so bad text raises an error that quotes the
// text and names a type. For the unsigned member that type is int64.
TEST(Members, ValueMembersRaiseParseErrors) {
  auto node = MakeBXMLNode("n");
  node->SetValue("abc");
  int32_t i = 3;
  uint32_t u = 3;
  double d = 3;
  bool b = true;
  const TLoadSave ls = CurrentLoadSave(lseLoadXML);
  EXPECT_EQ(ErrorText([&] { ls.tofromIntValue(node, i); }), "Cannot convert 'abc' to int32");
  EXPECT_EQ(ErrorText([&] { ls.tofromUIntValue(node, u); }), "Cannot convert 'abc' to int64");
  EXPECT_EQ(ErrorText([&] { ls.tofromDoubleValue(node, d); }), "Cannot convert 'abc' to float");
  EXPECT_EQ(ErrorText([&] { ls.tofromBoolValue(node, b); }), "Cannot convert 'abc' to bool");
  // The variable keeps its old value when the conversion throws.
  EXPECT_EQ(i, 3);
  node->SetValue("2147483648");
  EXPECT_EQ(ErrorText([&] { ls.tofromIntValue(node, i); }), "Cannot convert '2147483648' to int32 (overflow)");
  // The failed load left b true, and this member writes it as "1", whereas tofromBool writes
  // "True". Readers therefore meet both spellings.
  CurrentLoadSave(lseSaveXML).tofromBoolValue(node, b);
  EXPECT_EQ(node->Value(), "1");
}

TEST(Members, BooleansFromText) {
  bool v = false;
  LoadFrom(CurrentLoadSave(lseLoadXML), "TRUE", [&](auto& ls, auto& n) { ls.tofromBool(n, v, "M", false); });
  EXPECT_TRUE(v);
  // The previous load left v true, so the false that follows was assigned by this load.
  LoadFrom(CurrentLoadSave(lseLoadXML), "yes", [&](auto& ls, auto& n) { ls.tofromBool(n, v, "M", false); });
  EXPECT_FALSE(v);
  auto node = MakeBXMLNode("n");
  v = true;
  CurrentLoadSave(lseSaveXML).tofromBool(node, v, "B", false);
  EXPECT_EQ(node->FindChild("B")->Value(), "True");
}

// The child is read without a check, which works for 0 as well: a value equal to the default is
// still written, not skipped.
std::string SavedDoubleText(double v) {
  auto node = MakeBXMLNode("n");
  CurrentLoadSave(lseSaveXML).tofromDouble(node, v, "D", 0);
  return node->FindChild("D")->Value();
}

// The default -99 marks a text that was refused or missing, so it can be told from the initial 0.
double LoadedDouble(const TLoadSave& ls, const char* text) {
  double v = 0;
  LoadFrom(ls, text, [&](auto& l, auto& n) { l.tofromDouble(n, v, "M", -99); });
  return v;
}

TEST(Doubles, PlainValuesKeepTheirFixedText) {
  EXPECT_EQ(SavedDoubleText(0.1), "0.1");
  EXPECT_EQ(SavedDoubleText(2.5), "2.5");
  EXPECT_EQ(SavedDoubleText(-1234567.25), "-1234567.25");
  EXPECT_EQ(SavedDoubleText(0), "0");
  // Whole numbers of this size are written out in digits, without an exponent.
  EXPECT_EQ(SavedDoubleText(1e15), "1000000000000000");
}

TEST(Doubles, EveryValueReadsBackExactly) {
  // Includes the smallest positive double (4.9e-324), the largest one, values around 1e-15, and
  // sums and fractions that need up to 17 significant digits. 9007199254740993 is 2^53 + 1, which
  // a double cannot hold, so the literal is already rounded to 9007199254740992.
  std::vector<double> values = {1.0 / 3,
                                2.0 / 3,
                                4e-20,
                                4.9e-324,
                                5e-16,
                                4.99e-16,
                                1e-15,
                                123456789.123456789,
                                1e19,
                                -1e300,
                                std::numeric_limits<double>::max(),
                                0.1 + 0.2,
                                45000.123456789,
                                9007199254740993.0,
                                std::nextafter(1.0, 2.0)};
  // The fixed seed repeats the sequence, so a value that fails turns up again in the next run.
  std::mt19937_64 rng(42);
  for (int k = 0; k < 20000; ++k) {
    uint64_t bits = rng();
    double v;
    // Takes 64 random bits as a double, which spreads the values over the whole exponent range.
    // Infinities and NaN also come up and are dropped, since NaN would fail the equality check
    // below even when it loads correctly.
    std::memcpy(&v, &bits, 8);
    if (std::isfinite(v)) values.push_back(v);
    // Random bits rarely give numbers of everyday size, so this adds some. The shift by 11 leaves
    // 53 bits, which a double holds exactly, and the division by 2^0 to 2^79 changes just the
    // exponent.
    values.push_back(std::ldexp(static_cast<double>(rng() >> 11), -static_cast<int>(rng() % 80)));
  }
  for (double v : values) {
    const std::string text = SavedDoubleText(v);
    EXPECT_EQ(LoadedDouble(CurrentLoadSave(lseLoadXML), text.c_str()), v) << text;
    // A tiny value must not collapse to zero in its text.
    EXPECT_NE(text, "0") << v;
    float f = static_cast<float>(v);
    // Doubles outside the float range have no finite float to compare; infinities are covered by
    // NonFiniteValuesComeBack.
    if (!std::isfinite(f)) continue;
    auto node = MakeBXMLNode("n");
    CurrentLoadSave(lseSaveXML).tofromFloat(node, f, "F", 0);
    float back = 0;
    CurrentLoadSave(lseLoadXML).tofromFloat(node, back, "F", -1);
    EXPECT_EQ(back, f) << node->FindChild("F")->Value();
  }
}

// NaN is unequal even to itself, so == cannot confirm that it came back. Two NaN values count as
// the same when their signs agree; infinities are compared with ==, which also tells their signs
// apart.
bool SameValue(double a, double b) {
  return std::isnan(a) ? std::isnan(b) && std::signbit(a) == std::signbit(b) : a == b;
}

// Saved infinities and NaN used to load as the default, so one save and load changed the value.
TEST(Doubles, NonFiniteValuesComeBack) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // -nan differs from nan in the sign bit, so the saved text has to carry the sign of a NaN as
  // well.
  for (const double v : {HUGE_VAL, -HUGE_VAL, nan, -nan}) {
    SCOPED_TRACE(v);
    auto node = MakeBXMLNode("n");
    auto valueNode = node->AddChild("V");
    double d = v, dv = v;
    float f = static_cast<float>(v);
    CurrentLoadSave(lseSaveXML).tofromDouble(node, d, "D", 0);
    CurrentLoadSave(lseSaveXML).tofromFloat(node, f, "F", 0);
    CurrentLoadSave(lseSaveXML).tofromDoubleValue(valueNode, dv);
    // The targets start at 0 and the default is -1, so neither an untouched variable nor the
    // default can pass for the saved value.
    double dBack = 0, dvBack = 0;
    float fBack = 0;
    CurrentLoadSave(lseLoadXML).tofromDouble(node, dBack, "D", -1);
    CurrentLoadSave(lseLoadXML).tofromFloat(node, fBack, "F", -1);
    CurrentLoadSave(lseLoadXML).tofromDoubleValue(valueNode, dvBack);
    EXPECT_TRUE(SameValue(dBack, v)) << node->FindChild("D")->Value() << " loads as " << dBack;
    EXPECT_TRUE(SameValue(fBack, v)) << node->FindChild("F")->Value() << " loads as " << fBack;
    EXPECT_TRUE(SameValue(dvBack, v)) << valueNode->Value() << " loads as " << dvBack;
  }
}

struct FloatCase {
  const char* name;
  const char* text;
  float expected;
};

class FloatFromText : public testing::TestWithParam<FloatCase> {};

TEST_P(FloatFromText, Loads) {
  float v = 0;
  LoadFrom(CurrentLoadSave(lseLoadXML), GetParam().text, [&](auto& ls, auto& n) { ls.tofromFloat(n, v, "M", -1); });
  EXPECT_EQ(v, GetParam().expected);
}

// The largest float is about 3.4028235e38, so 3.5e38 gives the default even though it is a valid
// double. The 17-digit texts of the two limits must still be accepted. 1e400 gives the default
// rather than infinity, which has to be written as "inf".
INSTANTIATE_TEST_SUITE_P(
    Cases, FloatFromText,
    testing::Values(FloatCase{"AboveTheRange", "3.5e38", -1}, FloatCase{"BelowTheRange", "-3.5e38", -1},
                    FloatCase{"BeyondDoubles", "1e400", -1},
                    FloatCase{"Largest", "3.4028234663852886e+38", std::numeric_limits<float>::max()},
                    FloatCase{"Smallest", "-3.4028234663852886e+38", -std::numeric_limits<float>::max()},
                    FloatCase{"Infinity", "inf", HUGE_VALF}, FloatCase{"Letters", "abc", -1}),
    [](const auto& row) { return std::string(row.param.name); });

// Before MajorStandardNumberTexts, XML numbers may use a decimal comma with dots between
// thousands, so "1.234,5" is 1234.5. From that version on, "1,5" is refused and gives -99. JSON of
// the older version already reads the dot as the decimal point.
TEST(Doubles, OldTextsAreRead) {
  EXPECT_EQ(LoadedDouble(BeforeMajor(lseLoadXML, MajorStandardNumberTexts), "1,5"), 1.5);
  EXPECT_EQ(LoadedDouble(BeforeMajor(lseLoadXML, MajorStandardNumberTexts), "1.234,5"), 1234.5);
  EXPECT_EQ(LoadedDouble(AtMajor(lseLoadXML, MajorStandardNumberTexts), "1,5"), -99);
  EXPECT_EQ(LoadedDouble(BeforeMajor(lseLoadJson, MajorStandardNumberTexts), "1.5"), 1.5);
  EXPECT_EQ(LoadedDouble(CurrentLoadSave(lseLoadXML), "0.333333333333333"), 0.333333333333333);
  EXPECT_EQ(LoadedDouble(CurrentLoadSave(lseLoadXML), nullptr), -99);
}

// XML splits the data into pieces of 1048576 bytes, while JSON keeps it in one node. 2621440 bytes
// make two full pieces and one of 524288.
TEST(Members, BinaryDataPieces) {
  const std::string data = Pattern(2621440);
  std::string buffer = data;
  auto node = MakeBXMLNode("n");
  EXPECT_EQ(CurrentLoadSave(lseSaveXML).tofromBinaryData(node, buffer.data(), 2621440, "Blob"), 2621440);
  // Must stop the test on failure, because the nodes at 0 and 2 are read next.
  ASSERT_EQ(node->FChildNodes.size(), 3u);
  EXPECT_EQ(node->FChildNodes[0]->Value(), QByteArray::fromStdString(data.substr(0, 1048576)).toBase64().toStdString());
  // Base64 writes four characters for each started group of three bytes: (524288 + 2) / 3 = 174763
  // groups, so 699052 characters.
  EXPECT_EQ(node->FChildNodes[2]->Value().size(), (524288 + 2) / 3 * 4);
  auto json = MakeBXMLNode("n");
  CurrentLoadSave(lseSaveJson).tofromBinaryData(json, buffer.data(), 2621440, "Blob");
  EXPECT_EQ(json->FChildNodes.size(), 1u);

  // The buffer is smaller than the saved data. Loading fills it and stops 951424 bytes into the
  // second piece, returning the bytes written and not the size of the saved data.
  std::string smaller(2000000, '\0');
  EXPECT_EQ(CurrentLoadSave(lseLoadXML).tofromBinaryData(node, smaller.data(), 2000000, "Blob"), 2000000);
  EXPECT_EQ(smaller, data.substr(0, 2000000));
  EXPECT_EQ(CurrentLoadSave(lseLoadXML).tofromBinaryData(MakeBXMLNode("e"), smaller.data(), 10, "Blob"), 0);
  EXPECT_EQ(CurrentLoadSave(lseSaveXML).tofromBinaryData(node, smaller.data(), 0, "Blob"), 0);
}

// Both children are present with different values, so the result shows which one was read: older
// minors take the signed text from "Color32", newer ones the unsigned text from "Color".
TEST(Members, ColorValueOfOldMinorVersions) {
  auto node = MakeBXMLNode("n");
  node->AddChild("Color")->SetValue("5");
  node->AddChild("Color32")->SetValue("-16777216");
  uint32_t color = 0;
  BeforeMinor(lseLoadXML, MinorUnsignedColorValues).tofromColorValue(node, color, "Color", 1);
  EXPECT_EQ(color, 0xFF000000u);
  AtMinor(lseLoadXML, MinorUnsignedColorValues).tofromColorValue(node, color, "Color", 1);
  EXPECT_EQ(color, 5u);
}

TEST(Members, DataTypeSetOfOldVersions) {
  auto node = MakeBXMLNode("n");
  node->AddChild("Types");
  TAttributeDataTypeSet set;
  // The boolean form, from data that already dropped the deprecated kinds and from data that still held them.
  const TLoadSave booleanForm = VersionLoadSave(lseLoadXML, MajorDataTypeSetBits - 1, MinorDataTypesWithoutDeprecated);
  const TLoadSave booleanFormWithDeprecated =
      VersionLoadSave(lseLoadXML, MajorDataTypeSetBits - 1, MinorDataTypesWithoutDeprecated - 1);
  // The "Types" node has no flags, so the result is made of what absent flags stand for: bits 0 to
  // 10 (0x7FF) here, and bits 0 to 8 (0x1FF) for the minor version before.
  booleanForm.tofromDataTypeSet(node, set, "Types", {});
  EXPECT_EQ(set.Bits(), 0x7FFu);
  booleanFormWithDeprecated.tofromDataTypeSet(node, set, "Types", {});
  EXPECT_EQ(set.Bits(), 0x1FFu);

  auto flags = MakeBXMLNode("n");
  auto types = flags->AddChild("Types");
  // The explicit False clears bit 0 and the True sets bit 13 (0x2000). Bits 1 to 10 have no child
  // and stay set, which gives 0x7FE | 0x2000.
  types->AddChild("AcceptsText")->SetValue("False");
  types->AddChild("Accepts")->SetValue("True");
  booleanForm.tofromDataTypeSet(flags, set, "Types", {});
  EXPECT_EQ(set.Bits(), 0x7FEu | 0x2000u);

  auto saved = MakeBXMLNode("n");
  TAttributeDataTypeSet some = {adtInteger};
  BeforeMajor(lseSaveXML, MajorDataTypeSetBits).tofromLegacyDataTypeFlags(saved, some, "T");
  EXPECT_EQ(saved->FindChild("T")->FindChild("AcceptsInteger")->Value(), "True");
  // The flags that are off are written too, so one data type in the set still produces 14
  // children. That matters because an absent flag can read as true.
  EXPECT_EQ(saved->FindChild("T")->FChildNodes.size(), 14u);
}

TEST(Members, EnumerationsAndTheirDescriptions) {
  auto xml = MakeBXMLNode("n");
  TMergeType merge = mtColorRef;
  CurrentLoadSave(lseSaveXML).tofromEnum(xml, merge, "Merge", TMergeType(mtDefault));
  // Plain XML holds just the number; the JSON save below adds a sibling named after the member
  // with "-$type" appended.
  EXPECT_EQ(xml->FChildNodes.size(), 1u);
  EXPECT_EQ(xml->FindChild("Merge")->Value(), "5");

  auto json = MakeBXMLNode("n");
  CurrentLoadSave(lseSaveJson).tofromEnum(json, merge, "Merge", TMergeType(mtDefault));
  const auto description = json->FindChild("Merge-$type");
  ASSERT_TRUE(description);
  EXPECT_EQ(description->FMergeType, mtDontMerge);
  EXPECT_EQ(description->FindChild("type")->Value(), "EnumValue");
  EXPECT_EQ(description->FindChild("size")->Value(), "6");
  EXPECT_EQ(description->FindChild("name")->Value(), "TMergeType");

  // WriteTypeInfo makes the XML form write the description as well. The TLoadSave is given a
  // pointer, so the context is declared first and outlives it.
  TLoadSaveContext context;
  context.WriteTypeInfo = true;
  TLoadSave described = CurrentLoadSave(lseSaveXML);
  described.SetContext(&context);
  auto merged = MakeBXMLNode("n");
  described.tofromEnum(merged, merge, "Merge", TMergeType(mtDefault));
  EXPECT_TRUE(merged->FindChild("Merge-$type"));

  TMergeType loaded = mtBaseRef;
  // The enumeration has size 6, so valid numbers run from 0 to 5, and 6 is the first one to give
  // the default.
  LoadFrom(CurrentLoadSave(lseLoadXML), "6",
           [&](auto& ls, auto& n) { ls.tofromEnum(n, loaded, "M", TMergeType(mtQueryString)); });
  EXPECT_EQ(loaded, mtQueryString);
}

TEST(Members, EnumSetsInJson) {
  auto node = MakeBXMLNode("n");
  TAttributeDataTypeSet set = {adtString, adtDouble};
  CurrentLoadSave(lseSaveJson).tofromEnumSet(node, set, "Types", TAttributeDataTypeSet{});
  const auto array = node->FindChild("Types");
  // An item's position stands for the enumerator, so the array has 14 items however few are in the
  // set. adtString is at 0 and adtDouble at 2.
  ASSERT_EQ(array->FChildNodes.size(), 14u);
  std::vector<std::string> texts;
  for (const auto& c : array->FChildNodes) texts.push_back(c->Value());
  std::vector<std::string> expected(14, "False");
  expected[0] = expected[2] = "True";
  EXPECT_EQ(texts, expected);
  const auto description = node->FindChild("Types-$type");
  EXPECT_EQ(description->FindChild("type")->Value(), "EnumSet");
  EXPECT_EQ(description->FindChild("size")->Value(), "14");
  EXPECT_EQ(description->FindChild("name")->Value(), "TAttributeDataType");

  auto three = MakeBXMLNode("n");
  auto items = three->AddChild("Types", lutArray);
  // A shorter array is accepted: "true" and "1" set bits 0 and 2, "maybe" counts as not set, and
  // the missing positions stay clear. The earlier content of the set is replaced, which gives 0x5.
  for (const char* t : {"true", "maybe", "1"}) items->AddChild("")->SetValue(t);
  TAttributeDataTypeSet loaded = {adtUnknown};
  CurrentLoadSave(lseLoadJson).tofromEnumSet(three, loaded, "Types", TAttributeDataTypeSet{});
  EXPECT_EQ(loaded.Bits(), 0x5u);
}

TEST(Members, StringListsAndSettings) {
  auto node = MakeBXMLNode("n");
  std::vector<std::string> empty;
  // An empty list still writes its array node.
  CurrentLoadSave(lseSaveXML).tofromStringList(node, empty, "L");
  ASSERT_EQ(node->FChildNodes.size(), 1u);
  EXPECT_EQ(node->FChildNodes[0]->FType, lutArray);
  // A missing list empties the vector instead of leaving the old items in it.
  std::vector<std::string> held = {"old"};
  CurrentLoadSave(lseLoadXML).tofromStringListSetting(MakeBXMLNode("e"), held, "L");
  EXPECT_TRUE(held.empty());
  std::string setting = "kept";
  // Settings keep their bytes as they are, even from versions before MajorUTF8Texts, where
  // tofromString would convert them.
  LoadFrom(BeforeMajor(lseLoadXML, MajorUTF8Texts), "caf\xE9",
           [&](auto& ls, auto& n) { ls.tofromStringSetting(n, setting, "M", ""); });
  EXPECT_EQ(setting, "caf\xE9");
}

TEST(Members, OldTextsAreConvertedFromWindows1252) {
  std::string text;
  // In Windows-1252 the byte E9 is the accented e, which takes the two bytes C3 A9 in UTF-8. From
  // MajorUTF8Texts on, the text is taken to be UTF-8 already and its bytes pass through unchanged.
  LoadFrom(BeforeMajor(lseLoadXML, MajorUTF8Texts), "caf\xE9",
           [&](auto& ls, auto& n) { ls.tofromString(n, text, "M", "d"); });
  EXPECT_EQ(text, "caf\xC3\xA9");
  LoadFrom(AtMajor(lseLoadXML, MajorUTF8Texts), "caf\xE9",
           [&](auto& ls, auto& n) { ls.tofromString(n, text, "M", "d"); });
  EXPECT_EQ(text, "caf\xE9");
  LoadFrom(CurrentLoadSave(lseLoadXML), nullptr, [&](auto& ls, auto& n) { ls.tofromString(n, text, "M", "d"); });
  EXPECT_EQ(text, "d");
}

TEST(Members, TextsAreNotForBinaryOrOldFrontEndContexts) {
  auto node = MakeBXMLNode("n");
  std::string text = "t";
  EXPECT_THAT(ErrorText([&] { CurrentLoadSave(lseSaveBinary).tofromString(node, text, "S", ""); }),
              HasSubstr("Can't save tree structure as binary"));
  // The version check applies to the front-end form: the same older major is accepted for plain
  // JSON at the end of this test.
  const TLoadSave olderFrontEnd = BeforeMajor(lseSaveFrontEndJson, CurrentMajorFormatVersion);
  EXPECT_THAT(ErrorText([&] { olderFrontEnd.tofromString(node, text, "S", ""); }),
              HasSubstr("JSON is assumed to be the latest version"));
  EXPECT_NO_THROW(BeforeMajor(lseSaveJson, CurrentMajorFormatVersion).tofromString(node, text, "S", ""));
}

// Earlier builds wrote front-end texts up to minor 213 in this build's form; those texts still read,
// any other version of them stays refused.
TEST(Members, FrontEndTextsOfTheMinorsEarlierBuildsWroteStillRead) {
  const struct {
    const char* name;
    TLoadSave load;
    bool reads;
  } cases[] = {
      {"current", CurrentLoadSave(lseLoadFrontEndJson), true},
      {"minor 211", VersionLoadSave(lseLoadFrontEndJson, CurrentMajorFormatVersion, 211), true},
      {"minor 213", VersionLoadSave(lseLoadFrontEndJson, CurrentMajorFormatVersion, 213), true},
      {"minor 214", VersionLoadSave(lseLoadFrontEndJson, CurrentMajorFormatVersion, 214), false},
      {"older minor", VersionLoadSave(lseLoadFrontEndJson, CurrentMajorFormatVersion, CurrentMinorFormatVersion - 1),
       false},
      {"no version", VersionLoadSave(lseLoadFrontEndJson, 0, 0), false},
      {"older major at 213", VersionLoadSave(lseLoadFrontEndJson, CurrentMajorFormatVersion - 1, 213), false},
      {"minor 213 with an extra",
       TLoadSave(lseLoadFrontEndJson, ApplicationCurrentMajorVersion, TVersionSet(213, {215})), false},
  };
  // Version sets have to match as a whole. 214 is refused although it follows 213, 213 under an
  // older major is refused, and so is 213 with the extra minor 215. A refused load must leave the
  // text as it was.
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    auto node = MakeBXMLNode("n");
    node->AddChild("S")->SetValue("read");
    std::string text = "kept";
    if (row.reads) {
      row.load.tofromString(node, text, "S", "");
      EXPECT_EQ(text, "read");
    } else {
      EXPECT_THAT(ErrorText([&] { row.load.tofromString(node, text, "S", ""); }),
                  HasSubstr("JSON is assumed to be the latest version"));
      EXPECT_EQ(text, "kept");
    }
  }
}

TEST(Members, IdentifiersOfOldXMLAreNotKept) {
  auto node = MakeBXMLNode("n");
  node->AddChild("A")->SetValue("-7");
  node->AddChild("B")->SetValue("-7");
  SetUUIDSeed(FixedUUIDSeed());
  TUID a, b;
  // From XML before MajorStableUIDs the stored number is ignored: tofromUID comes back with some
  // other, non-empty identifier, while tofromUIDOrNull gives an empty one. JSON and binary data of
  // the same age do keep the number, reading -7 as TUID(0, 7).
  BeforeMajor(lseLoadXML, MajorStableUIDs).tofromUID(node, a, "A");
  BeforeMajor(lseLoadXML, MajorStableUIDs).tofromUIDOrNull(node, b, "B");
  EXPECT_FALSE(a.empty());
  EXPECT_NE(a, TUID(0, 7));
  EXPECT_TRUE(b.empty());
  BeforeMajor(lseLoadJson, MajorStableUIDs).tofromUID(node, a, "A");
  BeforeMajor(lseLoadBinary, MajorStableUIDs).tofromUIDOrNull(node, b, "B");
  EXPECT_EQ(a, TUID(0, 7));
  EXPECT_EQ(b, TUID(0, 7));
  TUID missing(1, 1);
  // Loading an identifier that is not there clears the variable and also adds the child to the
  // node, so this load changes the tree it reads.
  CurrentLoadSave(lseLoadXML).tofromUID(node, missing, "C");
  EXPECT_TRUE(missing.empty());
  EXPECT_TRUE(node->FindChild("C"));
}

TEST(Members, VersionHeaderDocumentForm) {
  auto node = MakeBXMLNode("n");
  const TVersionSet withExtras(MajorDocumentVersionExtras, {MajorDocumentVersionExtras + 2});
  TLoadSave save(lseSaveXML, withExtras, TVersionSet(9, {11}));
  save.tofromVersion(node, "Major", "Minor");
  EXPECT_EQ(node->FindChild("MajorExtra")->FChildNodes.at(0)->Value(), std::to_string(MajorDocumentVersionExtras + 2));
  // Starts from version 0 and takes on the versions it reads, which is why this TLoadSave is not
  // const. The header has to be loaded before members whose reading depends on the version.
  TLoadSave load = VersionLoadSave(lseLoadXML, 0, 0);
  load.tofromVersion(node, "Major", "Minor");
  EXPECT_EQ(load.MajorVersion(), withExtras);
  EXPECT_EQ(load.MinorVersion(), TVersionSet(9, {11}));

  // Versions beyond the base number can be written from MajorDocumentVersionExtras on. With a
  // lower base the save raises an error rather than dropping the extra, even though the extra
  // itself is a higher number.
  TLoadSave below(lseSaveXML, TVersionSet(MajorDocumentVersionExtras - 1, {MajorDocumentVersionExtras + 7}),
                  TVersionSet(9, {}));
  EXPECT_THAT(ErrorText([&] { below.tofromVersion(MakeBXMLNode("n"), "Major", "Minor"); }),
              HasSubstr("MajorVersionExtra.empty() && MinorVersionExtra.empty()"));
}

// With Kind set to rtListUsed, a save also reports values through OnUse. Strings are reported by
// default, other members when ListSettings is on.
TEST(Members, ListingPassReportsSettingsAndStrings) {
  TLoadSaveContext context;
  context.Kind = rtListUsed;
  std::vector<std::string> seen;
  context.OnUse = [&](const TUID&, std::string& text, TListUsedType type, const std::string& member,
                      TLoadSaveContext*) { seen.push_back(std::to_string(type.ToInt()) + ":" + member + "=" + text); };
  TLoadSave ls = CurrentLoadSave(lseSaveXML);
  ls.SetContext(&context);
  auto node = MakeBXMLNode("n");
  int32_t i = 3;
  std::string s = "txt";
  uint32_t uv = 255;
  ls.tofromInt(node, i, "I", 0);
  ls.tofromString(node, s, "S", "");
  EXPECT_EQ(seen, std::vector<std::string>{"8:S=txt"});

  seen.clear();
  context.ListSettings = true;
  ls.tofromInt(node, i, "I", 0);
  ls.tofromString(node, s, "S", "");
  ls.tofromUIntValue(node->AddChild("UV"), uv);
  // With ListSettings on, the string is reported twice, once as a string and once as a setting.
  // The unsigned value appears as eight hex digits, 255 being 000000FF, under the name of its
  // node.
  EXPECT_EQ(seen, (std::vector<std::string>{"13:I=3", "8:S=txt", "13:S=txt", "13:UV=000000FF"}));
}

}  // namespace
