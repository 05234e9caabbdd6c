/*
 * Checks how a TLoadSave, which carries a mode and two version sets, steers what is written and
 * read. The mode decides whether a tofrom call saves its argument or overwrites it, so the round
 * trips save with one object and load the same bytes with another. The version sets decide the
 * layout of the version header and whether old string bytes are converted. Broken rules and
 * damaged streams must surface as error texts, which ErrorText captures for comparison. The
 * context tests then follow reference paths, the setting callback and the merge hint.
 */
#include "storage/UStreamLoadSave.h"

#include "StreamProbes.h"
#include "tables/UMultiDataSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::ErrorText;
using lumora_test::Bytes;
using lumora_test::ProbeState;
using lumora_test::ProbeStream;

// Pairs a mode with the application's current versions, so a test that is not about versions runs
// against the newest layout.
TLoadSave Current(TLoadSaveEnum mode) {
  return TLoadSave(mode, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
}

struct ModeCase {
  // Becomes the suffix of the generated test name, so it has to be unique and may hold only
  // letters and digits.
  const char* name;
  TLoadSaveEnum mode;
  bool saving, json, frontEnd, binary;
};

class ModeGroups : public testing::TestWithParam<ModeCase> {};

// The groups overlap: a front-end mode also counts as JSON, while the XML and hash modes belong to
// none of the three format groups. With no context attached, State() is rtNone.
TEST_P(ModeGroups, Classify) {
  const auto& c = GetParam();
  const TLoadSave ls = Current(c.mode);
  EXPECT_EQ(ls.isSaving(), c.saving);
  EXPECT_EQ(ls.isLoading(), !c.saving);
  EXPECT_EQ(ls.isJson(), c.json);
  EXPECT_EQ(ls.isFrontEnd(), c.frontEnd);
  EXPECT_EQ(ls.isBinary(), c.binary);
  EXPECT_EQ(ls.State(), rtNone);
}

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

TEST(LoadSaveVersions, IncludesAndExactness) {
  // A version set is a base, which covers the versions up to it, plus single extras above it. Here
  // 75 with extra 77 includes 77 but not 76.
  const TLoadSave ls(lseLoadXML, TVersionSet(75, {77}), TVersionSet(10, {}));
  EXPECT_TRUE(ls.includesMajor(77));
  EXPECT_FALSE(ls.includesMajor(76));
  EXPECT_TRUE(ls.excludesMajor(76));
  EXPECT_TRUE(ls.includesMinor(10));
  EXPECT_TRUE(ls.excludesMinor(11));
  EXPECT_TRUE(ls.isExactly(TVersionSet(75, {77}), TVersionSet(10, {})));
  EXPECT_FALSE(ls.isExactly(TVersionSet(75, {}), TVersionSet(10, {})));
  // Support means that the other set covers the whole of this one: base 77 covers both 75 and 77,
  // while base 76 lacks 77.
  EXPECT_TRUE(ls.isMajorSupportedBy(TVersionSet(77, {})));
  EXPECT_FALSE(ls.isMajorSupportedBy(TVersionSet(76, {})));
}

// Gives the version header that a save with these sets puts into a stream.
std::string StreamVersionBytes(const TVersionSet& major, const TVersionSet& minor) {
  TStringStream s;
  TLoadSave(lseSaveBinary, major, minor).tofromStreamVersion(s);
  return s.Data();
}

TEST(LoadSaveVersions, StreamFormGolden) {
  // Major 218 and minor 210 come first as four-byte numbers, then a zero count for the extras of
  // each set, 16 bytes in total.
  EXPECT_EQ(StreamVersionBytes(ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion),
            Bytes({0xDA, 0, 0, 0, 0xD2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // With major base 74 the two counts are absent and the header is 8 bytes; from the next case on,
  // base 75 has them. A reader must therefore look at the base before it knows how much follows.
  EXPECT_EQ(StreamVersionBytes(TVersionSet(74, {}), TVersionSet(3, {})), Bytes({74, 0, 0, 0, 3, 0, 0, 0}));

  const std::string bytes = StreamVersionBytes(TVersionSet(75, {77}), TVersionSet(20, {30, 40}));
  // The order is both bases (75, 20), then one major extra (77), then two minor extras (30, 40),
  // each list led by its count.
  EXPECT_EQ(bytes, Bytes({75, 0, 0, 0, 20, 0, 0, 0, 1, 0, 0, 0, 77, 0, 0, 0, 2, 0, 0, 0, 30, 0, 0, 0, 40, 0, 0, 0}));
  TStringStream in(bytes);
  // Starts with default sets, because a load replaces them with what the stream holds.
  TLoadSave ls(lseLoadBinary, TVersionSet(), TVersionSet());
  ls.tofromStreamVersion(in);
  EXPECT_EQ(ls.MajorVersion(), TVersionSet(75, {77}));
  EXPECT_EQ(ls.MinorVersion(), TVersionSet(20, {30, 40}));
}

TEST(LoadSaveVersions, BrokenRulesAreAssertions) {
  // The layout for base 74 has no room for extras, so saving one must fail instead of dropping 80
  // silently. The assertion text contains the failed condition, which is what the search looks
  // for.
  EXPECT_NE(ErrorText([] { StreamVersionBytes(TVersionSet(74, {80}), TVersionSet(3, {})); })
                .find("MajorVersionExtra.empty() && MinorVersionExtra.empty()"),
            std::string::npos);
  // Base 80 with the single extra 81: an extra directly above the base is refused, since base 81
  // would say the same. The check also applies to sets read from a stream.
  TStringStream in(Bytes({80, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 81, 0, 0, 0, 0, 0, 0, 0}));
  TLoadSave ls(lseLoadBinary, TVersionSet(), TVersionSet());
  EXPECT_NE(ErrorText([&] { ls.tofromStreamVersion(in); }).find("!MajorVersionExtra.count(MajorVersionBase + 1)"),
            std::string::npos);
}

// Saves a value and loads it back through the call that matches its size, so a float takes the
// 32-bit path and a TUID the 128-bit one. The constexpr conditions discard the calls of other
// widths for each T. The probe state is shared with the stream, which lets the test inspect the
// bytes and change limits between the two halves.
template <class T>
T RoundTripBinary(T value, uint64_t maxRead) {
  auto state = ProbeState();
  ProbeStream s(state);
  const TLoadSave save = Current(lseSaveBinary);
  const TLoadSave load = Current(lseLoadBinary);
  if constexpr (sizeof(T) == 1) save.tofromBinary8(s, value);
  if constexpr (sizeof(T) == 2) save.tofromBinary16(s, value);
  if constexpr (sizeof(T) == 4) save.tofromBinary32(s, value);
  if constexpr (sizeof(T) == 8) save.tofromBinary64(s, value);
  if constexpr (sizeof(T) == 16) save.tofromBinary128(s, value);
  EXPECT_EQ(state->data.size(), sizeof(T));
  s.Seek(0, soBeginning);
  // Set after the save, so the limit applies to the loading half.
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
  // The first pass leaves reads unlimited; the second hands out one byte at a time, so a load has
  // to go on reading until its value is complete.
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
  Current(lseSaveBinary).tofromBinary32(s, v);
  // The lowest byte comes first, which fixes the byte order of the format and not merely that save
  // and load agree.
  EXPECT_EQ(s.Data(), Bytes({4, 3, 2, 1}));
}

TEST(LoadSaveBinary, ShortStreamsAndRefusedWrites) {
  // Three bytes are one short of a 32-bit value, and below a write limit of two stops the save
  // halfway; both must raise an error instead of passing on a partial value.
  TStringStream s(Bytes({1, 2, 3}));
  int32_t v = 0;
  EXPECT_EQ(ErrorText([&] { Current(lseLoadBinary).tofromBinary32(s, v); }), "Stream Read Error");
  auto state = ProbeState();
  state->writeLimit = 2;
  ProbeStream out(state);
  EXPECT_EQ(ErrorText([&] { Current(lseSaveBinary).tofromBinary32(out, v); }), "Stream Write Error");
}

std::string ReadBinaryString(std::string bytes, const TVersionSet& minor) {
  TStringStream s(std::move(bytes));
  // Starts non-empty, so a load that left its output alone would show up, above all for the empty
  // string.
  std::string text = "previous";
  TLoadSave(lseLoadBinary, ApplicationCurrentMajorVersion, minor).tofromBinaryString(s, text);
  return text;
}

TEST(LoadSaveBinary, Strings) {
  TStringStream s;
  std::string empty;
  Current(lseSaveBinary).tofromBinaryString(s, empty);
  // An empty string is a four-byte length of zero with no data after it.
  EXPECT_EQ(s.Data(), Bytes({0, 0, 0, 0}));
  EXPECT_EQ(ReadBinaryString(s.Data(), ApplicationCurrentMinorVersion), "");

  const std::string cafe = Bytes({3, 0, 0, 0}) + "caf" ;
  // Under minor version 9 the single byte E9 is converted to the UTF-8 pair C3 A9; under version
  // 10 the same bytes are taken as they are.
  EXPECT_EQ(ReadBinaryString(Bytes({4, 0, 0, 0}) + "caf\xE9", TVersionSet(9, {})), "caf\xC3\xA9");
  // Byte 81 has no character in Windows-1252, and the whole text, E9 included, comes back
  // unconverted. The literal is split because the escape would otherwise swallow the hex digits a
  // and f.
  EXPECT_EQ(ReadBinaryString(Bytes({4, 0, 0, 0}) + "\x81" "af\xE9", TVersionSet(9, {})), "\x81" "af\xE9");
  EXPECT_EQ(ReadBinaryString(Bytes({4, 0, 0, 0}) + "caf\xE9", TVersionSet(10, {})), "caf\xE9");
  EXPECT_EQ(ReadBinaryString(cafe, TVersionSet(0, {})), "caf");
}

TEST(LoadSaveBinary, DamagedStringLengths) {
  // The length is signed: FB FF FF FF reads as -5 and is named in the message.
  EXPECT_EQ(ErrorText([] { ReadBinaryString(Bytes({0xFB, 0xFF, 0xFF, 0xFF}), ApplicationCurrentMinorVersion); }),
            "Invalid string length in stream: -5");
  // Length 0x7FFFFFF0 is positive and passes the sign check, so the error comes from the read,
  // which finds three bytes.
  EXPECT_EQ(ErrorText([] { ReadBinaryString(Bytes({0xF0, 0xFF, 0xFF, 0x7F}) + "abc", ApplicationCurrentMinorVersion); }),
            "Stream Read Error");
}

TEST(LoadSaveBinary, StringsNeedABinaryContextWithAMinorVersion) {
  TStringStream s;
  std::string text = "x";
  EXPECT_NE(ErrorText([&] { Current(lseSaveXML).tofromBinaryString(s, text); }).find("Stream loadsave must be binary"),
            std::string::npos);
  // A minor base of -1 is rejected even though the mode is binary.
  const TLoadSave noMinor(lseSaveBinary, ApplicationCurrentMajorVersion, TVersionSet(-1, {}));
  EXPECT_NE(ErrorText([&] { noMinor.tofromBinaryString(s, text); }).find("Ls passed incorrectly"), std::string::npos);
}

TEST(LoadSaveBinary, UIDsAndIntSets) {
  TStringStream s;
  TUID uid(0x0123456789ABCDEFull, 0xFEDCBA9876543210ull);
  TUID root = TUID::TreeRootId();
  std::set<int32_t> set = {-4, 0, 9};
  Current(lseSaveBinary).tofromBinaryUID(s, uid);
  Current(lseSaveBinary).tofromBinaryUID(s, root);
  Current(lseSaveBinary).tofromBinaryIntSet(s, set);
  // A UID is stored as a string: the length 32, then upper-case hex digits with the first half
  // leading, 36 bytes together.
  EXPECT_EQ(s.Data().substr(0, 36), Bytes({32, 0, 0, 0}) + "0123456789ABCDEFFEDCBA9876543210");
  s.Seek(0, soBeginning);
  TUID uidBack, rootBack;
  // The old element 100 must be gone after the load, which replaces the set and does not add to
  // it.
  std::set<int32_t> setBack = {100};
  Current(lseLoadBinary).tofromBinaryUID(s, uidBack);
  Current(lseLoadBinary).tofromBinaryUID(s, rootBack);
  Current(lseLoadBinary).tofromBinaryIntSet(s, setBack);
  EXPECT_EQ(uidBack, uid);
  EXPECT_EQ(rootBack, root);
  EXPECT_EQ(setBack, set);

  TStringStream bad(Bytes({3, 0, 0, 0}) + "xyz");
  EXPECT_EQ(ErrorText([&] { Current(lseLoadBinary).tofromBinaryUID(bad, uidBack); }), "Invalid UID.");
  // A count of -1 is read as an empty set without an error, and the elements from the load above
  // are cleared.
  TStringStream negative(Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
  Current(lseLoadBinary).tofromBinaryIntSet(negative, setBack);
  EXPECT_TRUE(setBack.empty());
}

TEST(LoadSaveContextHelpers, ReferencesSettingsAndTables) {
  TLoadSave ls = Current(lseSaveXML);
  // Without a context, adding and removing references has no visible effect, but ListSetting
  // insists on the state rtListUsed.
  ls.AddReference("dashel", TUID(0, 7));
  ls.RemoveLastReference();
  EXPECT_NE(ErrorText([&] { ls.ListSetting("v", "m"); }).find("ToFrom.State() == rtListUsed"), std::string::npos);

  TLoadSaveContext context;
  ls.SetContext(&context);
  ls.AddReference("dashel", TUID(0, 7));
  ls.AddReference("attribute", TUID(0, 2));
  ls.RemoveLastReference();
  // Adding pushes and removing pops the end of the path, so the outer reference remains. TUID(0,
  // 7) is recorded as the text "-7".
  ASSERT_EQ(context.ObjectPath.size(), 1u);
  EXPECT_EQ(context.ObjectPath[0], (std::pair<std::string, std::string>("dashel", "-7")));

  // Takes effect although the context was attached earlier, because the TLoadSave works on the
  // context by pointer. The context must outlive its use there.
  context.Kind = rtListUsed;
  std::vector<std::string> seen;
  context.OnUse = [&](const TUID& uid, std::string& text, TListUsedType type, const std::string& member,
                      TLoadSaveContext* c) {
    EXPECT_TRUE(uid.empty());
    EXPECT_EQ(type, ltSetting);
    EXPECT_EQ(c, &context);
    seen.push_back(member + "=" + text);
  };
  // The value comes first and the member name second. The callback receives them with an empty
  // UID, since a setting refers to no object.
  ls.ListSetting("12", "Size");
  EXPECT_EQ(seen, std::vector<std::string>{"Size=12"});

}

// A load must leave the node as it was read; a save adds a child node that carries the merge type.
TEST(LoadSaveMergeHint, OnlyWhenSaving) {
  auto node = MakeBXMLNode("n");
  Current(lseLoadXML).SetMergeType(node, "Expr", mtMergeAsExpression);
  EXPECT_TRUE(node->FChildNodes.empty());
  Current(lseSaveXML).SetMergeType(node, "Expr", mtMergeAsExpression);
  ASSERT_EQ(node->FChildNodes.size(), 1u);
  EXPECT_EQ(node->FChildNodes[0]->FMergeType, mtMergeAsExpression);
}

}  // namespace
