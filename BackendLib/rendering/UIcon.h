#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class QImage;

namespace DudizezAzevoz {

// An image decoded from encoded bytes (PNG, JPEG and the other formats Qt reads); freed by its owner.
class TIcon {
 public:
  // An empty icon.
  TIcon();
  TIcon(const TIcon& other);
  TIcon& operator=(const TIcon& other);
  ~TIcon();

  // The format is recognised from the bytes; bytes that decode to nothing give an empty icon.
  static std::unique_ptr<TIcon> FromBytes(std::string_view bytes);
  // A Qt resource path such as ":/images/name.jpg"; a missing resource gives an empty icon.
  static std::unique_ptr<TIcon> FromResource(const std::string& path);

  bool Empty() const;
  int32_t Width() const;
  int32_t Height() const;
  const QImage& Image() const { return *FImage; }

 private:
  std::unique_ptr<QImage> FImage;
};

}  // namespace DudizezAzevoz
