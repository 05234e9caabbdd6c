#pragma once

// The pending paste-special dialog of the designer, kept between its requests. Its content belongs to
// the paste requests, which are not built yet.

namespace DudizezAzevoz {

class TFormPasteSpecial {
 public:
  TFormPasteSpecial() = default;
  TFormPasteSpecial(const TFormPasteSpecial&) = delete;
  TFormPasteSpecial& operator=(const TFormPasteSpecial&) = delete;
  virtual ~TFormPasteSpecial() = default;
};

}  // namespace DudizezAzevoz
