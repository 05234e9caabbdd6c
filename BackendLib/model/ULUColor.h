#pragma once

#include "lu/enums.h"
#include "uid/UUID.h"

#include <cstdint>
#include <memory>
#include <string>

namespace DudizezAzevoz {

class TBXMLNode;
class TLoadSave;

LU_ENUM(TLUColorType, cmNormal, cmCustom, cmLegacyOldApplication)

// A colour reference: a named colour of the application's colour
// manager (cmNormal, by UID and name) or an ARGB value of its own.
struct TLUColor {
  TUID UID;
  std::string Name;
  uint32_t Color = 0;  // alpha in the top byte
  TLUColorType Type = cmCustom;

  bool operator==(const TLUColor&) const = default;

  // "Type", then "ColorRef" (cmNormal) and/or "CustomColor"; under rtProcessColors
  // the context's colour callback sees the colour last.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node, uint32_t def);
};

}  // namespace DudizezAzevoz
