/*
 * Checks the container form of a document: a four-byte tag followed by the binary document, which
 * is bare under BPLN and enciphered with a key under BXML. ContainerOf writes a document to a
 * string and Read takes such a string back, so a test can compare, cut or alter the bytes in
 * between. ApplicationDocument supplies a document with a version header, which the header tests
 * read again through a load/save context.
 */
#include "storage/UBXMLContainer.h"

#include "LoadSaveTesting.h"
#include "StreamProbes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using testing::HasSubstr;

namespace {

using namespace DudizezAzevoz;
using lu_test::ErrorText;
using lumora_test::Bytes;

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
  doc->DocumentElementByName("LumoraProjectFile");
  TLoadSave ls = WriteVersionInfo(*doc, mode);
  EXPECT_EQ(ls.Mode(), mode);
  EXPECT_TRUE(ls.isExactly(ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion));
  std::string name = "Sales";
  ls.tofromString(doc->DocumentElement(), name, "Name", "");
  return doc;
}

TEST(BXMLContainer, PlainEmptyDocumentGolden) {
  auto doc = NewBXMLDocument();
  // After the tag come the document version 1 as a little-endian 32-bit number and the root's
  // record: a child count of 0 whose top bit marks a node with children instead of a value.
  EXPECT_EQ(ContainerOf(*doc, "BPLN"), "BPLN" + Bytes({1, 0, 0, 0, 0, 0, 0, 0x80}));
  EXPECT_TRUE(Read("BPLN" + Bytes({1, 0, 0, 0, 0, 0, 0, 0x80}))->Root()->FChildNodes.empty());
}

TEST(BXMLContainer, VersionHeaderShapeAndReadBack) {
  auto doc = ApplicationDocument(lseSaveXML);
  const auto info = doc->DocumentElement()->FindChild("LumoraVersionInfo");
  ASSERT_TRUE(info);
  std::vector<std::string> names;
  for (const auto& c : info->FChildNodes) names.push_back(c->FName + "=" + c->FValue);
  EXPECT_EQ(names, (std::vector<std::string>{"ProjectVersionMajor=" + std::to_string(CurrentMajorFormatVersion),
                                             "ProjectVersionMinor=" + std::to_string(CurrentMinorFormatVersion),
                                             "ProjectVersionMajorExtra=", "ProjectVersionMinorExtra=",
                                             "LumoraCreator=Unknown"}));
  for (const char* tag : {"BPLN", "BXML"}) {
    auto back = Read(ContainerOf(*doc, tag));
    // The context starts out saving and with empty versions, so the mode and versions checked
    // below can only come from FromVersionInfo, which also turns it from saving into loading.
    TLoadSave ls(lseSaveXML, TVersionSet(), TVersionSet());
    ls.FromVersionInfo(*back);
    EXPECT_EQ(ls.Mode(), lseLoadXML);
    EXPECT_EQ(ls.MajorVersion(), ApplicationCurrentMajorVersion);
    EXPECT_EQ(ls.MinorVersion(), ApplicationCurrentMinorVersion);
    std::string name;
    ls.tofromString(back->DocumentElement(), name, "Name", "");
    EXPECT_EQ(name, "Sales");
  }
}

TEST(BXMLContainer, HashModeLeavesTheHeaderEmpty) {
  auto doc = ApplicationDocument(lseSaveForHash);
  // The header node itself must still be there, as the result of FindChild is used without a
  // check.
  EXPECT_TRUE(doc->DocumentElement()->FindChild("LumoraVersionInfo")->FChildNodes.empty());
}

TEST(BXMLContainer, DocumentWithoutHeaderReadsAsVersionZero) {
  auto doc = NewBXMLDocument();
  doc->DocumentElementByName("LumoraProjectFile")->AddChild("Name")->SetValue("x");
  TLoadSave ls = lumora_test::CurrentLoadSave(lseSaveXML);
  // The current versions set just before must be overwritten: a missing header means major 0
  // without extras, so not even version 1 counts as included.
  ls.FromVersionInfo(*doc);
  EXPECT_EQ(ls.MajorVersion(), TVersionSet(0, {}));
  EXPECT_FALSE(ls.includesMajor(1));
  EXPECT_THAT(ErrorText([] { WriteVersionInfo(*NewBXMLDocument(), lseSaveXML); }), HasSubstr("No document element"));
}

TEST(BXMLContainer, TagsAndKeys) {
  auto doc = ApplicationDocument(lseSaveXML);
  const std::string plain = ContainerOf(*doc, "BPLN");
  // A given key rules out the plain form, although the same bytes can be read without one.
  EXPECT_EQ(ErrorText([&] { Read(plain, "key"); }), "Invalid format tag:BPLN");
  EXPECT_EQ(ErrorText([&] { Read("bxml" + plain.substr(4)); }), "Invalid format tag:bxml");
  EXPECT_EQ(ErrorText([&] { Read("XYZW"); }), "Invalid format tag:XYZW");
  EXPECT_EQ(ErrorText([&] { Read("BX"); }), "Stream Read Error");

  const std::string enciphered = ContainerOf(*doc, "BXML", "secret");
  EXPECT_EQ(enciphered.substr(0, 4), "BXML");
  EXPECT_EQ((enciphered.size() - 4) % 8, 0u);
  EXPECT_EQ(Read(enciphered, "secret")->DocumentElement()->FindChild("Name")->Value(), "Sales");
  // A wrong key is not recognised as such. The deciphered bytes fail to inflate, and rfind at
  // position 0 checks that the message begins that way.
  EXPECT_EQ(ErrorText([&] { Read(enciphered, ""); }).rfind("ZLib infate error: ", 0), 0u);
  EXPECT_EQ(ContainerOf(*doc, "BXML", ""), ContainerOf(*doc, "BXML", "DefaultKey"));

  TStringStream out;
  EXPECT_THAT(ErrorText([&] { WriteBXMLContainer(*doc, out, "ABCD", ""); }), HasSubstr("Invalid type tag"));
  // The tag goes out before it is judged, so a refused write leaves its four bytes in the stream.
  EXPECT_EQ(out.Data(), "ABCD");
}

TEST(BXMLContainer, DamagedEncipheredContainersAreRefused) {
  auto doc = ApplicationDocument(lseSaveXML);
  const std::string enciphered = ContainerOf(*doc, "BXML");
  for (size_t n = 4; n < enciphered.size(); ++n) {
    EXPECT_NE(ErrorText([&] { Read(enciphered.substr(0, n)); }), "(no exception)") << n;
  }
  // The first four bytes are the tag and stay as they are; the last flipped byte is the ninth from
  // the end.
  for (size_t i = 4; i + 8 < enciphered.size(); ++i) {
    std::string flipped = enciphered;
    flipped[i] ^= 0x01;
    EXPECT_NE(ErrorText([&] { Read(flipped); }), "(no exception)") << i;
  }
}

}  // namespace
