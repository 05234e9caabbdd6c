/*
 * Checks the container that puts a four-byte tag before a document in binary form: BPLN holds it
 * plain, BXML deflated and then enciphered with Blowfish in CBC mode. Tests build a tree, write it
 * with ContainerOf, read it back with Read, and look at the nodes, at the version that TLoadSave
 * takes from the header, or at the error text. TBombWriter and BombContainer put enciphered input
 * together by hand, so that the limits on inflated size and node count can be tried without first
 * building a huge tree. Those limits are changed through scoped objects.
 */
#include "storage/document/UBXMLContainer.h"

#include "dcpcrypt/DCPblowfish.h"
#include "dcpcrypt/DCPsha1.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/storage/StorageTestSupport.h"
#include "fixtures/storage/StreamProbes.h"
#include "lu/exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using testing::HasSubstr;

namespace {

using namespace DudizezAzevoz;
using lu_test::ErrorText;
using lu_test::Bytes;

std::string ContainerOf(TBXMLDocument& doc, const std::string& tag, const std::string& key = "") {
  TStringStream s;
  WriteBXMLContainer(doc, s, tag, key);
  return s.Data();
}

TBXMLDocumentPtr Read(std::string bytes, const std::string& key = "") {
  TStringStream s(std::move(bytes));
  return ReadBXMLContainer(s, key);
}

TBXMLDocumentPtr ApplicationDocument(TLoadSaveEnum mode) {
  auto doc = NewBXMLDocument();
  // WriteVersionInfo attaches the header to this element and fails with "No document element" when
  // there is none, so it has to come first.
  doc->DocumentElementByName("LumoraProjectFile");
  TLoadSave ls = WriteVersionInfo(*doc, mode);
  EXPECT_EQ(ls.Mode(), mode);
  EXPECT_TRUE(ls.isExactly(ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion));
  std::string name = "Sales";
  // The same call saves or loads depending on the mode of ls: here it stores "Sales" in a child,
  // while VersionHeaderShapeAndReadBack uses it to fill an empty string.
  ls.tofromString(doc->DocumentElement(), name, "Name", "");
  return doc;
}

TEST(BXMLContainer, PlainEmptyDocumentGolden) {
  auto doc = NewBXMLDocument();
  // The first four bytes are the version, 1 in little-endian order. The next four are the root's
  // child count, 0, with the high bit set to mark an element.
  EXPECT_EQ(ContainerOf(*doc, "BPLN"), "BPLN" + Bytes({1, 0, 0, 0, 0, 0, 0, 0x80}));
  EXPECT_TRUE(Read("BPLN" + Bytes({1, 0, 0, 0, 0, 0, 0, 0x80}))->Root()->FChildNodes.empty());
}

TEST(BXMLContainer, VersionHeaderShapeAndReadBack) {
  auto doc = ApplicationDocument(lseSaveXML);
  const auto info = doc->DocumentElement()->FindChild("LumoraVersionInfo");
  ASSERT_TRUE(info);
  std::vector<std::string> names;
  for (const auto& c : info->FChildNodes) names.push_back(c->FName + "=" + c->FValue);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "ProjectVersionMajor=218", "ProjectVersionMinor=210",
                       "ProjectVersionMajorExtra=", "ProjectVersionMinorExtra=", "LumoraCreator=Unknown"}));
  for (const char* tag : {"BPLN", "BXML"}) {
    auto back = Read(ContainerOf(*doc, tag));
    // Starts in save mode with empty versions, so FromVersionInfo has to switch the mode to
    // loading and fill in both versions. It must run before tofromString, which would otherwise
    // save the empty name instead of reading one.
    TLoadSave ls(lseSaveXML, TVersionSet(), TVersionSet());
    ls.FromVersionInfo(*back);
    EXPECT_EQ(ls.Mode(), lseLoadXML);
    EXPECT_EQ(ls.MajorVersion(), TVersionSet(218, {}));
    EXPECT_EQ(ls.MinorVersion(), TVersionSet(210, {}));
    std::string name;
    ls.tofromString(back->DocumentElement(), name, "Name", "");
    EXPECT_EQ(name, "Sales");
  }
}

