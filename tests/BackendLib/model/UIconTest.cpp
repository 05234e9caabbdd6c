#include "model/UIcon.h"

#include "UBase64.h"
#include "UStreams.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "lu/exception.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace DudizezAzevoz;
using lu_test::CurrentLoadSave;

namespace {

std::string PngBytes(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(0x80FF0000u);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace

TEST(Icon, EveryNewIconHasAStampOfItsOwnAndCopiesShareIt) {
  const auto png = TIcon::FromBytes(PngBytes(4, 3));
  const TIcon empty;
  EXPECT_NE(png->Id(), empty.Id());
  EXPECT_NE(TIcon::FromBytes(PngBytes(4, 3))->Id(), png->Id()) << "the same bytes again are another icon";
  const TIcon copy(*png);
  EXPECT_EQ(copy.Id(), png->Id());
  EXPECT_EQ(copy.RawImage(), png->RawImage());
  EXPECT_EQ(copy.Width(), 4);
  TIcon assigned;
  assigned = *png;
  EXPECT_EQ(assigned.Id(), png->Id());
  EXPECT_EQ(assigned.Height(), 3);
}

TEST(Icon, StoredFormsCarryTheEncodedPicture) {
  const struct {
    const char* name;
    TLoadSaveEnum save;
    TLoadSaveEnum load;
  } forms[] = {
      {"XML", lseSaveXML, lseLoadXML}, {"JSON", lseSaveJson, lseLoadJson}, {"binary", lseSaveBinary, lseLoadBinary}};
  const auto source = TIcon::FromBytes(PngBytes(5, 2));
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    TIcon loaded;
    const int32_t ownStamp = loaded.Id();
    if (form.save == lseSaveBinary) {
      TStringStream stream;
      TIcon(*source).tofromStream(CurrentLoadSave(form.save), stream);
      TStringStream input(stream.Data());
      loaded.tofromStream(CurrentLoadSave(form.load), input);
      EXPECT_EQ(loaded.Id(), source->Id()) << "the stream carries the stamp";
    } else {
      const TBXMLNodePtr node = MakeBXMLNode("CustomIcon");
      TIcon(*source).tofromXML(CurrentLoadSave(form.save), node);
      if (form.save == lseSaveJson) {
        EXPECT_EQ(node->Value(), Base64Encode(source->RawImage(), 0)) << "the node's own text";
      } else {
        ASSERT_NE(node->FindChild("RawImage"), nullptr);
      }
      loaded.tofromXML(CurrentLoadSave(form.load), node);
      EXPECT_EQ(loaded.Id(), ownStamp) << "documents do not carry the stamp";
    }
    EXPECT_EQ(loaded.RawImage(), source->RawImage());
    EXPECT_EQ(loaded.Width(), 5) << "decoded on load";
  }
}

TEST(Icon, DocumentFormsAskedForTypesTagTheElement) {
  TLoadSaveContext context;
  context.WriteTypeInfo = true;
  const TBXMLNodePtr node = MakeBXMLNode("CustomIcon");
  TIcon().tofromXML(CurrentLoadSave(lseSaveXML, &context), node);
  ASSERT_NE(node->FindChild("$type"), nullptr);
  EXPECT_EQ(node->FindChild("$type")->Value(), "IconImage");
  const TBXMLNodePtr plain = MakeBXMLNode("CustomIcon");
  TIcon().tofromXML(CurrentLoadSave(lseSaveXML), plain);
  EXPECT_EQ(plain->FindChild("$type"), nullptr);
}

TEST(Icon, PassesOverTheApplicationSkipIcons) {
  TLoadSaveContext context;
  context.Kind = rtListUsed;
  const auto icon = TIcon::FromBytes(PngBytes(2, 2));
  const TBXMLNodePtr node = MakeBXMLNode("CustomIcon");
  icon->tofromXML(CurrentLoadSave(lseSaveXML, &context), node);
  EXPECT_TRUE(node->FChildNodes.empty());
  icon->tofromXML(CurrentLoadSave(lseLoadXML, &context), node);
  EXPECT_EQ(icon->Width(), 2) << "loading under a pass leaves the picture";
}

TEST(Icon, BinaryLoadRefusesDamagedStreams) {
  TStringStream good;
  TIcon(*TIcon::FromBytes(PngBytes(2, 2))).tofromStream(lu_test::CurrentSave(), good);
  const std::string bytes = good.Data();
  std::string negative = bytes;
  negative.replace(0, 4, std::string("\xFF\xFF\xFF\xFF", 4));
  std::string huge = bytes;
  huge.replace(0, 4, std::string("\xFF\xFF\xFF\x7F", 4));
  const struct {
    const char* name;
    std::string stream;
    const char* message;
  } rows[] = {
      {"negative length", negative, "Invalid string length in stream: -1"},
      {"length beyond the stream", huge, "Stream Read Error"},
      {"stamp cut short", bytes.substr(0, bytes.size() - 2), "Stream Read Error"},
      {"picture cut short", bytes.substr(0, 10), "Stream Read Error"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TIcon loaded;
    TStringStream input(row.stream);
    EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { loaded.tofromStream(lu_test::CurrentLoad(), input); }),
              row.message);
  }
}

TEST(Icon, VeryLargePicturesFromJsonAreKeptAndReported) {
  const struct {
    const char* name;
    std::size_t bytes;
    const char* warning;
  } rows[] = {
      {"300,000 bytes", 300000, "Warning: Icon is very large: 292kB."},
      {"at the limit", 256250, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string picture(row.bytes, 'x');
    const TBXMLNodePtr node = MakeBXMLNode("CustomIcon");
    node->SetValue(Base64Encode(picture, 0));
    TIcon loaded;
    const std::string logged = lu_test::CapturedStderr([&] { loaded.tofromXML(CurrentLoadSave(lseLoadJson), node); });
    EXPECT_EQ(loaded.RawImage().size(), row.bytes);
    if (row.warning != nullptr) {
      EXPECT_NE(logged.find(row.warning), std::string::npos) << logged;
    } else {
      EXPECT_EQ(logged.find("very large"), std::string::npos) << logged;
    }
  }
}
