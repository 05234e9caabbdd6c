/*
 * Checks how a load/save context classifies its modes, decides which format versions it includes,
 * and moves versions, numbers, strings, UIDs and sets to and from a byte stream. One tofrom method
 * serves both directions and the mode picks which, so many tests save, seek back to the start and
 * load with a second context. Others compare the stream with bytes built by hand, which pins the
 * stored layout as well as the round trip. Failure cases run inside ErrorText and compare the
 * message text. The last tests attach a shared context object that carries the path of visited
 * objects, the current table and a usage callback.
 */
#include "storage/document/UStreamLoadSave.h"

#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/storage/StreamProbes.h"
#include "model/ULoadSaveContext.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUIDAndName.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

using testing::HasSubstr;

namespace {

using namespace DudizezAzevoz;
using lu_test::ErrorText;
using lu_test::Bytes;
using lu_test::CurrentLoadSave;
using lu_test::ProbeState;
using lu_test::ProbeStream;

// One mode with the answers expected from it. The flags are independent: the front-end modes also
// count as JSON, and a mode with both json and binary false, such as lseSaveForHash, belongs to
// neither group.
struct ModeCase {
  const char* name;
  TLoadSaveEnum mode;
  bool saving, json, frontEnd, binary;
};

class ModeGroups : public testing::TestWithParam<ModeCase> {};

TEST_P(ModeGroups, Classify) {
  const auto& c = GetParam();
  const TLoadSave ls = CurrentLoadSave(c.mode);
  EXPECT_EQ(ls.isSaving(), c.saving);
  // Loading is the exact opposite of saving, so a row needs a single flag for both.
  EXPECT_EQ(ls.isLoading(), !c.saving);
  EXPECT_EQ(ls.isJson(), c.json);
  EXPECT_EQ(ls.isFrontEnd(), c.frontEnd);
  EXPECT_EQ(ls.isBinary(), c.binary);
  // With no context attached the state is rtNone, whatever the mode.
  EXPECT_EQ(ls.State(), rtNone);
}

// The lambda turns the name column into the test suffix. GoogleTest accepts letters, digits and
// underscores there and needs the names to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Cases, ModeGroups,
                         testing::Values(ModeCase{"SaveXML", lseSaveXML, true, false, false, false},
                                         ModeCase{"LoadXML", lseLoadXML, false, false, false, false},
                                         ModeCase{"SaveJson", lseSaveJson, true, true, false, false},
                                         ModeCase{"LoadJson", lseLoadJson, false, true, false, false},
                                         ModeCase{"SaveFrontEnd", lseSaveFrontEndJson, true, true, true, false},
                                         ModeCase{"LoadFrontEnd", lseLoadFrontEndJson, false, true, true, false},
                                         ModeCase{"SaveBinary", lseSaveBinary, true, false, false, true},
                                         ModeCase{"LoadBinary", lseLoadBinary, false, false, false, true},
                                         ModeCase{"SaveForHash", lseSaveForHash, true, false, false, false}),
                         [](const auto& row) { return std::string(row.param.name); });

// A version set is a base plus extras: a number is included when it is at or below the base or
// listed as an extra. With base 75 and extra 77, 77 is in and 76 is out.
TEST(LoadSaveVersions, IncludesAndExactness) {
  const TLoadSave ls(lseLoadXML, TVersionSet(75, {77}), TVersionSet(10, {}));
  EXPECT_TRUE(ls.includesMajor(77));
  EXPECT_FALSE(ls.includesMajor(76));
  EXPECT_TRUE(ls.excludesMajor(76));
  EXPECT_TRUE(ls.includesMinor(10));
  EXPECT_TRUE(ls.excludesMinor(11));
  // Exactness compares the extras too, so the same base 75 without 77 is a different version.
  EXPECT_TRUE(ls.isExactly(TVersionSet(75, {77}), TVersionSet(10, {})));
  EXPECT_FALSE(ls.isExactly(TVersionSet(75, {}), TVersionSet(10, {})));
  // Support means that the other set covers everything in this one. Base 77 covers 75 and the
  // extra 77, while base 76 misses 77 and is refused.
  EXPECT_TRUE(ls.isMajorSupportedBy(TVersionSet(77, {})));
  EXPECT_FALSE(ls.isMajorSupportedBy(TVersionSet(76, {})));
}

