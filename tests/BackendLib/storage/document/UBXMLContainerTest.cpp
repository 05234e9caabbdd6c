#include "storage/document/UBXMLContainer.h"

#include "storage/LoadSaveTesting.h"
#include "storage/StorageTestSupport.h"
#include "storage/StreamProbes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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
                       "ProjectVersionMajor=" + std::to_string(CurrentMajorFormatVersion),
                       "ProjectVersionMinor=" + std::to_string(CurrentMinorFormatVersion),
                       "ProjectVersionMajorExtra=", "ProjectVersionMinorExtra=", "LumoraCreator=Unknown"}));
  for (const char* tag : {"BPLN", "BXML"}) {
    auto back = Read(ContainerOf(*doc, tag));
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

TEST(BXMLContainer, EmptyDocumentReadsAsVersionZero) {
  for (const char* tag : {"BPLN", "BXML"}) {
    auto doc = NewBXMLDocument();
    TLoadSave ls(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
    ls.FromVersionInfo(*Read(ContainerOf(*doc, tag)));
    EXPECT_EQ(ls.Mode(), lseLoadXML);
    EXPECT_EQ(ls.MajorVersion(), TVersionSet(0, {}));
    EXPECT_EQ(ls.MinorVersion(), TVersionSet(0, {}));
  }
}

struct HeaderCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> header;  // value children; "Extra" names hold one item
  std::string message;
};

class DamagedVersionHeader : public testing::TestWithParam<HeaderCase> {};

// Numbers that no version wrote are refused before the base + 1 rule looks at them.
TEST_P(DamagedVersionHeader, IsRefusedWhenRead) {
  auto doc = NewBXMLDocument();
  const auto info = doc->DocumentElementByName("LumoraProjectFile")->AddChild("LumoraVersionInfo");
  for (const auto& [name, value] : GetParam().header) {
    if (name.ends_with("Extra")) {
      info->AddChild(name, lutArray)->AddChild("")->SetValue(value);
    } else {
      info->AddChild(name)->SetValue(value);
    }
  }
  const auto back = Read(ContainerOf(*doc, "BPLN"));
  TLoadSave ls(lseLoadXML, TVersionSet(), TVersionSet());
  EXPECT_EQ(ErrorText([&] { ls.FromVersionInfo(*back); }), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedVersionHeader,
    testing::Values(HeaderCase{"MajorAtInt32Max",
                               {{"ProjectVersionMajor", "2147483647"}, {"ProjectVersionMinor", "210"}},
                               "Invalid version number: 2147483647"},
                    HeaderCase{"MinorAtInt32Max",
                               {{"ProjectVersionMajor", "218"}, {"ProjectVersionMinor", "2147483647"}},
                               "Invalid version number: 2147483647"},
                    HeaderCase{"NegativeMajor", {{"ProjectVersionMajor", "-5"}}, "Invalid version number: -5"},
                    HeaderCase{"ExtraAtInt32Max",
                               {{"ProjectVersionMajor", "218"},
                                {"ProjectVersionMinor", "210"},
                                {"ProjectVersionMajorExtra", "2147483647"}},
                               "Invalid version number: 2147483647"}),
    [](const auto& row) { return std::string(row.param.name); });

// Many empty members compress to little; the reader's budget stops the tree
// from growing with them.
TEST(BXMLContainer, EncipheredDocumentIsReadWithinTheBudget) {
  auto doc = NewBXMLDocument();
  const auto e = doc->DocumentElementByName("LumoraProjectFile");
  for (int i = 0; i < 200000; ++i) e->AddChild("n")->SetValue("");
  TStringStream plain;
  doc->WriteToStream(plain);
  const std::string container = ContainerOf(*doc, "BXML");
  EXPECT_LT(container.size(), plain.Data().size() / 50);
  EXPECT_EQ(Read(container)->DocumentElement()->FChildNodes.size(), 200000u);

  lumora_test::ScopedInflateBudget budget(plain.Data().size() / 2);
  EXPECT_EQ(ErrorText<InflateLimitError>([&] { Read(container); }),
            "Compressed data inflates beyond the limit of " + std::to_string(plain.Data().size() / 2) + " bytes");
}

TEST(BXMLContainer, HashModeLeavesTheHeaderEmpty) {
  auto doc = ApplicationDocument(lseSaveForHash);
  EXPECT_TRUE(doc->DocumentElement()->FindChild("LumoraVersionInfo")->FChildNodes.empty());
}

TEST(BXMLContainer, DocumentWithoutHeaderReadsAsVersionZero) {
  auto doc = NewBXMLDocument();
  doc->DocumentElementByName("LumoraProjectFile")->AddChild("Name")->SetValue("x");
  TLoadSave ls = lumora_test::CurrentLoadSave(lseSaveXML);
  ls.FromVersionInfo(*doc);
  EXPECT_EQ(ls.MajorVersion(), TVersionSet(0, {}));
  EXPECT_FALSE(ls.includesMajor(1));
  EXPECT_THAT(ErrorText([] { WriteVersionInfo(*NewBXMLDocument(), lseSaveXML); }), HasSubstr("No document element"));
}

TEST(BXMLContainer, TagsAndKeys) {
  auto doc = ApplicationDocument(lseSaveXML);
  const std::string plain = ContainerOf(*doc, "BPLN");
  EXPECT_EQ(ErrorText([&] { Read(plain, "key"); }), "Invalid format tag:BPLN");
  EXPECT_EQ(ErrorText([&] { Read("bxml" + plain.substr(4)); }), "Invalid format tag:bxml");
  EXPECT_EQ(ErrorText([&] { Read("XYZW"); }), "Invalid format tag:XYZW");
  EXPECT_EQ(ErrorText([&] { Read("BX"); }), "Stream Read Error");

  const std::string enciphered = ContainerOf(*doc, "BXML", "secret");
  EXPECT_EQ(enciphered.substr(0, 4), "BXML");
  EXPECT_EQ((enciphered.size() - 4) % 8, 0u);
  EXPECT_EQ(Read(enciphered, "secret")->DocumentElement()->FindChild("Name")->Value(), "Sales");
  EXPECT_EQ(ErrorText([&] { Read(enciphered, ""); }).rfind("ZLib infate error: ", 0), 0u);
  EXPECT_EQ(ContainerOf(*doc, "BXML", ""), ContainerOf(*doc, "BXML", "DefaultKey"));

  TStringStream out;
  EXPECT_THAT(ErrorText([&] { WriteBXMLContainer(*doc, out, "ABCD", ""); }), HasSubstr("Invalid type tag"));
  EXPECT_EQ(out.Data(), "ABCD");
}

TEST(BXMLContainer, DamagedEncipheredContainersAreRefused) {
  auto doc = ApplicationDocument(lseSaveXML);
  const std::string enciphered = ContainerOf(*doc, "BXML");
  for (size_t n = 4; n < enciphered.size(); ++n) {
    EXPECT_NE(ErrorText([&] { Read(enciphered.substr(0, n)); }), "(no exception)") << n;
  }
  for (size_t i = 4; i + 8 < enciphered.size(); ++i) {
    std::string flipped = enciphered;
    flipped[i] ^= 0x01;
    EXPECT_NE(ErrorText([&] { Read(flipped); }), "(no exception)") << i;
  }
}

}  // namespace