// A document without exactly one element, also one read from a file, is refused as bad input.
TEST(BXMLContainer, DocumentWithoutOneElementHasNoVersion) {
  EXPECT_EQ(ErrorText<lu::exception>([] {
              TLoadSave ls(lseLoadXML, TVersionSet(), TVersionSet());
              ls.FromVersionInfo(*NewBXMLDocument());
            }),
            "No document element");
  for (const char* tag : {"BPLN", "BXML"}) {
    auto doc = NewBXMLDocument();
    const auto back = Read(ContainerOf(*doc, tag));
    TLoadSave ls(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
    EXPECT_EQ(ErrorText<lu::exception>([&] { ls.FromVersionInfo(*back); }), "No document element") << tag;
  }
  // Two elements give the same error as none, because neither tree has a single element to look
  // for the header in.
  auto two = NewBXMLDocument();
  two->Root()->AddChild("a");
  two->Root()->AddChild("b");
  TLoadSave ls(lseLoadXML, TVersionSet(), TVersionSet());
  EXPECT_EQ(ErrorText<lu::exception>([&] { ls.FromVersionInfo(*two); }), "No document element");
}

// A fresh header reads back as the version this build writes: major 218, minor 210, no extras.
TEST(BXMLContainer, HeaderOnlyDocumentReadsBackAsMajor218Minor210) {
  auto doc = NewBXMLDocument();
  doc->DocumentElementByName("LumoraProjectFile");
  WriteVersionInfo(*doc, lseSaveXML);
  TLoadSave ls(lseSaveXML, TVersionSet(), TVersionSet());
  ls.FromVersionInfo(*Read(ContainerOf(*doc, "BPLN")));
  EXPECT_EQ(ls.MajorVersion(), TVersionSet(218, {}));
  EXPECT_EQ(ls.MinorVersion(), TVersionSet(210, {}));
}

// Without a header the document reads as version 0.
TEST(BXMLContainer, ElementWithoutHeaderReadsAsVersionZero) {
  auto doc = NewBXMLDocument();
  doc->DocumentElementByName("LumoraProjectFile");
  // Starting from the current versions shows that the zeros below were put there by the read and
  // are not just initial values.
  TLoadSave ls(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  ls.FromVersionInfo(*Read(ContainerOf(*doc, "BPLN")));
  EXPECT_EQ(ls.Mode(), lseLoadXML);
  EXPECT_EQ(ls.MajorVersion(), TVersionSet(0, {}));
  EXPECT_EQ(ls.MinorVersion(), TVersionSet(0, {}));
  EXPECT_FALSE(ls.includesMajor(1));
}

// One header and the versions it must read as. A base that the header leaves out reads as 0:
// NegativeMajor gives no minor version and expects TVersionSet(0, {}).
struct HeaderCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> header;  // value children; "Extra" names hold one item
  TVersionSet major;
  TVersionSet minor;
};

class AnyVersionHeader : public testing::TestWithParam<HeaderCase> {};

// Every base is handed to the version set as it was read, the largest one too (base + 1 does not
// overflow there); whether the data can be used is its reader's question.
TEST_P(AnyVersionHeader, IsRead) {
  auto doc = NewBXMLDocument();
  const auto info = doc->DocumentElementByName("LumoraProjectFile")->AddChild("LumoraVersionInfo");
  for (const auto& [name, value] : GetParam().header) {
    // An extra is stored as an array with one unnamed item, whereas a base is a plain value. Array
    // items must have empty names, hence AddChild("").
    if (name.ends_with("Extra")) {
      info->AddChild(name, lutArray)->AddChild("")->SetValue(value);
    } else {
      info->AddChild(name)->SetValue(value);
    }
  }
  const auto back = Read(ContainerOf(*doc, "BPLN"));
  TLoadSave ls(lseLoadXML, TVersionSet(), TVersionSet());
  ls.FromVersionInfo(*back);
  EXPECT_EQ(ls.MajorVersion(), GetParam().major);
  EXPECT_EQ(ls.MinorVersion(), GetParam().minor);
  // Version 0 is included when the base is 0 or more: a base of 2147483647 includes it, a base of
  // -3 does not.
  EXPECT_EQ(ls.includesMajor(0), GetParam().major.FBase >= 0);
}

constexpr int32_t Largest = std::numeric_limits<int32_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Cases, AnyVersionHeader,
    testing::Values(HeaderCase{"MajorAtInt32Max",
                               {{"ProjectVersionMajor", "2147483647"}, {"ProjectVersionMinor", "210"}},
                               TVersionSet(Largest, {}),
                               TVersionSet(210, {})},
                    HeaderCase{"MinorAtInt32Max",
                               {{"ProjectVersionMajor", "218"}, {"ProjectVersionMinor", "2147483647"}},
                               TVersionSet(218, {}),
                               TVersionSet(Largest, {})},
                    HeaderCase{
                        "NegativeMajor", {{"ProjectVersionMajor", "-3"}}, TVersionSet(-3, {}), TVersionSet(0, {})},
                    HeaderCase{"ExtraAtInt32Max",
                               {{"ProjectVersionMajor", "218"},
                                {"ProjectVersionMinor", "210"},
                                {"ProjectVersionMajorExtra", "2147483647"}},
                               TVersionSet(218, {Largest}),
                               TVersionSet(210, {})}),
    [](const auto& row) { return std::string(row.param.name); });

