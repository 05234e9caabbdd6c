#pragma once

#include <QImage>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace DudizezAzevoz {

class TBXMLNode;
class TLoadSave;
class TStream;

// The toolkit's image under the program's own name: the converted picture of an icon.
class TImage : public QImage {
 public:
  TImage() = default;
  explicit TImage(const QImage& image) : QImage(image) {}
  TImage& operator=(const QImage& image) {
    QImage::operator=(image);
    return *this;
  }
  ~TImage() override;
};

// The most pixels a picture may declare and still be decoded: a header of a few bytes can declare
// billions, and the toolkit would allocate them before reading any pixel.
inline constexpr int64_t MaxIconPixels = int64_t{1} << 26;

// A picture as the user supplied it (the encoded bytes of PNG, JPEG or another format Qt reads), the
// image converted from it for drawing, and the number under which the process-wide registry finds
// it. A copy carries the number of its source without an entry of its own, so the registry keeps
// finding the source and owners that compare numbers see a copy as the same picture.
class TIcon {
 public:
  // The whole file as the picture; an empty name gives an empty icon. Registered.
  explicit TIcon(const std::string& fileName = std::string());
  // The rest of the stream as the picture. Registered.
  explicit TIcon(TStream& stream);
  // The bytes and the number of the source; not registered, nothing converted yet.
  TIcon(const TIcon& source);
  // As the copy: an own registry entry is emptied first, so this icon never empties the source's.
  TIcon& operator=(const TIcon& source);
  ~TIcon();

  // The format is recognised from the bytes; bytes that decode to nothing give an empty image.
  static std::unique_ptr<TIcon> FromBytes(std::string_view bytes);
  // A Qt resource path such as ":/images/name.jpg"; a missing resource gives an empty icon.
  static std::unique_ptr<TIcon> FromResource(const std::string& path);

  // The converted image of the registered icon with that number; a null image when there is none.
  static QImage RegisteredImage(int32_t id);

  // The picture decoded, in Format_ARGB32; a null image for no bytes, undecodable bytes, and a
  // picture declaring more than MaxIconPixels ("Warning: Icon too large: W x H." once per picture).
  QImage DecodedImage() const;
  // The converted image in Format_ARGB32_Premultiplied, decoded on first use (which sets Dirty).
  TImage& ConvertedImage();
  const TImage& ConvertedImage() const;

  bool Empty() const;
  int32_t Width() const;
  int32_t Height() const;
  // The encoded bytes as stored; kept unchanged even when they cannot be decoded.
  const std::string& RawImage() const { return FRawImage; }
  int32_t Id() const { return FId; }
  bool Registered() const { return FRegistered; }

  // The encoded bytes: in the JSON modes the node's own text in Base64, elsewhere the element
  // "RawImage" ("Bitmap", the retired image element, in old documents). Passes over the whole
  // application other than plain serialisation skip icons. Every load sets Dirty.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node);
  // The bytes, the converted image, the number, the registration byte and the conversion cache. A
  // loaded icon takes the stored number like a copy; its registration stays its own (the stored
  // byte is read and dropped), so destroying it never empties an entry of another icon.
  void tofromStream(const TLoadSave& ToFrom, TStream& stream);

  // The conversion the converted image was last made for; the icon drawing keeps them in step.
  int32_t CachedTransparentMode = 0;
  // A value picture of an attribute: converted without transparency or tint.
  bool IsValuePicture = false;
  // The converted image no longer matches the cached conversion settings; the lazy decode sets it.
  mutable bool Dirty = true;
  uint32_t CachedTransColor = 0;
  bool CachedColorAsNode = false;
  uint32_t CachedNodeColor = 0;

 private:
  void Register();
  void Unregister();
  void SetRawImage(std::string bytes);

  std::string FRawImage;
  // Built lazily from the bytes: a cache, so the const readers may fill it.
  mutable TImage FConverted;
  mutable bool FConvertedBuilt = false;
  // The bytes declare more pixels than are decoded; known after the first look at them.
  mutable bool FTooLarge = false;
  int32_t FId = 0;
  bool FRegistered = false;
};

}  // namespace DudizezAzevoz
