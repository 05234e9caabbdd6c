/*
 * Checks icons from raw bytes to picture and back: building them from memory, a stream or a path,
 * decoding lazily or on load, saving to XML, JSON and binary, and looking them up by number. The
 * helpers at the top write real PNG data, and PNG headers with a chosen declared size, so limits
 * can be tested without large pictures. The binary tests edit saved streams at fixed byte offsets,
 * so a change to the order or width of the stored fields breaks them. Expected log lines are read
 * from captured standard error.
 */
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
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace DudizezAzevoz;
using lu_test::CurrentLoadSave;

namespace {

// Returns a PNG of one half-transparent red. The buffer writes into the byte array, and the copy
// is made with an explicit size because PNG data holds zero bytes.
std::string PngBytes(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(0x80FF0000u);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const unsigned char byte : bytes) {
    crc ^= byte;
    // Reflected CRC-32, one bit per round: 0u - (crc & 1u) is all ones when the low bit is set and
    // zero otherwise, so the polynomial is applied without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The casts keep only the low 8 bits of each shift, so 13 becomes 00 00 00 0D, the byte order PNG
// uses for lengths, sizes and checksums.
std::string BigEndian32(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

// A PNG signature and a valid header chunk declaring width by height RGBA pixels, padded to 100
// bytes with the start of a data chunk that never completes.
std::string PngHeaderDeclaring(uint32_t width, uint32_t height) {
  // The explicit length of 5 keeps the zero bytes, which would otherwise end the literal after
  // three. They follow the two sizes as bit depth 8, colour type 6 (RGBA) and three default
  // methods.
  const std::string header =
      "IHDR" + BigEndian32(width) + BigEndian32(height) + std::string("\x08\x06\x00\x00\x00", 5);
  // The length field counts the 13 data bytes without the chunk type, while the checksum covers
  // type and data, 17 bytes. Signature and header chunk take 8 + 4 + 17 + 4 = 33 bytes.
  std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + BigEndian32(13) + header + BigEndian32(Crc32(header));
  // Announces 1000 data bytes, but the resize stops the string at 100, so a reader gets the
  // declared size and then runs out of data.
  png += BigEndian32(1000) + "IDAT";
  png.resize(100, '\x00');
  return png;
}

}  // namespace

// The number identifies an icon object's origin, not its content: equal bytes made twice get two
// numbers, while copy construction and assignment take over the number together with the picture.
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
    // Read before loading, because the binary form replaces the number and the document forms must
    // leave this one in place.
    const int32_t ownStamp = loaded.Id();
    if (form.save == lseSaveBinary) {
      TStringStream stream;
      // Saves from a temporary copy. It shares the source's number, so the loaded number can be
      // compared with the source's.
      TIcon(*source).tofromStream(CurrentLoadSave(form.save), stream);
      TStringStream input(stream.Data());
      loaded.tofromStream(CurrentLoadSave(form.load), input);
      EXPECT_EQ(loaded.Id(), source->Id()) << "the stream carries the stamp";
    } else {
      const TBXMLNodePtr node = MakeBXMLNode("CustomIcon");
      TIcon(*source).tofromXML(CurrentLoadSave(form.save), node);
      // The two document forms differ in shape: JSON puts the Base64 text in the node itself, XML
      // puts the picture in a RawImage child.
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

// The $type child appears only when the context asks for it, so the same save without that context
// must leave it out.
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

// With the context's kind set to rtListUsed both directions do nothing. The save leaves the node
// without children, and the load then gets that empty node, so a load that did run would find no
// picture to restore the width of 2 from.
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
  // The stream opens with the picture's length as four little-endian bytes. FF FF FF FF reads as
  // -1, and FF FF FF 7F below as 2147483647, which is positive but far more than the stream holds.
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

// Size alone triggers the warning and never drops the data. 300000 / 1024 is 292.97, reported as
// 292kB, while 256250 bytes (250.2 kB) pass silently. The content is no picture, which does not
// matter for keeping the bytes.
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

// Copies, loaded icons and assigned icons share the source's number without owning its registry
// entry, so destroying them must not remove it. Each block lets one such icon die and then looks
// the source up again.
TEST(IconRegistry, FindsEveryRegisteredIconUntilItIsDestroyed) {
  auto source = TIcon::FromBytes(PngBytes(6, 2));
  const int32_t id = source->Id();
  EXPECT_TRUE(source->Registered());
  EXPECT_EQ(TIcon::RegisteredImage(id).width(), 6);
  {
    const TIcon copy(*source);
    EXPECT_FALSE(copy.Registered());
    EXPECT_EQ(copy.Id(), id);
  }
  EXPECT_EQ(TIcon::RegisteredImage(id).width(), 6) << "a destroyed copy leaves the source's entry";
  {
    TIcon loaded;
    // A new icon registers under its own number. Once loading replaces that number, the old entry
    // has to go, or it would stay behind with no icon to remove it.
    const int32_t ownId = loaded.Id();
    TStringStream stream;
    source->tofromStream(lu_test::CurrentSave(), stream);
    TStringStream input(stream.Data());
    loaded.tofromStream(lu_test::CurrentLoad(), input);
    EXPECT_EQ(loaded.Id(), id);
    EXPECT_FALSE(loaded.Registered()) << "the stored registration byte is not taken over";
    EXPECT_TRUE(TIcon::RegisteredImage(ownId).isNull()) << "its own entry went with its number";
  }
  EXPECT_EQ(TIcon::RegisteredImage(id).width(), 6) << "a destroyed loaded icon leaves the source's entry";
  {
    TIcon assigned;
    const int32_t ownId = assigned.Id();
    assigned = *source;
    EXPECT_TRUE(TIcon::RegisteredImage(ownId).isNull());
    EXPECT_EQ(assigned.Id(), id);
  }
  EXPECT_EQ(TIcon::RegisteredImage(id).width(), 6) << "a destroyed assigned icon leaves the source's entry";
  // The source owns the entry, so it is destroyed after all the sharing icons have been checked.
  // Lookups of its number, of a negative one and of one not handed out then give a null image
  // instead of failing.
  source.reset();
  EXPECT_TRUE(TIcon::RegisteredImage(id).isNull());
  EXPECT_TRUE(TIcon::RegisteredImage(-1).isNull());
  EXPECT_TRUE(TIcon::RegisteredImage(id + 100000).isNull());
}

TEST(IconRegistry, IconsMadeAndDestroyedOnEightThreadsKeepDistinctEntries) {
  constexpr int Threads = 8;
  constexpr int PerThread = 200;
  std::array<std::vector<std::unique_ptr<TIcon>>, Threads> kept;
  std::vector<std::thread> workers;
  for (int t = 0; t < Threads; ++t) {
    // The index is captured by value because the loop goes on changing it. Each thread appends
    // only to its own vector, so the shared array needs no lock.
    workers.emplace_back([t, &kept] {
      // The width marks the owner: thread 0 makes pictures 1 pixel wide, thread 7 makes them 8
      // wide. An entry mixed up between threads shows as a wrong width.
      const std::string png = PngBytes(t + 1, 1);
      for (int i = 0; i < PerThread; ++i) {
        auto icon = TIcon::FromBytes(png);
        // Every other icon dies at once, so destruction races registration on the other threads.
        if (i % 2 == 0) kept[static_cast<size_t>(t)].push_back(std::move(icon));
      }
    });
  }
  // All threads must have finished before the vectors are read without a lock.
  for (auto& worker : workers) worker.join();
  std::set<int32_t> ids;
  for (int t = 0; t < Threads; ++t) {
    for (const auto& icon : kept[static_cast<size_t>(t)]) {
      EXPECT_TRUE(ids.insert(icon->Id()).second) << "number " << icon->Id() << " given twice";
      EXPECT_EQ(TIcon::RegisteredImage(icon->Id()).width(), t + 1) << "the entry of " << icon->Id();
    }
  }
  // Each thread keeps its 100 even-numbered icons out of 200, so 8 * 200 / 2 = 800 distinct
  // numbers are expected.
  EXPECT_EQ(ids.size(), static_cast<size_t>(Threads * PerThread / 2));
}

TEST(IconDecoding, PicturesThatCannotBeDrawnGiveAnEmptyImageAndKeepTheirBytes) {
  const std::string tooLarge = PngHeaderDeclaring(60000, 60000);
  ASSERT_EQ(tooLarge.size(), 100u);
  const struct {
    const char* name;
    std::string bytes;
    const char* warning;
  } rows[] = {
      {"no bytes", "", nullptr},
      {"bytes of no picture format", "definitely not a picture", nullptr},
      {"a PNG cut after its signature", PngBytes(4, 4).substr(0, 12), nullptr},
      {"a header declaring 60000 x 60000", tooLarge, "Warning: Icon too large: 60000 x 60000."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto icon = TIcon::FromBytes(row.bytes);
    // The picture is decoded when first asked for, so these calls have to run inside the capture
    // for the warning to be seen.
    std::string logged = lu_test::CapturedStderr([&] {
      EXPECT_TRUE(icon->DecodedImage().isNull());
      EXPECT_TRUE(icon->Empty());
      EXPECT_EQ(icon->Width(), 0);
    });
    EXPECT_EQ(icon->RawImage(), row.bytes);
    if (row.warning != nullptr) {
      EXPECT_NE(logged.find(row.warning), std::string::npos) << logged;
    } else {
      EXPECT_EQ(logged.find("too large"), std::string::npos) << logged;
    }
    // A picture that cannot be drawn still survives a save and load byte for byte, so saving must
    // write the original bytes and not the decoded image.
    TStringStream saved;
    icon->tofromStream(lu_test::CurrentSave(), saved);
    TIcon loaded;
    TStringStream input(saved.Data());
    lu_test::CapturedStderr([&] { loaded.tofromStream(lu_test::CurrentLoad(), input); });
    EXPECT_EQ(loaded.RawImage(), row.bytes) << "saved unchanged";
  }
}

// 8192 x 8193 is 67,117,056 pixels, 8192 more than the bound of 67,108,864. The check compares the
// product, since neither side is large by itself.
TEST(IconDecoding, OneRowPastTheBoundIsRefused) {
  // 8192 x 8192 is exactly the bound; one more row is refused.
  const std::string logged = lu_test::CapturedStderr([] {
    EXPECT_TRUE(TIcon::FromBytes(PngHeaderDeclaring(8192, 8193))->DecodedImage().isNull());
  });
  EXPECT_NE(logged.find("Warning: Icon too large: 8192 x 8193."), std::string::npos) << logged;
  EXPECT_EQ(int64_t{8192} * 8192, MaxIconPixels);
}

TEST(IconDecoding, DecodedIsStraightAlphaAndConvertedPremultiplied) {
  // The source format has no alpha, so the decoded pixel must come out opaque: 10, 20, 30 becomes
  // FF 0A 14 1E.
  QImage rgb(3, 2, QImage::Format_RGB888);
  rgb.fill(QColor(10, 20, 30));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  rgb.save(&buffer, "PNG");
  const auto icon = TIcon::FromBytes(std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
  const QImage decoded = icon->DecodedImage();
  EXPECT_EQ(decoded.format(), QImage::Format_ARGB32);
  EXPECT_EQ(decoded.pixel(0, 0), 0xFF0A141Eu);
  // Cleared by hand so that the next call shows whether it converts: the first conversion sets the
  // flag again, and asking for the height afterwards must leave it clear.
  icon->Dirty = false;
  EXPECT_EQ(icon->ConvertedImage().format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_TRUE(icon->Dirty) << "the first conversion does not match any cached settings";
  icon->Dirty = false;
  EXPECT_EQ(icon->Height(), 2);
  EXPECT_FALSE(icon->Dirty) << "converted once only";
}

TEST(Icon, MadeFromAFileOrAStreamTakesAllOfIt) {
  const std::string png = PngBytes(7, 3);
  TStringStream stream(png);
  const TIcon fromStream(stream);
  EXPECT_EQ(fromStream.RawImage(), png);
  EXPECT_EQ(fromStream.Width(), 7);
  EXPECT_TRUE(fromStream.Registered());
  // Braces are needed here: with parentheses this line would declare a function instead of an
  // icon. An empty path gives an icon without bytes that is registered all the same.
  const TIcon noFile{std::string()};
  EXPECT_TRUE(noFile.RawImage().empty());
  EXPECT_TRUE(noFile.Registered());

  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string path = folder.path().toStdString() + "/icon.png";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the icon reads it. Binary mode keeps newline bytes inside the PNG untouched.
  std::ofstream(path, std::ios::binary) << png;
  const TIcon fromFile(path);
  EXPECT_EQ(fromFile.RawImage(), png);
  EXPECT_EQ(fromFile.Height(), 3);
  EXPECT_NE(fromFile.Id(), fromStream.Id());
}

TEST(Icon, BinaryLoadRefusesADamagedConversion) {
  // An icon without bytes: its stream starts with a length of 0, then the conversion's blob.
  TStringStream good;
  TIcon().tofromStream(lu_test::CurrentSave(), good);
  const std::string bytes = good.Data();
  // What follows the blob: the number, the registration byte and the conversion settings.
  const std::string rest = bytes.substr(12);
  ASSERT_EQ(bytes.substr(4, 4), std::string("\x04\x00\x00\x00", 4)) << "a null image is a 4-byte marker";
  const std::string marker1("\x00\x00\x00\x01", 4);
  const struct {
    const char* name;
    std::string stream;
    const char* message;
  } rows[] = {
      {"negative blob length", bytes.substr(0, 4) + std::string("\xFF\xFF\xFF\xFF", 4) + bytes.substr(8),
       "Stream Read Error"},
      {"blob length beyond the stream", bytes.substr(0, 4) + std::string("\xFF\xFF\xFF\x7F", 4) + bytes.substr(8),
       "Stream Read Error"},
      {"blob without its marker", bytes.substr(0, 4) + std::string("\x02\x00\x00\x00\x00\x00", 6) + rest,
       "Stream Read Error"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TIcon loaded;
    TStringStream input(row.stream);
    EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { loaded.tofromStream(lu_test::CurrentLoad(), input); }),
              row.message);
  }

  // A blob whose picture declares 60000 x 60000 pixels is refused before decoding; the icon decodes
  // its own bytes instead.
  const std::string huge = marker1 + PngHeaderDeclaring(60000, 60000);
  const std::string png = PngBytes(3, 2);
  // Builds the stream by hand: the picture with its length, the blob length of 104 (4 marker bytes
  // and 100 of PNG), the blob itself, and the tail taken from the saved empty icon.
  TStringStream prefix;
  std::string raw = png;
  lu_test::CurrentSave().tofromBinaryString(prefix, raw);
  auto count = static_cast<int32_t>(huge.size());
  lu_test::CurrentSave().tofromBinary32(prefix, count);
  TIcon loaded;
  TStringStream input(prefix.Data() + huge + rest);
  const std::string logged = lu_test::CapturedStderr([&] { loaded.tofromStream(lu_test::CurrentLoad(), input); });
  EXPECT_NE(logged.find("Warning: Icon too large: 60000 x 60000."), std::string::npos) << logged;
  EXPECT_EQ(loaded.RawImage(), png);
  EXPECT_EQ(loaded.Width(), 3) << "decoded from its bytes";
}

TEST(Icon, BinaryFormCarriesTheConversionAndItsSettings) {
  auto source = TIcon::FromBytes(PngBytes(4, 3));
  // Overwrites the conversion with a colour the red PNG cannot produce, so the pixel check below
  // tells a stored conversion from a fresh decode. This comes before Dirty is cleared because the
  // first conversion sets that flag.
  source->ConvertedImage().fill(0x80402010u);
  source->CachedTransparentMode = 3;
  source->IsValuePicture = true;
  source->Dirty = false;
  source->CachedTransColor = 0xFF112233u;
  source->CachedColorAsNode = true;
  source->CachedNodeColor = 0xFF445566u;
  TStringStream saved;
  source->tofromStream(lu_test::CurrentSave(), saved);
  TIcon loaded;
  TStringStream input(saved.Data());
  loaded.tofromStream(lu_test::CurrentLoad(), input);
  EXPECT_EQ(loaded.CachedTransparentMode, 3);
  EXPECT_TRUE(loaded.IsValuePicture);
  EXPECT_FALSE(loaded.Dirty);
  EXPECT_EQ(loaded.CachedTransColor, 0xFF112233u);
  EXPECT_TRUE(loaded.CachedColorAsNode);
  EXPECT_EQ(loaded.CachedNodeColor, 0xFF445566u);
  EXPECT_EQ(loaded.ConvertedImage().format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(loaded.ConvertedImage().pixel(1, 1), 0x80402010u) << "the stored conversion, not a new decode";

  // Eleven bytes of settings follow the transparency mode.
  std::string badMode = saved.Data();
  // The mode takes the 4 bytes before the last eleven, hence 15 from the end; the eleven are three
  // one-byte flags and two 4-byte colours. Mode 3 loads above, 4 is refused.
  badMode.replace(badMode.size() - 15, 4, std::string("\x04\x00\x00\x00", 4));
  TIcon refused;
  TStringStream bad(badMode);
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { refused.tofromStream(lu_test::CurrentLoad(), bad); }),
            "Invalid enum value: 4");
  // The bad mode comes after the picture in the stream, so an empty icon here means that nothing
  // is taken over until the whole stream has been read.
  EXPECT_TRUE(refused.RawImage().empty()) << "a refused stream changes nothing";
}