// Many empty members compress to little; the reader's budget stops the tree
// from growing with them.
TEST(BXMLContainer, EncipheredDocumentIsReadWithinTheBudget) {
  auto doc = NewBXMLDocument();
  const auto e = doc->DocumentElementByName("LumoraProjectFile");
  // Each member takes 9 bytes in the binary form: 5 for the name "n" with its length and 4 for the
  // empty value. With 33 bytes around them the plain document has 1,800,033 bytes.
  for (int i = 0; i < 200000; ++i) e->AddChild("n")->SetValue("");
  TStringStream plain;
  doc->WriteToStream(plain);
  const std::string container = ContainerOf(*doc, "BXML");
  EXPECT_LT(container.size(), plain.Data().size() / 50);
  EXPECT_EQ(Read(container)->DocumentElement()->FChildNodes.size(), 200000u);

  // Half the plain size is too little for the container that was read whole just above, so the
  // refusal can only come from the budget.
  lu_test::ScopedInflateBudget budget(plain.Data().size() / 2);
  EXPECT_EQ(ErrorText<InflateLimitError>([&] { Read(container); }),
            "Compressed data inflates beyond the limit of " + std::to_string(plain.Data().size() / 2) + " bytes");
}

// Deflates as a crafted input would, at the best level, and enciphers as the writer does.
class TBombWriter {
 public:
  TBombWriter() { EXPECT_EQ(deflateInit(&FZ, Z_BEST_COMPRESSION), Z_OK); }
  ~TBombWriter() { deflateEnd(&FZ); }
  // The deflate state belongs to one z_stream. A copied object would end the same state a second
  // time in its destructor.
  TBombWriter(const TBombWriter&) = delete;
  TBombWriter& operator=(const TBombWriter&) = delete;

  // A full flush makes what this step adds decode on its own, so that it may be repeated.
  std::string Step(const std::string& in, size_t size, int flush) {
    // The checksum of this piece alone is kept with its size, so that Repeat can add the piece to
    // the total again without going over its bytes.
    FStepAdler = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(in.data()), static_cast<uInt>(size));
    FStepSize = static_cast<z_off_t>(size);
    // Counts the piece for the copy this step produces. A caller that appends the output again
    // calls Repeat once for each further copy.
    Repeat();
    FZ.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    FZ.avail_in = static_cast<uInt>(size);
    std::string out;
    char buffer[65536];
    // A full output buffer may mean that deflate holds more, so the loop ends only when a call
    // leaves room in it.
    do {
      FZ.next_out = reinterpret_cast<Bytef*>(buffer);
      FZ.avail_out = sizeof buffer;
      deflate(&FZ, flush);
      out.append(buffer, sizeof buffer - FZ.avail_out);
    } while (FZ.avail_out == 0);
    return out;
  }
  // The bytes of the last step count once more in the trailer's checksum.
  void Repeat() { FAdler = adler32_combine(FAdler, FStepAdler, FStepSize); }
  // The finished stream with its true checksum, padded and enciphered under the default key.
  std::string Container(std::string deflated) const {
    // deflate saw a repeated piece only once, so its own Adler-32 is wrong for the longer stream.
    // The last four bytes are replaced by FAdler, highest byte first: i = 0 shifts by 24, i = 3 by
    // 0. This must come before the padding, which moves the end.
    for (int i = 0; i < 4; ++i) deflated[deflated.size() - 4 + i] = static_cast<char>(FAdler >> (24 - 8 * i));
    // Blowfish works on blocks of 8 bytes: 13 bytes grow to 16, and 16 stay 16.
    deflated.resize((deflated.size() + 7) / 8 * 8, '\0');
    DCPblowfish::TDCP_blowfish cipher;
    cipher.SetCipherMode(DCPcrypt2::cmCBC);
    cipher.InitStr(DefaultPassPhrase(), std::make_shared<DCPcrypt2::TDCP_hashclass_impl<DCPsha1::TDCP_sha1>>());
    cipher.Encrypt(deflated.data(), deflated.data(), static_cast<uint32_t>(deflated.size()));
    return "BXML" + deflated;
  }

 private:
  z_stream FZ{};
  // Starts as the Adler-32 of no data, which adler32_combine needs as the left side of the first
  // piece.
  uLong FAdler = adler32(0, nullptr, 0);
  uLong FStepAdler = 0;
  z_off_t FStepSize = 0;
};

