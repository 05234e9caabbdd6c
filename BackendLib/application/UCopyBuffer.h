#pragma once

#include "uid/UUID.h"

#include <string>
#include <vector>

// The designer's copy buffer, and the pending paste-special dialog kept between its requests. The
// dialog's content belongs to the paste requests, which are not built yet.

namespace DudizezAzevoz {

class TApplication;

// The bytes of a "BXML" container (default key) whose document "LumoraProjectFile" holds the version
// header, "XMLTagCopiedIDs" with one "PasteItem" (the UID's text) per UID in the given order, and the
// whole application as a save writes it. The client keeps the bytes and sends them back to paste.
std::string BuildCopyBuffer(const std::vector<TUID>& uids, TApplication& application);

class TFormPasteSpecial {
 public:
  TFormPasteSpecial() = default;
  TFormPasteSpecial(const TFormPasteSpecial&) = delete;
  TFormPasteSpecial& operator=(const TFormPasteSpecial&) = delete;
  virtual ~TFormPasteSpecial() = default;
};

}  // namespace DudizezAzevoz