// Returns just the version header that a binary save with these two sets writes, with no other
// data around it.
std::string StreamVersionBytes(const TVersionSet& major, const TVersionSet& minor) {
  TStringStream s;
  TLoadSave(lseSaveBinary, major, minor).tofromStreamVersion(s);
  return s.Data();
}

// Little-endian 32-bit numbers, as the stream form writes them.
std::string Int32Bytes(std::initializer_list<int32_t> values) {
  std::string bytes;
  for (int32_t v : values) {
    // Appends the lowest byte first. The cast to unsigned comes before the shift, so a negative
    // number gives its two's complement bytes: -3 becomes FD FF FF FF.
    for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((static_cast<uint32_t>(v) >> shift) & 0xFF);
  }
  return bytes;
}

TEST(LoadSaveVersions, StreamFormGolden) {
  // This build writes major 218 and minor 210, each without extras: DA 00 00 00 D2 00 00 00 and two empty sets.
  EXPECT_EQ(StreamVersionBytes(ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion),
            Int32Bytes({218, 210, 0, 0}));
  // Below MajorStreamVersionExtras the header is the two bases alone, 8 bytes with no set counts.
  // A reader therefore has to look at the major base before it knows whether sets follow.
  EXPECT_EQ(StreamVersionBytes(TVersionSet(MajorStreamVersionExtras - 1, {}), TVersionSet(3, {})),
            Int32Bytes({MajorStreamVersionExtras - 1, 3}));

  // The extra is two above the base because base + 1 is not allowed as an extra; it would have to
  // be part of the base.
  const TVersionSet withExtras(MajorStreamVersionExtras, {MajorStreamVersionExtras + 2});
  const std::string bytes = StreamVersionBytes(withExtras, TVersionSet(20, {30, 40}));
  // The order is major base, minor base, count and members of the major extras, then count and
  // members of the minor extras. Here that is seven numbers, 28 bytes, with counts 1 and 2.
  EXPECT_EQ(bytes, Int32Bytes({MajorStreamVersionExtras, 20, 1, MajorStreamVersionExtras + 2, 2, 30, 40}));
  TStringStream in(bytes);
  // Starts from default version sets, so the values compared below can come from the stream alone.
  TLoadSave ls(lseLoadBinary, TVersionSet(), TVersionSet());
  ls.tofromStreamVersion(in);
  EXPECT_EQ(ls.MajorVersion(), withExtras);
  EXPECT_EQ(ls.MinorVersion(), TVersionSet(20, {30, 40}));
}

// Covers one rule for each direction. Saving refuses extras under a major base whose header has no
// room for them, instead of dropping them silently. Loading refuses a major extra equal to base +
// 1, since base N with extra N + 1 means the same as base N + 1 and a version would then have two
// spellings.
TEST(LoadSaveVersions, BrokenRulesAreAssertions) {
  const TVersionSet belowWithExtras(MajorStreamVersionExtras - 1, {MajorStreamVersionExtras + 5});
  EXPECT_THAT(ErrorText([&] { StreamVersionBytes(belowWithExtras, TVersionSet(3, {})); }),
              HasSubstr("MajorVersionExtra.empty() && MinorVersionExtra.empty()"));
  const int32_t base = MajorStreamVersionExtras + 5;
  TStringStream in(Int32Bytes({base, 3, 1, base + 1, 0}));
  TLoadSave ls(lseLoadBinary, TVersionSet(), TVersionSet());
  EXPECT_THAT(ErrorText([&] { ls.tofromStreamVersion(in); }),
              HasSubstr("!MajorVersionExtra.count(MajorVersionBase + 1)"));
}

// Raw header bytes and the two version sets that reading them must give.
struct StreamVersionCase {
  const char* name;
  std::string bytes;
  TVersionSet major;
  TVersionSet minor;
};

class AnyStreamVersion : public testing::TestWithParam<StreamVersionCase> {};

