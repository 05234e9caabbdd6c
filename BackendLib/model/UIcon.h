#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class QImage;

namespace DudizezAzevoz {

class TBXMLNode;
class TLoadSave;
class TStream;

// A picture as the user supplied it (the encoded bytes of PNG, JPEG or another format Qt reads) with
// its decoded image and an identity stamp; freed by its owner. A copy carries the stamp of its source,
// so owners that compare stamps see a copy as the same picture.
class TIcon {
 public:
  // An empty icon with a stamp of its own.
  TIcon();
  TIcon(const TIcon& other);
  TIcon& operator=(const TIcon& other);
  ~TIcon();

  // The format is recognised from the bytes; bytes that decode to nothing give an empty image.
  static std::unique_ptr<TIcon> FromBytes(std::string_view bytes);
  // A Qt resource path such as ":/images/name.jpg"; a missing resource gives an empty icon.
  static std::unique_ptr<TIcon> FromResource(const std::string& path);

  bool Empty() const;
  int32_t Width() const;
  int32_t Height() const;
  const QImage& Image() const { return *FImage; }
  // The encoded bytes the image was decoded from.
  const std::string& RawImage() const { return FRawImage; }
  // Distinct for every icon made other than by copying.
  int32_t Id() const { return FId; }

  // The encoded bytes: in the JSON modes the node's own text in Base64, elsewhere the element
  // "RawImage" ("Bitmap", the retired image element, in old documents). Passes over the whole
  // application other than plain serialisation skip icons.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node);
  // The encoded bytes and the stamp.
  void tofromStream(const TLoadSave& ToFrom, TStream& stream);

 private:
  void SetRawImage(std::string bytes);

  std::string FRawImage;
  std::unique_ptr<QImage> FImage;
  int32_t FId = 0;
};

}  // namespace DudizezAzevoz