// The container of a document whose element "d" holds that many empty members, 8 zero bytes each in
// the binary form, so that the input is about a thousandth of what it inflates to. The zeros go in one
// mebibyte at a time and the piece is repeated: a large bomb takes milliseconds to make.
std::string BombContainer(uint32_t members) {
  // Picks one byte of the member count for little-endian order. For 1000 members the count is
  // written as E8 03 00 80, the 0x80 marking an element.
  const auto byte = [&](int shift) { return static_cast<int>(members >> shift & 0xFF); };
  const std::string head = Bytes({1, 0, 0, 0, 1, 0, 0, 0x80, 1, 0, 0, 0}) + "d" +
                           Bytes({byte(0), byte(8), byte(16), byte(24) | 0x80});
  const std::string piece(size_t{1} << 20, '\0');
  // For 10,000,000 members this gives 80,000,000 zeros: 76 whole pieces of 1,048,576 bytes and a
  // rest of 308,224.
  const uint64_t zeros = uint64_t{members} * 8;
  TBombWriter writer;
  std::string deflated = writer.Step(head, head.size(), Z_FULL_FLUSH);
  // With fewer zeros than one piece there is nothing to repeat, and all of them go in with the
  // last step: 1000 members need only 8000.
  if (zeros >= piece.size()) {
    const std::string once = writer.Step(piece, piece.size(), Z_FULL_FLUSH);
    // Starts at 1 because Step has already counted the piece once, while the next loop starts at 0
    // because nothing has been appended yet: 75 repeats go with 76 copies. Repeat refers to the
    // latest step, so it has to run before the final one.
    for (uint64_t i = 1; i < zeros / piece.size(); ++i) writer.Repeat();
    for (uint64_t i = 0; i < zeros / piece.size(); ++i) deflated += once;
  }
  // Finishing writes the trailer that Container overwrites, so this step is needed even when no
  // zeros are left over.
  deflated += writer.Step(piece, zeros % piece.size(), Z_FINISH);
  return writer.Container(std::move(deflated));
}

using ScopedNodeLimit = lu_test::ScopedLimit<MaxBXMLNodes, SetMaxBXMLNodes>;
using ScopedRatioLimit = lu_test::ScopedLimit<MaxContainerInflateRatio, SetMaxContainerInflateRatio>;