// Every base is handed to the version set as it was read, the largest one too (base + 1 does not
// overflow there); whether the data can be used is its reader's question.
TEST_P(AnyStreamVersion, IsRead) {
  TStringStream in(GetParam().bytes);
  // Starts from the current versions, so a load that left either set untouched would fail the
  // comparison.
  TLoadSave ls(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  ls.tofromStreamVersion(in);
  EXPECT_EQ(ls.MajorVersion(), GetParam().major);
  EXPECT_EQ(ls.MinorVersion(), GetParam().minor);
}

constexpr int32_t Largest = std::numeric_limits<int32_t>::max();

// Cases with a small or negative major base end after 8 bytes, because no sets follow there; the
// others carry set counts. In ExtraAtInt32Max the numbers are major 75, minor 0, one major extra
// 2147483647 and no minor extras. The bytes 41 42 0F 00 are 0x0F4241, or 1000001.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnyStreamVersion,
    testing::Values(StreamVersionCase{"MinorAtInt32Max", Bytes({0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}),
                                      TVersionSet(0, {}), TVersionSet(Largest, {})},
                    StreamVersionCase{"MajorAtInt32Max",
                                      Bytes({0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0}),
                                      TVersionSet(Largest, {}), TVersionSet(Largest, {})},
                    StreamVersionCase{"NegativeMajor", Bytes({0xFD, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}), TVersionSet(-3, {}),
                                      TVersionSet(0, {})},
                    StreamVersionCase{"AboveAMillion", Bytes({0x41, 0x42, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                                      TVersionSet(1000001, {}), TVersionSet(0, {})},
                    StreamVersionCase{"ExtraAtInt32Max",
                                      Bytes({75, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0}),
                                      TVersionSet(75, {Largest}), TVersionSet(0, {})}),
    [](const auto& row) { return std::string(row.param.name); });

// A base of -3 still follows the at-or-below rule: -3 is included and 0 is not, so data with such
// a header matches no ordinary version number.
TEST(LoadSaveVersions, NegativeBaseIncludesNothing) {
  TStringStream in(Bytes({0xFD, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
  TLoadSave ls(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  ls.tofromStreamVersion(in);
  EXPECT_FALSE(ls.includesMajor(0));
  EXPECT_TRUE(ls.includesMajor(-3));
}

// 40 42 0F 00 is 0x0F4240, or 1000000, used for both bases; the two zero counts after them are the
// empty extra sets.
TEST(LoadSaveVersions, HighestNumberIsRead) {
  TStringStream in(Bytes({0x40, 0x42, 0x0F, 0, 0x40, 0x42, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  TLoadSave ls(lseLoadBinary, TVersionSet(), TVersionSet());
  ls.tofromStreamVersion(in);
  EXPECT_EQ(ls.MajorVersion(), TVersionSet(1000000, {}));
  EXPECT_EQ(ls.MinorVersion(), TVersionSet(1000000, {}));
}

// Saves a value, checks that it took exactly sizeof(T) bytes, and loads it back through the same
// stream. The size of T selects the method, so float shares the 32-bit path, double the 64-bit
// path and TUID the 128-bit path.
template <class T>
T RoundTripBinary(T value, uint64_t maxRead) {
  auto state = ProbeState();
  ProbeStream s(state);
  const TLoadSave save = CurrentLoadSave(lseSaveBinary);
  const TLoadSave load = CurrentLoadSave(lseLoadBinary);
  // These must be if constexpr: in a template the branches that don't match are discarded
  // uncompiled, so T never has to fit a method meant for another size.
  if constexpr (sizeof(T) == 1) save.tofromBinary8(s, value);
  if constexpr (sizeof(T) == 2) save.tofromBinary16(s, value);
  if constexpr (sizeof(T) == 4) save.tofromBinary32(s, value);
  if constexpr (sizeof(T) == 8) save.tofromBinary64(s, value);
  if constexpr (sizeof(T) == 16) save.tofromBinary128(s, value);
  EXPECT_EQ(state->data.size(), sizeof(T));
  s.Seek(0, soBeginning);
  // The probe state is shared with the stream, so the limit takes effect on the open stream. It is
  // set after saving because it concerns the load alone.
  state->maxRead = maxRead;
  T back{};
  if constexpr (sizeof(T) == 1) load.tofromBinary8(s, back);
  if constexpr (sizeof(T) == 2) load.tofromBinary16(s, back);
  if constexpr (sizeof(T) == 4) load.tofromBinary32(s, back);
  if constexpr (sizeof(T) == 8) load.tofromBinary64(s, back);
  if constexpr (sizeof(T) == 16) load.tofromBinary128(s, back);
  return back;
}

TEST(LoadSaveBinary, PrimitivesRoundTripThroughShortReads) {
  // The first pass sets no practical limit; the second allows one byte per read, so a load that
  // took a partial read as complete would return a wrong value.
  for (uint64_t maxRead : {UINT64_MAX, uint64_t{1}}) {
    EXPECT_EQ(RoundTripBinary<uint8_t>(0xAB, maxRead), 0xAB);
    EXPECT_EQ(RoundTripBinary<int16_t>(-2, maxRead), -2);
    EXPECT_EQ(RoundTripBinary<int32_t>(-123456789, maxRead), -123456789);
    EXPECT_EQ(RoundTripBinary<float>(1.25f, maxRead), 1.25f);
    EXPECT_EQ(RoundTripBinary<double>(1e-300, maxRead), 1e-300);
    EXPECT_EQ(RoundTripBinary<int64_t>(INT64_MIN, maxRead), INT64_MIN);
    EXPECT_EQ(RoundTripBinary<TUID>(TUID(1, 2), maxRead), TUID(1, 2));
  }
  TStringStream s;
  int32_t v = 0x01020304;
  CurrentLoadSave(lseSaveBinary).tofromBinary32(s, v);
  // The whole-value round trip would pass with any byte order, so this fixes it: 0x01020304 is
  // stored lowest byte first.
  EXPECT_EQ(s.Data(), Bytes({4, 3, 2, 1}));
}

// Transfers are all or nothing: 3 bytes available for a 4-byte number, or room for 2 of the 4
// written, ends in an error and not in a partly moved value.
TEST(LoadSaveBinary, ShortStreamsAndRefusedWrites) {
  TStringStream s(Bytes({1, 2, 3}));
  int32_t v = 0;
  EXPECT_EQ(ErrorText([&] { CurrentLoadSave(lseLoadBinary).tofromBinary32(s, v); }), "Stream Read Error");
  auto state = ProbeState();
  state->writeLimit = 2;
  ProbeStream out(state);
  EXPECT_EQ(ErrorText([&] { CurrentLoadSave(lseSaveBinary).tofromBinary32(out, v); }), "Stream Write Error");
}

std::string ReadBinaryString(std::string bytes, int32_t minor) {
  TStringStream s(std::move(bytes));
  // Starts non-empty so that loading a zero-length string has to clear the old text.
  std::string text = "previous";
  lu_test::VersionLoadSave(lseLoadBinary, CurrentMajorFormatVersion, minor).tofromBinaryString(s, text);
  return text;
}

TEST(LoadSaveBinary, Strings) {
  TStringStream s;
  std::string empty;
  CurrentLoadSave(lseSaveBinary).tofromBinaryString(s, empty);
  EXPECT_EQ(s.Data(), Bytes({0, 0, 0, 0}));
  EXPECT_EQ(ReadBinaryString(s.Data(), CurrentMinorFormatVersion), "");

  const std::string cafe = Bytes({3, 0, 0, 0}) + "caf";
  // The last minor version whose binary strings are read as Windows-1252; from
  // MinorUTF8BinaryTexts on, the bytes are taken as they are.
  const int32_t windows1252 = MinorUTF8BinaryTexts - 1;
  // In Windows-1252 E9 is an e with an acute accent, which takes two bytes in UTF-8, so the 4
  // stored bytes become 5. The length prefix counts stored bytes, not converted ones.
  EXPECT_EQ(ReadBinaryString(Bytes({4, 0, 0, 0}) + "caf\xE9", windows1252), "caf\xC3\xA9");
  // Windows-1252 assigns no character to 81, and then the whole string stays unconverted,
  // including the E9 that could be converted. The literal is split because a hex escape takes in
  // every hex digit after it and would swallow the letters a and f.
  EXPECT_EQ(ReadBinaryString(Bytes({4, 0, 0, 0}) + "\x81"
                                                   "af\xE9",
                             windows1252),
            "\x81"
            "af\xE9");
  // The same bytes under the newer version are not converted, nor rejected, although a lone E9 is
  // not valid UTF-8.
  EXPECT_EQ(ReadBinaryString(Bytes({4, 0, 0, 0}) + "caf\xE9", MinorUTF8BinaryTexts), "caf\xE9");
  EXPECT_EQ(ReadBinaryString(cafe, 0), "caf");
}

// A negative length gets its own message before text is read: FB FF FF FF is -5. A huge positive
// one, 0x7FFFFFF0 or 2147483632 with 3 bytes behind it, must end as an ordinary read error and not
// as a failed allocation.
TEST(LoadSaveBinary, DamagedStringLengths) {
  EXPECT_EQ(ErrorText([] {
              ReadBinaryString(Bytes({0xFB, 0xFF, 0xFF, 0xFF}), CurrentMinorFormatVersion);
            }),
            "Invalid string length in stream: -5");
  EXPECT_EQ(ErrorText([] {
              ReadBinaryString(Bytes({0xF0, 0xFF, 0xFF, 0x7F}) + "abc", CurrentMinorFormatVersion);
            }),
            "Stream Read Error");
}

// The minor version decides how string bytes are decoded, so a context that isn't binary, or whose
// minor base is -1, is refused even when saving.
TEST(LoadSaveBinary, StringsNeedABinaryContextWithAMinorVersion) {
  TStringStream s;
  std::string text = "x";
  EXPECT_THAT(ErrorText([&] { CurrentLoadSave(lseSaveXML).tofromBinaryString(s, text); }),
              HasSubstr("Stream loadsave must be binary"));
  const TLoadSave noMinor(lseSaveBinary, ApplicationCurrentMajorVersion, TVersionSet(-1, {}));
  EXPECT_THAT(ErrorText([&] { noMinor.tofromBinaryString(s, text); }), HasSubstr("Ls passed incorrectly"));
}

TEST(LoadSaveBinary, UIDsAndIntSets) {
  TStringStream s;
  TUID uid(0x0123456789ABCDEFull, 0xFEDCBA9876543210ull);
  TUID root = TUID::TreeRootId();
  std::set<int32_t> set = {-4, 0, 9};
  CurrentLoadSave(lseSaveBinary).tofromBinaryUID(s, uid);
  CurrentLoadSave(lseSaveBinary).tofromBinaryUID(s, root);
  CurrentLoadSave(lseSaveBinary).tofromBinaryIntSet(s, set);
  // A UID is stored as a string: the length 32, then 32 uppercase hex digits with the first word
  // in front, 36 bytes in all. This differs from tofromBinary128, which takes 16 bytes.
  EXPECT_EQ(s.Data().substr(0, 36), Bytes({32, 0, 0, 0}) + "0123456789ABCDEFFEDCBA9876543210");
  s.Seek(0, soBeginning);
  TUID uidBack, rootBack;
  // The member 100 is not in the stream, so it shows that loading replaces the set instead of
  // adding to it.
  std::set<int32_t> setBack = {100};
  CurrentLoadSave(lseLoadBinary).tofromBinaryUID(s, uidBack);
  CurrentLoadSave(lseLoadBinary).tofromBinaryUID(s, rootBack);
  CurrentLoadSave(lseLoadBinary).tofromBinaryIntSet(s, setBack);
  EXPECT_EQ(uidBack, uid);
  EXPECT_EQ(rootBack, root);
  EXPECT_EQ(setBack, set);

  // The string itself reads correctly; the failure comes from turning its text into a UID.
  TStringStream bad(Bytes({3, 0, 0, 0}) + "xyz");
  EXPECT_EQ(ErrorText([&] { CurrentLoadSave(lseLoadBinary).tofromBinaryUID(bad, uidBack); }), "Invalid UID.");
  // A count of -1 is treated as zero: no error is raised and the set is emptied. Strings differ
  // here, since a negative length is an error for them.
  TStringStream negative(Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
  CurrentLoadSave(lseLoadBinary).tofromBinaryIntSet(negative, setBack);
  EXPECT_TRUE(setBack.empty());
}

TEST(LoadSaveBinary, UIDSets) {
  const std::set<TUID> set = {TUID(5, 1), TUID(1, 2), TUID::TreeRootId()};
  // Builds the expected bytes from the single-value methods, which ties the set's layout to
  // theirs.
  TStringStream expected;
  int32_t count = 3;
  CurrentLoadSave(lseSaveBinary).tofromBinary32(expected, count);
  for (TUID uid : set) CurrentLoadSave(lseSaveBinary).tofromBinaryUID(expected, uid);

  TStringStream s;
  // The method can also fill its argument, so the const set is copied first; the check below shows
  // that saving leaves the copy unchanged.
  std::set<TUID> saved = set;
  CurrentLoadSave(lseSaveBinary).tofromBinaryUIDSet(s, saved);
  EXPECT_EQ(s.Data(), expected.Data()) << "a count, then the UIDs in set order";
  EXPECT_EQ(saved, set);
  s.Seek(0, soBeginning);
  std::set<TUID> back = {TUID(9, 9)};
  CurrentLoadSave(lseLoadBinary).tofromBinaryUIDSet(s, back);
  EXPECT_EQ(back, set) << "loading replaces what the set held";

  // Without its last byte, the final UID's string is shorter than its length prefix says, so the
  // load fails even though the count and the earlier UIDs were readable.
  TStringStream cut(s.Data().substr(0, s.Data().size() - 1));
  EXPECT_EQ(ErrorText([&] { CurrentLoadSave(lseLoadBinary).tofromBinaryUIDSet(cut, back); }), "Stream Read Error");
}

TEST(LoadSaveBinary, StringSets) {
  TStringStream s;
  // Given as b, a but written as a, b, because std::set iterates in sorted order; the bytes don't
  // depend on insertion order.
  std::set<std::string> set = {"b", "a"};
  CurrentLoadSave(lseSaveBinary).tofromBinaryStringSet(s, set);
  EXPECT_EQ(s.Data(), Bytes({2, 0, 0, 0, 1, 0, 0, 0}) + "a" + Bytes({1, 0, 0, 0}) + "b");
  std::set<std::string> empty;
  TStringStream none;
  CurrentLoadSave(lseSaveBinary).tofromBinaryStringSet(none, empty);
  EXPECT_EQ(none.Data(), Bytes({0, 0, 0, 0}));

  // A repeated string loads once; loading replaces the set.
  TStringStream twice(Bytes({2, 0, 0, 0, 1, 0, 0, 0}) + "x" + Bytes({1, 0, 0, 0}) + "x");
  std::set<std::string> back = {"old"};
  CurrentLoadSave(lseLoadBinary).tofromBinaryStringSet(twice, back);
  EXPECT_EQ(back, std::set<std::string>{"x"});
  // A count that cannot be read leaves the set as it was.
  TStringStream shortCount(Bytes({2, 0}));
  EXPECT_EQ(ErrorText([&] { CurrentLoadSave(lseLoadBinary).tofromBinaryStringSet(shortCount, back); }),
            "Stream Read Error");
  EXPECT_EQ(back, std::set<std::string>{"x"});
  TStringStream readBack(Bytes({1, 0, 0, 0}) + "z");
  EXPECT_EQ(CurrentLoadSave(lseLoadBinary).ReadBinaryString(readBack), "z");
}

// Equal maps write equal bytes whatever their history, so outputs that hold them hash equal.
TEST(LoadSaveBinary, UIDMapKeysInKeyOrder) {
  std::unordered_map<TUID, std::string> first;
  std::unordered_map<TUID, std::string> second;
  // The reserve gives the second map another bucket count, and its keys go in backwards, so the
  // two maps are likely to iterate differently. The texts differ as well, which shows that values
  // are not written.
  second.reserve(1000);
  for (uint64_t i = 1; i <= 50; ++i) first.emplace(TUID(i, i * 7), "x");
  for (uint64_t i = 50; i >= 1; --i) second.emplace(TUID(i, i * 7), "other text");
  TStringStream a;
  TStringStream b;
  CurrentLoadSave(lseSaveBinary).tofromBinaryUIDMapKeys(a, first);
  CurrentLoadSave(lseSaveBinary).tofromBinaryUIDMapKeys(b, second);
  EXPECT_EQ(a.Data(), b.Data());
  std::set<TUID> keys;
  for (const auto& entry : first) keys.insert(entry.first);
  TStringStream sorted;
  CurrentLoadSave(lseSaveBinary).tofromBinaryUIDSet(sorted, keys);
  // Map keys have the same stored form as a UID set, so either method can read what the other
  // wrote.
  EXPECT_EQ(a.Data(), sorted.Data());

  a.Seek(0, soBeginning);
  std::unordered_map<TUID, std::string> back = {{TUID(9, 9), "gone"}};
  CurrentLoadSave(lseLoadBinary).tofromBinaryUIDMapKeys(a, back);
  EXPECT_EQ(back.size(), 50u);
  // Loading restores keys only, so each value is a default one. TUID(3, 21) is the key from i = 3,
  // as 3 * 7 = 21.
  EXPECT_EQ(back.at(TUID(3, 21)), "");
  EXPECT_FALSE(back.contains(TUID(9, 9)));

  // A damaged count reserves nothing it cannot fill and fails on the first missing key.
  TStringStream damaged(Bytes({0xFF, 0xFF, 0xFF, 0x7F}));
  EXPECT_EQ(ErrorText([&] { CurrentLoadSave(lseLoadBinary).tofromBinaryUIDMapKeys(damaged, back); }),
            "Stream Read Error");
  // An item reference is read here from UID text alone: the short form -5 stands for
  // TUID::TempId(), and the name stays empty.
  TStringStream ref(Bytes({2, 0, 0, 0}) + "-5");
  const TTableItemRef item = CurrentLoadSave(lseLoadBinary).ReadBinaryItemRef(ref);
  EXPECT_EQ(item.UID, TUID::TempId());
  EXPECT_EQ(item.Name, "");
}

TEST(LoadSaveContextHelpers, ReferencesSettingsAndTables) {
  TLoadSave ls = CurrentLoadSave(lseSaveXML);
  // Without a context, adding and removing references does nothing harmful, so callers need no
  // check. ListSetting does need one, because its state must be rtListUsed and is rtNone here.
  ls.AddReference("dashel", TUID(0, 7));
  ls.RemoveLastReference();
  EXPECT_THAT(ErrorText([&] { ls.ListSetting("v", "m"); }), HasSubstr("ToFrom.State() == rtListUsed"));

  TLoadSaveContext context;
  ls.SetContext(&context);
  ls.AddReference("dashel", TUID(0, 7));
  ls.AddReference("attribute", TUID(0, 2));
  ls.RemoveLastReference();
  // The path works as a stack: two entries go in and removing the last leaves the first. An entry
  // pairs the object's kind with its UID text, and TUID(0, 7) is written in the short form -7.
  ASSERT_EQ(context.ObjectPath.size(), 1u);
  EXPECT_EQ(context.ObjectPath[0], (std::pair<std::string, std::string>("dashel", "-7")));

  // The state is taken from the attached context, so changing Kind here is enough for ListSetting
  // to pass its check.
  context.Kind = rtListUsed;
  std::vector<std::string> seen;
  // A setting is reported through the same callback as other uses, but belongs to no object, so
  // its UID is empty and the type ltSetting tells it apart. The value comes first in ListSetting
  // and the member name second, hence Size=12.
  context.OnUse = [&](const TUID& uid, std::string& text, TListUsedType type, const std::string& member,
                      TLoadSaveContext* c) {
    EXPECT_TRUE(uid.empty());
    EXPECT_EQ(type, ltSetting);
    EXPECT_EQ(c, &context);
    seen.push_back(member + "=" + text);
  };
  ls.ListSetting("12", "Size");
  EXPECT_EQ(seen, std::vector<std::string>{"Size=12"});
}

// The text is built from the outermost object inwards, each as a dot, the UID and the kind in
// brackets, with the member name last. With nothing visited only the dot and the member remain.
TEST(LoadSaveContextHelpers, LocationTextNamesTheVisitedObjects) {
  TLoadSaveContext context;
  EXPECT_EQ(context.LocationText("Expression"), ".Expression");
  TLoadSave ls = CurrentLoadSave(lseSaveXML);
  ls.SetContext(&context);
  ls.AddReference("table", TUID(0xA, 0xB));
  ls.AddReference("attribute", TUID(0, 7));
  EXPECT_EQ(context.LocationText("Expression"), "." + TUID(0xA, 0xB).ToString() + "(table).-7(attribute).Expression");
}

// Outside a join the names resolve in the current table alone, one entry even while there is none.
TEST(LoadSaveContextHelpers, CurrentTablesHoldTheCurrentTableEvenWhenThereIsNone) {
  TLoadSaveContext context;
  // The list has one null entry and is not empty, so code that walks it has to expect a null
  // table.
  EXPECT_EQ(context.CurrentTables(), std::vector<TTable*>{nullptr});
  TTable table;
  context.CurrentTable = &table;
  EXPECT_EQ(context.CurrentTables(), std::vector<TTable*>{&table});
}

// The merge hint is kept on a child node that saving creates under the given name. Loading must
// leave the node alone, or reading a document would add children to it.
TEST(LoadSaveMergeHint, OnlyWhenSaving) {
  auto node = MakeBXMLNode("n");
  CurrentLoadSave(lseLoadXML).SetMergeType(node, "Expr", mtMergeAsExpression);
  EXPECT_TRUE(node->FChildNodes.empty());
  CurrentLoadSave(lseSaveXML).SetMergeType(node, "Expr", mtMergeAsExpression);
  ASSERT_EQ(node->FChildNodes.size(), 1u);
  EXPECT_EQ(node->FChildNodes[0]->FMergeType, mtMergeAsExpression);
}

}  // namespace