// A few kilobytes of container inflate to a document of millions of empty members, whose tree costs
// many times its binary form; the read stops before the tree grows large.
TEST(BXMLContainer, BombsAreRefusedBeforeTheTreeGrows) {
  struct Row {
    const char* name;
    uint32_t members;
    uint64_t maxNodes;
    uint64_t maxRatio;
    std::string message;  // empty: the document reads whole
  };
  const std::string tooManyNodes = "Too many nodes in TBXMLDocument: more than ";
  const std::string ratio = "Compressed data inflates to more than ";
  // A document of 1000 members has 1001 counted nodes, the element "d" included and the root not,
  // so a limit of 1001 reads it and 1000 refuses it. 150,000 members inflate to 1.2 million bytes,
  // enough for the ratio to apply; 100,000 members with 800,000 bytes are not. A ratio of 0 turns
  // that check off.
  const Row rows[] = {
      {"SeventySevenKilobytesUnderTheDefaults", 10'000'000, DefaultMaxBXMLNodes, DefaultMaxContainerInflateRatio,
       ratio + "1000 times its size"},
      {"BelowTheSizeTheRatioAppliesFrom", 100'000, DefaultMaxBXMLNodes, DefaultMaxContainerInflateRatio, ""},
      {"RatioLowered", 150'000, DefaultMaxBXMLNodes, 100, ratio + "100 times its size"},
      {"RatioTurnedOff", 150'000, DefaultMaxBXMLNodes, 0, ""},
      {"NodesUpToTheLimit", 1000, 1001, DefaultMaxContainerInflateRatio, ""},
      {"NodesBeyondTheLimit", 1000, 1000, DefaultMaxContainerInflateRatio, tooManyNodes + "1000"},
  };
  // The rows rely on the defaults, so a limit left changed by an earlier test should show up here
  // and not as a puzzling failure in one row.
  EXPECT_EQ(MaxBXMLNodes(), DefaultMaxBXMLNodes);
  EXPECT_EQ(MaxContainerInflateRatio(), DefaultMaxContainerInflateRatio);
  // More than 80,000,000 bytes from fewer than 80,000 is over 1000 times, so the first row is
  // bound to exceed the default ratio.
  EXPECT_LT(BombContainer(10'000'000).size(), 80'000u);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScopedNodeLimit nodes(row.maxNodes);
    ScopedRatioLimit inflateRatio(row.maxRatio);
    const std::string container = BombContainer(row.members);
    if (row.message.empty()) {
      EXPECT_EQ(Read(container)->DocumentElement()->FChildNodes.size(), row.members);
    } else {
      EXPECT_EQ(ErrorText<lu::exception>([&] { Read(container); }), row.message);
    }
  }
}

TEST(BXMLContainer, HashModeLeavesTheHeaderEmpty) {
  auto doc = ApplicationDocument(lseSaveForHash);
  // The header element itself is still written; only its version children are left out.
  EXPECT_TRUE(doc->DocumentElement()->FindChild("LumoraVersionInfo")->FChildNodes.empty());
}

TEST(BXMLContainer, DocumentWithoutHeaderReadsAsVersionZero) {
  auto doc = NewBXMLDocument();
  doc->DocumentElementByName("LumoraProjectFile")->AddChild("Name")->SetValue("x");
  TLoadSave ls = lu_test::CurrentLoadSave(lseSaveXML);
  ls.FromVersionInfo(*doc);
  EXPECT_EQ(ls.MajorVersion(), TVersionSet(0, {}));
  EXPECT_FALSE(ls.includesMajor(1));
  // Writing is stricter than reading: a missing header reads as version 0, but a header cannot be
  // written without an element to hold it.
  EXPECT_THAT(ErrorText([] { WriteVersionInfo(*NewBXMLDocument(), lseSaveXML); }), HasSubstr("No document element"));
}

TEST(BXMLContainer, TagsAndKeys) {
  auto doc = ApplicationDocument(lseSaveXML);
  const std::string plain = ContainerOf(*doc, "BPLN");
  // A plain container is refused when a key is given, although its bytes are intact. Tags are
  // compared with case, and the error repeats the four bytes that were read.
  EXPECT_EQ(ErrorText([&] { Read(plain, "key"); }), "Invalid format tag:BPLN");
  EXPECT_EQ(ErrorText([&] { Read("bxml" + plain.substr(4)); }), "Invalid format tag:bxml");
  EXPECT_EQ(ErrorText([&] { Read("XYZW"); }), "Invalid format tag:XYZW");
  // Two bytes do not fill a tag, so the read fails before any tag can be judged.
  EXPECT_EQ(ErrorText([&] { Read("BX"); }), "Stream Read Error");

  const std::string enciphered = ContainerOf(*doc, "BXML", "secret");
  EXPECT_EQ(enciphered.substr(0, 4), "BXML");
  EXPECT_EQ((enciphered.size() - 4) % 8, 0u);
  EXPECT_EQ(Read(enciphered, "secret")->DocumentElement()->FindChild("Name")->Value(), "Sales");
  // A wrong key shows only as a failure to inflate: the deciphered bytes are no zlib stream. The
  // text after the prefix depends on those bytes, so only the prefix is compared.
  EXPECT_EQ(ErrorText([&] { Read(enciphered, ""); }).rfind("ZLib infate error: ", 0), 0u);
  EXPECT_EQ(ContainerOf(*doc, "BXML", ""), ContainerOf(*doc, "BXML", "DefaultKey"));

  TStringStream out;
  EXPECT_THAT(ErrorText([&] { WriteBXMLContainer(*doc, out, "ABCD", ""); }), HasSubstr("Invalid type tag"));
  // The tag goes out before it is checked, so a refused write still leaves four bytes in the
  // stream.
  EXPECT_EQ(out.Data(), "ABCD");
}

TEST(BXMLContainer, DamagedEncipheredContainersAreRefused) {
  auto doc = ApplicationDocument(lseSaveXML);
  const std::string enciphered = ContainerOf(*doc, "BXML");
  // Starts at 4 to keep the tag whole, so that the body is what is cut; the first round has no
  // body at all.
  for (size_t n = 4; n < enciphered.size(); ++n) {
    EXPECT_NE(ErrorText([&] { Read(enciphered.substr(0, n)); }), "(no exception)") << n;
  }
  // In CBC mode a flipped bit garbles its own block and flips one bit of the next, which inflating
  // or the checksum has to notice. The last eight bytes are left out, as they may hold padding
  // that the checksum does not cover.
  for (size_t i = 4; i + 8 < enciphered.size(); ++i) {
    std::string flipped = enciphered;
    flipped[i] ^= 0x01;
    EXPECT_NE(ErrorText([&] { Read(flipped); }), "(no exception)") << i;
  }
}

}  // namespace
